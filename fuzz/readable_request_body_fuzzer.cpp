// The readable copy of a request body kept for the dump, on any method, content type and body:
// for a multipart form it is a JSON object {"contentType", "formParts"} that must parse, whatever
// the body's bytes; a form with two fields of one name is refused with ArgumentException.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_input.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/client/vellacor_exception.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    static constexpr const char* kMethods[] = {"POST", "PUT", "GET", "DELETE"};
    const std::string method = kMethods[input.Byte() % 4];
    const std::string contentType(input.Field());
    const std::string body(input.Rest());
    std::string readable;
    try {
        readable = vellacor::Rest::ReadableRequestBody(method, contentType, body);
    } catch (const vellacor::ArgumentException&) {
        return 0;
    }
    if (method != "POST" && method != "PUT") {
        if (!readable.empty()) std::abort();
        return 0;
    }
    if (contentType.find("multipart/form-data") == std::string::npos || body.empty()) {
        if (readable != body) std::abort();
        return 0;
    }
    const auto json = nlohmann::json::parse(readable, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("contentType") ||
        !json["formParts"].is_object()) {
        std::fprintf(stderr, "the readable multipart body is not the JSON record: %s\n", readable.c_str());
        std::abort();
    }
    return 0;
}
