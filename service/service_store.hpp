#pragma once
// The service's state in SQLite: API keys (as SHA-256 digests), settings, skyboxes with their
// files, and export jobs. Every statement binds its values; nothing from a request is ever
// spliced into SQL. One connection, serialised by a mutex; a file database runs in WAL mode so
// that a stop at any moment leaves it whole.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>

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
    bool painted = false;      // its panorama, depth map and thumbnail are on disk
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

class ServiceStore {
public:
    // ":memory:" or a file path; creates the tables when missing.
    explicit ServiceStore(const std::string& database);

    std::optional<std::int64_t> FindKey(const std::string& digest);
    std::int64_t AddKey(const std::string& digest);
    std::optional<std::string> Setting(const std::string& name);
    void SetSetting(const std::string& name, const std::string& value);

    std::int64_t InsertSkybox(const SkyboxRow& row);
    std::optional<SkyboxRow> GetSkybox(std::int64_t id);
    std::optional<SkyboxRow> GetSkyboxByObfuscatedId(const std::string& obfuscatedId);
    void UpdateSkybox(const SkyboxRow& row);
    void DeleteSkybox(std::int64_t id);
    std::vector<std::int64_t> RunningSkyboxes();
    int CountRunningBefore(std::int64_t id);
    // Export key -> file name, in the order they were produced.
    std::vector<std::pair<std::string, std::string>> SkyboxFiles(std::int64_t id);
    void SetSkyboxFile(std::int64_t id, const std::string& key, const std::string& fileName);
    // The page and the number of skyboxes matching the filters.
    std::pair<std::vector<SkyboxRow>, int> History(const HistoryQuery& query);

    void InsertExport(const ExportRow& row);
    std::optional<ExportRow> GetExport(const std::string& id);
    void UpdateExport(const ExportRow& row);
    std::vector<std::string> RunningExports();
    std::vector<std::string> ExportFilesOf(std::int64_t skyboxId);

private:
    std::mutex mutex_;
    SQLite::Database db_;
};

}  // namespace service
