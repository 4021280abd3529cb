/*
 * Talks to the skybox service over REST: starts generations and exports, follows them to their
 * end, and reads, deletes or lists the results. Each request method sends its call, passes the
 * reply to Validate and only then parses the body, so a record is never built from a reply that
 * Validate threw on. Generation and export both start a job with a POST and hand its first record
 * to PollJob, together with callbacks that fetch and cancel that job through the endpoint's own
 * methods. GenerateSkyboxAsync runs its exports through ExportSkyboxAsync once the skybox is
 * complete.
 */
#include "sdk/skybox/skybox_endpoint.hpp"

#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include "engine/async/delay.hpp"
#include "engine/async/when_all.hpp"
#include "engine/core/log.hpp"
#include "engine/core/string_utils.hpp"
#include "engine/net/url_escape.hpp"
#include "engine/net/www_form.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/client/rest_exception.hpp"
#include "sdk/client/string_extensions.hpp"
#include "sdk/client/vellacor_exception.hpp"
#include "sdk/skybox/default_export_options.hpp"
#include "sdk/skybox/json_reader.hpp"
#include "sdk/skybox/skybox_info_request.hpp"
#include "sdk/skybox/skybox_operation.hpp"
#include "sdk/skybox/skybox_tip.hpp"
#include "sdk/skybox/vellacor_client.hpp"

namespace vellacor {

namespace {

// A reply without a body is parsed as empty text, so it is treated like one whose body is empty. A
// JSON null is different: it parses, and some callers give it a meaning of their own.
nlohmann::json ReadBody(const RestResponse& response) {
    return ParseJson(response.Body().value_or(std::string()));
}

// A text from the service used as one segment of a path: escaped so that it stays one segment
// ("/", "?", "#" and ".." cannot reach another resource).
std::string PathSegment(const std::string& text) {
    if (text == "." || text == "..") return text == "." ? "%2e" : "%2e%2e";
    return engine::EscapeForm(text);
}

std::string BoolText(bool value) {
    return value ? "true" : "false";
}

// The generation form, fields in their wire order. Copies the control image (checking the token
// between chunks) and releases the request's stream.
engine::WWWForm BuildGenerationForm(SkyboxRequest& request,
                                    const engine::CancellationToken& cancellationToken) {
    engine::WWWForm form;
    form.AddField("prompt", request.Prompt());
    if (!IsBlank(request.NegativeText())) form.AddField("negative_text", request.NegativeText());
    // The test is for presence, not truth: a flag set to false is sent as "false", and only an
    // unset one is left out. The same holds for the numbers below, so a seed of 0 is sent.
    if (request.EnhancePrompt()) form.AddField("enhance_prompt", BoolText(*request.EnhancePrompt()));
    if (request.Seed()) form.AddField("seed", *request.Seed());
    if (request.SkyboxStyleId()) form.AddField("skybox_style_id", *request.SkyboxStyleId());
    if (request.RemixImagineId()) form.AddField("remix_imagine_id", *request.RemixImagineId());
    if (request.HqDepth()) form.AddField("return_depth_hq", BoolText(*request.HqDepth()));
    if (auto* stream = request.ControlImage()) {
        // Sent only along with an image; without one, a control model set on the request is
        // ignored.
        if (!IsBlank(request.ControlModel())) form.AddField("control_model", request.ControlModel());
        std::vector<std::uint8_t> bytes;
        char chunk[64 * 1024];
        // The last read usually comes up short and puts the stream in a failed state, which ends
        // the loop, but gcount still tells how many bytes arrived. An image of 100000 bytes is
        // taken as 65536 and then 34464.
        while (*stream) {
            cancellationToken.ThrowIfCancellationRequested();
            stream->read(chunk, sizeof chunk);
            bytes.insert(bytes.end(), chunk, chunk + stream->gcount());
        }
        // Reaching the end also sets the fail bit, so only bad() tells a real read error from a
        // normal end.
        if (stream->bad()) throw VellacorException("Failed to read the control image");
        form.AddBinaryData("control_image", std::move(bytes), request.ControlImageFileName());
        // Comes after the copy is in the form, since the stream is not needed from here on.
        request.Release();
    }
    return form;
}

// How one kind of job on the service (a generation, an export) is followed to its end.
template <class Record>
struct JobPolling {
    // Receives the previous record because the job's id is taken from it.
    std::function<engine::Task<Record>(const Record&)> fetch;   // the job's latest record
    std::function<engine::Task<bool>(const Record&)> cancel;   // cancels it on the service
    std::function<std::string(const Record&)> cancelFailure;    // the message when that fails
    std::shared_ptr<engine::IProgress<Record>> progress;
    // Waited before each fetch, the first one included.
    std::chrono::milliseconds delay;
};

// The one polling loop: reports `job`, then waits, fetches and reports again until the job leaves
// the running states or the caller cancels. The polls run without the caller's token: a cancel
// lets the current poll finish and then cancels the job on the service, so that nothing is left
// running there, before the cancellation is thrown.
template <class Record>
engine::Task<Record> PollJob(Record job, JobPolling<Record> polling, engine::CancellationToken cancellationToken) {
    // The record from the creation reply is reported before any waiting, so a listener hears of
    // the job at once.
    if (polling.progress) polling.progress->Report(job);
    // A token that is already cancelled skips polling altogether and goes straight to cancelling
    // the new job. Otherwise there is at least one wait and one fetch, even if the first record is
    // already in a final state, because the status is only looked at after a fetch.
    while (!cancellationToken.IsCancellationRequested()) {
        // The empty token means that a cancel does not cut the wait short; it is noticed once this
        // wait and the poll after it are over.
        co_await engine::Delay(polling.delay, {});
        job = co_await polling.fetch(job);
        if (polling.progress) polling.progress->Report(job);
        if (!IsRunning(job->Status())) break;
    }
    if (cancellationToken.IsCancellationRequested() && job) {
        // If this call throws, its error reaches the caller in place of the cancellation.
        const bool cancelled = co_await polling.cancel(job);
        if (!cancelled) throw VellacorException(polling.cancelFailure(job));
    }
    // After a successful cancel on the service this line throws; when the token was not cancelled
    // it does nothing and the finished job is returned.
    cancellationToken.ThrowIfCancellationRequested();
    co_return job;
}

}  // namespace

std::optional<StringMap> SkyboxEndpoint::Headers() const {
    return client->DefaultRequestHeaders();
}

// Converts seconds to whole milliseconds, one second when no interval is given. Fractions of a
// millisecond are cut off: 2.5 gives 2500 and 1.2345 gives 1234.
std::chrono::milliseconds SkyboxEndpoint::PollingDelay(std::optional<double> pollingInterval) {
    double milliseconds = pollingInterval.value_or(1.0) * 1000.0;
    // Written as a negated comparison so that NaN, which compares false with everything, ends up
    // at 0 together with zero and negative intervals.
    if (!(milliseconds > 0)) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::trunc(milliseconds)));
}

