// The data folder and recursive creation and removal of folders.
#pragma once

namespace WBASELIB {

// The data folder ("<home>/Documents/", trailing "/" included); the argument is ignored.
// The text stays valid until the calling thread's next call.
const char* GetModulePath(void* unused = nullptr);

// Creates `path` and every missing parent ("\" counts as "/"), mode 0777 before the umask.
// True when the folder exists afterwards; false for null, or when something else is in the way.
bool WCreateDirectoryEx(const char* path);

// Removes `path` with everything below it; symbolic links are removed, never followed.
// True for null or empty text, else whether the folder itself was removed.
bool WRemoveDirectoryEx(const char* path);

}  // namespace WBASELIB
