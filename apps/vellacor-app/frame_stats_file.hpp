#pragma once
// For benchmarks: with VELLACOR_FRAME_STATS=FILE the app rewrites FILE once a second with its
// frame counters (frames run, drawn and left out, rests, seconds since the loop began), so that
// a tool can take the frame rate over any stretch of a run from two readings.

#include <memory>

namespace engine {
class FrameComposer;
class FrameLoop;
}  // namespace engine

namespace vellacor::app {

class FrameStatsFile {
public:
    // Does nothing unless the variable is set.
    FrameStatsFile(engine::FrameLoop& loop, engine::FrameComposer& composer);
    ~FrameStatsFile();
    FrameStatsFile(const FrameStatsFile&) = delete;
    FrameStatsFile& operator=(const FrameStatsFile&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vellacor::app