// An id of a"b with type 2 gives {"skybox_id":"a\"b","type_id":2}: dump() adds the quotes and
// escapes. It throws when the id is not valid UTF-8.
std::string SkyboxEndpoint::ExportRequestBody(const std::string& obfuscatedId, std::int32_t typeId) {
    // Written as a JSON string so that no id can change the shape of the request.
    return "{\"skybox_id\":" + nlohmann::json(obfuscatedId).dump() +
           ",\"type_id\":" + std::to_string(typeId) + "}";
}

engine::Task<std::optional<std::string>> SkyboxEndpoint::GetOneTipAsync(engine::CancellationToken cancellationToken) {
    auto response = co_await Rest::GetAsync(GetUrl("skybox/get-one-tip-unity"), Headers(), cancellationToken);
    Validate(response, EnableDebug(), "GetOneTipAsync");
    // A reply of null means there is no tip to show.
    auto body = ReadBody(response);
    if (body.is_null()) co_return std::nullopt;
    co_return SkyboxTip::FromJson(body).Tip;
}

engine::Task<SkyboxInfoPtr> SkyboxEndpoint::ToggleFavoriteAsync(
    std::int32_t id, engine::CancellationToken cancellationToken) {
    auto response = co_await Rest::PostAsync(GetUrl("imagine/favorite/" + std::to_string(id)),
                                             std::optional<engine::WWWForm>(), Headers(),
                                             cancellationToken);
    Validate(response, EnableDebug(), "ToggleFavoriteAsync");
    auto skybox = SkyboxInfoRequest::FromJson(ReadBody(response)).SkyboxInfo;
    SetResponseData(*skybox, response, client);
    co_return skybox;
}

