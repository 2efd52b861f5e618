// The chat transcript: one HTML line per message with time, sender and receiver; the same
// line as plain text in the chat log when saving is on; its own copy and select-all menu;
// name links that ask to chat with that participant; relabelling on a language change; and
// the mirror of lines and scroll position to the controlled meeting-room device. Peer texts
// and names are always shown as text: the emoticon images are the only markup of a line.
// Main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QSharedPointer>
#include <QTextBrowser>
#include <functional>

#include "uikit/ITranslator.h"

struct MsgBlockInfo {
    int start = 0;
    int end = 0;
    int index = 0;
    qint64 time = 0;  // ms since 1970 UTC
};

class CChatDisplayerPrivate;
class PanelRoom;

class CChatDisplayer : public QTextBrowser, public ITranslator {
    Q_OBJECT

public:
    // Names and settings come from `room` (not owned; null for none).
    explicit CChatDisplayer(PanelRoom* room, QWidget* parent = nullptr);
    ~CChatDisplayer() override;

    void setEmotionTranslater(std::function<QString(QString)> translate);
    void clearSelect();
    void retranslate() override;
    // The records of the lines shown so far, in order.
    const QVector<MsgBlockInfo>& blocks() const;
    // The open chat log's path; empty when none is open.
    QString logPath() const;

signals:
    void clickUserName(QString name);

public slots:
    void recvMessage(int from, int to, QColor color, const QString& text, const QFont& font);
    void msgSettingChange();
    void onScroll(int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSharedPointer<CChatDisplayerPrivate> d;
};
