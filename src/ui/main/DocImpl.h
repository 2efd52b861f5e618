// The user interface's service for the signed-in user's document library: it hears the
// library's reports through the core and asks for a row per document, keeps the library's root
// folder, checks a file the user wants to upload and fills its upload record, starts and stops
// uploads through the document-library component, reports their progress, end and failure as
// signals, and deletes documents. The application keeps one for the life of the process and
// reaches the library through the data container each time. Main thread only: the component
// hands its notifications to the main thread.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

#include "app/windows/MainWindows.h"
#include "core/container/IFileSvrMsgProcessor.h"
#include "interfaces/IFileManager.h"

typedef _GUID GUID;
Q_DECLARE_METATYPE(GUID)

// One upload, filled by DocImpl::parseUploadFile and completed by DocImpl::startUpload.
struct UploadFileItem {
    // The component's transfer id (an unsigned 32-bit value); 0 before the start and when it
    // failed.
    int64_t transferId = 0;
    // 2 uploading, 3 the start failed.
    int64_t state = 0;
    QString localPath;
    // Sent instead of the local path when not empty.
    QString alternativePath;
    // The name handed to the component with the path; empty for a single file.
    QString remoteName;
    // The library entry to create.
    WFILELISTITEM entry{};
};

class DocImplPrivate;

class DocImpl : public QObject, public IDocImpl, public IFileManagerActionNotify {
    Q_OBJECT

public:
    enum UploadState : int64_t { Uploading = 2, StartFailed = 3 };

    // Becomes the instance the upload notifications reach.
    DocImpl();
    ~DocImpl() override;

    // Listens to the library's reports through the data container.
    void init() override;
    // Checks the file at `path` and fills `item`; false, with the reason shown in a box where
    // the user can mend it, when the upload may not start.
    bool parseUploadFile(const QString& path, UploadFileItem* item);
    // Starts the transfer and writes its id and state into `item`.
    void startUpload(UploadFileItem& item);
    void cancelUpload(long transferId);
    // Takes the document out of the room's file list and asks the library server to delete it.
    void deleteFile(GUID guid);

    void OnAddFile(const WFILELISTITEM* item) override;
    void OnDelFile(const _GUID*) override {}
    void OnAddDir(const WFILELISTITEM*) override {}
    void OnDelDir(const _GUID*) override {}
    void OnRenameRep(const _GUID&, const wchar_t*, uint16_t) override {}
    void OnLoginResult(uint32_t, uint8_t, int8_t, uint32_t) override {}
    void OnMoveFileRep(const _GUID&, const _GUID&, uint16_t) override {}

signals:
    // A document of the library: its name with "." and the extension, creation time (seconds
    // since 1970, UTC), size as text and id.
    void addFile(QString name, long time, QString size, GUID guid);
    // Upload progress, 0 to 100.
    void onProcess(int percent);
    // The upload is complete: the library has added the document.
    void onFinish();
    // The upload failed with the transfer's error code; the transfer is already stopped.
    void onFail(unsigned int code);

private:
    friend class DocImplPrivate;
    std::shared_ptr<DocImplPrivate> d;
};

class DocImplPrivate {
public:
    explicit DocImplPrivate(DocImpl* q) : q(q) {}

    // The notify callback of every upload (wParam the event, lParam the transfer id); it goes
    // to qInstance. Returns 1.
    static int OnUploadNotify(uint32_t notifyMessageId, uint64_t event, int64_t transferId, uint32_t extra,
                              uint64_t user);

    // The DocImpl constructed last; null once it is gone.
    static DocImpl* qInstance;

    DocImpl* q;
    // The library's root folder, all zero until the library reports it.
    WFILELISTITEM root{};
};