engine::Task<std::vector<SkyboxStylePtr>> SkyboxEndpoint::GetSkyboxStylesMenuAsync(
    SkyboxModel model, engine::CancellationToken cancellationToken) {
    StringMap query;
    // The service expects the model as its number, not its name.
    query["model_version"] = std::to_string(static_cast<std::int32_t>(model));
    auto response = co_await Rest::GetAsync(GetUrl("skybox/menu", query), Headers(),
                                            cancellationToken);
    Validate(response, EnableDebug(), "GetSkyboxStylesMenuAsync");
    auto body = ReadBody(response);
    // Checked first because iterating a JSON object would silently walk its member values as if
    // they were styles.
    if (!body.is_array()) throw JsonReadError("Expected a list of styles from skybox/menu");
    std::vector<SkyboxStylePtr> styles;
    for (const auto& item : body) {
        auto style = std::make_shared<const SkyboxStyle>(SkyboxStyle::FromJson(item));
        std::optional<SkyboxModel> entryModel = style->Model();
        // A family is judged by the model of its first member. An empty family gets no model,
        // which equals no requested one, so it is left out of the result.
        if (style->IsFamily()) {
            const auto& members = *style->FamilyStyles();
            entryModel = members.empty() ? std::nullopt : members.front()->Model();
        }
        // The reply is filtered here as well as by the query, so entries of another model do not
        // reach the caller.
        if (entryModel == model) styles.push_back(std::move(style));
    }
    co_return styles;
}

// Generates a skybox, exports it, then returns a freshly fetched record with its assets loaded.
// Failure or abort of the generation throws, while a failed export is only logged and the skybox
// is still returned. The callbacks and the steps after each suspension use `this`, so the endpoint
// must outlive the task.
engine::Task<SkyboxInfoPtr> SkyboxEndpoint::GenerateSkyboxAsync(
    SkyboxRequest skyboxRequest, std::optional<std::vector<SkyboxExportOption>> exportOptions,
    std::shared_ptr<SkyboxProgress> progress, std::optional<double> pollingInterval,
    engine::CancellationToken cancellationToken) {
    const auto delay = PollingDelay(pollingInterval);
    // Built before anything is sent, so an unreadable control image or an early cancel fails
    // without leaving a job on the service.
    auto form = BuildGenerationForm(skyboxRequest, cancellationToken);

    auto reply = co_await Rest::PostAsync(GetUrl("skybox"), std::optional<engine::WWWForm>(std::move(form)),
                                          Headers(), cancellationToken);
    Validate(reply, EnableDebug(), "GenerateSkyboxAsync");
    // A named local, not a braced temporary in the co_await expression: GCC 12 destroys such a
    // temporary a second time after the suspension (a use after free under ASan).
    JobPolling<SkyboxInfoPtr> polling{
        [this](const SkyboxInfoPtr& job) { return GetSkyboxInfoAsync(job->Id(), {}); },
        [this](const SkyboxInfoPtr& job) { return CancelSkyboxGenerationAsync(job->Id(), {}); },
        [](const SkyboxInfoPtr& job) { return "Failed to cancel generation for " + std::to_string(job->Id()); },
        progress, delay};
    SkyboxInfoPtr created = SkyboxInfo::FromJson(ReadBody(reply));
    auto skybox = co_await PollJob(std::move(created), std::move(polling), cancellationToken);

    // An abort on the service surfaces as a cancellation even though the caller's token was not
    // cancelled; other unfinished ends become a VellacorException below.
    if (skybox->Status() == Status::Abort) {
        throw engine::OperationCanceledError("Generation aborted for skybox " +
                                             std::to_string(skybox->Id()) + "\n" +
                                             skybox->ErrorMessage() + "\n" + skybox->ToString());
    }
    if (skybox->Status() != Status::Complete) {
        throw VellacorException("Failed to generate skybox! " + std::to_string(skybox->Id()) +
                                " -> " + EnumName(skybox->Status()) +
                                "\nError: " + skybox->ErrorMessage() + "\n" + skybox->ToString());
    }
    SetResponseData(*skybox, reply, client);

    std::vector<engine::Task<SkyboxInfoPtr>> exports;
    // An absent list means the two default exports below; a list that is present but empty means
    // no exports at all.
    if (exportOptions) {
        for (const auto& option : *exportOptions) {
            // No progress is passed on, so `progress` hears about the generation only. The polling
            // interval and the token are shared with the exports.
            exports.push_back(ExportSkyboxAsync(skybox, option, nullptr, pollingInterval,
                                                cancellationToken));
        }
    } else {
        exports.push_back(ExportSkyboxAsync(skybox, DefaultExportOptions::Equirectangular_JPG(),
                                            nullptr, pollingInterval, cancellationToken));
        exports.push_back(ExportSkyboxAsync(skybox, DefaultExportOptions::DepthMap_PNG(), nullptr,
                                            pollingInterval, cancellationToken));
    }
    std::exception_ptr exportError;
    try {
        co_await engine::WhenAll(std::move(exports));
    } catch (...) {
        // Kept rather than handled here, so that the cancellation check can come first and a
        // cancelled export is not logged as a failed download.
        exportError = std::current_exception();
    }
    // A caller who cancelled gets the cancellation, not a finished skybox; the exports have
    // cancelled their jobs on the service by then.
    cancellationToken.ThrowIfCancellationRequested();
    if (exportError) {
        engine::Log::Error("Failed to download skybox export!\n" + engine::ErrorMessage(exportError));
    }

    // The record from polling was fetched before the exports ran, so it is read again to pick up
    // their results.
    skybox = co_await GetSkyboxInfoAsync(skybox->Id(), cancellationToken);
    co_await skybox->LoadAssetsAsync(EnableDebug(), cancellationToken);
    cancellationToken.ThrowIfCancellationRequested();
    // GetSkyboxInfoAsync attached its own response to this new record; the reply that created the
    // skybox is set again so that the caller sees that one.
    SetResponseData(*skybox, reply, client);
    co_return skybox;
}

