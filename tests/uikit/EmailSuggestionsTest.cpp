// The entry's suggestion list: its size and place, picking with the keys and the mouse, the
// typed tail searched literally, committing on focus out and on a click beside the entry, the
// content check and clearing.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QStandardItemModel>

#include "EmailEntryRig.h"
#include "uikit/MailboxFilterProxyModel.h"

namespace {

using kvguitest::Span;
using Rig = kvguitest::EntryRig<EmailInputter>;

class Suggestions : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a ready
    // rig with the model attached.
    void SetUp() override {
        ASSERT_TRUE(rig.ready);
        rig.entry->setDDListData(&model);
    }
    // The model takes ownership of the items. Rows may be added after the model was handed to the
    // entry, as the tests do.
    void fill(const QStringList& rows) {
        for (const QString& r : rows) model.appendRow(new QStandardItem(r));
    }
    // Reads the list's own model, which holds only the rows left by the filter, in the order
    // shown. Row numbers used in the tests count these rows, not those of the source model.
    QStringList shownRows() const {
        QStringList rows;
        for (int r = 0; r < rig.list->model()->rowCount(); ++r)
            rows << rig.list->model()->index(r, 0).data().toString();
        return rows;
    }
    int currentRow() const {
        return rig.list->currentIndex().isValid() ? rig.list->currentIndex().row() : -1;
    }

    // Declared before the rig so that it is destroyed after it: the entry works with this model
    // for as long as it exists.
    QStandardItemModel model;
    Rig rig;
};

// Each group of rows begins with its own word, so typing that word gives exactly 1, 2, 9 or 12
// matches.
TEST_F(Suggestions, HeightFollowsTheMatchesAndTheListLiesUnderTheField) {
    fill({"one@a.org"});
    for (int i = 0; i < 2; ++i) model.appendRow(new QStandardItem(QStringLiteral("two%1@a.org").arg(i)));
    for (int i = 0; i < 9; ++i) model.appendRow(new QStandardItem(QStringLiteral("nine%1@a.org").arg(i)));
    for (int i = 0; i < 12; ++i) model.appendRow(new QStandardItem(QStringLiteral("twelve%1@a.org").arg(i)));
    // The height grows with the number of matches up to a limit: nine rows already give 220, and
    // twelve give no more.
    const std::pair<const char*, int> cases[] = {{"one", 27}, {"two", 66}, {"nine", 220}, {"twelve", 220}};
    for (const auto& [tail, height] : cases) {
        rig.type(QString::fromUtf8(tail));
        EXPECT_TRUE(rig.list->isVisible()) << tail;
        EXPECT_EQ(rig.list->height(), height) << tail;
        EXPECT_EQ(rig.list->width(), rig.field->width()) << tail;
        // The list is placed in screen coordinates, so the field's lower left corner is mapped to
        // the screen before comparing.
        EXPECT_EQ(rig.list->pos(), rig.field->mapToGlobal(QPoint(0, rig.field->height()))) << tail;
        // Empties the tail and closes the list, so the next word is searched alone and has to open
        // the list again.
        rig.entry->clear();
        EXPECT_FALSE(rig.list->isVisible()) << tail;
    }
    // Matches no row, and with nothing to offer the list does not open.
    rig.type(QStringLiteral("none"));
    EXPECT_FALSE(rig.list->isVisible());
}

// The Space key is swallowed: it neither extends the tail nor closes the open list.
TEST_F(Suggestions, SpaceNeverReachesTheField) {
    fill({"ann@a.org"});
    rig.type(QStringLiteral("an"));
    rig.key(Qt::Key_Space);
    EXPECT_EQ(rig.text(), QStringLiteral("an"));
    EXPECT_TRUE(rig.list->isVisible());
}

