/*
 * Builds the view menu and the status line, and saves a generated world as a binary glTF file in
 * the user's documents folder. The menu button exports the world on the current skybox mesh
 * through ExportCurrentWorld, while the history panel hands its own record to ExportWorld. Both
 * end in ExportAsync, which fetches the record if none was given, picks the options and a free
 * file name, and reports progress through SetStatus. The exporting_ flag is shared by these steps
 * and lets one export run at a time.
 */
#include "sdk/ui/world_export_panel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/string_utils.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_theme.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"
#include "sdk/generation/world_exporter.hpp"
#include "sdk/generation/zenithor.hpp"
#include "sdk/skybox/vellacor_client.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "sdk/ui/history_panel.hpp"
#include "sdk/ui/panel_placement.hpp"

namespace vellacor {
namespace {

using engine::UiFactory;
using engine::UiTheme;
using placement::Pin;
using placement::RectOf;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as an empty string, since building a std::string from a null pointer
    // is not allowed.
    return value ? value : "";
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" from user-dirs.dirs (the format xdg-user-dirs writes:
// a quoted path, absolute or starting with $HOME/).
std::string DocumentsFromUserDirs(const std::string& home) {
    std::string config = Environment("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("XDG_DOCUMENTS_DIR=\"") || !line.ends_with('"')) continue;
        // The prefix with its opening quote is 19 characters and the closing quote is one more,
        // hence size - 20. For a value of $HOME/Docs the line has 30 characters, so 10 are taken;
        // with a home of /home/me the result is /home/me/Docs.
        std::string value = line.substr(19, line.size() - 20);
        if (value.starts_with("$HOME")) value.replace(0, 5, home);
        if (!value.starts_with('/')) return "";
        // "$HOME/" alone means "no documents folder" to xdg-user-dirs.
        if (value == home || value == home + "/") return "";
        return value;
    }
    return "";
}

std::string Percent(double fraction) {
    char text[16];
    // Rounds down, so 0.999 shows 99% and 100% appears only when the fraction is complete. The
    // leading space separates the number from the stage name in front of it.
    std::snprintf(text, sizeof(text), " %d%%", int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0)));
    return text;
}

}  // namespace

// Tries an absolute XDG_DOCUMENTS_DIR from the environment, then the user-dirs file, then
// Documents under the home folder, or /tmp/Documents/Vellacor when HOME is empty too. It only
// works out the path; ExportAsync creates the folder.
std::filesystem::path WorldExportPanel::ExportFolder() {
    const std::string home = Environment("HOME");
    std::string documents = Environment("XDG_DOCUMENTS_DIR");
    if (documents.empty() || documents[0] != '/') documents = DocumentsFromUserDirs(home);
    if (documents.empty()) documents = (home.empty() ? std::string("/tmp") : home) + "/Documents";
    return std::filesystem::path(documents) / "Vellacor";
}

std::filesystem::path WorldExportPanel::FreePath(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::path path = folder / name;
    const std::string stem = path.stem().string(), extension = path.extension().string();
    std::error_code error;
    // If world.glb exists, world-2.glb is tried next, then world-3.glb. The error_code overload
    // returns false instead of throwing when the check fails, which ends the search with the
    // current candidate.
    for (int n = 2; std::filesystem::exists(path, error) && n < 10000; ++n) {
        path = folder / (stem + "-" + std::to_string(n) + extension);
    }
    return path;
}

