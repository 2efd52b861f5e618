#include "app/messagebox/MessageBoxForm.h"

#include <QDebug>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRect>
#include <QScreen>

#include "platform/qt/WindowFlags.h"
#include "ui_MessageBox.h"

namespace msgbox {

namespace {
// Logo, caption and close of the title bar.
constexpr long kTitleBarParts = 19;
}  // namespace

void setUp(QDialog* box, Ui_MessageBox& ui) {
    ui.setupUi(box);
    // 0x40C0B as asked; the platform drops the bypass of the window manager where it would
    // keep the keyboard from the box.
    box->setWindowFlags(platform::windowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
                                              Qt::WindowStaysOnTopHint));
    ui.MessageBox_tipsTextLabel->setWordWrap(true);
    // Box texts carry names and messages from servers: never read as markup.
    ui.MessageBox_tipsTextLabel->setTextFormat(Qt::PlainText);
    // A focused push button of a dialog would click itself on Return.
    ui.MessageBox_yesBtn->setAutoDefault(false);
    ui.MessageBox_noBtn->setAutoDefault(false);
    ui.titleWidget->dontMoveButtons();
    ui.titleWidget->clearAllFunc();
    ui.titleWidget->setFlags(kTitleBarParts);
}

void focusEnterKeyButton(const Ui_MessageBox& ui, int enterKey) {
    if (enterKey == 0) {
        ui.MessageBox_yesBtn->setFocus(Qt::OtherFocusReason);
    } else if (enterKey == 1) {
        ui.MessageBox_noBtn->setFocus(Qt::OtherFocusReason);
    }
}

bool answerKey(const Ui_MessageBox& ui, int enterKey, QKeyEvent* event) {
    qDebug() << "msg " << event;
    switch (event->key()) {
        case Qt::Key_Escape:
            ui.MessageBox_noBtn->click();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (enterKey == 0) {
                ui.MessageBox_yesBtn->click();
            } else if (enterKey == 1) {
                ui.MessageBox_noBtn->click();
            }
            return true;
        default:
            return false;
    }
}

QPoint screenCentred(QSize size) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QPoint centre((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2);
    return centre - QPoint((size.width() - 1) / 2, (size.height() - 1) / 2);
}

}  // namespace msgbox
