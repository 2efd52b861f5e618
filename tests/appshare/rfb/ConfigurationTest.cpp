// Parameters and configurations: the command-line items, each kind's text rules, immutability,
// assignment, the listing, and the subsystem's table of parameters in the global configuration.
#include "appshare/rdr/Exception.h"
#include "appshare/rfb/params/Configuration.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/rfb/params/util.h"
#include "appshare/support/RecordingLogger.h"
#include "appshare/support/ThrownText.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

namespace {

using rfb::Configuration;

// getValueStr hands over a string that the caller frees with strFree. A null result is turned into
// "(none)" so that a missing text differs from an empty one.
std::string valueOf(const rfb::VoidParameter* p) {
    char* text = p->getValueStr();
    const std::string s = text ? text : "(none)";
    rfb::strFree(text);
    return s;
}

// Same ownership as in valueOf. The null case does occur: an alias has no default text, and
// strFree is then called with null.
std::string defaultOf(const rfb::VoidParameter* p) {
    char* text = p->getDefaultStr();
    const std::string s = text ? text : "(none)";
    rfb::strFree(text);
    return s;
}

using kvtest::thrownText;

// A configuration of its own with parameters named like some of the subsystem's.
class ConfigurationItems : public ::testing::Test {
protected:
    // Declared before the parameters, which are given its address: members are constructed in
    // order and destroyed in reverse, so the configuration outlives them.
    Configuration conf{"Test"};
    rfb::BoolParameter acceptCutText{"AcceptCutText", "bool", false, &conf};
    // The range covers every int, so no number is refused here; idleTimeout below starts at 0 and
    // refuses negative ones.
    rfb::IntParameter zlibLevel{"ZlibLevel", "int", 9, INT_MIN, INT_MAX, &conf};
    rfb::IntParameter idleTimeout{"IdleTimeout", "ranged int", 3600, 0, INT_MAX, &conf};
    rfb::StringParameter securityTypes{"SecurityTypes", "string", "VncAuth", &conf};
    // The length is passed separately, since binary data may contain zero bytes and does not end
    // at one.
    rfb::BinaryParameter password{"Password", "binary", "\x01\x02", 2, &conf};
    kvtest::RecordingLogger log;
};

TEST_F(ConfigurationItems, CommandLineItems) {
    // Listening starts before the first item is set, so that the messages checked at the end are
    // recorded.
    log.listen("Config");
    // In each row, result is what set returns, and value is the parameter's text afterwards. A
    // null param marks an item that names no parameter, for which there is no value to compare.
    struct Case {
        const char* item;
        bool result;
        const rfb::VoidParameter* param;
        const char* value;
    } cases[] = {
        {"-AcceptCutText", true, &acceptCutText, "1"},
        {"--AcceptCutText=0", true, &acceptCutText, "0"},
        {"AcceptCutText", false, &acceptCutText, "0"},
        {"AcceptCutText=", true, &acceptCutText, "1"},
        {"AcceptCutText=maybe", false, &acceptCutText, "1"},
        {"acceptcuttext=OFF", true, &acceptCutText, "0"},
        {"zliblevel=5", true, &zlibLevel, "5"},
        {"-ZlibLevel", false, &zlibLevel, "5"},
        {"ZlibLevel=abc", true, &zlibLevel, "0"},
        {"ZlibLevel=99999999999", true, &zlibLevel, "2147483647"},
        {"IdleTimeout=-1", false, &idleTimeout, "3600"},
        {"IdleTimeout=0", true, &idleTimeout, "0"},
        {"SecurityTypes=None,VncAuth", true, &securityTypes, "None,VncAuth"},
        {"Password=0a1", false, &password, ""},
        {"Password=0aFF", true, &password, "0aff"},
        {"Password=zz", false, &password, ""},
        {"NoSuch=1", false, nullptr, nullptr},
        {"-NoSuch", false, nullptr, nullptr},
        {"ZlibLevelX=1", false, nullptr, nullptr},
    };
    // The rows share one configuration and build on each other, so their order matters:
    // "AcceptCutText" without a dash is refused and still shows the 0 set by the row before it. A
    // bare name needs a dash and a bool parameter, so "-ZlibLevel" fails and leaves 5. For ints,
    // "abc" reads as 0 and 99999999999 is held at 2147483647. A refused int or bool keeps its
    // value, whereas a refused binary text leaves the password empty, its default bytes gone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(conf.set(c.item), c.result);
        if (c.param) {
            EXPECT_EQ(valueOf(c.param), c.value);
        }
    }
    EXPECT_TRUE(log.has("Config: Bool parameter AcceptCutText: invalid value 'maybe'"));
    EXPECT_TRUE(log.has("Config: set AcceptCutText(Bool) to 0(0)"));
    EXPECT_TRUE(log.has("Config: set IdleTimeout(Int) to -1"));  // logged before the range check
    EXPECT_TRUE(log.has("Config: set Password(Binary)"));
    // For a binary parameter the message names the parameter without its value, so the digits
    // passed in the item must not turn up in any line.
    for (const std::string& line : log.lines) EXPECT_EQ(line.find("0aFF"), std::string::npos) << line;
}

