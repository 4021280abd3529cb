// The service's body parsers on any request body, through a real HTTP server on loopback: the
// route reads the body as the service's routes do (ReadRequestBody with a limit), then takes the
// URL-encoded or multipart fields, or checks the JSON nesting and parses the JSON. For JSON the
// nesting scan may never see less depth than the parsed document has (it may see more: the
// parser stops at a NUL byte, the scan does not), and no body may crash the server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_input.hpp"
#include "service/request_body.hpp"

namespace {

constexpr std::size_t kLimit = 64 * 1024;
constexpr std::size_t kMaxDepth = 32;  // as the service's JSON routes

std::size_t TreeDepth(const nlohmann::json& json) {
    if (!json.is_structured()) return 0;
    std::size_t deepest = 0;
    for (const auto& item : json) deepest = std::max(deepest, TreeDepth(item));
    return deepest + 1;
}

void ReadBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    httplib::Request whole = req;
    const service::BodyRead read = service::ReadRequestBody(whole, reader, kLimit).read;
    std::size_t seen = 0;
    for (const auto& [name, value] : whole.params) seen += name.size() + value.size();
    for (const auto& [name, file] : whole.files) seen += file.content.size() + file.filename.size();
    if (read == service::BodyRead::Complete && whole.body.size() > kLimit) std::abort();
    if (whole.get_header_value("Content-Type") == "application/json" && read == service::BodyRead::Complete) {
        const std::size_t depth = service::JsonNestingDepth(whole.body, kMaxDepth);
        if (depth <= kMaxDepth) {
            const auto json = nlohmann::json::parse(whole.body, nullptr, false);
            if (!json.is_discarded() && TreeDepth(json) > depth) {
                std::fprintf(stderr, "nesting %zu, document depth %zu: %s\n", depth, TreeDepth(json),
                             whole.body.c_str());
                std::abort();
            }
        }
    }
    res.set_content(std::to_string(static_cast<int>(read)) + " " + std::to_string(seen), "text/plain");
}

int StartServer() {
    static httplib::Server server;
    server.Post("/body", ReadBody);
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) std::abort();
    std::thread([] { server.listen_after_bind(); }).detach();
    while (!server.is_running()) std::this_thread::yield();
    return port;
}

// Sends one request and reads the answer to its end (the server closes: Connection: close).
void Exchange(int port, const std::string& request, bool cutShort) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) std::abort();
    timeval timeout{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) std::abort();
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may refuse and close before the body is all there
        sent += static_cast<std::size_t>(n);
    }
    if (cutShort) shutdown(fd, SHUT_WR);
    char buffer[4096];
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int port = StartServer();
    fuzz::FuzzInput input(data, size);
    const std::uint8_t kind = input.Byte();
    std::string type;
    switch (kind % 4) {
        case 0:
            type = "multipart/form-data; boundary=" + std::string(input.Field());
            break;
        case 1:
            type = "application/x-www-form-urlencoded";
            break;
        case 2:
            type = "application/json";
            break;
        default:
            type = std::string(input.Field());
            break;
    }
    if (type.find_first_of("\r\n") != std::string::npos) return 0;  // not one header
    const std::string body(input.Rest());
    // A body cut short: the length promises more than is sent, and the client stops sending.
    const bool cutShort = (kind & 4) != 0 && !body.empty();
    std::string request = "POST /body HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + type +
                          "\r\nContent-Length: " + std::to_string(body.size() + (cutShort ? 10 : 0)) + "\r\n\r\n" +
                          body;
    Exchange(port, request, cutShort);
    return 0;
}
