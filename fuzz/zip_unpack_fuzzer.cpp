// Unpacking any archive next to itself, with small limits (1 MiB in all, 256 KiB an entry):
// nothing lands outside the archive's folder, no ".part" file stays, no file passes the limits,
// and every file reported is there.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <asio/io_context.hpp>

#include "engine/async/main_thread.hpp"
#include "engine/core/log.hpp"
#include "fuzz/fuzz_input.hpp"
#include "sdk/skybox/export_utilities.hpp"

namespace {

// Four entries of the full 256 KiB reach the total exactly (4 x 262144 = 1048576), so a fifth can
// break it while each entry is still within its own limit.
constexpr std::uint64_t kLimit = 1 << 20;
constexpr std::uint64_t kEntryLimit = 256 << 10;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Set up on the first input only and never deleted, so the context given to MainThread stays
    // alive through every later run.
    static asio::io_context* io = [] {
        auto* context = new asio::io_context;
        engine::MainThread::Initialize(*context);
        engine::Log::SetStderrEnabled(false);  // a refused archive is an error line; thousands of them
        return context;
    }();
    const std::filesystem::path root = fuzz::ScratchFolder() / "unpack";
    // Files left by the previous input would add to the total below or hide a missing one, so each
    // run starts from an empty tree.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "in");
    const std::filesystem::path archive = root / "in/archive.zip";
    {
        // The inner scope closes the stream, so the archive is flushed to disk before unpacking
        // opens it.
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto task = vellacor::ExportUtilities::UnZipAsync(archive.string(), {}, kLimit, kEntryLimit);
    // Result() is read only once the task is complete; an input still running after 60 seconds
    // counts as a failure.
    if (!engine::MainThread::RunUntil([&] { return task.IsCompleted(); }, std::chrono::seconds(60))) {
        Fail("the unpacking did not end");
    }
    const std::vector<std::string> files = task.Result();
    (void)io;

    const std::filesystem::path folder = root / "in/archive";
    std::uint64_t total = 0;
    // The walk starts two levels above the output folder to catch entries that climb out:
    // root/in/x gives the relative path "../x", whose first part is "..".
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::filesystem::path path = entry.path();
        if (path == archive || path == folder || path == root / "in") continue;
        const auto relative = path.lexically_relative(folder);
        if (relative.empty() || *relative.begin() == "..") Fail("written outside the folder: " + path.string());
        if (path.extension() == ".part") Fail("a partial file stays: " + path.string());
        if (entry.is_regular_file()) {
            const std::uint64_t bytes = entry.file_size();
            if (bytes > kEntryLimit) Fail("a file past the entry limit: " + path.string());
            total += bytes;
        }
    }
    // Reaching a limit exactly is allowed; one byte more fails.
    if (total > kLimit) Fail("more than the limit unpacked");
    for (const std::string& file : files) {
        if (!std::filesystem::is_regular_file(file)) Fail("a reported file is missing: " + file);
    }
    return 0;
}
