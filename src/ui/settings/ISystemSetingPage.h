// What every page of the settings dialog implements, beside QWidget (first base) and
// ITranslator (third). The dialog activates a page when it is shown, tells it when it is left,
// saves the pages that were shown on OK and resets all of them on cancel. A page saves either
// everything at once (simpleSave) or only the controls the user changed, once each, in the
// order of their first change. Main thread only.
#pragma once

#include <QVector>

class ISystemSetingPage {
public:
    // The page becomes the visible page; initialises it on first showing.
    virtual void active() = 0;
    // The page stops being the visible page.
    virtual void change() = 0;
    // The dialog closed without saving: undo live effects.
    virtual void reset() = 0;
    // Loads the controls from the configuration.
    virtual bool init() = 0;
    virtual bool isSmipleSave() const { return true; }
    virtual bool simpleSave() { return true; }
    virtual bool saveChangedData(int controlId);
    // Runs once before the changed controls are saved.
    virtual void doBeforeSaveChangeDatas() {}
    virtual bool isNeedSaveChangeDatas() const { return true; }

    bool isActive() const { return m_active; }
    // Records a change of `controlId` unless it is recorded already.
    void controlChangeData(int controlId);
    void resetControlChangeDatas() { m_changed.clear(); }
    const QVector<int>& changedControls() const { return m_changed; }
    void saveChangeDatas();
    // Nothing for a page that was never shown.
    void save();

protected:
    void setActive(bool active) { m_active = active; }

private:
    bool m_active = false;
    QVector<int> m_changed;
};
