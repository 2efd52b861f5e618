/*
 * Converts text and numeric codes between wide strings, UTF-8 and a web service's decimal replies,
 * and holds the pointers an action works with. The wide-text cuts convert to UTF-8 first and then
 * share one byte cut, so their limit counts bytes. A reply's code is parsed from decimal and then
 * packed with the SOAP status into one result. The link's pointers are atomic one by one, not as a
 * group, so a reader may see some cleared and others still set during Cancel.
 */
#include "core/actions/WebActionSupport.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/actions/IAction.h"
#include "core/config/IConfConfig.h"
#include "keystone/baselib/WStringConvert.h"
#include "keystone/framework/FrameLog.h"
#include "platform/MainThreadPost.h"

namespace wsaction {

namespace {

// The longest UTF-8 sequence of one character.
constexpr size_t kUtf8MaxSequence = 4;
constexpr size_t kApplicationKeyDigits = 32;

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool IsApplicationKey(const std::string& key) {
    if (key.size() != kApplicationKeyDigits) return false;
    for (char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

}  // namespace

std::string Utf8CutBytes(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[end] is the first byte dropped. Cutting the three bytes of "aé" at 2 finds a
    // continuation byte there, steps back to 1 and gives "a".
    size_t end = maxBytes;
    // Back off to the first byte of the character that crosses the limit.
    while (end > 0 && IsContinuation(text[end])) --end;
    return text.substr(0, end);
}

std::string Utf8Cut(const std::wstring& text, size_t maxBytes) {
    if (text.empty()) return {};
    // The extra byte is withheld from the converter, so a zero always ends the text.
    std::vector<char> buffer(text.size() * kUtf8MaxSequence + 1, '\0');
    // On a character that cannot be converted the characters before it stay in the buffer.
    WBASELIB::ConvertUnicodeToUtf8(text.c_str(), buffer.data(), int(buffer.size()) - 1);
    return Utf8CutBytes(std::string(buffer.data()), maxBytes);
}

std::string Utf8Cut(const wchar_t* text, size_t maxBytes) {
    return text != nullptr ? Utf8Cut(std::wstring(text), maxBytes) : std::string();
}

std::wstring WideFromUtf8(const char* text, size_t maxChars) {
    if (text == nullptr || text[0] == '\0') return {};
    // No UTF-8 byte yields more than one wide unit, so the byte count plus a terminator is enough.
    std::vector<wchar_t> buffer(std::strlen(text) + 1, L'\0');
    WBASELIB::ConvertUtf8ToUnicode(text, buffer.data(), int(buffer.size()));
    std::wstring wide(buffer.data());
    if (wide.size() > maxChars) wide.resize(maxChars);
    return wide;
}

int32_t DecimalCode(const char* text) {
    if (text == nullptr) return 0;
    // Out-of-range texts saturate; the result keeps the low 32 bits like the service's int.
    const long long value = std::strtoll(text, nullptr, 10);
    // "4294967295" becomes -1, as does a text that saturates at the positive end.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

int32_t WebResult(int soapStatus, int32_t code) {
    // Status 1 with code 8454 gives 65536 + 8454 = 73990; masking keeps a negative code out of the
    // status half.
    const uint32_t high = static_cast<uint32_t>(soapStatus) << 16;
    return static_cast<int32_t>(high | (static_cast<uint32_t>(code) & 0xFFFFu));
}

std::string ApplicationKey(IConfConfig* config) {
    std::string key;
    if (config != nullptr && config->ReadAppCustomParam(kVenderSignParam, key)) {
        if (IsApplicationKey(key)) return key;
        LogW(
            L"The configured application key is not 32 upper-case hexadecimal digits; the default is "
            L"used.\n");
    }
    return kDefaultVenderSign;
}

bool PostToMain(std::function<void()> fn) {
    platform::MainThreadPost* post = platform::mainThreadPost();
    return post != nullptr && post->post(std::move(fn));
}

void LogW(const wchar_t* format, ...) {
    IWLog* log = g_pFrameLog.load();
    if (log == nullptr) return;
    va_list args;
    va_start(args, format);
    log->RealPrintW2(format, args);
    va_end(args);
}

void CWebActionLink::Cancel() {
    m_container = nullptr;
    m_notify = nullptr;
    m_webService = nullptr;
}

void CWebActionLink::Report(int32_t result, uint32_t actionType) const {
    // One load serves both the test and the call, so a concurrent Cancel cannot turn the tested
    // pointer null.
    if (IActionNotify* notify = m_notify.load()) notify->OnActionResult(result, actionType);
}

}  // namespace wsaction
