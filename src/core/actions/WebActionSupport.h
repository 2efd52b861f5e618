// What the web-service actions share: text cuts at UTF-8 character boundaries, the service's
// decimal codes and the result they compose, the application key setting, the hand-off of
// results to the main thread, and the pointers an action keeps for its owner.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CWebService;
class IActionNotify;
class IConfConfig;
class IConfDataContainer;

namespace wsaction {

// Reported when a reply cannot become what it claims: no container to store it in, no way to
// reach the main thread, or a success reply without the members its result needs.
constexpr int32_t kResultFailed = static_cast<int32_t>(0x80004005);

// The key of the application key in the product's custom parameters ("AppCustomParam" of
// "config.xml"), and its value when the file gives none: 32 upper-case hexadecimal digits.
constexpr const char kVenderSignParam[] = "venderSign";
constexpr const char kDefaultVenderSign[] = "6B3F9E21C04D4A7B8E5D2C19F7A06B34";

// `text` as UTF-8, at most `maxBytes` bytes, cut before the first character that does not fit.
std::string Utf8Cut(const std::wstring& text, size_t maxBytes);
std::string Utf8Cut(const wchar_t* text, size_t maxBytes);  // null gives an empty text
// A UTF-8 text cut to at most `maxBytes` bytes, never inside a character.
std::string Utf8CutBytes(const std::string& text, size_t maxBytes);
// UTF-8 `text` as a wide text of at most `maxChars` characters; null gives an empty text.
std::wstring WideFromUtf8(const char* text, size_t maxChars = SIZE_MAX);

// The service's decimal text as a number: leading digits after an optional sign, 0 for a
// null text or one that does not start with a number.
int32_t DecimalCode(const char* text);
// (soapStatus << 16) | (code & 0xFFFF), the result every web-service action reports.
int32_t WebResult(int soapStatus, int32_t code);

// The application key: the configured "venderSign" when it is 32 upper-case hexadecimal
// digits, otherwise the default. `config` may be null.
std::string ApplicationKey(IConfConfig* config);

// Queues `fn` for the main thread; false when no hand-off is installed or it refused.
bool PostToMain(std::function<void()> fn);

// The framework's component log, when it exists.
void LogW(const wchar_t* format, ...);

// The container, notify target and runner of an IAction, set by its owner on the main
// thread and read by the runner's worker when a reply arrives.
class CWebActionLink {
public:
    void SetDataContainer(IConfDataContainer* container) { m_container = container; }
    void SetNotify(IActionNotify* notify) { m_notify = notify; }
    void SetWebService(CWebService* service) { m_webService = service; }
    IConfDataContainer* Container() const { return m_container; }
    IActionNotify* Notify() const { return m_notify; }
    CWebService* WebService() const { return m_webService; }

    // Forgets all three.
    void Cancel();
    // Forgets the notify target only.
    void Done() { m_notify = nullptr; }
    // Hands (result, actionType) to the notify target when one is set.
    void Report(int32_t result, uint32_t actionType) const;

private:
    std::atomic<IConfDataContainer*> m_container{nullptr};
    std::atomic<IActionNotify*> m_notify{nullptr};
    std::atomic<CWebService*> m_webService{nullptr};
};

}  // namespace wsaction