// Serves callers directly and is also the fetch step of generation polling, where it runs with an
// empty token.
engine::Task<SkyboxInfoPtr> SkyboxEndpoint::GetSkyboxInfoAsync(
    std::int32_t id, engine::CancellationToken cancellationToken) {
    auto response = co_await Rest::GetAsync(GetUrl("imagine/requests/" + std::to_string(id)),
                                            Headers(), cancellationToken);
    Validate(response, EnableDebug(), "GetSkyboxInfoAsync");
    auto skybox = SkyboxInfoRequest::FromJson(ReadBody(response)).SkyboxInfo;
    SetResponseData(*skybox, response, client);
    co_return skybox;
}

engine::Task<bool> SkyboxEndpoint::DeleteSkyboxAsync(std::int32_t id,
                                                     engine::CancellationToken cancellationToken) {
    auto response = co_await Rest::DeleteAsync(
        GetUrl("imagine/deleteImagine/" + std::to_string(id)), Headers(), cancellationToken);
    Validate(response, EnableDebug(), "DeleteSkyboxAsync");
    auto body = ReadBody(response);
    std::optional<SkyboxOperation> operation;
    // A null body leaves `operation` empty, which counts as a failure below and gives a message
    // without a service error text.
    if (!body.is_null()) operation = SkyboxOperation::FromJson(body);
    if (!operation || operation->Success != DeleteSucceeded) {
        throw VellacorException("Failed to delete skybox " + std::to_string(id) + "!\n" +
                                (operation ? operation->Error : std::string()));
    }
    co_return true;
}

engine::Task<std::shared_ptr<SkyboxHistory>> SkyboxEndpoint::GetSkyboxHistoryAsync(
    std::optional<SkyboxHistoryParameters> parameters,
    engine::CancellationToken cancellationToken) {
    std::optional<StringMap> query;
    // Without parameters the request carries no query at all.
    if (parameters) query = parameters->ToQueryParameters();
    auto response = co_await Rest::GetAsync(GetUrl("imagine/myRequests", query), Headers(),
                                            cancellationToken);
    Validate(response, EnableDebug(), "GetSkyboxHistoryAsync");
    auto history = SkyboxHistory::FromJson(ReadBody(response));
    SetResponseData(*history, response, client);
    co_return history;
}

// Sends DELETE to the same address that GetSkyboxInfoAsync reads with GET. It returns true or
// throws, so a refusal by the service reaches the caller as an exception with the service's error
// text.
engine::Task<bool> SkyboxEndpoint::CancelSkyboxGenerationAsync(
    std::int32_t id, engine::CancellationToken cancellationToken) {
    auto response = co_await Rest::DeleteAsync(GetUrl("imagine/requests/" + std::to_string(id)),
                                               Headers(), cancellationToken);
    Validate(response, EnableDebug(), "CancelSkyboxGenerationAsync");
    auto body = ReadBody(response);
    auto operation = body.is_null() ? SkyboxOperation{} : SkyboxOperation::FromJson(body);
    // Success is a text here, so it is compared with "true" and not tested as a flag.
    if (operation.Success != "true") {
        throw VellacorException("Failed to cancel generation for skybox " + std::to_string(id) +
                                "!\n" + operation.Error);
    }
    co_return true;
}

