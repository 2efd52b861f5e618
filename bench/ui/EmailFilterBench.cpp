// One typed letter filtering 5,000 suggested addresses through the entry's filter proxy,
// against a plain loop doing a case-insensitive QString::contains over the same addresses in
// the same iteration (goal: at most 3 times the loop, and under 10 ms). The proxy is measured
// alone, and with a shown list view of the entry's settings on it, including the view's
// layout and painting of the new rows.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QListView>
#include <QStandardItemModel>
#include <QStringList>

#include "UiBenchSupport.h"
#include "uikit/MailboxFilterProxyModel.h"

namespace {

using uibench::Clock;
using uibench::msBetween;

// 5,000 addresses of the form given.family<n>@domain.
QStringList makeAddresses() {
    const QStringList given = {"anna",  "brian", "chloe", "david", "emma",
                               "felix", "grace", "henry", "iris",  "jack"};
    const QStringList family = {"smith", "jones", "wang", "li", "zhang", "brown", "liu", "chen"};
    const QStringList domains = {"example.com", "mail.cn", "corp.net", "uni.edu", "post.org"};
    QStringList addresses;
    for (int i = 0; addresses.size() < 5000; ++i) {
        addresses << QStringLiteral("%1.%2%3@%4")
                         .arg(given.at(i % given.size()), family.at((i / 10) % family.size()))
                         .arg(i)
                         .arg(domains.at((i / 7) % domains.size()));
    }
    return addresses;
}

void filterAgainstContains(benchmark::State& state, bool withView) {
    const QStringList addresses = makeAddresses();
    QStandardItemModel model;
    for (const QString& a : addresses) model.appendRow(new QStandardItem(a));
    MailboxFilterProxyModel proxy;
    proxy.setFilterKeyColumn(0);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSourceModel(&model);
    QListView view;
    if (withView) {
        view.setUniformItemSizes(true);
        view.setModel(&proxy);
        view.resize(400, 220);
        view.show();
        QCoreApplication::processEvents();
    }

    // The tail grows from "an" to "ann" (Anna and the other given names holding "an").
    const QString before = QStringLiteral("an");
    const QString typed = QStringLiteral("AnN");
    double filterMs = 0, containsMs = 0;
    int kept = 0;
    for (auto _ : state) {
        proxy.setFilterText(before);  // the filter before the letter; not timed
        if (withView) QCoreApplication::processEvents();
        const auto t0 = Clock::now();
        proxy.setFilterText(typed);
        kept = proxy.rowCount();
        if (withView) QCoreApplication::processEvents();
        const auto t1 = Clock::now();
        int found = 0;
        for (const QString& a : addresses) found += a.contains(typed, Qt::CaseInsensitive) ? 1 : 0;
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(found);
        if (found != kept) state.SkipWithError("the proxy and the loop disagree");
        filterMs += msBetween(t0, t1);
        containsMs += msBetween(t1, t2);
    }
    uibench::reportFilterAgainstContains(state, filterMs, containsMs);
    state.counters["rows_kept"] = kept;
}

void BM_EmailFilterProxyAgainstContains(benchmark::State& state) {
    filterAgainstContains(state, false);
}
void BM_EmailFilterProxyWithListAgainstContains(benchmark::State& state) {
    filterAgainstContains(state, true);
}
BENCHMARK(BM_EmailFilterProxyAgainstContains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmailFilterProxyWithListAgainstContains)->Unit(benchmark::kMillisecond);

}  // namespace
