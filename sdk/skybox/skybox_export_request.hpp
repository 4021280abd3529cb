#pragma once
// One export job on the service: which skybox, which kind, its state and, once complete, the
// address of the file.

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/client/base_response.hpp"
#include "sdk/skybox/json_serialization_options.hpp"
#include "sdk/skybox/status.hpp"

namespace vellacor {

class SkyboxExportRequest : public BaseResponse {
public:
    // The text of an export job in messages (it has no text form of its own).
    static constexpr std::string_view TypeName = "VellacorSDK.SkyboxExportRequest";

    SkyboxExportRequest() = default;
    static std::shared_ptr<SkyboxExportRequest> FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;

    const std::string& Id() const { return _id; }
    const std::string& FileUrl() const { return _fileUrl; }
    const std::string& SkyboxObfuscatedId() const { return _skyboxObfuscatedId; }
    const std::string& Type() const { return _type; }
    std::int32_t TypeId() const { return _typeId; }
    vellacor::Status Status() const { return _status; }
    std::int32_t QueuePosition() const { return _queuePosition; }
    const std::string& ErrorMessage() const { return _errorMessage; }
    const std::string& PusherChannel() const { return _pusherChannel; }
    const std::string& PusherEvent() const { return _pusherEvent; }
    const std::string& WebhookUrl() const { return _webhookUrl; }
    DateTime CreatedAt() const { return _createdAt; }

    // TypeName, as messages embed it.
    std::string ToString() const { return std::string(TypeName); }
    operator const std::string&() const { return _id; }

private:
    std::string _id;
    std::string _fileUrl;
    std::string _skyboxObfuscatedId;
    std::string _type;
    std::int32_t _typeId = 0;
    vellacor::Status _status{};
    std::int32_t _queuePosition = 0;
    std::string _errorMessage;
    std::string _pusherChannel;
    std::string _pusherEvent;
    std::string _webhookUrl;
    DateTime _createdAt{};
};

}  // namespace vellacor
