// The filterable list: matching rows by their value or its pinyin form, the centred tips for
// an empty list and for no match, removal of rows by their cells, the scroll-to-end hook, the
// language change and the cells' menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "FakeUiShell.h"
#include "GuiTestSupport.h"
#include "support/ScreenshotChecks.h"
#include "uikit/FilterListCell.h"
#include "uikit/FilterListWidget.h"
#include "uikit/UiCommonShell.h"

namespace {

using kvuicommon::UiCommonShell;

// A row showing its value as text.
class NameCell : public FilterListCell {
public:
    // The fixed height of 30 lets the tests reckon how many rows fit into the list. The label is a
    // child and goes with the cell.
    explicit NameCell(const QString& value) : text_(new QLabel(this)) {
        setFixedSize(360, 30);
        text_->setGeometry(10, 0, 340, 30);
        setValue(value);
    }
    QString getFilterValue() const override { return value_; }
    // Changes value and label together but tells the list nothing; a list that filters has to ask
    // for the value again.
    void setValue(const QString& value) {
        value_ = value;
        text_->setText(value);
    }
    // Sends the signal by which a cell asks its list to remove its row.
    void remove() { emit cellDeleted(); }

private:
    QLabel* text_;
    QString value_;
};

// Supplies the two tips and counts the calls of the hooks. The tips are translated anew on each
// call, so a change of language takes effect the next time the list asks for them.
class TestList : public FilterListWidget {
public:
    QString emptyTips() const override { return QCoreApplication::translate("TestList", "没有会议"); }
    QString noExistTips() const override { return QCoreApplication::translate("TestList", "没有找到"); }
    void retranslate() override {
        ++retranslated;
        FilterListWidget::retranslate();
    }
    void onScrollToLastItem() override { ++scrolledToEnd; }
    int retranslated = 0;
    int scrolledToEnd = 0;
};

// English texts of the test list (a translation file in memory).
class EnglishTranslator : public QTranslator {
public:
    // No file is loaded, so the base class would report the translator as empty, and Qt announces
    // no language change for an empty one.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        // A null string means that there is no translation here, and Qt then falls back to other
        // translators or the source text.
        if (qstrcmp(context, "TestList") != 0) return QString();
        if (QString::fromUtf8(source) == QStringLiteral("没有会议")) return QStringLiteral("NO ROWS");
        if (QString::fromUtf8(source) == QStringLiteral("没有找到")) return QStringLiteral("NO MATCH");
        return QString();
    }
};

// Two names with a pinyin form, "wangxiaoming" and "zhangwei", and a Latin one that is found by
// its own letters.
const QString kNames[] = {QStringLiteral("王小明"), QStringLiteral("张伟"), QStringLiteral("Project plan")};

class FilterList : public ::testing::Test {
protected:
    // The application holds only a pointer to the translator. Taking it out lets the next test
    // start with the source texts again.
    void TearDown() override {
        if (translator) QCoreApplication::removeTranslator(translator.get());
    }

    // Shows the list at 400 x 300 with a cell per value.
    std::vector<NameCell*> show(const std::vector<QString>& values) {
        list.resize(400, 300);
        std::vector<NameCell*> cells;
        for (const QString& v : values) {
            cells.push_back(new NameCell(v));
            list.addCell(cells.back());
        }
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
        return cells;
    }

    // One entry per row, true when the row is not hidden. It asks the items and not the screen, so
    // a row scrolled out of view still counts as shown.
    std::vector<bool> shownRows() const {
        std::vector<bool> shown;
        for (int row = 0; row < list.count(); ++row) shown.push_back(!list.item(row)->isHidden());
        return shown;
    }

    // Finds the label by its object name, so renaming it in the widget breaks these tests.
    QLabel* tips() const { return list.findChild<QLabel*>(QStringLiteral("list_label_tips")); }

    // The language is set before the translator is installed, because installing announces the
    // change and widgets may then ask the shell for the language.
    void useEnglish() {
        shell.language = UiCommonShell::English;
        translator = std::make_unique<EnglishTranslator>();
        QCoreApplication::installTranslator(translator.get());
    }

    // The order matters: members are destroyed from last to first, so the list goes while shell
    // and translator still exist.
    kvguitest::FakeUiShell shell;
    std::unique_ptr<QTranslator> translator;
    TestList list;
};

