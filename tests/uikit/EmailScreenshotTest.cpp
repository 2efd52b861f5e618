// Reviewed pictures of the e-mail entry: three blocks with the middle one selected, and the
// open suggestion list of the remembered-invitee entry under its field.
#include <gtest/gtest.h>

#include <QPainter>

#include "EmailEntryRig.h"
#include "FakeUiShell.h"
#include "GuiTestSupport.h"
#include "support/ScreenshotChecks.h"
#include "uikit/KVMeetingee.h"

namespace {

TEST(EmailScreenshot, ThreeBlocksOneSelected) {
    kvguitest::EntryRig<EmailInputter> rig;
    ASSERT_TRUE(rig.ready);
    rig.type(QStringLiteral("ann@x.org;bo@y.net;cy@z.com;"));
    rig.key(Qt::Key_Left);
    rig.key(Qt::Key_Left);
    // Without the focus no cursor blinks into the picture; the selection stays.
    rig.other->setFocus();
    ASSERT_EQ(rig.selection(), std::make_pair(15, 28));
    EXPECT_EQ(kvguitest::checkScreenshot(rig.entry->grab().toImage(), QStringLiteral("emailinput_blocks")),
              "");
    EXPECT_EQ(kvtest::screenshotFaults(rig.entry, "emailinput_blocks"), "");
}

TEST(EmailScreenshot, OpenSuggestionList) {
    kvguitest::FakeUiShell shell;
    shell.userName = QStringLiteral("alice");
    for (const char* a : {"ann@x.org", "anton@y.net", "joan@z.com", "bo@y.net"})
        shell.addRow(QStringLiteral("alice"), QString::fromUtf8(a));
    // The field keeps the focus, or the list would close: its cursor is drawn steadily.
    struct SteadyCursor {
        const int flashTime = QApplication::cursorFlashTime();
        SteadyCursor() { QApplication::setCursorFlashTime(0); }
        ~SteadyCursor() { QApplication::setCursorFlashTime(flashTime); }
    } steady;
    kvguitest::EntryRig<KVMeetingee> rig;
    ASSERT_TRUE(rig.ready);
    rig.type(QStringLiteral("ann@x.org;an"));
    rig.key(Qt::Key_Down);
    ASSERT_TRUE(rig.list->isVisible());
    // The field and the list window under it, in one picture.
    const QImage field = rig.entry->grab().toImage();
    const QImage list = rig.list->grab().toImage();
    const QPoint listAt = rig.list->pos() - rig.entry->mapToGlobal(QPoint(0, 0));
    QImage shot(field.width(), listAt.y() + list.height(), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    QPainter painter(&shot);
    painter.drawImage(0, 0, field);
    painter.drawImage(listAt, list);
    painter.end();
    EXPECT_EQ(kvguitest::checkScreenshot(shot, QStringLiteral("emailinput_suggestions")), "");
}

}  // namespace
