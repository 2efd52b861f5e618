// Helpers of the device protocol tests: hex bytes, Qt debug lines caught while a test runs,
// a fake shell that records the device pushes, and the 28 messages by name.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "T5.User.pb.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "t5/T5DeviceInfo.h"
#include "t5/T5Shell.h"
#include "t5/TblT5Device.h"

namespace t5test {

// "08 2A" -> the two bytes.
QByteArray hex(const char* spaced);
std::string hexOf(const std::string& bytes);

// Catches every Qt message (debug lines included) while it lives.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    QStringList lines() const;
    bool has(const QString& prefix) const;  // a line that starts with `prefix`
};

// Records the pushes; while it lives it is the shell of the process-wide service, meeting
// state and device table. Services a test makes itself get it by setShell.
class FakeShell : public T5::T5Shell {
public:
    FakeShell() { handTo(this); }
    ~FakeShell() override { handTo(nullptr); }
    static void handTo(T5::T5Shell* shell) {
        T5::T5BizService::instance()->setShell(shell);
        MeetingStator::instance()->setShell(shell);
        T5::TblT5Device::instance()->setShell(shell);
    }

    struct State {
        uint64_t t5id;
        int state;
    };
    struct List {
        uint64_t t5id;
        T5::T5DeviceInfoList list;
    };
    struct Digital {
        uint64_t t5id;
        uint32_t digital;
    };
    std::vector<State> states;
    std::vector<List> lists;
    std::vector<Digital> digitals;

    void t5StateChanged(uint64_t t5Id, T5::Base::T5StateType type) override {
        states.push_back({t5Id, int(type)});
    }
    void syncT5DeviceList(uint64_t t5id, T5::T5DeviceInfoList& rsp) override { lists.push_back({t5id, rsp}); }
    void microphoneSoundDigital(uint64_t t5id, uint32_t digital) override {
        digitals.push_back({t5id, digital});
    }
    size_t pushes() const { return states.size() + lists.size() + digitals.size(); }

    // The shell's services: what the client asked for, and what it is given.
    struct Box {
        int level;
        QString title;
        QString text;
    };
    int lostConnects = 0;
    int meetingEnds = 0;
    int stopLoadings = 0;
    std::vector<Box> boxes;
    QString serviceAddr;
    QSqlDatabase* db = nullptr;
    QString userName;

    void t5lostConnect() override { ++lostConnects; }
    void meetingEnd() override { ++meetingEnds; }
    QString t5ServiceAddr() override { return serviceAddr; }
    QSqlDatabase* korvaniDb() override { return db; }
    QString getCurUserName() override { return userName; }
    void infomation(int level, const QString& title, const QString& text) override {
        boxes.push_back({level, title, text});
    }
    void stopMeetingLoading() override { ++stopLoadings; }
};

// One message of T5.User: its name, a fresh instance, whether an empty body parses (only
// messages without required fields), and the bytes of fields it did not know.
struct MessageKind {
    const char* name;
    std::function<std::unique_ptr<google::protobuf::MessageLite>()> make;
    bool emptyParses;
    std::function<std::string(const google::protobuf::MessageLite&)> unknownFields;
};
const std::vector<MessageKind>& messageKinds();

}  // namespace t5test
