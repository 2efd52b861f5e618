// Interface header of the meeting web service, the input of soapcpp2.
// The build generates the schema bindings and kvServiceHttpBindingProxy from it
// (cmake/KvSoap.cmake); kvService.wsdl beside it describes the same service.
//
// Conventions of the service:
// - ns2 response beans, ns3 request beans, ns4 general beans, ns1 the operation elements.
//   soapcpp2 orders the namespace table (and so the declarations on every envelope) by the
//   first class of each prefix: keep the ns2, ns3, ns4, ns1 order of the sections below.
// - Bean members are optional (at most once, a null pointer is not written) and sorted by
//   element name in character-code order; the service spells "Respose", "tatolCount",
//   "adress" and "productid" as they stand here.
// - Operation request members follow the service's own order, each exactly once: a text or
//   bean pointer left null is written as a nil element, an int is always written.
// - Every response element has one member, "out", the operation's response bean (nillable).

//gsoap ns2 schema namespace: http://response.webservice.kvmeeting.korvani.com
//gsoap ns2 schema elementForm: qualified
//gsoap ns2 schema attributeForm: unqualified
//gsoap ns3 schema namespace: http://request.webservice.kvmeeting.korvani.com
//gsoap ns3 schema elementForm: qualified
//gsoap ns3 schema attributeForm: unqualified
//gsoap ns4 schema namespace: http://vo.webservice.kvmeeting.korvani.com
//gsoap ns4 schema elementForm: qualified
//gsoap ns4 schema attributeForm: unqualified
//gsoap ns1 schema namespace: http://webservice.kvmeeting.korvani.com
//gsoap ns1 schema elementForm: qualified
//gsoap ns1 schema attributeForm: unqualified

//gsoap ns1 service name: kvServiceHttpBinding
//gsoap ns1 service type: kvServicePortType
//gsoap ns1 service namespace: http://webservice.kvmeeting.korvani.com
//gsoap ns1 service port: http://localhost/kvmeetingApi/kvService
//gsoap ns1 service transport: http://schemas.xmlsoap.org/soap/http
//gsoap ns1 service style: document
//gsoap ns1 service encoding: literal

// Beans that the response beans hold, declared in full below.
class ns4__Pager;
class ns4__ArrayOfRoominfoVO;
class ns4__ArrayOfProductVO;

// ======================================================================================
// Response beans (ns2). code is the service's result as decimal text, "0" for success.

class ns2__ApiBaseRespose {
public:
    char* code 0;
    struct soap* soap;
};

class ns2__ApiLoginUserRespose {
public:
    char* code 0;
    char* displayName 0;
    char* keyCode 0;
    char* serviceAddrs 0;
    int* serviceAppId 0;
    int* userId 0;
    struct soap* soap;
};

class ns2__ApiLoginUserV2Respose {
public:
    char* code 0;
    char* displayName 0;
    char* firstName 0;
    char* keyCode 0;
    char* lastName 0;
    char* serviceAddrs 0;
    int* serviceAppId 0;
    int* userId 0;
    struct soap* soap;
};

class ns2__ApiRegUserRespose {
public:
    char* code 0;
    int* userId 0;
    struct soap* soap;
};

class ns2__ApiFastRegisterRespose {
public:
    char* code 0;
    struct soap* soap;
};

class ns2__ApiFastActiveRespose {
public:
    char* code 0;
    char* email 0;
    char* password 0;
    struct soap* soap;
};

class ns2__ApiThirdUserRespose {
public:
    char* code 0;
    char* password 0;
    char* userName 0;
    struct soap* soap;
};

class ns2__ApiAddRoomRespose {
public:
    char* attendURL 0;
    char* code 0;
    int* loginRoomNo 0;
    int* roomId 0;
    struct soap* soap;
};

class ns2__ApiGetRoomsRespose {
public:
    char* code 0;
    ns4__Pager* page 0;
    ns4__ArrayOfRoominfoVO* rooms 0;
    struct soap* soap;
};

