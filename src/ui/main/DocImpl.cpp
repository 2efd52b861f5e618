/*
 * Connects the document library with the user interface in both directions. Reports come in
 * through OnAddFile(), which keeps the root folder and turns other entries into addFile signals.
 * An upload goes through parseUploadFile(), then startUpload() with the same item, then
 * OnUploadNotify() until the transfer completes or fails and is stopped there. That callback is
 * static and finds its object through qInstance. The container and its file manager are fetched
 * anew for each operation and may be null.
 */
#include "ui/main/DocImpl.h"

#include <QDebug>
#include <QFileInfo>
#include <QUuid>

#include <cwchar>

#include "app/messagebox/MessageboxManage.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVErrorMessage.h"
#include "core/container/IConfDataContainer.h"
#include "keystone/baselib/WNotify.h"
#include "ui/main/UiMainShell.h"
#include "uikit/CStringHelper.h"

namespace {

// Entries the room's file list may hold when an upload starts: the library's 200 documents
// and its root folder, which the list counts too.
constexpr size_t kMaxListedEntries = 201;
// The base name's limits, in UTF-16 units and in UTF-8 bytes.
constexpr int kMaxBaseNameUnits = 63;
// The byte limit matters for names outside ASCII: 43 Chinese characters of three bytes each make
// 129 bytes and are refused, though they are far below 63 units.
constexpr int kMaxBaseNameBytes = 126;
// The library entry's size field holds 32 bits.
constexpr qint64 kMaxFileSize = qint64(1) << 32;
// The entry's type of the library's root folder, and of a file.
constexpr uint16_t kRootFolderType = 4;
constexpr uint16_t kFileType = 1;
// Transfer events of the component.
constexpr uint64_t kEventFailed = 4097;
constexpr uint64_t kEventComplete = 4098;
constexpr uint64_t kEventProgress = 4101;

// A text field of a library entry, which may lack its zero.
template <size_t N>
std::wstring fieldText(const wchar_t (&field)[N]) {
    return std::wstring(field, wcsnlen(field, N));
}

// `text` cut to N - 1 characters, with its zero.
template <size_t N>
void setField(wchar_t (&field)[N], const QString& text) {
    const std::wstring wide = text.toStdWString().substr(0, N - 1);
    // Clearing the whole field first supplies the closing zero and also removes the rest of a
    // longer text when an item is filled a second time.
    std::wmemset(field, 0, N);
    std::wmemcpy(field, wide.data(), wide.size());
}

QString fromWide(const std::wstring& wide) {
    return QString::fromStdString(Korvani::CStringHelper::ws2s(wide));
}

_GUID randomGuid() {
    const QUuid id = QUuid::createUuid();
    _GUID guid{};
    guid.Data1 = id.data1;
    guid.Data2 = id.data2;
    guid.Data3 = id.data3;
    for (int i = 0; i < 8; ++i) guid.Data4[i] = id.data4[i];
    return guid;
}

void information(const QString& text) {
    MessageboxManage::instance()->infomation(
        5, [](MessageBoxReply) {}, DocImpl::tr("Korvani"), text, MeessageBoxCell::OkButton, nullptr,
        KV::QUESTION, QPoint());
}

}  // namespace

DocImpl* DocImplPrivate::qInstance = nullptr;

DocImpl::DocImpl() : d(std::make_shared<DocImplPrivate>(this)) {
    DocImplPrivate::qInstance = this;
}

DocImpl::~DocImpl() {
    // An older instance that goes away must not disconnect a newer one that has taken its place.
    if (DocImplPrivate::qInstance == this) DocImplPrivate::qInstance = nullptr;
}

void DocImpl::init() {
    IConfDataContainer* container = uimain::container();
    IFileSvrMsgProcessor* processor = container ? container->GetFileSvrMsgProcessor() : nullptr;
    if (processor) processor->AddNotify(this);
}

void DocImpl::OnAddFile(const WFILELISTITEM* item) {
    if (!item) return;
    if (item->FileType == kRootFolderType) {
        d->root = *item;
        // The container receives a pointer to the copy in d, not to the caller's item, so the copy
        // has to stay at this address. A later root report overwrites it in place.
        if (IConfDataContainer* container = uimain::container()) container->SetWBRoot(&d->root);
        return;
    }
    // The dot stays when the extension is empty.
    const QString name =
        fromWide(fieldText(item->FileDisplayName)) + QLatin1Char('.') + fromWide(fieldText(item->FileExName));
    emit addFile(name, long(item->FileCreateTime), GuiCommon::formatSizeToStr(item->FileSize), item->Guid);
}

