#pragma once
// The service's state in PostgreSQL, for any number of instances on one server: the rows of
// the SQLite store, the files (so that instances share no disk), the leases on painting, and the
// rate windows. A small pool of libpq connections serves the service's threads. The schema is
// created (or brought up to date) at start in one transaction under an advisory lock, so two
// instances starting at once do not trip over each other.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "service/file_store.hpp"
#include "service/service_store.hpp"

struct pg_conn;

namespace service {

class PostgresStore final : public ServiceStore, public FileStore {
public:
    // `address` is a libpq connection string ("postgresql://user@host:port/db?..."); `instance`
    // names this instance's leases. Throws std::runtime_error with libpq's reason when the server
    // cannot be reached or the schema cannot be made.
    PostgresStore(const std::string& address, std::string instance, int connections = 16);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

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

    bool ClaimWork(const std::string& key, double leaseSeconds, bool* tookOver = nullptr) override;
    void ReleaseWork(const std::string& key) override;
    void ReleaseAllWork() override;
    void Ping() override;
    std::vector<JobCount> CountJobs() override;
    std::optional<int> CountRequest(std::int64_t keyId, std::int64_t windowStart) override;

    void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) override;
    std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& name) override;
    bool HasFile(const std::string& name) override;
    void RemoveFile(const std::string& name) override;

    class Connection;

private:
    Connection Acquire();
    void Release(pg_conn* connection);
    void CreateSchema();

    std::string address_;
    std::string instance_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<pg_conn*> idle_;
    std::vector<pg_conn*> all_;
    std::atomic<std::uint64_t> requestsCounted_{0};
};

}  // namespace service