class ns2__ApiGetProductsRespose {
public:
    char* code 0;
    ns4__ArrayOfProductVO* products 0;
    struct soap* soap;
};

class ns2__ApiSendMailsRespose {
public:
    char* code 0;
    char* failed 0;
    struct soap* soap;
};

class ns2__UserInviteContentRespose {
public:
    char* code 0;
    char* content 0;
    struct soap* soap;
};

class ns2__ApiDynamicTempContentRespose {
public:
    char* code 0;
    char* content 0;
    struct soap* soap;
};

class ns2__ApiClientVersionRespose {
public:
    char* adress 0;
    char* clientType 0;
    char* code 0;
    char* explains 0;
    char* status 0;
    char* upgrade 0;
    char* versionBuildNum 0;
    char* versionCode 0;
    char* versionName 0;
    char* versionNum 0;
    double* versionSize 0;
    // SHA-256 of the package, 64 hexadecimal characters; the package is opened only when it matches.
    char* sha256 0;
    struct soap* soap;
};

// ======================================================================================
// Request beans (ns3)

/// The editable settings of a room.
class ns3__ReqRoomInfo {
public:
    char* endTime 0;
    int* maxUserCount 0;
    char* roomDesc 0;
    char* roomName 0;
    char* roomType 0;
    char* startTime 0;
    struct soap* soap;
};

/// An invitation mail.
class ns3__ReqEmailSendInfo {
public:
    int* daylightSavingTime 0;
    char* information 0;
    int* loginRoomNo 0;
    int* roomId 0;
    char* sendTime 0;
    char* sendTo 0;
    char* startTime 0;
    char* subject 0;
    int* timeZone 0;
    char* timeZoneInfo 0;
    struct soap* soap;
};

// ======================================================================================
// General beans (ns4)

/// One meeting room as the room list returns it. The four times read "%Y-%m-%d %H:%M:%S";
/// roomType and status carry decimal numbers as text.
class ns4__RoominfoVO {
public:
    char* attendURL 0;
    int* attendUserCount 0;
    int* curUserCount 0;
    char* hopeEndTime 0;
    char* hopeStartTime 0;
    int* loginRoomNo 0;
    int* maxUserCount 0;
    char* realEndTime 0;
    char* realStartTime 0;
    char* roomDesc 0;
    int* roomId 0;
    char* roomName 0;
    char* roomType 0;
    char* status 0;
    char* timeZoneCode 0;
    struct soap* soap;
};

/// The rooms of one page, in list order; a nil item stays a null pointer.
class ns4__ArrayOfRoominfoVO {
public:
    $int __sizeRoominfoVO 0;
    ns4__RoominfoVO* *RoominfoVO nullptr 0;
    struct soap* soap;
};

/// The page of a paged list.
class ns4__Pager {
public:
    int* pageCount 0;
    int* pageNo 0;
    int* pageSize 0;
    int* tatolCount 0;
    struct soap* soap;
};

/// One product (service plan) of the account.
class ns4__ProductVO {
public:
    char* endTime 0;
    int* point 0;
    double* price 0;
    char* productName 0;
    char* productType 0;
    int* productid 0;
    char* remark 0;
    char* startTime 0;
    char* status 0;
    double* surplusTimeLength 0;
    struct soap* soap;
};

/// The products of the account, in list order.
class ns4__ArrayOfProductVO {
public:
    $int __sizeProductVO 0;
    ns4__ProductVO* *ProductVO nullptr 0;
    struct soap* soap;
};

// ======================================================================================
// Operation elements (ns1), in the order of the service's description.

