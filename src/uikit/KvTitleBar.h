// The title bar of the frameless windows: a drag handle (KvMovable) with mac-style window
// buttons (close, minimise, maximise, restore), three back buttons, a logo-back button, a
// logo, a title and a second logo label. Each button calls a replaceable hook. Class and
// object names of the parts are what the style sheets select on.
#pragma once

#include <functional>
#include <memory>

#include "uikit/KvMovable.h"

class KVLabel;
class KVPushButton;
class KvTitleBarPrivate;

class KvTitleBar : public KvMovable {
    Q_OBJECT

public:
    // Makes `parent` (the window) frameless. With buildNow false the parts are built by the
    // first handInit(), so that a subclass's isWhiteBoard() is seen by the build.
    explicit KvTitleBar(QWidget* parent = nullptr, bool buildNow = true);
    ~KvTitleBar() override;

    // Builds the parts when they are not built yet.
    virtual void handInit();
    virtual bool isWhiteBoard() const;

    // One bit per visible part: 0x1 logo, 0x2 title, 0x4 minimise, 0x8 maximise, 0x10 close,
    // 0x20 logo label 2, 0x40, 0x80, 0x100 back buttons 1 to 3.
    long flags() const;
    // Shows the parts whose bit is set and hides the others (restore and logo-back untouched).
    void setFlags(long mask);

    void setTitle(const QString& title);
    void setLogo(const QPixmap& logo);
    void setMaxIfDoubleClick(bool on);

    // Null until the parts are built.
    KVPushButton* closeButton() const;
    KVPushButton* minButton() const;
    KVPushButton* maxButton() const;
    KVPushButton* restoreButton() const;
    KVPushButton* back1Button() const;
    KVPushButton* back2Button() const;
    KVPushButton* back3Button() const;
    KVPushButton* logoBack1Button() const;
    KVLabel* logo() const;
    KVLabel* logoLabel() const;
    KVLabel* title() const;

    // Replace a button's hook. The build installs the default minimise, maximise, restore
    // and close hooks, replacing any set before it; back and logo-back hooks are kept.
    void resetMinFunc(std::function<void()> fn);
    void resetMaxFunc(std::function<void()> fn);
    void resetRestoreFunc(std::function<void()> fn);
    void resetBack1Func(std::function<void()> fn);
    void resetBack2Func(std::function<void()> fn);
    void resetBack3Func(std::function<void()> fn);
    void resetLogoBack1Func(std::function<void()> fn);
    void resetClosefunc(std::function<bool()> fn);
    // Empties every hook but the logo-back one.
    void clearAllFunc();

protected:
    // Hover of the window buttons: all visible ones turn to state 1, and back to 0 on leave.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Centres the title on the bar; the bar itself paints nothing.
    void paintEvent(QPaintEvent* event) override;
    // A new language, font or size: the title is placed again, whole.
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives the title at least the width of its text and centres it on the bar.
    void placeTitle();

    std::shared_ptr<KvTitleBarPrivate> d;
};

// The title bar of the whiteboard tab: window buttons only, no logo and title section.
class WhiteBoardTitlebar : public KvTitleBar {
    Q_OBJECT

public:
    explicit WhiteBoardTitlebar(QWidget* parent = nullptr);
    bool isWhiteBoard() const override;
};
