// The screen-annotation component: local strokes of the sharing user over a still picture of
// the screen, on a whiteboard engine with one document of one 1920 x 1080 page drawn by a
// ScreenshotView. Nothing of it goes to the whiteboard server. The pen settings are kept by
// the component, survive Destroy and are given to every new document.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "interfaces/IScreenPaint.h"
#include "keystone/framework/ComponentDll.h"
#include "keystone/framework/FrameUnknown.h"
#include "whiteboard/engine/IWhiteBoard.h"
#include "whiteboard/engine/KVWhiteBoard.h"
#include "whiteboard/qt/QtWBPlatformDelegate.h"

class CKVDoc;
class ScreenshotView;

class ScreenPaintImp final : public IScreenPaint,
                             public FRAMEWORKSDK::CFrameUnknown,
                             public CQtWBPlatformDelegate {
public:
    static constexpr int kPageWidth = 1920;
    static constexpr int kPageHeight = 1080;

    // The template row's creation function: 0 with a factory, else 0x80004005 and no object.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               HRESULT* result);

    ScreenPaintImp(IUnknown* outer, IComponentFactory* factory, HRESULT* result);
    ~ScreenPaintImp() override;

    HRESULT QueryInterface(const _GUID& iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;

    // Builds the document and the view the first time, applies the pen and hands the view
    // the target, which receives the Escape key.
    HRESULT Create(WBASE_NOTIFY* notify) override;
    HRESULT Destroy() override;
    HRESULT Show(int8_t show) override;
    HRESULT SetLanguage(int language) override;
    HRESULT EnablePaint(int8_t enable) override;
    int8_t EnablePaint() override;
    // Before Create these answer 0x80004005 and keep the value for Create.
    HRESULT SetDrawTool(uint32_t tool) override;
    uint32_t GetCurDrawTool() override;
    HRESULT SetLineWidth(uint32_t width) override;
    uint32_t GetLineWidth() override;
    HRESULT SetLineStyle(uint32_t style) override;
    HRESULT SetDrawColor(uint32_t colour) override;
    uint32_t GetDrawColor() override;

    // A new ScreenshotView.
    korvani::IView* CreateWBView() override;
    // 1, 2, ..., 1000, then 1 again, for the whole process.
    int GenerateWBID() override;
    // Annotations are not saved: both answer false and write nothing.
    bool SaveWhiteBoard(const wchar_t* path, korvani::IImage* image) override;
    bool SaveWhiteBoard(const wchar_t* path, korvani::IDoc* doc) override;

    // For the component's own tests.
    ScreenshotView* View() const { return m_view; }
    CKVDoc* Doc() const { return m_doc; }

private:
    void ApplyPen();

    uint32_t m_colour = 0;
    uint32_t m_lineStyle = 0;
    uint32_t m_tool = 7;
    uint32_t m_lineWidth = 2;  // engine units (twice the interface's)
    bool m_enabled = true;
    int m_language = 0;
    WBASE_NOTIFY* m_notify = nullptr;
    CKVWhiteBoard m_engine;
    CKVDoc* m_doc = nullptr;          // owned
    ScreenshotView* m_view = nullptr;  // owned
};
