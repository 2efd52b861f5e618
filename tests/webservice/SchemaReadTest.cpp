// Reading answers in-process through the proxy's own receive path (recv_*), fed from memory:
// the lenient readers, the element dispatch by type id and by name, and the header.
#include <cctype>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "webservice/SoapTestSupport.h"

using namespace kvtest;

namespace {

// Turns a possibly null C string into something that can be compared and printed. Building a
// std::string from a null pointer is undefined behaviour, so a member that was not read shows up
// here as "<null>" in a failed comparison instead of ending the run.
std::string str(const char* s) {
    return s ? s : "<null>";
}

// Runs one answer through recv_loginUser with the bytes as the proxy's input stream. The status
// goes back unjudged, because several cases expect a failure.
int receiveLogin(kvServiceHttpBindingProxy& proxy, const std::string& bytes, _ns1__loginUserResponse& resp) {
    std::istringstream in(bytes);
    proxy.is = &in;
    int rc = proxy.recv_loginUser(&resp);
    // The stream is local to this function, so the proxy must not keep its address once the
    // function returns.
    proxy.is = nullptr;
    return rc;
}

// The prefixes k and r have to be declared by the envelope around this text. As it is a plain
// pointer, it cannot be added to a string literal; the cases therefore start each concatenation
// with a std::string.
const char* kOut = "<k:out><r:code>0</r:code><r:userId>7</r:userId></k:out>";

// One answer and what reading it must give. The message is either bare XML or a complete HTTP
// answer with its head, and the name also becomes part of the test's name.
struct ReadCase {
    const char* name;
    std::string message;
    int status;
    std::function<void(kvServiceHttpBindingProxy&, _ns1__loginUserResponse&)> check;
};

// ASSERT_NE leaves this function alone, not the test that called it, so it guards the dereference
// below it and the caller still goes on to its cleanup. userId is a pointer, which keeps an absent
// number apart from 0.
void expectCode0(kvServiceHttpBindingProxy&, _ns1__loginUserResponse& r) {
    ASSERT_NE(nullptr, r.out);
    EXPECT_EQ("0", str(r.out->code));
    ASSERT_NE(nullptr, r.out->userId);
    EXPECT_EQ(7, *r.out->userId);
}
void expectNoOut(kvServiceHttpBindingProxy&, _ns1__loginUserResponse& r) {
    EXPECT_EQ(nullptr, r.out);
}
// For failed reads, where the content of the response is left unspecified. The test calls check
// without testing it, and calling an empty std::function throws, so these cases need a real
// function.
void nothing(kvServiceHttpBindingProxy&, _ns1__loginUserResponse&) {}

class SchemaReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SchemaReadTest, ReadsAsTheRuntimeDoes) {
    const ReadCase& c = GetParam();
    kvServiceHttpBindingProxy proxy(kvsoap::kInputMode);
    prepareProxy(proxy);
    _ns1__loginUserResponse resp;
    // A wrong status is recorded without leaving the test, so the check and destroy below still
    // run.
    EXPECT_EQ(c.status, receiveLogin(proxy, c.message, resp)) << c.name;
    c.check(proxy, resp);
    // What resp points to belongs to the proxy's context, so destroy has to come after the check
    // has read it.
    proxy.destroy();
}