TEST_F(ConfigurationItems, ImmutableParametersAcceptAndKeep) {
    // The third argument freezes the parameter once the value is set. Later sets report success
    // but change nothing, so a true result does not prove that the value was taken.
    EXPECT_TRUE(conf.set("ZlibLevel", "7", true));
    EXPECT_TRUE(conf.set("ZlibLevel=1"));
    EXPECT_TRUE(zlibLevel.setParam(2));
    EXPECT_EQ(int(zlibLevel), 7);

    // The bare-flag form can freeze as well: the flag is held at 1, and neither a "name=value"
    // item nor a direct setParam turns it off.
    EXPECT_TRUE(conf.set("-AcceptCutText", true));
    EXPECT_TRUE(conf.set("AcceptCutText=0"));
    acceptCutText.setParam(false);
    EXPECT_TRUE(bool(acceptCutText));

    // Freezing without setting a value keeps the current one, which is still the default here.
    securityTypes.setImmutable();
    EXPECT_TRUE(securityTypes.setParam("None"));
    EXPECT_EQ(valueOf(&securityTypes), "VncAuth");

    // A failed set does not freeze.
    EXPECT_FALSE(conf.set("IdleTimeout", "-5", true));
    EXPECT_TRUE(conf.set("IdleTimeout=5"));
    EXPECT_EQ(int(idleTimeout), 5);
}

TEST_F(ConfigurationItems, StringAndBinaryKinds) {
    // A null is refused by an exception and not by a false result, unlike a value that is out of
    // range.
    EXPECT_EQ(thrownText([&] { securityTypes.setParam(static_cast<const char*>(nullptr)); }),
              "setParam(<null>) not allowed");
    // The constructor reports a null default on stderr as well as throwing, so the output is
    // captured around it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(thrownText([&] { rfb::StringParameter bad("Bad", "no default", nullptr, &conf); }),
              "Default value <null> not allowed");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Default value <null> for Bad not allowed\n");
    // Since the constructor threw, no object exists at that address any more; an entry left in the
    // list would be a dangling pointer for every later lookup.
    EXPECT_EQ(conf.get("Bad"), nullptr);  // the refused parameter left the list

    // Binary values are shown as two hex digits a byte, so the default bytes 1 and 2 read "0102".
    EXPECT_EQ(defaultOf(&password), "0102");
    password.setParam("\xaa\xbb\xcc", 3);
    void* data = nullptr;
    int len = 0;
    // getData hands out an array that the caller deletes as char[], after casting it back from
    // void*.
    password.getData(&data, &len);
    ASSERT_EQ(len, 3);
    EXPECT_EQ(static_cast<unsigned char*>(data)[2], 0xcc);
    delete[] static_cast<char*>(data);
    // Null with length 0 is a valid way to empty a binary parameter, unlike null for a string.
    // getData then gives a null pointer and length 0, replacing the stale pointer left in data,
    // and there is nothing to delete.
    password.setParam(nullptr, 0);
    password.getData(&data, &len);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(valueOf(&password), "");
}

