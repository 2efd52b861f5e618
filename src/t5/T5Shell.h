// What the device client needs of the application shell, which is built after it: the
// application hands one implementation (wired to its signal hub and services) to the device
// service, the meeting state and the device table at start-up; tests hand them a fake. Main
// thread only.
#pragma once

#include <QString>

#include <cstdint>

class QSqlDatabase;

namespace T5 {
namespace Base {
enum T5StateType : int;
}
class T5DeviceInfoList;

class T5Shell {
public:
    virtual ~T5Shell() = default;

    // Device pushes, re-emitted on the hub as sig_t5StateChanged, sig_syncT5DeviceList and
    // sig_microphoneSoundDigital. The list goes by reference: hub receivers may change it.
    virtual void t5StateChanged(uint64_t t5Id, T5::Base::T5StateType type) = 0;
    virtual void syncT5DeviceList(uint64_t t5id, T5::T5DeviceInfoList& rsp) = 0;
    virtual void microphoneSoundDigital(uint64_t t5id, uint32_t digital) = 0;

    // The hub's sig_t5lostConnect (the relay connection stayed down) and sig_meeting_end.
    virtual void t5lostConnect() = 0;
    virtual void meetingEnd() = 0;

    // The relay address of the login settings (`T5ServiceAddr`): host, ':' and port.
    virtual QString t5ServiceAddr() = 0;
    // The local database's open connection (`CKorvaniDb::get`); null when none is open.
    virtual QSqlDatabase* korvaniDb() = 0;
    // `GuiCommon::getCurUserName`: the signed-in account name, lower-cased.
    virtual QString getCurUserName() = 0;
    // `MessageboxManage::infomation`: queues an information box at `level` with one OK
    // button that answers Enter, no reply function, no parent, icon type 0 at (0, 0).
    virtual void infomation(int level, const QString& title, const QString& text) = 0;
    // `MeetingUI::stopLoading` on the meeting window, when one exists.
    virtual void stopMeetingLoading() = 0;
};

}  // namespace T5
