// The job runner on a store of its own, for states a request cannot make on one instance: on a
// database shared by several instances, a skybox can be deleted by one instance while another
// has just read one of its export jobs.

#include <gtest/gtest.h>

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
        store_ = OpenServiceStore(database, "job-runner-test");
        files_ = std::make_unique<DiskFileStore>(folder_.Path());
        runner_ = std::make_unique<JobRunner>(*store_, *files_, 0.0, [] { return 1000.0; });
    }

    support::TempFolder folder_{"job-runner"};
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

}  // namespace
}  // namespace service::testing
