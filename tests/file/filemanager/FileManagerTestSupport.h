// Shared pieces of the document-library tests: the test thread as the main thread, a
// recorder of the library listener and of transfer notifications, and small helpers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "FileMPFactory.h"
#include "file/filemanager/FileManager.h"
#include "file/filemp/FileMPTestSupport.h"
#include "keystone/baselib/WNotify.h"
#include "support/TestSupport.h"

namespace fmtest {

using std::chrono::milliseconds;

// The test thread acts as the main thread (the file-transfer tests' hand-off).
using MainThread = filetest::MainThread;

struct LoginResult {
    uint32_t user;
    uint8_t right;
    int8_t enable;
    uint32_t error;
};

// Records every listener call (main thread only).
class Listener : public IFileListNotify {
public:
    // Each entry is a copy of the struct, so it stays in the list after the callback's pointer is
    // gone.
    std::vector<WFILELISTITEM> files, dirs;
    std::vector<_GUID> delFiles, delDirs;
    std::vector<std::pair<_GUID, std::wstring>> renames;
    // Parallel to `renames` and `moves`: entry i of a result list belongs to entry i of its pair
    // list, since each callback pushes to both.
    std::vector<uint16_t> renameResults, moveResults;
    std::vector<std::pair<_GUID, _GUID>> moves;
    std::vector<LoginResult> logins;
    std::function<void(const LoginResult&)> onLogin;

    int OnAddFile(const WFILELISTITEM* item) override {
        files.push_back(*item);
        return 0;
    }
    int OnDelFile(const _GUID* id) override {
        delFiles.push_back(*id);
        return 0;
    }
    int OnAddDir(const WFILELISTITEM* item) override {
        dirs.push_back(*item);
        return 0;
    }
    int OnDelDir(const _GUID* id) override {
        delDirs.push_back(*id);
        return 0;
    }
    int OnRenameRep(const _GUID& id, const wchar_t* name, uint16_t result) override {
        // A null name is stored as an empty string because a wstring can't be built from null, so
        // a test can't tell the two apart.
        renames.push_back({id, name ? name : L""});
        renameResults.push_back(result);
        return 0;
    }
    int OnMoveFileRep(const _GUID& id, const _GUID& target, uint16_t result) override {
        moves.push_back({id, target});
        moveResults.push_back(result);
        return 0;
    }
    int OnLoginResult(uint32_t user, uint8_t right, int8_t enable, uint32_t error) override {
        logins.push_back({user, right, enable, error});
        // Runs after the result is recorded, so the handler can already see it in `logins`. The
        // reference points into that vector; a nested login result may reallocate it, so copy the
        // values first.
        if (onLogin) onLogin(logins.back());
        return 0;
    }
};

struct Event {
    uint32_t msgId, event, transfer, extra;
    uint64_t user;
};

// Records transfer notifications; `onEvent` runs inside the notification.
class Events {
public:
    std::function<void(const Event&)> onEvent;
    // The recorder's own address travels as the user value, so this object must outlive every
    // notification made from it.
    WBASE_NOTIFY Notify(uint32_t msgId = 55) {
        return WBASELIB::MakeFunctionNotify(&Events::Deliver, msgId, reinterpret_cast<uint64_t>(this));
    }
    std::vector<Event> All() {
        std::lock_guard<std::mutex> g(m_);
        return events_;
    }
    // Returns event codes in arrival order. Transfer 0 means no filter, so events whose transfer
    // is 0 can't be picked out alone.
    std::vector<uint32_t> Kinds(uint32_t transfer = 0) {
        std::lock_guard<std::mutex> g(m_);
        std::vector<uint32_t> out;
        for (const Event& e : events_)
            if (transfer == 0 || e.transfer == transfer) out.push_back(e.event);
        return out;
    }
    size_t Count(uint32_t event) {
        size_t n = 0;
        // Kinds() takes the lock itself; holding `m_` here as well would deadlock, as std::mutex
        // is not recursive.
        for (uint32_t k : Kinds())
            if (k == event) ++n;
        return n;
    }

private:
    // Static, so the recorder is recovered from `user`. Event and transfer arrive as 64-bit values
    // and keep only their low 32 bits.
    static int Deliver(uint32_t msgId, uint64_t event, int64_t transfer, uint32_t extra, uint64_t user) {
        auto* self = reinterpret_cast<Events*>(user);
        Event e{msgId, uint32_t(event), uint32_t(transfer), extra, user};
        {
            // The lock covers only the push. It is released before `onEvent` runs, so the handler
            // may call All(), Kinds() or Count() and finds the current event included. `onEvent`
            // itself is read unlocked, so set it before notifications can arrive.
            std::lock_guard<std::mutex> g(self->m_);
            self->events_.push_back(e);
        }
        if (self->onEvent) self->onEvent(e);
        return 1;
    }
    std::mutex m_;
    std::vector<Event> events_;
};

inline _GUID Guid(uint32_t n) {
    // Data1 holds all of n, which keeps ids distinct; the last byte holds only its low 8 bits, so
    // 0x102 ends in 02.
    return {n, 0x1112, 0x1314, {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, uint8_t(n)}};
}
inline std::string GuidText(const _GUID& g) {
    char t[64];
    // Guid(1) gives {00000001-1112-1314-2122-232425262701}: 38 characters, well within the buffer.
    std::snprintf(t, sizeof t, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return t;
}
// ASCII widened byte by byte.
inline std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}
// UTF-8 (one to three bytes a character) decoded.
inline std::wstring FromUtf8(const std::string& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size();) {
        // Unsigned, because a lead byte in a signed char would be negative and pass the ASCII test
        // below.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += wchar_t(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            // C3 A9 gives 3 << 6 | 0x29 = 0xE9.
            out += wchar_t((c & 0x1F) << 6 | (s[i + 1] & 0x3F));
            i += 2;
        } else if (i + 2 < s.size()) {
            // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
            out += wchar_t((c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F));
            i += 3;
        } else {
            // A sequence cut off by the end of the string is dropped, and the text decoded so far
            // is returned.
            break;
        }
    }
    return out;
}

// A component made through its creation function on `factory`; released on destruction.
class Component {
public:
    explicit Component(IComponentFactory* factory) {
        HRESULT hr = E_FAIL;
        FRAMEWORKSDK::INonDelegatingUnknown* object = CFileManager::CreateInstance(nullptr, factory, &hr);
        if (!object) return;
        // This temporary reference holds the object during the query. A successful query adds the
        // reference that `fm_` keeps, so the temporary one is released either way.
        object->NonDelegatingAddRef();
        void* out = nullptr;
        if (object->NonDelegatingQueryInterface(IID_IFileManager, &out) == S_OK)
            fm_ = static_cast<IFileManager*>(static_cast<IUnknown*>(out));
        object->NonDelegatingRelease();
    }
    ~Component() {
        if (fm_) fm_->Release();
    }
    // A copy would release the same reference twice.
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    // Null when creation or the query failed, so test get() before using the arrow.
    IFileManager* operator->() const { return fm_; }
    IFileManager* get() const { return fm_; }

private:
    IFileManager* fm_ = nullptr;
};

}  // namespace fmtest
