// The user-settings half of "config.xml": a small registry-like store of named values in one
// XML document. A section is a child element of the top-level "Root", a value a child
// element of the section holding its text. One section is open at a time; the whole file is
// rewritten (atomically) when a changed section is closed, on the caller's thread or, once the
// owner asks for it, on a saver thread of the store's own. Every other top-level node, the
// read-only client settings "root" among them, is written back exactly as it was loaded.
// Passwords never reach the file: they go to the credential store under the section's and
// the key's names. Not thread-safe: its owner calls it from one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "platform/AtomicFile.h"

class TiXmlDocument;
class TiXmlElement;

namespace platform {
class CredentialStore;
}

class CXmlPersist {
public:
    // `store` (borrowed, may be null) keeps the passwords; without one no password is kept.
    explicit CXmlPersist(platform::CredentialStore* store = nullptr);
    virtual ~CXmlPersist();
    CXmlPersist(const CXmlPersist&) = delete;
    CXmlPersist& operator=(const CXmlPersist&) = delete;

    // Loads "<directory>config.xml", or starts it with a declaration and an empty "Root"
    // (written at once). A file that exists but cannot be read is first moved aside to
    // "config.xml.unreadable-<date>-<time>", never overwritten. True when "Root" is ready.
    bool Init(const wchar_t* directory);
    // Closes the open section (writing it when changed), then forgets the document.
    void Release();

    // Opens section `name`, creating it at the end of "Root" when missing.
    bool CreateKey(const wchar_t* name);
    // Opens section `name` only when it exists.
    bool OpenKey(const wchar_t* name);
    // Leaves no section open, writing the file first when anything changed (unless a batch
    // holds the write back). False only when a write was due and failed.
    bool CloseKey();

    // While a batch is open, closing a changed section defers the write; the end of the
    // outermost batch writes the file once. False when that write failed.
    void BeginBatch();
    bool EndBatch();

    // With `on`, a write prints the document on the caller's thread and replaces the file on
    // the store's saver thread, so a caller on a main loop never waits for the disk; a crash
    // still leaves the old file or the new one, whole. A write then answers false only when
    // printing failed; a failed replacement is logged. Off by default.
    void SetWriteInBackground(bool on);
    // Waits until every write handed to the saver is done; false when the last one failed.
    bool Flush();

    // Reads of the open section; a missing or empty value fails and leaves the output as it
    // was. Narrow texts are copied unchanged, wide texts converted from UTF-8.
    bool ReadStringValueA(const wchar_t* key, std::string& out);  // at most 255 bytes
    bool ReadStringValueA(const wchar_t* key, char* buffer,
                          unsigned& size);  // at most `size` bytes, no terminator added when full
    bool ReadStringValueW(const wchar_t* key, std::wstring& out);  // at most 255 characters
    bool ReadStringValueW(const wchar_t* key, wchar_t* buffer,
                          unsigned& size);  // must fit with its terminator
    // The password of the open section and `key` from the credential store; a password that an
    // older file holds as text is returned when the store has none (the next write removes it).
    bool ReadPassword(const wchar_t* key, std::string& out);  // at most 255 bytes
    // Decimal integers; text without leading digits reads as 0.
    bool ReadIntValue(const wchar_t* key, int& out);

    // Writes to the open section; each marks the document changed. Texts that are not valid
    // UTF-8 are refused; characters that XML 1.0 cannot carry are left out.
    bool WriteStringValueA(const wchar_t* key, const char* text);
    bool WriteStringValueW(const wchar_t* key, const wchar_t* text);  // at most 1023 bytes of UTF-8
    // Puts the password into the credential store (an empty one erases it) and leaves the
    // key's element empty. False when the store could not keep it: then nothing is kept.
    bool WritePassword(const wchar_t* key, const char* text);
    bool WriteIntValue(const wchar_t* key, int value);
    // Removes the values named `prefix` followed by a decimal number of at least `first`
    // (the stale tail of a list that became shorter).
    void DeleteNumberedValues(const wchar_t* prefix, unsigned first);

    // Binary values are not stored in this file.
    bool ReadBinaryValue(const wchar_t* key, unsigned char* buffer, unsigned& size);
    void WriteBinaryValue(const wchar_t* key, unsigned char* data, unsigned size);

    // The file this store writes; empty before Init.
    const std::string& Path() const { return FilePath; }

private:
    TiXmlElement* FindValue(const wchar_t* key) const;
    const char* ValueText(const wchar_t* key) const;
    bool SetText(const wchar_t* key, const std::string& utf8);
    bool WriteFile();

    platform::CredentialStore* Store;
    std::unique_ptr<TiXmlDocument> Document;
    std::string FilePath;
    TiXmlElement* Root = nullptr;
    TiXmlElement* CurrentKey = nullptr;
    bool Modified = false;
    // Set when an unreadable file could not be moved aside: it must not be replaced.
    bool WriteBlocked = false;
    int BatchDepth = 0;
    bool Background = false;
    // Made on the first background write.
    std::unique_ptr<platform::AtomicFileSaver> Saver;
};
