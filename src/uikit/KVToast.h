// The process-wide service for toasts: short plain-text notices shown over a widget or in the
// middle of the primary screen for a fixed time. One toast is shown at a time per widget;
// further ones wait in order of arrival. Main thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

class QLabel;
class QWidget;
class KVToastPrivate;

// One toast; a value that never owns what it points to.
struct ToastInfo {
    int duration = 1500;  // milliseconds
    QString text;
    QWidget* parent = nullptr;  // null: the primary screen
    QLabel* label = nullptr;    // the toast window, once it is on screen

    // Where a toast whose text measures `size` starts (global coordinates), and the
    // rectangle it is centred on (the screen's, or the parent's own in its coordinates).
    void calcPos(QSize size, QPoint* topLeft, QRect* area) const;
    // The centre the toast is placed on, in global coordinates.
    QPoint centre() const;
};

class KVToast : public QObject {
    Q_OBJECT

public:
    static KVToast* instance();

    // Queues a toast for the primary screen.
    void showInScreen(const QString& text, int ms = 1500);
    // Queues a toast for `widget` (not null); the widget's waiting toasts are dropped when it
    // is destroyed.
    void showInWidget(QWidget* widget, const QString& text, int ms = 1500);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    KVToast();
    ~KVToast() override;
    friend class KVToastPrivate;
    std::unique_ptr<KVToastPrivate> d;
};
