/*
 * Converts an export job between the service's JSON and a SkyboxExportRequest. FromJson fills a
 * new job through JsonReader, and ToJson writes the same member names through JsonWriter, so a
 * member added to one belongs in the other too.
 */
#include "sdk/skybox/skybox_export_request.hpp"

#include "sdk/skybox/json_reader.hpp"
#include "sdk/skybox/json_writer.hpp"

namespace vellacor {

std::shared_ptr<SkyboxExportRequest> SkyboxExportRequest::FromJson(const nlohmann::json& json) {
    JsonReader reader(json, "SkyboxExportRequest");
    auto job = std::make_shared<SkyboxExportRequest>();
    job->_id = reader.Text("id");
    // Missing or null reads as an empty address, so a job without a file yet is accepted. A
    // refused address throws, and the partly filled job is dropped with it.
    job->_fileUrl = reader.Address("file_url");
    job->_skyboxObfuscatedId = reader.Text("skybox_obfuscated_id");
    job->_type = reader.Text("type");
    job->_typeId = reader.Int("type_id");
    // Qualified because the accessor Status() hides the type's name inside this class. An unlisted
    // number is kept as it is, while an unknown name throws.
    job->_status = reader.Enum<vellacor::Status>("status");
    job->_queuePosition = reader.Int("queue_position");
    job->_errorMessage = reader.Text("error_message");
    job->_pusherChannel = reader.Text("pusher_channel");
    job->_pusherEvent = reader.Text("pusher_event");
    job->_webhookUrl = reader.Text("webhook_url");
    job->_createdAt = reader.Date("created_at");
    return job;
}

nlohmann::ordered_json SkyboxExportRequest::ToJson() const {
    JsonWriter writer;
    writer.Put("id", _id);
    writer.Put("file_url", _fileUrl);
    writer.Put("skybox_obfuscated_id", _skyboxObfuscatedId);
    writer.Put("type", _type);
    writer.Put("type_id", _typeId);
    writer.PutEnum("status", _status);
    writer.Put("queue_position", _queuePosition);
    writer.Put("error_message", _errorMessage);
    writer.Put("pusher_channel", _pusherChannel);
    writer.Put("pusher_event", _pusherEvent);
    writer.Put("webhook_url", _webhookUrl);
    writer.Put("created_at", _createdAt);
    // Moves the object out of the writer, so this has to follow the last Put.
    return writer.Take();
}

}  // namespace vellacor
