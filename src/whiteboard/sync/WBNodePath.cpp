/*
 * Splits node paths into name, key and value views, reads the number in a value, and builds the
 * same kind of path from ids.
 */
#include "whiteboard/sync/WBNodePath.h"

#include <cstring>

namespace wbsync {

namespace {

// Only the space character counts. A string of nothing but spaces gives an empty view, since
// substr at npos would throw.
std::string_view SkipSpaces(std::string_view s) {
    const size_t start = s.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view() : s.substr(start);
}

// "Page Id=1" gives name "Page", key "Id", value "1". Spaces before "=" stay in the key, so "Id
// =1" has the key "Id " and does not match "Id".
PathSegment ParseSegment(std::string_view text) {
    PathSegment segment;
    const size_t space = text.find(' ');
    segment.name = text.substr(0, space);
    if (space == std::string_view::npos) return segment;
    const std::string_view rest = SkipSpaces(text.substr(space + 1));
    const size_t equals = rest.find('=');
    segment.key = rest.substr(0, equals);
    if (equals != std::string_view::npos) segment.value = SkipSpaces(rest.substr(equals + 1));
    return segment;
}

}  // namespace

// The views are valid only while the path's characters are. A trailing slash adds an empty last
// segment: "Doc/" gives "Doc" and "".
std::vector<PathSegment> ParseNodePath(const char* path) {
    std::vector<PathSegment> segments;
    if (!path || !*path) return segments;
    std::string_view rest(path, std::strlen(path));
    while (true) {
        const size_t slash = rest.find('/');
        segments.push_back(ParseSegment(rest.substr(0, slash)));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return segments;
}

// Stops at the first non-digit, so "-12x" is -12. Unsigned arithmetic makes overflow wrap:
// "4294967297" becomes 1.
int32_t PathNumber(std::string_view value) {
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    uint32_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) n = n * 10u + uint32_t(value[i] - '0');
    return int32_t(negative ? 0u - n : n);
}

std::string BoardPath(int board, const char* child) {
    std::string path = "WBItem ID=" + std::to_string(board);
    if (child) path.append("/").append(child);
    return path;
}

std::string PagePath(int board, int pageId) {
    return BoardPath(board, "Doc/Page Id=") + std::to_string(pageId);
}

std::string ObjectPath(int board, int pageId, int objectId) {
    return PagePath(board, pageId) + "/Obj ID=" + std::to_string(objectId);
}

}  // namespace wbsync
