// The remembered-invitee entry over the fake shell: suggestions from the user's remembered
// addresses, saving by hand or on destruction, following the signed-in account, and its style
// sheet.
#include <gtest/gtest.h>

#include <QStandardItemModel>

#include "EmailEntryRig.h"
#include "FakeUiShell.h"
#include "uikit/KVMeetingee.h"

namespace {

using Rig = kvguitest::EntryRig<KVMeetingee>;

// Reads the rows from the model and not from the view, so the result is the same whether the list
// is shown or hidden.
QStringList rowsOf(const QListView* list) {
    QStringList rows;
    for (int r = 0; r < list->model()->rowCount(); ++r) rows << list->model()->index(r, 0).data().toString();
    return rows;
}

// Every suggestion: the rows shown for a tail that every address holds. Empties the field.
QStringList allSuggestions(kvguitest::EntryRig<KVMeetingee>& rig) {
    rig.entry->clear();
    rig.type(QStringLiteral("@"));
    const QStringList rows = rowsOf(rig.list);
    rig.entry->clear();
    return rows;
}

QStringList addresses(const QVector<kvguitest::FakeUiShell::Record>& records) {
    QStringList list;
    for (const auto& r : records) list << r.meetingee;
    return list;
}

class Meetingee : public ::testing::Test {
protected:
    Meetingee() {
        shell.userName = QStringLiteral("Alice");
        for (const char* a : {"zoe@x.org", "amy@x.net", "bob@y.com", "amy@x.net"})
            shell.addRow(QStringLiteral("alice"), QString::fromUtf8(a));
        shell.addRow(QStringLiteral("bob"), QStringLiteral("carl@y.org"));
    }
    // A fixture member outlives the entries that live in the test bodies, which matters because an
    // entry may still save into the shell from its destructor.
    kvguitest::FakeUiShell shell;
};

TEST_F(Meetingee, SuggestsTheUsersAddressesSorted) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    EXPECT_EQ(rowsOf(rig.list), (QStringList{"amy@x.net", "bob@y.com", "zoe@x.org"}));
    rig.type(QStringLiteral("o"));
    EXPECT_TRUE(rig.list->isVisible());
    EXPECT_EQ(rowsOf(rig.list), (QStringList{"bob@y.com", "zoe@x.org"}));
    rig.key(Qt::Key_Down);
    rig.key(Qt::Key_Return);
    EXPECT_EQ(rig.entry->getSimpleEmails(), QStringList{"zoe@x.org"});
}

TEST_F(Meetingee, HandSaveRemembersNewAddressesOnce) {
    {
        // The inner scope ends the entry's life before the last check, so that check also covers
        // what the destructor does.
        Rig rig;
        rig.entry->setHandSave(true);
        rig.type(QStringLiteral("new@y.org;amy@x.net;"));
        ASSERT_EQ(rig.entry->getSimpleEmails().size(), 2);
        // Saving reads the blocks: a text cleared before does not matter.
        rig.entry->getEMailInputTextEdit()->clearText();
        EXPECT_TRUE(rig.entry->handSave());
        EXPECT_EQ(addresses(shell.waiting.value("alice")), QStringList{"new@y.org"});
        rig.entry->refreshData();
        EXPECT_EQ(allSuggestions(rig), (QStringList{"amy@x.net", "bob@y.com", "zoe@x.org", "new@y.org"}));
        // Invited again: still remembered once.
        rig.type(QStringLiteral("new@y.org;"));
        EXPECT_TRUE(rig.entry->handSave());
        rig.entry->refreshData();
        EXPECT_EQ(allSuggestions(rig), (QStringList{"amy@x.net", "bob@y.com", "zoe@x.org", "new@y.org"}));
        rig.type(QStringLiteral("late@y.org;"));
    }
    // Destroyed in hand-save mode: nothing saved.
    EXPECT_EQ(addresses(shell.waiting.value("alice")), QStringList{"new@y.org"});
}

TEST_F(Meetingee, DestructionSavesUnlessInHandSaveMode) {
    {
        Rig rig;
        rig.type(QStringLiteral("kim@z.org;half"));
        // Outside hand-save mode the call returns false and leaves the waiting list empty; the
        // saving is left to the destructor.
        EXPECT_FALSE(rig.entry->handSave());
        EXPECT_TRUE(shell.waiting.value("alice").isEmpty());
    }
    const auto saved = shell.waiting.value("alice");
    ASSERT_EQ(addresses(saved), QStringList{"kim@z.org"});
    EXPECT_EQ(saved.front().username, QStringLiteral("alice"));
    // The next entry offers it after the stored ones.
    Rig rig;
    EXPECT_EQ(rowsOf(rig.list), (QStringList{"amy@x.net", "bob@y.com", "zoe@x.org", "kim@z.org"}));
}

TEST_F(Meetingee, FollowsTheSignedInAccount) {
    // With no user name the entry does not read the store at all, hence the read count of 0.
    shell.userName.clear();
    Rig rig;
    EXPECT_TRUE(rowsOf(rig.list).isEmpty());
    EXPECT_EQ(shell.reads, 0);
    rig.type(QStringLiteral("a"));
    EXPECT_FALSE(rig.list->isVisible());

    // refreshData asks for the user name again, so the same entry changes account without being
    // rebuilt. "BOB" finds the row stored under "bob".
    shell.userName = QStringLiteral("BOB");
    rig.entry->refreshData();
    EXPECT_EQ(rowsOf(rig.list), QStringList{"carl@y.org"});

    // Bob's address has to disappear even though the read for the new account fails; old
    // suggestions must not stay behind.
    shell.userName = QStringLiteral("dora");
    shell.failReads = true;
    rig.entry->refreshData();
    EXPECT_TRUE(rowsOf(rig.list).isEmpty());
}

TEST_F(Meetingee, TheListGetsItsFrame) {
    Rig rig;
    EXPECT_TRUE(rig.entry->styleSheet().contains(QStringLiteral("QListView#email_listview")));
    rig.type(QStringLiteral("a"));
    ASSERT_TRUE(rig.list->isVisible());
    const QImage shot = rig.list->grab().toImage();
    // The three points lie on the top left corner, halfway down the right edge and on the bottom
    // edge, so together they touch all four sides of the frame.
    for (const QPoint p :
         {QPoint(0, 0), QPoint(shot.width() - 1, shot.height() / 2), QPoint(5, shot.height() - 1)})
        EXPECT_EQ(QColor(shot.pixel(p)), QColor(0x00, 0xAE, 0xFF)) << p.x() << "," << p.y();
    // Without the style sheet there is no such frame.
    EmailInputter plain;
    EXPECT_TRUE(plain.styleSheet().isEmpty());
}

}  // namespace
