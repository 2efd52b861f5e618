// A pen holder whose setters also go on to the holder's targets: the document of a container
// view, the container views of a board. The getters read the holder's own pen.
#pragma once

#include <functional>

#include "whiteboard/engine/KVPenHolder.h"

template <class Interface>
class CKVPenRelay : public CKVPenHolder<Interface> {
    using Holder = CKVPenHolder<Interface>;

public:
    void SetLineWidth(int width) override {
        Holder::SetLineWidth(width);
        ForEachPenTarget([&](korvani::IPenProperty& t) { t.SetLineWidth(width); });
    }
    void SetFontSize(int size) override {
        Holder::SetFontSize(size);
        ForEachPenTarget([&](korvani::IPenProperty& t) { t.SetFontSize(size); });
    }
    void SetColorRgba(int r, int g, int b, int a) override {
        Holder::SetColorRgba(r, g, b, a);
        ForEachPenTarget([&](korvani::IPenProperty& t) { t.SetColorRgba(r, g, b, a); });
    }
    void SetFillMode(bool fill) override {
        Holder::SetFillMode(fill);
        ForEachPenTarget([&](korvani::IPenProperty& t) { t.SetFillMode(fill); });
    }
    void SetLineStyle(korvani::LineStyle style) override {
        Holder::SetLineStyle(style);
        ForEachPenTarget([&](korvani::IPenProperty& t) { t.SetLineStyle(style); });
    }

protected:
    using Holder::Holder;

    // Calls `f` on every target, in the holder's order.
    virtual void ForEachPenTarget(const std::function<void(korvani::IPenProperty&)>& f) = 0;
};