TEST(Configuration, AliasesForwardAndBareFlagsStayInTheirConfiguration) {
    Configuration group("Group");
    // Naming group here makes the new configuration its successor: a lookup that fails in group
    // goes on to this one.
    Configuration later("Later", &group);
    rfb::BoolParameter flag("Flag", "a flag in the later configuration", false, &later);
    // The alias lives in group while its target lives in the successor, so the two kinds of search
    // can be told apart below.
    rfb::AliasParameter alias("F", "another name for Flag", &flag, &group);

    // The lookup ignores case: "flag" finds "Flag".
    EXPECT_EQ(group.get("flag"), &flag);  // found in the successor
    EXPECT_FALSE(group.set("-Flag"));     // a bare flag is searched here only
    // The same bare flag succeeds when the configuration that holds the parameter is asked
    // directly.
    EXPECT_TRUE(later.set("-Flag"));
    EXPECT_TRUE(group.set("Flag=0"));  // "name=value" goes on to the successors
    EXPECT_FALSE(bool(flag));

    // The alias answers isBool for its target, which is what lets the bare "-F" work. It is found
    // in group itself, so the flag in the successor can be switched on from there after "-Flag"
    // was refused.
    EXPECT_TRUE(alias.isBool());
    EXPECT_TRUE(group.set("-F"));
    EXPECT_TRUE(bool(flag));
    EXPECT_EQ(valueOf(&alias), "1");
    // The value is forwarded to the target but the default is not: getDefaultStr returns null for
    // an alias.
    EXPECT_EQ(defaultOf(&alias), "(none)");
}

// The source names differ from the destination's in case, "level" and "NAME", to show that
// parameters are matched without regard to it.
TEST(Configuration, AssignmentCopiesValuesByNameAndClearsImmutability) {
    Configuration dst("Dst");
    rfb::IntParameter level("Level", "", 1, INT_MIN, INT_MAX, &dst);
    rfb::StringParameter name("Name", "", "a", &dst);
    rfb::BoolParameter onlyHere("OnlyHere", "", true, &dst);
    Configuration src("Src");
    rfb::IntParameter srcLevel("level", "", 42, INT_MIN, INT_MAX, &src);
    rfb::StringParameter srcName("NAME", "", "b", &src);
    level.setImmutable();

    // The frozen level still takes 42, so assignment is not held back by immutability as setParam
    // is. A parameter that the source lacks, onlyHere, keeps its value.
    dst = src;
    EXPECT_EQ(int(level), 42);
    EXPECT_EQ(valueOf(&name), "b");
    EXPECT_TRUE(bool(onlyHere));
}

TEST(Configuration, ListWrapsDescriptionsAndDefaults) {
    Configuration conf("Test");
    rfb::IntParameter level("Level", "How much to say", 3, INT_MIN, INT_MAX, &conf);
    rfb::BoolParameter verbose("Verbose", "Write every message, even the ones that nobody reads", false,
                               &conf);
    testing::internal::CaptureStderr();
    // The text starts after column 14, and each word counts with the space before it. For Verbose,
    // "Write every message, even" ends at 14 + 6 + 6 + 9 + 5 = 40, which still fits; on the next
    // line "reads" would end at 41 and moves down. For Level, the words end at 30 and the default
    // would end at 42, so it gets a line of its own.
    conf.list(40, 10);
    // Newest first; "  " and the name in 10 columns, " -", then the words; a word or the
    // default that would end past column 40 moves to a new line indented by 14.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Test Parameters:\n"
              "  Verbose    - Write every message, even\n"
              "               the ones that nobody\n"
              "               reads (default=0)\n"
              "  Level      - How much to say\n"
              "               (default=3)\n");
}

