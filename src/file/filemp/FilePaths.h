// Local names and paths of the file transfers: the check that keeps a name from the server
// (or a save-as name) inside the transfer's folder, the wide-to-UTF-8 conversions of paths,
// and the folders a transfer creates (private to the user, 0700).
#pragma once

#include <string>

// Bytes of one "/"-separated component: the longest name the platform's file systems take.
constexpr size_t kFileNameComponentMaxBytes = 255;

// True when every "/"-separated component of `name` is non-empty, neither "." nor "..",
// free of control characters (below U+0020 and U+007F) and at most
// kFileNameComponentMaxBytes in UTF-8: joined to a folder, such a name stays inside it.
bool IsSafeSubFileName(const wchar_t* name);

// The UTF-8 form of `text`; false (and `out` empty) when it does not convert.
bool WideToUtf8(const std::wstring& text, std::string& out);
// The wide form of UTF-8 `text`; false when it does not convert.
bool Utf8ToWide(const std::string& text, std::wstring& out);

// Creates the folder `utf8Folder` and its missing parents with mode 0700; true when it exists.
bool MakePrivateFolders(const std::string& utf8Folder);
// The same for the folder of the file `path` (up to its last "/"); true when there is none.
bool MakeParentFolders(const std::wstring& path);
