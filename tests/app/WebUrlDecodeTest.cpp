// The decoding of web links into their parameters, with the application's configuration
// naming the web host: one table of links whose Base64 payloads are written out below, each
// with the parameter text it encodes in its comment.
#include <gtest/gtest.h>

#include <QStringList>

#include "AppRig.h"
#include "WebUrlSupport.h"
#include "app/flow/WebUrlMeet.h"

namespace {

using weburltest::link;

// One link with all it must leave in the parameters. A row that is not usable still lists values,
// because a link can be decoded and then fail its check: room 0 with command 1 gives false, yet
// the command and the nickname "Ann" are kept.
struct DecodeCase {
    const char* what;
    QString link;
    bool usable;
    // -1 is the value after a reset and shows that nothing was decoded; 0 means that a payload was
    // decoded but had no cmd key.
    int cmd;
    const char* account;
    const char* accountPwd;
    // 0 stands both for a missing room and for one beyond the int range, such as 2147483648.
    int roomNum;
    QString nickname;
    const char* email;
    QStringList invitees;
};

// cmd=1;roomNum=7;nickname=Ann;email=ann@x.org
const char kJoin[] = "Y21kPTE7cm9vbU51bT03O25pY2tuYW1lPUFubjtlbWFpbD1hbm5AeC5vcmc=";

// Some rows depend on how the Base64 text ends. "UFubmE/" closes with the group "bmE/", which is
// "na?"; without its slash "bmE" still gives "na", hence "Anna". Keys are searched for in the
// whole text, so in "nickname=xemail=y;email=z" the first "email=" lies inside the nickname and
// yields "y". The host is compared with its case, so "Meet" is refused before any decoding.
const DecodeCase kCases[] = {
    {"bare", link(kJoin), true, 1, "", "", 7, "Ann", "ann@x.org", {}},
    {"in double quotes", "\"" + link(kJoin) + "\"", true, 1, "", "", 7, "Ann", "ann@x.org", {}},
    {"with one extra slash", link(kJoin) + "/", true, 1, "", "", 7, "Ann", "ann@x.org", {}},
    {"text before the marker is ignored",
     "open this: " + link(kJoin),
     true,
     1,
     "",
     "",
     7,
     "Ann",
     "ann@x.org",
     {}},
    {"the host differs in case",
     QStringLiteral("https://Meet.example.org/") + kJoin,
     false,
     -1,
     "",
     "",
     0,
     "",
     "",
     {}},
    {"no marker at all",
     QStringLiteral("https://meet.example.org") + kJoin,
     false,
     -1,
     "",
     "",
     0,
     "",
     "",
     {}},
    // cmd=1;roomNum=7;nickname="Ann"
    {"a quoted value loses its quotes",
     link("Y21kPTE7cm9vbU51bT03O25pY2tuYW1lPSJBbm4i"),
     true,
     1,
     "",
     "",
     7,
     "Ann",
     "",
     {}},
    // cmd=1;roomNum=7;nickname="A;nn"
    {"a quoted value is cut at its ';' and keeps its quote",
     link("Y21kPTE7cm9vbU51bT03O25pY2tuYW1lPSJBO25uIg=="),
     true,
     1,
     "",
     "",
     7,
     "\"A",
     "",
     {}},
    // cmd=1;roomNum=0;nickname=Ann
    {"command 1 with room 0",
     link("Y21kPTE7cm9vbU51bT0wO25pY2tuYW1lPUFubg=="),
     false,
     1,
     "",
     "",
     0,
     "Ann",
     "",
     {}},
    // account=bob@x.org;accountPwd=5EBE2294ECD0E0F08EAB7690D2A6EE69
    {"no cmd= is command 0",
     link("YWNjb3VudD1ib2JAeC5vcmc7YWNjb3VudFB3ZD01RUJFMjI5NEVDRDBFMEYwOEVBQjc2OTBEMkE2RUU2OQ=="),
     true,
     0,
     "bob@x.org",
     "5EBE2294ECD0E0F08EAB7690D2A6EE69",
     0,
     "",
     "",
     {}},
    // cmd=2;inviteEmail=a,,b
    {"two commas keep an empty invitee",
     link("Y21kPTI7aW52aXRlRW1haWw9YSwsYg=="),
     true,
     2,
     "",
     "",
     0,
     "",
     "",
     {"a", "", "b"}},
    // cmd=1;roomNum=2147483648;nickname=Ann
    {"a room above 2^31-1 is 0",
     link("Y21kPTE7cm9vbU51bT0yMTQ3NDgzNjQ4O25pY2tuYW1lPUFubg=="),
     false,
     1,
     "",
     "",
     0,
     "Ann",
     "",
     {}},
    // cmd=3;roomNum=2147483648;account=bob@x.org
    {"command 3 with that room",
     link("Y21kPTM7cm9vbU51bT0yMTQ3NDgzNjQ4O2FjY291bnQ9Ym9iQHgub3Jn"),
     false,
     3,
     "bob@x.org",
     "",
     0,
     "",
     "",
     {}},
    // cmd=3;roomNum=8;account=bob@x.org
    {"command 3 with room and account",
     link("Y21kPTM7cm9vbU51bT04O2FjY291bnQ9Ym9iQHgub3Jn"),
     true,
     3,
     "bob@x.org",
     "",
     8,
     "",
     "",
     {}},
    // cmd=1;roomNum=7;nickname=%E5%BC%A0%E4%BC%9F;email=a+b%40x.org%zz
    {"percent-decoded UTF-8; '+' and a stray '%' stay",
     link("Y21kPTE7cm9vbU51bT03O25pY2tuYW1lPSVFNSVCQyVBMCVFNCVCQyU5RjtlbWFpbD1hK2IlNDB4Lm9yZyV6eg=="),
     true,
     1,
     "",
     "",
     7,
     QStringLiteral("张伟"),
     "a+b@x.org%zz",
     {}},
    // cmd=1;roomNum=7;nickname=xemail=y;email=z
    {"a key inside another value is found there first",
     link("Y21kPTE7cm9vbU51bT03O25pY2tuYW1lPXhlbWFpbD15O2VtYWlsPXo="),
     true,
     1,
     "",
     "",
     7,
     "xemail=y",
     "y",
     {}},
    // cmd=4, without its closing "=" and with characters outside the alphabet
    {"Base64 without padding, stray characters skipped", link("Y21k*PT Q"), true, 4, "", "", 0, "", "", {}},
    // cmd=1;roomNum=7;nickname=Anna?  (its Base64 text ends in "/", which the link loses)
    {"a payload ending in '/' loses it",
     link("Y21kPTE7cm9vbU51bT03O25pY2tuYW1lPUFubmE/"),
     true,
     1,
     "",
     "",
     7,
     "Anna",
     "",
     {}},
    {"... unless the link adds one",
     link("Y21kPTE7cm9vbU51bT03O25pY2tuYW1lPUFubmE//"),
     true,
     1,
     "",
     "",
     7,
     "Anna?",
     "",
     {}},
    // cmd=2;account=bob@x.org;accountPwd=5EBE2294ECD0E0F08EAB7690D2A6EE69;inviteEmail=c@x.org,d@x.org
    {"host with account and invitees",
     link("Y21kPTI7YWNjb3VudD1ib2JAeC5vcmc7YWNjb3VudFB3ZD01RUJFMjI5NEVDRDBFMEYwOEVBQjc2OTBEMkE2RUU2OTtpbnZpdG"
          "VFbW"
          "FpbD1jQHgub3JnLGRAeC5vcmc="),
     true,
     2,
     "bob@x.org",
     "5EBE2294ECD0E0F08EAB7690D2A6EE69",
     0,
     "",
     "",
     {"c@x.org", "d@x.org"}},
    {"garbage decodes to no keys: command 0", link("bm90aGluZyBoZXJl"), true, 0, "", "", 0, "", "", {}},
};

class WebUrlDecode : public ::testing::Test {
protected:
    // The asserts are fatal, so if the application does not start or has no link object, gtest
    // skips the test body and the null pointer is not used.
    void SetUp() override {
        ASSERT_TRUE(rig.start());
        meet = rig.app().getWebUrlMeet();
        ASSERT_NE(meet, nullptr);
    }
    // The configuration has to name the web host before the application starts, since links are
    // recognised by that host.
    apptest::AppRig rig{weburltest::configWithHost()};
    WebUrlMeet* meet = nullptr;
};

TEST_F(WebUrlDecode, EachLinkDecodesToItsParameters) {
    for (const DecodeCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // A link refused for its host or marker leaves the parameters alone, so without this reset
        // such a row would show the values of the row before it instead of -1 and empty texts.
        meet->resetParam();
        EXPECT_EQ(meet->parseUrlPram(c.link), c.usable);
        const ST_URL_PARAM p = meet->getWebUrlParam();
        EXPECT_EQ(p.cmd, c.cmd);
        EXPECT_EQ(p.account, QString::fromUtf8(c.account));
        EXPECT_EQ(p.accountPwd, QString::fromUtf8(c.accountPwd));
        EXPECT_EQ(p.roomNum, c.roomNum);
        EXPECT_EQ(p.nickname, c.nickname);
        EXPECT_EQ(p.email, QString::fromUtf8(c.email));
        EXPECT_EQ(p.inviteEmails, c.invitees);
    }
}

// Two kinds of refusal differ in what they leave behind: a link that is not recognised changes
// nothing, while one that is decoded and then rejected replaces the earlier values.
TEST_F(WebUrlDecode, ALinkWithoutTheMarkerKeepsThePreviousParameters) {
    ASSERT_TRUE(meet->parseUrlPram(link(kJoin)));
    EXPECT_FALSE(meet->parseUrlPram(QStringLiteral("https://other.example.org/") + kJoin));
    EXPECT_EQ(meet->getWebUrlParam().nickname, "Ann");
    // A link that fails its check after the marker holds its own values.
    // cmd=1;roomNum=0;nickname=Ann
    EXPECT_FALSE(meet->parseUrlPram(link("Y21kPTE7cm9vbU51bT0wO25pY2tuYW1lPUFubg==")));
    EXPECT_EQ(meet->getWebUrlParam().email, "");
    meet->resetParam();
    EXPECT_EQ(meet->getWebUrlParam().cmd, -1);
}

// One call of SplitCmd. The value is passed in and out, so the text before the call matters: a
// missing key must leave "x" as it was, while a key with nothing after it must turn "x" into an
// empty text.
struct SplitCase {
    const char* text;
    const char* key;
    const char* before;  // the value before the call
    const char* after;
};

TEST(WebUrlSplit, SplitCmdTakesTheFirstKeyUpToTheSeparator) {
    // The key is matched as plain text: "b=" in "ab=1;b=2" is found at index 1, inside "ab=", and
    // gives "1". Quotes go only when the value both begins and ends with one, so "\"q\"" becomes
    // "q" but "\"q" keeps its quote.
    const SplitCase cases[] = {
        {"a=1;b=2", "b=", "x", "2"}, {"a=1;b=2", "c=", "x", "x"},   // missing: unchanged
        {"a=1;b=", "b=", "x", ""},   {"ab=1;b=2", "b=", "x", "1"},  // anywhere, not only at a pair's start
        {"a=\"q\"", "a=", "", "q"},  {"a=\"", "a=", "", ""},  // one quote both begins and ends the value
        {"a=\"q", "a=", "", "\"q"},  {"a=1;a=2", "a=", "", "1"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.key);
        QString value = QString::fromUtf8(c.before);
        // SplitCmd is static and works on its arguments alone, so these cases run without an
        // application, unlike the tests on the fixture above.
        WebUrlMeet::SplitCmd(QString::fromUtf8(c.text), QString::fromUtf8(c.key), ';', value);
        EXPECT_EQ(value, QString::fromUtf8(c.after));
    }
}

}  // namespace
