/*
 * Jobs move forward when they are asked about: AdvanceSkybox and AdvanceExport compare the clock
 * with the stored times and write status changes back under stateMutex_. Both reach the painter
 * through PaintOnce with that lock released; it lets one thread of this process work on a key
 * while others wait for its result, and holds a lease in the store against other instances.
 * Finished work is stored with a StoreTicket held, so that HandBack waits for writes in progress
 * and stops later ones. AdvanceAll takes the same steps for the running jobs in the store.
 */
#include "service/job_runner.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <sstream>
#include <thread>

#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "service/export_files.hpp"
#include "service/panorama_painter.hpp"
#include "service/style_catalogue.hpp"

namespace service {
namespace {

// A restart marker at every row of blocks: the file stays a standard JPEG, about 0.1 % larger,
// and a client can decode it in parallel bands (engine::JpegBandDecoder).
constexpr int kPanoramaRestartRows = 1;

constexpr std::array kExportTypes{
    ExportType{1, "equirectangular-jpg", "-equirectangular.jpg"},
    ExportType{2, "equirectangular-png", "-equirectangular.png"},
    ExportType{3, "cube-map-roblox-png", "-cube-map-roblox.zip"},
    ExportType{4, "hdri-hdr", "-hdri.hdr"},
    ExportType{5, "hdri-exr", "-hdri.exr"},
    ExportType{6, "depth-map-png", "-depth-map.png"},
    ExportType{7, "video-landscape-mp4", "-video-landscape.mp4"},
    ExportType{8, "video-portrait-mp4", "-video-portrait.mp4"},
    ExportType{9, "video-square-mp4", "-video-square.mp4"},
    ExportType{10, "cube-map-default-png", "-cube-map-default.zip"},
};

// Builds the painter from the row and the style catalogue alone, so that exports painted long
// after the panorama start from the same recipe and seed. An unknown style falls back to a default
// StyleLook.
PanoramaPainter MakePainter(const SkyboxRow& row) {
    const auto* style = StyleCatalogue::Default().FindStyle(row.styleId);
    SceneRecipe recipe =
        SceneRecipe::FromText(row.prompt, row.negativeText, style ? style->look : StyleLook{});
    if (!row.controlTint.empty()) {
        // The tint is three values separated by whitespace; text that yields fewer leaves the
        // recipe without a tint.
        std::istringstream in(row.controlTint);
        Rgb tint;
        if (in >> tint.r >> tint.g >> tint.b) {
            recipe.hasControlTint = true;
            recipe.controlTint = tint;
        }
    }
    return PanoramaPainter(recipe, static_cast<std::uint32_t>(row.seed));
}

// Box-filtered reduction of an RGB picture by a whole factor.
std::vector<std::uint8_t> Reduce(const std::vector<std::uint8_t>& rgb, int width, int height, int factor) {
    // Columns and rows that do not fill a whole box are dropped: a width of 1000 with factor 3
    // gives 333, and the last column is not read. The factor must be at least 1.
    const int w = width / factor, h = height / factor;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy) {
                    for (int dx = 0; dx < factor; ++dx) {
                        sum += rgb[(static_cast<std::size_t>(y * factor + dy) * static_cast<std::size_t>(width) +
                                    static_cast<std::size_t>(x * factor + dx)) * 3 + static_cast<std::size_t>(c)];
                    }
                }
                // The average is rounded down: with factor 2, samples 10, 11, 11 and 11 sum to 43
                // and give 10.
                out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3 +
                    static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(sum / (factor * factor));
            }
        }
    }
    return out;
}

bool IsVideo(const ExportType& type) { return type.id >= 7 && type.id <= 9; }

// Runs `write` on a temporary path of its own and returns the file's bytes: for the writers
// that write files (OpenEXR, zips), so that their results go to the file store like the rest.
std::vector<std::uint8_t> WrittenBytes(const std::function<void(const std::filesystem::path&)>& write) {
    // The process id keeps instances that share a temporary directory apart, and the counter does
    // the same for calls within this process.
    static std::atomic<std::uint64_t> counter{0};
    const auto path = std::filesystem::temp_directory_path() /
                      ("skybox-service-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part");
    try {
        write(path);
        auto bytes = engine::fs::ReadAllBytes(path);
        // With an error_code the removal reports failure without throwing, so a failed clean-up
        // neither loses the bytes just read nor replaces the writer's own exception below.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return bytes;
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw;
    }
}

