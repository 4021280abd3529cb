// Three skybox-service processes on one PostgreSQL database serve one service: sixteen clients
// spread over them generate, poll, export, download and delete while one instance is killed;
// every job is painted exactly once, no request gets a 5xx, and the killed instance's jobs are
// finished by the others. A POST whose reply was lost (its instance was killed after storing the
// job) made a job the client did not hear of: the client finds it in its history by its prompt,
// as a user's client would, and it is the client's from then on; the test says how many.

#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/support/child_process.hpp"
#include "tests/service/postgres_database.hpp"

namespace service::testing {
namespace {

using support::ChildProcess;

// Runs three service processes on one database under load from sixteen client threads, kills one
// process part-way and then checks the database itself. StartInstance launches a process and
// learns its port from its output; the clients reach the processes through one request function
// that picks an instance at random. Counters, the set of kept ids and the first error are shared
// by the threads. Once the clients are joined, the main thread waits for the kept skyboxes to
// complete and compares them with the rows that PaintCounts reads.
constexpr const char* kKey = "instances-test-key";

// Held through unique_ptr because the atomic makes it immovable, so the vector can still grow. The
// main thread clears alive while clients read it, hence the atomic.
struct Instance {
    std::unique_ptr<ChildProcess> process;
    int port = 0;
    std::atomic<bool> alive{true};
};

// Port 0 in the arguments lets the system choose a free port. The instance comes back with port 0
// when no address line was found; the caller asserts on that.
std::unique_ptr<Instance> StartInstance(const std::string& database) {
    auto instance = std::make_unique<Instance>();
    instance->process = std::make_unique<ChildProcess>(
        SKYBOX_SERVICE_PATH,
        std::vector<std::string>{"--port", "0", "--db", database, "--api-key", kKey, "--stage-seconds", "0.2",
                                 "--image-width", "128", "--rate-limit", "1000000", "--lease-seconds", "5"},
        std::vector<std::string>{}, "/");
    const std::string prefix = "listening on http://127.0.0.1:";
    // Waits for a whole line, since output cut in the middle of the number would give a wrong
    // port.
    instance->process->ReadUntil([&] { return instance->process->Stdout().find('\n') != std::string::npos; },
                                 std::chrono::seconds(60));
    const auto& out = instance->process->Stdout();
    const auto at = out.find(prefix);
    if (at != std::string::npos) instance->port = std::atoi(out.c_str() + at + prefix.size());
    return instance;
}

struct StoredSkybox {
    std::int64_t id = 0;
    std::string status;
    int paints = 0;
};

// Every skybox the clients made (the seeded ones are not painted by a job).
std::vector<StoredSkybox> StoredSkyboxes(const std::string& database) {
    std::vector<StoredSkybox> counts;
    PGconn* connection = PQconnectdb(database.c_str());
    PGresult* result = PQexec(connection, "SELECT id, status, paint_count FROM skyboxes WHERE api_key_id <> 0");
    for (int i = 0; i < PQntuples(result); ++i) {
        counts.push_back({std::atoll(PQgetvalue(result, i, 0)), PQgetvalue(result, i, 1),
                          std::atoi(PQgetvalue(result, i, 2))});
    }
    PQclear(result);
    PQfinish(connection);
    return counts;
}

TEST(ServiceInstancesTest, ThreeInstancesOnOneDatabaseServeOneServiceThroughAKill) {
    if (!TestsUsePostgres()) GTEST_SKIP() << "runs on PostgreSQL only (the postgresql.* tests)";
    auto database = FreshPostgresDatabase();
    if (database.address.empty()) GTEST_SKIP() << "PostgreSQL: " << database.unavailable;

    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < 3; ++i) {
        instances.push_back(StartInstance(database.address));
        ASSERT_GT(instances.back()->port, 0) << instances.back()->process->Stderr();
    }

    std::atomic<int> serverErrors{0};
    std::atomic<int> generated{0};
    std::atomic<int> exported{0};
    std::atomic<int> downloads{0};
    std::atomic<int> foundInHistory{0};  // jobs of POSTs whose reply was lost
    std::mutex mutex;
    std::set<std::int64_t> kept;  // created and not deleted
    std::string firstError;
    std::atomic<bool> stop{false};

