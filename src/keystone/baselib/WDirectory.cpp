/*
 * Creates and removes folder trees through POSIX calls and hands out the data folder's path.
 * Creation tries the full path first and climbs to the parent only when that fails, so an existing
 * parent costs one mkdir. Removal goes the other way, emptying a folder before its own rmdir.
 */
#include "keystone/baselib/WDirectory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/Paths.h"

namespace WBASELIB {

namespace {
bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir, where "already there" counts only when what is there is a folder.
bool makeOne(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    // Losing a race to another creator still counts as success, because the folder then exists.
    return errno == EEXIST && isDirectory(path);
}

bool createRecursive(const std::string& path) {
    if (makeOne(path)) return true;
    if (errno == EEXIST) return false;  // a file stands where the folder should be
    // A trailing slash only adds a level: "a/b/" is cut to "a/b", and the last makeOne then finds
    // the folder there.
    size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return false;
    std::string parent = path.substr(0, cut);
    // The parent is empty for a path such as "/x", where the root needs no creating.
    if (!parent.empty() && !createRecursive(parent)) return false;
    return makeOne(path);
}

bool removeRecursive(const std::string& folder) {
    std::string base = folder;
    if (base.back() != '/') base += '/';
    if (DIR* dir = opendir(base.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            // Following ".." would carry the removal up into the parent folder.
            if (name == "." || name == "..") continue;
            std::string child = base + name;
            struct stat st {};
            // lstat describes a link itself, so a link to a folder goes to unlink and its target
            // stays.
            if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                removeRecursive(child);
            else
                unlink(child.c_str());
        }
        closedir(dir);
    }
    // Failures on children are not collected: whatever is left makes this rmdir fail.
    return rmdir(base.c_str()) == 0;
}
}  // namespace

const char* GetModulePath(void*) {
    // Per thread, so one caller's text is never rewritten under another's feet.
    thread_local std::string text;
    text = platform::documentsDir();
    return text.c_str();
}

bool WCreateDirectoryEx(const char* path) {
    if (!path) return false;
    std::string copy = path;
    std::replace(copy.begin(), copy.end(), '\\', '/');
    if (copy.empty()) return false;
    return createRecursive(copy);
}

bool WRemoveDirectoryEx(const char* path) {
    // The empty test also guards removeRecursive, whose base.back() needs at least one character.
    if (!path || !*path) return true;
    return removeRecursive(path);
}

}  // namespace WBASELIB
