// Status polls per second from 16 keep-alive clients on loopback: one instance on SQLite, one on
// PostgreSQL, and three on one PostgreSQL database (the clients spread over them), in one run.
// The PostgreSQL server is started for the run by the tests' script (tests/service/
// postgres_server.sh); without PostgreSQL the two PostgreSQL benchmarks are skipped.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/skybox_service.hpp"

namespace {

// The benchmark's own server, started on first use and stopped at exit.
class PostgresForBench {
public:
    // The function-local static gives the runs with one and three instances the same server, and a
    // run filtered to SQLite never launches the script.
    static PostgresForBench& Get() {
        static PostgresForBench server;
        return server;
    }
    // Empty means there is no server to use. Test this and not Problem(), which can hold text even
    // when an address was read.
    const std::string& Address() const { return address_; }
    const std::string& Problem() const { return problem_; }

    // A fresh database's address.
    std::string NewDatabase() {
        // The counter keeps names distinct within this server: bench_0, then bench_1.
        const std::string name = "bench_" + std::to_string(counter_++);
        PGconn* admin = PQconnectdb(address_.c_str());
        PQclear(PQexec(admin, ("CREATE DATABASE " + name).c_str()));
        PQfinish(admin);
        // Keeps everything up to the last slash and swaps the database name after it, so
        // "host/first" becomes "host/bench_0". The address must therefore end in the database
        // name.
        return address_.substr(0, address_.rfind('/') + 1) + name;
    }

    // Also runs when the start failed, because the constructor still completed. No benchmark state
    // exists at exit, so a failure can only go to stderr.
    ~PostgresForBench() {
        const std::string command = std::string(VELLACOR_SOURCE_DIR) + "/tests/service/postgres_server.sh stop " + dir_;
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "stopping the bench's PostgreSQL failed\n");
    }

private:
    // The process id in the directory name keeps benchmark processes running side by side apart.
    PostgresForBench() : dir_("/tmp/vellacor-bench-pg-" + std::to_string(::getpid())) {
        const std::string command = std::string(VELLACOR_SOURCE_DIR) + "/tests/service/postgres_server.sh start " + dir_;
        if (std::system(command.c_str()) != 0) problem_ = "the server script failed";
        std::ifstream address(dir_ + "/address");
        // The address file decides whether the server is usable, not the script's exit code.
        if (!std::getline(address, address_)) {
            std::ifstream why(dir_ + "/unavailable");
            // A reason from the script replaces the general message set above. If the file cannot
            // be opened, getline leaves that message alone; if the file is empty, the string is
            // cleared and the fallback below applies.
            std::getline(why, problem_);
            if (problem_.empty()) problem_ = "PostgreSQL did not start";
        }
    }
    std::string dir_;
    std::string address_;
    std::string problem_;
    int counter_ = 0;
};

// Every instance gets the same key and settings, so one set of headers works on all of them and
// only the database differs between runs.
service::ServiceOptions BenchOptions(const std::string& database) {
    service::ServiceOptions options;
    options.stageSeconds = 0;
    options.imageWidth = 256;
    options.rateLimit = 1 << 30;
    options.apiKeys = {"bench-key"};
    options.database = database;
    return options;
}

// Starts the instances on one database, creates a single request through the first, then times 16
// clients polling it on all of them. With several instances the database must be shared, or the
// others would not know the id.
void Polls(benchmark::State& state, const std::string& database, int instanceCount) {
    std::vector<std::unique_ptr<service::SkyboxService>> instances;
    std::vector<int> ports;
    for (int i = 0; i < instanceCount; ++i) {
        instances.push_back(std::make_unique<service::SkyboxService>(BenchOptions(database)));
        ports.push_back(instances.back()->Start());
    }
    httplib::Headers auth{{"x-api-key", "bench-key"}};
    std::string path;
    {
        httplib::Client setup("127.0.0.1", ports[0]);
        auto created = setup.Post("/api/v1/skybox", auth, "prompt=lake", "application/x-www-form-urlencoded");
        path = "/api/v1/imagine/requests/" + std::to_string(nlohmann::json::parse(created->body)["id"].get<int>());
        setup.Get(path.c_str(), auth);
    }
    constexpr int kClients = 16;
    constexpr int kPollsEach = 300;
    std::int64_t total = 0;
    for (auto _ : state) {
        std::atomic<int> failures{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            // c is copied because the loop changes it while threads are starting. With three
            // instances, c % 3 gives the first one six clients and the other two five each.
            clients.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", ports[static_cast<std::size_t>(c) % ports.size()]);
                client.set_keep_alive(true);
                client.set_tcp_nodelay(true);
                for (int i = 0; i < kPollsEach; ++i) {
                    auto r = client.Get(path.c_str(), auth);
                    if (!r || r->status != 200) ++failures;
                }
            });
        }
        for (auto& t : clients) t.join();
        if (failures) state.SkipWithError("a poll failed");
        // 16 x 300 adds 4,800 polls per iteration, 24,000 over the five.
        total += kClients * kPollsEach;
    }
    state.counters["polls/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

// An in-memory SQLite database is private to the instance that opened it, so this variant only
// works with one.
void PollsSqliteOneInstance(benchmark::State& state) { Polls(state, ":memory:", 1); }
BENCHMARK(PollsSqliteOneInstance)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void PollsPostgres(benchmark::State& state) {
    auto& server = PostgresForBench::Get();
    // Must come before NewDatabase, which needs a server to connect to.
    if (server.Address().empty()) {
        state.SkipWithError(("PostgreSQL: " + server.Problem()).c_str());
        return;
    }
    // A fresh database for each run keeps rows from the one-instance run out of the three-instance
    // run.
    Polls(state, server.NewDatabase(), static_cast<int>(state.range(0)));
}
BENCHMARK(PollsPostgres)->Arg(1)->Arg(3)->ArgName("instances")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
