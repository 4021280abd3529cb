/*
 * Turns the command line of the app into an AppOptions value in one pass from left to right,
 * starting from the defaults in the struct. Values are converted and range-checked as they are
 * met, and rules that span two options are checked after the pass, when their order no longer
 * matters. Trouble is reported by throwing std::invalid_argument with a text meant for the user;
 * nothing here prints or exits. The help text is kept apart from the parser, so an option added to
 * one has to be added to the other.
 */
#include "apps/vellacor-app/app_options.hpp"

#include <charconv>
#include <cmath>
#include <type_traits>
#include <stdexcept>

namespace vellacor::app {
namespace {
// Converts the whole of `text` to T, used here with int and float, and names the option in its
// errors.
template <class T>
T Number(const std::string& option, const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    // Text that is empty, has something left over or does not fit T is refused with the same
    // message. As an int, "1.5" stops at the dot and "99999999999" is out of range; "12px" leaves
    // "px" unread. Negative numbers pass, so callers that need a lower bound test it themselves.
    if (error != std::errc() || ptr != end) throw std::invalid_argument(option + ": not a number: '" + text + "'");
    // from_chars reads "nan" and "inf" too; no angle, distance or scale of the app means them.
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) throw std::invalid_argument(option + ": not a finite number: '" + text + "'");
    }
    return value;
}
}  // namespace

// The adjacent literals join into one string that lives as long as the program, so the caller must
// not free it. Each piece needs its own \n. The defaults named here, such as 1280x720, 60 frames
// and depth scale 6, repeat those in AppOptions and must be kept in step with them.
const char* Usage() {
    return "usage: vellacor-app [options]\n"
           "  --service URL            use this Skybox service instead of the embedded one\n"
           "  --api-key KEY            the key for --service (default: the usual key lookup)\n"
           "  --prompt TEXT            generate a world at start\n"
           "  --style ID               the style of that generation (default: the first one)\n"
           "  --headless               render offscreen (EGL), no window\n"
           "  --size WxH               picture size (default 1280x720)\n"
           "  --frames N               frames to render after the world is shown (default 60)\n"
           "  --screenshot FILE        write the last frame as PNG and quit (headless or in the window)\n"
           "  --camera-yaw DEG         aim the camera\n"
           "  --camera-pitch DEG       (positive looks down)\n"
           "  --camera-zoom Z          distance along the view from the sphere centre\n"
           "  --depth-mesh             show the depth mesh (depth on when the world has a depth map)\n"
           "  --mesh-density NAME      Low, Medium (default), High or Epic\n"
           "  --depth-scale S          depth scale of the mesh (default 6)\n"
           "  --scene NAME             open menu, game, generator or first-light (default: the menu;\n"
           "                           the generator with --prompt or --depth-mesh)\n"
           "  --generator              the same as --scene generator\n"
           "  --ad-server URL          fetch ads from this server (default: the service's house ads)\n"
           "  --script FILE            run the steps of FILE against the live UI, then quit (see below)\n"
           "  --max-fps N              frames a second at most while something moves (default: the\n"
           "                           display's rate, or \"maxFps\" in settings.json; 30 on battery)\n"
           "  --dpi DPI                headless: the screen density the UI scales to (DPI / 96)\n"
           "  --world                  open the driving world (under the generator's sky)\n"
           "  --version                the version, and exit\n"
           "\n"
           "A script has one step a line (blank lines and lines starting with # are skipped):\n"
           "  tap NAME                 press and release the pointer on the object\n"
           "  tap-text TEXT            the same on the object that shows TEXT\n"
           "  type NAME TEXT           focus the input field and type TEXT\n"
           "  key KEY                  press a key: Tab, Shift+Tab, Up, Down, Left, Right, Return (Enter),\n"
           "                           Space, Escape, Backspace, Delete, Home or End\n"
           "  hover NAME               move the pointer over the object\n"
           "  drag X0 Y0 X1 Y1 SECONDS drag the pointer between two points of the window\n"
           "  wait SECONDS | frames N  let time or frames pass\n"
           "  wait-visible NAME SECONDS\n"
           "                           wait until the object is on screen\n"
           "  wait-state NeedApiKey|Ready|Generating SECONDS\n"
           "                           wait for the generator's state\n"
           "  expect-text NAME TEXT    the object shows TEXT (empty: shows nothing)\n"
           "  screenshot FILE | dump-ui FILE\n"
           "                           a PNG of the window | what is on screen, as JSON\n"
           "  wait-world SECONDS       wait until the world --prompt asked for is on show\n"
           "  remix-image FILE         make the picture in FILE the remix image\n"
           "  look YAW PITCH [ZOOM]    aim the camera at once (the generator and first-light scenes)\n"
           "  in the driving world and the shell (--world, the menu, the game scene):\n"
           "  hold NAME SECONDS        hold an on-screen button down\n"
           "  joystick X Y SECONDS     push the on-screen joystick (-1..1 each way)\n"
           "  dump-world FILE          the player, the cars and their lights, as JSON\n"
           "  expect-driven METRES     the car the player is in has come that far from its place\n"
           "  expect-world TEXT        the sky on show is a generated world whose prompt holds TEXT\n"
           "  wait-banner SECONDS      wait until the ad banner shows\n"
           "  show-interstitial SECONDS\n"
           "                           show an interstitial ad now (once one has loaded)\n"
           "NAME is an object name or a path of names (StylePickerPanel/BackButton); TEXT is the rest of\n"
           "the line, in double quotes to keep its blanks (\\\" and \\\\ inside). Pixels count from the\n"
           "top left. A step that cannot be done ends the run with status 1 naming its line.\n";
}

