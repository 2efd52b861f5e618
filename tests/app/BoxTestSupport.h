// Helpers of the message-box tests: finding a box's parts by object name, keys sent where
// the keyboard focus is, and screenshots kept under build/screenshots/app/.
#pragma once

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

#include "support/ScreenshotChecks.h"
#include "support/TestSupport.h"
#include "uikit/KVLabel.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvTitleBar.h"

namespace boxtest {

inline QPushButton* yesButton(const QWidget* box) {
    return box->findChild<QPushButton*>(QStringLiteral("MessageBox_yesBtn"));
}
inline QPushButton* noButton(const QWidget* box) {
    return box->findChild<QPushButton*>(QStringLiteral("MessageBox_noBtn"));
}
inline QLabel* textLabel(const QWidget* box) {
    return box->findChild<QLabel*>(QStringLiteral("MessageBox_tipsTextLabel"));
}
inline KVLabel* pictureLabel(const QWidget* box) {
    return box->findChild<KVLabel*>(QStringLiteral("MessageBox_tipsPictureLabel"));
}
inline KvTitleBar* titleBar(const QWidget* box) {
    return box->findChild<KvTitleBar*>(QStringLiteral("titleWidget"));
}

// A key press and release where the box's keyboard focus is, as typing does it.
inline void type(QWidget* box, Qt::Key key) {
    QWidget* target = box->focusWidget() ? box->focusWidget() : box;
    QTest::keyClick(target, key);
}

// The ways of answering a box.
enum Act { Yes, No, Escape, Return, Enter, TitleClose };

inline void perform(QWidget* box, Act act) {
    switch (act) {
        case Yes:
            yesButton(box)->click();
            break;
        case No:
            noButton(box)->click();
            break;
        case Escape:
            type(box, Qt::Key_Escape);
            break;
        case Return:
            type(box, Qt::Key_Return);
            break;
        case Enter:
            type(box, Qt::Key_Enter);
            break;
        case TitleClose:
            titleBar(box)->closeButton()->click();
            break;
    }
}

// Saves a grab of `widget` as build/screenshots/app/<name>.png, and checks that none of its
// buttons is blank; false when it cannot save.
inline bool keepScreenshot(QWidget* widget, const QString& name) {
    const QString dir = QString::fromStdString(kvtest::sourceDir()) + "/build/screenshots/app";
    QDir().mkpath(dir);
    EXPECT_EQ(kvtest::screenshotFaults(widget, name.toUtf8().constData()), "");
    return widget->grab().save(dir + "/" + name + ".png");
}

}  // namespace boxtest
