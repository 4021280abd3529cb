// Export files written by several jobs at once: each writer finishes with the whole file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "service/export_files.hpp"
#include "tests/support/temp_folder.hpp"

namespace service {
namespace {

// Eight threads write the same image to one path at once, then the test checks that no writer
// threw, that the file starts as an OpenEXR file and that it is alone in its folder.
TEST(ExportFilesTest, OpenExrWrittenByManyJobsAtOnce) {
    if (!CanWriteOpenExr()) GTEST_SKIP() << "no OpenEXR in this build";
    const support::TempFolder temp("skybox-exr");
    const auto folder = temp.Path();
    const auto target = folder / "sky-hdri.exr";
    const int width = 512, height = 256;
    std::vector<float> rgb(static_cast<std::size_t>(width) * height * 3, 0.5f);

    // One int per writer: threads may set neighbouring ints without a lock, which the packed bits
    // of std::vector<bool> would not allow.
    std::vector<int> failures(8, 0);
    std::vector<std::thread> writers;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        // The index is copied because the loop goes on changing it while the threads run.
        writers.emplace_back([&, i] {
            // An exception leaving a thread's function would end the whole test program.
            try {
                WriteOpenExr(target, rgb.data(), width, height);
            } catch (const std::exception&) {
                failures[i] = 1;
            }
        });
    }
    for (auto& writer : writers) writer.join();

    EXPECT_EQ(failures, std::vector<int>(failures.size(), 0));
    std::ifstream in(target, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stops here on a shorter file, since begin() + 4 below would run past the end.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4),
              (std::vector<unsigned char>{0x76, 0x2f, 0x31, 0x01}));
    // Only the target counts, so one leftover would make this 2.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 1) << "no temporary file is left behind";
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace service