// 1 syncThirdUser2
class _ns1__syncThirdUser2 {
public:
    char* venderSign nullptr 1;
    char* userName nullptr 1;
    char* firstName nullptr 1;
    char* lastName nullptr 1;
    char* type nullptr 1;
    char* country nullptr 1;
    struct soap* soap;
};
class _ns1__syncThirdUser2Response {
public:
    ns2__ApiThirdUserRespose* out nullptr 1;
    struct soap* soap;
};

// 2 syncThirdUser
class _ns1__syncThirdUser {
public:
    char* venderSign nullptr 1;
    char* userName nullptr 1;
    char* nickName nullptr 1;
    char* type nullptr 1;
    char* country nullptr 1;
    struct soap* soap;
};
class _ns1__syncThirdUserResponse {
public:
    ns2__ApiThirdUserRespose* out nullptr 1;
    struct soap* soap;
};

// 3 editRoominfo
class _ns1__editRoominfo {
public:
    int loginRoomNo 1;
    char* roomName nullptr 1;
    int maxUserCount 1;
    char* roomType nullptr 1;
    char* startTime nullptr 1;
    char* endTime nullptr 1;
    char* status nullptr 1;
    char* keyCode nullptr 1;
    struct soap* soap;
};
class _ns1__editRoominfoResponse {
public:
    ns2__ApiBaseRespose* out nullptr 1;
    struct soap* soap;
};

// 4 editRoominfoV2
class _ns1__editRoominfoV2 {
public:
    int loginRoomNo 1;
    char* roomName nullptr 1;
    int maxUserCount 1;
    char* roomType nullptr 1;
    char* startTime nullptr 1;
    char* endTime nullptr 1;
    char* status nullptr 1;
    char* keyCode nullptr 1;
    char* timeZoneCode nullptr 1;
    struct soap* soap;
};
class _ns1__editRoominfoV2Response {
public:
    ns2__ApiBaseRespose* out nullptr 1;
    struct soap* soap;
};

// 5 addRoominfo2
class _ns1__addRoominfo2 {
public:
    ns3__ReqRoomInfo* reqRoomInfo nullptr 1;
    char* keyCode nullptr 1;
    struct soap* soap;
};
class _ns1__addRoominfo2Response {
public:
    ns2__ApiAddRoomRespose* out nullptr 1;
    struct soap* soap;
};

// 6 getDynamicTempContent
class _ns1__getDynamicTempContent {
public:
    char* venderSign nullptr 1;
    char* type nullptr 1;
    char* paramJson nullptr 1;
    struct soap* soap;
};
class _ns1__getDynamicTempContentResponse {
public:
    ns2__ApiDynamicTempContentRespose* out nullptr 1;
    struct soap* soap;
};

// 7 syncThirdUser4
class _ns1__syncThirdUser4 {
public:
    char* venderSign nullptr 1;
    char* userName nullptr 1;
    char* firstName nullptr 1;
    char* lastName nullptr 1;
    char* type nullptr 1;
    char* devType nullptr 1;
    struct soap* soap;
};
class _ns1__syncThirdUser4Response {
public:
    ns2__ApiThirdUserRespose* out nullptr 1;
    struct soap* soap;
};

// 8 syncThirdUser3 (sign-in with a Google or Facebook account)
class _ns1__syncThirdUser3 {
public:
    char* venderSign nullptr 1;
    char* userName nullptr 1;
    char* firstName nullptr 1;
    char* lastName nullptr 1;
    char* type nullptr 1;
    char* country nullptr 1;
    char* ip nullptr 1;
    struct soap* soap;
};
class _ns1__syncThirdUser3Response {
public:
    ns2__ApiThirdUserRespose* out nullptr 1;
    struct soap* soap;
};

// 9 getUserInviteContentV2 (userId is text here)
class _ns1__getUserInviteContentV2 {
public:
    char* venderSign nullptr 1;
    char* email nullptr 1;
    char* type nullptr 1;
    char* userId nullptr 1;
    struct soap* soap;
};
class _ns1__getUserInviteContentV2Response {
public:
    ns2__UserInviteContentRespose* out nullptr 1;
    struct soap* soap;
};

