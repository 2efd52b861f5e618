/*
 * Stores, finds and removes secrets through libsecret's synchronous calls, which block the calling
 * thread until the service answers. The three operations pass the same schema and the same two
 * attributes, and these, not the label, identify an item. Errors go through failed(), which prints
 * and frees them, so callers learn only true or false.
 */
#include "platform/SecretServiceStore.h"

#include <cstdio>
#include <libsecret/secret.h>

namespace platform {

namespace {

const SecretSchema* schema() {
    // The entry with a null name ends the attribute list. With SECRET_SCHEMA_NONE the schema's
    // name is matched too, so renaming it or an attribute would leave secrets already stored out
    // of reach.
    static const SecretSchema s = {"org.korvani.Password",
                                   SECRET_SCHEMA_NONE,
                                   {
                                       {"section", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   },
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// Reports a failed call once per call site kind; the message never contains the secret.
bool failed(const char* what, GError* error) {
    if (!error) return false;
    std::fprintf(stderr, "credential store: %s failed: %s\n", what, error->message ? error->message : "");
    // Ownership of the error ends here; callers must not touch it afterwards.
    g_error_free(error);
    return true;
}

}  // namespace

bool SecretServiceStore::get(const std::string& section, const std::string& key, std::string& out) {
    GError* error = nullptr;
    // The attributes are variadic name and value pairs, and the closing nullptr is what stops
    // libsecret from reading further arguments.
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "section", section.c_str(), "key",
                                                key.c_str(), nullptr);
    // A secret that does not exist comes back null without an error, so it returns false and
    // prints nothing.
    if (failed("lookup", error) || !secret) return false;
    out = secret;
    // Wipes the memory before releasing it, which a plain g_free() would not do.
    secret_password_free(secret);
    return true;
}

bool SecretServiceStore::set(const std::string& section, const std::string& key, const std::string& secret) {
    GError* error = nullptr;
    std::string label = "Korvani " + section + "/" + key;
    gboolean ok =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                   nullptr, &error, "section", section.c_str(), "key", key.c_str(), nullptr);
    if (failed("store", error)) return false;
    return ok != FALSE;
}

bool SecretServiceStore::erase(const std::string& section, const std::string& key) {
    GError* error = nullptr;
    // A false result without an error only means there was nothing to remove.
    secret_password_clear_sync(schema(), nullptr, &error, "section", section.c_str(), "key", key.c_str(),
                               nullptr);
    return !failed("clear", error);
}

}  // namespace platform
