// "Export world (.glb)" from the title bar's "…" menu and from a history row, driven through the
// UI test harness against the reference service: the file lands in the documents folder under
// a name of its own, holds the world as the screen shows it, and the status line says where.

#include "sdk/ui/world_export_panel.hpp"

#include <glm/geometric.hpp>

#include "tests/sdk/ui/screen_fixture.hpp"
#include "tests/support/glb_reader.hpp"
#include "tests/support/scoped_environment.hpp"

namespace screentest {
namespace {

using vellacor::MeshDensity;
using vellacor::WorldExportPanel;

class WorldExportTest : public ScreenTest {
protected:
    void Generate() {
        generator->SetSelectedStyle(StyleWithId(123));
        generator->SetPrompt("a harbour town at dawn");
        generator->GenerateSkybox();
        ASSERT_TRUE(RunUntil([&] { return generator->CurrentState() == State::Ready && generator->HasSkyboxMetadata(); }))
            << generator->LastError();
        harness->Step(2);
    }
    WorldExportPanel& Panel() { return *Get("WorldExport").GetComponent<WorldExportPanel>(); }
    // Runs the frames until the export that was started has ended.
    void WaitForExport() {
        ASSERT_TRUE(RunUntil([&] { return !Panel().IsExporting(); }, std::chrono::seconds(60)));
        harness->Step(1);
    }

    support::TempFolder documents{"documents"};
    support::ScopedEnvironment documentsDir{"XDG_DOCUMENTS_DIR", documents.Path().string()};
    std::filesystem::path folder = documents.Path() / "Vellacor";
};

TEST_F(WorldExportTest, TheMenuExportsTheWorldOnShowAndNeverReplacesAFile) {
    StartService();
    BuildReady();
    EXPECT_FALSE(Active("ViewMenu"));
    Click("ViewButton");
    ASSERT_TRUE(Active("ViewMenu"));
    EXPECT_EQ(TextOf("ExportWorldButton"), "Export world (.glb)");
    // Nothing generated yet: the entry says so and writes nothing.
    Click("ExportWorldButton");
    EXPECT_FALSE(Active("ViewMenu"));
    EXPECT_EQ(Panel().StatusText(), WorldExportPanel::NothingToExportText);
    EXPECT_FALSE(std::filesystem::exists(folder));

    Generate();
    mesh->SetMeshDensity(MeshDensity::Low);
    mesh->SetDepthScale(5.0f);
    const std::string id = std::to_string(mesh->SkyboxAsset()->Id());
    Click("ViewButton");
    Click("ExportWorldButton");
    EXPECT_TRUE(Panel().IsExporting());
    EXPECT_TRUE(Active("ExportStatus"));
    // A second press while it runs starts nothing.
    Click("ViewButton");
    Click("ExportWorldButton");
    EXPECT_EQ(Panel().StatusText(), WorldExportPanel::BusyText);
    WaitForExport();

    const std::filesystem::path first = folder / ("vellacor-" + id + "-low.glb");
    EXPECT_EQ(Panel().StatusText(), "Saved Low world to " + first.string());
    auto file = support::GltfFile::Read(first);
    EXPECT_EQ(file.Vec3(0).size(), 50700u);
    for (const auto& p : file.Vec3(0)) ASSERT_LE(glm::length(p), 5.0f + 1e-3f);
    EXPECT_EQ(file.json["asset"]["extras"]["prompt"], mesh->SkyboxAsset()->Prompt());
    EXPECT_EQ(file.json["asset"]["extras"]["depth_scale"], 5.0);
    const auto before = file.buffer;

    // The same world again: a new name beside the first, which stays as it was.
    Click("ViewButton");
    Click("ExportWorldButton");
    WaitForExport();
    EXPECT_EQ(Panel().StatusText(), "Saved Low world to " + (folder / ("vellacor-" + id + "-low-2.glb")).string());
    EXPECT_EQ(support::GltfFile::Read(first).buffer, before);

    // A tap on the status line puts it away.
    Click("ExportStatus");
    EXPECT_FALSE(Active("ExportStatus"));
}

TEST_F(WorldExportTest, AHistoryRowExportsItsOwnWorld) {
    StartService();
    BuildReady();
    Generate();
    const std::string id = std::to_string(mesh->SkyboxAsset()->Id());
    Click("HistoryButton");
    ASSERT_TRUE(RunUntil([&] { return Active("HistoryItem/OptionsToggle"); }));
    harness->Step(2);
    Click("HistoryItem/OptionsToggle");
    ASSERT_TRUE(Active("HistoryItem/OptionsMenu/ExportWorldButton"));
    EXPECT_EQ(TextOf("HistoryItem/OptionsMenu/ExportWorldButton"), "Export world (.glb)");
    Click("HistoryItem/OptionsMenu/ExportWorldButton");
    EXPECT_FALSE(Active("HistoryItem/OptionsMenu"));
    WaitForExport();
    const std::filesystem::path path = folder / ("vellacor-" + id + "-medium.glb");
    EXPECT_EQ(Panel().StatusText(), "Saved Medium world to " + path.string());
    EXPECT_EQ(support::GltfFile::Read(path).Vec3(0).size(), 199692u);
}

TEST(WorldExportFolderTest, DocumentsFolderFromTheEnvironmentOrUserDirs) {
    support::TempFolder home("home");
    std::filesystem::create_directories(home / ".config");
    std::ofstream(home / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                      "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    support::ScopedEnvironment homeVariable("HOME", home.Path().string());
    support::ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    {
        support::ScopedEnvironment documents("XDG_DOCUMENTS_DIR", "/srv/docs");
        EXPECT_EQ(WorldExportPanel::ExportFolder(), "/srv/docs/Vellacor");
    }
    support::ScopedEnvironment documents("XDG_DOCUMENTS_DIR", std::nullopt);
    EXPECT_EQ(WorldExportPanel::ExportFolder(), home.Path() / "Papers/Vellacor");
    std::filesystem::remove(home / ".config/user-dirs.dirs");
    EXPECT_EQ(WorldExportPanel::ExportFolder(), home.Path() / "Documents/Vellacor");
}

}  // namespace
}  // namespace screentest
