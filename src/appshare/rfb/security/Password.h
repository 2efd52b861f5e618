// The two forms of a VNC password. A plain password is a text; an obfuscated one is the
// first 8 characters, zero-padded, encrypted with DES under the obfuscation key (the
// "PasswordObfuscationKey" parameter, by default the key of the classic RFB password file, so
// that such files are read). Both wipe their bytes before they free them, and neither is
// ever logged.
#pragma once

namespace rfb {

class ObfuscatedPasswd;

class PlainPasswd {
public:
    PlainPasswd() = default;
    // Takes `pwd` (a new[] text, or none).
    explicit PlainPasswd(char* pwd) : buf_(pwd) {}
    // Recovers the text of an obfuscated password: rdr::Exception "bad obfuscated password
    // length" for fewer than 8 bytes; only the first 8 bytes count.
    explicit PlainPasswd(const ObfuscatedPasswd& obfPwd);
    ~PlainPasswd() { replace(nullptr); }
    PlainPasswd(const PlainPasswd&) = delete;
    PlainPasswd& operator=(const PlainPasswd&) = delete;

    // Wipes and frees the current text, then takes `pwd`.
    void replace(char* pwd);
    // Hands the text to the caller (who wipes and frees it) and keeps none.
    char* takeBuf();
    const char* get() const { return buf_; }

private:
    char* buf_ = nullptr;
};

class ObfuscatedPasswd {
public:
    ObfuscatedPasswd() = default;
    // Takes `data` (a new[] array of `len` bytes, or none).
    ObfuscatedPasswd(char* data, int len) : buf_(data), length_(data ? len : 0) {}
    // 8 bytes: the first 8 characters, zero-padded, encrypted.
    explicit ObfuscatedPasswd(const PlainPasswd& plainPwd);
    ~ObfuscatedPasswd() { replace(nullptr, 0); }
    ObfuscatedPasswd(const ObfuscatedPasswd&) = delete;
    ObfuscatedPasswd& operator=(const ObfuscatedPasswd&) = delete;

    // Wipes and frees the current bytes, then takes `data`.
    void replace(char* data, int len);
    const char* data() const { return buf_; }
    int length() const { return length_; }

    // Bytes of an obfuscated password, and of its key.
    static constexpr int kLength = 8;

private:
    char* buf_ = nullptr;
    int length_ = 0;
};

}  // namespace rfb
