// The e-mail entry that remembers whom the signed-in user invited before: its suggestions are
// the user's remembered invitees, and the addresses entered in it are handed back to be
// remembered, when it is destroyed or, in hand-save mode, when its owner says so. Main thread
// only; the remembered invitees are reached through the kit's shell.
#pragma once

#include <memory>

#include "uikit/EmailInputter.h"

class KVMeetingeePrivate;

class KVMeetingee : public EmailInputter {
    Q_OBJECT

public:
    explicit KVMeetingee(QWidget* parent = nullptr);
    // Saves the committed addresses unless in hand-save mode.
    ~KVMeetingee() override;

    // In hand-save mode the addresses are saved only by handSave.
    void setHandSave(bool on);
    // In hand-save mode: saves the committed addresses and returns true; otherwise false.
    bool handSave();
    // Loads the suggestions again, for the user signed in now.
    void refreshData();

private:
    friend class KVMeetingeePrivate;
    std::unique_ptr<KVMeetingeePrivate> d;
};
