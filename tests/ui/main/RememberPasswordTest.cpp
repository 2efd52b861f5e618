// The sign-in page's remember box as a person sees it and where no keyring runs: the box is
// drawn unticked as well as ticked; a tick that nothing could keep is taken back with a
// notice; a sign-in whose password nothing could keep stops claiming to remember it. Offscreen,
// over a real configuration whose credential store the tests switch off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>

#include <memory>

#include "app/messagebox/MessageboxManage.h"
#include "core/wsactions/WebActionTestSupport.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"
#include "ui/main/LoginImpl.h"
#include "ui/main/LoginWidget.h"
#include "ui/main/UiMainShell.h"
#include "ui/main/WelcomeContainer.h"

using namespace kvtest;

namespace {

const QString kNotice = QStringLiteral(
    "The password cannot be remembered: no keyring (such as GNOME Keyring or KWallet) is running on this "
    "computer.");

// The message boxes on screen, by their texts.
QList<QWidget*> shownBoxes() {
    QList<QWidget*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("MessageBox") && w->isVisible()) boxes << w;
    return boxes;
}
QString boxText(QWidget* box) {
    auto* label = box->findChild<QLabel*>(QStringLiteral("MessageBox_tipsTextLabel"));
    return label ? label->text() : QString();
}
void closeBoxes() {
    MessageboxManage::instance()->clearAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Pixels of `image` inside `area` that are light in every channel: the box's outline and tick
// on the dark page.
int lightPixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() > 150 && c.blue() > 150) ++n;
        }
    return n;
}

class RememberPassword : public ::testing::Test {
protected:
    void SetUp() override {
        fixture_ = std::make_unique<ActionFixture>("http://127.0.0.1:9/kvmeetingApi/kvService");
        uimain::setContainer(fixture_->container.get());
        LoginImpl::Shell shell;
        shell.passwordNotKept = [this] { ++notices; };
        login_.init(fixture_->container.get(), nullptr, shell);
    }
    void TearDown() override {
        closeBoxes();
        fixture_->conf.store().setAvailable(true);
        uimain::setContainer(nullptr);
    }

    std::unique_ptr<ActionFixture> fixture_;
    LoginImpl login_;
    int notices = 0;
};

// Before, the unticked box had no outline at all: only its words showed.
TEST_F(RememberPassword, TheBoxIsDrawnTickedAndUnticked) {
    const ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    const English english;
    ASSERT_TRUE(english.loaded());
    const QString dir = QString::fromUtf8(KV_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    WelcomeContainer window;
    window.show();
    window.switchPage(IWelcomeContainer::Login);
    auto* box = window.findChild<QCheckBox*>(QStringLiteral("login_rememberPwd"));
    ASSERT_NE(box, nullptr);
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    ASSERT_FALSE(indicator.isEmpty());
    const QRect inWindow(box->mapTo(&window, indicator.topLeft()), indicator.size());
    int light[2] = {};
    QImage shots[2];
    for (bool ticked : {false, true}) {
        SCOPED_TRACE(ticked ? "ticked" : "unticked");
        box->setChecked(ticked);
        shots[ticked] = window.grab().toImage();
        EXPECT_TRUE(shots[ticked].save(
            dir + QStringLiteral("/signin_remember_%1.png")
                      .arg(ticked ? QStringLiteral("ticked") : QStringLiteral("unticked"))));
        light[ticked] = lightPixels(shots[ticked], inWindow);
        EXPECT_EQ(screenshotFaults(&window, "signin_remember"), "");
    }
    // An outline of the 14-pixel box, and the tick inside it besides.
    EXPECT_GE(light[false], 2 * indicator.width()) << "no box drawn around the unticked indicator";
    EXPECT_GT(light[true], light[false] + 8) << "no tick drawn in the ticked box";
}

TEST_F(RememberPassword, ATickNothingCanKeepIsTakenBackWithANotice) {
    const English english;
    ASSERT_TRUE(english.loaded());
    const struct {
        const char* what;
        bool keyring;
        bool ticked;
        bool remembered;
        QStringList boxes;
    } cases[] = {
        {"with a keyring", true, true, true, {}},
        {"without one", false, false, false, {kNotice}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixture_->editLogin([](LoginParam& p) {
            p.SavePwd = 0;
            p.AutoLogin = 0;
        });
        fixture_->conf.store().setAvailable(c.keyring);
        LoginWidget page;
        page.show();
        auto* box = page.findChild<QCheckBox*>(QStringLiteral("login_rememberPwd"));
        box->click();
        EXPECT_EQ(box->isChecked(), c.ticked);
        const LoginParam p = fixture_->login();
        EXPECT_EQ(bool(p.SavePwd), c.remembered);
        EXPECT_EQ(bool(p.AutoLogin), c.remembered) << "a tick taken back leaves automatic sign-in as it was";
        QStringList texts;
        for (QWidget* shown : shownBoxes()) texts << boxText(shown);
        EXPECT_EQ(texts, c.boxes);
        closeBoxes();
    }
}

// The notice as the program shows it, in English, over the sign-in page.
TEST_F(RememberPassword, NoticeScreenshot) {
    const ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    const English english;
    ASSERT_TRUE(english.loaded());
    fixture_->conf.store().setAvailable(false);
    LoginImpl::tellPasswordNotKept(nullptr);
    const QList<QWidget*> boxes = shownBoxes();
    ASSERT_EQ(boxes.size(), 1);
    const QString dir = QString::fromUtf8(KV_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(boxes.front()->grab().save(dir + QStringLiteral("/signin_no_keyring.png")));
    EXPECT_EQ(screenshotFaults(boxes.front(), "signin_no_keyring"), "");
}

// Before, the record kept SavePwd on with nothing kept: the next start showed the box ticked
// over an empty password and nothing said why.
TEST_F(RememberPassword, ASignInWhosePasswordNothingKeepsIsNotRemembered) {
    const struct {
        const char* what;
        bool keyring;
        bool ticked;
        QString shownPassword;
        int notices;
    } cases[] = {
        {"with a keyring", true, true, QStringLiteral("pw-1"), 0},
        {"without one", false, false, QString(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        notices = 0;
        fixture_->conf.store().setAvailable(c.keyring);
        fixture_->editLogin([](LoginParam& p) {
            p.SavePwd = 1;
            p.AutoLogin = 1;
        });
        login_.normalLogin(QStringLiteral("u@example.org"), QStringLiteral("pw-1"));
        EXPECT_EQ(notices, c.notices);
        const LoginParam p = fixture_->login();
        EXPECT_EQ(bool(p.SavePwd), c.ticked);
        EXPECT_EQ(p.UserPwd, "pw-1") << "the running program keeps the password it signs in with";
        LoginWidget page;
        page.active();
        EXPECT_EQ(page.findChild<QCheckBox*>(QStringLiteral("login_rememberPwd"))->isChecked(), c.ticked);
        EXPECT_EQ(page.findChild<QLineEdit*>(QStringLiteral("login_password"))->text(), c.shownPassword);
    }
}

}  // namespace
