/*
 * Sets up the pipe, its notifier and then the signal handler, so that both pipe ends exist before
 * a signal can use them; the destructor starts with the handler.
 */
#include "app/shell/TerminationSignal.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
struct sigaction g_previous {};
bool g_requested = false;

void onTerm(int) {
    const char byte = 1;
    // Nothing else is safe in a signal handler.
    (void)!write(g_pipe[1], &byte, 1);
}

}  // namespace

TerminationSignal::TerminationSignal() {
    // Non-blocking, so the handler cannot hang on a full pipe and the draining loop ends once it
    // is empty.
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [] {
        char byte;
        while (read(g_pipe[0], &byte, 1) > 0) {
        }
        qDebug() << "SIGTERM: quitting";
        g_requested = true;
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &g_previous);
}

bool TerminationSignal::requested() {
    return g_requested;
}

TerminationSignal::~TerminationSignal() {
    // Without a notifier the pipe failed and no handler was installed.
    if (!notifier_) return;
    // Done before the pipe closes, so onTerm cannot write to a closed descriptor.
    sigaction(SIGTERM, &g_previous, nullptr);
    notifier_.reset();
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}