// A row is shown when the text is found anywhere in its pinyin form or in its value, without
// regard to case.
TEST_F(FilterList, RowsMatchTheirPinyinOrTheirValue) {
    show({kNames[0], kNames[1], kNames[2]});
    struct Case {
        const char* text;
        std::vector<bool> shown;
    };
    // "an*g" fits "ang" in both names, since the star may stand for nothing. "zhangw" shows that
    // the syllables are joined without a gap, and "t p" that blanks in the value count. In "[wz]h"
    // the bracket stands for one character, which finds "zh" only.
    const Case cases[] = {
        {"wang", {true, false, false}},     {"WANG", {true, false, false}},  {"an*g", {true, true, false}},
        {"王", {true, false, false}},       {"伟", {false, true, false}},    {"zhangw", {false, true, false}},
        {"xiao?ing", {true, false, false}}, {"[wz]h", {false, true, false}}, {"PLAN", {false, false, true}},
        {"t p", {false, false, true}},      {"", {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        list.filterItem(QString::fromUtf8(c.text));
        EXPECT_EQ(shownRows(), c.shown);
        EXPECT_TRUE(tips()->isHidden());
    }
}

// Only the star, the question mark and brackets have a special meaning; other punctuation stands
// for itself.
TEST_F(FilterList, TypedPunctuationIsLiteralExceptWildcards) {
    show({QStringLiteral("a.b (c)+\\d $x"), QStringLiteral("AXB")});
    struct Case {
        const char* text;
        std::vector<bool> shown;
    };
    // The dot in "a.b" does not match the X of "AXB", while "a?b" does. "[.x]b" finds ".b" in the
    // first row and "XB" in the second.
    const Case cases[] = {
        {"a.b", {true, false}}, {"(c)+", {true, false}}, {"\\d", {true, false}},  {"$X", {true, false}},
        {"a?b", {true, true}},  {"A*B", {true, true}},   {"[.x]b", {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        list.filterItem(QString::fromUtf8(c.text));
        EXPECT_EQ(shownRows(), c.shown);
    }
}

TEST_F(FilterList, PinyinFollowsAChangedValue) {
    auto cells = show({kNames[1]});
    list.filterItem(QStringLiteral("zhang"));
    EXPECT_EQ(shownRows(), std::vector<bool>{true});
    // The value changes after the row has been filtered once. A pinyin form kept from that time
    // would still match "zhang" below.
    cells[0]->setValue(QStringLiteral("李四"));
    list.filterItem(QStringLiteral("zhang"));
    EXPECT_EQ(shownRows(), std::vector<bool>{false});
    list.filterItem(QStringLiteral("lisi"));
    EXPECT_EQ(shownRows(), std::vector<bool>{true});
}

TEST_F(FilterList, PinyinFormEndsAtAZeroByte) {
    // U+3000 becomes a zero byte, so the pinyin form of the row is empty; the value itself
    // still holds the Latin letters.
    show({QStringLiteral("\u3000李AB")});
    // "li" could come only from the pinyin form, so the row is hidden.
    list.filterItem(QStringLiteral("li"));
    EXPECT_EQ(shownRows(), std::vector<bool>{false});
    list.filterItem(QStringLiteral("ab"));
    EXPECT_EQ(shownRows(), std::vector<bool>{true});
}

TEST_F(FilterList, RowsNotAddedAsCellsStayAsTheyAre) {
    show({kNames[0]});
    // Added through QListWidget's own function, so the row has no cell and no value to match. The
    // filter must neither hide it nor count it as a match.
    list.addItem(QStringLiteral("PLAIN"));
    list.filterItem(QStringLiteral("zzz"));
    EXPECT_EQ(shownRows(), (std::vector<bool>{false, true}));
    // The list's own row is hidden: nothing of its own matched.
    EXPECT_FALSE(tips()->isHidden());
}

// The tip's text stands centred on the list in every language: the label spans the tips'
// width (at most the list's), centred, its text centred in it.
TEST_F(FilterList, NoMatchTipIsCentredOnTheListInEveryLanguage) {
    // y = 300 / 2 - (the tips' font height) / 2; x = (400 - 350) / 2.
    show({kNames[0], kNames[1]});
    // The second round repeats the checks on the same list after the change of language.
    for (bool english : {false, true}) {
        SCOPED_TRACE(english);
        if (english) useEnglish();
        list.filterItem(QStringLiteral("qq"));
        EXPECT_FALSE(tips()->isHidden());
        EXPECT_EQ(tips()->text(), english ? QStringLiteral("NO MATCH") : QStringLiteral("没有找到"));
        const int y = 150 - tips()->fontMetrics().height() / 2;
        EXPECT_EQ(tips()->geometry(), QRect(25, y, 350, tips()->height()));
        EXPECT_EQ(tips()->alignment(), Qt::AlignCenter);

        // An empty text matches the rows again and hides the tip, so the next round has to show it
        // anew.
        list.filterItem(QString());
        EXPECT_TRUE(tips()->isHidden());
    }
    // A list narrower than the tips: the label is as wide as the list.
    list.resize(100, 300);
    list.filterItem(QStringLiteral("qq"));
    // The width is the smaller of 350 and 100, which leaves x at 0.
    EXPECT_EQ(tips()->geometry(), QRect(0, 150 - tips()->fontMetrics().height() / 2, 100, tips()->height()));
}

TEST_F(FilterList, TipsShowOnlyWhenChecked) {
    show({});
    EXPECT_TRUE(tips()->isHidden());
    list.checkExistTips();  // no rows: nothing to say
    EXPECT_TRUE(tips()->isHidden());
    list.checkEmptyTips();
    EXPECT_FALSE(tips()->isHidden());
    EXPECT_EQ(tips()->text(), QStringLiteral("没有会议"));
    // The new width applies at once to a tip that is already showing.
    list.setEmptyTipsWidth(200);
    EXPECT_EQ(tips()->width(), 200);

    // A new row does not update the tip; the next check does.
    list.addCell(new NameCell(kNames[0]));
    EXPECT_FALSE(tips()->isHidden());
    list.checkEmptyTips();
    EXPECT_TRUE(tips()->isHidden());
    list.hideTips();
    EXPECT_TRUE(tips()->isHidden());
}

// A removed cell takes its row along at once, while the cell itself is deleted later. Only the
// removal of the last row brings up the empty tip without a check being asked for.
TEST_F(FilterList, DeletedCellsTakeTheirRowsAndTheLastShowsTheEmptyTip) {
    auto cells = show({kNames[0], kNames[1]});
    QPointer<NameCell> first(cells[0]);
    list.filterItem(QStringLiteral("qq"));
    ASSERT_FALSE(tips()->isHidden());

    cells[0]->remove();
    EXPECT_EQ(list.count(), 1);
    EXPECT_TRUE(tips()->isHidden());  // a row is left
    // The deletion was only posted. No event loop runs here, so the pending deletions have to be
    // sent explicitly before the pointer can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // The remaining cell has moved up to row 0 and must still belong to its item.
    EXPECT_EQ(list.itemWidget(list.item(0)), cells[1]);

    cells[1]->remove();
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(tips()->isHidden());
    EXPECT_EQ(tips()->text(), QStringLiteral("没有会议"));
}

TEST_F(FilterList, ClearKeepsTheTipUntilACheck) {
    show({kNames[0], kNames[1]});
    list.filterItem(QStringLiteral("qq"));
    // Empties the list but leaves the tip with its old text; the next check replaces it.
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(tips()->isHidden());
    EXPECT_EQ(tips()->text(), QStringLiteral("没有找到"));
    list.checkEmptyTips();
    EXPECT_EQ(tips()->text(), QStringLiteral("没有会议"));

    // Rows added after clear() are filtered as before.
    list.addCell(new NameCell(kNames[1]));
    list.insertCell(0, new NameCell(kNames[0]));
    list.filterItem(QStringLiteral("wang"));
    EXPECT_EQ(shownRows(), (std::vector<bool>{true, false}));
}

// Rows and cells can disappear through QListWidget's own functions without the list being asked.
// Filtering afterwards must work on what is left.
TEST_F(FilterList, RowsAndCellsTakenOutBehindTheListsBackAreForgotten) {
    auto cells = show({kNames[0], kNames[1], kNames[2]});
    // takeItem() hands the item to the caller, who has to delete it.
    delete list.takeItem(0);
    list.filterItem(QStringLiteral("zhang"));
    EXPECT_EQ(shownRows(), (std::vector<bool>{true, false}));
    // A row whose cell is taken away keeps no value, and the filter leaves it alone.
    QPointer<NameCell> third(cells[2]);
    list.removeItemWidget(list.item(1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(third.isNull());
    list.filterItem(QStringLiteral("plan"));
    // Row 1 was hidden by the filter before and has no value now, so "plan" does not bring it back
    // although its former cell would have matched.
    EXPECT_EQ(shownRows(), (std::vector<bool>{false, false}));
    list.filterItem(QString());
    EXPECT_EQ(shownRows(), (std::vector<bool>{true, true}));
    // clear() is not virtual in QListWidget, so a call through the base class goes past a clear()
    // of the derived one.
    QListWidget& base = list;
    base.clear();
    // Filtering the emptied list must not touch rows that no longer exist.
    list.filterItem(QStringLiteral("zhang"));
    list.checkEmptyTips();
    EXPECT_EQ(tips()->text(), QStringLiteral("没有会议"));
}

TEST_F(FilterList, ScrollToTheEndCallsTheHookOnlyWithAScrollBar) {
    show({kNames[0], kNames[1], kNames[2]});
    QCoreApplication::processEvents();
    // Three rows of 30 fit into the height of 300, so there is nothing to scroll, and neither
    // scrollToBottom() nor the wheel may call the hook.
    ASSERT_EQ(list.verticalScrollBar()->maximum(), 0);
    list.scrollToBottom();
    QWheelEvent wheel(QPointF(50, 50), QPointF(list.viewport()->mapToGlobal(QPoint(50, 50))), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list.viewport(), &wheel);
    EXPECT_EQ(list.scrolledToEnd, 0);

    for (int i = 0; i < 40; ++i) list.addCell(new NameCell(QStringLiteral("ROW %1").arg(i)));
    // The scroll range is updated only when the list lays out its new rows, so wait for it before
    // scrolling.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.verticalScrollBar()->maximum() > 0; }, 2000));
    // Row 10 of 43 is far from the end; scrolling as such must not call the hook.
    list.scrollToItem(list.item(10));
    EXPECT_EQ(list.scrolledToEnd, 0);
    list.scrollToBottom();
    EXPECT_EQ(list.scrolledToEnd, 1);
}

TEST_F(FilterList, LanguageChangeRetranslatesTheTips) {
    show({});
    list.checkEmptyTips();
    const int before = list.retranslated;
    useEnglish();
    // The language change reaches the widgets through posted events, so the test has to let the
    // event loop run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.retranslated > before; }, 2000));
    EXPECT_EQ(tips()->text(), QStringLiteral("NO ROWS"));
    // Centred as before: (400 - 350) / 2.
    EXPECT_EQ(tips()->x(), 25);
}

TEST_F(FilterList, CellMenuIsAnnouncedThenRunsInTheWindowsStyle) {
    {
        // Under a style sheet the menu's style is wrapped; without one it shows itself.
        const QString sheet = qApp->styleSheet();
        qApp->setStyleSheet(QString());
        NameCell plain(kNames[0]);
        EXPECT_STREQ(plain.getMenu()->style()->metaObject()->className(), "QWindowsStyle");
        // The style sheet belongs to the whole application and has to be put back for the tests
        // that follow. EXPECT does not leave the scope, so this also runs after a failure.
        qApp->setStyleSheet(sheet);
    }
    auto cells = show({kNames[0]});
    QMenu* menu = cells[0]->getMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("NormalMenu"));
    EXPECT_EQ(cells[0]->contextMenuPolicy(), Qt::CustomContextMenu);
    cells[0]->addMenuAction(new QAction(QStringLiteral("DELETE"), menu));

    // Collects both events in one list, so the final check proves their order: the signal comes
    // while the menu is still hidden, with the position of the request.
    std::vector<QString> order;
    QObject::connect(cells[0], &FilterListCell::cellMenuShow, [&](QPoint pos) {
        order.push_back(
            QStringLiteral("announced %1 %2 %3").arg(pos.x()).arg(pos.y()).arg(menu->isVisible()));
    });
    // Set up before the request, because the menu runs its own event loop and sendEvent() returns
    // only once it closes. The timer fires inside that loop, notes the visible menu and closes it;
    // otherwise the test would hang.
    QTimer::singleShot(0, menu, [&] {
        order.push_back(QStringLiteral("running %1").arg(menu->isVisible()));
        menu->close();
    });
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(7, 9));
    QApplication::sendEvent(cells[0], &request);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("announced 7 9 0"), QStringLiteral("running 1")}));
}

TEST_F(FilterList, Screenshots) {
    auto cells = show({kNames[0], kNames[1], kNames[2]});
    QCoreApplication::processEvents();
    EXPECT_EQ(kvguitest::checkScreenshot(list.grab().toImage(), QStringLiteral("filterlist_rows")), "");
    EXPECT_EQ(kvtest::screenshotFaults(&list, "filterlist_rows"), "");

    list.filterItem(QStringLiteral("qq"));
    EXPECT_EQ(kvguitest::checkScreenshot(list.grab().toImage(), QStringLiteral("filterlist_nomatch")), "");
    EXPECT_EQ(kvtest::screenshotFaults(&list, "filterlist_nomatch"), "");

    useEnglish();
    // Removing the last cell shows the empty tip by itself. The cells are deleted later, so the
    // pointers stay valid during the loop.
    for (NameCell* cell : cells) cell->remove();
    // Delivers the posted language change and layout before the picture is taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(kvguitest::checkScreenshot(list.grab().toImage(), QStringLiteral("filterlist_empty")), "");
    EXPECT_EQ(kvtest::screenshotFaults(&list, "filterlist_empty"), "");
}

}  // namespace