// Whichever way a row is picked, its address becomes a block, the typed "u" disappears and the
// list closes.
TEST_F(Suggestions, PickingARowEntersItAndDropsTheTail) {
    fill({"u1@m.org", "u2@m.org", "u3@m.org"});
    struct Case {
        const char* what;
        std::vector<Qt::Key> keys;
        int click;  // row clicked, or -1
        QString entered;
    };
    // The first row is current as soon as the list opens. Down therefore leads to u2, Up wraps
    // round to u3, and Down, Down, Up ends on u2 again.
    const Case cases[] = {
        {"Down, Return", {Qt::Key_Down, Qt::Key_Return}, -1, "u2@m.org"},
        {"Up, Enter", {Qt::Key_Up, Qt::Key_Enter}, -1, "u3@m.org"},
        {"a click", {}, 0, "u1@m.org"},
        {"Down twice, Up, Return", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, -1, "u2@m.org"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The cases share one rig. Clearing also lets u2 be picked a second time in the last case
        // without counting as a repeat.
        rig.entry->clear();
        rig.type(QStringLiteral("u"));
        ASSERT_TRUE(rig.list->isVisible());
        for (Qt::Key key : k.keys) rig.key(key);
        if (k.click >= 0) {
            const QModelIndex row = rig.list->model()->index(k.click, 0);
            QTest::mouseClick(rig.list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              rig.list->visualRect(row).center());
        }
        EXPECT_EQ(rig.entry->getSimpleEmails(), QStringList{k.entered});
        // The comparison covers the whole text, so a leftover "u" would fail here.
        EXPECT_EQ(rig.text(), MailBlock::formatDisplayByName(k.entered));
        EXPECT_FALSE(rig.list->isVisible());
    }
}

TEST_F(Suggestions, UpAndDownWrap) {
    fill({"u1@m.org", "u2@m.org", "u3@m.org"});
    rig.type(QStringLiteral("u"));
    std::vector<int> rows;
    for (int i = 0; i < 4; ++i) {
        rig.key(Qt::Key_Down);
        rows.push_back(currentRow());
    }
    // Starting from row 0, Down gives 1 and 2, then wraps to 0.
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 0, 1}));
    // Clearing and typing again puts the current row back to 0. Without it Up would start from row
    // 1 and give 0 first instead of 2.
    rig.entry->clear();
    rig.type(QStringLiteral("u"));
    rows.clear();
    for (int i = 0; i < 4; ++i) {
        rig.key(Qt::Key_Up);
        rows.push_back(currentRow());
    }
    EXPECT_EQ(rows, (std::vector<int>{2, 1, 0, 2}));
    // The keys moved only the list's current row; the tail is not filled in from it.
    EXPECT_EQ(rig.text(), QStringLiteral("u"));
    // With no tail the keys have no list to move in, and are consumed all the same.
    rig.entry->clear();
    rig.key(Qt::Key_Down);
    EXPECT_EQ(currentRow(), -1);
    EXPECT_EQ(rig.field->textCursor().position(), 0);
}

// The tail is searched as text: characters that mean something in an expression are just
// characters of the address.
TEST_F(Suggestions, TheTailIsSearchedLiterally) {
    fill({"a+b@x.com", "ab@x.com", "aab@x.com", "(x)@y.org", "plain", "Upper@Case.org"});
    const std::pair<const char*, QStringList> cases[] = {
        {"a+b", {"a+b@x.com"}},
        {".", {"a+b@x.com", "ab@x.com", "aab@x.com", "(x)@y.org", "Upper@Case.org"}},
        {"(", {"(x)@y.org"}},
        {"[", {}},
        {"a*", {}},
        {"upper@c", {"Upper@Case.org"}},
        {"AB@", {"ab@x.com", "aab@x.com"}},
    };
    for (const auto& [tail, rows] : cases) {
        rig.entry->clear();
        rig.type(QString::fromUtf8(tail));
        EXPECT_EQ(shownRows(), rows) << tail;
        EXPECT_EQ(rig.list->isVisible(), !rows.isEmpty()) << tail;
    }
}