// 10 getClientVersion (clientType and versionBuildNum are numbers in the request)
class _ns1__getClientVersion {
public:
    int clientType 1;
    char* language nullptr 1;
    int versionBuildNum 1;
    char* keyCode nullptr 1;
    struct soap* soap;
};
class _ns1__getClientVersionResponse {
public:
    ns2__ApiClientVersionRespose* out nullptr 1;
    struct soap* soap;
};

// 11 sendMails
class _ns1__sendMails {
public:
    char* sendTo nullptr 1;
    int roomId 1;
    char* subject nullptr 1;
    char* information nullptr 1;
    char* startTime nullptr 1;
    char* sendTime nullptr 1;
    int timeZone 1;
    int daylightSavingTime 1;
    char* timeZoneInfo nullptr 1;
    char* keyCode nullptr 1;
    struct soap* soap;
};
class _ns1__sendMailsResponse {
public:
    ns2__ApiSendMailsRespose* out nullptr 1;
    struct soap* soap;
};

// 12 addRoominfo
class _ns1__addRoominfo {
public:
    char* roomName nullptr 1;
    int maxUserCount 1;
    char* roomType nullptr 1;
    char* startTime nullptr 1;
    char* endTime nullptr 1;
    char* keyCode nullptr 1;
    struct soap* soap;
};
class _ns1__addRoominfoResponse {
public:
    ns2__ApiAddRoomRespose* out nullptr 1;
    struct soap* soap;
};

// 13 editRoominfo2
class _ns1__editRoominfo2 {
public:
    int loginRoomNo 1;
    ns3__ReqRoomInfo* reqRoomInfo nullptr 1;
    char* keyCode nullptr 1;
    struct soap* soap;
};
class _ns1__editRoominfo2Response {
public:
    ns2__ApiBaseRespose* out nullptr 1;
    struct soap* soap;
};

// 14 getMyProducts
class _ns1__getMyProducts {
public:
    char* type nullptr 1;
    char* status nullptr 1;
    char* keyCode nullptr 1;
    struct soap* soap;
};
class _ns1__getMyProductsResponse {
public:
    ns2__ApiGetProductsRespose* out nullptr 1;
    struct soap* soap;
};

// 15 loginUserV2
class _ns1__loginUserV2 {
public:
    char* venderSign nullptr 1;
    char* loginName nullptr 1;
    char* type nullptr 1;
    char* password nullptr 1;
    struct soap* soap;
};
class _ns1__loginUserV2Response {
public:
    ns2__ApiLoginUserV2Respose* out nullptr 1;
    struct soap* soap;
};

// 16 sendResetPwdEmail
class _ns1__sendResetPwdEmail {
public:
    char* venderSign nullptr 1;
    char* email nullptr 1;
    struct soap* soap;
};
class _ns1__sendResetPwdEmailResponse {
public:
    ns2__ApiBaseRespose* out nullptr 1;
    struct soap* soap;
};

// 17 regUser
class _ns1__regUser {
public:
    char* venderSign nullptr 1;
    char* userName nullptr 1;
    char* email nullptr 1;
    char* mobile nullptr 1;
    char* password nullptr 1;
    char* firstName nullptr 1;
    char* lastName nullptr 1;
    char* tel nullptr 1;
    struct soap* soap;
};
class _ns1__regUserResponse {
public:
    ns2__ApiRegUserRespose* out nullptr 1;
    struct soap* soap;
};

// 18 sendGeneralMail
class _ns1__sendGeneralMail {
public:
    char* sendTo nullptr 1;
    char* type nullptr 1;
    char* subject nullptr 1;
    char* paramJson nullptr 1;
    char* keyCode nullptr 1;
    struct soap* soap;
};
class _ns1__sendGeneralMailResponse {
public:
    ns2__ApiSendMailsRespose* out nullptr 1;
    struct soap* soap;
};

