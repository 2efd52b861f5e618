// The web-service commands: one class per operation the client sends, each holding the
// operation's request element (`request`) and response element (`response`).
//
// A receiver tells commands apart by GetType() (e.g. CCMDLoginUser::kType) and reads
// `response.out` only when the status of the call was 0; `out` and everything it points to
// belong to the proxy's context, not to the command.
#pragma once

#include <cstddef>
#include <cstring>

#include "webservice/commands/CMDBase.h"
#include "webservice/proxy/ServiceProxy.h"

// The common body of the commands. `Derived` names its response element in kResponseTag and
// lists the request's text members in kTexts, the ones a copy owns.
template <class Derived, int32_t Type, class Request, class Response,
          int (kvServiceHttpBindingProxy::*Send)(const char*, const char*, Request*)>
class CCMDOperation : public CCMDBase {
public:
    static constexpr int32_t kType = Type;

    CCMDOperation() : CCMDBase(Type) {
        request.soap_default(nullptr);
        response.soap_default(nullptr);
    }
    ~CCMDOperation() override {
        if (OwnsTexts()) {
            for (char* Request::*text : Derived::kTexts) {
                delete[](request.*text);
            }
        }
    }

    int SendReq(kvServiceHttpBindingProxy* proxy) override {
        if (proxy == nullptr) {
            return -1;
        }
        return kvws::CallService(proxy, Send, Derived::kResponseTag, &request, &response);
    }

    CCMDBase* Clone() override {
        auto* copy = new Derived;
        copy->request = request;  // the numbers; every text pointer is replaced below
        copy->request.soap = nullptr;
        for (char* Request::*text : Derived::kTexts) {
            copy->request.*text = CopyText(request.*text);
        }
        copy->SetOwnsTexts();
        return copy;
    }

    Request request;
    Response response;

private:
    // A copy of a non-empty text, null for a null or empty one.
    static char* CopyText(const char* text) {
        if (text == nullptr || text[0] == '\0') {
            return nullptr;
        }
        const size_t size = std::strlen(text) + 1;
        char* copy = new char[size];
        std::memcpy(copy, text, size);
        return copy;
    }
};

// Type 1, "regUser". Nothing in the client builds it.
class CCMDRegUser final : public CCMDOperation<CCMDRegUser, 1, _ns1__regUser, _ns1__regUserResponse,
                                               &kvServiceHttpBindingProxy::send_regUser> {
public:
    static constexpr char kResponseTag[] = "ns1:regUserResponse";
    static constexpr char* _ns1__regUser::*kTexts[] = {&_ns1__regUser::venderSign, &_ns1__regUser::userName,
                                                       &_ns1__regUser::email,      &_ns1__regUser::mobile,
                                                       &_ns1__regUser::password,   &_ns1__regUser::firstName,
                                                       &_ns1__regUser::lastName,   &_ns1__regUser::tel};
};

// Type 2, "loginUser": sign-in with an account.
class CCMDLoginUser final : public CCMDOperation<CCMDLoginUser, 2, _ns1__loginUser, _ns1__loginUserResponse,
                                                 &kvServiceHttpBindingProxy::send_loginUser> {
public:
    static constexpr char kResponseTag[] = "ns1:loginUserResponse";
    static constexpr char* _ns1__loginUser::*kTexts[] = {&_ns1__loginUser::venderSign,
                                                         &_ns1__loginUser::loginName, &_ns1__loginUser::type,
                                                         &_ns1__loginUser::password};
};

// Type 3, "addRoominfo": schedules a meeting room.
class CCMDAddRoom final : public CCMDOperation<CCMDAddRoom, 3, _ns1__addRoominfo, _ns1__addRoominfoResponse,
                                               &kvServiceHttpBindingProxy::send_addRoominfo> {
public:
    static constexpr char kResponseTag[] = "ns1:addRoominfoResponse";
    static constexpr char* _ns1__addRoominfo::*kTexts[] = {
        &_ns1__addRoominfo::roomName, &_ns1__addRoominfo::roomType, &_ns1__addRoominfo::startTime,
        &_ns1__addRoominfo::endTime, &_ns1__addRoominfo::keyCode};
};

// Type 4, "editRoominfo". Nothing in the client builds it.
class CCMDUpdateRoom final
    : public CCMDOperation<CCMDUpdateRoom, 4, _ns1__editRoominfo, _ns1__editRoominfoResponse,
                           &kvServiceHttpBindingProxy::send_editRoominfo> {
public:
    static constexpr char kResponseTag[] = "ns1:editRoominfoResponse";
    static constexpr char* _ns1__editRoominfo::*kTexts[] = {
        &_ns1__editRoominfo::roomName, &_ns1__editRoominfo::roomType, &_ns1__editRoominfo::startTime,
        &_ns1__editRoominfo::endTime,  &_ns1__editRoominfo::status,   &_ns1__editRoominfo::keyCode};
};

// Type 5, "delRoom": deletes a meeting room.
class CCMDDelRoom final : public CCMDOperation<CCMDDelRoom, 5, _ns1__delRoom, _ns1__delRoomResponse,
                                               &kvServiceHttpBindingProxy::send_delRoom> {
public:
    static constexpr char kResponseTag[] = "ns1:delRoomResponse";
    static constexpr char* _ns1__delRoom::*kTexts[] = {&_ns1__delRoom::keyCode};
};

