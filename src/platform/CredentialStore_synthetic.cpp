/*
 * Keeps secrets in a map in memory, keyed by section and key together, with a switch that makes
 * get, set and erase fail while it is off.
 */
#include "platform/CredentialStore.h"

namespace platform {

bool SyntheticCredentialStore::get(const std::string& section, const std::string& key, std::string& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // `out` stays untouched here, as it does when the entry is missing.
    if (!available_) return false;
    auto it = secrets_.find({section, key});
    if (it == secrets_.end()) return false;
    out = it->second;
    return true;
}

bool SyntheticCredentialStore::set(const std::string& section, const std::string& key,
                                   const std::string& secret) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!available_) return false;
    secrets_[{section, key}] = secret;
    return true;
}

bool SyntheticCredentialStore::erase(const std::string& section, const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!available_) return false;
    // Removing an absent entry still returns true; false means only that the store is unavailable.
    secrets_.erase({section, key});
    return true;
}

void SyntheticCredentialStore::setAvailable(bool available) {
    std::lock_guard<std::mutex> lock(mutex_);
    available_ = available;
}

std::size_t SyntheticCredentialStore::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Ignores the switch: entries survive being unavailable and are still counted.
    return secrets_.size();
}

}  // namespace platform
