// The key file reader on any file: a JSON object with "apiKey", or lines of NAME=key / NAME: key
// with any line ends and a byte-order mark. A file without a key may only be refused with
// InvalidCredentialException; a key read from the line form never holds a line end or outer
// blanks.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "sdk/client/vellacor_authentication.hpp"
#include "sdk/client/vellacor_exception.hpp"

namespace {

bool IsAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path folder = fuzz::ScratchFolder();
    {
        std::ofstream out(folder / ".vellacor", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::optional<vellacor::VellacorAuthentication> found;
    try {
        found = vellacor::VellacorAuthentication::LoadFromDirectory(folder.string(), ".vellacor", false);
    } catch (const vellacor::InvalidCredentialException&) {
        return 0;
    }
    if (!found) return 0;
    if (!found->Info() || found->Info()->ApiKey().empty()) {
        std::fprintf(stderr, "a key record without a key was returned\n");
        std::abort();
    }
    const std::string& key = found->Info()->ApiKey();
    const std::string_view text = fuzz::Text(data, size);
    const bool jsonForm = text.find('{') != std::string_view::npos;
    if (!jsonForm && (key.find_first_of("\r\n") != std::string::npos || IsAsciiBlank(key.front()) ||
                      IsAsciiBlank(key.back()))) {
        std::fprintf(stderr, "the line form gave the key \"%s\"\n", key.c_str());
        std::abort();
    }
    return 0;
}
