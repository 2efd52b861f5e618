// Helpers of the widget-kit tests: the fixed test font, screenshots compared with reviewed
// references, and a record of the Qt log.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <string>

namespace kvguitest {

// Family of tests/fixtures/uikit/kvtestfont.ttf: at pixel size 20 every character is
// exactly 10 x 20 pixels.
extern const char kTestFontFamily[];

// Loads the test font, makes it the application font at pixel size 20 and the stand-in for
// the families the style sheets name. False when the font file could not be loaded.
bool installTestFont();

// Saves `shot` as build/screenshots/uikit/<name>.png and compares it with the reviewed
// reference tests/fixtures/uikit/<name>.png. Returns "" when they match within the
// threshold, else what differs. With KV_UPDATE_REFERENCES=1 the shot becomes the reference.
std::string checkScreenshot(const QImage& shot, const QString& name);

// Records every Qt log message while it lives (one at a time).
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    int count(const QString& message) const;
    const QStringList& messages() const { return messages_; }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler previous_;
    QStringList messages_;
};

}  // namespace kvguitest