// Losing the focus commits a tail that is an address and leaves any other as typed text behind the
// blocks.
TEST_F(Suggestions, FocusOutAndAClickBesideCommit) {
    rig.type(QStringLiteral("abc@x.org"));
    rig.other->setFocus();
    EXPECT_EQ(rig.spans(), (std::vector<Span>{{"abc@x.org", 0, 14, 15}}));
    rig.field->setFocus();
    rig.type(QStringLiteral("half"));
    rig.other->setFocus();
    EXPECT_EQ(rig.text(), QStringLiteral("abc<abc@x.org>;half"));
    EXPECT_EQ(rig.spans().size(), 1u);

    rig.entry->clear();
    rig.field->setFocus();
    rig.type(QStringLiteral("d@e.net"));
    // The click lands on the host window beside the entry and must commit the tail as well.
    QTest::mouseClick(rig.host.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 120));
    EXPECT_EQ(rig.spans(), (std::vector<Span>{{"d@e.net", 0, 10, 11}}));
}

// The content counts as valid only with at least one block and no tail behind the blocks.
TEST_F(Suggestions, ContentIsValidWithCommittedBlocksOnly) {
    EXPECT_FALSE(rig.entry->isContentValid());  // empty
    rig.type(QStringLiteral("a@x.org;b@y.org;"));
    ASSERT_EQ(rig.spans().size(), 2u);
    EXPECT_TRUE(rig.entry->isContentValid());
    rig.type(QStringLiteral("hal"));
    EXPECT_FALSE(rig.entry->isContentValid());
    // Three presses remove just "hal". The blocks were not touched, so the content is valid again.
    rig.key(Qt::Key_Backspace);
    rig.key(Qt::Key_Backspace);
    rig.key(Qt::Key_Backspace);
    EXPECT_TRUE(rig.entry->isContentValid());
}

// Clearing must also forget the addresses themselves. If they were still known, typing them again
// would raise the toast for repeats and make no blocks.
TEST_F(Suggestions, AfterClearAddressesCanBeEnteredAgain) {
    rig.type(QStringLiteral("a@x.org;b@y.org;"));
    rig.entry->clear();
    EXPECT_EQ(rig.text(), QString());
    EXPECT_TRUE(rig.entry->getSimpleEmails().isEmpty());
    rig.type(QStringLiteral("b@y.org;a@x.org;"));
    EXPECT_EQ(rig.spans(), (std::vector<Span>{{"b@y.org", 0, 10, 11}, {"a@x.org", 11, 21, 22}}));
    EXPECT_TRUE(kvguitest::toastsOver(rig.field).isEmpty());
}

// The filter alone, under Qt's model tester: rows with rows of their own stay, an empty text
// keeps everything, and without a text the base class's expression filters.
TEST(MailboxFilterProxyModel, FiltersByTextOrExpression) {
    // Declared before the proxy and the tester, so that it outlives both.
    QStandardItemModel model;
    auto* group = new QStandardItem(QStringLiteral("group"));
    group->appendRow(new QStandardItem(QStringLiteral("inner@x.org")));
    model.appendRow(group);
    for (const char* a : {"b@y.org", "c.b@z.net", "bb@x.org"})
        model.appendRow(new QStandardItem(QString::fromUtf8(a)));
    MailboxFilterProxyModel proxy;
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSourceModel(&model);
    // Checks the proxy's signals and indexes while the filter changes below, and aborts the test
    // on a breach of the model rules.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto rows = [&] {
        QStringList shown;
        for (int r = 0; r < proxy.rowCount(); ++r) shown << proxy.index(r, 0).data().toString();
        return shown;
    };
    const std::pair<const char*, QStringList> cases[] = {
        {"zzz", {"group"}},
        {"B@", {"group", "b@y.org", "c.b@z.net", "bb@x.org"}},
        {".b", {"group", "c.b@z.net"}},
        {"", {"group", "b@y.org", "c.b@z.net", "bb@x.org"}},
    };
    for (const auto& [text, shown] : cases) {
        proxy.setFilterText(QString::fromUtf8(text));
        EXPECT_EQ(proxy.filterText(), QString::fromUtf8(text));
        EXPECT_EQ(rows(), shown) << text;
    }
    proxy.setFilterRegExp(QRegExp(QStringLiteral("^b"), Qt::CaseInsensitive));
    EXPECT_EQ(rows(), (QStringList{"group", "b@y.org", "bb@x.org"}));
}

}  // namespace
