// The writable files the client keeps "beside the program" ("config.xml", "database/", the
// logs) and where they really live. A program that may write its own folder (the build tree,
// `make run`) keeps them there. An installed one never writes into its installation: it keeps
// them in the user's folders, "$XDG_DATA_HOME/korvani/" and "$XDG_STATE_HOME/korvani/log/",
// made for the user alone (0700) and seeded once from the defaults installed beside the
// program (0600 copies, never replacing a file the user has). Read-only resources (languages,
// sounds) stay where they were installed: executableDir().
#pragma once

#include <string>
#include <vector>

namespace platform {

// A file of this name beside the programs marks an installed copy: its folder is never
// written, even by a user who could (root).
extern const char kInstalledMark[];

// The defaults copied into a fresh user folder, relative to the program's folder.
extern const std::vector<std::string> kSeededFiles;

struct ProgramFolders {
    std::string data;   // "config.xml", "database/", ...; without a trailing "/"
    std::string state;  // holds "log/"; without a trailing "/"
    bool own = false;   // the program's own folder
};

// The rule alone: the program's folder when it may write there, else the user's folders under
// `dataHome` and `stateHome`.
ProgramFolders chooseProgramFolders(const std::string& programDir, bool programDirWritable,
                                    const std::string& dataHome, const std::string& stateHome);

// Whether the program may keep its files in `dir`: not an installed copy, not on a read-only
// file system, and writable by this user.
bool mayWriteProgramDir(const std::string& dir);

// Copies each of `files` (relative names) from `from` into `to` where `to` has none yet, as a
// file of mode 0600 in folders of mode 0700. A file that is there is never replaced, and a
// copy appears whole or not at all. A default missing from `from` is passed over. False, with
// the reason, when a copy failed.
bool seedFiles(const std::string& from, const std::string& to, const std::vector<std::string>& files,
               std::string* error = nullptr);

// The folders for the running program; the user's folders are made and seeded on first use.
ProgramFolders programFolders();

// The writable folder beside the program, without a trailing "/".
std::string besideProgramDir();

// The log folder: "<state>/log", made when missing; without a trailing "/".
std::string programLogDir();

// The state folder of programFolders(), made when missing, without making or seeding the data
// folder: for the launcher, which keeps only its log there.
std::string programStateDir();

// Where both programs keep their preferences (the Qt settings stores, the launcher's
// preferences file), from the build tree as when installed: "<config home>/korvani", without a
// trailing "/". Not made here.
std::string preferencesDir();

// Takes over a file that an earlier version kept at `from`, once: moved to `to` (its folder
// made for the user alone) when `to` does not exist yet, and removed from `from` either way,
// with its folder when that is left empty. A file that cannot be moved stays where it is.
// True when `to` exists afterwards.
bool adoptOldFile(const std::string& from, const std::string& to);

}  // namespace platform
