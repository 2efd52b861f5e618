/*
 * Keeps the settings dialog's working state apart from its public class: the page objects
 * themselves, the lookup from page bit to list row, and pointers to the title bar, buttons, list
 * and stack.
 */
#pragma once

#include <QMap>
#include <QVector>

#include "ui/settings/CMessageSettingWidget.h"
#include "ui/settings/CNormalSettingWidget.h"
#include "ui/settings/CVideoSettingWidget.h"
#include "ui/settings/MeetingInfoWidget.h"
#include "ui/settings/SystemSettingUI.h"

class KvTitleBar;
class QListWidget;
class QPushButton;
class QStackedWidget;

class SystemSettingUIPrivate {
public:
    explicit SystemSettingUIPrivate(SystemSettingUI* q) : q(q) {}

    // The page whose row is `row`, or null.
    ISystemSetingPage* getSimplePageByIndex(int row) const;
    void onPageChanged(int index);
    void onOk();
    void onCancel();

    SystemSettingUI* q;
    bool initialised = false;
    QMap<SystemSettingUI::SettingPage, int> rows;
    QVector<ISystemSetingPage*> pages;
    int currentRow = 0;
    // The four pages are held by value, so they are built and destroyed with this object; a
    // pointer taken to one must not be deleted or outlive it.
    CNormalSettingWidget normal;
    CVideoSettingWidget video{CVideoSettingWidget::VideoType(0)};
    CMessageSettingWidget message;
    MeetingInfoWidget meetingInfo;
    bool closing = false;
    bool closeRequestConnected = false;

    KvTitleBar* title = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QListWidget* list = nullptr;
    QStackedWidget* stack = nullptr;
};
