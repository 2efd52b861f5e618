// One running camera capture as the device manager makes and ends it for the video device
// component. The implementation comes with that component; until it registers its maker the
// manager has none to create.
#pragma once

#include "keystone/framework/ResultCodes.h"

struct Video_CapEnc_Param;
class IVideoDataSink;

namespace WAVDevice {

class IVideoCapture {
public:
    virtual HRESULT StartCapture(Video_CapEnc_Param* param, IVideoDataSink* sink) = 0;
    virtual HRESULT StopCapture() = 0;
    // Stops reading from an outside plug-in that is being removed.
    virtual void DetachAVPlugin() = 0;
    virtual ~IVideoCapture() = default;
};

// Makes a new, not yet started capture; installed by the video device component.
using VideoCaptureMaker = IVideoCapture* (*)();

}  // namespace WAVDevice
