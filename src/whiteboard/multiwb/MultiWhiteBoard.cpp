/*
 * Adapts the component interface to the whiteboard engine and the session client, and serves the
 * engine as its Qt platform delegate. Most calls go straight to m_engine, with tool numbers, line
 * widths and colours translated on the way. Initialize links engine and session in both
 * directions; Create then gives the engine its parent widget and starts the session. Board ids are
 * unsigned outside and int inside. In the other direction the engine comes back to this object for
 * new ids and for writing PNG and TIFF files.
 */
#include "whiteboard/multiwb/MultiWhiteBoard.h"

#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>

#include "interfaces/IFileManager.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/IDrawDriver.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVPage.h"
#include "whiteboard/multiwb/WBBoardId.h"
#include "keystone/framework/ComponentInstance.h"
#include "whiteboard/multiwb/WBTiffWriter.h"
#include "whiteboard/multiwb/WBToolMap.h"
#include "whiteboard/qt/WBQtDebug.h"

namespace {

// Asks `from` for `iid`; on success the reference replaces the one `slot` held.
template <class T>
HRESULT QueryInto(IUnknown* from, const _GUID& iid, T*& slot) {
    void* out = nullptr;
    const HRESULT hr = from->QueryInterface(iid, &out);
    if (FAILED(hr)) return hr;
    // The new reference is already held when the old one goes, so passing the same object again
    // cannot drop its count to zero. A failed query has returned before this and leaves the slot
    // as it was.
    if (slot) slot->Release();
    // QueryInterface hands out a counted pointer, so there is no AddRef here; ReleaseInto gives
    // the reference back.
    slot = static_cast<T*>(static_cast<IUnknown*>(out));
    return S_OK;
}

template <class T>
void ReleaseInto(T*& slot) {
    if (slot) slot->Release();
    slot = nullptr;
}

}  // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CMultiWhiteBoard::CreateInstance(IUnknown* outer,
                                                                      IComponentFactory* factory,
                                                                      HRESULT* result) {
    return FRAMEWORKSDK::CreateComponentInstance<CMultiWhiteBoard>(outer, factory, result);
}

CMultiWhiteBoard::CMultiWhiteBoard(IUnknown* outer, IComponentFactory* factory, HRESULT* result,
                                   const ClientSocketSettings& sessionSettings,
                                   const WBSyncSettings& syncSettings)
    : CFrameUnknown("MultiWhiteBoard", outer, factory),
      CQtWBPlatformDelegate(syncSettings.maxBoardImageBytes),
      m_session(sessionSettings, syncSettings) {
    // A constructor cannot return a status, so a missing factory is reported through this optional
    // pointer.
    if (result) *result = factory ? S_OK : E_FAIL;
}

CMultiWhiteBoard::~CMultiWhiteBoard() {
    // Members die in reverse order of declaration, m_session before m_engine. Without this reset
    // the engine would go through its own destructor holding a pointer to a destroyed session.
    m_engine.SetRequestNetWork(nullptr);
    // The session is closed while the session manager is still held.
    m_session.Shutdown();
    ReleaseInto(m_sessionManager);
    ReleaseInto(m_fileManager);
}

