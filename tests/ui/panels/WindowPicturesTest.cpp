// Every picture that the style texts of the meeting window, the floating share window, the
// meeting tool bar and the whiteboard tab window name is compiled in and reads as an image: the
// application style sheet's rules for them, the tool bar's and the chat button's own sheets, and
// the sheets the floating window gives its pause button as a share runs, pauses and stops. A
// misspelt name, or a picture left out of its .qrc, shows as a blank grey button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>

#include <functional>

#include "app/shell/GuiCommon.h"
#include "ui/meeting/FloatingWindow.h"
#include "ui/panels/whiteboard/TabWhiteBoardForm.h"

namespace {

// The bodies of the application style sheet's rules whose selectors name one of `roots`.
QString applicationRules(const QStringList& roots) {
    QString sheet;
    if (!GuiCommon::loadApplicationStyleSheet(&sheet)) return QString();
    sheet.remove(
        QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    QString out;
    for (const QString& rule : sheet.split(QLatin1Char('}'))) {
        const int open = rule.indexOf(QLatin1Char('{'));
        if (open < 0) continue;
        const QString selectors = rule.left(open);
        for (const QString& root : roots)
            if (selectors.contains(root)) {
                out += rule.mid(open + 1) + QLatin1Char('\n');
                break;
            }
    }
    return out;
}

// A sheet of the resources, by its file name.
QString sheetNamed(const QString& name) {
    QString sheet;
    GuiCommon::loadQssContent(name, &sheet);
    return sheet;
}

QStringList pictures(const QString& styleText) {
    QStringList out;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("url\\(\\s*([^)\\s]+)\\s*\\)")).globalMatch(styleText);
    while (it.hasNext()) out << it.next().captured(1);
    return out;
}

QString pauseSheet(const std::function<void(FloatingWindow&)>& step) {
    FloatingWindow window;
    window.initChildWidget(nullptr);
    window.showWidget(false);
    step(window);
    return window.form()->pauseShareBtn->styleSheet();
}

struct Case {
    const char* what;
    // Builds the window first, as the program does before its rules apply: the window
    // registers the resources its pictures live in.
    std::function<QString()> styleText;
};

TEST(WindowPictures, EveryPictureTheStyleTextsNameIsCompiledIn) {
    const Case cases[] = {
        {"the meeting window's rules",
         [] {
             FloatingWindow window;
             return applicationRules({QStringLiteral("#MeetingUI")});
         }},
        {"the tool bar's and the chat button's sheets",
         [] {
             FloatingWindow window;
             return sheetNamed(QStringLiteral("meetingtoolbar.qss")) +
                    sheetNamed(QStringLiteral("chatpushbutton.qss"));
         }},
        {"the floating share window's rules",
         [] {
             FloatingWindow window;
             return applicationRules({QStringLiteral("#FloatingWindow"), QStringLiteral("#ShareListForm")});
         }},
        {"the pause button while sharing", [] { return pauseSheet([](FloatingWindow&) {}); }},
        {"the pause button while paused",
         [] { return pauseSheet([](FloatingWindow& w) { w.pauseBtnClicked(); }); }},
        {"the pause button after a stop",
         [] { return pauseSheet([](FloatingWindow& w) { w.stopBtnClicked(); }); }},
        {"the whiteboard tab window's rules",
         [] {
             TabWhiteBoardForm window(nullptr, nullptr);
             return applicationRules({QStringLiteral("TabWhiteBoardForm"), QStringLiteral("TabCellForm")});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList named = pictures(c.styleText());
        EXPECT_FALSE(named.isEmpty());
        for (const QString& picture : named) EXPECT_FALSE(QImage(picture).isNull()) << picture.toStdString();
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
