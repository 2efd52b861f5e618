// The widget the whiteboard component draws its boards into. The meeting window holds the one
// of a meeting and moves it between its own layout and the whiteboard tab window. Main thread.
#pragma once

#include <QWidget>

#include "uikit/ITranslator.h"

class PanelRoom;

class CMultiWBUI : public QWidget, public ITranslator {
    Q_OBJECT

public:
    // The whiteboard is that of `room` (not owned; null for none).
    explicit CMultiWBUI(PanelRoom* room, QWidget* parent = nullptr);

    // Has the whiteboard component create its surface inside this widget.
    void init();
    void retranslate() override;

protected:
    // The component's board views ("WBContainerView") follow this widget's size.
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    PanelRoom* m_room;
};
