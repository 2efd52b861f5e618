// The helpers of the web-service actions: cuts at UTF-8 character boundaries, the service's
// codes and the results they compose, the application key setting, and the service's time
// texts under several local time zones.
#include "core/actions/WebActionSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/actions/MeetingWebServiceAction.h"
#include "core/config/ConfConfig.h"
#include "keystone/baselib/WStringConvert.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"
#include "webservice/SoapTestSupport.h"

namespace {

// Each cut lands before the first character that does not fit whole.
TEST(WebActionText, CutsNeverSplitACharacter) {
    struct Row {
        const wchar_t* text;
        size_t limit;
        const char* expected;
    } rows[] = {
        {L"abcdef", 4, "abcd"},
        {L"abc", 3, "abc"},
        {L"ab\u00e9", 3, "ab"},                  // 2-byte character over the limit
        {L"ab\u00e9", 4, "ab\xc3\xa9"},          // exactly fits
        {L"a\u4f1a\u8bae", 6, "a\xe4\xbc\x9a"},  // 3-byte characters: 1 + 3 + 3
        {L"\U0001F600x", 3, ""},                 // a 4-byte character alone over the limit
        {L"\U0001F600x", 5, "\xf0\x9f\x98\x80x"},
        {L"", 10, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(row.expected, wsaction::Utf8Cut(row.text, row.limit));
    }
    EXPECT_EQ("", wsaction::Utf8Cut(static_cast<const wchar_t*>(nullptr), 5));
    EXPECT_EQ("x\xc3\xa9", wsaction::Utf8CutBytes("x\xc3\xa9\xc3\xa9", 4));
    EXPECT_EQ(L"\u4f1a", wsaction::WideFromUtf8("\xe4\xbc\x9a\xe8\xae\xae", 1));
    EXPECT_EQ(L"", wsaction::WideFromUtf8(nullptr));
}

// The service's code is read like atoi; the result keeps the status in the high and the
// code's low 16 bits in the low half.
TEST(WebActionResult, StatusAndCodeCompose) {
    struct Row {
        int status;
        const char* code;
        int32_t result;
    } rows[] = {
        {0, "0", 0},
        {0, "7", 7},
        {0, "65543", 7},  // 0x10007: only the low 16 bits
        {0, "-1", 0xFFFF},
        {0, "12abc", 12},
        {0, "abc", 0},
        {0, nullptr, 0},
        {28, nullptr, 1835008},  // 28 << 16
        {503, nullptr, 503 << 16},
        {-1, nullptr, static_cast<int32_t>(0xFFFF0000u)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.status) + " " + (row.code ? row.code : "<null>"));
        EXPECT_EQ(row.result, wsaction::WebResult(row.status, wsaction::DecimalCode(row.code)));
    }
}

// The application key is a setting ("venderSign" among the product's custom parameters) with
// a default; a value that is not 32 upper-case hexadecimal digits is not used.
TEST(WebActionKey, SettingWithDefault) {
    struct Row {
        const char* what;
        const char* configured;  // null: no such parameter
        const char* used;
    } rows[] = {
        {"absent", nullptr, wsaction::kDefaultVenderSign},
        {"configured", "00112233445566778899AABBCCDDEEFF", "00112233445566778899AABBCCDDEEFF"},
        {"lower case", "00112233445566778899aabbccddeeff", wsaction::kDefaultVenderSign},
        {"too short", "00112233", wsaction::kDefaultVenderSign},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        kvtest::TempDir dir;
        platform::setHomeDirOverride(dir.path());
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<root><AppCustomParam>";
        if (row.configured) {
            xml += std::string("<Param><Name>venderSign</Name><Value>") + row.configured + "</Value></Param>";
        }
        xml += "<Param><Name>other</Name><Value>x</Value></Param></AppCustomParam></root>\n";
        kvtest::writeFile(dir.file("config.xml"), xml);
        std::vector<wchar_t> path(dir.path().size() + 2, L'\0');
        WBASELIB::ConvertUtf8ToUnicode((dir.path() + "/").c_str(), path.data(), int(path.size()));
        CConfConfig config;
        config.SetConfigPath(path.data(), path.data());
        config.InitConfig();
        config.LoadConfig(nullptr);
        EXPECT_EQ(row.used, wsaction::ApplicationKey(&config));
        platform::setHomeDirOverride("");
    }
    EXPECT_EQ(wsaction::kDefaultVenderSign, wsaction::ApplicationKey(nullptr));
    EXPECT_EQ(32u, std::strlen(wsaction::kDefaultVenderSign));
}

// The service's time texts are UTC whatever the machine's zone, in winter and in summer, and
// also where a zone's offset has changed since the date (Moscow was UTC+4 in 2012). Each zone
// runs in a child process of its own, so the test process's zone never changes.
TEST(KVtimeHelpert, SameInstantInEveryZone) {
    struct Row {
        const char* text;
        int64_t utc;
    } const rows[] = {
        {"2017-03-01 08:30:00", 1488357000},  // winter
        {"2017-07-15 12:00:00", 1500120000},  // summer
        {"2012-01-01 12:00:00", 1325419200},
        {"2024-05-01 09:00:00", 1714554000},
        // Without seconds: the form the schedule dialog sends, which the service lists as sent.
        {"2024-05-01 09:00", 1714554000},
        {"2026-12-20 11:30", 1797766200},
    };
    for (const char* zone : {"UTC", "Asia/Shanghai", "America/New_York", "Europe/Moscow"}) {
        SCOPED_TRACE(zone);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("TZ", zone, 1);
            tzset();
            int failures = 0;
            for (const Row& row : rows) {
                if (CKVtimeHelpert::parse2TimeStamp(row.text) != row.utc) ++failures;
            }
            // The zone took effect: local 2017-07-15 12:00 is another instant outside UTC.
            struct tm local;
            std::memset(&local, 0, sizeof local);
            strptime("2017-07-15 12:00:00", "%Y-%m-%d %H:%M:%S", &local);
            local.tm_isdst = -1;
            const bool shifted = mktime(&local) != 1500120000;
            if (shifted != (std::strcmp(zone, "UTC") != 0)) ++failures;
            _exit(failures);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
    EXPECT_EQ(0, CKVtimeHelpert::parse2TimeStamp(nullptr));
    EXPECT_EQ(0, CKVtimeHelpert::parse2TimeStamp("2017-03-01"));
    EXPECT_EQ(0, CKVtimeHelpert::parse2TimeStamp("yesterday"));
    EXPECT_EQ(0, CKVtimeHelpert::parse2TimeStamp("2017-03-01 08"));
    // What follows the seconds is not read (a service may add fractions).
    EXPECT_EQ(1488357000, CKVtimeHelpert::parse2TimeStamp("2017-03-01 08:30:00.0"));
}

}  // namespace
