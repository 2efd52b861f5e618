// The node paths of the whiteboard document: segments separated by "/", each a name,
// optionally followed by a space, a key, "=" and a value ("WBItem ID=7/Doc/Page Id=1").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wbsync {

struct PathSegment {
    std::string_view name;
    std::string_view key;
    std::string_view value;

    // Whether the segment is `name` with the key `key` and a non-empty value.
    bool Is(std::string_view n, std::string_view k) const { return name == n && key == k && !value.empty(); }
    bool Is(std::string_view n) const { return name == n; }
};

// The segments of a NUL-terminated path, viewing into it; none for a null or empty path.
// The first space ends the name, further spaces before the key are skipped, "=" ends the key
// (a segment without "=" has a key and no value), and spaces after "=" are skipped.
std::vector<PathSegment> ParseNodePath(const char* path);

// The leading decimal number of a value (optional sign), wrapped to 32 bits; 0 without digits.
int32_t PathNumber(std::string_view value);

// "WBItem ID=<board>", followed by "/" and `child` when one is given.
std::string BoardPath(int board, const char* child = nullptr);
// "WBItem ID=<board>/Doc/Page Id=<page>", and that followed by "/Obj ID=<object>".
std::string PagePath(int board, int pageId);
std::string ObjectPath(int board, int pageId, int objectId);

}  // namespace wbsync
