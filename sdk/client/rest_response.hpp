#pragma once
// The outcome of one HTTP request of the service client: address, readable request body, method,
// success flag, body text and bytes, status code (-1 when sending raised), response headers and
// error text. Immutable once built. Its dump (ToString) is both the debug log line and the message
// of a RestException:
//   [method " -> "]<b>[GET:200]</b> <color="#00FFFF">url</color> <color="green">Success!</color>\n
// followed by a two-space indented JSON document {"request": {...}, "response": {...}} with every
// non-ASCII character written as a \u escape and bodies embedded as JSON when they parse.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/client/string_map.hpp"

namespace engine {
class WebRequest;
}

namespace vellacor {

class RestResponse {
public:
    // Stands in for the headers of a finished request that reported none.
    static const StringMap& invalidHeaders();

    // Every value of a response, named, for one built by hand (a request whose sending raised).
    struct Fields {
        std::string request = {};  // the address
        std::string method = {};
        std::string requestBody = {};
        bool successful = false;
        std::optional<std::string> body = {};
        std::optional<std::vector<std::uint8_t>> data = {};
        std::int64_t responseCode = -1;
        std::optional<StringMap> headers = {};
        std::optional<std::string> error = {};
    };
    explicit RestResponse(Fields fields);
    // From a finished request. A non-blank `responseBody` is the body (no data); otherwise the
    // body comes from the request's download handler: a buffer (or any handler that keeps bytes)
    // gives text and bytes, a file or texture handler none, and without a handler a 401 reads
    // "Invalid Credentials". Error (only when not `successful`) = request error + "\n" + handler
    // error text.
    RestResponse(const engine::WebRequest& webRequest, std::string requestBody, bool successful,
                 std::optional<std::string> responseBody = std::nullopt);

    const std::string& Request() const { return request_; }
    const std::string& RequestBody() const { return requestBody_; }
    const std::string& Method() const { return method_; }
    bool Successful() const { return successful_; }
    const std::optional<std::string>& Body() const { return body_; }
    const std::optional<std::vector<std::uint8_t>>& Data() const { return data_; }
    std::int64_t Code() const { return code_; }
    const std::optional<StringMap>& Headers() const { return headers_; }
    // A response header by name, compared without regard to letter case.
    std::optional<std::string> GetHeader(std::string_view name) const;
    const std::optional<std::string>& Error() const { return error_; }
    // The answer was refused for its size (a cap of RestLimits): not worth asking again.
    bool BodyTooLarge() const { return bodyTooLarge_; }

    // The dump; a non-blank `methodName` is put in front followed by " -> ".
    std::string ToString(std::string_view methodName = {}) const;

private:
    std::string request_;
    std::string requestBody_;
    std::string method_;
    bool successful_ = false;
    std::optional<std::string> body_;
    std::optional<std::vector<std::uint8_t>> data_;
    std::int64_t code_ = 0;
    std::optional<StringMap> headers_;
    std::optional<std::string> error_;
    bool bodyTooLarge_ = false;
};

}  // namespace vellacor
