// A dynamic library opened with every symbol bound at once; closed by FreeLibrary or the
// destructor. Used by one thread at a time.
#pragma once

namespace WBASELIB {

class WDynamicLibrary {
public:
    WDynamicLibrary() = default;
    virtual ~WDynamicLibrary();
    WDynamicLibrary(const WDynamicLibrary&) = delete;
    WDynamicLibrary& operator=(const WDynamicLibrary&) = delete;

    // Opens `path` (closing a library opened before); false for null or when it cannot be loaded.
    bool LoadLibrary(const char* path);
    // The address of `name`, or null when no library is open or the name is absent.
    void* GetFunction(const char* name);
    void FreeLibrary();

private:
    void* handle_ = nullptr;
};

}  // namespace WBASELIB