// 19 fastActive (userId is text here)
class _ns1__fastActive {
public:
    char* venderSign nullptr 1;
    char* userId nullptr 1;
    char* firstName nullptr 1;
    char* lastName nullptr 1;
    char* password nullptr 1;
    struct soap* soap;
};
class _ns1__fastActiveResponse {
public:
    ns2__ApiFastActiveRespose* out nullptr 1;
    struct soap* soap;
};

// 20 fastRegister
class _ns1__fastRegister {
public:
    char* venderSign nullptr 1;
    char* email nullptr 1;
    char* devType nullptr 1;
    struct soap* soap;
};
class _ns1__fastRegisterResponse {
public:
    ns2__ApiFastRegisterRespose* out nullptr 1;
    struct soap* soap;
};

// 21 loginUser (sign-in with an account)
class _ns1__loginUser {
public:
    char* venderSign nullptr 1;
    char* loginName nullptr 1;
    char* type nullptr 1;
    char* password nullptr 1;
    struct soap* soap;
};
class _ns1__loginUserResponse {
public:
    ns2__ApiLoginUserRespose* out nullptr 1;
    struct soap* soap;
};

// 22 delRoom
class _ns1__delRoom {
public:
    int loginRoomNo 1;
    char* keyCode nullptr 1;
    struct soap* soap;
};
class _ns1__delRoomResponse {
public:
    ns2__ApiBaseRespose* out nullptr 1;
    struct soap* soap;
};

// 23 editUserInfo
class _ns1__editUserInfo {
public:
    char* keyCode nullptr 1;
    char* json nullptr 1;
    struct soap* soap;
};
class _ns1__editUserInfoResponse {
public:
    ns2__ApiBaseRespose* out nullptr 1;
    struct soap* soap;
};

// 24 addFeedBack
class _ns1__addFeedBack {
public:
    char* venderSign nullptr 1;
    char* paramJson nullptr 1;
    struct soap* soap;
};
class _ns1__addFeedBackResponse {
public:
    ns2__ApiBaseRespose* out nullptr 1;
    struct soap* soap;
};

// 25 resendMail (the service spells the member userID)
class _ns1__resendMail {
public:
    char* venderSign nullptr 1;
    int userID 1;
    struct soap* soap;
};
class _ns1__resendMailResponse {
public:
    ns2__ApiBaseRespose* out nullptr 1;
    struct soap* soap;
};

// 26 getUserInviteContent
class _ns1__getUserInviteContent {
public:
    char* venderSign nullptr 1;
    char* email nullptr 1;
    char* type nullptr 1;
    struct soap* soap;
};
class _ns1__getUserInviteContentResponse {
public:
    ns2__UserInviteContentRespose* out nullptr 1;
    struct soap* soap;
};

// 27 updatePassword
class _ns1__updatePassword {
public:
    char* password nullptr 1;
    char* keyCode nullptr 1;
    struct soap* soap;
};
class _ns1__updatePasswordResponse {
public:
    ns2__ApiBaseRespose* out nullptr 1;
    struct soap* soap;
};

// 28 getRoominfo
class _ns1__getRoominfo {
public:
    int loginRoomNo 1;
    char* searchName nullptr 1;
    char* roomType nullptr 1;
    char* selectFields nullptr 1;
    int pageNo 1;
    int pageSize 1;
    char* keyCode nullptr 1;
    struct soap* soap;
};
class _ns1__getRoominfoResponse {
public:
    ns2__ApiGetRoomsRespose* out nullptr 1;
    struct soap* soap;
};

// 29 addRoominfoV2
class _ns1__addRoominfoV2 {
public:
    char* roomName nullptr 1;
    int maxUserCount 1;
    char* roomType nullptr 1;
    char* startTime nullptr 1;
    char* endTime nullptr 1;
    char* keyCode nullptr 1;
    char* timeZoneCode nullptr 1;
    struct soap* soap;
};
class _ns1__addRoominfoV2Response {
public:
    ns2__ApiAddRoomRespose* out nullptr 1;
    struct soap* soap;
};

