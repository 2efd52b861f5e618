// The frameless frame of the pre-sign-in windows: a blurred background under a translucent
// veil, a title bar with minimise and close, dragging by the content area, a page stack, a
// replaceable close function, and Return/Enter routed to onEnterKey. Main thread only.
#pragma once

#include <QDialog>
#include <QVector>

#include <functional>
#include <memory>

#include "uikit/ITranslator.h"

class QAbstractButton;
class QStackedWidget;
class WelcomeBaseDlgPrivate;

class WelcomeBaseDlg : public QDialog, public ITranslator {
    Q_OBJECT

public:
    explicit WelcomeBaseDlg(QWidget* parent = nullptr);
    ~WelcomeBaseDlg() override;

    void setCloseFunc(std::function<void()> func);
    QStackedWidget* stackedWidget();
    void buttonsNotBeTitle(const QVector<QAbstractButton*>& buttons);
    void showMinBtn(bool show);
    // Runs uninit, then hides the window.
    void close();
    void activeShow();

public slots:
    void retranslate() override;
    virtual void init() {}
    virtual void uninit() {}
    virtual void onEnterKey() {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class WelcomeBaseDlgPrivate;
    std::shared_ptr<WelcomeBaseDlgPrivate> d;
};
