// The private part of the welcome frame; the blur is reachable for its tests.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>

#include <functional>

class KvMovable;
class KvTitleBar;
class QStackedWidget;
class WelcomeBaseDlg;

class WelcomeBaseDlgPrivate {
public:
    explicit WelcomeBaseDlgPrivate(WelcomeBaseDlg* q);

    // Loads the desktop's wallpaper or the built-in picture, blurred once.
    void setWallpaper();
    // An exponential blur in integer arithmetic with four fractional bits over the inclusive
    // rectangle, in four passes: down the columns, right along the rows, up, left. Returns a
    // premultiplied ARGB copy; a null image gives a null one.
    static QImage blurred(const QImage& image, const QRect& rect, int radius, bool alphaOnly);
    void connectSignals();

    WelcomeBaseDlg* q;
    QPixmap background;
    std::function<void()> closeFunc = [] {};
    KvTitleBar* titleBar = nullptr;
    KvMovable* container = nullptr;
    QStackedWidget* stack = nullptr;
};
