// The whiteboard tab window of a whiteboard share: a frameless window with a title strip (window
// buttons, one tab per board opened here, add and save) above the container view the boards draw
// into. The floating share window makes one per meeting and shows it while the local user shares
// a whiteboard. Main thread only.
#pragma once

#include <QMap>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "ui/meeting/PanelInterfaces.h"
#include "uikit/ITranslator.h"

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;
class TabCellForm;
class PanelRoom;
class Ui_TabWhiteBoardForm;

class TabWhiteBoardForm : public QWidget, public ITranslator, public ITabWhiteBoardForm {
    Q_OBJECT

public:
    // At most this many boards are opened through the window.
    static constexpr int kMaxTabs = 5;

    // The boards are those of `room` (not owned; null for none).
    explicit TabWhiteBoardForm(PanelRoom* room, QWidget* parent = nullptr);
    ~TabWhiteBoardForm() override;

    QWidget* widget() override { return this; }
    // Follows the meeting window's size state, listens to the component's closes, re-activates
    // the current board and shows the window.
    void showWidget() override;
    void setMultiWBUI(QWidget* view) override;
    void resetStyle(TabCellForm* selected);
    void retranslate() override;

    // What the window shows, for the meeting and its tests.
    QList<TabCellForm*> tabs() const;
    TabCellForm* tabOf(uint32_t board) const;
    // The board of a tab, 0 when it is not one of this window's.
    uint32_t boardOf(TabCellForm* tab) const;
    uint32_t currentBoard() const { return m_curBoard; }
    QString savedPath() const { return m_savedPath; }
    QPushButton* addButton() const;
    QPushButton* saveButton() const;
    QLabel* notice() const { return m_notice; }

signals:
    void sign_CloseWbSink(unsigned int boardId);

public slots:
    // Hands the annotation tool to every open board, once per change.
    void markTool_changed(unsigned int tool) override;
    void addBtnClicked();
    void saveBtnClicked();
    void SlotCloseTab(TabCellForm* tab);
    void SlotSelectedTab(TabCellForm* tab);
    void SlotCloseTabId(unsigned int boardId);
    void minBtnClicked();
    void maxBtnClicked();
    void restoreBtnClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Takes the tab out of the strip and deletes it; its board stays open.
    void dropTab(uint32_t board);
    // The floating share window's stop, which also hides this window.
    void stopSharing();
    void showAddWhileRoom();
    void onNoticeLink(const QString& link);

    Ui_TabWhiteBoardForm* ui;
    PanelRoom* m_room;
    QVBoxLayout* m_containerLayout = nullptr;
    QMap<unsigned int, TabCellForm*> m_boards;
    QWidget* m_view = nullptr;
    uint32_t m_curBoard = 0;
    int m_tabCount = 0;
    QString m_savedPath;
    uint32_t m_lastTool = 0;
    QLabel* m_notice = nullptr;
    QTimer* m_noticeTimer = nullptr;
};

// The whiteboard component's sink: a board that the component removed (event 1) loses its tab
// in a later pass of the event loop.
void onWbSink(unsigned int event, unsigned int boardId);

// Makes a tab name one safe file-name component.
QString wbSafeFileComponent(const QString& name);