// Renews a claim on work while the work runs, so that no other instance takes over a painting
// that is only slow (a wide panorama on a busy machine can take longer than the lease); an
// instance that dies stops renewing, and its lease runs out as before. Renewing is claiming
// again: a claim by the holder extends it.
class LeaseHeartbeat {
public:
    // Expects the claim to be held already: the first renewal comes one period after the start,
    // not at once.
    LeaseHeartbeat(std::function<bool()> renew, double leaseSeconds)
        : renew_(std::move(renew)), leaseSeconds_(leaseSeconds), thread_([this] { Beat(); }) {}
    // Returns after a renewal in progress has ended, so no beat can follow once the heartbeat is
    // gone. The flag is set under the mutex so that Beat cannot miss the wake between its check
    // and its wait.
    ~LeaseHeartbeat() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    LeaseHeartbeat(const LeaseHeartbeat&) = delete;
    LeaseHeartbeat& operator=(const LeaseHeartbeat&) = delete;

private:
    void Beat() {
        // Four times per lease: a renewal held up by a busy machine or database still lands
        // well before the claim runs out.
        const auto period = std::chrono::duration<double>(std::max(leaseSeconds_ / 4, 0.01));
        // wait_for gives false on a timeout, which leads to a renewal, and true once stop_ is set.
        // A lease of 60 seconds is renewed every 15.
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, period, [this] { return stop_; })) {
            // The store call runs unlocked, so the destructor can set stop_ meanwhile and the loop
            // ends right after this beat.
            lock.unlock();
            try {
                // The answer is not used: a refused renewal does not interrupt the work, and the
                // next beat asks again.
                renew_();
            } catch (const std::exception&) {
                // the database is away for a moment: the next beat tries again
            }
            lock.lock();
        }
    }

    const std::function<bool()> renew_;
    const double leaseSeconds_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;  // last: it starts once the rest is ready
};

// Ends a painting whose work was handed back: nothing of it is stored.
struct HandedBack {};

}  // namespace

// Null for an unknown id. The pointer leads into the constant table, so it stays valid for the
// life of the program.
const ExportType* FindExportType(int id) {
    for (const auto& type : kExportTypes) {
        if (type.id == id) return &type;
    }
    return nullptr;
}

// Painting, exporting and deleting each derive these names anew from the id, so changing a suffix
// would cut them off from files stored under the old one.
std::string PanoramaFileName(const std::string& obfuscatedId) { return obfuscatedId + "-panorama.jpg"; }
std::string DepthFileName(const std::string& obfuscatedId) { return obfuscatedId + "-depth.png"; }
std::string ThumbnailFileName(const std::string& obfuscatedId) { return obfuscatedId + "-thumb.jpg"; }

JobRunner::JobRunner(ServiceStore& store, FileStore& files, double stageSeconds, std::function<double()> clock,
                     double leaseSeconds, Events events)
    : store_(store), files_(files), stageSeconds_(stageSeconds), clock_(std::move(clock)),
      leaseSeconds_(leaseSeconds), events_(std::move(events)) {}

// A shared lock that keeps HandBack out while its holder claims or stores, or nothing once the
// work was handed back. Several holders can run side by side. The flag is read under the lock, so
// it cannot change while a ticket is held.
std::optional<std::shared_lock<std::shared_mutex>> JobRunner::StoreTicket() {
    std::shared_lock lock(handBackMutex_);
    if (handedBack_) return std::nullopt;
    return lock;
}

// Takes new work, and refuses after ClaimNoMore or HandBack. The ticket is held across ClaimWork:
// otherwise a claim could land just after ReleaseAllWork and block other instances until its lease
// ran out.
bool JobRunner::Claim(const std::string& key) {
    auto ticket = StoreTicket();
    if (!ticket || claimNoMore_) return false;
    bool tookOver = false;
    const bool claimed = store_.ClaimWork(key, leaseSeconds_, &tookOver);
    if (tookOver && events_.leaseTakenOver) events_.leaseTakenOver();
    return claimed;
}

