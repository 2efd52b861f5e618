/*
 * Converts passwords between plain text and a single DES block, using a key read from the
 * parameters for each conversion. Both classes own their buffer and wipe it before freeing; the
 * key copy and the padded input block are wiped too, including when the key is refused.
 */
#include "appshare/rfb/security/Password.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/rfb/security/DesSchedule.h"

#include <string.h>

#include <cstring>
#include <memory>

namespace rfb {

namespace {

// Builds `ds` from the obfuscation key parameter; a key of another size is refused rather
// than padded, so that a mistyped setting cannot quietly change what passwords decode to.
void loadObfuscationKey(DesSchedule& ds, int mode) {
    void* data = nullptr;
    int len = 0;
    params::obfuscationKey.getData(&data, &len);
    // Takes ownership of the buffer, so it is freed on the throwing path as well.
    std::unique_ptr<char[]> key(static_cast<char*>(data));
    if (len != ObfuscatedPasswd::kLength) {
        if (key) explicit_bzero(key.get(), size_t(len));
        throw rdr::Exception("PasswordObfuscationKey must hold 8 bytes");
    }
    ds.deskey(reinterpret_cast<const unsigned char*>(key.get()), mode);
    explicit_bzero(key.get(), size_t(len));
}

}  // namespace

PlainPasswd::PlainPasswd(const ObfuscatedPasswd& obfPwd) {
    if (obfPwd.length() < ObfuscatedPasswd::kLength) throw rdr::Exception("bad obfuscated password length");
    DesSchedule ds;
    loadObfuscationKey(ds, DesSchedule::DE1);
    // Allocated after the calls that can throw, because the destructor does not run for a
    // constructor that fails. The extra byte holds the terminator needed by a full 8-character
    // password.
    char* text = new char[ObfuscatedPasswd::kLength + 1];
    ds.des(reinterpret_cast<const unsigned char*>(obfPwd.data()), reinterpret_cast<unsigned char*>(text));
    text[ObfuscatedPasswd::kLength] = 0;
    buf_ = text;
}

void PlainPasswd::replace(char* pwd) {
    if (buf_) {
        // Wipes up to the first zero byte, so the buffer must be a terminated text. The new
        // pointer must not be the one already held, which is freed here.
        explicit_bzero(buf_, std::strlen(buf_));
        delete[] buf_;
    }
    buf_ = pwd;
}

char* PlainPasswd::takeBuf() {
    char* out = buf_;
    // Dropping the pointer keeps the destructor from wiping and freeing what the caller now owns.
    buf_ = nullptr;
    return out;
}

ObfuscatedPasswd::ObfuscatedPasswd(const PlainPasswd& plainPwd) {
    // The zeros supply the padding: "abc" gives three characters and five zero bytes, and a
    // missing text gives eight zero bytes.
    unsigned char in[kLength] = {};
    if (const char* text = plainPwd.get())
        for (int i = 0; i < kLength && text[i]; ++i) in[i] = (unsigned char)text[i];
    DesSchedule ds;
    try {
        loadObfuscationKey(ds, DesSchedule::EN0);
    } catch (...) {
        // The local array has no destructor to wipe it, so this is done by hand before the
        // exception goes on.
        explicit_bzero(in, sizeof in);
        throw;
    }
    buf_ = new char[kLength];
    length_ = kLength;
    ds.des(in, reinterpret_cast<unsigned char*>(buf_));
    explicit_bzero(in, sizeof in);
}

void ObfuscatedPasswd::replace(char* data, int len) {
    if (buf_) {
        // Uses the stored length, not strlen, since encrypted bytes may include zeros.
        explicit_bzero(buf_, size_t(length_));
        delete[] buf_;
    }
    buf_ = data;
    length_ = data ? len : 0;
}

}  // namespace rfb