engine::Ref<WorldExportPanel> WorldExportPanel::Build(engine::GameObject& root,
                                                      const engine::Ref<engine::GameObject>& viewButton,
                                                      engine::Ref<VellacorSkyboxMesh> skyboxMesh,
                                                      const engine::Ref<engine::GameObject>& historyPanel) {
    auto holder = UiFactory::CreateRect("WorldExport", root, {0, 0});
    placement::Anchor(*holder, {0, 0}, {1, 1});
    auto panel = holder->GameObject().AddComponent<WorldExportPanel>();
    panel->_skyboxMesh = std::move(skyboxMesh);

    // The status line: under the title bar, a tap hides it. Built first, so that the menu, which
    // opens over it, takes the taps where they overlap.
    auto status = UiFactory::CreateButton("ExportStatus", holder->GameObject(), "", {0, 40});
    // Right of the side sheet on a wide screen; the text wraps where it is narrow.
    placement::Anchor(RectOf(status), {0.35f, 1}, {1, 1}, {0, -124}, {-12, -68});
    if (auto image = status->GameObject().GetComponent<engine::Image>()) image->SetColor({0.102f, 0.114f, 0.141f, 0.92f});
    panel->_statusText = status->GameObject().GetComponentInChildren<engine::Label>(true);
    if (panel->_statusText) {
        panel->_statusText->GameObject().SetName("ExportStatusText");
        // The line shows file paths and error messages, which must appear literally even if they
        // contain something that looks like markup.
        panel->_statusText->SetRichTextEnabled(false);
        panel->_statusText->SetWordWrapping(true);
        panel->_statusText->SetFontSize(13);
    }
    panel->_status = engine::RefTo(status->GameObject());
    status->GameObject().SetActive(false);

    // The menu hangs under the "…" button at the title bar's right end.
    auto menu = UiFactory::CreatePanel("ViewMenu", holder->GameObject(), {196, 52}, UiTheme::Surface(), 10);
    menu->SetOutline(1, UiTheme::Outline());
    Pin(RectOf(menu), {1, 1}, {196, 52}, {-8, -60});
    panel->_exportButton = UiFactory::CreateButton("ExportWorldButton", menu->GameObject(), std::string(ExportCaption),
                                                   {188, 44});
    Pin(RectOf(panel->_exportButton), {0.5f, 0.5f}, {188, 44});
    panel->_menu = engine::RefTo(menu->GameObject());
    menu->GameObject().SetActive(false);

    // The panel is the ancestor of its own buttons: a plain pointer, so that their handlers do
    // not keep the tree they live in alive. Handlers elsewhere hold a handle, which reads false
    // once the panel is destroyed.
    WorldExportPanel* own = panel.Get();
    panel->_exportButton->OnClick().Subscribe([own] { own->ExportCurrentWorld(); });
    status->OnClick().Subscribe([own] {
        if (own->_status) own->_status->SetActive(false);
    });
    // Both outside connections are optional: without a view button nothing here opens the menu,
    // but exports from the history panel still work.
    if (viewButton) {
        if (auto button = viewButton->GetComponent<engine::Button>()) {
            button->OnClick().Subscribe([panel] {
                if (panel) panel->ToggleMenu();
            });
        }
    }
    if (historyPanel) {
        if (auto history = historyPanel->GetComponent<HistoryPanel>()) {
            history->_exportWorld = [panel](SkyboxInfoPtr record) {
                if (panel) panel->ExportWorld(std::move(record));
            };
        }
    }
    return panel;
}

void WorldExportPanel::ToggleMenu() {
    if (_menu) _menu->SetActive(!_menu->ActiveSelf());
}

std::string WorldExportPanel::StatusText() const {
    // A hidden line counts as empty, so text the user has tapped away is not reported as the
    // current status.
    return _statusText && _status && _status->ActiveSelf() ? _statusText->Text() : std::string();
}

void WorldExportPanel::SetStatus(const std::string& text) {
    if (_statusText) _statusText->SetText(text);
    // Each new status shows the line again, so one hidden by a tap during an export returns with
    // the next progress report.
    if (_status) _status->SetActive(true);
}

void WorldExportPanel::ExportCurrentWorld() {
    // Closed before the checks, so that the menu also goes away when there is nothing to export.
    if (_menu) _menu->SetActive(false);
    if (!_skyboxMesh || !_skyboxMesh->SkyboxAsset() || _skyboxMesh->SkyboxAsset()->Id() == 0) {
        SetStatus(std::string(NothingToExportText));
        return;
    }
    // A null record tells ExportAsync to fetch the details by the id of the mesh's current skybox.
    ExportWorld(nullptr);
}