// Stops new claims only. Work already claimed goes on renewing its lease and may store its
// results, because neither the renewal in PaintOnce nor StoreTicket looks at this flag.
void JobRunner::ClaimNoMore() { claimNoMore_ = true; }

// The exclusive lock waits for ticket holders to finish storing, but not for paintings still being
// computed. Those get no ticket afterwards and end with HandedBack, so they cannot write over the
// work of the instance that takes the lease next.
void JobRunner::HandBack() {
    std::unique_lock lock(handBackMutex_);
    handedBack_ = true;
    store_.ReleaseAllWork();
}

// Runs `work` in the first thread to ask for a key; callers that arrive meanwhile wait and get the
// same result or exception. True means that the work ran to its end under a claim, false that the
// claim was refused or the work was handed back. Nothing is remembered afterwards: a later call
// claims and runs again.
bool JobRunner::PaintOnce(const std::string& key, const std::function<void()>& work) {
    std::promise<bool> promise;
    std::shared_future<bool> done;
    bool mine = false;
    {
        std::lock_guard lock(latchMutex_);
        auto it = painting_.find(key);
        if (it == painting_.end()) {
            done = promise.get_future().share();
            painting_.emplace(key, done);
            mine = true;
        } else {
            done = it->second;
        }
    }
    if (mine) {
        // A failure goes into the promise rather than out of this block, so that waiting threads
        // see it too and the key is still erased. This thread gets it back from done.get() at the
        // end.
        try {
            bool claimed = Claim(key);
            if (claimed) {
                // Asks the store directly instead of calling Claim, so that renewals continue
                // after ClaimNoMore. After HandBack there is no ticket, which keeps a beat from
                // taking a released lease again.
                auto renew = [this, &key] {
                    auto ticket = StoreTicket();
                    if (!ticket || !store_.ClaimWork(key, leaseSeconds_)) return false;
                    if (events_.leaseRenewed) events_.leaseRenewed();
                    return true;
                };
                std::optional<LeaseHeartbeat> heartbeat(std::in_place, renew, leaseSeconds_);
                try {
                    work();
                } catch (const HandedBack&) {
                    // the lease went back with the others: another instance does this work
                    heartbeat.reset();
                    claimed = false;
                } catch (...) {
                    // The heartbeat stops before the release: a beat after ReleaseWork would claim
                    // the key again and leave it held with nobody working on it.
                    heartbeat.reset();
                    store_.ReleaseWork(key);
                    throw;
                }
                // An empty heartbeat means that the work was handed back, and the lease is no
                // longer this instance's to release.
                if (heartbeat) {
                    heartbeat.reset();
                    store_.ReleaseWork(key);
                }
            }
            // The result is set before the key is erased, so a caller arriving in between finds a
            // finished future and returns at once.
            promise.set_value(claimed);
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
        std::lock_guard lock(latchMutex_);
        painting_.erase(key);
    }
    return done.get();
}

struct JobRunner::PaintedFiles {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
};

namespace {

// A skybox's panorama, depth map and thumbnail, in the order they are stored (the panorama last:
// a reader that finds it finds the others).
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> PaintPictures(const SkyboxRow& row) {
    // At least 64 and even, so that the height is exactly half: 1001 becomes 1000 by 500.
    // ProduceExport rounds the same way to keep exports at the panorama's size.
    const int width = std::max(row.width, 64) / 2 * 2;
    const int height = width / 2;
    auto painter = MakePainter(row);
    auto rgb = painter.PaintRgb8(width);
    // the ordinary depth map is half the panorama's size in 8 bits; the HQ one full size in 16
    const int depthWidth = row.hqDepth ? width : width / 2;
    auto depth = painter.PaintDepth16(depthWidth);
    std::vector<std::uint8_t> depthPng =
        row.hqDepth ? engine::EncodePng16(depth.data(), depthWidth, depthWidth / 2)
                    : engine::EncodePng(DepthTo8Bit(depth).data(), depthWidth, depthWidth / 2, 1);
    // From 512 pixels up, the thumbnail comes out between 512 and 1023 wide: 2048 gives factor 4
    // and 512 pixels, 3000 gives factor 5 and 600. Below 1024 the factor is 1 and the thumbnail is
    // as large as the panorama.
    const int factor = std::max(1, width / 512);
    auto thumb = Reduce(rgb, width, height, factor);

    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    files.emplace_back(DepthFileName(row.obfuscatedId), std::move(depthPng));
    files.emplace_back(ThumbnailFileName(row.obfuscatedId),
                       engine::EncodeJpeg(thumb.data(), width / factor, height / factor, 3, 85));
    files.emplace_back(PanoramaFileName(row.obfuscatedId),
                       engine::EncodeJpeg(rgb.data(), width, height, 3, 90, kPanoramaRestartRows));
    return files;
}

}  // namespace

// Writes the pictures directly: unlike PaintAndRecord it takes no claim and no ticket, and does
// not mark the skybox painted.
void JobRunner::PaintSkybox(const SkyboxRow& row) {
    for (const auto& [name, bytes] : PaintPictures(row)) files_.WriteFile(name, bytes);
}

// A running job goes through AdvanceSkybox, which paints once the job is due, so the answer may be
// false for now. A complete skybox without pictures is painted here, and a failure then reaches
// the caller as an exception. Failed and aborted ones give false.
bool JobRunner::EnsurePainted(const SkyboxRow& row) {
    if (row.painted) return true;
    if (IsRunningStatus(row.status)) {
        auto current = AdvanceSkybox(row.id);
        return current && current->painted;
    }
    if (row.status != kComplete) return false;
    return PaintOnce("skybox:" + row.obfuscatedId, [&] { PaintAndRecord(row); });
}

// Each pass reads the row afresh, moves it as far as the clock allows and returns it unless
// painting is due; after painting, the next pass completes it. Stages count from the stored times,
// not from the moment of asking: with stages of 2 seconds, a job created at 100 and first asked
// about at 110 gets dispatchedAt 102, processingAt 104 and, once painted, completedAt 106. An
// unknown id gives nothing.
std::optional<SkyboxRow> JobRunner::AdvanceSkybox(std::int64_t id) {
    for (;;) {
        std::optional<SkyboxRow> row;
        {
            std::lock_guard lock(stateMutex_);
            row = store_.GetSkybox(id);
            if (!row || !IsRunningStatus(row->status)) return row;
            const double now = clock_();
            bool changed = false;
            if (row->status == kPending && now >= row->createdAt + stageSeconds_) {
                row->status = kDispatched;
                row->dispatchedAt = row->createdAt + stageSeconds_;
                row->queuePosition = 0;
                changed = true;
            }
            if (row->status == kDispatched && now >= *row->dispatchedAt + stageSeconds_) {
                row->status = kProcessing;
                row->processingAt = *row->dispatchedAt + stageSeconds_;
                changed = true;
                // The hooks take effect on entering processing; the final status they set also
                // skips the completion check below, so nothing is painted in this call.
                if (row->hook == "abort") {
                    row->status = kAbort;
                    row->errorMessage = "The job was aborted on request of its prompt ([[abort]] test hook).";
                } else if (row->hook == "error") {
                    row->status = kError;
                    row->errorMessage = "The job failed on request of its prompt ([[error]] test hook).";
                }
            }
            bool needPaint = false;
            if (row->status == kProcessing && now >= *row->processingAt + stageSeconds_) {
                // A job completes only when its row is marked painted, which PaintAndRecord does
                // after writing the files. One that is due but unpainted leaves the locked block
                // first.
                if (row->painted) {
                    row->status = kComplete;
                    // The time the stage ended by the clock, even if the painting took longer.
                    row->completedAt = *row->processingAt + stageSeconds_;
                    changed = true;
                } else {
                    needPaint = true;
                }
            }
            if (changed) {
                row->updatedAt = now;
                if (!store_.UpdateSkybox(*row)) continue;  // changed meanwhile: read it again
                // Keeps the row in hand level with the stored one after the successful update.
                ++row->version;
            }
            if (!needPaint) return row;
        }
        // stateMutex_ must be free here, because PaintAndRecord locks it itself; other jobs can
        // also move on during a long painting.
        try {
            // Another instance painting it: the job stays in processing until that one is done.
            if (!PaintOnce("skybox:" + row->obfuscatedId, [&] { PaintAndRecord(*row); })) return row;
        } catch (const std::exception& error) {
            SetErrorIfRunning(id, std::string("Painting the skybox failed: ") + error.what());
        }
    }
}

// A job that finished or was cancelled meanwhile keeps its status, so a late failure cannot
// overwrite it. When another writer got in first, the row is read and checked again.
void JobRunner::SetErrorIfRunning(std::int64_t id, const std::string& message) {
    std::lock_guard lock(stateMutex_);
    for (;;) {
        auto current = store_.GetSkybox(id);
        if (!current || !IsRunningStatus(current->status)) return;
        current->status = kError;
        current->errorMessage = message;
        current->updatedAt = clock_();
        if (store_.UpdateSkybox(*current)) return;
    }
}

// The work PaintOnce runs for a skybox: it paints without a lock, then takes the ticket, writes
// the files and marks the row, in that order. The ticket comes before stateMutex_, as in the
// export work; taking them in opposite orders could deadlock with a waiting HandBack.
void JobRunner::PaintAndRecord(const SkyboxRow& row) {
    // Painted already (by an instance whose lease ran out after it finished, say): once is enough.
    if (auto current = store_.GetSkybox(row.id); current && current->painted) return;
    const auto started = std::chrono::steady_clock::now();
    auto pictures = PaintPictures(row);
    // Held until the function returns, so that the leases are not handed back between writing the
    // files and marking the row.
    auto ticket = StoreTicket();
    if (!ticket) throw HandedBack{};
    for (const auto& [name, bytes] : pictures) files_.WriteFile(name, bytes);
    // Orders this step against DeleteSkybox in the same process: if the deletion came first,
    // MarkPainted fails and the files are removed below; if it comes later, it removes them
    // itself.
    std::lock_guard lock(stateMutex_);
    if (store_.MarkPainted(row.id)) {
        if (events_.painted) {
            events_.painted(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        }
        return;
    }
    // deleted while it was painted: its files must not outlive it
    for (const auto& name : {PanoramaFileName(row.obfuscatedId), DepthFileName(row.obfuscatedId),
                             ThumbnailFileName(row.obfuscatedId)}) {
        files_.RemoveFile(name);
    }
}

// True only when this call ended the job; an unknown or finished one gives false, also when it
// finishes between two tries. A painting in progress is not interrupted.
bool JobRunner::CancelSkybox(std::int64_t id, const std::string& message) {
    std::lock_guard lock(stateMutex_);
    for (;;) {
        auto row = store_.GetSkybox(id);
        if (!row || !IsRunningStatus(row->status)) return false;
        row->status = kAbort;
        row->errorMessage = message;
        row->queuePosition = 0;
        row->updatedAt = clock_();
        if (store_.UpdateSkybox(*row)) return true;
    }
}

// Follows CancelSkybox. Production already under way runs on and may still record its file name,
// but it leaves the aborted status as it is.
bool JobRunner::CancelExport(const std::string& id, const std::string& message) {
    std::lock_guard lock(stateMutex_);
    for (;;) {
        auto job = store_.GetExport(id);
        if (!job || !IsRunningStatus(job->status)) return false;
        job->status = kAbort;
        job->errorMessage = message;
        job->updatedAt = clock_();
        if (store_.UpdateExport(*job)) return true;
    }
}

// Works in any status. Each try flips the value just read, so toggles from two instances at once
// both count.
std::optional<SkyboxRow> JobRunner::ToggleFavorite(std::int64_t id) {
    std::lock_guard lock(stateMutex_);
    for (;;) {
        auto row = store_.GetSkybox(id);
        if (!row) return row;
        row->favorite = !row->favorite;
        row->updatedAt = clock_();
        if (store_.UpdateSkybox(*row)) {
            ++row->version;
            return row;
        }
    }
}

// Does nothing for an unknown id. A painting or export still running finds the row gone when it
// stores, and removes what it wrote.
void JobRunner::DeleteSkybox(std::int64_t id) {
    std::vector<std::string> files;
    {
        std::lock_guard lock(stateMutex_);
        auto row = store_.GetSkybox(id);
        if (!row) return;
        // Export names are collected while the skybox's records still exist.
        files = store_.ExportFilesOf(id);
        files.push_back(PanoramaFileName(row->obfuscatedId));
        files.push_back(DepthFileName(row->obfuscatedId));
        files.push_back(ThumbnailFileName(row->obfuscatedId));
        store_.DeleteSkybox(id);
    }
    // Files go after the row, so a failure in between leaves stray files rather than a skybox
    // whose pictures are gone.
    for (const auto& name : files) files_.RemoveFile(name);
}

// Types 1 and 6 return the stored files as they are. The others paint again from the row, so the
// PNG and cube maps carry no JPEG losses and the HDR formats get linear values.
std::vector<std::uint8_t> JobRunner::ProduceExport(const SkyboxRow& skybox, const ExportType& type) {
    const int width = std::max(skybox.width, 64) / 2 * 2;
    const int height = width / 2;
    // The exception ends up as the export's error message through the handler in AdvanceExport.
    auto own = [this](const std::string& name) {
        auto bytes = files_.ReadFile(name);
        if (!bytes) throw std::runtime_error("the skybox's file " + name + " is missing");
        return std::move(*bytes);
    };
    switch (type.id) {
    case 1:
        return own(PanoramaFileName(skybox.obfuscatedId));
    case 6:
        return own(DepthFileName(skybox.obfuscatedId));
    case 2: {
        auto rgb = MakePainter(skybox).PaintRgb8(width);
        return engine::EncodePng(rgb.data(), width, height, 3);
    }
    // The panorama spans 360 degrees and a cube face 90, hence a quarter of the width: 1024 for a
    // panorama 4096 wide.
    case 3:
    case 10: {
        auto rgb = MakePainter(skybox).PaintRgb8(width);
        return WrittenBytes([&](const std::filesystem::path& path) {
            WriteCubeMapZip(path, rgb.data(), width, height, width / 4);
        });
    }
    case 4: {
        auto linear = MakePainter(skybox).PaintLinear(width);
        return EncodeRadianceHdr(linear.data(), width, height);
    }
    case 5: {
        auto linear = MakePainter(skybox).PaintLinear(width);
        return WrittenBytes([&](const std::filesystem::path& path) {
            WriteOpenExr(path, linear.data(), width, height);
        });
    }
    // Videos have no case here, since AdvanceExport ends them with an error on entering
    // processing.
    default:
        throw std::logic_error("no producer for export type " + std::to_string(type.id));
    }
}

// Goes through the same stages as AdvanceSkybox. The file name on the export's row records that
// the file was produced: one pass produces it once the job is due, and the next finds it and
// completes the job.
std::optional<ExportRow> JobRunner::AdvanceExport(const std::string& id) {
    for (;;) {
        std::optional<ExportRow> job;
        std::optional<SkyboxRow> skybox;
        const ExportType* type = nullptr;
        {
            std::lock_guard lock(stateMutex_);
            job = store_.GetExport(id);
            if (!job || !IsRunningStatus(job->status)) return job;
            const double now = clock_();
            type = FindExportType(job->typeId);
            skybox = store_.GetSkybox(job->skyboxId);
            bool changed = false;
            if (job->status == kPending && now >= job->createdAt + stageSeconds_) {
                job->status = kDispatched;
                job->dispatchedAt = job->createdAt + stageSeconds_;
                changed = true;
            }
            if (job->status == kDispatched && now >= *job->dispatchedAt + stageSeconds_) {
                job->status = kProcessing;
                job->processingAt = *job->dispatchedAt + stageSeconds_;
                changed = true;
                // Failures that can be known without painting are settled here, before any work is
                // claimed.
                if (!skybox) {
                    job->status = kError;
                    job->errorMessage = "The skybox of this export was deleted.";
                } else if (type && IsVideo(*type)) {
                    job->status = kError;
                    job->errorMessage = std::string("Video exports are not available on this service: it "
                                                    "has no video encoder, so '") + type->key +
                                        "' cannot be produced.";
                } else if (type && type->id == 5 && !CanWriteOpenExr()) {
                    job->status = kError;
                    job->errorMessage = "OpenEXR exports are not available in this build of the service.";
                }
            }
            bool needProduce = false;
            if (job->status == kProcessing && now >= *job->processingAt + stageSeconds_ && !skybox) {
                // deleted through another instance after this job reached processing
                job->status = kError;
                job->errorMessage = "The skybox of this export was deleted.";
                changed = true;
            } else if (job->status == kProcessing && now >= *job->processingAt + stageSeconds_) {
                const std::string fileName = skybox->obfuscatedId + type->fileSuffix;
                // The name shows that this job recorded its file, and HasFile that the file is
                // still there; if either fails, it is produced again.
                if (job->fileName == fileName && files_.HasFile(fileName)) {
                    job->status = kComplete;
                    job->completedAt = *job->processingAt + stageSeconds_;
                    // Comes before UpdateExport, so that a reader who sees the export complete
                    // finds the file on the skybox too. If the update is refused, the next pass
                    // can repeat it.
                    store_.SetSkyboxFile(skybox->id, type->key, fileName);
                    changed = true;
                } else {
                    needProduce = true;
                }
            }
            if (changed) {
                job->updatedAt = now;
                if (!store_.UpdateExport(*job)) continue;  // changed meanwhile: read it again
                ++job->version;
            }
            if (!needProduce) return job;
        }
        try {
            // a skybox's own pictures must exist before they can be exported (until then the
            // export stays in processing)
            if (!skybox->painted && !EnsurePainted(*skybox)) return job;
            // The key names the export, not the skybox, so different exports of one skybox can be
            // produced at the same time.
            const bool produced = PaintOnce("export:" + job->id, [&] {
                auto bytes = ProduceExport(*skybox, *type);
                auto ticket = StoreTicket();
                if (!ticket) throw HandedBack{};
                const std::string fileName = skybox->obfuscatedId + type->fileSuffix;
                files_.WriteFile(fileName, bytes);
                std::lock_guard lock(stateMutex_);
                // Sets the file name alone and leaves the status to the next pass, so a
                // cancellation made during production stands.
                for (;;) {
                    auto current = store_.GetExport(id);
                    if (!current) {
                        // If only the export is gone the file stays, because another export of the
                        // same type and skybox uses the same name.
                        if (!store_.GetSkybox(skybox->id)) files_.RemoveFile(fileName);  // deleted meanwhile
                        return;
                    }
                    current->fileName = fileName;
                    if (store_.UpdateExport(*current)) return;
                }
            });
            if (!produced) return job;  // another instance produces it
        } catch (const std::exception& error) {
            std::lock_guard lock(stateMutex_);
            // Leaves a job that ended meanwhile alone. Either way the outer loop reads the export
            // again and returns it in its final state.
            for (;;) {
                auto current = store_.GetExport(id);
                if (!current || !IsRunningStatus(current->status)) break;
                current->status = kError;
                current->errorMessage = std::string("Producing the export failed: ") + error.what();
                current->updatedAt = clock_();
                if (store_.UpdateExport(*current)) break;
            }
        }
    }
}

// A job deleted after the list was read comes back empty from AdvanceSkybox and is passed over.
void JobRunner::AdvanceAll() {
    for (auto id : store_.RunningSkyboxes()) {
        auto row = AdvanceSkybox(id);
        // paint ahead while the job sits in processing, so that completion costs nothing
        if (row && row->status == kProcessing && !row->painted) {
            try {
                // The result does not matter here: false means that another instance has the
                // painting or that this one has stopped claiming.
                PaintOnce("skybox:" + row->obfuscatedId, [&] { PaintAndRecord(*row); });
            } catch (const std::exception&) {
                // AdvanceSkybox paints again when the job is due and reports the failure then
            }
        }
    }
    // Exports come after the skyboxes, so one whose skybox was painted in this round finds the
    // pictures ready.
    for (const auto& id : store_.RunningExports()) AdvanceExport(id);
}

}  // namespace service