TEST(StringHelpers, SplitCopyContains) {
    struct Case {
        const char* text;
        bool fromEnd;
        bool found;
        const char* first;
        const char* second;
    } cases[] = {
        {"a:b:c", false, true, "a", "b:c"},    {"a:b:c", true, true, "a:b", "c"},
        {"abc", false, false, "abc", nullptr}, {":x", false, true, "", "x"},
        {"x:", true, true, "x", ""},
    };
    // From the end, the split is made at the last separator, so "a:b:c" gives "a:b" and "c".
    // Without a separator, the whole text goes to the first output and the second becomes null,
    // not empty; EXPECT_STREQ accepts null when both sides are null.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.fromEnd ? " from end" : ""));
        // The outputs begin with strings of their own, which the call has to replace even when no
        // separator is found.
        char* first = rfb::strDup("old1");
        char* second = rfb::strDup("old2");
        EXPECT_EQ(rfb::strSplit(c.text, ':', &first, &second, c.fromEnd), c.found);
        EXPECT_STREQ(first, c.first);
        EXPECT_STREQ(second, c.second);
        rfb::strFree(first);
        rfb::strFree(second);
    }
    // The text may come in through one of the outputs.
    char* rest = rfb::strDup("k:v");
    char* key = nullptr;
    // rest is both the text and the second output, so the two parts must be copied before the old
    // string is released.
    EXPECT_TRUE(rfb::strSplit(rest, ':', &key, &rest));
    EXPECT_STREQ(key, "k");
    EXPECT_STREQ(rest, "v");
    rfb::strFree(key);
    rfb::strFree(rest);

    char buf[4];
    // The size includes the terminating zero, so a buffer of 4 takes three characters. A null
    // source, as in the next call, gives an empty string.
    rfb::strCopy(buf, "abcdef", 4);
    EXPECT_STREQ(buf, "abc");
    rfb::strCopy(buf, nullptr, 4);
    EXPECT_STREQ(buf, "");
    EXPECT_TRUE(rfb::strContains("a,b", ','));
    EXPECT_FALSE(rfb::strContains("ab", ','));
    // Null is passed through and does not become an empty string.
    EXPECT_EQ(rfb::strDup(nullptr), nullptr);
}