    // One request to a live instance (another one after a connection error): the reply, or none
    // when every instance failed to answer.
    auto request = [&](std::mt19937& random, const std::function<httplib::Result(httplib::Client&)>& send) {
        for (int attempt = 0; attempt < 6; ++attempt) {
            auto& instance = *instances[random() % instances.size()];
            if (!instance.alive) continue;
            httplib::Client client("127.0.0.1", instance.port);
            client.set_keep_alive(false);
            client.set_read_timeout(20, 0);
            auto result = send(client);
            if (!result) continue;
            if (result->status >= 500) {
                ++serverErrors;
                std::lock_guard lock(mutex);
                if (firstError.empty()) firstError = std::to_string(result->status) + " " + result->body;
            }
            return result;
        }
        return httplib::Result(nullptr, httplib::Error::Connection);
    };
    const httplib::Headers auth{{"x-api-key", kKey}};

    // The client's skybox of this prompt, from its history (prompts are unique per client and
    // round), or 0.
    auto findByPrompt = [&](std::mt19937& random, const std::string& prompt) -> std::int64_t {
        httplib::Params query{{"query", prompt}, {"limit", "100"}};
        auto page = request(random, [&](httplib::Client& client) {
            return client.Get("/api/v1/imagine/myRequests", query, auth);
        });
        if (!page || page->status != 200) return -1;
        const auto parsed = nlohmann::json::parse(page->body);  // a named local: the loop reads into it
        for (const auto& record : parsed["data"]) {
            if (record["prompt"] == prompt) return record["id"].get<std::int64_t>();
        }
        return 0;
    };
    // A POST without a reply may have stored its job: the history says, before it is sent again.
    auto create = [&](std::mt19937& random, const std::string& prompt) -> std::int64_t {
        for (int attempt = 0; attempt < 6; ++attempt) {
            auto& instance = *instances[random() % instances.size()];
            if (!instance.alive) continue;
            httplib::Client client("127.0.0.1", instance.port);
            client.set_keep_alive(false);
            client.set_read_timeout(20, 0);
            auto created = client.Post("/api/v1/skybox", auth,
                                       httplib::Params{{"prompt", prompt}, {"skybox_style_id", "101"}});
            if (created) {
                if (created->status >= 500) {
                    ++serverErrors;
                    std::lock_guard lock(mutex);
                    if (firstError.empty()) firstError = std::to_string(created->status) + " " + created->body;
                }
                if (created->status != 200) return 0;
                return nlohmann::json::parse(created->body)["id"].get<std::int64_t>();
            }
            std::int64_t found = -1;
            for (int look = 0; look < 6 && found < 0; ++look) found = findByPrompt(random, prompt);
            if (found > 0) {
                ++foundInHistory;
                return found;
            }
        }
        return 0;
    };

