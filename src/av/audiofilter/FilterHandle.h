// The creation and destruction shared by the function interfaces of the processor and the
// group (a started object or none; Close, delete, forget) and by the codec factories (an
// opened codec or none).
#pragma once

#include <new>

#include "interfaces/WaveFormat.h"

namespace WAUDIOFILTER {

// A new T started with `format`, or null when it cannot be made or refuses the format.
template <class T>
T* NewStarted(const tWAVEFORMATEX& format) {
    T* object = new (std::nothrow) T;
    if (object && !object->Start(format)) {
        delete object;
        object = nullptr;
    }
    return object;
}

// Close, delete and forget; null is ignored.
template <class T>
void CloseAndDelete(T*& object) {
    if (!object) return;
    object->Close();
    delete object;
    object = nullptr;
}

// `codec` (which may be null) opened with `info`, or null (and destroyed) when Open fails.
template <class T, class Info>
T* OpenedOrNone(T* codec, const Info& info) {
    if (codec && !codec->Open(info)) {
        delete codec;
        codec = nullptr;
    }
    return codec;
}

}  // namespace WAUDIOFILTER
