/*
 * Records which controls of a settings page changed, once each in order of first change, and on
 * save runs either one whole-page save or one call per changed control. An inactive page saves
 * nothing.
 */
#include "ui/settings/ISystemSetingPage.h"

#include <QDebug>

bool ISystemSetingPage::saveChangedData(int) {
    return true;
}

void ISystemSetingPage::controlChangeData(int controlId) {
    if (!m_changed.contains(controlId)) m_changed.append(controlId);
}

void ISystemSetingPage::saveChangeDatas() {
    if (!isNeedSaveChangeDatas() || m_changed.isEmpty()) return;
    doBeforeSaveChangeDatas();
    // Looping over a copy lets a handler record further changes without disturbing the loop.
    const QVector<int> ids = m_changed;
    for (int id : ids)
        if (!saveChangedData(id)) qDebug() << "change data fail, controlIndex:" << id;
}

void ISystemSetingPage::save() {
    if (!m_active) return;
    if (isSmipleSave())
        simpleSave();
    else
        saveChangeDatas();
    m_changed.clear();
}
