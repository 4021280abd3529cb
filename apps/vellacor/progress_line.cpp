/*
 * Prints a job's state and elapsed time to stderr, redrawn in place or line by line. Update and
 * Tick draw only between Start and Finish. The Locked helpers run under the mutex_ their caller
 * holds and must not lock it again, as std::mutex is not recursive.
 */
#include "apps/vellacor/progress_line.hpp"

#include <cstdio>

namespace vellacor::cli {

ProgressLine::ProgressLine(bool live, bool enabled) : live_(live), enabled_(enabled) {}

void ProgressLine::Start() {
    std::lock_guard lock(mutex_);
    start_ = std::chrono::steady_clock::now();
    running_ = true;
    // Keeps Tick silent until the first Update, and lets plain output print a state equal to the
    // previous job's last one.
    state_.clear();
}

void ProgressLine::Update(std::string state) {
    std::lock_guard lock(mutex_);
    if (!enabled_ || !running_) return;
    // Plain output gets a line per change of state, not one per poll.
    if (!live_ && state == state_) return;
    state_ = std::move(state);
    RenderLocked();
}

void ProgressLine::Tick() {
    std::lock_guard lock(mutex_);
    if (!enabled_ || !live_ || !running_ || state_.empty()) return;
    // Counts from any render, so a Tick 150 ms after an Update draws nothing.
    if (std::chrono::steady_clock::now() - lastRender_ < std::chrono::milliseconds(200)) return;
    RenderLocked();
}

void ProgressLine::Finish() {
    std::lock_guard lock(mutex_);
    // shown_ is set only for a live line, so plain output gets no blank line here.
    if (shown_) std::fputs("\n", stderr);
    std::fflush(stderr);
    shown_ = false;
    running_ = false;
    state_.clear();
}

void ProgressLine::WriteLine(std::string_view text) {
    std::lock_guard lock(mutex_);
    // state_ survives, so a later Tick or Update draws the live line again below this text.
    ClearLocked();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

void ProgressLine::RenderLocked() {
    auto now = std::chrono::steady_clock::now();
    lastRender_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, ", %.1f s", seconds);
    if (live_) {
        // Return to the start and clear what a longer earlier state left behind.
        std::fprintf(stderr, "\r%s%s\x1b[K", state_.c_str(), elapsed);
        shown_ = true;
    } else {
        std::fprintf(stderr, "%s%s\n", state_.c_str(), elapsed);
    }
    std::fflush(stderr);
}

void ProgressLine::ClearLocked() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    shown_ = false;
}

}  // namespace vellacor::cli