// The two number cases mark the limits of an int member: "12a" fails although it starts with
// digits, and 2147483648 fails because it is one more than the largest 32-bit int, 2147483647.
// Both give SOAP_TYPE for the whole response rather than a null member. For repeated elements the
// first one wins: userId 7 followed by userId 8 reads as 7.
INSTANTIATE_TEST_SUITE_P(
    Dispatch, SchemaReadTest,
    ::testing::Values(
        ReadCase{"plain", envelope11(std::string("<k:loginUserResponse>") + kOut + "</k:loginUserResponse>"),
                 SOAP_OK, expectCode0},
        ReadCase{"with an HTTP head",
                 httpAnswer(200, envelope11(std::string("<k:loginUserResponse>") + kOut +
                                            "</k:loginUserResponse>")),
                 SOAP_OK, expectCode0},
        // An unknown element with nested content before out is skipped whole.
        ReadCase{
            "unknown element skipped",
            envelope11(std::string("<k:loginUserResponse><k:note a=\"1\"><k:out>x</k:out><z/></k:note>") +
                       "<k:extra/>" + kOut + "</k:loginUserResponse>"),
            SOAP_OK, expectCode0},
        ReadCase{"unknown child of a bean skipped",
                 envelope11("<k:loginUserResponse><k:out><r:code>0</r:code><r:totalCount>1</r:totalCount>"
                            "<r:userId>7</r:userId></k:out></k:loginUserResponse>"),
                 SOAP_OK, expectCode0},
        ReadCase{"SOAP 1.2 envelope accepted",
                 envelope12(std::string("<k:loginUserResponse>") + kOut + "</k:loginUserResponse>"), SOAP_OK,
                 [](kvServiceHttpBindingProxy& p, _ns1__loginUserResponse& r) {
                     // The version is taken from the namespace of the envelope that arrived; 2
                     // stands for SOAP 1.2. The content must read just as it does in a 1.1
                     // envelope.
                     EXPECT_EQ(2, p.version);
                     expectCode0(p, r);
                 }},
        ReadCase{"non-number in an int member fails the response",
                 envelope11("<k:loginUserResponse><k:out><r:code>0</r:code><r:userId>12a</r:userId></k:out>"
                            "</k:loginUserResponse>"),
                 SOAP_TYPE, nothing},
        ReadCase{"int member out of range fails the response",
                 envelope11("<k:loginUserResponse><k:out><r:userId>2147483648</r:userId></k:out>"
                            "</k:loginUserResponse>"),
                 SOAP_TYPE, nothing},
        ReadCase{"mustUnderstand header refused",
                 envelope11(std::string("<k:loginUserResponse>") + kOut + "</k:loginUserResponse>",
                            "<s:Header><k:session s:mustUnderstand=\"1\">1</k:session></s:Header>"),
                 SOAP_MUSTUNDERSTAND, nothing},
        ReadCase{"other header entries skipped",
                 envelope11(std::string("<k:loginUserResponse>") + kOut + "</k:loginUserResponse>",
                            "<s:Header><k:session s:mustUnderstand=\"0\">1</k:session><k:trace/></s:Header>"),
                 SOAP_OK,
                 [](kvServiceHttpBindingProxy& p, _ns1__loginUserResponse& r) {
                     // The Header element itself creates the record, even though both of its
                     // entries are skipped. An entry marked mustUnderstand="0" counts as optional,
                     // while the same entry marked "1" fails the read in the case before.
                     EXPECT_NE(nullptr, p.soap_header());
                     expectCode0(p, r);
                 }},
        ReadCase{"no header leaves no header record",
                 envelope11(std::string("<k:loginUserResponse>") + kOut + "</k:loginUserResponse>"), SOAP_OK,
                 [](kvServiceHttpBindingProxy& p, _ns1__loginUserResponse&) {
                     EXPECT_EQ(nullptr, p.soap_header());
                 }},
        ReadCase{"two out children keep the first",
                 envelope11(std::string("<k:loginUserResponse>") + kOut +
                            "<k:out><r:code>9</r:code></k:out></k:loginUserResponse>"),
                 SOAP_OK, expectCode0},
        ReadCase{"duplicated member keeps the first",
                 envelope11("<k:loginUserResponse><k:out><r:code>0</r:code><r:userId>7</r:userId>"
                            "<r:code>5</r:code><r:userId>8</r:userId></k:out></k:loginUserResponse>"),
                 SOAP_OK, expectCode0},
        ReadCase{"nil out",
                 envelope11("<k:loginUserResponse><k:out xsi:nil=\"true\"/></k:loginUserResponse>"), SOAP_OK,
                 expectNoOut},
        ReadCase{"missing out", envelope11("<k:loginUserResponse></k:loginUserResponse>"), SOAP_OK,
                 expectNoOut},
        ReadCase{"empty response element", envelope11("<k:loginUserResponse/>"), SOAP_OK, expectNoOut},
        ReadCase{"out with code only",
                 envelope11("<k:loginUserResponse><k:out><r:code>0</r:code></k:out></k:loginUserResponse>"),
                 SOAP_OK,
                 [](kvServiceHttpBindingProxy&, _ns1__loginUserResponse& r) {
                     ASSERT_NE(nullptr, r.out);
                     EXPECT_EQ("0", str(r.out->code));
                     // Members that did not arrive stay null and raise no error, so code using an
                     // answer has to test each pointer before reading through it.
                     EXPECT_EQ(nullptr, r.out->displayName);
                     EXPECT_EQ(nullptr, r.out->keyCode);
                     EXPECT_EQ(nullptr, r.out->userId);
                 }},
        ReadCase{
            "bean without code",
            envelope11("<k:loginUserResponse><k:out><r:userId>7</r:userId></k:out></k:loginUserResponse>"),
            SOAP_OK,
            [](kvServiceHttpBindingProxy&, _ns1__loginUserResponse& r) {
                ASSERT_NE(nullptr, r.out);
                // A bean without its code still reads with SOAP_OK. The status speaks for the
                // reading alone, not for the presence of a result code.
                EXPECT_EQ(nullptr, r.out->code);
            }},
        // The runtime skips an element of no declared type after the response element
        // (the independent elements are read leniently); an envelope element is refused.
        ReadCase{"unknown element after the response skipped",
                 envelope11(std::string("<k:loginUserResponse>") + kOut +
                            "</k:loginUserResponse><foo><bar/></foo>"),
                 SOAP_OK, expectCode0},
        ReadCase{"envelope element inside a bean refused",
                 envelope11("<k:loginUserResponse><k:out><s:Body/></k:out></k:loginUserResponse>"),
                 SOAP_TAG_MISMATCH, nothing},
        // Neither the response element nor a fault: the runtime sets a Client fault of its
        // own, "Data required for operation".
        ReadCase{"another element in the body", envelope11("<k:delRoomResponse/>"), SOAP_NO_DATA,
                 [](kvServiceHttpBindingProxy& p, _ns1__loginUserResponse& r) {
                     EXPECT_EQ(nullptr, r.out);
                     // soap_faultcode gives the address of the slot that holds the text, hence the
                     // dereference. The slot belongs to the proxy, so it is read before the test
                     // calls destroy.
                     EXPECT_EQ("SOAP-ENV:Client", str(*soap_faultcode(&p)));
                 }},
        // The runtime takes an empty Body as an empty answer: status 0 with a null out, which
        // is why every caller tests out before it reads the answer.
        ReadCase{"empty body", envelope11(""), SOAP_OK, expectNoOut},
        ReadCase{
            "input ends early",
            envelope11(std::string("<k:loginUserResponse>") + kOut + "</k:loginUserResponse>").substr(0, 400),
            SOAP_EOF, nothing},
        // A body that is no XML fails with the HTTP status as the result.
        ReadCase{"not XML", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, nothing}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
        // Test names may not hold spaces or punctuation, so each such character becomes an
        // underscore: "SOAP 1.2 envelope accepted" turns into SOAP_1_2_envelope_accepted. Names
        // must also stay unique after this, so two cases may not differ in punctuation alone. The
        // cast is needed because isalnum is undefined for negative char values.
        std::string n;
        for (const char* p = info.param.name; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// A member that refers by href to an element that follows the response element.
TEST(SchemaReadRefs, HrefToALaterElementIsResolved) {
    kvServiceHttpBindingProxy proxy(kvsoap::kInputMode);
    prepareProxy(proxy);
    // The href is met before its target, so page can be filled in no earlier than when the Pager
    // with id p1 has been read, after the response element has closed.
    std::istringstream in(
        envelope11("<k:getRoominfoResponse><k:out><r:code>0</r:code><r:page href=\"#p1\"/>"
                   "</k:out></k:getRoominfoResponse>"
                   "<v:Pager id=\"p1\"><v:pageNo>4</v:pageNo></v:Pager>"));
    proxy.is = &in;
    _ns1__getRoominfoResponse resp;
    ASSERT_EQ(SOAP_OK, proxy.recv_getRoominfo(&resp));
    // The stream is declared after the proxy and so is destroyed before it; the pointer is cleared
    // while the stream still exists.
    proxy.is = nullptr;
    ASSERT_NE(nullptr, resp.out);
    ASSERT_NE(nullptr, resp.out->page);
    ASSERT_NE(nullptr, resp.out->page->pageNo);
    EXPECT_EQ(4, *resp.out->page->pageNo);
    proxy.destroy();
}

// An unexpected child that carries an id is read by its type (it may be the target of an
// href), then passed over; the array around it still counts only its own items.
TEST(SchemaReadRefs, UnexpectedChildWithIdIsReadAndPassedOver) {
    kvServiceHttpBindingProxy proxy(kvsoap::kInputMode);
    prepareProxy(proxy);
    std::istringstream in(
        envelope11("<k:getRoominfoResponse><k:out><r:code>0</r:code><r:rooms>"
                   "<v:Pager id=\"p9\"><v:pageNo>4</v:pageNo></v:Pager>"
                   "<v:RoominfoVO><v:roomId>1</v:roomId></v:RoominfoVO>"
                   "</r:rooms></k:out></k:getRoominfoResponse>"));
    proxy.is = &in;
    _ns1__getRoominfoResponse resp;
    ASSERT_EQ(SOAP_OK, proxy.recv_getRoominfo(&resp));
    proxy.is = nullptr;
    ASSERT_NE(nullptr, resp.out);
    ASSERT_NE(nullptr, resp.out->rooms);
    // Two elements stand inside rooms, but the Pager is no array item, so the count is 1.
    EXPECT_EQ(1, resp.out->rooms->__sizeRoominfoVO);
    // Being read by its type does not attach the Pager to the page member of the bean, as nothing
    // refers to p9.
    EXPECT_EQ(nullptr, resp.out->page);
    proxy.destroy();
}

// soap_getelement chooses the reader by xsi:type first, then by element name.
struct ElementCase {
    // A fragment that is placed inside the wrapper element w, which declares the prefixes xsi,
    // xsd, k, r and v for it.
    const char* xml;
    // The type id expected from soap_getelement. With 0, no reader is expected to match and check
    // is not called, so it may be null.
    int type;
    std::function<void(void*)> check;
};

class SchemaElementDispatch : public ::testing::TestWithParam<ElementCase> {};

TEST_P(SchemaElementDispatch, ChoosesTheReader) {
    const ElementCase& c = GetParam();
    struct soap* ctx = soap_new1(kvsoap::kInputMode);
    // The prefixes are bound to namespace URIs here, and elements are matched by URI: v:Pager in a
    // fragment is the type that the generated code calls ns4__Pager.
    std::string xml = std::string("<w xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"") +
                      "http://www.w3.org/2001/XMLSchema\" xmlns:k=\"" + kNs1 + "\" xmlns:r=\"" + kNs2 +
                      "\" xmlns:v=\"" + kNs4 + "\">" + c.xml + "</w>";
    std::istringstream in(xml);
    ctx->is = &in;
    ASSERT_EQ(SOAP_OK, soap_begin_recv(ctx));
    // Consumes the start tag of w, so that the fragment is the next element soap_getelement meets.
    ASSERT_EQ(SOAP_OK, soap_element_begin_in(ctx, "w", 0, nullptr));
    // Starts at a value that no case expects, so the comparison below shows that the call really
    // set the type, also when it is 0.
    int type = -1;
    void* obj = soap_getelement(ctx, nullptr, &type);
    EXPECT_EQ(c.type, type) << c.xml;
    if (c.type > 0) {
        ASSERT_NE(nullptr, obj) << c.xml;
        // The object arrives as a void pointer. The check casts it to a fixed type, which is right
        // only if the type id matches, so the id and the cast in a case must be changed together.
        c.check(obj);
    } else {
        EXPECT_EQ(nullptr, obj);
        // A null result does not say why nothing was read; the reason is left in the context.
        EXPECT_EQ(SOAP_TAG_MISMATCH, ctx->error);
    }
    ctx->is = nullptr;
    // The order matters: soap_destroy deletes the C++ objects, soap_end releases the remaining
    // data, and soap_free gives up the context that both work on. The object from soap_getelement
    // is gone after the first two.
    soap_destroy(ctx);
    soap_end(ctx);
    soap_free(ctx);
}

// The two loginUserResponse cases show the precedence: with an xsi:type of ApiBaseRespose the
// element is read as that bean, and without the attribute its name selects the response type.
INSTANTIATE_TEST_SUITE_P(
    ByTypeAndName, SchemaElementDispatch,
    ::testing::Values(
        ElementCase{"<any xsi:type=\"v:Pager\"><v:pageNo>2</v:pageNo></any>", SOAP_TYPE_ns4__Pager,
                    [](void* o) { EXPECT_EQ(2, *static_cast<ns4__Pager*>(o)->pageNo); }},
        ElementCase{
            "<k:loginUserResponse xsi:type=\"r:ApiBaseRespose\"><r:code>3</r:code></k:loginUserResponse>",
            SOAP_TYPE_ns2__ApiBaseRespose,
            [](void* o) { EXPECT_EQ("3", str(static_cast<ns2__ApiBaseRespose*>(o)->code)); }},
        ElementCase{"<k:loginUserResponse><k:out><r:code>0</r:code></k:out></k:loginUserResponse>",
                    SOAP_TYPE__ns1__loginUserResponse,
                    [](void* o) {
                        auto* r = static_cast<_ns1__loginUserResponse*>(o);
                        ASSERT_NE(nullptr, r->out);
                        EXPECT_EQ("0", str(r->out->code));
                    }},
        ElementCase{
            "<k:getRoominfo><k:pageSize>20</k:pageSize><k:loginRoomNo>5</k:loginRoomNo></k:getRoominfo>",
            SOAP_TYPE__ns1__getRoominfo,
            [](void* o) {
                auto* r = static_cast<_ns1__getRoominfo*>(o);
                // The fragment gives pageSize before loginRoomNo, the reverse of the order in
                // which requests are written, so the reader must accept members in either order.
                EXPECT_EQ(5, r->loginRoomNo);
                EXPECT_EQ(20, r->pageSize);
                EXPECT_EQ(nullptr, r->keyCode);
            }},
        ElementCase{"<v:RoominfoVO><v:roomId>9</v:roomId></v:RoominfoVO>", SOAP_TYPE_ns4__RoominfoVO,
                    [](void* o) { EXPECT_EQ(9, *static_cast<ns4__RoominfoVO*>(o)->roomId); }},
        ElementCase{"<any xsi:type=\"xsd:string\">text</any>", SOAP_TYPE_string,
                    [](void* o) { EXPECT_EQ("text", str(static_cast<char*>(o))); }},
        ElementCase{"<v:status>1</v:status>", 0, nullptr}));

}  // namespace
