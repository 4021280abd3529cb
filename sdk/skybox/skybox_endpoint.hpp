#pragma once
// Every operation of the Skybox service, created and owned by VellacorClient: the style menu,
// generation with polling until the job ends (then exports and asset loading), one skybox,
// history pages, favourite, delete, cancel, exports with polling, and tips. Each request carries
// the client's default headers and is validated under the operation's name; records read get the
// response data (client, rate limits).
//
// Polling (generation and export): report the job, then until it leaves Pending, Dispatched and
// Processing: stop if the caller cancelled, wait one interval, poll, report. The waits and polls
// are not cancellable; a caller cancellation ends the loop between them, cancels the job on the
// service (with the empty token, so the request goes out) and raises OperationCanceledError.
// An Abort state raises OperationCanceledError with the service's message; other final states
// but Complete raise VellacorException. Operations start and continue on the main thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/async/cancellation_token.hpp"
#include "engine/async/progress.hpp"
#include "engine/async/task.hpp"
#include "sdk/skybox/skybox_export_option.hpp"
#include "sdk/skybox/skybox_export_request.hpp"
#include "sdk/skybox/skybox_history.hpp"
#include "sdk/skybox/skybox_history_parameters.hpp"
#include "sdk/skybox/skybox_info.hpp"
#include "sdk/skybox/skybox_model.hpp"
#include "sdk/skybox/skybox_request.hpp"
#include "sdk/skybox/skybox_style.hpp"
#include "sdk/skybox/vellacor_base_endpoint.hpp"

namespace vellacor {

class RestResponse;

class SkyboxEndpoint : public VellacorBaseEndpoint {
public:
    using SkyboxProgress = engine::IProgress<SkyboxInfoPtr>;
    using ExportProgress = engine::IProgress<std::shared_ptr<SkyboxExportRequest>>;

    // The Delete reply that means success, word for word.
    static constexpr std::string_view DeleteSucceeded = "Item deleted successfully";

    explicit SkyboxEndpoint(VellacorClient& client) : VellacorBaseEndpoint(client) {}

    std::string Root() const override { return {}; }

    // The wait between polls: the interval in seconds (1 when absent) in whole milliseconds,
    // truncated; negative or not-a-number intervals wait nothing.
    static std::chrono::milliseconds PollingDelay(std::optional<double> pollingInterval);

    // A tip to show while a generation runs; absent when the service sends null.
    engine::Task<std::optional<std::string>> GetOneTipAsync(engine::CancellationToken cancellationToken = {});

    // Likes or unlikes; the returned record's IsMyFavorite is the new state.
    engine::Task<SkyboxInfoPtr> ToggleFavoriteAsync(std::int32_t id,
                                                    engine::CancellationToken cancellationToken = {});

    // The families and single styles of `model`, in the order received (a family belongs to the
    // model of its first member; entries of no model are dropped).
    engine::Task<std::vector<SkyboxStylePtr>> GetSkyboxStylesMenuAsync(
        SkyboxModel model, engine::CancellationToken cancellationToken = {});

    // Generates a skybox and waits until it is finished, reporting each state to `progress`.
    // Then runs the exports (absent: JPG panorama and depth map; empty: none) all at once
    // (failures are logged, never raised), re-reads the record and loads its assets. The
    // request's control image is copied and released when the form is built.
    engine::Task<SkyboxInfoPtr> GenerateSkyboxAsync(
        SkyboxRequest skyboxRequest,
        std::optional<std::vector<SkyboxExportOption>> exportOptions = std::nullopt,
        std::shared_ptr<SkyboxProgress> progress = nullptr,
        std::optional<double> pollingInterval = std::nullopt,
        engine::CancellationToken cancellationToken = {});

    engine::Task<SkyboxInfoPtr> GetSkyboxInfoAsync(std::int32_t id,
                                                   engine::CancellationToken cancellationToken = {});

    // True, or VellacorException "Failed to delete skybox <id>!\n<error>".
    engine::Task<bool> DeleteSkyboxAsync(std::int32_t id,
                                         engine::CancellationToken cancellationToken = {});

    // A page of history; absent parameters send no query.
    engine::Task<std::shared_ptr<SkyboxHistory>> GetSkyboxHistoryAsync(
        std::optional<SkyboxHistoryParameters> parameters = std::nullopt,
        engine::CancellationToken cancellationToken = {});

    // True, or VellacorException "Failed to cancel generation for skybox <id>!\n<error>".
    engine::Task<bool> CancelSkyboxGenerationAsync(std::int32_t id,
                                                   engine::CancellationToken cancellationToken = {});

    // Exports `skyboxInfo` to `exportOption` and waits for the file; completes with the re-read
    // record, whose Exports then lists the file under the option's Key.
    engine::Task<SkyboxInfoPtr> ExportSkyboxAsync(SkyboxInfoPtr skyboxInfo,
                                                  SkyboxExportOption exportOption,
                                                  std::shared_ptr<ExportProgress> progress = nullptr,
                                                  std::optional<double> pollingInterval = std::nullopt,
                                                  engine::CancellationToken cancellationToken = {});

    engine::Task<std::shared_ptr<SkyboxExportRequest>> GetExportRequestStatusAsync(
        std::string exportRequestId, engine::CancellationToken cancellationToken = {});

    // True, or VellacorException "Failed to cancel export for request <id>!\n<error>".
    engine::Task<bool> CancelSkyboxExportAsync(std::shared_ptr<SkyboxExportRequest> exportRequest,
                                               engine::CancellationToken cancellationToken = {});

    // The JSON body of an export request: {"skybox_id":"<id>","type_id":<n>}, the id JSON-escaped.
    static std::string ExportRequestBody(const std::string& obfuscatedId, std::int32_t typeId);

private:
    std::optional<StringMap> Headers() const;
};

}  // namespace vellacor