// 30 sendMails2
class _ns1__sendMails2 {
public:
    ns3__ReqEmailSendInfo* reqEmailSendInfo nullptr 1;
    char* type nullptr 1;
    char* keyCode nullptr 1;
    struct soap* soap;
};
class _ns1__sendMails2Response {
public:
    ns2__ApiSendMailsRespose* out nullptr 1;
    struct soap* soap;
};

// ======================================================================================
// The operations of kvServiceHttpBinding, in the service's order. Every one is a
// document/literal exchange with an empty SOAP action.

//gsoap ns1 service method-action: syncThirdUser2 ""
int __ns1__syncThirdUser2(_ns1__syncThirdUser2* ns1__syncThirdUser2,
                          _ns1__syncThirdUser2Response* ns1__syncThirdUser2Response);
//gsoap ns1 service method-action: syncThirdUser ""
int __ns1__syncThirdUser(_ns1__syncThirdUser* ns1__syncThirdUser,
                         _ns1__syncThirdUserResponse* ns1__syncThirdUserResponse);
//gsoap ns1 service method-action: editRoominfo ""
int __ns1__editRoominfo(_ns1__editRoominfo* ns1__editRoominfo,
                        _ns1__editRoominfoResponse* ns1__editRoominfoResponse);
//gsoap ns1 service method-action: editRoominfoV2 ""
int __ns1__editRoominfoV2(_ns1__editRoominfoV2* ns1__editRoominfoV2,
                          _ns1__editRoominfoV2Response* ns1__editRoominfoV2Response);
//gsoap ns1 service method-action: addRoominfo2 ""
int __ns1__addRoominfo2(_ns1__addRoominfo2* ns1__addRoominfo2,
                        _ns1__addRoominfo2Response* ns1__addRoominfo2Response);
//gsoap ns1 service method-action: getDynamicTempContent ""
int __ns1__getDynamicTempContent(_ns1__getDynamicTempContent* ns1__getDynamicTempContent,
                                 _ns1__getDynamicTempContentResponse* ns1__getDynamicTempContentResponse);
//gsoap ns1 service method-action: syncThirdUser4 ""
int __ns1__syncThirdUser4(_ns1__syncThirdUser4* ns1__syncThirdUser4,
                          _ns1__syncThirdUser4Response* ns1__syncThirdUser4Response);
//gsoap ns1 service method-action: syncThirdUser3 ""
int __ns1__syncThirdUser3(_ns1__syncThirdUser3* ns1__syncThirdUser3,
                          _ns1__syncThirdUser3Response* ns1__syncThirdUser3Response);
//gsoap ns1 service method-action: getUserInviteContentV2 ""
int __ns1__getUserInviteContentV2(_ns1__getUserInviteContentV2* ns1__getUserInviteContentV2,
                                  _ns1__getUserInviteContentV2Response* ns1__getUserInviteContentV2Response);
//gsoap ns1 service method-action: getClientVersion ""
int __ns1__getClientVersion(_ns1__getClientVersion* ns1__getClientVersion,
                            _ns1__getClientVersionResponse* ns1__getClientVersionResponse);
//gsoap ns1 service method-action: sendMails ""
int __ns1__sendMails(_ns1__sendMails* ns1__sendMails, _ns1__sendMailsResponse* ns1__sendMailsResponse);
//gsoap ns1 service method-action: addRoominfo ""
int __ns1__addRoominfo(_ns1__addRoominfo* ns1__addRoominfo, _ns1__addRoominfoResponse* ns1__addRoominfoResponse);
//gsoap ns1 service method-action: editRoominfo2 ""
int __ns1__editRoominfo2(_ns1__editRoominfo2* ns1__editRoominfo2,
                         _ns1__editRoominfo2Response* ns1__editRoominfo2Response);
