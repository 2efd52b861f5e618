#include "keystone/baselib/WXmlParser.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "keystone/baselib/WXmlHelper.h"
#include "support/TestSupport.h"

namespace {

std::string compact(const TiXmlElement& e) {
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    e.Accept(&printer);
    return printer.Str();
}

const _GUID kGuid = {0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};

// A command with every field type, as TinyXML's compact stream printing writes it: no
// indentation or line breaks, attributes in insertion order, quoted with '"' and escaped,
// an element without content self-closed with " />", UTF-8 bytes passed through. A value
// holding '"' is quoted with "'" instead (still escaped).
TEST(XmlCommand, SerialisesInCompactPrintForm) {
    TiXmlElement cmd("cmd");
    ASSERT_TRUE(WXmlParser_SetCommand(&cmd, 1025));
    ASSERT_TRUE(WXmlParser_SetVersion(&cmd, "1.0"));
    ASSERT_TRUE(WXmlParser_SetSeqnum(&cmd, -3));
    ASSERT_TRUE(WXmlParser_AddFieldValue(&cmd, "name", "a&b<\"c\">'"));
    ASSERT_TRUE(WXmlParser_AddFieldValue(&cmd, "count", 42));
    ASSERT_TRUE(WXmlParser_AddFieldValue(&cmd, "title", L"\u4f60\U0001F600"));
    ASSERT_TRUE(WXmlParser_AddFieldValue(&cmd, "uid", kGuid));
    ASSERT_TRUE(WXmlParser_AddFieldValue(&cmd, "name", "second"));
    // A field that is not there is not created by Set.
    EXPECT_FALSE(WXmlParser_SetFieldValue(&cmd, "missing", 1));
    ASSERT_TRUE(WXmlParser_SetFieldValue(&cmd, "count", 43));

    const std::string want =
        "<cmd id=\"1025\" ver=\"1.0\" seq=\"-3\">"
        "<name val='a&amp;b&lt;&quot;c&quot;&gt;&apos;' />"
        "<count val=\"43\" />"
        "<title val=\"\xe4\xbd\xa0\xf0\x9f\x98\x80\" />"
        "<uid val=\"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}\" />"
        "<name val=\"second\" />"
        "</cmd>";
    EXPECT_EQ(compact(cmd), want);

    // The bytes read back give the same fields; the first child of a name counts.
    TiXmlElement back("x");
    ASSERT_EQ(WXmlParser_LoadCommand(back, want.data(), int(want.size())), 1);
    char name[16] = {};
    EXPECT_STREQ(WXmlParser_GetFieldValue(&back, "name", name, int(sizeof name)), "a&b<\"c\">'");
    EXPECT_STREQ(name, "a&b<\"c\">'");
    int count = 0;
    EXPECT_NE(WXmlParser_GetFieldValue(&back, "count", count), nullptr);
    EXPECT_EQ(count, 43);
    wchar_t title[8] = {};
    EXPECT_NE(WXmlParser_GetFieldValue(&back, "title", title, 8), nullptr);
    EXPECT_STREQ(title, L"\u4f60\U0001F600");
    _GUID uid{};
    EXPECT_NE(WXmlParser_GetFieldValue(&back, "uid", uid), nullptr);
    EXPECT_EQ(memcmp(&uid, &kGuid, sizeof uid), 0);
    EXPECT_EQ(compact(back), want);
}

TEST(XmlCommand, IdVersionAndSequenceRoundTrip) {
    struct Case {
        const char* idText;  // as written on the wire
        unsigned short id;   // as read
        const char* ver;
        int seq;
    };
    const Case cases[] = {
        {"0", 0, "", 0},
        {"1", 1, "1.0", 1},
        {"65535", 65535, "3.8.5.3", INT_MAX},
        {"70000", 4464, "v\"2\"", INT_MIN},  // only the low 16 bits of an id count
        {"-1", 65535, "&<>", -1},
    };
    for (const Case& c : cases) {
        TiXmlElement cmd("cmd");
        cmd.SetAttribute("id", c.idText);
        ASSERT_TRUE(WXmlParser_SetVersion(&cmd, c.ver));
        ASSERT_TRUE(WXmlParser_SetSeqnum(&cmd, c.seq));
        std::string wire = compact(cmd);

        TiXmlElement back("cmd");
        ASSERT_EQ(WXmlParser_LoadCommand(back, wire.c_str(), int(wire.size())), 1) << wire;
        unsigned short id = 12345;
        int seq = 12345;
        EXPECT_STREQ(WXmlParser_GetCommand(&back, id), c.idText);
        EXPECT_EQ(id, c.id) << wire;
        EXPECT_STREQ(WXmlParser_GetVersion(&back), c.ver);
        EXPECT_NE(WXmlParser_GetSeqnum(&back, seq), nullptr);
        EXPECT_EQ(seq, c.seq);

        // Written through the setter, an id reads back the same.
        TiXmlElement again("cmd");
        ASSERT_TRUE(WXmlParser_SetCommand(&again, c.id));
        unsigned short id2 = 0;
        WXmlParser_GetCommand(&again, id2);
        EXPECT_EQ(id2, c.id);
    }

    // Absent attributes leave the outputs untouched.
    TiXmlElement bare("cmd");
    unsigned short id = 7;
    int seq = 9;
    EXPECT_EQ(WXmlParser_GetCommand(&bare, id), nullptr);
    EXPECT_EQ(WXmlParser_GetSeqnum(&bare, seq), nullptr);
    EXPECT_EQ(WXmlParser_GetVersion(&bare), nullptr);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(seq, 9);
}

TEST(XmlCommand, OnlyAWellFormedCmdRootIsAccepted) {
    struct Case {
        const char* text;
        int want;
    };
    const Case cases[] = {
        {"<cmd id=\"1\" ver=\"1\" seq=\"2\" />", 1},
        {"  <cmd><a val=\"1\"/></cmd>", 1},
        {"<command id=\"1\"/>", 0},
        {"<Cmd/>", 0},
        {"<msg><cmd/></msg>", 0},
        {"<cmd><a val=\"1\"/>", 0},  // never closed
        {"<cmd id=\"1/>", 0},        // attribute never closed
        {"cmd", 0},
        {"", 0},
        {"<", 0},  // TinyXML's element parser would abort on these two
        {" < \t", 0},
    };
    for (const Case& c : cases) {
        TiXmlElement cmd("");
        EXPECT_EQ(WXmlParser_LoadCommand(cmd, c.text, int(strlen(c.text)) + 1), c.want) << c.text;
    }
    TiXmlElement cmd("");
    EXPECT_EQ(WXmlParser_LoadCommand(cmd, nullptr, 5), 0);
    EXPECT_EQ(WXmlParser_LoadCommand(cmd, "<cmd/>", 0), 0);
}

TEST(XmlCommand, LoadReadsOnlyTheGivenBytes) {
    // The bytes after `length` would complete the element; reading them would accept it.
    const std::string whole = "<cmd id=\"7\" />";
    const size_t cut = whole.size() - 3;  // "<cmd id=\"7\""
    // An exact-size heap copy without a terminator: ASan reports any read past it.
    std::unique_ptr<char[]> bytes(new char[cut]);
    memcpy(bytes.get(), whole.data(), cut);
    TiXmlElement cmd("");
    EXPECT_EQ(WXmlParser_LoadCommand(cmd, bytes.get(), int(cut)), 0);

    // A UTF-8 lead byte at the very end makes TinyXML step past the terminator; the fuzz
    // target under ASan is what catches a read beyond our copy.
    const std::string cutUtf8 = "<cmd><t>&amp;\xe8";
    std::unique_ptr<char[]> tail(new char[cutUtf8.size()]);
    memcpy(tail.get(), cutUtf8.data(), cutUtf8.size());
    EXPECT_EQ(WXmlParser_LoadCommand(cmd, tail.get(), int(cutUtf8.size())), 0);

    std::unique_ptr<char[]> exact(new char[whole.size()]);
    memcpy(exact.get(), whole.data(), whole.size());
    TiXmlElement ok("");
    EXPECT_EQ(WXmlParser_LoadCommand(ok, exact.get(), int(whole.size())), 1);
    unsigned short id = 0;
    WXmlParser_GetCommand(&ok, id);
    EXPECT_EQ(id, 7);
}

std::string repeat(const std::string& part, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += part;
    return out;
}

// TinyXML recurses once per level of elements, so a peer's command nested some tens of
// thousands of levels deep overflowed the stack. A command nested deeper than the bound is
// refused before it is parsed; markup that TinyXML reads as text (in a comment, CDATA, an
// attribute value, or swallowed by a UTF-8 lead byte) is no level.
TEST(XmlCommand, RefusesNestingDeeperThanTheBound) {
    const size_t bound = WBASELIB::kTiXmlMaxDepth;
    // `levels` elements in all, the root included, with `inner` inside the innermost.
    auto nested = [](size_t levels, const std::string& inner, bool closed) {
        std::string text = "<cmd id=\"9\">" + repeat("<f>", levels - 1) + inner;
        return closed ? text + repeat("</f>", levels - 1) + "</cmd>" : text;
    };
    const struct {
        std::string text;
        int loads;
    } rows[] = {
        {nested(bound, "", true), 1},
        {nested(bound + 1, "", true), 0},
        {nested(bound, "<g/>", true), 0},
        {nested(50000, "", true), 0},
        {nested(50000, "", false), 0},
        {nested(bound, "<!-- <g><g> -->", true), 1},
        {nested(bound, "<![CDATA[<g><g>]]>", true), 1},
        {nested(bound - 1, "<h v=\"<g><g>\" />", true), 1},
        {nested(bound, "\xe4<g>", true), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 80));
        TiXmlElement cmd("");
        EXPECT_EQ(WXmlParser_LoadCommand(cmd, row.text.data(), int(row.text.size())), row.loads);
    }
}

