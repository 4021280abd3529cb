// The job runner on a store of its own, for states a request cannot make on one instance: on a
// database shared by several instances, a skybox can be deleted by one instance while another
// has just read one of its export jobs.

#include <gtest/gtest.h>

#include <thread>

#include "service/file_store.hpp"
#include "service/job_runner.hpp"
#include "service/service_store.hpp"
#include "tests/service/postgres_database.hpp"
#include "tests/support/temp_folder.hpp"

namespace service::testing {
namespace {

class JobRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string database = ":memory:";
        if (TestsUsePostgres()) {
            auto fresh = FreshPostgresDatabase();
            if (fresh.address.empty()) GTEST_SKIP() << fresh.unavailable;
            database = fresh.address;
        }
        database_ = database;
        store_ = OpenServiceStore(database, "job-runner-test");
        files_ = std::make_unique<DiskFileStore>(folder_.Path());
        runner_ = std::make_unique<JobRunner>(*store_, *files_, 0.0, [] { return 1000.0; });
    }

    support::TempFolder folder_{"job-runner"};
    std::string database_;
    std::unique_ptr<ServiceStore> store_;
    std::unique_ptr<DiskFileStore> files_;
    std::unique_ptr<JobRunner> runner_;
};

TEST_F(JobRunnerTest, AnExportWhoseSkyboxIsGoneEndsInErrorAtEveryStage) {
    for (const char* stage : {kPending, kDispatched, kProcessing}) {
        SCOPED_TRACE(stage);
        ExportRow job;
        job.id = std::string("orphan-") + stage;
        job.skyboxId = 4242;  // no such skybox
        job.ownerKeyId = 1;
        job.typeId = 1;
        job.status = stage;
        job.createdAt = job.updatedAt = 900;
        if (job.status != kPending) job.dispatchedAt = 910;
        if (job.status == kProcessing) job.processingAt = 920;
        store_->InsertExport(job);

        auto advanced = runner_->AdvanceExport(job.id);
        ASSERT_TRUE(advanced);
        EXPECT_EQ(advanced->status, kError);
        EXPECT_EQ(advanced->errorMessage, "The skybox of this export was deleted.");
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
    }
}

TEST_F(JobRunnerTest, WorkHandedBackIsNotStoredAndAnotherRunnerPaintsItOnce) {
    SkyboxRow row;
    row.ownerKeyId = 1;
    row.obfuscatedId = "handedback0000000000000000000000";
    row.styleId = 1;
    row.status = kProcessing;
    row.prompt = row.title = "lake under a red sky";
    row.seed = 5;
    row.width = 1024;
    row.createdAt = row.updatedAt = 900;
    row.dispatchedAt = 910;
    row.processingAt = 920;
    row.id = store_->InsertSkybox(row);

    // Handed back while it may be painting: whichever way the two meet, nothing is stored and the
    // job stays in processing for another instance.
    std::optional<SkyboxRow> seen;
    std::thread poll([&] { seen = runner_->AdvanceSkybox(row.id); });
    runner_->HandBack();
    poll.join();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->status, kProcessing);
    EXPECT_FALSE(store_->GetSkybox(row.id)->painted);
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
    EXPECT_EQ(runner_->AdvanceSkybox(row.id)->status, kProcessing);  // and it stays so

    // Another instance need not wait for a lease to run out (on one SQLite file there is no other
    // instance: the same store stands in).
    std::unique_ptr<ServiceStore> other;
    if (TestsUsePostgres()) other = OpenServiceStore(database_, "job-runner-test-other");
    JobRunner next(other ? *other : *store_, *files_, 0.0, [] { return 1000.0; }, 30);
    auto done = next.AdvanceSkybox(row.id);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, kComplete);
    EXPECT_EQ(store_->GetSkybox(row.id)->paintCount, 1);
}

}  // namespace
}  // namespace service::testing
