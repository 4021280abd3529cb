// The zip reader on any bytes (truncated, corrupt or lying archives): refusals are ZipError only,
// an entry never streams more bytes than its directory entry says, and an entry that reads whole
// has exactly that many.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/io/io_error.hpp"
#include "engine/io/zip_archive.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    std::optional<engine::ZipReader> reader;
    try {
        reader.emplace(engine::ZipReader::FromBuffer(std::move(bytes)));
    } catch (const engine::ZipError&) {
        return 0;
    }
    for (std::size_t i = 0; i < reader->Entries().size(); ++i) {
        const engine::ZipEntry& entry = reader->Entries()[i];
        if (reader->Find(entry.name) > i) std::abort();  // the first of a name is found
        std::uint64_t streamed = 0;
        try {
            reader->ReadStream(i, [&](std::span<const std::uint8_t> chunk) {
                streamed += chunk.size();
                if (streamed > entry.size) {
                    std::fprintf(stderr, "entry %zu streamed %llu of %llu bytes\n", i,
                                 static_cast<unsigned long long>(streamed),
                                 static_cast<unsigned long long>(entry.size));
                    std::abort();
                }
            });
        } catch (const engine::ZipError&) {
            continue;
        }
        if (streamed != entry.size) std::abort();
    }
    return 0;
}