// A repeated option overwrites the earlier value, so the last one wins; --generator and --scene
// write the same field and follow that rule between them.
AppOptions ParseOptions(const std::vector<std::string>& arguments) {
    AppOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        auto value = [&]() -> const std::string& {
            // The next argument is taken whatever it looks like: "--prompt --headless" makes
            // "--headless" the prompt. `option` is a reference to its own element, so it still
            // names the option after the index has moved on.
            if (i + 1 >= arguments.size()) throw std::invalid_argument(option + " needs a value");
            return arguments[++i];
        };
        if (option == "--help" || option == "-h") {
            // Only sets a flag and parsing goes on, so a bad option after --help still throws. The
            // caller acts on the flag.
            options.help = true;
        } else if (option == "--version") {
            options.version = true;
        } else if (option == "--service") {
            options.serviceUrl = value();
        } else if (option == "--api-key") {
            options.apiKey = value();
        } else if (option == "--prompt") {
            options.prompt = value();
        } else if (option == "--style") {
            // Any int is accepted; whether such a style exists is not checked here.
            options.styleId = Number<int>(option, value());
        } else if (option == "--headless") {
            options.headless = true;
        } else if (option == "--size") {
            const std::string& size = value();
            auto x = size.find('x');
            // The text is split at the first x: in "1920x1080" it is at index 4, giving "1920" and
            // "1080". With "1920x" the second half is empty, and with "1x2x3" it is "2x3"; Number
            // refuses both.
            if (x == std::string::npos) throw std::invalid_argument("--size: expected WxH, got '" + size + "'");
            options.width = Number<int>(option, size.substr(0, x));
            options.height = Number<int>(option, size.substr(x + 1));
            // Kept apart from the numbers because a typed 1280x720 equals the defaults and could
            // not be told from no --size at all.
            options.sizeGiven = true;
            if (options.width <= 0 || options.height <= 0 || options.width > 16384 || options.height > 16384) {
                throw std::invalid_argument("--size: width and height must be 1 to 16384");
            }
        } else if (option == "--frames") {
            options.frames = Number<int>(option, value());
            if (options.frames < 1) throw std::invalid_argument("--frames: at least 1");
        } else if (option == "--screenshot") {
            options.screenshot = value();
        } else if (option == "--camera-yaw") {
            // Any finite angle is taken, without a range. The camera fields are optionals, so 0
            // typed by the user differs from not given.
            options.cameraYaw = Number<float>(option, value());
        } else if (option == "--camera-pitch") {
            options.cameraPitch = Number<float>(option, value());
        } else if (option == "--camera-zoom") {
            options.cameraZoom = Number<float>(option, value());
        } else if (option == "--world") {
            // BuildAppScene tests this before the scene name, so --world wins over --scene
            // whatever their order.
            options.world = true;
        } else if (option == "--depth-mesh") {
            options.depthMesh = true;
        } else if (option == "--mesh-density") {
            options.meshDensity = value();
            // The match is exact, capitals included: "medium" is refused.
            if (options.meshDensity != "Low" && options.meshDensity != "Medium" && options.meshDensity != "High" &&
                options.meshDensity != "Epic") {
                throw std::invalid_argument("--mesh-density: Low, Medium, High or Epic");
            }
        } else if (option == "--generator") {
            options.scene = "generator";
        } else if (option == "--scene") {
            options.scene = value();
            // The check matters because BuildAppScene sends a name it does not know to the
            // generator, so a typing error would open the wrong scene. An empty name is refused
            // too; empty is left to mean that no scene was asked for.
            if (options.scene != "menu" && options.scene != "game" && options.scene != "generator" &&
                options.scene != "first-light") {
                throw std::invalid_argument("--scene: menu, game, generator or first-light");
            }
        } else if (option == "--ad-server") {
            options.adServer = value();
        } else if (option == "--depth-scale") {
            options.depthScale = Number<float>(option, value());
            // Zero is refused along with negative scales.
            if (!(options.depthScale > 0.0f)) throw std::invalid_argument("--depth-scale: must be positive");
        } else if (option == "--script") {
            options.script = value();
        } else if (option == "--max-fps") {
            options.maxFps = Number<int>(option, value());
            // The optional was filled on the line before, so reading it is valid. Zero is not
            // accepted as a way to say "no cap"; leaving the option out hands the choice to the
            // settings or the display. The top of 1000 matches the limit for "maxFps" in the
            // settings file.
            if (*options.maxFps < 1 || *options.maxFps > 1000) throw std::invalid_argument("--max-fps: 1 to 1000");
        } else if (option == "--dpi") {
            options.dpi = Number<float>(option, value());
            if (!(*options.dpi > 0.0f) || *options.dpi > 2000.0f) throw std::invalid_argument("--dpi: 1 to 2000");
        } else {
            // Stray words without dashes end here as well, since the app takes no positional
            // arguments.
            throw std::invalid_argument("unknown option '" + option + "'");
        }
    }
    // Tested after the loop so that --api-key may come before --service. An empty key still counts
    // as given, because the optional then holds a value, while an empty --service counts as none.
    if (options.apiKey && options.serviceUrl.empty()) {
        throw std::invalid_argument("--api-key needs --service (the embedded service has its own key)");
    }
    return options;
}

}  // namespace vellacor::app
