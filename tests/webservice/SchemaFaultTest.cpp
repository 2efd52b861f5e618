// Faults of both SOAP versions, answered with HTTP 500 and read in-process through the
// proxy's receive path; classified by the runtime and by kvsoap::classifyFault.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "webservice/SoapTestSupport.h"

using namespace kvtest;

namespace {

// Lets C strings that may be null be compared by content and printed on failure.
std::string str(const char* s) {
    return s ? s : "<null>";
}

// One fault answer with what is expected from reading it. The runtime's status and the classified
// status are kept apart because they differ when the sender uses a prefix other than "SOAP-ENV".
struct FaultCase {
    const char* name;
    std::string body;  // the whole envelope
    int httpStatus;
    int runtimeStatus;  // what recv_loginUser gives
    int classified;     // what classifyFault makes of it
    // 1 for the rows in the SOAP 1.1 envelope, 2 for those in the SOAP 1.2 envelope.
    int version;
    // Expected with the runtime's own prefix, whatever the sender wrote: "soap11env:Client" comes
    // back as "SOAP-ENV:Client".
    const char* code;     // soap_faultcode
    const char* subcode;  // soap_fault_subcode
    const char* text;     // soap_faultstring
    const char* detail;   // detail text, null when no detail came
};

// The same prefix is declared and used for the envelope, body and fault, so a case can choose a
// prefix the runtime does not itself use. The children in `inner` carry no prefix, as SOAP 1.1 has
// them.
std::string fault11(const std::string& prefix, const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + prefix + ":Envelope xmlns:" + prefix + "=\"" +
           kSoap11 + "\"><" + prefix + ":Body><" + prefix + ":Fault>" + inner + "</" + prefix + ":Fault></" +
           prefix + ":Body></" + prefix + ":Envelope>";
}

// Also declares the prefix m for "urn:m", which the subcodes in `inner` need in order to be
// resolvable names.
std::string fault12(const std::string& prefix, const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + prefix + ":Envelope xmlns:" + prefix + "=\"" +
           kSoap12 + "\" xmlns:m=\"urn:m\"><" + prefix + ":Body><" + prefix + ":Fault>" + inner + "</" +
           prefix + ":Fault></" + prefix + ":Body></" + prefix + ":Envelope>";
}

// `sub` is placed inside Code after its Value; an empty string gives a code without a subcode.
std::string code12(const std::string& p, const std::string& value, const std::string& sub) {
    return "<" + p + ":Code><" + p + ":Value>" + value + "</" + p + ":Value>" + sub + "</" + p + ":Code>";
}

std::string reason12(const std::string& p, const std::string& text) {
    return "<" + p + ":Reason><" + p + ":Text xml:lang=\"en\">" + text + "</" + p + ":Text></" + p +
           ":Reason>";
}

class SchemaFaultTest : public ::testing::TestWithParam<FaultCase> {};

// Feeds one canned answer to the proxy and checks the returned status, its classification and then
// the fault texts kept in the proxy. The texts must be checked before destroy(), which releases
// what the read created.
TEST_P(SchemaFaultTest, ReadsAndClassifies) {
    const FaultCase& c = GetParam();
    kvServiceHttpBindingProxy proxy(kvsoap::kInputMode);
    prepareProxy(proxy);
    std::istringstream in(httpAnswer(c.httpStatus, c.body));
    // With an input stream set, the runtime reads from it and needs no socket.
    proxy.is = &in;
    _ns1__loginUserResponse resp;
    int rc = proxy.recv_loginUser(&resp);
    // The stream is declared after the proxy and so dies first; the proxy must not keep a pointer
    // to it.
    proxy.is = nullptr;
    EXPECT_EQ(c.runtimeStatus, rc);
    EXPECT_EQ(c.classified, kvsoap::classifyFault(&proxy, rc));
    EXPECT_EQ(c.version, proxy.version);
    // An assertion rather than an expectation, because the next lines dereference the fault
    // record.
    ASSERT_NE(nullptr, proxy.soap_fault());
    // The detail accessor creates a record when none came, so look before asking it.
    bool hasDetail = proxy.fault->detail != nullptr || proxy.fault->SOAP_ENV__Detail != nullptr;
    // SOAP 1.1 and 1.2 details live in different members, and either one counts as present. A row
    // with null detail text demands that both are absent.
    EXPECT_EQ(c.detail != nullptr, hasDetail);
    // soap_faultcode returns the address of the code's pointer, hence the extra dereference.
    EXPECT_EQ(str(c.code), str(*soap_faultcode(&proxy)));
    EXPECT_EQ(str(c.subcode), str(proxy.soap_fault_subcode()));
    EXPECT_EQ(str(c.text), str(proxy.soap_fault_string()));
    if (c.detail) {
        EXPECT_EQ(str(c.detail), str(proxy.soap_fault_detail()));
    }
    // A fault stands in place of the response, so the response's bean must never have been
    // created.
    EXPECT_EQ(nullptr, resp.out);
    proxy.destroy();
}

// Rows pair a status from the read with the one after classification. With prefix "s", "s:Server"
// reads as SOAP_FAULT and classifies as SOAP_SVR_FAULT; with "SOAP-ENV" both are already
// SOAP_SVR_FAULT. "Client.Auth" stays SOAP_FAULT, since only the bare code names are mapped. In
// SOAP 1.2, Sender counts as a client fault and Receiver as a server fault. The HTTP 200 row also
// puts faultstring before faultcode, so neither the HTTP status nor the order of the children may
// matter.
INSTANTIATE_TEST_SUITE_P(
    BothVersions, SchemaFaultTest,
    ::testing::Values(
        FaultCase{
            "11 server",
            fault11("SOAP-ENV", "<faultcode>SOAP-ENV:Server</faultcode><faultstring>db down</faultstring>"),
            500, SOAP_SVR_FAULT, SOAP_SVR_FAULT, 1, "SOAP-ENV:Server", "SOAP-ENV:Server", "db down", nullptr},
        // The runtime classifies only the "SOAP-ENV" prefix; classifyFault mends the rest.
        FaultCase{
            "11 client other prefix",
            fault11("soap11env", "<faultcode>soap11env:Client</faultcode><faultstring>bad key</faultstring>"),
            500, SOAP_FAULT, SOAP_CLI_FAULT, 1, "SOAP-ENV:Client", "SOAP-ENV:Client", "bad key", nullptr},
        FaultCase{
            "11 server other prefix",
            fault11("s",
                    "<faultcode>s:Server</faultcode><faultstring>\xe6\x95\x85\xe9\x9a\x9c</faultstring>"),
            500, SOAP_FAULT, SOAP_SVR_FAULT, 1, "SOAP-ENV:Server", "SOAP-ENV:Server",
            "\xe6\x95\x85\xe9\x9a\x9c", nullptr},
        FaultCase{"11 must understand",
                  fault11("e", "<faultcode>e:MustUnderstand</faultcode><faultstring>h</faultstring>"), 500,
                  SOAP_FAULT, SOAP_MUSTUNDERSTAND, 1, "SOAP-ENV:MustUnderstand", "SOAP-ENV:MustUnderstand",
                  "h", nullptr},
        FaultCase{"11 version mismatch",
                  fault11("SOAP-ENV",
                          "<faultcode>SOAP-ENV:VersionMismatch</faultcode><faultstring>v</faultstring>"),
                  500, SOAP_VERSIONMISMATCH, SOAP_VERSIONMISMATCH, 1, "SOAP-ENV:VersionMismatch",
                  "SOAP-ENV:VersionMismatch", "v", nullptr},
        FaultCase{"11 other code",
                  fault11("e", "<faultcode>e:Client.Auth</faultcode><faultstring>x</faultstring>"), 500,
                  SOAP_FAULT, SOAP_FAULT, 1, "SOAP-ENV:Client.Auth", "SOAP-ENV:Client.Auth", "x", nullptr},
        FaultCase{"11 detail",
                  fault11("SOAP-ENV",
                          "<faultcode>SOAP-ENV:Server</faultcode><faultstring>s</faultstring>"
                          "<detail><why>disk</why></detail>"),
                  500, SOAP_SVR_FAULT, SOAP_SVR_FAULT, 1, "SOAP-ENV:Server", "SOAP-ENV:Server", "s",
                  "<why>disk</why>"},
        FaultCase{
            "11 fault with HTTP 200",
            fault11("SOAP-ENV", "<faultstring>late</faultstring><faultcode>SOAP-ENV:Client</faultcode>"), 200,
            SOAP_CLI_FAULT, SOAP_CLI_FAULT, 1, "SOAP-ENV:Client", "SOAP-ENV:Client", "late", nullptr},
        FaultCase{
            "12 sender with subcode",
            fault12("SOAP-ENV",
                    code12("SOAP-ENV", "SOAP-ENV:Sender",
                           "<SOAP-ENV:Subcode><SOAP-ENV:Value>m:BadKey</SOAP-ENV:Value></SOAP-ENV:Subcode>") +
                        reason12("SOAP-ENV", "no key")),
            500, SOAP_CLI_FAULT, SOAP_CLI_FAULT, 2, "SOAP-ENV:Sender", "\"urn:m\":BadKey", "no key", nullptr},
        FaultCase{
            "12 receiver other prefix, two subcodes",
            fault12(
                "env",
                code12("env", "env:Receiver",
                       "<env:Subcode><env:Value>m:Db</env:Value><env:Subcode><env:Value>m:Lock</env:Value>"
                       "</env:Subcode></env:Subcode>") +
                    reason12("env", "busy")),
            500, SOAP_FAULT, SOAP_SVR_FAULT, 2, "SOAP-ENV:Receiver", "\"urn:m\":Db", "busy", nullptr},
        FaultCase{"12 without subcode",
                  fault12("env", code12("env", "env:Sender", "") + reason12("env", "r")), 500, SOAP_FAULT,
                  SOAP_CLI_FAULT, 2, "SOAP-ENV:Sender", nullptr, "r", nullptr}));

// Two-level subcodes read into two nested code records.
TEST(SchemaFaultChain, NestedSubcodes) {
    kvServiceHttpBindingProxy proxy(kvsoap::kInputMode);
    prepareProxy(proxy);
    std::istringstream in(httpAnswer(
        500,
        fault12("env",
                code12("env", "env:Receiver",
                       "<env:Subcode><env:Value>m:Db</env:Value><env:Subcode><env:Value>m:Lock</env:Value>"
                       "</env:Subcode></env:Subcode>") +
                    reason12("env", "busy"))));
    proxy.is = &in;
    _ns1__loginUserResponse resp;
    // The returned status is left aside here; the records the read built are what is examined.
    proxy.recv_loginUser(&resp);
    proxy.is = nullptr;
    ASSERT_NE(nullptr, proxy.fault);
    const SOAP_ENV__Code* code = proxy.fault->SOAP_ENV__Code;
    // Each level is asserted before the next one is dereferenced, so a chain that is too short
    // fails the test instead of crashing it.
    ASSERT_NE(nullptr, code);
    ASSERT_NE(nullptr, code->SOAP_ENV__Subcode);
    ASSERT_NE(nullptr, code->SOAP_ENV__Subcode->SOAP_ENV__Subcode);
    // The inner code is "m:Lock", and the prefix m comes back as its quoted namespace URI. The
    // subcode accessor in the table above reports only the outer code, Db.
    EXPECT_EQ("\"urn:m\":Lock", str(code->SOAP_ENV__Subcode->SOAP_ENV__Subcode->SOAP_ENV__Value));
    // The chain must end after the second level.
    EXPECT_EQ(nullptr, code->SOAP_ENV__Subcode->SOAP_ENV__Subcode->SOAP_ENV__Subcode);
    proxy.destroy();
}

// Answers that carry no fault at all.
TEST(SchemaFaultHttp, StatusWithoutFault) {
    // `bytes` is the raw answer, headers included, and `status` is both its HTTP status and the
    // result expected from the call.
    struct Row {
        std::string bytes;
        int status;
    } rows[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nnot found", 404},
        {"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n", 503},
        // An empty 200 answer fails with the status itself as the result.
        {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 0\r\n\r\n", 200},
    };
    for (const Row& row : rows) {
        // A fresh proxy for each row keeps the state of one answer from reaching the next.
        kvServiceHttpBindingProxy proxy(kvsoap::kInputMode);
        prepareProxy(proxy);
        std::istringstream in(row.bytes);
        proxy.is = &in;
        _ns1__loginUserResponse resp;
        EXPECT_EQ(row.status, proxy.recv_loginUser(&resp)) << row.bytes;
        // Without a fault to look at, classification must hand the HTTP status back unchanged.
        EXPECT_EQ(row.status, kvsoap::classifyFault(&proxy, row.status));
        proxy.is = nullptr;
        proxy.destroy();
    }
}

// Only SOAP_FAULT is open to being refined. Success, parse errors, end of input and HTTP statuses
// must pass through as they are, and SOAP_FAULT itself stays when there is no record, or no
// context, to refine it from.
TEST(SchemaFaultHttp, ClassifyLeavesOtherStatusesAlone) {
    kvServiceHttpBindingProxy proxy(kvsoap::kInputMode);
    for (int status : {SOAP_OK, SOAP_TAG_MISMATCH, SOAP_NO_TAG, SOAP_EOF, 404}) {
        EXPECT_EQ(status, kvsoap::classifyFault(&proxy, status));
    }
    EXPECT_EQ(SOAP_FAULT, kvsoap::classifyFault(&proxy, SOAP_FAULT));  // no fault record
    EXPECT_EQ(SOAP_FAULT, kvsoap::classifyFault(nullptr, SOAP_FAULT));
}

}  // namespace
