/*
 * Checks whether a relative name may be joined to a folder, converts paths between wide text and
 * UTF-8, and creates folders. The name check uses WideToUtf8 both to refuse text that does not
 * convert and to measure each component in bytes, and the parent-folder helper converts its path
 * the same way before it creates anything.
 */
#include "file/filemp/FilePaths.h"

#include <vector>

#include "keystone/baselib/WStringConvert.h"
#include "platform/Paths.h"

bool IsSafeSubFileName(const wchar_t* name) {
    if (!name) return false;
    const std::wstring s(name);
    size_t start = 0;
    while (true) {
        // "a/b" yields "a", then "b", and passes. "/a", "a/" and "a//b" each yield an empty part
        // and fail, which also rules out absolute paths.
        const size_t slash = s.find(L'/', start);
        const std::wstring part =
            s.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
        if (part.empty() || part == L"." || part == L"..") return false;
        for (wchar_t c : part)
            if (c < 0x20 || c == 0x7F) return false;
        std::string utf8;
        if (!WideToUtf8(part, utf8) || utf8.size() > kFileNameComponentMaxBytes) return false;
        if (slash == std::wstring::npos) return true;
        start = slash + 1;
    }
}

bool WideToUtf8(const std::wstring& text, std::string& out) {
    out.clear();
    if (text.empty()) return true;
    // At most four bytes per character, and the zero.
    std::vector<char> buffer(text.size() * 4 + 1, 0);
    if (WBASELIB::ConvertUnicodeToUtf8(text.c_str(), buffer.data(), int(buffer.size())) <= 0) return false;
    out.assign(buffer.data());
    return true;
}

bool Utf8ToWide(const std::string& text, std::wstring& out) {
    out.clear();
    if (text.empty()) return true;
    std::vector<wchar_t> buffer(text.size() + 1, 0);
    if (WBASELIB::ConvertUtf8ToUnicode(text.c_str(), buffer.data(), int(buffer.size())) <= 0) return false;
    out.assign(buffer.data());
    return true;
}

bool MakePrivateFolders(const std::string& utf8Folder) {
    return platform::makeDirs(utf8Folder, 0700);
}

bool MakeParentFolders(const std::wstring& path) {
    const size_t slash = path.rfind(L'/');
    // A slash at position 0 means the parent is the root, which needs no creating.
    if (slash == std::wstring::npos || slash == 0) return true;
    std::string folder;
    return WideToUtf8(path.substr(0, slash), folder) && MakePrivateFolders(folder);
}
