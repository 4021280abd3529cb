#pragma once
// The service's state: API keys (as SHA-256 digests), settings, skyboxes with their files, export
// jobs, and what several instances of the service on one database need to share (leases on the
// painting of a job, request counts of the rate limit). Two implementations: SQLite (one file or
// memory, one instance; sqlite_store.hpp) and PostgreSQL (any number of instances on one server;
// postgres_store.hpp). Every statement binds its values; nothing from a request is ever spliced
// into SQL.
//
// Rows carry a version: an update succeeds only on the version it read and bumps it, so that
// two instances (or threads) moving one job cannot lose each other's change; the loser reads the
// row again.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace service {

// Job states as the wire names them.
inline constexpr const char* kPending = "pending";
inline constexpr const char* kDispatched = "dispatched";
inline constexpr const char* kProcessing = "processing";
inline constexpr const char* kComplete = "complete";
inline constexpr const char* kAbort = "abort";
inline constexpr const char* kError = "error";
bool IsRunningStatus(const std::string& status);

// One skybox as stored. Times are seconds on the service clock (Unix time plus any test offset).
struct SkyboxRow {
    std::int64_t id = 0;
    std::int64_t ownerKeyId = 0;  // the key whose history holds it
    std::int64_t apiKeyId = 0;    // the key that made it; 0 for the web UI
    std::string obfuscatedId;
    int styleId = 0;
    std::string styleName;
    int model = 3;
    std::string status = kPending;
    int queuePosition = 0;
    std::string title, prompt, negativeText;
    std::int64_t seed = 0;
    std::optional<std::int64_t> remixId;
    std::string remixObfuscatedId;
    bool favorite = false;
    bool hqDepth = false;
    int width = 0;
    std::string hook;          // "abort" or "error" for test prompts, else empty
    std::string controlTint;   // "r g b" of a control image, else empty
    std::string errorMessage;
    double createdAt = 0, updatedAt = 0;
    std::optional<double> dispatchedAt, processingAt, completedAt;
    bool painted = false;      // its panorama, depth map and thumbnail are stored
    int paintCount = 0;        // how many times it was painted (once, unless a painter died)
    std::int64_t version = 0;
};

// One export job as stored.
struct ExportRow {
    std::string id;
    std::int64_t skyboxId = 0;
    std::int64_t ownerKeyId = 0;
    int typeId = 0;
    std::string status = kPending;
    std::string errorMessage;
    std::string fileName;
    double createdAt = 0, updatedAt = 0;
    std::optional<double> dispatchedAt, processingAt, completedAt;
    std::int64_t version = 0;
};

// The filters of one history page; every value was checked by the caller.
struct HistoryQuery {
    std::int64_t ownerKeyId = 0;
    std::optional<std::string> status;
    int limit = 18;
    int offset = 0;  // in pages of `limit`
    bool ascending = false;
    std::optional<std::int64_t> imagineId;
    std::string text;
    std::string generator;
    bool favoritesOnly = false;
    std::optional<std::int64_t> apiKeyId;
    std::optional<int> styleId;
};

// A failure of the database itself (unreachable, a statement refused), as distinct from a request
// the service refuses.
struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ServiceStore {
public:
    virtual ~ServiceStore() = default;

    virtual std::optional<std::int64_t> FindKey(const std::string& digest) = 0;
    // Adds the key (or finds it when another instance added it first); `added` says which.
    virtual std::int64_t AddKey(const std::string& digest, bool* added = nullptr) = 0;
    virtual std::optional<std::string> Setting(const std::string& name) = 0;
    virtual void SetSetting(const std::string& name, const std::string& value) = 0;
    // Stores `value` unless the setting exists; the value it holds afterwards.
    virtual std::string SetSettingOnce(const std::string& name, const std::string& value) = 0;

    virtual std::int64_t InsertSkybox(const SkyboxRow& row) = 0;
    virtual std::optional<SkyboxRow> GetSkybox(std::int64_t id) = 0;
    virtual std::optional<SkyboxRow> GetSkyboxByObfuscatedId(const std::string& obfuscatedId) = 0;
    // False (and nothing written) when the row changed since `row.version` was read, or is gone.
    virtual bool UpdateSkybox(const SkyboxRow& row) = 0;
    // Marks the pictures stored and counts the painting; false when the row is gone.
    virtual bool MarkPainted(std::int64_t id) = 0;
    virtual void DeleteSkybox(std::int64_t id) = 0;
    virtual std::vector<std::int64_t> RunningSkyboxes() = 0;
    virtual int CountRunningBefore(std::int64_t id) = 0;
    // Export key -> file name, in the order they were produced.
    virtual std::vector<std::pair<std::string, std::string>> SkyboxFiles(std::int64_t id) = 0;
    virtual void SetSkyboxFile(std::int64_t id, const std::string& key, const std::string& fileName) = 0;
    // The page and the number of skyboxes matching the filters.
    virtual std::pair<std::vector<SkyboxRow>, int> History(const HistoryQuery& query) = 0;

    virtual void InsertExport(const ExportRow& row) = 0;
    virtual std::optional<ExportRow> GetExport(const std::string& id) = 0;
    // As UpdateSkybox.
    virtual bool UpdateExport(const ExportRow& row) = 0;
    virtual std::vector<std::string> RunningExports() = 0;
    virtual std::vector<std::string> ExportFilesOf(std::int64_t skyboxId) = 0;

    // Takes the lease on the work `key` (painting a skybox or producing an export) for
    // `leaseSeconds`, unless another instance holds a lease on it that has not run out. With one
    // instance (SQLite) every claim succeeds; the job runner keeps one painter per key in-process.
    // `tookOver` (when given) says whether the claim took a lease another instance had let run out.
    virtual bool ClaimWork(const std::string& key, double leaseSeconds, bool* tookOver = nullptr) = 0;
    virtual void ReleaseWork(const std::string& key) = 0;
    // Gives back every lease this instance holds, so that other instances take the work at once
    // (a stopping instance that will not finish it).
    virtual void ReleaseAllWork() = 0;

    // Throws when the database does not answer a trivial query.
    virtual void Ping() = 0;
    // How many skyboxes and export jobs are in each status: (kind "skybox" or "export", status,
    // count).
    struct JobCount {
        std::string kind;
        std::string status;
        std::int64_t count = 0;
    };
    virtual std::vector<JobCount> CountJobs() = 0;

    // Counts one request of `keyId` in the rate window starting at `windowStart` and returns the
    // window's count, for stores shared by several instances; none where the count is kept in
    // memory (one instance).
    virtual std::optional<int> CountRequest(std::int64_t keyId, std::int64_t windowStart) = 0;
};

// The store a `--db` value names: a libpq connection string ("postgresql://...", "postgres://..."
// or the keyword form "host=... dbname=...") opens PostgreSQL, anything else is a SQLite file (or
// ":memory:"). A value it cannot use (see CheckDatabase) throws std::invalid_argument before
// anything is made.
std::unique_ptr<ServiceStore> OpenServiceStore(const std::string& database, const std::string& instanceName);
bool IsPostgresAddress(const std::string& database);


}  // namespace service
