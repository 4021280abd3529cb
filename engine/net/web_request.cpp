#include "engine/net/web_request.hpp"

// Placeholder until the transfer lands: every request fails as a connection error.
namespace engine {
namespace detail {
class Transfer {
public:
    std::string url, method, error = "not implemented";
    std::vector<std::pair<std::string, std::string>> headers, responseHeaders;
    std::unique_ptr<UploadHandler> upload;
    std::unique_ptr<DownloadHandler> download;
};
}  // namespace detail

WebRequest::WebRequest(std::string url, std::string method)
    : transfer_(std::make_shared<detail::Transfer>()) {
    transfer_->url = std::move(url);
    transfer_->method = std::move(method);
}
WebRequest::~WebRequest() = default;
WebRequest::WebRequest(WebRequest&&) noexcept = default;
WebRequest& WebRequest::operator=(WebRequest&&) noexcept = default;
std::unique_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::make_unique<WebRequest>(std::move(url), "GET");
}
std::unique_ptr<WebRequest> WebRequest::Delete(std::string url) {
    return std::make_unique<WebRequest>(std::move(url), "DELETE");
}
std::unique_ptr<WebRequest> WebRequest::Post(std::string url, const WWWForm&) {
    return std::make_unique<WebRequest>(std::move(url), "POST");
}
std::unique_ptr<WebRequest> WebRequest::Post(std::string url, std::string_view, std::string) {
    return std::make_unique<WebRequest>(std::move(url), "POST");
}
std::unique_ptr<WebRequest> WebRequest::Put(std::string url, std::vector<std::uint8_t>, std::string) {
    return std::make_unique<WebRequest>(std::move(url), "PUT");
}
const std::string& WebRequest::Url() const { return transfer_->url; }
const std::string& WebRequest::Method() const { return transfer_->method; }
void WebRequest::SetRequestHeader(std::string_view name, std::string_view value) {
    transfer_->headers.emplace_back(name, value);
}
std::optional<std::string> WebRequest::GetRequestHeader(std::string_view) const { return {}; }
const std::vector<std::pair<std::string, std::string>>& WebRequest::RequestHeaders() const {
    return transfer_->headers;
}
void WebRequest::SetUploadHandler(std::unique_ptr<UploadHandler> h) { transfer_->upload = std::move(h); }
UploadHandler* WebRequest::GetUploadHandler() const { return transfer_->upload.get(); }
void WebRequest::SetDownloadHandler(std::unique_ptr<DownloadHandler> h) {
    transfer_->download = std::move(h);
}
DownloadHandler* WebRequest::GetDownloadHandler() const { return transfer_->download.get(); }
Task<void> WebRequest::SendWebRequest() { return Task<void>::CompletedTask(); }
void WebRequest::Abort() {}
bool WebRequest::IsDone() const { return true; }
WebRequestResult WebRequest::Result() const { return WebRequestResult::ConnectionError; }
long WebRequest::ResponseCode() const { return 0; }
const std::string& WebRequest::Error() const { return transfer_->error; }
std::optional<std::string> WebRequest::GetResponseHeader(std::string_view) const { return {}; }
const std::vector<std::pair<std::string, std::string>>& WebRequest::ResponseHeaders() const {
    return transfer_->responseHeaders;
}
std::uint64_t WebRequest::DownloadedBytes() const { return 0; }
}  // namespace engine
