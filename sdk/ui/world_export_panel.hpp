#pragma once
// "Export world (.glb)": the entry of the title bar's "…" menu and of each history row's options
// that saves a world as a glTF file (WorldExporter) into the user's documents folder, with a
// status line under the title bar: the stage and percentage while it writes, then the file's
// path (or what went wrong). The world on show is exported as it is shown (the mesh's density
// and depth scale); a history row's world at the same settings. One export at a time.
//
// Object names: ViewMenu (the menu), ExportWorldButton (its entry), ExportStatus and
// ExportStatusText (the status line; a tap hides it). Main thread only.

#include <filesystem>
#include <string>

#include "engine/async/task.hpp"
#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/label.hpp"
#include "sdk/generation/vellacor_skybox_mesh.hpp"
#include "sdk/skybox/skybox_info.hpp"

namespace vellacor {

class HistoryPanel;

class WorldExportPanel : public engine::Component {
public:
    static constexpr std::string_view ExportCaption = "Export world (.glb)";
    static constexpr std::string_view NothingToExportText = "Generate a world first: there is nothing to export yet.";
    static constexpr std::string_view BusyText = "An export is already running.";

    // Builds the menu under the title bar's "…" button and the status line into `root`, wires
    // the button, and gives the history rows their entry.
    static engine::Ref<WorldExportPanel> Build(engine::GameObject& root, const engine::Ref<engine::GameObject>& viewButton,
                                               engine::Ref<VellacorSkyboxMesh> skyboxMesh,
                                               const engine::Ref<engine::GameObject>& historyPanel);

    // $XDG_DOCUMENTS_DIR (the environment, else $XDG_CONFIG_HOME/user-dirs.dirs), else
    // ~/Documents; then "Vellacor" in it.
    static std::filesystem::path ExportFolder();
    // `name` in `folder`, or "<stem>-2<ext>", "-3", ... when taken: an export never replaces a file.
    static std::filesystem::path FreePath(const std::filesystem::path& folder, const std::string& name);

    void ToggleMenu();
    void ExportCurrentWorld();
    void ExportWorld(SkyboxInfoPtr record);
    bool IsExporting() const { return exporting_; }
    std::string StatusText() const;

    // --- wired by Build ---
    engine::Ref<VellacorSkyboxMesh> _skyboxMesh;
    engine::Ref<engine::GameObject> _menu;
    engine::Ref<engine::Button> _exportButton;
    engine::Ref<engine::GameObject> _status;
    engine::Ref<engine::Label> _statusText;

private:
    engine::Task<void> ExportAsync(std::int32_t id, SkyboxInfoPtr record);
    void SetStatus(const std::string& text);

    bool exporting_ = false;
};

}  // namespace vellacor
