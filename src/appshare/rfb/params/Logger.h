// A log target of the RFB code's named log writers. Targets are registered by name and chosen
// per writer with the "Log" parameter ("<log>:<target>:<level>"); a writer without a target
// drops its messages before formatting them.
#pragma once

#include <cstdarg>

namespace rfb {

class Logger {
public:
    // `name` is held by pointer and must outlive the logger.
    explicit Logger(const char* name);
    // Unregisters the logger and detaches it from every writer that used it.
    virtual ~Logger();

    // The target's own output of one formatted message.
    virtual void write(int level, const char* logname, const char* text) = 0;
    // Formats into a buffer of kMaxMessage bytes and calls the virtual form.
    void write(int level, const char* logname, const char* format, va_list ap);

    // Adds the logger once to the registered list.
    void registerLogger();
    const char* getName() const { return m_name; }

    // The registered logger of that name (without regard to case), none when absent.
    static Logger* getLogger(const char* name);
    // One line "  <name>" per registered logger, to the standard output.
    static void listLoggers();

    // Size of the formatting buffer; a message keeps at most kMaxMessage - 2 characters.
    static constexpr int kMaxMessage = 4096;

private:
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    bool registered = false;
    const char* m_name;
    Logger* m_next = nullptr;
    static Logger* loggers;
};

}  // namespace rfb