HRESULT CMultiWhiteBoard::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    // The cast picks the IWMultiWhiteBoard base among several, as each base has its own address in
    // the object. A null out is left to the base class.
    if (out && iid == IID_IWMultiWhiteBoard)
        return GetComponentInterface(static_cast<IWMultiWhiteBoard*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// --- IWMultiWhiteBoard ---------------------------------------------------------------------------

HRESULT CMultiWhiteBoard::Initialize(IUnknown* sessionManager, IUnknown* fileManager, WBASE_NOTIFY* notify,
                                     WBMainThreadPoster poster) {
    // Checked before any reference changes, because notify is dereferenced below. Both managers
    // may be null; the session then gets whatever the members already hold.
    if (!notify) return E_POINTER;
    if (sessionManager) {
        const HRESULT hr = QueryInto(sessionManager, IID_ISessionManager2, m_sessionManager);
        if (FAILED(hr)) return hr;
    }
    if (fileManager) {
        const HRESULT hr = QueryInto(fileManager, IID_IFileManager, m_fileManager);
        if (FAILED(hr)) return hr;
    }
    // A null poster keeps the one from an earlier call.
    if (poster) m_poster = poster;
    m_session.Initialized(m_sessionManager, GetComponentFactory(), m_fileManager, *notify, m_poster);
    // Server responses go from the session into the engine, and the engine's requests go back
    // through the session. Both links are set only after the queries above have succeeded.
    m_session.SetNetWorkResponse(&m_engine);
    m_engine.SetRequestNetWork(&m_session);
    return S_OK;
}

HRESULT CMultiWhiteBoard::Create(void* parent, uint32_t, const _GUID* document, uint32_t userId,
                                 uint32_t checkCode, uint16_t appId, const char* addrLink) {
    if (!parent) return E_FAIL;
    // A cast from void* checks nothing: the caller must have converted a QWidget pointer, not a
    // pointer to some other type.
    auto* widget = static_cast<QWidget*>(parent);
    // The strokes made here take their ids from this user's own space.
    CKVPage::SetObjectIdOwner(userId);
    // The engine gets its delegate and parent before the session starts, since it cannot open a
    // board without a delegate. The widget's size is read once, at this moment.
    m_engine.Initialized(this, parent, widget->width(), widget->height());
    return m_session.Create(document, userId, checkCode, appId, addrLink) ? S_OK : E_FAIL;
}

HRESULT CMultiWhiteBoard::Destroy() {
    // Only the boards are dropped; the session is shut down in the destructor.
    m_engine.CloseAllWB();
    return S_OK;
}

HRESULT CMultiWhiteBoard::SetMaxCount(uint32_t) {
    return S_OK;
}

HRESULT CMultiWhiteBoard::Clear() {
    m_engine.CloseAllWB();
    return S_OK;
}

uint32_t CMultiWhiteBoard::Open(const wchar_t* path) {
    if (!m_session.IsWBLogin()) return 0;
    const int id = m_engine.OpenLocalWB(path);
    // Failure is 0 for the caller; a plain cast would turn -1 into 4294967295, which looks like an
    // id.
    return id == -1 ? 0 : uint32_t(id);
}

HRESULT CMultiWhiteBoard::Open(const WFILELISTITEM&) {
    return S_OK;
}

HRESULT CMultiWhiteBoard::Save(uint32_t board, uint32_t, const wchar_t* path) {
    // A null path is passed on, and the engine then builds one from the folder given to
    // SetFileFixedFolder and the document's title.
    return m_engine.SaveWB(int(board), path) ? S_OK : E_FAIL;
}

HRESULT CMultiWhiteBoard::Close(uint32_t board) {
    m_engine.CloseWB(int(board));
    return S_OK;
}

void* CMultiWhiteBoard::GetHwnd() {
    return nullptr;
}

HRESULT CMultiWhiteBoard::SetAccessMode(uint32_t mode) {
    // The number is not checked. The enum is a signed 32-bit type, so 0xFFFFFFFF arrives as -1,
    // which is below 1 and blocks input just as 0 does.
    m_engine.SetAccessMode(korvani::WBAccessMode(mode));
    return S_OK;
}

HRESULT CMultiWhiteBoard::SetLanguage(int) {
    return S_OK;
}

HRESULT CMultiWhiteBoard::SetParentGuid(_GUID&) {
    return S_OK;
}

const wchar_t* CMultiWhiteBoard::GetFileFilter() {
    return nullptr;
}

int CMultiWhiteBoard::IsSupportFileExName(const wchar_t*) {
    return 1;
}

HRESULT CMultiWhiteBoard::SetDocShareSetting(WBDocShareSetting*) {
    return S_OK;
}

HRESULT CMultiWhiteBoard::SetFileFixedFolder(const wchar_t* folder) {
    if (folder) m_engine.SetWBSaveDir(folder);
    return S_OK;
}

HRESULT CMultiWhiteBoard::SetDrawTool(uint32_t, uint32_t tool) {
    // Tool numbers differ between interface and engine, so GetCurDrawTool maps back. The board
    // argument is ignored here and in the pen methods below: one tool and one pen serve all
    // boards.
    m_engine.SetDrawTool(wbmulti::EngineTool(tool));
    return S_OK;
}

uint32_t CMultiWhiteBoard::GetCurDrawTool(uint32_t) {
    return wbmulti::InterfaceTool(m_engine.GetDrawTool());
}

HRESULT CMultiWhiteBoard::SetLineWidth(uint32_t, uint32_t width) {
    // A width of 1 becomes 2, the engine's default pen width.
    m_engine.SetLineWidth(int(2 * width));
    return S_OK;
}

uint32_t CMultiWhiteBoard::GetLineWidth(uint32_t) {
    return uint32_t(m_engine.GetLineWidth());
}

HRESULT CMultiWhiteBoard::SetLineStyle(uint32_t, uint32_t style) {
    m_engine.SetLineStyle(korvani::LineStyle(style));
    return S_OK;
}

uint32_t CMultiWhiteBoard::GetLineStyle(uint32_t) {
    return uint32_t(m_engine.GetLineStyle());
}

HRESULT CMultiWhiteBoard::SetDrawColor(uint32_t, uint32_t colour) {
    // Red sits in the lowest byte: 0x336699 gives r 153, g 102, b 51. The top byte is ignored and
    // the colour is made opaque.
    m_engine.SetColorRgba(int(colour & 255), int((colour >> 8) & 255), int((colour >> 16) & 255), 255);
    return S_OK;
}

uint32_t CMultiWhiteBoard::GetDrawColor(uint32_t) {
    // The engine's word has red in the top byte, so it is unpacked and rebuilt in the order
    // SetDrawColor takes: 0x996633FF comes back as 0x336699, without the alpha.
    const korvani::Color_t c = korvani::UnpackRgba(m_engine.GetColorRgba());
    return uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | uint32_t(c.r);
}

int CMultiWhiteBoard::SaveActiveWB(uint32_t board, const wchar_t* path) {
    // Saves the board passed in, whichever one is active.
    return m_engine.SaveWB(int(board), path) ? 1 : 0;
}

HRESULT CMultiWhiteBoard::SetWBZoom(uint32_t board, int zoom) {
    m_engine.SetZoom(int(board), zoom);
    return S_OK;
}

int CMultiWhiteBoard::GetWBZoom(uint32_t board) {
    return m_engine.GetZoom(int(board));
}

uint32_t CMultiWhiteBoard::GetActiveWB() {
    // An id of -1 is not mapped to 0 as in Open; it comes out as 4294967295.
    return uint32_t(m_engine.GetActiveWB());
}

HRESULT CMultiWhiteBoard::Active(uint32_t board) {
    m_engine.SetActiveWB(int(board));
    return S_OK;
}

HRESULT CMultiWhiteBoard::SetSinkSource(WBSinkSource sink) {
    m_sink = sink;
    m_session.SetWBSinkSource(sink);
    return S_OK;
}

int CMultiWhiteBoard::GetWBServerStatus() {
    return m_session.GetWBServerStatus();
}

// --- platform delegate -----------------------------------------------------------------------

int CMultiWhiteBoard::GenerateWBID() {
    return wbmulti::NextBoardId();
}

bool CMultiWhiteBoard::SaveWhiteBoard(const wchar_t* path, korvani::IImage* image) {
    // The image object must be a QPixmap, as nothing verifies the cast.
    auto* pixmap = image ? static_cast<QPixmap*>(image->GetImageObj()) : nullptr;
    if (!pixmap || !path) return false;
    // The format is named explicitly, so the file's extension does not decide it.
    return pixmap->save(QString::fromWCharArray(path), "PNG");
}

bool CMultiWhiteBoard::SaveWhiteBoard(const wchar_t* path, korvani::IDoc* doc) {
    if (!doc || doc->GetPageCount() <= 0 || !path) return false;
    wbmulti::CWBTiffWriter writer;
    if (!writer.Open(QString::fromWCharArray(path).toUtf8().toStdString())) return false;
    // One driver for every page.
    std::unique_ptr<korvani::IDrawDriver> driver(CreateDrawDriver());
    bool written = true;
    for (int i = 0; i < doc->GetPageCount(); ++i) {
        korvani::IPage* page = doc->GetPage(i);
        const int w = page ? page->GetWidth() : 0;
        const int h = page ? page->GetHeight() : 0;
        // A missing or empty page is skipped but makes the result false: with three pages and the
        // second empty, the first and third are still written.
        if (w <= 0 || h <= 0) {
            written = false;
            continue;
        }
        std::unique_ptr<korvani::IImage> image(CreateImage(w, h));
        auto* pixmap = static_cast<QPixmap*>(image->GetImageObj());
        // Remembered because the page must not keep the save driver, which is destroyed when this
        // function returns.
        korvani::IDrawDriver* own = page->GetDrawDriver();
        page->SetDrawDriver(driver.get());
        driver->SetContext(nullptr, image.get());
        // The image is in page units, whatever the zoom of the page's view.
        driver->SetScaleXY(1.0f, 1.0f);
        {
            // The inner block ends this painter before the page draws, as Qt allows only one
            // active painter on a pixmap.
            QPainter painter(pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            // Both corners are inclusive, so a page 800 wide fills columns 0 to 799.
            painter.fillRect(QRect(QPoint(0, 0), QPoint(w - 1, h - 1)), Qt::white);
        }
        page->Draw();
        // The save driver goes with this call; the page keeps the one its view lent it.
        page->SetDrawDriver(own);
        const QImage pixels = pixmap->toImage().convertToFormat(QImage::Format_RGB32);
        // WritePage stands before the && so that it still runs after an earlier page has failed.
        // The row stride is passed in pixels, not bytes: 3200 bytes a line are 800.
        written = writer.WritePage(w, h, reinterpret_cast<const uint32_t*>(pixels.constBits()),
                                   int(pixels.bytesPerLine() / 4)) &&
                  written;
    }
    // Closed even after a failed page, and a failed close alone also makes the result false.
    const bool closed = writer.Close();
    if (!closed || !written) wbqt::Debug() << "SaveWhiteBoard: the TIFF file was not written whole";
    return closed && written;
}
