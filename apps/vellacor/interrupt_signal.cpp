/*
 * Connects the SIGINT handler with the code that polls Count() through one atomic counter, which
 * is the only state they share.
 */
#include "apps/vellacor/interrupt_signal.hpp"

#include <atomic>
#include <csignal>

#include <unistd.h>

#include "apps/vellacor/cli_errors.hpp"

namespace vellacor::cli {
namespace {

std::atomic<int> interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free counter");

extern "C" void OnInterrupt(int) {
    // fetch_add returns the count before this press: 0 the first time, which only records it, and
    // 1 the second time, which quits.
    if (interrupts.fetch_add(1) >= 1) {
        static const char message[] = "\nvellacor: interrupted again, quitting without waiting\n";
        // write and _exit may be called in a signal handler, unlike streams and exit; the -1
        // leaves out the terminating zero.
        [[maybe_unused]] auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(kExitInterrupted);
    }
}

}  // namespace

void InterruptSignal::Install() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restart interrupted system calls: the loop notices the count on its own within a slice.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

int InterruptSignal::Count() { return interrupts.load(); }

}  // namespace vellacor::cli
