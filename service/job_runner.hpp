#pragma once
// Moves generation and export jobs through pending, dispatched, processing and complete on the
// service clock (one stage time per state), and produces their files. Any thread of any instance
// may bring a job up to date (the scheduler and every request that reads one): state changes are
// versioned updates, retried on a conflict; a job's files are painted once, by the thread that
// holds the job's lease in the store (renewed while it paints; an instance that dies loses it
// when it runs out, and another paints), outside the store's lock, and written whole, so a stop at any moment leaves a
// job that the next start (or another instance) completes. A stage time of 0 completes a job on
// its first read.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "service/file_store.hpp"
#include "service/service_store.hpp"

namespace service {

// One export type the service knows.
struct ExportType {
    int id;
    const char* key;
    const char* fileSuffix;  // appended to the obfuscated id: "-equirectangular.jpg"
};
// Null for an unknown id.
const ExportType* FindExportType(int id);

// File names of a skybox's own pictures.
std::string PanoramaFileName(const std::string& obfuscatedId);
std::string DepthFileName(const std::string& obfuscatedId);
std::string ThumbnailFileName(const std::string& obfuscatedId);

class JobRunner {
public:
    // What the runner tells its owner (for metrics); each may be empty. Called on the thread that
    // did the work.
    struct Events {
        std::function<void(double seconds)> painted;  // a skybox painted and stored
        std::function<void()> leaseRenewed;            // a lease held while painting was extended
        std::function<void()> leaseTakenOver;          // a lease another instance let run out was taken
    };

    JobRunner(ServiceStore& store, FileStore& files, double stageSeconds, std::function<double()> clock,
              double leaseSeconds = 30, Events events = {});

    // The job as of now, after any due state changes; nothing when it does not exist.
    std::optional<SkyboxRow> AdvanceSkybox(std::int64_t id);
    std::optional<ExportRow> AdvanceExport(const std::string& id);
    // One scheduler pass over every running job; paints ahead for jobs in processing.
    void AdvanceAll();
    // Ends a running job with "abort"; false when it had finished already.
    bool CancelSkybox(std::int64_t id, const std::string& message);
    bool CancelExport(const std::string& id, const std::string& message);

    // Flips the favourite mark; the row after the change, or nothing.
    std::optional<SkyboxRow> ToggleFavorite(std::int64_t id);
    // Removes the skybox, its export jobs and every file of it.
    void DeleteSkybox(std::int64_t id);

    // Paints and writes a skybox's panorama, depth map and thumbnail.
    void PaintSkybox(const SkyboxRow& row);
    // Makes sure the pictures of a skybox exist: a running job is brought up to date, a complete
    // one that was never painted (the records seeded with a new key are painted on first use) is
    // painted now. False when they are not there yet (another instance paints them, or the job
    // still runs).
    bool EnsurePainted(const SkyboxRow& row);

    // For a stop that will not wait for the paintings in hand: from now on nothing is claimed or
    // written, every lease of this instance is given back (another instance takes the work at
    // once) and a painting still running ends without storing anything. Waits for writes already
    // under way, so a job is never stored by two instances.
    void HandBack();
    // Takes on no new work (leases held now are still renewed): for an instance that is stopping.
    void ClaimNoMore();

private:
    struct PaintedFiles;
    // Held while results are stored; none (and nothing may be stored) once the work was handed back.
    std::optional<std::shared_lock<std::shared_mutex>> StoreTicket();
    bool Claim(const std::string& key);
    // Runs `work` under the lease on `key`, once in this process however many threads ask (they
    // wait for it); false when another instance holds the lease.
    bool PaintOnce(const std::string& key, const std::function<void()>& work);
    // PaintSkybox, then marks the row painted, or removes the files when the row was deleted.
    void PaintAndRecord(const SkyboxRow& row);
    // Ends the skybox with "error" and `message` unless it has ended already.
    void SetErrorIfRunning(std::int64_t id, const std::string& message);
    // The export's file, made from the skybox's own files or painted again.
    std::vector<std::uint8_t> ProduceExport(const SkyboxRow& skybox, const ExportType& type);

    ServiceStore& store_;
    FileStore& files_;
    double stageSeconds_;
    std::function<double()> clock_;
    double leaseSeconds_;
    std::mutex stateMutex_;  // one read-modify-write of a job's state at a time
    std::mutex latchMutex_;
    std::map<std::string, std::shared_future<bool>> painting_;
    Events events_;
    std::shared_mutex handBackMutex_;  // shared: a claim or a store; exclusive: the hand-back
    bool handedBack_ = false;
    std::atomic<bool> claimNoMore_{false};
};

}  // namespace service
