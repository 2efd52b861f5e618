#include "im/ImBizService.h"

ImBizService::ImBizService() : QObject(nullptr) {
    // The value types of the signals, by the names the signals declare them with, so that
    // queued connections and signal spies can carry them.
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<uint16_t>("uint16_t");
    qRegisterMetaType<Im::ImResponseStatus>("Im::ImResponseStatus");
    qRegisterMetaType<Im::User::UserLoginRsp>("Im::User::UserLoginRsp");
    qRegisterMetaType<Im::Base::FriendStateType>("Im::Base::FriendStateType");
}

ImBizService* ImBizService::instance() {
    // Never destroyed: receivers may still be connected when the process ends.
    static ImBizService* const service = new ImBizService;
    return service;
}
