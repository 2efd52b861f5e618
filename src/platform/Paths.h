// Where the client finds its own files and the user's: the home folder, the data folder
// ("<home>/Documents/"), and the folder of the running program. Tests point each at a
// temporary folder so that nothing touches the real home.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The user's home folder, without a trailing "/".
std::string homeDir();

// The data folder: the home folder followed by "/Documents/" (with the trailing "/").
std::string documentsDir();

// The folder holding the running program, without a trailing "/".
std::string executableDir();

// The user's runtime folder for sockets and locks: $XDG_RUNTIME_DIR, else
// "/tmp/runtime-<uid>" (made with mode 0700 when missing); without a trailing "/".
std::string runtimeDir();

// Overrides for tests; an empty text restores the system answer.
void setHomeDirOverride(const std::string& dir);
void setExecutableDirOverride(const std::string& dir);
void setRuntimeDirOverride(const std::string& dir);

// Joins two path pieces with exactly one "/".
std::string joinPath(const std::string& a, const std::string& b);

// Creates `dir` and every missing parent (with `mode`, 0755 unless given). True when it
// exists afterwards.
bool makeDirs(const std::string& dir, unsigned mode = 0755);

// The size in bytes of the regular file at `path` (stat, links followed); -1 when there is
// none or it cannot be examined.
int64_t getFileSize(const std::string& path);

}  // namespace platform
