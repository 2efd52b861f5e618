/*
 * Checks the helpers that read, set and add a signed one-byte flag kept in the "val" attribute of
 * a named child element. Reads are judged by the returned pointer and the output value, writes by
 * printing the whole command.
 */
#include "core/protocol/WXmlParserBool.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

namespace {

TiXmlElement parse(const char* text) {
    TiXmlElement command("");
    command.Parse(text, nullptr, TIXML_ENCODING_UTF8);
    return command;
}

TEST(WXmlParserBool, ReadKeepsTheLowEightBits) {
    struct Case {
        const char* xml;
        bool found;
        signed char want;
    };
    const Case cases[] = {
        {"<cmd><f val=\"1\" /></cmd>", true, 1},   {"<cmd><f val=\"0\" /></cmd>", true, 0},
        {"<cmd><f val=\"257\" /></cmd>", true, 1}, {"<cmd><f val=\"255\" /></cmd>", true, -1},
        {"<cmd><f val=\"-1\" /></cmd>", true, -1}, {"<cmd><f val=\"yes\" /></cmd>", true, 0},
        {"<cmd><f /></cmd>", false, 42},            // no "val": unchanged
        {"<cmd><g val=\"1\" /></cmd>", false, 42},  // no child: unchanged
    };
    for (const auto& c : cases) {
        TiXmlElement command = parse(c.xml);
        // No successful row expects 42, so finding it afterwards proves that a failed read left
        // the output alone. As for the narrowing, 257 is 0x101 and gives 1, while 255 is 0xFF and
        // gives -1.
        signed char out = 42;
        EXPECT_EQ(WXmlParser_GetFieldValue_BOOL(&command, "f", out) != nullptr, c.found) << c.xml;
        EXPECT_EQ(out, c.want) << c.xml;
    }
    signed char out = 42;
    EXPECT_EQ(WXmlParser_GetFieldValue_BOOL(nullptr, "f", out), nullptr);
}

TEST(WXmlParserBool, WritesTheWidenedValue) {
    TiXmlElement command = parse("<cmd><f val=\"0\" /></cmd>");
    EXPECT_TRUE(WXmlParser_SetFieldValue_BOOL(&command, "f", 1));
    EXPECT_FALSE(WXmlParser_SetFieldValue_BOOL(&command, "missing", 1));
    EXPECT_TRUE(WXmlParser_AddFieldValue_BOOL(&command, "g", -1));
    TiXmlPrinter printer;
    // Stream printing leaves out indentation and line breaks, so the command compares as one line.
    printer.SetStreamPrinting();
    command.Accept(&printer);
    EXPECT_EQ(std::string(printer.CStr()), "<cmd><f val=\"1\" /><g val=\"-1\" /></cmd>");
}

}  // namespace