// Files beside the program ("LogConfig.xml", "config.xml") load as TinyXML's LoadFile loads
// them: up to a NUL byte, with "\r\n" and "\r" read as "\n". One that ends inside a UTF-8
// sequence makes TinyXML read up to three bytes past its own buffer; the asan preset shows
// that this loader gives it room instead.
TEST(XmlFile, LoadsLikeTinyXmlWithoutReadingPastTheEnd) {
    kvtest::TempDir tmp;
    const std::string path = tmp.file("f.xml");
    auto write = [&](const std::string& bytes) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    const struct {
        std::string bytes;
        bool loads;
        const char* text;  // of the root's first child, when it loads
    } rows[] = {
        {"<a><![CDATA[x\r\ny\rz]]></a>", true, "x\ny\nz"},
        {std::string("<a>t</a>\0<b>", 12), true, "t"},
        {"<?xml version=\"1.0\"?>\n<a>\xe4\xbd\xa0</a>", true, "\xe4\xbd\xa0"},
        {"", false, nullptr},
        {"<a>", false, nullptr},
        {"<LogList><Log Name=\"a\xe5", false, nullptr},
        {"<a b=\"\xf0", false, nullptr},
        {repeat("<a>", 50000), false, nullptr},
        {repeat("<a>", WBASELIB::kTiXmlMaxDepth) + "t" + repeat("</a>", WBASELIB::kTiXmlMaxDepth), true, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        write(row.bytes);
        TiXmlDocument doc;
        EXPECT_EQ(WBASELIB::TiXmlLoadFile(doc, path.c_str()), row.loads);
        if (!row.loads) continue;
        TiXmlDocument reference;
        ASSERT_TRUE(reference.LoadFile(path.c_str(), TIXML_ENCODING_UTF8));
        ASSERT_NE(doc.RootElement(), nullptr);
        EXPECT_STREQ(doc.RootElement()->GetText(), row.text);
        EXPECT_STREQ(doc.RootElement()->GetText(), reference.RootElement()->GetText());
    }
    TiXmlDocument missing;
    EXPECT_FALSE(WBASELIB::TiXmlLoadFile(missing, tmp.file("none.xml").c_str()));
    EXPECT_EQ(missing.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);
}

}  // namespace
