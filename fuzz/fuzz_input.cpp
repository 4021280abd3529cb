/*
 * Backs ScratchFolder() with one static object, whose constructor makes the folder and whose
 * destructor deletes it with all it holds.
 */
#include "fuzz/fuzz_input.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace fuzz {
namespace {

struct Scratch {
    std::filesystem::path folder;
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellacor-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        folder = pattern;
    }
    ~Scratch() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

}  // namespace

const std::filesystem::path& ScratchFolder() {
    static Scratch scratch;
    return scratch.folder;
}

}  // namespace fuzz
