// The dump of a response (debug log line and exception message) on any address, bodies, headers
// and error text: after its headline it is one JSON document in plain ASCII that parses, whatever
// bytes the bodies hold.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_input.hpp"
#include "sdk/client/rest_response.hpp"

namespace {

std::optional<std::string> Maybe(bool present, std::string_view text) {
    if (!present) return std::nullopt;
    return std::string(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.Byte();
    const std::int64_t code = static_cast<std::int8_t>(input.Byte()) * 7;
    const std::string url(input.Field());
    const std::string method(input.Field());
    const std::string requestBody(input.Field());
    const std::string body(input.Field());
    const std::string error(input.Field());
    const std::string methodName(input.Field());
    std::optional<vellacor::StringMap> headers;
    if (flags & 4) {
        headers.emplace();
        for (std::string_view name = input.Field(); !name.empty(); name = input.Field()) {
            (*headers)[std::string(name)] = std::string(input.Field());
        }
    }
    std::optional<std::vector<std::uint8_t>> bytes;
    if (flags & 8) bytes.emplace(body.begin(), body.end());
    vellacor::RestResponse::Fields fields;
    fields.request = url;
    fields.method = method;
    fields.requestBody = requestBody;
    fields.successful = (flags & 1) != 0;
    fields.body = Maybe(flags & 2, body);
    fields.data = std::move(bytes);
    fields.responseCode = code;
    fields.headers = std::move(headers);
    fields.error = Maybe(flags & 16, error);
    const vellacor::RestResponse response(std::move(fields));
    const std::string dump = response.ToString(methodName);
    // The document starts at the last line that opens an object at the margin: inside it every
    // line end and bracket of a value is escaped or indented.
    const std::size_t start = dump.rfind("\n{");
    if (start == std::string::npos) {
        std::fprintf(stderr, "no JSON document in the dump:\n%s\n", dump.c_str());
        std::abort();
    }
    const std::string document = dump.substr(start + 1);
    for (char c : document) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            std::fprintf(stderr, "a byte that is not ASCII in the dump:\n%s\n", document.c_str());
            std::abort();
        }
    }
    const auto json = nlohmann::json::parse(document, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("request") || !json.contains("response")) {
        std::fprintf(stderr, "the dump's document does not parse:\n%s\n", document.c_str());
        std::abort();
    }
    return 0;
}
