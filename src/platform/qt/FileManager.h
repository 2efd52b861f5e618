// Revealing a file in the desktop's file manager. On Linux the file manager is asked over the
// session bus (org.freedesktop.FileManager1.ShowItems with the file's URI); when none answers,
// the file's folder is opened with the desktop's default handler. No command line is ever
// built from the path. Tests install a synthetic form that records the paths it was given.
// Main thread only.
#pragma once

#include <QString>
#include <vector>

namespace platform {

class FileManager {
public:
    virtual ~FileManager() = default;
    virtual void revealInFileManager(const QString& path) = 0;
};

// Through the installed form, else the system's. Returns at once; failures are only logged.
void revealInFileManager(const QString& path);

// Installs `fileManager` (borrowed) or, with nullptr, restores the system's.
void setFileManager(FileManager* fileManager);

class SyntheticFileManager final : public FileManager {
public:
    void revealInFileManager(const QString& path) override { paths.push_back(path); }
    std::vector<QString> paths;
};

}  // namespace platform
