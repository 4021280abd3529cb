#include "sdk/client/rest_response.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/net/download_handler_buffer.hpp"
#include "engine/net/download_handler_file.hpp"
#include "engine/net/download_handler_texture.hpp"
#include "engine/net/web_request.hpp"
#include "sdk/client/string_extensions.hpp"

namespace vellacor {

namespace {

using Json = nlohmann::ordered_json;

// The colour of the address in the dump's first line.
constexpr unsigned char kCyan[3] = {0x00, 0xFF, 0xFF};

std::string ColourHex(const unsigned char (&rgb)[3]) {
    char text[7];
    std::snprintf(text, sizeof text, "%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
    return text;
}

// A body or request body as JSON when it parses, else as a text.
Json JsonOrText(const std::string& text) {
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return Json(text);
    return parsed;
}

// Response headers by name; a second header of the same name (in any letter case) replaces the
// first one's value, as a lookup of the last one would find it.
StringMap CollectHeaders(const std::vector<std::pair<std::string, std::string>>& headers) {
    StringMap map;
    for (const auto& [name, value] : headers) {
        bool replaced = false;
        for (auto& [key, existing] : map) {
            if (EqualsIgnoreCase(key, name)) {
                existing = value;
                replaced = true;
                break;
            }
        }
        if (!replaced) map.emplace(name, value);
    }
    return map;
}

}  // namespace

const StringMap& RestResponse::invalidHeaders() {
    static const StringMap headers{{"Invalid Headers", "Invalid Headers"}};
    return headers;
}

RestResponse::RestResponse(Fields fields)
    : request_(std::move(fields.request)),
      requestBody_(std::move(fields.requestBody)),
      method_(std::move(fields.method)),
      successful_(fields.successful),
      body_(std::move(fields.body)),
      data_(std::move(fields.data)),
      code_(fields.responseCode),
      headers_(std::move(fields.headers)),
      error_(std::move(fields.error)) {}

RestResponse::RestResponse(const engine::WebRequest& webRequest, std::string requestBody,
                           bool successful, std::optional<std::string> responseBody)
    : request_(webRequest.Url()),
      requestBody_(std::move(requestBody)),
      method_(webRequest.Method()),
      successful_(successful),
      code_(webRequest.ResponseCode()),
      bodyTooLarge_(webRequest.BodyTooLarge()) {
    engine::DownloadHandler* handler = webRequest.GetDownloadHandler();
    if (responseBody && !IsBlank(*responseBody)) {
        body_ = std::move(responseBody);
    } else if (dynamic_cast<engine::DownloadHandlerFile*>(handler) ||
               dynamic_cast<engine::DownloadHandlerTexture*>(handler)) {
        // The body went to a file or into a picture: nothing to keep here.
    } else if (auto* buffer = dynamic_cast<engine::DownloadHandlerBuffer*>(handler)) {
        body_ = buffer->Text();
        const auto bytes = buffer->Data();
        data_.emplace(bytes.begin(), bytes.end());
    } else if (handler == nullptr) {
        if (code_ == 401) body_ = "Invalid Credentials";
    } else {
        const auto bytes = handler->Data();
        body_ = code_ == 401 ? std::string("Invalid Credentials") : std::string(bytes.begin(), bytes.end());
        data_.emplace(bytes.begin(), bytes.end());
    }
    const auto& headers = webRequest.ResponseHeaders();
    headers_ = headers.empty() ? invalidHeaders() : CollectHeaders(headers);
    if (!successful_) {
        // The handlers of the net module report their failures through the request's error.
        error_ = webRequest.Error() + "\n";
    }
}

std::optional<std::string> RestResponse::GetHeader(std::string_view name) const {
    if (!headers_) return std::nullopt;
    if (const std::string* value = FindIgnoreCase(*headers_, name)) return *value;
    return std::nullopt;
}

std::string RestResponse::ToString(std::string_view methodName) const {
    std::string text;
    if (!IsBlank(methodName)) {
        text.append(methodName);
        text.append(" -> ");
    }
    text += "<b>[" + method_ + ":" + std::to_string(static_cast<std::int32_t>(code_)) + "]</b> <color=\"#" +
            ColourHex(kCyan) + "\">" + request_ + "</color>";
    text += successful_ ? " <color=\"green\">Success!</color>" : " <color=\"red\">Failed!</color>";
    text += "\n";

    Json requestJson = Json::object();
    requestJson["url"] = request_;
    if (!IsBlank(requestBody_)) requestJson["body"] = JsonOrText(requestBody_);

    Json responseJson = Json::object();
    responseJson["code"] = code_;
    if (headers_) {
        Json headers = Json::object();
        for (const auto& [name, value] : *headers_) headers[name] = value;
        responseJson["headers"] = std::move(headers);
    }
    if (data_ && !data_->empty()) responseJson["data"] = data_->size();
    if (body_ && !IsBlank(*body_)) responseJson["body"] = JsonOrText(*body_);
    if (error_ && !IsBlank(*error_)) responseJson["error"] = *error_;

    Json dump = Json::object();
    dump["request"] = std::move(requestJson);
    dump["response"] = std::move(responseJson);
    // Bytes that are not UTF-8 (a binary body) are shown as U+FFFD rather than breaking the dump.
    text += dump.dump(2, ' ', true, Json::error_handler_t::replace);
    return text;
}

}  // namespace vellacor
