// A stand-in for the client in the launcher's tests, started under the client's name. Each
// start appends "start" and its arguments to the file named by $KV_STUB_RECORD. Started with
// "--hold" it takes the client's single-instance guard with the shell's own code, appends
// "ready", and then appends "forward" for every raise message it hears, until it is ended.
#include <QCoreApplication>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "app/shell/KorvaniMain.h"
#include "app/shell/RunGuard.h"

namespace {

// One write per line, so that lines of two stubs never interleave.
void record(const std::string& line) {
    const char* path = std::getenv("KV_STUB_RECORD");
    if (!path) return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string text = line + "\n";
    (void)!write(fd, text.data(), text.size());
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    std::string start = "start";
    for (int i = 1; i < argc; ++i) start += std::string(" ") + argv[i];
    record(start);
    if (argc != 2 || std::string(argv[1]) != "--hold") return 0;

    QCoreApplication application(argc, argv);
    RunGuard guard(QString::fromLatin1(kKorvaniRunGuardKey));
    if (!guard.tryToRun() || !guard.listen([] { record("forward"); })) {
        record("hold failed");
        return 1;
    }
    record("ready");
    return application.exec();
}
