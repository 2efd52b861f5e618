/*
 * Runs the annotation overlay by keeping the pen settings as fields and passing them on to a
 * document and a view that exist only between Create and Destroy. Setters store their value first
 * and forward it second, so a setting made too early still reaches the next document through
 * ApplyPen. Both objects are initialised with a pointer to the engine member, so they have to be
 * gone before it is.
 */
#include "whiteboard/annotation/ScreenPaintImp.h"

#include <atomic>

#include "whiteboard/annotation/ScreenshotView.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVDoc.h"
#include "keystone/framework/ComponentInstance.h"
#include "whiteboard/multiwb/WBToolMap.h"

namespace {

constexpr int kIdCounterLast = 1000;
std::atomic<int> g_lastId{0};

}  // namespace

FRAMEWORKSDK::INonDelegatingUnknown* ScreenPaintImp::CreateInstance(IUnknown* outer,
                                                                    IComponentFactory* factory,
                                                                    HRESULT* result) {
    return FRAMEWORKSDK::CreateComponentInstance<ScreenPaintImp>(outer, factory, result);
}

ScreenPaintImp::ScreenPaintImp(IUnknown* outer, IComponentFactory* factory, HRESULT* result)
    : CFrameUnknown("ScreenPaint", outer, factory) {
    // Without a factory the engine stays uninitialised and the caller is told through E_FAIL; a
    // null result pointer is tolerated.
    if (factory) m_engine.Initialized(this, nullptr, kPageWidth, kPageHeight);
    if (result) *result = factory ? S_OK : E_FAIL;
}

ScreenPaintImp::~ScreenPaintImp() {
    // The body runs before the members are destroyed, so the view and the document are deleted
    // while m_engine still exists.
    Destroy();
}

HRESULT ScreenPaintImp::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (out && iid == IID_IScreenPaint) return GetComponentInterface(static_cast<IScreenPaint*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT ScreenPaintImp::Create(WBASE_NOTIFY* notify) {
    m_notify = notify;
    // A repeated Create keeps the existing document, view and strokes; only the pen and the notify
    // record are applied again.
    if (!m_doc) {
        m_doc = new CKVDoc();
        m_doc->Initialized(&m_engine);
        m_doc->SetWBId(GenerateWBID());
        m_view = new ScreenshotView();
        m_view->Initialized(&m_engine);
        m_view->setStyleSheet("background-color:rgb(255,255,255)");
        korvani::IPage* page = m_doc->CreatePage(kPageWidth, kPageHeight);
        // Full access holds only during the build: ApplyPen below sets the mode that m_enabled
        // asks for, so an earlier EnablePaint(0) still counts.
        m_doc->SetAccessMode(korvani::WBAccessFull);
        page->Initialized(&m_engine);
        m_view->SetPage(page);
        m_view->SetWidthHeight(kPageWidth, kPageHeight);
    }
    ApplyPen();
    // The view's copy is what the Escape key reaches; without it the full-screen window
    // could not be left from the keyboard.
    m_view->SetNotify(notify ? *notify : WBASE_NOTIFY{});
    return S_OK;
}

// Needs a document, which Create guarantees. The width goes straight to the document because
// m_lineWidth is already doubled; through SetLineWidth a kept 2 would become 4 on each Create.
void ScreenPaintImp::ApplyPen() {
    SetDrawTool(m_tool);
    SetDrawColor(m_colour);
    m_doc->SetLineWidth(int(m_lineWidth));
    m_doc->SetFillMode(false);
    m_doc->SetLineStyle(korvani::LineStyle(m_lineStyle));
    m_doc->SetAccessMode(m_enabled ? korvani::WBAccessFull : korvani::WBAccessView);
}

HRESULT ScreenPaintImp::Destroy() {
    m_notify = nullptr;
    // The view shows a page of the document: it goes first.
    delete m_view;
    // The null pointers make a second Destroy harmless and let a later Create build a new pair.
    m_view = nullptr;
    delete m_doc;
    m_doc = nullptr;
    return S_OK;
}

HRESULT ScreenPaintImp::Show(int8_t show) {
    if (!m_view) return E_FAIL;
    m_view->Show(show);
    return S_OK;
}

HRESULT ScreenPaintImp::SetLanguage(int language) {
    m_language = language;
    return S_OK;
}

HRESULT ScreenPaintImp::EnablePaint(int8_t enable) {
    m_enabled = enable != 0;
    if (m_doc) m_doc->SetAccessMode(m_enabled ? korvani::WBAccessFull : korvani::WBAccessView);
    return S_OK;
}

int8_t ScreenPaintImp::EnablePaint() {
    return m_enabled ? 1 : 0;
}

HRESULT ScreenPaintImp::SetDrawTool(uint32_t tool) {
    m_tool = tool;
    // The field keeps the caller's tool number and only the translated one goes further: to the
    // view for its cursor, to the document for drawing.
    const int engineTool = wbmulti::EngineTool(tool);
    if (m_view) m_view->setDrawTool(engineTool);
    if (!m_doc) return E_FAIL;
    m_doc->SetDrawTool(engineTool);
    return S_OK;
}

uint32_t ScreenPaintImp::GetCurDrawTool() {
    return m_tool;
}

HRESULT ScreenPaintImp::SetLineWidth(uint32_t width) {
    // Doubled once, here: a width of 3 is kept and forwarded as 6.
    m_lineWidth = 2 * width;
    if (!m_doc) return E_FAIL;
    m_doc->SetLineWidth(int(m_lineWidth));
    return S_OK;
}

uint32_t ScreenPaintImp::GetLineWidth() {
    return m_lineWidth;
}

HRESULT ScreenPaintImp::SetLineStyle(uint32_t style) {
    m_lineStyle = style;
    if (!m_doc) return E_FAIL;
    m_doc->SetLineStyle(korvani::LineStyle(style));
    return S_OK;
}

HRESULT ScreenPaintImp::SetDrawColor(uint32_t colour) {
    m_colour = colour;
    if (!m_doc) return E_FAIL;
    // Red sits in the lowest byte: 0xFF8040 gives red 64, green 128 and blue 255. The top byte is
    // ignored and the pen is opaque.
    m_doc->SetColorRgba(int(colour & 255), int((colour >> 8) & 255), int((colour >> 16) & 255), 255);
    return S_OK;
}

uint32_t ScreenPaintImp::GetDrawColor() {
    return m_colour;
}

korvani::IView* ScreenPaintImp::CreateWBView() {
    return new ScreenshotView();
}

int ScreenPaintImp::GenerateWBID() {
    int last = g_lastId.load(std::memory_order_relaxed);
    int next;
    do {
        // A failed exchange reloads last, so next is worked out again from the current value and
        // two threads cannot take the same step. After 1000 comes 1, so ids repeat in a
        // long-running process.
        next = last >= kIdCounterLast ? 1 : last + 1;
    } while (!g_lastId.compare_exchange_weak(last, next, std::memory_order_relaxed));
    return next;
}

bool ScreenPaintImp::SaveWhiteBoard(const wchar_t*, korvani::IImage*) {
    return false;
}

bool ScreenPaintImp::SaveWhiteBoard(const wchar_t*, korvani::IDoc*) {
    return false;
}
