#pragma once
// The progress of a running job on stderr: "skybox 12: processing, queue position 2, 4.1 s".
// On a terminal it is one live line rewritten in place (carriage return), its elapsed time kept
// current between reports; otherwise each change of state is a line of its own, so logs and
// scripts read it plainly. Other text written to stderr while a live line shows goes through
// WriteLine, which clears the line first. Safe to call from any thread.

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace vellacor::cli {

class ProgressLine {
public:
    // `live`: stderr is a terminal. `enabled`: false under --quiet (WriteLine still writes).
    ProgressLine(bool live, bool enabled);

    // Starts timing a job.
    void Start();
    // The job's current state, without the elapsed time, which is appended here.
    void Update(std::string state);
    // Keeps the elapsed time of a live line current; cheap when nothing is due.
    void Tick();
    // Ends the live line (a line feed), so later output starts on a fresh line.
    void Finish();
    // Writes one line of other text to stderr.
    void WriteLine(std::string_view text);

private:
    void RenderLocked();
    void ClearLocked();

    std::mutex mutex_;
    bool live_;
    bool enabled_;
    bool shown_ = false;
    bool running_ = false;
    std::string state_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastRender_;
};

}  // namespace vellacor::cli
