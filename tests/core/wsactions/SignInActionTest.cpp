// Sign-in with the account of the login settings and with a Google or Facebook account,
// against the scripted HTTP peer (captured requests, chosen answers) and the spyne service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/actions/WebActionSupport.h"
#include "webservice/ScriptedHttpPeer.h"
#include "webservice/SoapTestSupport.h"
#include "webservice/SpynePeer.h"
#include "core/wsactions/WebActionTestSupport.h"

using namespace kvtest;

namespace {

const char kKey[] = "6B3F9E21C04D4A7B8E5D2C19F7A06B34";  // the default application key

std::string field(const std::map<std::string, std::string>& fields, const std::string& name) {
    auto it = fields.find(name);
    return it != fields.end() ? it->second : "<absent>";
}

std::string unquote(const std::string& json) {
    return json.size() >= 2 && json.front() == '"' ? json.substr(1, json.size() - 2) : json;
}

class SpyneSignInTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = new SpynePeer; }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(peer_->ready()) << peer_->log(); }
    static SpynePeer* peer_;
};
SpynePeer* SpyneSignInTest::peer_ = nullptr;

// The request that the own-account sign-in sends, captured byte for byte: which password is
// hashed (cross-checked with Python's hashlib), which is sent as given, and where the login
// name and a plain password are cut.
TEST(OwnSignInRequest, PasswordAndNameAsTheSettingsSay) {
    ScriptedHttpPeer peer;
    ASSERT_TRUE(peer.ready());
    peer.script({loginAnswer()});
    ActionFixture f(peer.endpoint());

    const std::string sixtyTwo(62, 'x');
    const std::string nameAt126(126, 'a');
    struct Row {
        const char* what;
        int32_t accountType;
        int8_t md5;
        std::string password;
        std::string name;
        std::string sentPassword;  // empty: Python's MD5 of `password`
        std::string sentName;
    } rows[] = {
        {"service account with MD5", 1, 1, "pa%ss w\xc3\xb6rd", nameAt126 + "\xe4\xbc\x9a", "", nameAt126},
        {"MD5 switched off", 1, 0, "pa%ss w\xc3\xb6rd", "ada@example.com", "pa%ss w\xc3\xb6rd",
         "ada@example.com"},
        {"another account type", 2, 1, "100%", "ada@example.com", "100%", "ada@example.com"},
        {"plain password cut before the character at byte 63", 2, 0, sixtyTwo + "\xc3\xa9tail", "n", sixtyTwo,
         "n"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        f.editLogin([&](LoginParam& p) {
            p.AccountType = row.accountType;
            p.IsNeedMD5Encode = row.md5;
            p.UserPwd = row.password;
            p.LastUserName = wide(row.name);
        });
        ASSERT_TRUE(f.loginAction.Excute());
        ASSERT_EQ(0, f.result(++n).result);
        ASSERT_TRUE(peer.waitForRequests(n));
        const std::string body = splitRequest(peer.request(n)).second;
        const std::string expected =
            row.sentPassword.empty() ? pythonMd5Upper(row.password) : row.sentPassword;
        if (row.sentPassword.empty()) {
            ASSERT_EQ(32u, expected.size()) << expected;
        }
        EXPECT_EQ(expected, requestMember(body, "password").value_or("<nil>"));
        EXPECT_EQ(row.sentName, requestMember(body, "loginName").value_or("<nil>"));
        EXPECT_EQ("1", requestMember(body, "type").value_or("<nil>"));
        EXPECT_EQ(kKey, requestMember(body, "venderSign").value_or("<nil>"));
    }
}

// A successful sign-in stores its results on the main thread only, after the report: the
// web-login flag, the key code (container and meeting record), the display name, both user
// ids and the file server with the login to the account's own library.
TEST_F(SpyneSignInTest, OwnAccountSuccessReachesTheContainerOnTheMainThread) {
    ActionFixture f(peer_->endpoint());
    f.editLogin([](LoginParam& p) {
        p.LastUserName = L"ada@example.com";
        p.UserPwd = "secret";
        p.UserNameList = {L"ada@example.com", L"bob@example.com"};
        p.SavePwd = 0;
        p.AutoLogin = 0;
    });
    ASSERT_TRUE(f.loginAction.Excute());
    const Reported r = f.result(1);
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(1u, r.type);
    EXPECT_NE(f.main.id(), r.thread);             // reported on the runner's worker
    EXPECT_TRUE(f.container->changes().empty());  // nothing stored from there

    f.main.drain();
    EXPECT_EQ((std::vector<std::string>{"SetWebLogin(1)", "SetKeyCode(KEY-6B3F)", "GetUserManager",
                                        "GetRoomSrvInfo", "InitFileManagerComponent()",
                                        "LoginFileServer(99999999)"}),
              f.container->changes());
    EXPECT_TRUE(f.container->IsWebLogin());
    EXPECT_EQ("KEY-6B3F", f.container->keyCode());
    EXPECT_EQ(15u, f.container->localUserId());
    // The document library of the account itself, on the service's file server.
    EXPECT_EQ((std::vector<std::string>{"FileManager.Logout()",
                                        "FileManager.Login(3,127.0.0.1:1089,1,99999999,1,,ada@example.com,"
                                        "secret,,FileSvrProcessor)"}),
              f.factory.log.only("FileManager.Log"));
    EXPECT_TRUE(f.factory.frameLog.hasLine("Start login webservice\r\n"));
    EXPECT_TRUE(f.container->onlyOn(f.main.id()));
    EXPECT_EQ("127.0.0.1:1089", f.container->servers().FileSrvAddrLink);
    EXPECT_EQ(3, f.container->servers().FileSrvAppID);
    EXPECT_EQ(15u, f.container->accountUserId());
    EXPECT_EQ(L"KEY-6B3F", f.addMeeting().KeyCode);
    const LoginParam login = f.login();
    EXPECT_EQ(L"KEY-6B3F", login.KeyCode);
    EXPECT_EQ(L"ada@example.com", login.DisplayName);
    // The own-account sign-in leaves the remembered accounts as the facade wrote them.
    EXPECT_EQ(2u, login.UserNameList.size());
    EXPECT_EQ(0, login.SavePwd);
    EXPECT_EQ(0, login.AutoLogin);
}

// What each reply is reported as: the SOAP status shifted left by 16 bits, or the service's
// code (low 16 bits); a reply that lacks what the sign-in needs is a failure, never success.
// Nothing is stored for any of them.
TEST(OwnSignInResult, ComposedFromStatusAndCode) {
    const std::string fullOut =
        "<r:displayName>Ada</r:displayName><r:keyCode>K</r:keyCode><r:serviceAddrs>h:1</r:serviceAddrs>"
        "<r:serviceAppId>3</r:serviceAppId>";
    struct Row {
        const char* what;
        ScriptedAnswer answer;
        int32_t result;
        int requests;
    } rows[] = {
        {"service code 7", xmlAnswer(soapOut("loginUser", "<r:code>7</r:code>")), 7, 1},
        {"service code beyond 16 bits", xmlAnswer(soapOut("loginUser", "<r:code>65543</r:code>")), 7, 1},
        {"HTTP 503 on every try", xmlAnswer("", "HTTP/1.1 503 Service Unavailable"), 503 << 16, 3},
        {"SOAP Fault Server on every try", faultAnswer("s:Server"), 2 << 16, 3},
        {"no out", xmlAnswer(envelope11("<k:loginUserResponse/>")), int32_t(0x80004005), 1},
        {"success without userId", xmlAnswer(soapOut("loginUser", "<r:code>0</r:code>" + fullOut)),
         int32_t(0x80004005), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedHttpPeer peer;
        ASSERT_TRUE(peer.ready());
        peer.script({row.answer});
        ActionFixture f(peer.endpoint());
        ASSERT_TRUE(f.loginAction.Excute());
        EXPECT_EQ(row.result, f.result(1).result);
        EXPECT_EQ(row.requests, peer.requestCount());
        f.main.drain();
        EXPECT_TRUE(f.container->changes().empty());
    }

    // A service nobody listens on: connect failure 28 on every try.
    ActionFixture f("http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/kvmeetingApi/kvService");
    ASSERT_TRUE(f.loginAction.Excute());
    EXPECT_EQ(1835008, f.result(1).result);
}

// A success that cannot be stored is reported as a failure: the container went away before
// the reply, or nothing carries work to the main thread.
TEST(OwnSignInResult, SuccessWithoutContainerOrMainThreadIsAFailure) {
    ScriptedHttpPeer peer;
    ASSERT_TRUE(peer.ready());
    ScriptedAnswer slow = loginAnswer();
    slow.delayMs = 300;
    peer.script({slow});

    ActionFixture f(peer.endpoint());
    ASSERT_TRUE(f.loginAction.Excute());
    f.loginAction.SetDataContainer(nullptr);
    EXPECT_EQ(int32_t(0x80004005), f.result(1).result);

    f.loginAction.SetDataContainer(f.container.get());
    ASSERT_TRUE(f.loginAction.Excute());
    platform::setMainThreadPost(nullptr);
    EXPECT_EQ(int32_t(0x80004005), f.result(2).result);
    EXPECT_EQ(0, f.main.drain());
    EXPECT_TRUE(f.container->changes().empty());

    // Without runner or container nothing is sent at all.
    CLoginWebServiceAction bare;
    EXPECT_FALSE(bare.Excute());
    bare.SetWebService(f.service.get());
    EXPECT_FALSE(bare.Excute());
}

// Google or Facebook: the service sees syncThirdUser3 with the provider's account, then
// loginUser with the service account it handed out (the spyne service accepts only that
// password). The account becomes the remembered one; its password is kept only in the
// credential store, never in config.xml.
TEST_F(SpyneSignInTest, ThirdPartySignInSyncsThenLogsIn) {
    ActionFixture f(peer_->endpoint());
    const size_t before = peer_->journal().size();
    f.thirdLoginAction.SetThirdLoginParam(L"ana.lima@gmail.com", L"Ana", L"Lima", L"google", L"Portugal",
                                          L"10.1.2.3");
    f.thirdLoginAction.SetAccountType(2);
    ASSERT_TRUE(f.thirdLoginAction.Excute());
    const Reported r = f.result(1);
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(1u, r.type);

    const std::vector<std::string> journal = peer_->journal();
    ASSERT_EQ(before + 2, journal.size());
    const auto sync = journalFields(journal[before]);
    const auto login = journalFields(journal[before + 1]);
    EXPECT_EQ("syncThirdUser3", field(sync, "op"));
    EXPECT_EQ(jsonString("ana.lima@gmail.com"), field(sync, "userName"));
    EXPECT_EQ(jsonString("Ana"), field(sync, "firstName"));
    EXPECT_EQ(jsonString("Lima"), field(sync, "lastName"));
    EXPECT_EQ(jsonString("google"), field(sync, "type"));
    EXPECT_EQ(jsonString("Portugal"), field(sync, "country"));
    EXPECT_EQ(jsonString("10.1.2.3"), field(sync, "ip"));
    EXPECT_EQ(jsonString(kKey), field(sync, "venderSign"));
    EXPECT_EQ("loginUser", field(login, "op"));
    EXPECT_EQ(0u, unquote(field(login, "loginName")).rfind("tp_", 0));
    EXPECT_EQ(jsonString("1"), field(login, "type"));
    const std::string password = unquote(field(login, "password"));
    EXPECT_EQ(16u, password.size());

    f.main.drain();
    EXPECT_TRUE(f.container->onlyOn(f.main.id()));
    const std::vector<std::string> changes = f.container->changes();
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ("SetKeyCode(KEY-6B3F)", changes[0]);
    EXPECT_EQ("SetWebLogin(1)", changes[1]);
    EXPECT_EQ("LoginFileServer(99999999)", changes.back());
    const LoginParam stored = f.login();
    EXPECT_EQ(std::vector<std::wstring>{L"ana.lima@gmail.com"}, stored.UserNameList);
    EXPECT_EQ(L"ana.lima@gmail.com", stored.LastUserName);
    EXPECT_EQ(L"Ana Lima", stored.DisplayName);
    EXPECT_EQ(2, stored.AccountType);
    EXPECT_EQ(1, stored.SavePwd);
    EXPECT_EQ(1, stored.AutoLogin);
    std::string kept;
    ASSERT_TRUE(f.conf.store().get("Login", "UserPwd", kept));
    EXPECT_EQ(password, kept);
    const std::string file = f.conf.configFile();
    EXPECT_NE(std::string::npos, file.find("ana.lima@gmail.com"));
    EXPECT_EQ(std::string::npos, file.find(password));
}

// Every way the Google or Facebook sign-in fails, with the requests the service saw: a SOAP
// failure of either request and a failed account lookup give -1, a refused login its code.
TEST(ThirdPartySignInResult, EveryFailure) {
    const ScriptedAnswer synced = xmlAnswer(soapOut(
        "syncThirdUser3", "<r:code>0</r:code><r:password>pw-1</r:password><r:userName>svc-1</r:userName>"));
    const ScriptedAnswer loggedIn = loginAnswer();
    const ScriptedAnswer unavailable = xmlAnswer("", "HTTP/1.1 503 Service Unavailable");
    struct Row {
        const char* what;
        std::vector<ScriptedAnswer> answers;
        int32_t result;
        std::vector<std::string> operations;  // what the service received, in order
    } rows[] = {
        {"account lookup fails at the SOAP level",
         {faultAnswer("s:Server")},
         -1,
         {"syncThirdUser3", "syncThirdUser3", "syncThirdUser3"}},
        {"account lookup refused",
         {xmlAnswer(soapOut("syncThirdUser3", "<r:code>5</r:code>"))},
         -1,
         {"syncThirdUser3"}},
        {"account lookup without the account's name",
         {xmlAnswer(soapOut("syncThirdUser3", "<r:code>0</r:code><r:password>pw</r:password>"))},
         -1,
         {"syncThirdUser3"}},
        {"login fails at the SOAP level",
         {synced, unavailable},
         -1,
         {"syncThirdUser3", "loginUser", "loginUser", "loginUser"}},
        {"login refused",
         {synced, xmlAnswer(soapOut("loginUser", "<r:code>7</r:code>"))},
         7,
         {"syncThirdUser3", "loginUser"}},
        {"login without keyCode",
         {synced, xmlAnswer(soapOut("loginUser", "<r:code>0</r:code><r:userId>4</r:userId>"))},
         int32_t(0x80004005),
         {"syncThirdUser3", "loginUser"}},
        {"success", {synced, loggedIn}, 0, {"syncThirdUser3", "loginUser"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedHttpPeer peer;
        ASSERT_TRUE(peer.ready());
        peer.script(row.answers);
        ActionFixture f(peer.endpoint());
        f.thirdLoginAction.SetThirdLoginParam(L"ana@gmail.com", L"Ana", L"Lima", L"google", L"PT", L"");
        f.thirdLoginAction.SetAccountType(2);
        ASSERT_TRUE(f.thirdLoginAction.Excute());
        EXPECT_EQ(row.result, f.result(1).result);
        ASSERT_TRUE(peer.waitForRequests(int(row.operations.size())));
        std::vector<std::string> seen;
        for (int i = 1; i <= peer.requestCount(); ++i) {
            const std::string body = bodyOf(peer.request(i));
            seen.push_back(body.substr(body.find("<ns1:") + 5, body.find_first_of(" >", body.find("<ns1:")) -
                                                                   body.find("<ns1:") - 5));
        }
        EXPECT_EQ(row.operations, seen);
        if (row.operations.size() == 2 && row.result != -1) {
            // The login uses the account the lookup returned, with its password as given.
            const std::string login = bodyOf(peer.request(2));
            EXPECT_EQ("svc-1", requestMember(login, "loginName").value_or("<nil>"));
            EXPECT_EQ("pw-1", requestMember(login, "password").value_or("<nil>"));
            EXPECT_EQ("1", requestMember(login, "type").value_or("<nil>"));
        }
        f.main.drain();
        EXPECT_EQ(row.result == 0, !f.container->changes().empty());
        EXPECT_EQ(1u, f.receiver.results().size());
    }
}

}  // namespace