void WorldExportPanel::ExportWorld(SkyboxInfoPtr record) {
    if (exporting_) {
        SetStatus(std::string(BusyText));
        return;
    }
    const std::int32_t id = record ? record->Id()
                                   : (_skyboxMesh && _skyboxMesh->SkyboxAsset() ? _skyboxMesh->SkyboxAsset()->Id() : 0);
    // Checked here as well as in ExportCurrentWorld, because the history panel calls this method
    // directly and its record may carry id 0.
    if (id == 0) {
        SetStatus(std::string(NothingToExportText));
        return;
    }
    // Set before the task starts, so a second request made while it runs gets the busy text.
    // ExportAsync clears it.
    exporting_ = true;
    engine::Forget(ExportAsync(id, std::move(record)), "WorldExportPanel.ExportAsync");
}

engine::Task<void> WorldExportPanel::ExportAsync(std::int32_t id, SkyboxInfoPtr record) {
    auto self = engine::RefTo(*this);
    auto token = DestroyCancellationToken();
    struct Done {
        WorldExportPanel& panel;
        // Clears the flag on normal return, failure and cancellation alike; without this one
        // failed export would block later ones.
        ~Done() { panel.exporting_ = false; }
    } done{*this};
    try {
        SetStatus("Exporting world " + std::to_string(id) + "...");
        if (!record) {
            auto client = VellacorSkyboxGenerator::VellacorClient();
            record = co_await client->SkyboxEndpoint().GetSkyboxInfoAsync(id, token);
        }
        // The panel may have been destroyed while the download was awaited, so the handle is
        // tested before members are used again.
        if (!self) co_return;
        WorldExportOptions options;
        if (_skyboxMesh) {
            options.density = _skyboxMesh->MeshDensity();
            options.depthScale = _skyboxMesh->DepthScale();
        }
        // A density with no subdivision count cannot be exported, so Medium takes its place.
        if (SubdivisionsFor(options.density) == 0) options.density = MeshDensity::Medium;
        // The finite test comes first because std::clamp passes NaN through unchanged. NaN or
        // infinity becomes 3, and the result is then held within the exporter's limits.
        options.depthScale = std::clamp(std::isfinite(options.depthScale) ? options.depthScale : 3.0f,
                                        WorldExporter::kMinDepthScale, WorldExporter::kMaxDepthScale);
        const std::filesystem::path folder = ExportFolder();
        // Accepts a folder that already exists and throws if it cannot be created, which ends in
        // the failure status below.
        std::filesystem::create_directories(folder);
        options.path = FreePath(folder, WorldExporter::DefaultFileName(*record, options.density, GltfFormat::Binary));

        auto progress = std::make_shared<engine::Progress<WorldExportProgress>>([self](const WorldExportProgress& p) {
            // Progress arriving after the export has ended is dropped, so it cannot overwrite the
            // final message. A negative fraction shows the stage without a percentage.
            if (self && self->exporting_) {
                WorldExportPanel* panel = self.Get();
                panel->SetStatus(p.stage + (p.fraction >= 0 ? Percent(p.fraction) : std::string()));
            }
        });
        WorldExportResult result = co_await WorldExporter::ExportAsync(record, options, progress, false, token);
        if (!self) co_return;
        std::string saved = "Saved ";
        saved += WorldExporter::DensityName(options.density);
        saved += " world to ";
        saved += result.files.front().string();
        SetStatus(saved);
    } catch (...) {
        auto error = std::current_exception();
        // Cancellation, including errors raised once the panel's token is cancelled, ends quietly
        // with no log entry or failure text.
        if (engine::IsCancellation(error) || token.IsCancellationRequested()) co_return;
        engine::Log::Exception(error, "WorldExportPanel.ExportAsync");
        if (self) SetStatus("Export failed: " + engine::ErrorMessage(error));
    }
}

}  // namespace vellacor
