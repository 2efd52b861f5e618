// What the two device choosers share: the device name as the engine gives it, and the
// settings dialog run from a chooser. Main thread only.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

#include <cwchar>
#include <functional>

#include "ui/meeting/MeetingWindowHooks.h"

namespace devicechooser {

// The engine writes at most 256 wide characters; the text is kept to 1023 UTF-8 bytes and
// never cut inside a character.
inline QString deviceName(const wchar_t* name, size_t capacity) {
    size_t n = 0;
    while (n < capacity && name[n] != L'\0') ++n;
    QByteArray bytes = QString::fromWCharArray(name, int(n)).toUtf8();
    if (bytes.size() > 1023) {
        int cut = 1023;
        while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80) --cut;
        bytes.truncate(cut);
    }
    return QString::fromUtf8(bytes);
}

// The row under a chooser's lists: "widget" holding the settings button "settingBtn" and the
// label "label", added to `column`.
struct SettingsRow {
    QWidget* widget;
    QHBoxLayout* layout;
    QPushButton* button;
    QLabel* label;
};

inline SettingsRow addSettingsRow(QWidget* chooser, QVBoxLayout* column) {
    SettingsRow row;
    row.widget = new QWidget(chooser);
    row.widget->setObjectName(QStringLiteral("widget"));
    row.layout = new QHBoxLayout(row.widget);
    row.layout->setSpacing(0);
    row.layout->setContentsMargins(0, 0, 0, 0);
    row.button = new QPushButton(row.widget);
    row.button->setObjectName(QStringLiteral("settingBtn"));
    row.label = new QLabel(row.widget);
    row.label->setObjectName(QStringLiteral("label"));
    row.layout->addWidget(row.button);
    row.layout->addWidget(row.label);
    column->addWidget(row.widget);
    return row;
}

// The settings dialog at `page`: the hooks' dialog run modally (`connect` may link its
// signals first), or the hooks' own run; nothing without hooks.
inline void runSettings(MeetingWindowHooks* hooks, int page, const std::function<void(QDialog*)>& connect) {
    if (!hooks) return;
    QDialog* dialog = hooks->createSettingsDialogAt(page);
    if (!dialog) {
        hooks->runSettingsDialog(page);
        return;
    }
    if (connect) connect(dialog);
    dialog->exec();
    delete dialog;
}

}  // namespace devicechooser
