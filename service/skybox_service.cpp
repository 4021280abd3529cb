#include "service/detail/skybox_service_impl.hpp"
#include "service/database_check.hpp"

#include <netinet/tcp.h>

namespace service {


SkyboxService::SkyboxService(ServiceOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

SkyboxService::~SkyboxService() { Stop(); }

int SkyboxService::Start() {
    auto& d = *impl_;
    if (d.started) return d.port;
    if (d.options.imageWidth < 64 || d.options.imageWidth > 16384) {
        throw std::invalid_argument("imageWidth must be from 64 to 16384");
    }
    if (d.options.port < 0 || d.options.port > 65535) throw std::invalid_argument("port must be from 0 to 65535");
    if (d.options.rateLimit < 1) throw std::invalid_argument("rateLimit must be at least 1");
    if (d.options.stageSeconds < 0) throw std::invalid_argument("stageSeconds must not be negative");
    if (d.options.connectionsPerAddress < 0) throw std::invalid_argument("connectionsPerAddress must not be negative");
    if (!(d.options.requestHeadSeconds > 0)) throw std::invalid_argument("requestHeadSeconds must be positive");
    if (d.options.heavyRequestsPerKey < 1 || d.options.heavyRequestsInAll < 1) {
        throw std::invalid_argument("heavyRequestsPerKey and heavyRequestsInAll must be at least 1");
    }
    // Refused before the files folder is made, so that a bad --db leaves nothing behind.
    CheckDatabase(d.options.database);
    d.PrepareDataDir();
    d.store = OpenServiceStore(d.options.database, d.options.instanceName.empty() ? "instance-" + SecureRandomHex(8)
                                                                                  : d.options.instanceName);
    if (auto* shared = dynamic_cast<FileStore*>(d.store.get())) {
        d.files = shared;
    } else {
        d.diskFiles = std::make_unique<DiskFileStore>(d.filesDir);
        d.files = d.diskFiles.get();
    }
    JobRunner::Events events;
    events.painted = [&d](double seconds) { d.metrics.CountPainting(seconds); };
    events.leaseRenewed = [&d] { d.metrics.CountLeaseRenewal(); };
    events.leaseTakenOver = [&d] { d.metrics.CountLeaseTakeOver(); };
    d.runner = std::make_unique<JobRunner>(*d.store, *d.files, d.options.stageSeconds, [&d] { return d.Now(); },
                                           d.options.leaseSeconds, std::move(events));
    d.limiter = std::make_unique<RateLimiter>(
        d.options.rateLimit, [&d](std::int64_t keyId, std::int64_t windowStart) { return d.store->CountRequest(keyId, windowStart); });
    d.PrepareKeys();
    if (!d.options.accessLog.empty()) d.accessLog = std::make_unique<AccessLog>(d.options.accessLog);

    d.heavyGate = std::make_unique<HeavyRequestGate>(d.options.heavyRequestsPerKey, d.options.heavyRequestsInAll);
    ConnectionRules rules;
    rules.headSeconds = d.options.requestHeadSeconds;
    rules.perAddress = d.options.connectionsPerAddress;
    rules.unbounded = [&d](const std::string& address) { return d.clientAddress.Trusts(address); };
    d.server = std::make_unique<GuardedHttpServer>(rules);
    const std::size_t threads = d.options.serverThreads > 0 ? std::size_t(d.options.serverThreads) : kServerThreads;
    d.server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // The library also sets SO_REUSEPORT, which lets a second service bind the same port and
    // take half of the connections: only SO_REUSEADDR here, so a taken port is refused.
    // The library waits for a connection's first request no longer than the keep-alive time-out
    // (1 s here) and then closes it without a word: a client slow to send after connecting (a
    // loaded machine, a slow link) got an empty reply. With TCP_DEFER_ACCEPT the kernel hands a
    // connection over only once its first bytes are there; the read time-out covers the rest.
    d.server->set_socket_options([&d](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        int deferSeconds = kFirstRequestSeconds;
        setsockopt(sock, IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds, sizeof deferSeconds);
        d.listenSocket = sock;
    });
    d.server->set_tcp_nodelay(true);  // small replies must not wait for delayed ACKs
    d.server->set_keep_alive_timeout(1);
    d.server->set_keep_alive_max_count(1000);
    d.server->set_payload_max_length(kMaxBody);
    d.server->set_read_timeout(5, 0);
    d.server->set_write_timeout(10, 0);
    d.Routes();
    if (d.options.port == 0) {
        d.port = d.server->bind_to_any_port(d.options.host);
    } else {
        d.port = d.server->bind_to_port(d.options.host, d.options.port) ? d.options.port : -1;
    }
    if (d.port <= 0) {
        throw std::runtime_error("cannot listen on " + d.options.host + ":" + std::to_string(d.options.port) +
                                 (PortInUse(d.options.host, d.options.port)
                                      ? ": the port is in use (is another service running on it?)"
                                      : ""));
    }
    // The library listens with a backlog of 5: past that, new connections wait for SYN
    // retransmissions (seconds) whenever the pool is busy for a moment. Listening again on the
    // bound socket raises the backlog.
    if (d.listenSocket >= 0) ::listen(d.listenSocket, SOMAXCONN);
    d.stopping = false;
    d.draining = false;
    d.schedulerThread = std::thread([&d] { d.SchedulerLoop(); });
    d.serverThread = std::thread([&d] { d.server->listen_after_bind(); });
    while (!d.server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    d.started = true;
    return d.port;
}

void SkyboxService::Drain() {
    auto& d = *impl_;
    if (!d.started || d.draining.exchange(true)) return;
    d.runner->ClaimNoMore();  // paintings in hand finish; new ones are left to other instances
    // A shut-down listening socket fails the server's accept(): it stops accepting and closes the
    // socket, but (unlike stop(), which drops every connection it has not answered yet) lets its
    // threads answer the connections already accepted before they end.
    if (d.listenSocket >= 0) ::shutdown(d.listenSocket, SHUT_RDWR);
    if (d.serverThread.joinable()) d.serverThread.join();
}

void SkyboxService::HandBack() {
    auto& d = *impl_;
    std::lock_guard lock(d.lifeMutex);
    if (d.runner) d.runner->HandBack();
}

void SkyboxService::Stop() {
    auto& d = *impl_;
    if (!d.started) return;
    d.started = false;
    // The server finishes the requests in hand (a poll that paints writes its files whole);
    // running jobs stay in the database and resume on the next start.
    d.server->stop();
    if (d.serverThread.joinable()) d.serverThread.join();
    {
        std::lock_guard lock(d.schedulerMutex);
        d.stopping = true;
    }
    d.schedulerWake.notify_all();
    if (d.schedulerThread.joinable()) d.schedulerThread.join();
    std::lock_guard lock(d.lifeMutex);
    d.server.reset();
    d.runner.reset();
    d.store.reset();
    d.accessLog.reset();
    if (d.temporaryDataDir) {
        try {
            engine::fs::Delete(d.dataDir);
        } catch (const std::exception&) {
        }
    }
}

int SkyboxService::Port() const { return impl_->port; }
std::string SkyboxService::BaseUrl() const { return impl_->BaseUrl(); }
const std::vector<std::string>& SkyboxService::ApiKeys() const { return impl_->keys; }
bool SkyboxService::CreatedDevelopmentKey() const { return impl_->createdDevelopmentKey; }

std::optional<std::string> SkyboxService::StoredDevelopmentKey(const std::string& database) {
    return OpenServiceStore(database, "show-dev-key")->Setting("development_key");
}

void SkyboxService::AdvanceTime(double seconds) {
    impl_->clockOffset = impl_->clockOffset.load() + seconds;
    impl_->WakeScheduler();
}

void SkyboxService::SetTips(std::vector<std::string> tips) {
    std::lock_guard lock(impl_->tipMutex);
    impl_->tips = std::move(tips);
}

}  // namespace service
