/*
 * Sends the client's HTTP requests and turns each outcome into a RestResponse. The GET, POST and
 * DELETE calls build a request with the current limits and hand it to SendAsync, which applies
 * headers, renders the body as readable text, sends, and reports a failed send as a response
 * rather than an exception. GET alone goes through RetryingGetAsync, which repeats the attempt it
 * is given while the failure is transient and time remains. The coroutines first move to the main
 * thread, where a cancelled token's abort is also run.
 */
#include "sdk/client/rest.hpp"

#include <chrono>

#include <exception>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/async/delay.hpp"
#include "engine/async/main_thread.hpp"
#include "engine/core/log.hpp"
#include "engine/net/download_handler_buffer.hpp"
#include "engine/net/upload_handler.hpp"
#include "engine/net/web_request.hpp"
#include "sdk/client/rest_limits.hpp"
#include "sdk/client/retry_policy.hpp"
#include "sdk/client/string_extensions.hpp"
#include "sdk/client/vellacor_exception.hpp"
#include "engine/core/string_utils.hpp"

namespace vellacor {

namespace {

bool SendsBody(std::string_view method) { return method == "POST" || method == "PUT"; }

// Splits at every occurrence of any of `delimiters`, dropping empty pieces.
std::vector<std::string_view> SplitDropEmpty(std::string_view text,
                                             std::initializer_list<std::string_view> delimiters) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Equality is allowed for text that ends in a delimiter: start then equals the size, nothing
    // more is found and the loop ends without adding an empty piece.
    while (start <= text.size()) {
        std::size_t best = std::string_view::npos;
        std::size_t bestLength = 0;
        for (std::string_view delimiter : delimiters) {
            const std::size_t at = text.find(delimiter, start);
            // npos is the largest value, so a delimiter that is not found never wins. The earliest
            // match does: "a,b;;c" split at "," and ";" gives a, b and c.
            if (at < best) {
                best = at;
                bestLength = delimiter.size();
            }
        }
        const std::size_t end = best == std::string_view::npos ? text.size() : best;
        if (end > start) pieces.push_back(text.substr(start, end - start));
        if (best == std::string_view::npos) break;
        start = best + bestLength;
    }
    return pieces;
}

// The text between `opening` and the next double quote, or empty.
std::string_view QuotedAfter(std::string_view header, std::string_view opening) {
    const std::size_t at = header.find(opening);
    if (at == std::string_view::npos) return {};
    const std::size_t begin = at + opening.size();
    const std::size_t end = header.find('"', begin);
    // Without a closing quote the result runs to the end of the header.
    return header.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

// Renders a form as compact JSON with its content type and an object of field names and values.
// Without a boundary the object stays empty.
std::string ReadableMultipart(std::string_view contentType, std::string_view body) {
    // "multipart/form-data; boundary=XYZ": the text after the first "=" of the second piece.
    std::string_view boundary;
    if (const std::size_t semicolon = contentType.find(';'); semicolon != std::string_view::npos) {
        std::string_view second = contentType.substr(semicolon + 1);
        second = second.substr(0, second.find(';'));
        if (const std::size_t equals = second.find('='); equals != std::string_view::npos) {
            boundary = second.substr(equals + 1);
        }
    }
    nlohmann::ordered_json parts = nlohmann::ordered_json::object();
    if (!boundary.empty()) {
        // Both delimiters start with a line break. A body that opens directly with "--" and the
        // boundary keeps that line in its first piece, which does no harm because the header is
        // only searched for its quoted names.
        const std::string delimiter = "\r\n--" + std::string(boundary) + "\r\n";
        const std::string closing = "\r\n--" + std::string(boundary) + "--\r\n";
        for (std::string_view piece : SplitDropEmpty(body, {delimiter, closing})) {
            // Header and value meet at the first blank line; a value may itself hold blank lines.
            const std::size_t blank = piece.find("\r\n\r\n");
            std::string_view header = piece.substr(0, blank);
            std::string_view value = blank == std::string_view::npos ? std::string_view{} : piece.substr(blank + 4);
            if (header.empty()) continue;
            const std::string name(QuotedAfter(header, "name=\""));
            // A JSON object can show one value per key, so a repeated name is refused instead of
            // hiding a field. SendAsync renders the body before sending and outside its try block,
            // so this exception reaches its caller and nothing is sent.
            if (parts.contains(name)) {
                throw ArgumentException("The form holds two fields named \"" + name + "\"");
            }
            // Binary fields are shown by file name, which keeps their bytes out of the text.
            if (header.find("application/octet-stream") != std::string_view::npos) {
                parts[name] = std::string(QuotedAfter(header, "filename=\""));
            } else {
                parts[name] = std::string(value);
            }
        }
    }
    nlohmann::ordered_json readable = nlohmann::ordered_json::object();
    readable["contentType"] = std::string(contentType);
    readable["formParts"] = std::move(parts);
    // Field values may not be valid UTF-8; with the replace handler, dump substitutes bad bytes
    // where it would otherwise throw.
    return readable.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A header set on the request wins over the upload handler's type; an empty handler type counts as
// none.
std::optional<std::string> RequestContentType(const engine::WebRequest& request) {
    if (auto header = request.GetRequestHeader("Content-Type")) return header;
    if (const engine::UploadHandler* upload = request.GetUploadHandler()) {
        if (!upload->ContentType().empty()) return upload->ContentType();
    }
    return std::nullopt;
}

// Aborts the request when the token fires: the token's callback posts the abort to the main
// thread, where it finds the request only while the send is still running.
struct AbortTarget {
    engine::WebRequest* request = nullptr;
};

// An API request: its reply is held in memory up to the reply cap.
std::unique_ptr<engine::WebRequest> NewRequest(std::string url, std::string method) {
    // Read for every request, so a retried GET picks up limits changed since the last attempt. A
    // replySeconds of zero or less sets no time limit.
    const RestLimits limits = RestLimits::Current();
    auto request = std::make_unique<engine::WebRequest>(std::move(url), std::move(method));
    request->SetDownloadHandler(std::make_unique<engine::DownloadHandlerBuffer>(limits.maxReplyBytes));
    if (limits.replySeconds > 0) request->SetTimeLimit(limits.replySeconds);
    return request;
}

}  // namespace

std::string Rest::ReadableRequestBody(std::string_view method, std::string_view contentType,
                                      std::string_view body) {
    // Methods other than POST and PUT give an empty text even when a body is passed.
    if (!SendsBody(method) || body.empty()) return {};
    if (contentType.find("multipart/form-data") != std::string_view::npos) {
        return ReadableMultipart(contentType, body);
    }
    return std::string(body);
}

engine::Task<RestResponse> Rest::GetAsync(std::string url, std::optional<StringMap> headers,
                                          engine::CancellationToken cancellationToken) {
    co_await engine::MainThread{};
    std::unique_ptr<engine::WebRequest> request;
    // Each attempt gets a fresh request. It is owned by this coroutine's frame because SendAsync
    // only borrows it, and the captured references stay valid because the frame is suspended here
    // until the retries end.
    std::function<engine::Task<RestResponse>()> attempt = [&] {
        request = NewRequest(url, "GET");
        return SendAsync(*request, headers, cancellationToken);
    };
    co_return co_await RetryingGetAsync(url, attempt, cancellationToken);
}

engine::Task<RestResponse> Rest::RetryingGetAsync(std::string url,
                                                  std::function<engine::Task<RestResponse>()> attempt,
                                                  engine::CancellationToken cancellationToken) {
    co_await engine::MainThread{};
    const RetryPolicy retry = RetryPolicy::Current();
    // The budget covers the whole series, attempts and waits together: a totalSeconds of 2.5 puts
    // the end 2500 ms from now.
    const auto giveUpAt = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(retry.totalSeconds * 1000.0));
    for (int tries = 1;; ++tries) {
        RestResponse response = co_await attempt();
        // Every answer is noted, successes included, before deciding whether to go on.
        RetryPolicy::NoteAnswer(response);
        if (response.Successful() || !RetryPolicy::IsTransient(response) ||
            cancellationToken.IsCancellationRequested()) {
            co_return response;
        }
        const auto wait = retry.DelayBefore(tries, response);
        // The coming wait is counted in advance: with a budget of 10 s, 9 s used and a wait of 2
        // s, the failed response is returned at once. A budget of zero or less means a single
        // attempt. An attempt already running is not cut short by the budget.
        if (retry.totalSeconds <= 0 || std::chrono::steady_clock::now() + wait > giveUpAt) co_return response;
        // The address is logged without its query string, so parameter values stay out of the log.
        engine::Log::Info("GET " + url.substr(0, url.find('?')) + " failed (" +
                          (response.Code() > 0 ? std::to_string(response.Code()) : std::string("no answer")) +
                          "); trying again in " + std::to_string(wait.count()) + " ms");
        co_await engine::Delay(wait, cancellationToken);
    }
}

engine::Task<RestResponse> Rest::PostAsync(std::string url, std::optional<engine::WWWForm> formData,
                                           std::optional<StringMap> headers,
                                           engine::CancellationToken cancellationToken) {
    co_await engine::MainThread{};
    auto request = NewRequest(std::move(url), "POST");
    if (formData) {
        std::vector<std::uint8_t> body = formData->Data();
        if (!body.empty()) request->SetUploadHandler(std::make_unique<engine::UploadHandler>(std::move(body)));
        // The form's own headers carry the boundary its body was written with. The caller's
        // headers are applied after them, in SendAsync.
        for (const auto& [name, value] : formData->Headers()) request->SetRequestHeader(name, value);
    }
    co_return co_await SendAsync(*request, std::move(headers), cancellationToken);
}

engine::Task<RestResponse> Rest::PostAsync(std::string url, std::string jsonPayload,
                                           std::optional<StringMap> headers,
                                           engine::CancellationToken cancellationToken) {
    co_await engine::MainThread{};
    auto request = NewRequest(std::move(url), "POST");
    if (!jsonPayload.empty()) {
        request->SetUploadHandler(std::make_unique<engine::UploadHandler>(
            std::vector<std::uint8_t>(jsonPayload.begin(), jsonPayload.end()), "application/json"));
    }
    // Set even for an empty payload, which gets no upload handler.
    request->SetRequestHeader("Content-Type", "application/json");
    co_return co_await SendAsync(*request, std::move(headers), cancellationToken);
}

engine::Task<RestResponse> Rest::DeleteAsync(std::string url, std::optional<StringMap> headers,
                                             engine::CancellationToken cancellationToken) {
    co_await engine::MainThread{};
    auto request = NewRequest(std::move(url), "DELETE");
    co_return co_await SendAsync(*request, std::move(headers), cancellationToken);
}

// Borrows `request`: the caller must keep it alive until the returned task has finished.
engine::Task<RestResponse> Rest::SendAsync(engine::WebRequest& request, std::optional<StringMap> headers,
                                           engine::CancellationToken cancellationToken) {
    co_await engine::MainThread{};
    if (headers) {
        for (const auto& [name, value] : *headers) {
            request.SetRequestHeader(name, value);
            // The key is for the service it was configured for, not for where it redirects.
            if (EqualsIgnoreCase(name, "x-api-key")) request.BindHeaderToOrigin(name);
        }
    }
    // The content type is settled before the body is rendered, because the multipart boundary is
    // read from it. With the quotes erased, boundary="abc" becomes boundary=abc, which is the form
    // the split needs.
    std::string contentType;
    if (SendsBody(request.Method())) {
        if (auto header = RequestContentType(request); header && !IsBlank(*header)) {
            // The service reads the multipart boundary unquoted.
            std::erase(*header, '"');
            request.SetRequestHeader("Content-Type", *header);
            contentType = std::move(*header);
        }
    }
    std::string requestBody;
    if (const engine::UploadHandler* upload = request.GetUploadHandler()) {
        const auto bytes = upload->Data();
        requestBody = ReadableRequestBody(
            request.Method(), contentType,
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    auto target = std::make_shared<AbortTarget>(AbortTarget{&request});
    engine::CancellationRegistration watcher;
    if (cancellationToken.CanBeCanceled() && !cancellationToken.IsCancellationRequested()) {
        // The callback shares ownership of `target`, not of the request, since a posted abort may
        // run after this coroutine has ended.
        watcher = cancellationToken.Register([target] {
            engine::MainThread::TryPost([target] {
                if (target->request != nullptr) target->request->Abort();
            });
        });
    }

    std::exception_ptr sendError;
    try {
        co_await request.SendWebRequest();
    } catch (...) {
        // Stored so that the cleanup below runs for a failed send too, before any response is
        // built.
        sendError = std::current_exception();
    }
    // From here on, an abort that is still queued finds null and does nothing.
    target->request = nullptr;
    watcher.Reset();

    if (sendError) {
        std::string errorText = engine::ErrorMessage(sendError);
        // A send that threw has no status, so the code is -1; RetryingGetAsync logs codes that are
        // not above zero as "no answer".
        RestResponse::Fields fields{.request = request.Url(),
                                    .method = request.Method(),
                                    .requestBody = std::move(requestBody),
                                    .successful = false,
                                    .body = std::string(SendFailedBody),
                                    .responseCode = -1,
                                    .error = std::move(errorText)};
        co_return RestResponse(std::move(fields));
    }
    // The status is checked as well as the result, so a 404 fails even if the transfer itself
    // completed.
    const auto result = request.Result();
    // A body refused for its size is no answer, whichever handler took it.
    const bool failed = result == engine::WebRequestResult::ConnectionError ||
                        result == engine::WebRequestResult::ProtocolError ||
                        request.ResponseCode() >= 400 || request.BodyTooLarge();
    co_return RestResponse(request, std::move(requestBody), !failed);
}

}  // namespace vellacor
