// Replacing a file so that a crash or a full disk never leaves it half written: the new
// bytes go to "<path>.tmp" in the same folder, are flushed to disk, and only then renamed
// over the old file. Readers see either the old file or the new one, whole.
#pragma once

#include <string>

namespace platform {

// Replaces `path` with `bytes`. A replaced file keeps its permission bits. False (with the
// old file untouched and the temporary file removed) when any step fails; `error` then
// says which step and why.
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string* error = nullptr);

// Tests only: called with the temporary file's path after it is complete and flushed and
// before the rename, from the writing thread. Null removes the hook.
using AtomicWriteHook = void (*)(const std::string& tempPath, void* user);
void setAtomicWriteHook(AtomicWriteHook hook, void* user);

}  // namespace platform
