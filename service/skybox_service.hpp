#pragma once
// The reference Skybox service: the REST protocol under /api/v1/ on a loopback HTTP server, with
// its state in SQLite, a job scheduler that moves generation and export jobs through their states,
// and a procedural painter for panoramas and depth maps. Used by skybox-service, embedded by the
// app as its default service, and started in-process by the tests. It is not a client: nothing here
// talks to another service.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace service {

// How one service instance runs; the defaults suit a developer's machine.
struct ServiceOptions {
    std::string host = "127.0.0.1";
    int port = 0;                         // 0 picks a free port
    std::string database = ":memory:";    // a SQLite file path, or "postgresql://..." (libpq)
    std::filesystem::path dataDir;        // empty: a fresh temporary folder removed on stop
    std::vector<std::string> apiKeys;     // empty: create (or keep) one development key
    double stageSeconds = 2.0;            // time a job spends in each running state
    int rateLimit = 600;                  // requests per key per minute
    int imageWidth = 4096;                // panorama width; height is half of it
    bool testHooks = false;               // "[[abort]]"/"[[error]]" prompts, time and tip hooks
    // With PostgreSQL: how long this instance's claim on painting a job lasts before another
    // instance may take the job over (an instance that dies holds it no longer than this).
    double leaseSeconds = 30;
    std::string instanceName;             // names its leases; empty: a random one
    // Where one JSON line per request goes: empty for nowhere, "-" for standard output, or a file.
    std::string accessLog;
    // Addresses of reverse proxies whose X-Forwarded-For names the client (in the access log);
    // the header from anyone else is ignored.
    std::vector<std::string> trustedProxies;
    // Threads serving connections (each keep-alive connection holds one while open); 0: enough
    // for many clients. A service embedded for one client needs a few.
    int serverThreads = 0;
    // What one client may hold: connections from one address at once (0: no bound; behind a
    // proxy all connections come from its address), and how long it may take to send a
    // request head.
    int connectionsPerAddress = 64;
    double requestHeadSeconds = 10;
    // Requests that cost much memory while they are read (a generation form over 1 MiB or one
    // with a control image) in hand at once, per key and in all; more are answered 503.
    int heavyRequestsPerKey = 2;
    int heavyRequestsInAll = 4;
};

// One running service. Start() binds and serves on a pool of threads beside the job scheduler;
// Stop() (also run by the destructor) stops both, leaving every job finished or resumable.
class SkyboxService {
public:
    explicit SkyboxService(ServiceOptions options);
    ~SkyboxService();
    SkyboxService(const SkyboxService&) = delete;
    SkyboxService& operator=(const SkyboxService&) = delete;

    // Binds, starts the pool and the scheduler; returns the port once it accepts requests.
    int Start();
    // Clean stop: nothing half written, running jobs resume on the next start.
    void Stop();
    // The first half of a stop for a server behind a proxy: accepts no more connections, answers
    // the requests already received (each with "Connection: close", so a proxy sends no more on
    // that connection) and returns when they are done. Stop() then stops the rest.
    void Drain();
    // For a stop that cannot wait any longer: gives back this instance's leases so that another
    // instance paints those jobs at once, and stores nothing more. Safe beside Drain and Stop.
    void HandBack();

    int Port() const;
    // "http://HOST:PORT"
    std::string BaseUrl() const;
    // The keys in force: the given ones, or the development key when none was given.
    const std::vector<std::string>& ApiKeys() const;
    // True when Start() created the development key just now (the one time it may be shown).
    bool CreatedDevelopmentKey() const;
    // The development key kept in the database file `database`, if it has one. Does not start
    // anything; the file must exist.
    static std::optional<std::string> StoredDevelopmentKey(const std::string& database);

    // Test hooks (over HTTP too when testHooks is on): move the service clock forward, replace
    // the tips (an empty list makes the tip endpoint answer 404).
    void AdvanceTime(double seconds);
    void SetTips(std::vector<std::string> tips);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace service
