// What the two device choosers share: the device name as the engine gives it, and the
// settings dialog run from a chooser. Main thread only.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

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

// The settings dialog at `page`: the hooks' dialog run modally (`connect` may link its
// signals first), or the hooks' own run.
inline void runSettings(int page, const std::function<void(QDialog*)>& connect) {
    MeetingWindowHooks* hooks = MeetingWindowHooks::current();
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
