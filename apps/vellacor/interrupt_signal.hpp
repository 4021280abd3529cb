#pragma once
// Ctrl-C for the command line. The SIGINT handler only counts (an atomic, as a signal handler may
// do nothing more); the main loop sees the count and cancels the running operation on the main
// thread, so the cancel request still reaches the service. A second Ctrl-C ends the program at
// once with status 130, for when the service does not answer.

namespace vellacor::cli {

class InterruptSignal {
public:
    // Installs the handler (once per process).
    static void Install();
    // How many times Ctrl-C was pressed since Install().
    static int Count();
};

}  // namespace vellacor::cli
