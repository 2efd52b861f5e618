// One tab of the whiteboard tab window: the board's title and its close button. The tab name
// is the title it was made with and is what saving uses; the shown title follows the language.
#pragma once

#include <QString>
#include <QWidget>

#include "uikit/ITranslator.h"

class QPushButton;
class Ui_TabCellForm;

class TabCellForm : public QWidget, public ITranslator {
    Q_OBJECT

public:
    TabCellForm(QString& title, QWidget* parent = nullptr);
    ~TabCellForm() override;

    void setTitleText(QString text);
    void setID(int id);
    int getID() const;
    QString getTabName() const;
    void setNormalStyle();
    void setSelectedSyle();
    void retranslate() override;

    QPushButton* titleButton() const;
    QPushButton* closeButton() const;

signals:
    void S_CloseTab(TabCellForm* tab);
    void S_SelectedTab(TabCellForm* tab);

public slots:
    void SlotClickCloseBtn();
    void SlotClickThis();

protected:
    // Presses on the tab outside its buttons are eaten, so they never drag the window.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Ui_TabCellForm* ui;
    int m_id = -1;
    QString m_tabName;
};
