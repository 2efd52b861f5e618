// The interfaces of the QoS layer as the media transport sees them: a sender client per local
// stream, a receiver client per remote stream, a relay server per relayed stream, and the
// callbacks through which each hands out messages, states and samples. None has an IUnknown
// part; objects come from and go back to the functions of AVQos.h.
#pragma once

#include <cstdint>

#include "av/avqos/AVQosTypes.h"

// Outgoing messages of a client or server. Called on the thread that fed the message or
// sample in, or on the QoS timer thread for feedback; never under a lock of the caller's.
class IAVQosMsgCallback {
public:
    // A QoS message (state or window size), media-channel kind 6.
    virtual void OnQosData(uint8_t* data, uint32_t length, uint32_t id, uint32_t param) = 0;
    // An AV data unit, media-channel kind 5.
    virtual void OnDataUnit(int32_t mediaType, uint8_t* data, uint32_t length, uint32_t id,
                            uint32_t param) = 0;

protected:
    ~IAVQosMsgCallback() = default;
};

// What a sender client learns from the server.
class IAVQosStateCallback {
public:
    virtual void OnQosState(AVQosState* state, uint32_t id, uint32_t param) = 0;
    virtual void OnVideoWndSize(uint16_t width, uint16_t height, uint32_t id, uint32_t param) = 0;

protected:
    ~IAVQosStateCallback() = default;
};

// Samples a receiver client has put back together; the data is valid during the call only.
class IAVQosSampleCallback {
public:
    virtual void OnAudioSample(uint8_t* data, uint32_t length, uint32_t id, uint32_t param) = 0;
    virtual void OnVideoSample(uint8_t* data, uint32_t length, uint32_t id, uint32_t param) = 0;

protected:
    ~IAVQosSampleCallback() = default;
};

// Sender client: encoded samples in, FEC-protected data units out.
// Samples may come from any one thread at a time per kind; WriteQosData from the session thread.
class IAVQosClientS {
public:
    virtual void SetCallback(IAVQosMsgCallback* msg, IAVQosStateCallback* state) = 0;
    // One encoded audio packet; `intervalHint` is its duration in ms (0 when unknown).
    // 0x80070057 unless the client carries audio.
    virtual int32_t WriteAudioSample(uint8_t* data, uint32_t length, uint32_t intervalHint) = 0;
    // One encoded video frame. 0x80070057 unless the client carries video.
    virtual int32_t WriteVideoSample(uint8_t* data, uint32_t length, int8_t keyFrame) = 0;
    // A kind-6 message from the server.
    virtual int32_t WriteQosData(uint8_t* data, uint32_t length, uint32_t id, uint32_t param) = 0;
    // The last state received from the server.
    virtual int32_t GetQosState(AVQosState* state) = 0;
    // Automatic FEC on or off, with a fixed K (0: none, else 4..16) and a fixed R.
    virtual int32_t SetFEC(int8_t autoFec, int32_t k, int32_t r) = 0;
    virtual ~IAVQosClientS() = default;
};

// Receiver client: data units in, samples and feedback out.
class IAVQosClientR {
public:
    virtual void SetCallback(IAVQosMsgCallback* msg, IAVQosSampleCallback* sample) = 0;
    virtual int32_t WriteDataUnit(uint8_t* data, uint32_t length) = 0;
    virtual int32_t WriteQosData(uint8_t* data, uint32_t length) = 0;
    // The last feedback state sent.
    virtual int32_t GetQosState(AVQosState* state) = 0;
    virtual int32_t GetProperty(int32_t* mediaType, uint32_t* fromId, uint32_t* fromParam) = 0;
    // Reports the size of the window that shows this stream to the sender.
    virtual int32_t SetVideoWndSize(uint16_t width, uint16_t height) = 0;
    virtual ~IAVQosClientR() = default;
};

// Relay server of one stream: one sender's units in, per-receiver units out.
class IAVQosServer {
public:
    virtual void SetCallback(IAVQosMsgCallback* msg) = 0;
    virtual int32_t WriteDataUnit(uint8_t* data, uint32_t length, uint32_t fromId, uint32_t fromParam) = 0;
    // Feedback of receiver `id`.
    virtual int32_t WriteQosData(uint8_t* data, uint32_t length, uint32_t id, uint32_t param) = 0;
    virtual int32_t AddReceiver(uint32_t toId, uint32_t toParam) = 0;
    virtual int32_t RemoveReceiver(uint32_t toId, uint32_t toParam) = 0;
    virtual int32_t PauseReceiver(uint32_t toId, uint32_t toParam, int8_t pause) = 0;
    // 0x80004005 for a receiver that is not registered.
    virtual int32_t GetReceiverQosState(AVQosState* state, uint32_t toId, uint32_t toParam) = 0;
    virtual int32_t GetSenderQosState(AVQosState* state) = 0;
    virtual ~IAVQosServer() = default;
};
