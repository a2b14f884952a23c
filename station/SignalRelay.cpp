// SPDX-License-Identifier: GPL-3.0-or-later
#include "SignalRelay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace drevanto {
namespace {

// [0] is written by the handler, [1] read on the event loop.
int gPair[2] = {-1, -1};

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void RelaySignal(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pair (thousands of signals unread) drops this one; the earlier ones still act.
    [[maybe_unused]] const ssize_t n = ::write(gPair[0], &byte, 1);
    errno = savedErrno;
}

}  // namespace

SignalRelay::SignalRelay(QObject* parent, IgnoredSignals ignored) : QObject(parent) {
    if (gPair[0] >= 0) return;  // one relay per process
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPair) != 0) {
        gPair[0] = gPair[1] = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(gPair[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalRelay::Drain);

    struct sigaction action {};
    action.sa_handler = RelaySignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = true;
    for (const int number : kSignals) {
        struct sigaction current {};
        if (ignored == IgnoredSignals::StayIgnored && ::sigaction(number, nullptr, &current) == 0 &&
            current.sa_handler == SIG_IGN) {
            continue;
        }
        if (::sigaction(number, &action, nullptr) != 0) installed_ = false;
    }
}

SignalRelay::~SignalRelay() {
    if (!notifier_) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // Only the handlers this relay installed go back to the default action.
    for (const int number : kSignals) {
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == RelaySignal) {
            ::sigaction(number, &action, nullptr);
        }
    }
    notifier_.reset();
    ::close(gPair[0]);
    ::close(gPair[1]);
    gPair[0] = gPair[1] = -1;
}

void SignalRelay::Drain() {
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = ::read(gPair[1], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t k = 0; k < n; ++k) {
            if (bytes[k] == SIGHUP) {
                emit ReloadRequested();
            } else {
                emit StopRequested(bytes[k]);
            }
        }
    }
}

}  // namespace drevanto
