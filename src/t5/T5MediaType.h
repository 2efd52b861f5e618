// The audio device code that the windows hand to the device service for a device's input or
// output (the `T5AudioType` values of the relay protocol), and for an audio test what is
// tested (0 the speaker, 2 the microphone). Not the protocol's T5::Base::T5MediaType, which
// selects camera or microphone.
#pragma once

#include <QMetaType>

namespace T5 {

enum T5MediaType : int {
    T5_MEDIA_TYPE_BUILTIN = 0,
    T5_MEDIA_TYPE_HDMI = 1,
    T5_MEDIA_TYPE_USB = 2,
    T5_MEDIA_TYPE_USB_2 = 3,
};

}  // namespace T5

Q_DECLARE_METATYPE(T5::T5MediaType)
