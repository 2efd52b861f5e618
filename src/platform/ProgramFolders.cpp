#include "platform/ProgramFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/FileSteps.h"
#include "platform/Paths.h"
#include "platform/XdgDirs.h"

namespace platform {

const char kInstalledMark[] = "korvani-installed";
const std::vector<std::string> kSeededFiles = {"config.xml", "database/korvani.db"};

namespace {

constexpr char kUserFolderName[] = "korvani";

std::mutex g_mutex;
// The user folders already made and seeded by this process.
std::set<std::string> g_seeded;

// Copies `from` to "<to>.seed" and links it in as `to`: link() refuses an existing name, so a
// file the user already has stays, and a copy cut short never carries the real name.
bool copyOnce(const std::string& from, const std::string& to, std::string* error) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failStep(error, "open " + from);
    const std::string temp = to + ".seed";
    ::unlink(temp.c_str());
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return failStep(error, "create " + temp);
    }
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (n > 0 && !writeAll(out, buffer, size_t(n)))) {
            ok = failStep(error, "copy " + from);
            break;
        }
        if (n == 0) break;
    }
    // The umask may have taken bits away, never added any; the mode is set all the same.
    if (ok && (::fchmod(out, 0600) != 0 || ::fsync(out) != 0)) ok = failStep(error, "write " + temp);
    ::close(in);
    if (::close(out) != 0 && ok) ok = failStep(error, "write " + temp);
    if (ok && ::link(temp.c_str(), to.c_str()) != 0 && errno != EEXIST) ok = failStep(error, "link " + to);
    ::unlink(temp.c_str());
    return ok;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

ProgramFolders chooseProgramFolders(const std::string& programDir, bool programDirWritable,
                                    const std::string& dataHome, const std::string& stateHome) {
    ProgramFolders f;
    if (programDirWritable) {
        f.data = f.state = programDir;
        f.own = true;
    } else {
        f.data = joinPath(dataHome, kUserFolderName);
        f.state = joinPath(stateHome, kUserFolderName);
    }
    return f;
}

bool mayWriteProgramDir(const std::string& dir) {
    if (dir.empty() || exists(joinPath(dir, kInstalledMark))) return false;
    struct statvfs fs {};
    if (::statvfs(dir.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) return false;
    return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool seedFiles(const std::string& from, const std::string& to, const std::vector<std::string>& files,
               std::string* error) {
    if (!makeDirs(to, 0700)) {
        errno = errno ? errno : ENOTDIR;
        return failStep(error, "create " + to);
    }
    bool ok = true;
    for (const std::string& name : files) {
        const std::string source = joinPath(from, name);
        const std::string target = joinPath(to, name);
        if (!exists(source) || exists(target)) continue;
        const auto slash = target.rfind('/');
        if (slash != std::string::npos && !makeDirs(target.substr(0, slash), 0700)) {
            ok = failStep(error, "create " + target.substr(0, slash));
            continue;
        }
        std::string why;
        if (!copyOnce(source, target, &why)) {
            if (ok && error) *error = why;
            ok = false;
        }
    }
    return ok;
}

ProgramFolders programFolders() {
    const std::string program = executableDir();
    ProgramFolders f =
        chooseProgramFolders(program, mayWriteProgramDir(program), dataHomeDir(), stateHomeDir());
    if (f.own) return f;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_seeded.insert(f.data).second) {
        // Failures leave the defaults of the code in force; the callers report what they miss.
        seedFiles(program, f.data, kSeededFiles);
        makeDirs(f.state, 0700);
    }
    return f;
}

std::string besideProgramDir() {
    return programFolders().data;
}

std::string programStateDir() {
    const std::string program = executableDir();
    const ProgramFolders f =
        chooseProgramFolders(program, mayWriteProgramDir(program), dataHomeDir(), stateHomeDir());
    makeDirs(f.state, 0700);
    return f.state;
}

std::string preferencesDir() {
    return joinPath(configHomeDir(), kUserFolderName);
}

bool adoptOldFile(const std::string& from, const std::string& to) {
    struct stat old {};
    if (from == to || ::lstat(from.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return exists(to);
    if (!exists(to)) {
        const auto slash = to.rfind('/');
        if (slash != std::string::npos && !makeDirs(to.substr(0, slash), 0700)) return false;
        // A rename keeps the user's rights on the file; across file systems it is copied.
        if (::rename(from.c_str(), to.c_str()) != 0 && !(errno == EXDEV && copyOnce(from, to, nullptr)))
            return false;
    }
    ::unlink(from.c_str());
    const auto slash = from.rfind('/');
    // Only an empty folder goes: whatever else the user keeps there stays.
    if (slash != std::string::npos && slash > 0) ::rmdir(from.substr(0, slash).c_str());
    return exists(to);
}

std::string programLogDir() {
    const std::string dir = joinPath(programFolders().state, "log");
    makeDirs(dir, 0700);
    return dir;
}

}  // namespace platform
