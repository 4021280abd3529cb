#pragma once
// Time since this process was launched, as the kernel counts it (so the program's loading and
// linking before main() are included), for the start-up line of the log.

namespace vellacor::app {

// Milliseconds since the process started, to the kernel's clock tick (10 ms where it is 100
// Hz); negative when the kernel does not say.
double MillisecondsSinceLaunch();

}  // namespace vellacor::app
