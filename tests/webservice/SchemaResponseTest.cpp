// Canned answers of the nine operations the client calls, served over loopback HTTP by
// tests/peers/soap_canned_server.py and decoded field by field by the generated proxy.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "webservice/SoapTestSupport.h"

using namespace kvtest;

namespace {

// A null pointer becomes the text "<null>", so an absent member fails an expectation as a readable
// mismatch and stays distinct from an empty one. Returning std::string also makes EXPECT_EQ
// compare characters, where two const char* would be compared by address.
std::string str(const char* s) {
    return s ? s : "<null>";
}

// One row of the table at the end. The operation names the answer to serve, so callAndCheck must
// call that same operation on the proxy, or it would get an answer this case did not set.
struct ResponseCase {
    const char* operation;
    std::string body;  // the Body content, written by hand
    // Returns SOAP_OK when the answer was decoded and its structure is there, the proxy's own
    // error code when the call failed, or a negative number when a needed part is missing. Wrong
    // field values are reported by the EXPECT macros inside and do not change the result.
    std::function<int(kvServiceHttpBindingProxy&)> callAndCheck;
};

// All cases share one server process, because starting it for each would be slow. The cases stay
// independent since each sets its own answer before calling.
class SchemaResponseTest : public ::testing::TestWithParam<ResponseCase> {
protected:
    // Runs once before the first case. A server that did not come up is noticed in the test body,
    // through ready().
    static void SetUpTestSuite() { server_ = new CannedSoapServer; }
    static void TearDownTestSuite() {
        delete server_;
        // The pointer is cleared so that nothing can reach the deleted server through it.
        server_ = nullptr;
    }
    static CannedSoapServer* server_;
};
CannedSoapServer* SchemaResponseTest::server_ = nullptr;

// Runs one row: put the answer in place, point a fresh proxy at the server, then let the row's
// function make the call and check the result.
TEST_P(SchemaResponseTest, DecodesEveryField) {
    ASSERT_TRUE(server_->ready());
    const ResponseCase& c = GetParam();
    // This must come before the call. It overwrites any earlier answer for the same operation,
    // which is how the two getRoominfo rows can use one server.
    server_->serve(c.operation, envelope11(c.body));
    // The URL is a named local declared before the proxy, so its characters outlive the proxy,
    // which is handed only a pointer to them.
    std::string url = server_->endpoint();
    kvServiceHttpBindingProxy proxy(url.c_str(), kvsoap::kInputMode);
    prepareProxy(proxy);
    EXPECT_EQ(SOAP_OK, c.callAndCheck(proxy));
    // Frees what the proxy's context allocated while decoding. The strings and arrays of a
    // response live there, so the checks have to be finished by now; they are, inside
    // callAndCheck.
    proxy.destroy();
}

// Rooms of getRoominfo: the first with all its children in reverse order, then a nil item,
// a room with an unknown nested child and two duplicated members (the first wins), and a
// room with one member. The response bean itself lists code last.
const char* kRooms =
    "<k:getRoominfoResponse><k:out>"
    "<r:rooms>"
    "<v:RoominfoVO><v:timeZoneCode>UTC+08:00</v:timeZoneCode><v:status>1</v:status><v:roomType>2</v:roomType>"
    "<v:roomName>Daily \xe7\xab\x99\xe4\xbc\x9a &amp; review</v:roomName><v:roomId>501</v:roomId>"
    "<v:roomDesc></v:roomDesc><v:realStartTime>2024-05-01 09:01:00</v:realStartTime>"
    "<v:realEndTime>2024-05-01 09:58:00</v:realEndTime><v:maxUserCount>25</v:maxUserCount>"
    "<v:loginRoomNo>880001</v:loginRoomNo><v:hopeStartTime>2024-05-01 09:00:00</v:hopeStartTime>"
    "<v:hopeEndTime>2024-05-01 10:00:00</v:hopeEndTime><v:curUserCount>3</v:curUserCount>"
    "<v:attendUserCount>-4</v:attendUserCount><v:attendURL>http://m.example/j?r=880001&amp;k=1</v:attendURL>"
    "</v:RoominfoVO>"
    "<v:RoominfoVO xsi:nil=\"true\"/>"
    "<v:RoominfoVO><v:roomId>502</v:roomId><v:extra "
    "a=\"1\"><v:roomId>999</v:roomId><v:deep><x/></v:deep></v:extra>"
    "<v:roomName>First</v:roomName><v:roomName>Second</v:roomName><v:roomId>777</v:roomId></v:RoominfoVO>"
    "<v:RoominfoVO><v:roomId>503</v:roomId></v:RoominfoVO>"
    "</r:rooms>"
    "<r:page><v:tatolCount>3</v:tatolCount><v:pageSize>10</v:pageSize><v:pageNo>1</v:pageNo>"
    "<v:pageCount>1</v:pageCount></r:page>"
    "<r:code>0</r:code>"
    "</k:out></k:getRoominfoResponse>";

// Checks the long answer in kRooms. ASSERT macros need a function returning void, so each pointer
// is tested with EXPECT and then again with an if that returns a distinct negative code before it
// would be dereferenced.
int getRoominfoRooms(kvServiceHttpBindingProxy& p) {
    _ns1__getRoominfo req;
    // The request keeps its default values, because the canned answer is chosen by operation and
    // the checks concern only the response.
    req.soap_default(&p);
    _ns1__getRoominfoResponse resp;
    int rc = p.getRoominfo(&req, &resp);
    if (rc != SOAP_OK) return rc;
    const ns2__ApiGetRoomsRespose* out = resp.out;
    EXPECT_NE(nullptr, out);
    if (!out) return -100;
    EXPECT_EQ("0", str(out->code));
    EXPECT_NE(nullptr, out->page);
    if (out->page) {
        EXPECT_EQ(1, *out->page->pageCount);
        EXPECT_EQ(1, *out->page->pageNo);
        EXPECT_EQ(10, *out->page->pageSize);
        EXPECT_EQ(3, *out->page->tatolCount);
    }
    EXPECT_NE(nullptr, out->rooms);
    if (!out->rooms) return -101;
    // The nil item counts as an element: rooms 501, nil, 502 and 503 make 4.
    EXPECT_EQ(4, out->rooms->__sizeRoominfoVO);
    // The code below reads indexes 0 to 3, so any other size has to stop here.
    if (out->rooms->__sizeRoominfoVO != 4) return -102;
    const ns4__RoominfoVO* r0 = out->rooms->RoominfoVO[0];
    // The &amp; of the XML is decoded to a single & character.
    EXPECT_EQ("http://m.example/j?r=880001&k=1", str(r0->attendURL));
    // The minus sign must survive, so the member is read as a signed number.
    EXPECT_EQ(-4, *r0->attendUserCount);
    EXPECT_EQ(3, *r0->curUserCount);
    EXPECT_EQ("2024-05-01 10:00:00", str(r0->hopeEndTime));
    EXPECT_EQ("2024-05-01 09:00:00", str(r0->hopeStartTime));
    EXPECT_EQ(880001, *r0->loginRoomNo);
    EXPECT_EQ(25, *r0->maxUserCount);
    EXPECT_EQ("2024-05-01 09:58:00", str(r0->realEndTime));
    EXPECT_EQ("2024-05-01 09:01:00", str(r0->realStartTime));
    EXPECT_EQ("", str(r0->roomDesc));  // empty, not absent
    EXPECT_EQ(501, *r0->roomId);
    // The multi-byte characters are expected as the same UTF-8 bytes that were sent, with only the
    // entity decoded.
    EXPECT_EQ("Daily \xe7\xab\x99\xe4\xbc\x9a & review", str(r0->roomName));
    EXPECT_EQ("2", str(r0->roomType));
    EXPECT_EQ("1", str(r0->status));
    EXPECT_EQ("UTC+08:00", str(r0->timeZoneCode));
    // The nil item keeps its place as a null pointer, so later rooms do not move up and code
    // walking the array must test each element.
    EXPECT_EQ(nullptr, out->rooms->RoominfoVO[1]);
    const ns4__RoominfoVO* r2 = out->rooms->RoominfoVO[2];
    // Neither the 999 nested inside the unknown element nor the later duplicate 777 may replace
    // the first value, 502.
    EXPECT_EQ(502, *r2->roomId);
    EXPECT_EQ("First", str(r2->roomName));
    EXPECT_EQ(nullptr, r2->status);
    // Optional numbers are pointers, so a missing count is null and cannot be mistaken for zero.
    EXPECT_EQ(nullptr, r2->curUserCount);
    // Reading this room correctly shows that the unknown subtree before it was skipped exactly to
    // its end.
    EXPECT_EQ(503, *out->rooms->RoominfoVO[3]->roomId);
    EXPECT_EQ(nullptr, out->rooms->RoominfoVO[3]->roomName);
    return rc;
}

// An empty rooms element differs from a missing one: rooms itself is not null, but its size is 0
// and its array is null. The page element is left out of this answer, so page is null.
int getRoominfoEmpty(kvServiceHttpBindingProxy& p) {
    _ns1__getRoominfo req;
    req.soap_default(&p);
    _ns1__getRoominfoResponse resp;
    int rc = p.getRoominfo(&req, &resp);
    if (rc != SOAP_OK) return rc;
    EXPECT_NE(nullptr, resp.out);
    if (!resp.out) return -100;
    EXPECT_EQ("0", str(resp.out->code));
    EXPECT_EQ(nullptr, resp.out->page);
    EXPECT_NE(nullptr, resp.out->rooms);
    if (!resp.out->rooms) return -101;
    EXPECT_EQ(0, resp.out->rooms->__sizeRoominfoVO);
    EXPECT_EQ(nullptr, resp.out->rooms->RoominfoVO);
    return rc;
}

int loginUser(kvServiceHttpBindingProxy& p) {
    _ns1__loginUser req;
    req.soap_default(&p);
    _ns1__loginUserResponse resp;
    int rc = p.loginUser(&req, &resp);
    // A call that succeeds without an out element would return 0 and pass, so that case is turned
    // into -100. A failed call keeps its own code. The functions below use the same guard.
    if (rc != SOAP_OK || !resp.out) return rc ? rc : -100;
    const ns2__ApiLoginUserRespose* o = resp.out;
    EXPECT_EQ("0", str(o->code));
    // Covers characters of two and of three UTF-8 bytes in one value.
    EXPECT_EQ("J\xc3\xbcrgen \xe5\xbc\xa0", str(o->displayName));
    EXPECT_EQ("8F1D2C", str(o->keyCode));
    EXPECT_EQ("10.0.0.1:1089;10.0.0.2:1089", str(o->serviceAddrs));
    EXPECT_EQ(3, *o->serviceAppId);
    // The largest signed 32-bit value, 2^31 - 1, must arrive without overflow.
    EXPECT_EQ(2147483647, *o->userId);
    return rc;
}

int syncThirdUser3(kvServiceHttpBindingProxy& p) {
    _ns1__syncThirdUser3 req;
    req.soap_default(&p);
    _ns1__syncThirdUser3Response resp;
    int rc = p.syncThirdUser3(&req, &resp);
    if (rc != SOAP_OK || !resp.out) return rc ? rc : -100;
    EXPECT_EQ("0", str(resp.out->code));
    // Sent as x&lt;y&gt;, so the entities must be decoded while the result stays plain text.
    EXPECT_EQ("x<y>", str(resp.out->password));
    EXPECT_EQ("ann@example.com", str(resp.out->userName));
    return rc;
}

int getUserInviteContentV2(kvServiceHttpBindingProxy& p) {
    _ns1__getUserInviteContentV2 req;
    req.soap_default(&p);
    _ns1__getUserInviteContentV2Response resp;
    int rc = p.getUserInviteContentV2(&req, &resp);
    if (rc != SOAP_OK || !resp.out) return rc ? rc : -100;
    EXPECT_EQ("0", str(resp.out->code));
    // The line break is kept as sent, and the escaped anchor arrives as characters of the content,
    // not as child elements.
    EXPECT_EQ("Line 1\nJoin \xe2\x86\x92 <a href=\"x\">here</a>", str(resp.out->content));
    return rc;
}

// Values that look like numbers, such as "1207" or "3", are strings here and are compared as text.
// Only versionSize is decoded to a number.
int getClientVersion(kvServiceHttpBindingProxy& p) {
    _ns1__getClientVersion req;
    req.soap_default(&p);
    _ns1__getClientVersionResponse resp;
    int rc = p.getClientVersion(&req, &resp);
    if (rc != SOAP_OK || !resp.out) return rc ? rc : -100;
    const ns2__ApiClientVersionRespose* o = resp.out;
    EXPECT_EQ("http://dl.example/k.dmg", str(o->adress));
    EXPECT_EQ("3", str(o->clientType));
    EXPECT_EQ("0", str(o->code));
    EXPECT_EQ("fixes", str(o->explains));
    EXPECT_EQ("1", str(o->status));
    EXPECT_EQ("2", str(o->upgrade));
    EXPECT_EQ("1207", str(o->versionBuildNum));
    EXPECT_EQ("v2", str(o->versionCode));
    EXPECT_EQ("Korvani 2.1", str(o->versionName));
    EXPECT_EQ("2.1.0", str(o->versionNum));
    // 35.25 has an exact binary form, so no rounding of the decimal text is involved.
    EXPECT_DOUBLE_EQ(35.25, *o->versionSize);
    return rc;
}

// The answer puts failed before code, and both must still reach their own members.
int sendMails(kvServiceHttpBindingProxy& p) {
    _ns1__sendMails req;
    req.soap_default(&p);
    _ns1__sendMailsResponse resp;
    int rc = p.sendMails(&req, &resp);
    if (rc != SOAP_OK || !resp.out) return rc ? rc : -100;
    EXPECT_EQ("0", str(resp.out->code));
    EXPECT_EQ("bad@x;worse@y", str(resp.out->failed));
    return rc;
}

int addRoominfo(kvServiceHttpBindingProxy& p) {
    _ns1__addRoominfo req;
    req.soap_default(&p);
    _ns1__addRoominfoResponse resp;
    int rc = p.addRoominfo(&req, &resp);
    if (rc != SOAP_OK || !resp.out) return rc ? rc : -100;
    EXPECT_EQ("http://m.example/j/880002", str(resp.out->attendURL));
    EXPECT_EQ("0", str(resp.out->code));
    EXPECT_EQ(880002, *resp.out->loginRoomNo);
    // A negative id is passed through as it is, not treated as absent.
    EXPECT_EQ(-1, *resp.out->roomId);
    return rc;
}

// A service error travels in a normal answer: the call returns SOAP_OK and only code, here
// "20013", tells of the refusal. The nil failed element becomes a null pointer, not an empty
// string.
int sendGeneralMail(kvServiceHttpBindingProxy& p) {
    _ns1__sendGeneralMail req;
    req.soap_default(&p);
    _ns1__sendGeneralMailResponse resp;
    int rc = p.sendGeneralMail(&req, &resp);
    if (rc != SOAP_OK || !resp.out) return rc ? rc : -100;
    EXPECT_EQ("20013", str(resp.out->code));
    EXPECT_EQ(nullptr, resp.out->failed);
    return rc;
}

int delRoom(kvServiceHttpBindingProxy& p) {
    _ns1__delRoom req;
    req.soap_default(&p);
    _ns1__delRoomResponse resp;
    int rc = p.delRoom(&req, &resp);
    if (rc != SOAP_OK || !resp.out) return rc ? rc : -100;
    EXPECT_EQ("0", str(resp.out->code));
    return rc;
}

// Ten rows for nine operations, as getRoominfo appears twice. No name generator is given, so
// googletest names the cases by position, 0 to 9, and a row inserted in the middle renames those
// after it.
INSTANTIATE_TEST_SUITE_P(
    NineOperations, SchemaResponseTest,
    ::testing::Values(
        ResponseCase{"getRoominfo", kRooms, getRoominfoRooms},
        ResponseCase{
            "getRoominfo",
            "<k:getRoominfoResponse><k:out><r:code>0</r:code><r:rooms/></k:out></k:getRoominfoResponse>",
            getRoominfoEmpty},
        ResponseCase{
            "loginUser",
            "<k:loginUserResponse><k:out><r:userId>2147483647</r:userId><r:serviceAppId>3</r:serviceAppId>"
            "<r:serviceAddrs>10.0.0.1:1089;10.0.0.2:1089</r:serviceAddrs><r:keyCode>8F1D2C</r:keyCode>"
            "<r:displayName>J\xc3\xbcrgen \xe5\xbc\xa0</r:displayName><r:code>0</r:code>"
            "</k:out></k:loginUserResponse>",
            loginUser},
        ResponseCase{"syncThirdUser3",
                     "<k:syncThirdUser3Response><k:out><r:code>0</r:code><r:password>x&lt;y&gt;</r:password>"
                     "<r:userName>ann@example.com</r:userName></k:out></k:syncThirdUser3Response>",
                     syncThirdUser3},
        ResponseCase{"getUserInviteContentV2",
                     "<k:getUserInviteContentV2Response><k:out><r:content>Line 1\nJoin \xe2\x86\x92 "
                     "&lt;a href=\"x\"&gt;here&lt;/a&gt;</r:content><r:code>0</r:code></k:out>"
                     "</k:getUserInviteContentV2Response>",
                     getUserInviteContentV2},
        ResponseCase{
            "getClientVersion",
            "<k:getClientVersionResponse><k:out><r:adress>http://dl.example/k.dmg</r:adress>"
            "<r:clientType>3</r:clientType><r:code>0</r:code><r:explains>fixes</r:explains>"
            "<r:status>1</r:status><r:upgrade>2</r:upgrade><r:versionBuildNum>1207</r:versionBuildNum>"
            "<r:versionCode>v2</r:versionCode><r:versionName>Korvani 2.1</r:versionName>"
            "<r:versionNum>2.1.0</r:versionNum><r:versionSize>35.25</r:versionSize>"
            "</k:out></k:getClientVersionResponse>",
            getClientVersion},
        ResponseCase{"sendMails",
                     "<k:sendMailsResponse><k:out><r:failed>bad@x;worse@y</r:failed><r:code>0</r:code>"
                     "</k:out></k:sendMailsResponse>",
                     sendMails},
        ResponseCase{
            "addRoominfo",
            "<k:addRoominfoResponse><k:out><r:roomId>-1</r:roomId><r:loginRoomNo>880002</r:loginRoomNo>"
            "<r:code>0</r:code><r:attendURL>http://m.example/j/880002</r:attendURL></k:out>"
            "</k:addRoominfoResponse>",
            addRoominfo},
        ResponseCase{"sendGeneralMail",
                     "<k:sendGeneralMailResponse><k:out><r:code>20013</r:code><r:failed xsi:nil=\"true\"/>"
                     "</k:out></k:sendGeneralMailResponse>",
                     sendGeneralMail},
        ResponseCase{"delRoom", "<k:delRoomResponse><k:out><r:code>0</r:code></k:out></k:delRoomResponse>",
                     delRoom}));

}  // namespace
