// The time constants of the contact list, the details window and the meeting calls, and the
// wall clock the invitation mails are dated by. The defaults are the product's; tests pass
// shorter ones and a clock of their own.
#pragma once

#include <QtGlobal>

#include <functional>

struct LinkmanTimes {
    int filterDelayMs = 50;         // typing settles before the list filters
    int toolTipDelayMs = 500;       // the pointer rests before a name's tool tip
    int answerWaitMs = 90000;       // the inviter waits this long for the answer
    int invitationShownMs = 90000;  // the invitee's dialog closes by itself after this
    int purgeEveryMs = 10000;       // the sent-invitation list is purged this often
    qint64 resendAfterMs = 60000;   // a register invitation to one address at most this often
    qint64 purgeAfterMs = 70000;    // entries older than this are purged
    // Milliseconds since the epoch; null: the system's clock.
    std::function<qint64()> nowMs;

    qint64 now() const;
};