//gsoap ns1 service method-action: getMyProducts ""
int __ns1__getMyProducts(_ns1__getMyProducts* ns1__getMyProducts,
                         _ns1__getMyProductsResponse* ns1__getMyProductsResponse);
//gsoap ns1 service method-action: loginUserV2 ""
int __ns1__loginUserV2(_ns1__loginUserV2* ns1__loginUserV2, _ns1__loginUserV2Response* ns1__loginUserV2Response);
//gsoap ns1 service method-action: sendResetPwdEmail ""
int __ns1__sendResetPwdEmail(_ns1__sendResetPwdEmail* ns1__sendResetPwdEmail,
                             _ns1__sendResetPwdEmailResponse* ns1__sendResetPwdEmailResponse);
//gsoap ns1 service method-action: regUser ""
int __ns1__regUser(_ns1__regUser* ns1__regUser, _ns1__regUserResponse* ns1__regUserResponse);
//gsoap ns1 service method-action: sendGeneralMail ""
int __ns1__sendGeneralMail(_ns1__sendGeneralMail* ns1__sendGeneralMail,
                           _ns1__sendGeneralMailResponse* ns1__sendGeneralMailResponse);
//gsoap ns1 service method-action: fastActive ""
int __ns1__fastActive(_ns1__fastActive* ns1__fastActive, _ns1__fastActiveResponse* ns1__fastActiveResponse);
//gsoap ns1 service method-action: fastRegister ""
int __ns1__fastRegister(_ns1__fastRegister* ns1__fastRegister,
                        _ns1__fastRegisterResponse* ns1__fastRegisterResponse);
//gsoap ns1 service method-action: loginUser ""
int __ns1__loginUser(_ns1__loginUser* ns1__loginUser, _ns1__loginUserResponse* ns1__loginUserResponse);
//gsoap ns1 service method-action: delRoom ""
int __ns1__delRoom(_ns1__delRoom* ns1__delRoom, _ns1__delRoomResponse* ns1__delRoomResponse);
//gsoap ns1 service method-action: editUserInfo ""
int __ns1__editUserInfo(_ns1__editUserInfo* ns1__editUserInfo,
                        _ns1__editUserInfoResponse* ns1__editUserInfoResponse);
//gsoap ns1 service method-action: addFeedBack ""
int __ns1__addFeedBack(_ns1__addFeedBack* ns1__addFeedBack, _ns1__addFeedBackResponse* ns1__addFeedBackResponse);
//gsoap ns1 service method-action: resendMail ""
int __ns1__resendMail(_ns1__resendMail* ns1__resendMail, _ns1__resendMailResponse* ns1__resendMailResponse);
//gsoap ns1 service method-action: getUserInviteContent ""
int __ns1__getUserInviteContent(_ns1__getUserInviteContent* ns1__getUserInviteContent,
                                _ns1__getUserInviteContentResponse* ns1__getUserInviteContentResponse);
//gsoap ns1 service method-action: updatePassword ""
int __ns1__updatePassword(_ns1__updatePassword* ns1__updatePassword,
                          _ns1__updatePasswordResponse* ns1__updatePasswordResponse);
//gsoap ns1 service method-action: getRoominfo ""
int __ns1__getRoominfo(_ns1__getRoominfo* ns1__getRoominfo, _ns1__getRoominfoResponse* ns1__getRoominfoResponse);
//gsoap ns1 service method-action: addRoominfoV2 ""
int __ns1__addRoominfoV2(_ns1__addRoominfoV2* ns1__addRoominfoV2,
                         _ns1__addRoominfoV2Response* ns1__addRoominfoV2Response);
//gsoap ns1 service method-action: sendMails2 ""
int __ns1__sendMails2(_ns1__sendMails2* ns1__sendMails2, _ns1__sendMails2Response* ns1__sendMails2Response);
