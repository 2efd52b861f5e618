// The meeting window's widget tree; the style sheet selects the widgets by these object names.
// Built by the window's frame; every part of the window reaches its own widgets through it.
#pragma once

#include <QCoreApplication>

class KVPushButton;
class KvTitleBar;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

class Ui_MeetingUI {
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    KvTitleBar* titleWidget = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QWidget* stackedWidget = nullptr;
    QWidget* toolWidget = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QWidget* toolWidgetLeft = nullptr;
    KVPushButton* cameraBtn = nullptr;
    QPushButton* cameraArrowBtn = nullptr;
    KVPushButton* audioBtn = nullptr;
    QPushButton* audioArrowBtn = nullptr;
    KVPushButton* T5Btn = nullptr;
    QWidget* toolWidgetCenter = nullptr;
    QWidget* toolWidgetRight = nullptr;
    QPushButton* shutdownBtn = nullptr;
    QPushButton* moreBtn = nullptr;

    void setupUi(QWidget* window);
    void retranslateUi(QWidget* window);
};

// The window's own texts keep the window's translation context, whichever part sets them.
struct MeetingUITr {
    Q_DECLARE_TR_FUNCTIONS(MeetingUI)
};