// Type 6, "getRoominfo": one page of the user's meeting rooms.
class CCMDGetRoomInfo final
    : public CCMDOperation<CCMDGetRoomInfo, 6, _ns1__getRoominfo, _ns1__getRoominfoResponse,
                           &kvServiceHttpBindingProxy::send_getRoominfo> {
public:
    static constexpr char kResponseTag[] = "ns1:getRoominfoResponse";
    static constexpr char* _ns1__getRoominfo::*kTexts[] = {
        &_ns1__getRoominfo::searchName, &_ns1__getRoominfo::roomType, &_ns1__getRoominfo::selectFields,
        &_ns1__getRoominfo::keyCode};
};

// Type 7, "getMyProducts". Nothing in the client builds it.
class CCMDGetMyProduct final
    : public CCMDOperation<CCMDGetMyProduct, 7, _ns1__getMyProducts, _ns1__getMyProductsResponse,
                           &kvServiceHttpBindingProxy::send_getMyProducts> {
public:
    static constexpr char kResponseTag[] = "ns1:getMyProductsResponse";
    static constexpr char* _ns1__getMyProducts::*kTexts[] = {
        &_ns1__getMyProducts::type, &_ns1__getMyProducts::status, &_ns1__getMyProducts::keyCode};
};

// Type 8, "resendMail". Nothing in the client builds it.
class CCMDReSendMail final
    : public CCMDOperation<CCMDReSendMail, 8, _ns1__resendMail, _ns1__resendMailResponse,
                           &kvServiceHttpBindingProxy::send_resendMail> {
public:
    static constexpr char kResponseTag[] = "ns1:resendMailResponse";
    static constexpr char* _ns1__resendMail::*kTexts[] = {&_ns1__resendMail::venderSign};
};

// Type 11, "sendMails": meeting invitations.
class CCMDInviteMeeting final
    : public CCMDOperation<CCMDInviteMeeting, 11, _ns1__sendMails, _ns1__sendMailsResponse,
                           &kvServiceHttpBindingProxy::send_sendMails> {
public:
    static constexpr char kResponseTag[] = "ns1:sendMailsResponse";
    static constexpr char* _ns1__sendMails::*kTexts[] = {
        &_ns1__sendMails::sendTo,    &_ns1__sendMails::subject,  &_ns1__sendMails::information,
        &_ns1__sendMails::startTime, &_ns1__sendMails::sendTime, &_ns1__sendMails::timeZoneInfo,
        &_ns1__sendMails::keyCode};
};

// Type 12, "syncThirdUser3": the service account of a Google or Facebook account.
class CCMDThirdLoginUser final
    : public CCMDOperation<CCMDThirdLoginUser, 12, _ns1__syncThirdUser3, _ns1__syncThirdUser3Response,
                           &kvServiceHttpBindingProxy::send_syncThirdUser3> {
public:
    static constexpr char kResponseTag[] = "ns1:syncThirdUser3Response";
    static constexpr char* _ns1__syncThirdUser3::*kTexts[] = {
        &_ns1__syncThirdUser3::venderSign, &_ns1__syncThirdUser3::userName, &_ns1__syncThirdUser3::firstName,
        &_ns1__syncThirdUser3::lastName,   &_ns1__syncThirdUser3::type,     &_ns1__syncThirdUser3::country,
        &_ns1__syncThirdUser3::ip};
};

// Type 13, "getUserInviteContentV2": the invitation text.
class CCMDGetUserInviteContentV2 final
    : public CCMDOperation<CCMDGetUserInviteContentV2, 13, _ns1__getUserInviteContentV2,
                           _ns1__getUserInviteContentV2Response,
                           &kvServiceHttpBindingProxy::send_getUserInviteContentV2> {
public:
    static constexpr char kResponseTag[] = "ns1:getUserInviteContentV2Response";
    static constexpr char* _ns1__getUserInviteContentV2::*kTexts[] = {
        &_ns1__getUserInviteContentV2::venderSign, &_ns1__getUserInviteContentV2::email,
        &_ns1__getUserInviteContentV2::type, &_ns1__getUserInviteContentV2::userId};
};

// Type 14, "sendGeneralMail".
class CCMDSendGeneralEmail final
    : public CCMDOperation<CCMDSendGeneralEmail, 14, _ns1__sendGeneralMail, _ns1__sendGeneralMailResponse,
                           &kvServiceHttpBindingProxy::send_sendGeneralMail> {
public:
    static constexpr char kResponseTag[] = "ns1:sendGeneralMailResponse";
    static constexpr char* _ns1__sendGeneralMail::*kTexts[] = {
        &_ns1__sendGeneralMail::sendTo, &_ns1__sendGeneralMail::type, &_ns1__sendGeneralMail::subject,
        &_ns1__sendGeneralMail::paramJson, &_ns1__sendGeneralMail::keyCode};
};

// Type 15, "getClientVersion": the newest client version.
class CCMDGetClientVersion final
    : public CCMDOperation<CCMDGetClientVersion, 15, _ns1__getClientVersion, _ns1__getClientVersionResponse,
                           &kvServiceHttpBindingProxy::send_getClientVersion> {
public:
    static constexpr char kResponseTag[] = "ns1:getClientVersionResponse";
    static constexpr char* _ns1__getClientVersion::*kTexts[] = {&_ns1__getClientVersion::language,
                                                                &_ns1__getClientVersion::keyCode};
};
