// State of T5BizService: the connected flag, the relay connection, the ids of the control
// last taken, and the device lookups.
#pragma once

#include "t5/T5BizService.h"

#include <functional>

namespace T5 {

class T5BizServicePrivate {
public:
    enum LocalT5DeviceType { AllDevices = 0, FreeDevices = 1 };
    using DropIf = std::function<bool(T5DeviceInfo)>;
    // A lookup's end: whether its requests all went out, and the devices that answered.
    using LookupDone = std::function<void(bool, QVector<T5DeviceInfo>)>;

    explicit T5BizServicePrivate(T5BizService* q);

    bool getLocalT5Devices(LocalT5DeviceType type, bool filter, bool isStartMeeting, DropIf dropIf);
    // Asks every id for its information. Each call keeps its own answer count and list, so
    // lookups that overlap never mix their answers.
    bool getDeviceInfoFromServer(const QVector<int>& ids, LookupDone done);
    static void supplyWithFilterFunc(QVector<T5DeviceInfo>& devices, const DropIf& dropIf);

    void onServerCall(const T5PkgHeader& header);
    // True when a device other than `id` is controlled: its results are dropped.
    static bool isOtherDevice(uint64_t id);
    // Sets the device and sends a request whose status answer, unless another device is
    // controlled by then, is logged under `what` and passed to `report`.
    template <class Send>
    bool filtered(uint64_t id, const char* what, Send send, std::function<void(bool)> report);
    // The normal and the tiled layout: one request, one signal.
    bool switchLayout(uint64_t id, T5::Base::LayoutType layout, const char* what);

    T5BizService* q;
    bool connected = false;
    T5MicroService microservice;
    T5Shell* shell = nullptr;
    uint32_t serverId = 0;
    uint32_t sessionId = 0;
};

}  // namespace T5
