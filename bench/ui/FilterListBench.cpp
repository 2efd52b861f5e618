// One typed letter filtering a list of 10,000 rows of mixed Chinese and Latin names, against a
// plain loop doing a case-insensitive QString::contains over the same values in the same
// iteration (goal: at most 5 times the loop, and under 30 ms). The rows' pinyin forms are
// kept between filters; the first filter, which computes them all, is reported apart, and so
// is what Qt alone takes to hide the same rows of a plain QListWidget, the floor of any filter
// that hides rows.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QStringList>
#include <vector>

#include "UiBenchSupport.h"
#include "uikit/FilterListCell.h"
#include "uikit/FilterListWidget.h"

namespace {

using uibench::Clock;
using uibench::msBetween;

class NameCell : public FilterListCell {
public:
    explicit NameCell(const QString& value) : value_(value) { resize(300, 30); }
    QString getFilterValue() const override { return value_; }

private:
    QString value_;
};

// 10,000 names: Chinese names from common family and given-name characters, Latin names, and
// a Latin given name with a Chinese family name, in turn.
QStringList makeNames() {
    const QString family = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华");
    const QStringList first = {"Anna",  "Brian", "Chloe", "David", "Emma",
                               "Felix", "Grace", "Henry", "Iris",  "Jack"};
    const QStringList last = {"Smith", "Jones", "Taylor", "Brown", "Wilson", "Evans", "Thomas", "Moore"};
    QStringList names;
    for (int i = 0; names.size() < 10000; ++i) {
        const QChar f = family.at(i % family.size());
        const QChar g1 = given.at((i / 7) % given.size());
        const QChar g2 = given.at((i / 3) % given.size());
        switch (i % 3) {
            case 0:
                names << QString(f) + g1 + g2;
                break;
            case 1:
                names << first.at(i % first.size()) + QLatin1Char(' ') + last.at((i / 10) % last.size());
                break;
            default:
                names << first.at((i / 3) % first.size()) + QLatin1Char(' ') + f;
                break;
        }
    }
    return names;
}

void BM_FilterOneLetterAgainstContains(benchmark::State& state) {
    const QStringList names = makeNames();
    FilterListWidget list;
    list.resize(400, 600);
    for (const QString& name : names) list.addCell(new NameCell(name));
    list.show();
    QCoreApplication::processEvents();

    const QString letter = QStringLiteral("w");
    const auto first0 = Clock::now();
    list.filterItem(letter);
    const double firstMs = msBetween(first0, Clock::now());

    // What Qt itself takes to hide the rows the letter leaves out, in a plain list of as many rows.
    std::vector<int> hiddenRows;
    for (int row = 0; row < list.count(); ++row) {
        if (list.isRowHidden(row)) hiddenRows.push_back(row);
    }
    QListWidget plain;
    plain.resize(list.size());
    for (const QString& name : names) plain.addItem(name);
    plain.show();
    QCoreApplication::processEvents();

    double filterMs = 0, containsMs = 0, hideMs = 0;
    for (auto _ : state) {
        list.filterItem(QString());  // the list before the letter is typed; not timed
        const auto t0 = Clock::now();
        list.filterItem(letter);
        const auto t1 = Clock::now();
        int found = 0;
        for (const QString& name : names) found += name.contains(letter, Qt::CaseInsensitive) ? 1 : 0;
        const auto t2 = Clock::now();
        for (const int row : hiddenRows) plain.setRowHidden(row, true);
        const auto t3 = Clock::now();
        for (const int row : hiddenRows) plain.setRowHidden(row, false);  // not timed
        benchmark::DoNotOptimize(found);
        filterMs += msBetween(t0, t1);
        containsMs += msBetween(t1, t2);
        hideMs += msBetween(t2, t3);
    }
    uibench::reportFilterAgainstContains(state, filterMs, containsMs);
    const double n = double(state.iterations());
    state.counters["first_filter_ms"] = firstMs;
    state.counters["rows_hidden"] = double(hiddenRows.size());
    state.counters["qt_hide_ms"] = hideMs / n;
    state.counters["qt_hide_ratio"] = kvbench::ratioOrZero(hideMs, containsMs);
}
BENCHMARK(BM_FilterOneLetterAgainstContains)->Unit(benchmark::kMillisecond);

}  // namespace
