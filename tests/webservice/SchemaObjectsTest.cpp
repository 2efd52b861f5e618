// Creation and deletion of schema objects by type id, and what a context holds after a
// response has been read and destroyed.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "webservice/SoapTestSupport.h"

using namespace kvtest;

namespace {

// Counts the records in the context's clist, which holds one entry for each object or array that
// the context has to delete.
int listLength(const struct soap* ctx) {
    int n = 0;
    for (const soap_clist* p = ctx->clist; p; p = p->next) ++n;
    return n;
}

// What a class must report about itself once it has been created by id. The two function pointers
// restore the real type from void*, so one loop can check unrelated classes.
struct ClassRow {
    int id;
    size_t size;
    const char* name;
    long (*typeOf)(void*);
    struct soap* (*contextOf)(void*);
};

// Builds a row from the class name alone: the id by pasting, the name by stringizing. The lambdas
// capture nothing and therefore convert to plain function pointers.
#define KV_CLASS(T)                                                                            \
    ClassRow {                                                                                 \
        SOAP_TYPE_##T, sizeof(T), #T, [](void* p) { return static_cast<T*>(p)->soap_type(); }, \
            [](void* p) { return static_cast<T*>(p)->soap; }                                   \
    }
// Gives two rows, the request and its response. KV_OPERATION(delRoom) yields _ns1__delRoom and
// _ns1__delRoomResponse.
#define KV_OPERATION(op) KV_CLASS(_ns1__##op), KV_CLASS(_ns1__##op##Response)

// 21 beans and 30 operations with two classes each make the 81 rows the test below expects. A type
// added to the schema needs a row here and a new count there.
const std::vector<ClassRow>& classes() {
    static const std::vector<ClassRow> rows = {
        KV_CLASS(ns2__ApiBaseRespose),
        KV_CLASS(ns2__ApiLoginUserRespose),
        KV_CLASS(ns2__ApiLoginUserV2Respose),
        KV_CLASS(ns2__ApiRegUserRespose),
        KV_CLASS(ns2__ApiFastRegisterRespose),
        KV_CLASS(ns2__ApiFastActiveRespose),
        KV_CLASS(ns2__ApiThirdUserRespose),
        KV_CLASS(ns2__ApiAddRoomRespose),
        KV_CLASS(ns2__ApiGetRoomsRespose),
        KV_CLASS(ns2__ApiGetProductsRespose),
        KV_CLASS(ns2__ApiSendMailsRespose),
        KV_CLASS(ns2__UserInviteContentRespose),
        KV_CLASS(ns2__ApiDynamicTempContentRespose),
        KV_CLASS(ns2__ApiClientVersionRespose),
        KV_CLASS(ns3__ReqRoomInfo),
        KV_CLASS(ns3__ReqEmailSendInfo),
        KV_CLASS(ns4__RoominfoVO),
        KV_CLASS(ns4__ArrayOfRoominfoVO),
        KV_CLASS(ns4__Pager),
        KV_CLASS(ns4__ProductVO),
        KV_CLASS(ns4__ArrayOfProductVO),
        KV_OPERATION(syncThirdUser2),
        KV_OPERATION(syncThirdUser),
        KV_OPERATION(editRoominfo),
        KV_OPERATION(editRoominfoV2),
        KV_OPERATION(addRoominfo2),
        KV_OPERATION(getDynamicTempContent),
        KV_OPERATION(syncThirdUser4),
        KV_OPERATION(syncThirdUser3),
        KV_OPERATION(getUserInviteContentV2),
        KV_OPERATION(getClientVersion),
        KV_OPERATION(sendMails),
        KV_OPERATION(addRoominfo),
        KV_OPERATION(editRoominfo2),
        KV_OPERATION(getMyProducts),
        KV_OPERATION(loginUserV2),
        KV_OPERATION(sendResetPwdEmail),
        KV_OPERATION(regUser),
        KV_OPERATION(sendGeneralMail),
        KV_OPERATION(fastActive),
        KV_OPERATION(fastRegister),
        KV_OPERATION(loginUser),
        KV_OPERATION(delRoom),
        KV_OPERATION(editUserInfo),
        KV_OPERATION(addFeedBack),
        KV_OPERATION(resendMail),
        KV_OPERATION(getUserInviteContent),
        KV_OPERATION(updatePassword),
        KV_OPERATION(getRoominfo),
        KV_OPERATION(addRoominfoV2),
        KV_OPERATION(sendMails2),
    };
    return rows;
}

// The operation wrappers and the envelope records: plain records, created and deleted by
// id like the classes.
#define KV_RECORD(T) std::make_pair(int(SOAP_TYPE_##T), sizeof(struct T))
// 30 operation wrappers and 5 envelope records make 35 rows. They are listed by id and size only,
// because these plain structs have no soap_type() to ask.
const std::vector<std::pair<int, size_t>>& records() {
    static const std::vector<std::pair<int, size_t>> rows = {
        KV_RECORD(__ns1__syncThirdUser2),
        KV_RECORD(__ns1__syncThirdUser),
        KV_RECORD(__ns1__editRoominfo),
        KV_RECORD(__ns1__editRoominfoV2),
        KV_RECORD(__ns1__addRoominfo2),
        KV_RECORD(__ns1__getDynamicTempContent),
        KV_RECORD(__ns1__syncThirdUser4),
        KV_RECORD(__ns1__syncThirdUser3),
        KV_RECORD(__ns1__getUserInviteContentV2),
        KV_RECORD(__ns1__getClientVersion),
        KV_RECORD(__ns1__sendMails),
        KV_RECORD(__ns1__addRoominfo),
        KV_RECORD(__ns1__editRoominfo2),
        KV_RECORD(__ns1__getMyProducts),
        KV_RECORD(__ns1__loginUserV2),
        KV_RECORD(__ns1__sendResetPwdEmail),
        KV_RECORD(__ns1__regUser),
        KV_RECORD(__ns1__sendGeneralMail),
        KV_RECORD(__ns1__fastActive),
        KV_RECORD(__ns1__fastRegister),
        KV_RECORD(__ns1__loginUser),
        KV_RECORD(__ns1__delRoom),
        KV_RECORD(__ns1__editUserInfo),
        KV_RECORD(__ns1__addFeedBack),
        KV_RECORD(__ns1__resendMail),
        KV_RECORD(__ns1__getUserInviteContent),
        KV_RECORD(__ns1__updatePassword),
        KV_RECORD(__ns1__getRoominfo),
        KV_RECORD(__ns1__addRoominfoV2),
        KV_RECORD(__ns1__sendMails2),
        KV_RECORD(SOAP_ENV__Header),
        KV_RECORD(SOAP_ENV__Code),
        KV_RECORD(SOAP_ENV__Detail),
        KV_RECORD(SOAP_ENV__Reason),
        KV_RECORD(SOAP_ENV__Fault),
    };
    return rows;
}

// Gives each test its own context, so the list lengths checked in the tests start from zero.
class SchemaObjectsTest : public ::testing::Test {
protected:
    void SetUp() override { ctx_ = soap_new1(kvsoap::kInputMode); }
    // The order matters: soap_destroy deletes the class objects, soap_end frees the remaining
    // managed data, and only then may the context itself go. It also does no harm after a test
    // that has already called soap_destroy.
    void TearDown() override {
        soap_destroy(ctx_);
        soap_end(ctx_);
        soap_free(ctx_);
    }
    struct soap* ctx_ = nullptr;
};

TEST_F(SchemaObjectsTest, EveryTypeIsCreatedByIdAndRegistered) {
    // Pins the table sizes, so a row that gets lost fails here instead of silently shrinking the
    // test.
    ASSERT_EQ(81u, classes().size());
    ASSERT_EQ(35u, records().size());
    for (const ClassRow& c : classes()) {
        int before = listLength(ctx_);
        size_t size = 0;
        void* obj = soap_instantiate(ctx_, c.id, nullptr, nullptr, &size);
        ASSERT_NE(nullptr, obj) << c.name;
        EXPECT_EQ(c.size, size) << c.name;
        EXPECT_EQ(c.id, c.typeOf(obj)) << c.name;
        EXPECT_EQ(ctx_, c.contextOf(obj)) << c.name;
        // Exactly one record is added, and it goes to the head of the list, which is why the next
        // checks look at clist itself.
        ASSERT_EQ(before + 1, listLength(ctx_)) << c.name;
        EXPECT_EQ(obj, ctx_->clist->ptr);
        EXPECT_EQ(c.id, ctx_->clist->type);
        // A size of -1 marks a single object, which needs delete rather than delete[].
        EXPECT_EQ(-1, ctx_->clist->size);
    }
    for (const auto& r : records()) {
        size_t size = 0;
        void* obj = soap_instantiate(ctx_, r.first, nullptr, nullptr, &size);
        ASSERT_NE(nullptr, obj) << r.first;
        EXPECT_EQ(r.second, size);
        EXPECT_EQ(r.first, ctx_->clist->type);
    }
    // 81 classes and 35 records, with nothing deleted in between.
    EXPECT_EQ(116, listLength(ctx_));
    // Deleting all of them goes through the deleter of each record; ASan checks the kinds.
    soap_destroy(ctx_);
    EXPECT_EQ(nullptr, ctx_->clist);
}

TEST_F(SchemaObjectsTest, ClassesStartEmpty) {
    // Empty type strings and a null size pointer are accepted here, unlike the null strings and
    // real size pointer used above.
    auto* room =
        static_cast<ns4__RoominfoVO*>(soap_instantiate(ctx_, SOAP_TYPE_ns4__RoominfoVO, "", "", nullptr));
    ASSERT_NE(nullptr, room);
    EXPECT_EQ(nullptr, room->attendURL);
    EXPECT_EQ(nullptr, room->roomId);
    EXPECT_EQ(nullptr, room->timeZoneCode);
    auto* rooms = soap_new_ns4__ArrayOfRoominfoVO(ctx_);
    EXPECT_EQ(0, rooms->__sizeRoominfoVO);
    EXPECT_EQ(nullptr, rooms->RoominfoVO);
    auto* req = soap_new__ns1__getRoominfo(ctx_);
    // A value other than the default is set first, so the check shows that soap_default really
    // resets the member.
    req->loginRoomNo = 5;
    req->soap_default(ctx_);
    EXPECT_EQ(0, req->loginRoomNo);
    EXPECT_EQ(nullptr, req->keyCode);
    // The object must still belong to the context after the reset.
    EXPECT_EQ(ctx_, req->soap);
}

// Covers zero, primitive types, pointer types and numbers outside the id range. Such an id gives
// null, links no record and leaves the context's error at SOAP_OK, so a caller has to test the
// pointer and cannot rely on the error.
TEST_F(SchemaObjectsTest, IdsThatNameNoCreatableTypeGiveNothing) {
    for (int id : {0, int(SOAP_TYPE_int), int(SOAP_TYPE_string), int(SOAP_TYPE_double), int(SOAP_TYPE_byte),
                   int(SOAP_TYPE__QName), int(SOAP_TYPE_PointerTons4__Pager),
                   int(SOAP_TYPE_PointerToPointerTons4__RoominfoVO), int(SOAP_TYPE_PointerTo_ns1__loginUser),
                   int(SOAP_TYPE_PointerToSOAP_ENV__Code), -1, 100000}) {
        size_t size = 12345;
        EXPECT_EQ(nullptr, soap_instantiate(ctx_, id, nullptr, nullptr, &size)) << id;
        EXPECT_EQ(nullptr, ctx_->clist) << id;
        EXPECT_EQ(SOAP_OK, ctx_->error) << id;
    }
}

TEST_F(SchemaObjectsTest, ArraysAreOneRecord) {
    size_t size = 0;
    ns4__RoominfoVO* three = soap_instantiate_ns4__RoominfoVO(ctx_, 3, nullptr, nullptr, &size);
    ASSERT_NE(nullptr, three);
    // The size reported is that of the whole array, not of one element.
    EXPECT_EQ(3 * sizeof(ns4__RoominfoVO), size);
    // Each element needs the context, not just the first.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ctx_, three[i].soap);
    EXPECT_EQ(1, listLength(ctx_));
    // A count of 0 or more marks an array and is stored in the record, where a single object has
    // -1.
    EXPECT_EQ(3, ctx_->clist->size);

    // An array of no elements is still an allocation: the pointer is not null, and a record is
    // kept for it so that it gets deleted.
    ns4__Pager* none = soap_instantiate_ns4__Pager(ctx_, 0, nullptr, nullptr, &size);
    EXPECT_NE(nullptr, none);
    EXPECT_EQ(0u, size);
    EXPECT_EQ(0, ctx_->clist->size);

    // A count of -1 asks for a single object. With the arrays of three and of zero before it, the
    // list now holds three records.
    EXPECT_NE(nullptr, soap_instantiate_ns4__Pager(ctx_, -1, nullptr, nullptr, nullptr));  // no size asked
    EXPECT_EQ(3, listLength(ctx_));
    // The array was created first, so its record is at the tail of the list; soap_delete has to
    // find it by pointer and unlink it without losing the two newer ones.
    soap_delete(ctx_, three);  // one record, the array deletion
    EXPECT_EQ(2, listLength(ctx_));
    soap_destroy(ctx_);
    EXPECT_EQ(0, listLength(ctx_));
}

TEST_F(SchemaObjectsTest, DeleterRefusesUnknownIdsAndSkipsEmptyRecords) {
    // These records are built by hand and never linked into the context, so the fixture's clean-up
    // does not see them and the deleter is called on them directly. The fields are next, pointer,
    // type id, count and deleter.
    soap_clist unknown{nullptr, nullptr, int(SOAP_TYPE_double), -1, soap_fdelete};
    double d = 1;
    unknown.ptr = &d;
    EXPECT_NE(SOAP_OK, soap_fdelete(ctx_, &unknown));  // nothing deleted: d lives on the stack
    // A known id with a null pointer counts as success with nothing to delete.
    soap_clist empty{nullptr, nullptr, int(SOAP_TYPE_ns4__RoominfoVO), -1, soap_fdelete};
    EXPECT_EQ(SOAP_OK, soap_fdelete(ctx_, &empty));
    // The deleter takes over the new object, so the test must not delete it again.
    soap_clist wrapper{nullptr, new __ns1__loginUser, int(SOAP_TYPE___ns1__loginUser), -1, soap_fdelete};
    EXPECT_EQ(SOAP_OK, soap_fdelete(ctx_, &wrapper));  // ordinary deletion; ASan checks it
    soap_clist room{nullptr, new ns4__RoominfoVO, int(SOAP_TYPE_ns4__RoominfoVO), -1, soap_fdelete};
    EXPECT_EQ(SOAP_OK, soap_fdelete(ctx_, &room));  // virtual deleting destructor
}

// A room list with a pager and three rooms, so that one read creates nested beans, an array and
// several strings.
const char* kThreeRooms =
    "<k:getRoominfoResponse><k:out><r:code>0</r:code><r:page><v:pageNo>1</v:pageNo></r:page><r:rooms>"
    "<v:RoominfoVO><v:roomId>1</v:roomId><v:roomName>a</v:roomName></v:RoominfoVO>"
    "<v:RoominfoVO><v:roomId>2</v:roomId><v:roomName>b</v:roomName></v:RoominfoVO>"
    "<v:RoominfoVO><v:roomId>3</v:roomId><v:roomName>c</v:roomName></v:RoominfoVO>"
    "</r:rooms></k:out></k:getRoominfoResponse>";

// What a read creates belongs to the context; destroy leaves it holding nothing.
TEST(SchemaObjectsRead, DestroyAfterEachReadLeavesNothing) {
    kvServiceHttpBindingProxy proxy(kvsoap::kInputMode);
    prepareProxy(proxy);
    const std::string bytes = httpAnswer(200, envelope11(kThreeRooms));
    // Many rounds on one proxy show that it can be reused after destroy() and that nothing piles
    // up from one read to the next.
    for (int i = 0; i < 1000; ++i) {
        // Reading uses the stream up, so each round needs a new one over the same bytes.
        std::istringstream in(bytes);
        proxy.is = &in;
        // The response itself lives on the stack and is not in the context's list; only what it
        // points to is, which gives 1 + 1 + 1 + 3 = 6 records below.
        _ns1__getRoominfoResponse resp;
        ASSERT_EQ(SOAP_OK, proxy.recv_getRoominfo(&resp));
        proxy.is = nullptr;
        ASSERT_NE(nullptr, resp.out);
        ASSERT_EQ(3, resp.out->rooms->__sizeRoominfoVO);
        if (i == 0) {
            // the bean, the pager, the array bean and three rooms
            EXPECT_EQ(6, listLength(&proxy));
        }
        // After this the pointers in `resp` are dead, so the checks on its contents have to come
        // before.
        proxy.destroy();
        ASSERT_EQ(nullptr, proxy.clist);
        // clist holds the objects deleted by type, alist the plain memory such as strings; both
        // must be empty.
        ASSERT_EQ(nullptr, proxy.alist);
    }
}

}  // namespace
