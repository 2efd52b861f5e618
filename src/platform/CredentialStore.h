// Where passwords are kept instead of the configuration files: one secret per section and
// key (for example "Login" and "UserPwd"). A store that cannot keep a secret says so and
// keeps nothing anywhere, so no caller ever falls back to clear text.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace platform {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // True with the secret in `out` when the store holds one; `out` is untouched otherwise.
    virtual bool get(const std::string& section, const std::string& key, std::string& out) = 0;
    // True when the secret is kept; false when the store is unavailable (nothing is kept).
    virtual bool set(const std::string& section, const std::string& key, const std::string& secret) = 0;
    // True when no secret remains for the section and key afterwards.
    virtual bool erase(const std::string& section, const std::string& key) = 0;
};

// An in-memory store for tests. It can be switched off to act like a system without a
// secret service. Thread-safe.
class SyntheticCredentialStore final : public CredentialStore {
public:
    bool get(const std::string& section, const std::string& key, std::string& out) override;
    bool set(const std::string& section, const std::string& key, const std::string& secret) override;
    bool erase(const std::string& section, const std::string& key) override;

    // While unavailable every get, set and erase fails and nothing changes.
    void setAvailable(bool available);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    bool available_ = true;
    std::map<std::pair<std::string, std::string>, std::string> secrets_;
};

}  // namespace platform