// Exports one format of a skybox and waits for the job to end. The export job's record is used
// only for its status and errors; what comes back is the skybox, fetched again after the export.
engine::Task<SkyboxInfoPtr> SkyboxEndpoint::ExportSkyboxAsync(
    SkyboxInfoPtr skyboxInfo, SkyboxExportOption exportOption,
    std::shared_ptr<ExportProgress> progress, std::optional<double> pollingInterval,
    engine::CancellationToken cancellationToken) {
    if (!skyboxInfo) throw ArgumentNullException("skyboxInfo");
    const auto delay = PollingDelay(pollingInterval);
    auto reply = co_await Rest::PostAsync(
        GetUrl("skybox/export"), ExportRequestBody(skyboxInfo->ObfuscatedId(), exportOption.Id()),
        Headers(), cancellationToken);
    Validate(reply, EnableDebug(), "ExportSkyboxAsync");
    using ExportJob = std::shared_ptr<SkyboxExportRequest>;
    JobPolling<ExportJob> polling{
        [this](const ExportJob& job) { return GetExportRequestStatusAsync(job->Id(), {}); },
        [this](const ExportJob& job) { return CancelSkyboxExportAsync(job, {}); },
        [](const ExportJob& job) { return "Failed to cancel export for " + job->Id(); }, progress, delay};
    // An export job is identified by a text id of its own, separate from the skybox's number, and
    // the polling callbacks use that id.
    ExportJob created = SkyboxExportRequest::FromJson(ReadBody(reply));
    auto job = co_await PollJob(std::move(created), std::move(polling), cancellationToken);

    if (job->Status() == Status::Abort) {
        throw engine::OperationCanceledError("Export aborted for skybox " +
                                             std::to_string(skyboxInfo->Id()) + "\n" +
                                             job->ErrorMessage() + "\n" + job->ToString());
    }
    // Abort was dealt with above, so this covers the other ends that are not Complete, and the
    // message carries the status name and the job's error.
    if (job->Status() != Status::Complete) {
        throw VellacorException("Failed to export skybox! " + job->Id() + " -> " +
                                EnumName(job->Status()) + "\nError: " + job->ErrorMessage() +
                                "\n" + job->ToString());
    }

    auto skybox = co_await GetSkyboxInfoAsync(skyboxInfo->Id(), cancellationToken);
    // Catches a cancel that arrived during the last fetch, so a cancelled caller does not get a
    // result.
    cancellationToken.ThrowIfCancellationRequested();
    SetResponseData(*skybox, reply, client);
    co_return skybox;
}

// The id is taken by value because a coroutine keeps its parameters in its own frame; a reference
// could dangle once the call is suspended.
engine::Task<std::shared_ptr<SkyboxExportRequest>> SkyboxEndpoint::GetExportRequestStatusAsync(
    std::string exportRequestId, engine::CancellationToken cancellationToken) {
    auto response = co_await Rest::GetAsync(GetUrl("skybox/export/" + PathSegment(exportRequestId)), Headers(),
                                            cancellationToken);
    Validate(response, EnableDebug(), "GetExportRequestStatusAsync");
    auto job = SkyboxExportRequest::FromJson(ReadBody(response));
    SetResponseData(*job, response, client);
    co_return job;
}

// Holding the shared pointer by value keeps the request alive across the suspension, as its id is
// needed again for the error message.
engine::Task<bool> SkyboxEndpoint::CancelSkyboxExportAsync(
    std::shared_ptr<SkyboxExportRequest> exportRequest,
    engine::CancellationToken cancellationToken) {
    if (!exportRequest) throw ArgumentNullException("exportRequest");
    auto response = co_await Rest::DeleteAsync(GetUrl("skybox/export/" + PathSegment(exportRequest->Id())),
                                               Headers(), cancellationToken);
    Validate(response, EnableDebug(), "CancelSkyboxExportAsync");
    auto body = ReadBody(response);
    auto operation = body.is_null() ? SkyboxOperation{} : SkyboxOperation::FromJson(body);
    if (operation.Success != "true") {
        throw VellacorException("Failed to cancel export for request " + exportRequest->Id() +
                                "!\n" + operation.Error);
    }
    co_return true;
}

}  // namespace vellacor
