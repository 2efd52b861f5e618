// Writers of the levelled log: dated files (optionally scrambled), the console and the
// debug output, and the factory that makes a writer for one mode bit of a logger.
// A writer is created, used and deleted only by its logger (on the logger's thread or under
// the logger's lock), so writers need no lock of their own.
#pragma once

#include "keystone/baselib/PNLogTypes.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Plenova {

// The platform-neutral part of the file writer: date and size roll-over, scrambling.
class CPFileLogWriter : public ILogWriter {
public:
    // A new file is started once this many bytes went into the current one.
    static constexpr uint32_t kMaxFileBytes = 0xA00000;

    explicit CPFileLogWriter(const LoggerParam& param);

    void AppendLog(const char* text, uint32_t length, LogLevel level) override;
    virtual bool OpenFile() = 0;
    virtual void CloseFile() = 0;
    // Writes `length` bytes; returns the number written.
    virtual uint32_t WriteFile(const char* data, uint32_t length) = 0;
    virtual bool IsOpen() = 0;
    virtual void CheckFileSize();
    virtual void CheckFileTime();

protected:
    uint32_t m_written = 0;
    LoggerParam m_param;
    // Whole seconds of the last successful time check, and the date key of the open file
    // (years since 1900 * 10000 + month from 0 * 100 + day).
    int64_t m_lastCheckSeconds = 0;
    int32_t m_dateKey = 0;
};

// Files named <folder>log/YYYY-MM-DD/<name>-<host>-HH-MM-SS.log, opened for appending.
class LinuxFileLogWriter : public CPFileLogWriter {
public:
    explicit LinuxFileLogWriter(const LoggerParam& param);
    ~LinuxFileLogWriter() override;
    LinuxFileLogWriter(const LinuxFileLogWriter&) = delete;
    LinuxFileLogWriter& operator=(const LinuxFileLogWriter&) = delete;

    bool OpenFile() override;
    void CloseFile() override;
    uint32_t WriteFile(const char* data, uint32_t length) override;
    bool IsOpen() override { return m_file != nullptr; }

    // Path of the open file, empty when none is open.
    const std::string& CurrentPath() const { return m_path; }

private:
    FILE* m_file = nullptr;
    std::string m_path;
    // An open failure is reported once until a file opens again.
    bool m_failureReported = false;
};

// Standard error; WARNING in yellow, ERROR and FATAL in red, INFO and TRACE bare.
class LinuxConsoleLogWriter : public ILogWriter {
public:
    void AppendLog(const char* text, uint32_t length, LogLevel level) override;
    // "1", "2" or "3" for the colours, "" for any other value.
    static const char* GetAnsiColorCode(LogColor color);
};

// This platform has no debug output channel; lines are accepted and dropped.
class LinuxDebugLogWriter : public ILogWriter {
public:
    explicit LinuxDebugLogWriter(const LoggerParam& param) : m_param(param) {}
    void AppendLog(const char*, uint32_t, LogLevel) override {}

private:
    LoggerParam m_param;
};

// Makes the writer of one mode bit. The first factory constructed becomes the instance
// until it is destroyed, so an init/uninit cycle never leaves the instance dangling.
class LogWriterFactory {
public:
    LogWriterFactory();
    virtual ~LogWriterFactory();
    LogWriterFactory(const LogWriterFactory&) = delete;
    LogWriterFactory& operator=(const LogWriterFactory&) = delete;

    virtual ILogWriter* CreateFileLogWriter(const LoggerParam& param);
    virtual ILogWriter* CreateConsoleLogWriter(const LoggerParam& param);
    virtual ILogWriter* CreateDebugeLogWriter(const LoggerParam& param);

    // Mode 1 file, 2 console, 4 debug output; anything else null. The caller owns the writer.
    ILogWriter* CreateLogWriter(uint32_t mode, const LoggerParam& param);

    // The factory in force, or null.
    static LogWriterFactory* GetInstance();

private:
    static std::atomic<LogWriterFactory*> instance;
};

class LinuxLogWriterFactory : public LogWriterFactory {
public:
    ILogWriter* CreateFileLogWriter(const LoggerParam& param) override;
    ILogWriter* CreateConsoleLogWriter(const LoggerParam& param) override;
    ILogWriter* CreateDebugeLogWriter(const LoggerParam& param) override;
};

// The factory made by InitCrossPlatformInterface, deleted by UninitCrossPlatformInterface.
extern LogWriterFactory* g_log_writer_factory;

}  // namespace Plenova
