// The Linux credential store: the desktop's Secret Service (GNOME Keyring, KWallet) reached
// through libsecret. Secrets are filed under the schema "org.korvani.Password" with the
// attributes "section" and "key". Without a running Secret Service every operation fails and
// nothing is kept. Lives in kv_platform_secret so that only its users link GLib.
#pragma once

#include "platform/CredentialStore.h"

namespace platform {

class SecretServiceStore final : public CredentialStore {
public:
    bool get(const std::string& section, const std::string& key, std::string& out) override;
    bool set(const std::string& section, const std::string& key, const std::string& secret) override;
    bool erase(const std::string& section, const std::string& key) override;
};

}  // namespace platform