TEST(ServerParameters, TheGlobalConfigurationHoldsTheTable) {
    using namespace rfb::params;
    enum Kind { Log, KeyMap, String, Binary, Int, Bool };
    // def is the expected text of both the default and the current value: ints in decimal, bools
    // as "1" or "0".
    struct Row {
        const rfb::VoidParameter* param;
        const char* name;
        Kind kind;
        const char* def;
        const char* description;
    } rows[] = {
        {&log, "Log", Log, "",
         "Specifies which log output should be directed to which target logger, and the level of output to "
         "log. Format is <log>:<target>:<level>[, ...]."},
        {&remapKeys, "RemapKeys", KeyMap, "",
         "Comma-separated list of incoming keysyms to remap.  Mappings are expressed as two hex values, "
         "prefixed by 0x, and separated by ->"},
        {&securityTypes, "SecurityTypes", String, "VncAuth",
         "Specify which security scheme to use for incoming connections (None, VncAuth)"},
        {&reverseSecurityTypes, "ReverseSecurityTypes", String, "None",
         "Specify encryption scheme to use for reverse connections (None)"},
        {&passwordFile, "PasswordFile", String, "", "Password file for VNC authentication"},
        {&password, "Password", Binary, "",
         "Obfuscated binary encoding of the password which clients must supply to access the server"},
        {&blacklistThreshold, "BlacklistThreshold", Int, "5",
         "The number of unauthenticated connection attempts allowed from any individual host before that "
         "host is black-listed"},
        {&blacklistTimeout, "BlacklistTimeout", Int, "10",
         "The initial timeout applied when a host is first black-listed.  The host cannot re-attempt a "
         "connection until the timeout expires."},
        {&idleTimeout, "IdleTimeout", Int, "3600",
         "The number of seconds after which an idle VNC connection will be dropped (zero means no timeout)"},
        {&clientWaitTimeMillis, "ClientWaitTimeMillis", Int, "20000",
         "The number of milliseconds to wait for a client which is no longer responding"},
        {&compareFB, "CompareFB", Bool, "1",
         "Perform pixel comparison on framebuffer to reduce unnecessary updates"},
        {&protocol3_3, "Protocol3.3", Bool, "0",
         "Always use protocol version 3.3 for backwards compatibility with badly-behaved clients"},
        {&alwaysShared, "AlwaysShared", Bool, "0",
         "Always treat incoming connections as shared, regardless of the client-specified setting"},
        {&neverShared, "NeverShared", Bool, "0",
         "Never treat incoming connections as shared, regardless of the client-specified setting"},
        {&disconnectClients, "DisconnectClients", Bool, "1",
         "Disconnect existing clients if an incoming connection is non-shared. If combined with "
         "NeverShared then new connections will be refused while there is a client active"},
        {&acceptKeyEvents, "AcceptKeyEvents", Bool, "1", "Accept key press and release events from clients."},
        {&acceptPointerEvents, "AcceptPointerEvents", Bool, "1",
         "Accept pointer press and release events from clients."},
        {&acceptCutText, "AcceptCutText", Bool, "1", "Accept clipboard updates from clients."},
        {&sendCutText, "SendCutText", Bool, "1", "Send clipboard changes to clients."},
        {&queryConnect, "QueryConnect", Bool, "0",
         "Prompt the local user to accept or reject incoming connections."},
        {&maxCutText, "MaxCutText", Int, "262144",
         "Maximum permitted length of an incoming clipboard update"},
        {&zlibLevel, "ZlibLevel", Int, "9", "Zlib compression level"},
        {&codecID, "codecID", Int, "3", "codecID"},
        {&qualityLevel, "qualityLevel", Int, "35", "qualityLevel"},
        {&forceKeyFrame, "forceKeyFrame", Bool, "0", "forceKeyFrame"},
    };
    // A parameter added to the table needs a row here and this number raised.
    ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), 25u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Pointers are compared, so the name must lead to this very object and not to another
        // parameter of the same name.
        EXPECT_EQ(Configuration::global()->get(r.name), r.param);
        EXPECT_STREQ(r.param->getName(), r.name);
        EXPECT_STREQ(r.param->getDescription(), r.description);
        EXPECT_EQ(defaultOf(r.param), r.def);
        // The current value must still be the default. The parameters are global, so a test that
        // changes one in the same process has to put it back, as the blacklist tests do when they
        // end.
        EXPECT_EQ(valueOf(r.param), r.def);
        // A log or key map parameter could also pass as a string parameter, so the String kind
        // asks in addition that the casts to those two fail.
        const bool kindMatches = (r.kind == Log && dynamic_cast<const rfb::LogParameter*>(r.param)) ||
                                 (r.kind == KeyMap && dynamic_cast<const rfb::KeyMapParameter*>(r.param)) ||
                                 (r.kind == String && dynamic_cast<const rfb::StringParameter*>(r.param) &&
                                  !dynamic_cast<const rfb::LogParameter*>(r.param) &&
                                  !dynamic_cast<const rfb::KeyMapParameter*>(r.param)) ||
                                 (r.kind == Binary && dynamic_cast<const rfb::BinaryParameter*>(r.param)) ||
                                 (r.kind == Int && dynamic_cast<const rfb::IntParameter*>(r.param)) ||
                                 (r.kind == Bool && dynamic_cast<const rfb::BoolParameter*>(r.param));
        EXPECT_TRUE(kindMatches);
    }
    // The two ranged ints refuse negative values and keep their defaults.
    EXPECT_FALSE(idleTimeout.setParam(-1));
    EXPECT_FALSE(clientWaitTimeMillis.setParam(-1));
    // The refused -1 must not have been stored, neither as it is nor moved to the lower limit 0.
    EXPECT_EQ(int(idleTimeout), 3600);
    EXPECT_EQ(int(clientWaitTimeMillis), 20000);
}

}  // namespace
