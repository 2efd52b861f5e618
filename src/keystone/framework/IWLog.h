// Component logs: simple named file logs handed out by name by the framework's log allocator.
// A log writes printf-style text after its name into a dated file of its own, with a time line
// whenever the second changes. Note the level sense: PrintA(level, ...) prints when `level` is
// at most the log's level; the RealPrint forms print without a level test.
#pragma once

#include "keystone/framework/Unknown.h"

#include <cstdarg>
#include <cstdint>

// Output bits of a component log.
constexpr int kWLogModeDebug = 1;  // no destination on this platform
constexpr int kWLogModeFile = 2;
constexpr int kWLogModeConsole = 4;  // standard output

class IWLog : public IUnknown {
public:
    virtual HRESULT SetLevel(int level) = 0;
    // Switches the outputs; the file bit opens the file now, its absence closes it.
    virtual HRESULT SetMode(int mode) = 0;
    virtual int GetLevel() = 0;
    // The mode given at creation.
    virtual int GetMode() = 0;
    virtual const wchar_t* GetName() = 0;
    // 0x80004005 (nothing printed) when `level` is above the log's level; 0x80004003 for a
    // null format.
    virtual HRESULT PrintW(int level, const wchar_t* format, ...) = 0;
    virtual HRESULT PrintA(int level, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
    virtual HRESULT PrintW2(int level, const wchar_t* format, va_list args) = 0;
    virtual HRESULT PrintA2(int level, const char* format, va_list args) = 0;
    virtual HRESULT RealPrintW(const wchar_t* format, ...) = 0;
    virtual HRESULT RealPrintA(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual HRESULT RealPrintW2(const wchar_t* format, va_list args) = 0;
    virtual HRESULT RealPrintA2(const char* format, va_list args) = 0;

protected:
    ~IWLog() = default;
};

class IWLogAllocator : public IUnknown {
public:
    // The log named `name`, made on first use; a later call with the same name returns the
    // same log and ignores `level` and `mode`. 0x80004003 for a null name.
    virtual HRESULT Alloc(const wchar_t* name, int level, int mode, IWLog** out) = 0;
    virtual HRESULT Alloc2(const wchar_t* name, int level, int mode, signed char flag, IWLog** out) = 0;
    // Age in days (1 to 90, others ignored) at which dated log folders are deleted.
    virtual HRESULT SetLogSaveDays(int days) = 0;

protected:
    ~IWLogAllocator() = default;
};
