// The frame cap: the command line, then settings.json, then the display; 30 on battery unless
// the command line says otherwise; and what the power supplies say about the battery.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "apps/vellacor-app/frame_rate.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using vellacor::app::FrameRate;
using vellacor::app::FrameRateChoice;

// Battery acts as an upper limit of 30, not a fixed rate: settings of 120 drop to 30 while 20
// stays 20. A command-line rate skips that limit, so 90 stays 90.
TEST(FrameRateTest, CommandLineThenSettingsThenDisplayAndThirtyOnBattery) {
    const struct {
        const char* name;
        // Filled by position: command line, settings, display, on battery. An absent command-line
        // rate is nullopt; for settings and display 0 means not known, so the first row falls
        // through to 60.
        FrameRateChoice choice;
        int fps;
    } cases[] = {
        {"nothing known", {std::nullopt, 0, 0, false}, 60},
        {"the display's rate", {std::nullopt, 0, 144, false}, 144},
        {"settings over the display", {std::nullopt, 75, 144, false}, 75},
        {"command line over both", {24, 75, 144, false}, 24},
        {"battery caps the display", {std::nullopt, 0, 144, true}, 30},
        {"battery caps the settings", {std::nullopt, 120, 60, true}, 30},
        {"battery keeps a lower rate", {std::nullopt, 20, 60, true}, 20},
        {"the command line wins on battery", {90, 0, 60, true}, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FrameRate::Choose(c.choice), c.fps);
    }
}

TEST(FrameRateTest, OnBatteryOnlyWhenNoMainsIsOnlineAndABatteryDischarges) {
    support::TempFolder folder{"power-supply"};
    // Rewrites just the files named in `values`; a supply's other files stay from earlier calls,
    // so the order of the steps below matters.
    auto supply = [&](const std::string& name, const std::map<std::string, std::string>& values) {
        std::filesystem::create_directories(folder.Path() / name);
        for (const auto& [file, text] : values) std::ofstream(folder.Path() / name / file) << text << "\n";
    };
    EXPECT_FALSE(FrameRate::OnBattery(folder.Path() / "missing"));  // a container, a desktop
    EXPECT_FALSE(FrameRate::OnBattery(folder.Path()));
    supply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}});
    EXPECT_TRUE(FrameRate::OnBattery(folder.Path()));
    supply("AC", {{"type", "Mains"}, {"online", "0"}});
    EXPECT_TRUE(FrameRate::OnBattery(folder.Path()));
    // BAT0 still says Discharging and AC keeps its type Mains, so the online mains alone turns the
    // answer to false.
    supply("AC", {{"online", "1"}});
    EXPECT_FALSE(FrameRate::OnBattery(folder.Path()));
    // Mains goes offline again first, leaving the Charging status as the reason for false.
    supply("AC", {{"online", "0"}});
    supply("BAT0", {{"status", "Charging"}});
    EXPECT_FALSE(FrameRate::OnBattery(folder.Path()));
}

}  // namespace