    std::vector<std::thread> clients;
    std::atomic<int> clientFailures{0};
    for (int c = 0; c < 16; ++c) {
        clients.emplace_back([&, c] {
          // A client that stops on an exception says so instead of ending the test binary.
          try {
            std::mt19937 random(static_cast<unsigned>(c) * 7919u + 1u);
            for (int round = 0; !stop; ++round) {
                const std::string prompt = "lake " + std::to_string(c) + " " + std::to_string(round) + " lake";
                const auto id = create(random, prompt);
                if (id <= 0) continue;
                ++generated;
                auto record = nlohmann::json::object();  // stays empty when the run stops before a poll answers
                for (int poll = 0; poll < 400 && !stop; ++poll) {
                    auto polled = request(random, [&](httplib::Client& client) {
                        return client.Get(("/api/v1/imagine/requests/" + std::to_string(id)).c_str(), auth);
                    });
                    if (polled && polled->status == 200) {
                        record = nlohmann::json::parse(polled->body)["request"];
                        if (record["status"] != "pending" && record["status"] != "dispatched" &&
                            record["status"] != "processing") {
                            break;
                        }
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                if (record.value("status", "") != "complete") {
                    std::lock_guard lock(mutex);
                    kept.insert(id);
                    continue;
                }
                // Any instance serves any file.
                const std::string url = record["file_url"];
                auto file = request(random, [&](httplib::Client& client) {
                    return client.Get(url.substr(url.find("/files/")).c_str());
                });
                if (file && file->status == 200 && file->body.rfind("\xFF\xD8", 0) == 0) ++downloads;
                if (round % 3 == 0) {
                    const nlohmann::json body{{"skybox_id", record["obfuscated_id"]}, {"type_id", round % 2 ? 1 : 6}};
                    auto started = request(random, [&](httplib::Client& client) {
                        return client.Post("/api/v1/skybox/export", auth, body.dump(), "application/json");
                    });
                    if (started && started->status == 200) {
                        const std::string job = nlohmann::json::parse(started->body)["id"];
                        for (int poll = 0; poll < 400 && !stop; ++poll) {
                            auto polled = request(random, [&](httplib::Client& client) {
                                return client.Get(("/api/v1/skybox/export/" + job).c_str(), auth);
                            });
                            if (polled && polled->status == 200 &&
                                nlohmann::json::parse(polled->body).value("status", "") == "complete") {
                                ++exported;
                                break;
                            }
                            std::this_thread::sleep_for(std::chrono::milliseconds(50));
                        }
                    }
                }
                // A delete whose reply was lost and whose retry finds nothing (404) is done.
                auto deleted = round % 4 == 1 ? request(random, [&](httplib::Client& client) {
                    return client.Delete(("/api/v1/imagine/deleteImagine/" + std::to_string(id)).c_str(), auth);
                }) : httplib::Result(nullptr, httplib::Error::Unknown);
                if (!deleted || (deleted->status != 200 && deleted->status != 404)) {
                    std::lock_guard lock(mutex);
                    kept.insert(id);
                }
            }
          } catch (const std::exception& error) {
            ++clientFailures;
            std::lock_guard lock(mutex);
            if (firstError.empty()) firstError = std::string("client stopped: ") + error.what();
          }
        });
    }

    // Kill one instance two seconds in; go on until six seconds have passed and each client had
    // time for a job (bounded, for a loaded machine).
    const auto begin = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    instances[0]->alive = false;
    instances[0]->process->Signal(SIGKILL);
    while (std::chrono::steady_clock::now() - begin < std::chrono::seconds(6) ||
           (generated < 32 && std::chrono::steady_clock::now() - begin < std::chrono::seconds(60))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop = true;
    for (auto& client : clients) client.join();

    // What is left running is finished by the two instances that remain (leases of the killed
    // one run out after five seconds).
    std::mt19937 random(99);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (auto id : kept) {
        std::string status;
        while (std::chrono::steady_clock::now() < deadline) {
            auto polled = request(random, [&](httplib::Client& client) {
                return client.Get(("/api/v1/imagine/requests/" + std::to_string(id)).c_str(), auth);
            });
            if (polled && polled->status == 200) status = nlohmann::json::parse(polled->body)["request"]["status"];
            if (status == "complete") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(status, "complete") << "skybox " << id;
    }

    EXPECT_EQ(serverErrors.load(), 0) << firstError;
    EXPECT_EQ(clientFailures.load(), 0) << firstError;
    EXPECT_GT(generated.load(), 16);
    EXPECT_GT(downloads.load(), 0);
    EXPECT_GT(exported.load(), 0);
    // Every stored skybox is one a client knows: kept ones are there, deleted ones are gone, and
    // none was made behind a client's back (a lost reply's job was found in the history).
    std::set<std::int64_t> stored;
    for (const auto& skybox : StoredSkyboxes(database.address)) {
        stored.insert(skybox.id);
        EXPECT_EQ(skybox.status, "complete") << "skybox " << skybox.id;
        EXPECT_EQ(skybox.paints, 1) << "skybox " << skybox.id << ": every job is painted exactly once";
    }
    EXPECT_EQ(stored, kept) << "stored skyboxes against the ones the clients know";
    std::printf("instances test: %d generated (%d found in the history after a lost reply), %d exported, "
                "%d downloads, %zu kept\n",
                generated.load(), foundInHistory.load(), exported.load(), downloads.load(), kept.size());
}

}  // namespace
}  // namespace service::testing
