// The base of every page of the pre-sign-in windows: what the holding dialog calls, and the
// busy and back signals it listens to.
#pragma once

#include <QAbstractButton>
#include <QVector>
#include <QWidget>

class WelcomeBaseDlg;

class IWelcomeWidget : public QWidget {
    Q_OBJECT

public:
    explicit IWelcomeWidget(QWidget* parent = nullptr) : QWidget(parent) {}

    // The dialog that shows the page; null until the holder sets it.
    void setDialog(WelcomeBaseDlg* dialog) { dialog_ = dialog; }
    WelcomeBaseDlg* dialog() const { return dialog_; }

public slots:
    // One-time preparation.
    virtual bool init() = 0;
    // The page has become current: it focuses itself and fills its fields.
    virtual void active() = 0;
    // Return or Enter in the window.
    virtual void onEnterKey() = 0;
    // The buttons on which a press must not drag the window.
    virtual QVector<QAbstractButton*> buttonsNotBeTitle() = 0;

signals:
    void startLoading();
    void endLoading();
    void onBack();

protected:
    WelcomeBaseDlg* dialog_ = nullptr;
};
