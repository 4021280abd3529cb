/*
 * Writes the loop's and the composer's counters to a file named by an environment variable,
 * through a timer on the loop's own context that is armed again after each write. Without the
 * variable no Impl is made, and the destructor has nothing to cancel.
 */
#include "apps/vellacor-app/frame_stats_file.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <asio/steady_timer.hpp>

#include "engine/app/frame_composer.hpp"
#include "engine/app/frame_loop.hpp"
#include "engine/core/application.hpp"

namespace vellacor::app {

struct FrameStatsFile::Impl {
    engine::FrameLoop& loop;
    engine::FrameComposer& composer;
    std::filesystem::path file;
    asio::steady_timer timer;
    // Seconds count from the making of this object, not from the process launch.
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();

    Impl(engine::FrameLoop& l, engine::FrameComposer& c, std::filesystem::path f)
        : loop(l), composer(c), file(std::move(f)), timer(l.Context()) {}

    void Write() {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        auto temporary = file;
        temporary += ".new";
        {
            // The block closes the stream before the rename, so the text has left its buffer by
            // the time the file takes its final name.
            std::ofstream out(temporary, std::ios::trunc);
            out << "seconds " << seconds << "\nframes " << loop.RealTimeFrames() << "\ndrawn " << composer.FramesDrawn()
                << "\nskipped " << composer.FramesSkipped() << "\nrests " << loop.Rests() << "\n";
        }
        std::error_code ignored;
        std::filesystem::rename(temporary, file, ignored);
    }
    void Arm() {
        timer.expires_after(std::chrono::seconds(1));
        timer.async_wait([this](const std::error_code& error) {
            // A cancelled wait also ends up here, with an error and perhaps after Impl is gone, so
            // no member may be touched before this test.
            if (error) return;
            Write();
            Arm();
        });
    }
};

FrameStatsFile::FrameStatsFile(engine::FrameLoop& loop, engine::FrameComposer& composer) {
    auto file = engine::Application::GetEnvironmentVariable("VELLACOR_FRAME_STATS");
    if (!file || file->empty()) return;
    impl_ = std::make_unique<Impl>(loop, composer, *file);
    impl_->Write();
    impl_->Arm();
}

FrameStatsFile::~FrameStatsFile() {
    if (impl_) impl_->timer.cancel();
}

}  // namespace vellacor::app