bool DocImpl::parseUploadFile(const QString& path, UploadFileItem* item) {
    IConfDataContainer* container = uimain::container();
    if (!container || !item) {
        qDebug() << "room file list is nullptr";
        return false;
    }
    if (container->GetRoomFileList().size() > kMaxListedEntries) {
        information(tr("您最多只能上传200个文档"));
        return false;
    }
    const QFileInfo info(path);
    const QString baseName = info.baseName();
    if (baseName.size() > kMaxBaseNameUnits || baseName.toUtf8().size() > kMaxBaseNameBytes) {
        information(tr("文件名过长，请修改文件名"));
        return false;
    }
    // The entry would keep only the low 32 bits, a wrong size the server would believe.
    if (info.size() >= kMaxFileSize) {
        information(tr("文件过大，无法上传"));
        return false;
    }

    item->localPath = path;
    item->state = Uploading;
    WFILELISTITEM& entry = item->entry;
    // The client chooses the new document's id itself and files the document under the root
    // folder. The parent id is all zero as long as OnAddFile() has not seen the root.
    entry.Guid = randomGuid();
    entry.GuidParent = d->root.Guid;
    entry.FileType = kFileType;
    entry.FileSize = uint32_t(info.size());
    // Name and extension are stored apart: "a.b.pdf" becomes "a.b" and "pdf", which OnAddFile()
    // joins with a dot again for display.
    setField(entry.FileDisplayName, info.completeBaseName());
    setField(entry.FileName, info.completeBaseName());
    setField(entry.FileExName, info.suffix());
    return true;
}

void DocImpl::startUpload(UploadFileItem& item) {
    WBASE_NOTIFY notify =
        WBASELIB::MakeFunctionNotify(&DocImplPrivate::OnUploadNotify, 0, reinterpret_cast<uint64_t>(this));
    // "\" is an ordinary character of a file name here: the path is sent as it was chosen.
    const QString path = item.alternativePath.isEmpty() ? item.localPath : item.alternativePath;
    qDebug().noquote() << QStringLiteral("start upload ") + path;
    IConfDataContainer* container = uimain::container();
    IFileManager* manager = container ? container->GetFileManager() : nullptr;
    // Id 0 means that no transfer exists, so a missing file manager and a start that the component
    // refuses both end in StartFailed.
    uint32_t id = 0;
    if (manager)
        id = manager->StartSendFile2(&item.entry, path.toStdWString().c_str(),
                                     item.remoteName.toStdWString().c_str(), &notify);
    item.transferId = id;
    item.state = id != 0 ? Uploading : StartFailed;
}

void DocImpl::cancelUpload(long transferId) {
    IConfDataContainer* container = uimain::container();
    if (IFileManager* manager = container ? container->GetFileManager() : nullptr)
        manager->StopFile(uint32_t(transferId));
}

void DocImpl::deleteFile(GUID guid) {
    IConfDataContainer* container = uimain::container();
    if (!container) return;
    // The room's list is changed first and does not depend on the file manager, which is asked
    // only if there is one.
    container->DelRoomFile(&guid);
    if (IFileManager* manager = container->GetFileManager()) manager->DeleteFile(&guid);
}

int DocImplPrivate::OnUploadNotify(uint32_t, uint64_t event, int64_t transferId, uint32_t, uint64_t) {
    DocImpl* q = qInstance;
    IConfDataContainer* container = uimain::container();
    IFileManager* manager = container ? container->GetFileManager() : nullptr;
    // A notification can arrive when the service or the container is already gone; it is then
    // swallowed with the same return value as a handled one.
    if (!q || !manager) return 1;
    const uint32_t id = uint32_t(transferId);
    switch (event) {
        case kEventProgress: {
            uint32_t total = 0, done = 0;
            // A total of 0 is skipped because it would be a division by zero. Multiplying by 100.0
            // moves the sum to floating point, as a 32-bit product would wrap once done exceeds
            // 42,949,672. The cast cuts the fraction off: 199 of 200 gives 99.
            if (manager->GetProgress(id, &total, &done) == S_OK && total != 0)
                emit q->onProcess(int(done * 100.0 / total));
            break;
        }
        case kEventComplete:
            // The transfer is stopped before the signals go out, so receivers need not do it. They
            // hear onFinish before the closing 100 percent.
            manager->StopFile(id);
            emit q->onFinish();
            emit q->onProcess(100);
            break;
        case kEventFailed: {
            // The error code is asked for by transfer id, so it is read before StopFile() ends
            // that transfer.
            const unsigned int code = manager->GetErrorCode(id);
            qDebug().noquote() << KVErrorMessage::GetErrorMsg(code);
            manager->StopFile(id);
            emit q->onFail(code);
            break;
        }
        default:
            break;
    }
    return 1;
}
