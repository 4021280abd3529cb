#pragma once
// The command line of vellacor-app.

#include <optional>
#include <string>
#include <vector>

namespace vellacor::app {

struct AppOptions {
    std::string serviceUrl;             // empty: the embedded service
    std::optional<std::string> apiKey;  // absent: the key lookup
    std::string prompt;                 // generate at start when set
    std::optional<int> styleId;
    bool headless = false;
    int width = 1280;
    int height = 720;
    bool sizeGiven = false;             // --size given: the window does not take its remembered size
    int frames = 60;
    std::string screenshot;
    std::optional<float> cameraYaw;
    std::optional<float> cameraPitch;
    std::optional<float> cameraZoom;
    bool depthMesh = false;
    std::string meshDensity = "Medium";
    float depthScale = 6.0f;
    // The scene to open: "menu", "game", "generator" or "first-light"; empty: "generator" with
    // --prompt or --depth-mesh, otherwise "menu".
    std::string scene;
    std::string adServer;               // empty: the service's house ads
    std::string script;                 // run these steps against the live UI, then quit
    std::optional<int> maxFps;          // frame cap; absent: the settings, else the display's rate
    std::optional<float> dpi;           // headless screen density (the window reports its own)
    bool world = false;                 // the driving world
    bool help = false;
    bool version = false;
};

// Throws std::invalid_argument with a message for the user on a bad command line.
AppOptions ParseOptions(const std::vector<std::string>& arguments);
const char* Usage();

}  // namespace vellacor::app
