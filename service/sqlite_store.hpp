#pragma once
// The service's state in SQLite, for one instance: a file (WAL mode, so that a stop at any moment
// leaves it whole) or ":memory:". One connection, serialised by a mutex.

#include <mutex>

#include <SQLiteCpp/Database.h>

#include "service/service_store.hpp"

namespace service {

class SqliteStore final : public ServiceStore {
public:
    // ":memory:" or a file path; creates the tables when missing and adds the columns of newer
    // versions to an older file.
    explicit SqliteStore(const std::string& database);

    std::optional<std::int64_t> FindKey(const std::string& digest) override;
    std::int64_t AddKey(const std::string& digest, bool* added = nullptr) override;
    std::optional<std::string> Setting(const std::string& name) override;
    void SetSetting(const std::string& name, const std::string& value) override;
    std::string SetSettingOnce(const std::string& name, const std::string& value) override;

    std::int64_t InsertSkybox(const SkyboxRow& row) override;
    std::optional<SkyboxRow> GetSkybox(std::int64_t id) override;
    std::optional<SkyboxRow> GetSkyboxByObfuscatedId(const std::string& obfuscatedId) override;
    bool UpdateSkybox(const SkyboxRow& row) override;
    bool MarkPainted(std::int64_t id) override;
    void DeleteSkybox(std::int64_t id) override;
    std::vector<std::int64_t> RunningSkyboxes() override;
    int CountRunningBefore(std::int64_t id) override;
    std::vector<std::pair<std::string, std::string>> SkyboxFiles(std::int64_t id) override;
    void SetSkyboxFile(std::int64_t id, const std::string& key, const std::string& fileName) override;
    std::pair<std::vector<SkyboxRow>, int> History(const HistoryQuery& query) override;

    void InsertExport(const ExportRow& row) override;
    std::optional<ExportRow> GetExport(const std::string& id) override;
    bool UpdateExport(const ExportRow& row) override;
    std::vector<std::string> RunningExports() override;
    std::vector<std::string> ExportFilesOf(std::int64_t skyboxId) override;

    bool ClaimWork(const std::string&, double, bool* tookOver = nullptr) override {
        if (tookOver) *tookOver = false;
        return true;
    }
    void ReleaseWork(const std::string&) override {}
    void ReleaseAllWork() override {}
    void Ping() override;
    std::vector<JobCount> CountJobs() override;
    std::optional<int> CountRequest(std::int64_t, std::int64_t) override { return std::nullopt; }

private:
    std::mutex mutex_;
    SQLite::Database db_;
};

}  // namespace service
