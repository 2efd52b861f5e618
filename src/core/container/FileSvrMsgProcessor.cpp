#include "core/container/FileSvrMsgProcessor.h"

#include <vector>

#include "core/container/IConfDataContainer.h"
#include "keystone/baselib/MsgToUIThread.h"

// Receives the wake-ups of deferred reports on the main thread.
class CFileSvrMsgProcessor::Relay final : public MsgHandler {
public:
    explicit Relay(CFileSvrMsgProcessor& owner) : owner_(owner) {}
    void handleMsg(void* /*message*/) override { owner_.RunDeferred(); }

private:
    CFileSvrMsgProcessor& owner_;
};

CFileSvrMsgProcessor::CFileSvrMsgProcessor()
    : m_ownerThread(std::this_thread::get_id()),
      m_relay(std::make_unique<Relay>(*this)),
      m_bridge(std::make_unique<MsgToUIThread>(m_relay.get())) {}

CFileSvrMsgProcessor::~CFileSvrMsgProcessor() {
    // The bridge goes first so that no deferred report runs into a half-destroyed processor.
    m_bridge.reset();
    m_lstNotify.clear();
}

void CFileSvrMsgProcessor::AddNotify(IFileManagerActionNotify* notify) {
    if (!notify) return;
    for (IFileManagerActionNotify* n : m_lstNotify)
        if (n == notify) return;
    m_lstNotify.push_back(notify);
}

bool CFileSvrMsgProcessor::IsFileSvrLogined() {
    return m_bLogined;
}

void CFileSvrMsgProcessor::ClearNotify() {
    m_lstNotify.clear();
}

void CFileSvrMsgProcessor::SetBeLogined(bool logined) {
    m_bLogined = logined;
}

int CFileSvrMsgProcessor::OnAddFile(const WFILELISTITEM* item) {
    if (!item) return 0;
    Report r{};
    r.kind = Report::AddFile;
    r.item = *item;
    OnOwnerThread() ? Apply(r) : Defer(std::move(r));
    return 0;
}

int CFileSvrMsgProcessor::OnDelFile(const _GUID* id) {
    if (!id) return 0;
    Report r{};
    r.kind = Report::DelFile;
    r.id = *id;
    OnOwnerThread() ? Apply(r) : Defer(std::move(r));
    return 0;
}

// Folders are not kept in the room's file list and no listener hears of them.
int CFileSvrMsgProcessor::OnAddDir(const WFILELISTITEM* /*item*/) {
    return 0;
}

int CFileSvrMsgProcessor::OnDelDir(const _GUID* /*id*/) {
    return 0;
}

int CFileSvrMsgProcessor::OnRenameRep(const _GUID& id, const wchar_t* name, uint16_t result) {
    Report r{};
    r.kind = Report::RenameRep;
    r.id = id;
    r.hasName = name != nullptr;
    if (name) r.name = name;
    r.result = result;
    OnOwnerThread() ? Apply(r) : Defer(std::move(r));
    return 0;
}

int CFileSvrMsgProcessor::OnLoginResult(uint32_t /*userId*/, uint8_t /*right*/, int8_t /*enableSaveFile*/,
                                        uint32_t error) {
    Report r{};
    r.kind = Report::LoginResult;
    r.error = error;
    OnOwnerThread() ? Apply(r) : Defer(std::move(r));
    return 0;
}

int CFileSvrMsgProcessor::OnMoveFileRep(const _GUID& id, const _GUID& target, uint16_t result) {
    Report r{};
    r.kind = Report::MoveFileRep;
    r.id = id;
    r.target = target;
    r.result = result;
    OnOwnerThread() ? Apply(r) : Defer(std::move(r));
    return 0;
}

void CFileSvrMsgProcessor::Defer(Report report) {
    {
        std::lock_guard<std::mutex> guard(m_deferredLock);
        m_deferred.push_back(std::move(report));
    }
    m_bridge->sendMsgToMainThread(this);
}

// One report per turn, taken under the lock, so a listener that runs a nested event loop
// still sees the later reports in order.
void CFileSvrMsgProcessor::RunDeferred() {
    for (;;) {
        Report r;
        {
            std::lock_guard<std::mutex> guard(m_deferredLock);
            if (m_deferred.empty()) return;
            r = std::move(m_deferred.front());
            m_deferred.pop_front();
        }
        Apply(r);
    }
}

void CFileSvrMsgProcessor::Apply(const Report& r) {
    IConfDataContainer* container = m_pConfDataContainer;
    const wchar_t* name = r.hasName ? r.name.c_str() : nullptr;
    // A listener may register or clear listeners while it is told.
    const std::vector<IFileManagerActionNotify*> listeners(m_lstNotify.begin(), m_lstNotify.end());
    switch (r.kind) {
        case Report::AddFile:
            if (container) container->AddRoomFile(&r.item);
            for (IFileManagerActionNotify* n : listeners) n->OnAddFile(&r.item);
            break;
        case Report::DelFile:
            if (container) container->DelRoomFile(&r.id);
            for (IFileManagerActionNotify* n : listeners) n->OnDelFile(&r.id);
            break;
        case Report::RenameRep:
            if (container && r.result == 0 && name) container->RenameRoomFile(r.id, name);
            for (IFileManagerActionNotify* n : listeners) n->OnRenameRep(r.id, name, r.result);
            break;
        case Report::MoveFileRep:
            if (container && r.result == 0) container->MoveFile(r.id, r.target);
            for (IFileManagerActionNotify* n : listeners) n->OnMoveFileRep(r.id, r.target, r.result);
            break;
        case Report::LoginResult:
            // A failed login leaves a flag that an earlier login set.
            if (r.error == 0) m_bLogined = true;
            break;
    }
}
