// Sixteen clients at once against one service on a SQLite file, each with a key and a connection
// of its own, beside a few connections that trickle their request a byte at a time: every answer
// is the right one, every download is byte for byte the file the service stored, and the memory
// stays bounded. VELLACOR_LOAD_SECONDS runs the load longer by hand (default 3 s); the figures
// are printed and recorded as test properties.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/service/service_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace service::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 16;
constexpr int kSlowConnections = 6;

double LoadSeconds() {
    const char* text = std::getenv("VELLACOR_LOAD_SECONDS");
    double seconds = text ? std::atof(text) : 0;
    return seconds > 0 ? seconds : 3;
}

// A figure of /proc/self/status in kB ("VmHWM", "VmRSS").
long StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string PathOf(const std::string& url) { return url.substr(url.find('/', url.find("//") + 2)); }

std::string NameOf(const std::string& url) { return url.substr(url.rfind('/') + 1); }

// A connection that sends a request head a byte at a time, each well inside the service's read
// time-out, and never finishes it: left alone, it holds one of the service's threads for good.
class TricklingConnection {
public:
    explicit TricklingConnection(int port) {
        sock_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        connected_ = connect(sock_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TricklingConnection() { close(sock_); }
    TricklingConnection(const TricklingConnection&) = delete;
    TricklingConnection& operator=(const TricklingConnection&) = delete;

    // Sends the next byte; false once the service has closed the connection.
    bool SendNext() {
        static const std::string head = "GET /api/v1/skybox/menu HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ";
        const char byte = sent_ < head.size() ? head[sent_] : 'a';
        ++sent_;
        return connected_ && send(sock_, &byte, 1, MSG_NOSIGNAL) == 1;
    }

private:
    int sock_ = -1;
    bool connected_ = false;
    std::size_t sent_ = 0;
};

// What one client did, and the first thing it found wrong.
struct ClientReport {
    int requests = 0;
    int generations = 0;
    long long downloadedBytes = 0;
    std::vector<std::string> faults;
};

class LoadTest : public ServiceTest {
protected:
    ServiceOptions Options() override {
        auto options = TestOptions();
        options.database = (folder / "load.db").string();
        options.dataDir = folder / "data";
        options.imageWidth = 128;
        options.apiKeys.clear();
        for (int c = 0; c < kClients; ++c) options.apiKeys.push_back("load-key-" + std::to_string(c));
        return options;
    }

    void SetUp() override {
        // The load is the SQLite file store's; the PostgreSQL store has its instances test.
        if (TestsUsePostgres()) GTEST_SKIP() << "runs on the SQLite file store only";
        ServiceTest::SetUp();
    }

    // The bytes the service stored under the file name of `url`.
    std::string Stored(const std::string& url) const { return ReadFile(folder / "data" / "files" / NameOf(url)); }

    support::TempFolder folder{"service-load"};
};

// One client's session: it generates, polls, pages its history, downloads files and asks for a
// skybox of another key, checking each answer against what it knows, until `deadline` (and at
// least one round of each).
void RunClient(int c, int port, Clock::time_point deadline, const std::function<std::string(const std::string&)>& stored,
               std::int64_t foreignId, ClientReport& report) {
    const std::string key = "load-key-" + std::to_string(c);
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(c % 2 == 0);  // half reuse their connection, half open one a request
    client.set_url_encode(false);
    client.set_connection_timeout(30);
    client.set_read_timeout(60);
    const httplib::Headers auth{{"x-api-key", key}, {"User-Agent", "com.vellacor.sdk"}};
    // A connection kept alive may be closed by the service's keep-alive time-out just as the next
    // request goes out; like curl, a client then sends it once more on a fresh connection.
    auto send = [&](const std::function<httplib::Result()>& request) {
        auto result = request();
        if (!result && c % 2 == 0 && result.error() != httplib::Error::Connection) result = request();
        return result;
    };
    auto fault = [&](const std::string& what) {
        if (report.faults.size() < 5) report.faults.push_back("client " + std::to_string(c) + ": " + what);
    };
    auto json = [&](const httplib::Result& result, int status, const std::string& what) -> nlohmann::json {
        ++report.requests;
        if (!result) {
            fault(what + ": no answer (" + httplib::to_string(result.error()) + ")");
            return nullptr;
        }
        if (result->status != status) {
            fault(what + ": HTTP " + std::to_string(result->status) + " " + result->body);
            return nullptr;
        }
        auto parsed = nlohmann::json::parse(result->body, nullptr, false);
        if (parsed.is_discarded()) fault(what + ": not JSON");
        return parsed.is_discarded() ? nlohmann::json() : parsed;
    };

    std::map<std::int64_t, nlohmann::json> mine;  // id -> complete record
    auto history = json(send([&] { return client.Get("/api/v1/imagine/myRequests?limit=100", auth); }), 200, "history");
    if (history.is_null()) return;
    for (const auto& record : history["data"]) mine[record["id"].get<std::int64_t>()] = record;

    for (int round = 0; Clock::now() < deadline || round < 1; ++round) {
        // A new skybox, polled until the service says it is complete.
        const std::string prompt = "load " + std::to_string(c) + " round " + std::to_string(round) + " sunset";
        auto created = json(send([&] {
                                return client.Post("/api/v1/skybox", auth, FormBody({{"prompt", prompt}}),
                                                   "application/x-www-form-urlencoded");
                            }),
                            200, "generate");
        if (created.is_null()) return;
        ++report.generations;
        const auto id = created["id"].get<std::int64_t>();
        nlohmann::json record;
        for (int poll = 0; poll < 100; ++poll) {
            auto reply = json(send([&] { return client.Get(("/api/v1/imagine/requests/" + std::to_string(id)).c_str(), auth); }), 200,
                              "poll");
            if (reply.is_null()) return;
            record = reply["request"];
            if (record["id"] != id || record["prompt"] != prompt) fault("poll of " + std::to_string(id) + " answered " + record.dump());
            if (record["status"] == "complete") break;
        }
        if (record["status"] != "complete") fault("skybox " + std::to_string(id) + " never completed");
        mine[id] = record;

        // Its files and one earlier skybox's, byte for byte what the service stored.
        const auto& earlier = std::next(mine.begin(), round % static_cast<int>(mine.size()))->second;
        for (const nlohmann::json* shown : std::array<const nlohmann::json*, 2>{&record, &earlier}) {
            for (const char* field : {"file_url", "depth_map_url", "thumb_url"}) {
                const auto url = (*shown)[field].get<std::string>();
                auto file = send([&] { return client.Get(PathOf(url).c_str()); });
                ++report.requests;
                if (!file || file->status != 200) {
                    fault(std::string("download of ") + url + (file ? ": HTTP " + std::to_string(file->status) : ": no answer"));
                    continue;
                }
                report.downloadedBytes += static_cast<long long>(file->body.size());
                if (file->body != stored(url)) fault("download of " + url + " differs from the stored file");
            }
        }

        // The history holds this key's skyboxes, and no other key's.
        history = json(send([&] { return client.Get("/api/v1/imagine/myRequests?limit=100", auth); }), 200, "history");
        if (history.is_null()) return;
        std::set<std::int64_t> listed;
        for (const auto& r : history["data"]) listed.insert(r["id"].get<std::int64_t>());
        const bool whole = mine.size() <= 100;
        for (auto listedId : listed) {
            if (!mine.contains(listedId)) fault("history lists " + std::to_string(listedId) + ", not this key's");
        }
        if (whole && listed.size() != mine.size()) {
            fault("history lists " + std::to_string(listed.size()) + " of " + std::to_string(mine.size()) + " skyboxes");
        }
        if (history["totalCount"] != mine.size()) fault("history total " + history["totalCount"].dump());

        // Another key's skybox does not exist for this one.
        auto foreign = send([&] { return client.Get(("/api/v1/imagine/requests/" + std::to_string(foreignId)).c_str(), auth); });
        ++report.requests;
        if (!foreign || foreign->status != 404) fault("another key's skybox was not refused");
    }
}

TEST_F(LoadTest, SixteenClientsBesideTricklingConnectionsGetEveryAnswerRight) {
    const int port = service_->Port();
    // Another key's skybox for each client to be refused: client 0's for the others, client 1's
    // for client 0. (Time-outs for a machine loaded far beyond its cores.)
    auto create = [&](const std::string& key) -> std::int64_t {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(60);
        auto result = client.Post("/api/v1/skybox", Auth(key), FormBody({{"prompt", "a skybox of " + key}}),
                                  "application/x-www-form-urlencoded");
        if (!result || result->status != 200) return 0;
        return nlohmann::json::parse(result->body)["id"].get<std::int64_t>();
    };
    const auto foreignId = create("load-key-0");
    const auto otherId = create("load-key-1");
    ASSERT_TRUE(foreignId > 0 && otherId > 0);

    std::vector<std::unique_ptr<TricklingConnection>> slow;
    for (int i = 0; i < kSlowConnections; ++i) slow.push_back(std::make_unique<TricklingConnection>(port));
    std::atomic<bool> stopTrickling{false};
    std::thread trickler([&] {
        while (!stopTrickling) {
            for (auto& connection : slow) connection->SendNext();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });

    auto stored = [this](const std::string& url) { return Stored(url); };
    const long rssBefore = StatusKb("VmRSS");
    const auto started = Clock::now();
    const auto deadline = started + std::chrono::milliseconds(static_cast<long long>(LoadSeconds() * 1000));
    std::vector<ClientReport> reports(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        const std::int64_t refused = c == 0 ? otherId : foreignId;
        clients.emplace_back([&, c, refused] {
            try {
                RunClient(c, port, deadline, stored, refused, reports[static_cast<std::size_t>(c)]);
            } catch (const std::exception& error) {
                reports[static_cast<std::size_t>(c)].faults.push_back(error.what());
            }
        });
    }
    for (auto& thread : clients) thread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    stopTrickling = true;
    trickler.join();

    int requests = 0, generations = 0;
    long long bytes = 0;
    for (const auto& report : reports) {
        for (const auto& fault : report.faults) ADD_FAILURE() << fault;
        requests += report.requests;
        generations += report.generations;
        bytes += report.downloadedBytes;
    }
    EXPECT_GT(generations, 0);
    const long peakKb = StatusKb("VmHWM");
    std::printf("load: %d clients, %d trickling connections, %.1f s: %d requests (%.0f/s), %d generations, "
                "%.1f MB downloaded; RSS %ld MB before, peak %ld MB\n",
                kClients, kSlowConnections, elapsed, requests, requests / elapsed, generations, bytes / 1e6,
                rssBefore / 1024, peakKb / 1024);
    RecordProperty("requests", requests);
    RecordProperty("generations", generations);
    RecordProperty("peak_rss_mb", static_cast<int>(peakKb / 1024));
    // The service and the clients in one process; a bound far above what they need, that a
    // service keeping every request's memory would pass within a long run.
    EXPECT_LT(peakKb, 1536L * 1024) << "peak RSS " << peakKb / 1024 << " MB";
}

}  // namespace
}  // namespace service::testing
