// The application-wide queue of message boxes. A caller queues a box with a level, a title, a
// text and a reply callback and returns at once; the queue shows one box at a time, the one
// with the smallest level first (boxes of one level in the order they came), modal to the
// whole application, and the box calls the reply callback when the user answers. The number
// of queued boxes goes to the application object, which tells the tray. The shown box stays
// above the program's other windows: when one of them is shown or raised, the box is raised
// again (no window manager may keep it there). Main thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>

#include "app/messagebox/MeessageBoxCell.h"
#include "app/messagebox/MessageBoxTypes.h"

// One queued box.
struct ST_MESSAGEBOX_DETAIL {
    EN_MESSAGEBOX_LEVEL level = 0;
    // Owned by itself: it deletes itself when closed.
    MeessageBoxCell* box = nullptr;
    // The widget the box is centred on, never its Qt parent; null once that widget is gone.
    QPointer<QWidget> parent;
    std::function<void(MessageBoxReply)> reply;
    // The screen point the box is centred on when there is no parent; (0, 0) means none.
    QPoint position;
};

class MessageboxManage : public QObject {
    Q_OBJECT

public:
    // The queue, created on first use and kept until the process ends.
    static MessageboxManage* instance();

    // Queues a box with the OK button only.
    void infomation(EN_MESSAGEBOX_LEVEL level, std::function<void(MessageBoxReply)> reply,
                    const QString& title, const QString& text, MeessageBoxCell::EnterKeyButton enterKey,
                    QWidget* parent = nullptr, KV::KVMsgboxType picture = KV::QUESTION,
                    QPoint position = QPoint());
    // Queues a box with OK and Cancel.
    void question(EN_MESSAGEBOX_LEVEL level, std::function<void(MessageBoxReply)> reply, const QString& title,
                  const QString& text, MeessageBoxCell::EnterKeyButton enterKey, QWidget* parent = nullptr,
                  KV::KVMsgboxType picture = KV::QUESTION, QPoint position = QPoint());
    // Queues a question whose two button texts the caller gives.
    void questionDIY(EN_MESSAGEBOX_LEVEL level, std::function<void(MessageBoxReply)> reply,
                     const QString& title, const QString& text, const QString& okText,
                     const QString& cancelText, MeessageBoxCell::EnterKeyButton enterKey,
                     QWidget* parent = nullptr, KV::KVMsgboxType picture = KV::QUESTION,
                     QPoint position = QPoint());
    // Closes every queued box without calling any reply callback; the entries leave the
    // queue as the boxes are deleted.
    void clearAll();

    // Reports the count, sorts, hides every box and shows the first one still open.
    void showWidget();
    // By level, keeping the arrival order among equal levels.
    void sortList();
    void hideAllWidget();

    // The queue in its current order.
    const QVector<ST_MESSAGEBOX_DETAIL>& entries() const { return m_list; }

protected:
    // Watches the program's windows being shown or raised while a box is up.
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    // The box's destroyed() signal: its entry leaves the queue and the next box comes up.
    void onMessageBoxClosed(QObject* box);

private:
    MessageboxManage() = default;
    MeessageBoxCell* build(const QString& title, const QString& text,
                           MeessageBoxCell::EnterKeyButton enterKey, KV::KVMsgboxType picture);
    void enqueue(EN_MESSAGEBOX_LEVEL level, MeessageBoxCell* box, QWidget* parent,
                 std::function<void(MessageBoxReply)> reply, QPoint position);
    void place(const ST_MESSAGEBOX_DETAIL& entry);
    // Raises the shown box once the window that came up is on screen.
    void raiseShownBoxLater();

    QVector<ST_MESSAGEBOX_DETAIL> m_list;
    // The box on screen; null while none is.
    QPointer<MeessageBoxCell> m_shown;
    bool m_watching = false;
    bool m_raisePending = false;
};
