// The login-item launcher's one run: it logs to "ns.log" in the client's state folder, reads
// "AutoRun" from the launcher preferences file, and for "YES" brings the running client
// forward or starts the client installed beside it; then it ends. No window, one thread.
#pragma once

#include <QString>

#include <string>

class AppDelegate {
public:
    // The whole run, ending with applicationWillTerminate.
    void applicationDidFinishLaunching();
    // Logs the end of the run.
    void applicationWillTerminate();

    // Replaces the log of the previous run and sends standard output and error to it. When
    // the log cannot be opened both stay where they were.
    void redirectNSlogToDocumentFolder();
    // Whether the preferences ask for the client to be started.
    bool checkAutoRun();
    // Brings the client with key `appID` forward, or starts "<own folder>/<appName>".
    void runMainApp(const QString& appID, const QString& appName);

    // "ns.log" in the client's state folder (platform::programStateDir(): beside the programs
    // when they may write there, else "<state home>/korvani"), as the file system's bytes.
    static std::string logPath();
    // Where earlier versions kept the log, "<state home>/Korvani/ns.log".
    static std::string oldLogPath();
};
