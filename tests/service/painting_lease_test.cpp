// Two instances on one PostgreSQL database: a painting that takes longer than the lease is not
// taken over by the other instance while the instance painting it lives (its lease is renewed),
// so it is painted once.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "service/file_store.hpp"
#include "service/job_runner.hpp"
#include "service/service_store.hpp"
#include "tests/service/postgres_database.hpp"
#include "tests/support/temp_folder.hpp"

namespace service::testing {
namespace {

// The instance holding the lease on `key`, or "".
std::string LeaseOwner(const std::string& database, const std::string& key) {
    PGconn* connection = PQconnectdb(database.c_str());
    const char* values[] = {key.c_str()};
    PGresult* result = PQexecParams(connection, "SELECT owner FROM work_leases WHERE key = $1", 1, nullptr, values,
                                    nullptr, nullptr, 0);
    std::string owner = PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    PQfinish(connection);
    return owner;
}

TEST(PaintingLeaseTest, ASlowPaintingIsNotTakenOverWhileItsInstanceLives) {
    if (!TestsUsePostgres()) GTEST_SKIP() << "runs on PostgreSQL only (the postgresql.* tests)";
    auto database = FreshPostgresDatabase();
    if (database.address.empty()) GTEST_SKIP() << database.unavailable;

    auto storeA = OpenServiceStore(database.address, "instance-a");
    auto storeB = OpenServiceStore(database.address, "instance-b");
    support::TempFolder folder{"painting-lease"};
    DiskFileStore files(folder.Path());
    // A lease shorter than the painting of a 2048-wide panorama on most machines.
    const double lease = 1.5;
    auto clock = [] { return 1000.0; };
    JobRunner a(*storeA, files, 0.0, clock, lease);
    JobRunner b(*storeB, files, 0.0, clock, lease);

    SkyboxRow row;
    row.ownerKeyId = 1;
    row.obfuscatedId = "lease-test";
    row.styleId = 101;
    row.prompt = row.title = "a wide city at night";
    row.status = kProcessing;
    row.width = 2048;
    row.createdAt = row.updatedAt = 900;
    row.dispatchedAt = 910;
    row.processingAt = 920;
    const auto id = storeA->InsertSkybox(row);

    std::atomic<bool> done{false};
    std::thread painter([&] {
        a.AdvanceSkybox(id);
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done && LeaseOwner(database.address, "skybox:lease-test") != "instance-a" &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The other instance's scheduler passes while the first paints, as often as it likes.
    while (!done && std::chrono::steady_clock::now() < deadline) {
        b.AdvanceAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    painter.join();
    b.AdvanceAll();

    const auto painted = storeB->GetSkybox(id);
    ASSERT_TRUE(painted);
    EXPECT_EQ(painted->status, kComplete);
    EXPECT_EQ(painted->paintCount, 1);
}

}  // namespace
}  // namespace service::testing
