// vellacor: a command-line client of the Skybox service for developers and scripts. main()
// finds the command, parses its arguments, sets up the session and turns failures into exit
// statuses; the commands themselves live in commands/.

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/vellacor/cli_errors.hpp"
#include "apps/vellacor/cli_session.hpp"
#include "apps/vellacor/commands/commands.hpp"
#include "apps/vellacor/failure_report.hpp"
#include "engine/core/application.hpp"

namespace {

using namespace vellacor::cli;

std::string Overview() {
    std::string text =
        "Usage: vellacor [global options] COMMAND [arguments] [options]\n\n"
        "A command-line client of the Skybox service. `vellacor --version` prints its version.\n\n"
        "Commands:\n";
    for (const auto& command : Commands()) {
        text += "  " + std::string(command.name) + std::string(12 - command.name.size(), ' ') +
                std::string(command.summary) + "\n";
    }
    ArgumentParser globals("", "");
    GlobalOptions::Declare(globals);
    std::string globalHelp = globals.Help();
    text += globalHelp.substr(globalHelp.find("\nGlobal options:"));
    text += "\n`vellacor COMMAND --help` describes a command.\n\n" + KeyLookupHelp() +
            "\nExit status: 0 success, 1 service or transport error, 2 usage error, 3 missing or\n"
            "rejected API key, 130 cancelled with Ctrl-C.\n";
    return text;
}

// The index of the command word: the first argument that is neither an option nor the value of a
// global option.
std::size_t CommandIndex(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--service" || argument == "--api-key" || argument == "--polling-interval" ||
            argument == "--timeout" || argument == "--retry") {
            ++i;
        } else if (argument.empty() || argument[0] != '-') {
            return i;
        }
    }
    return arguments.size();
}

// The command's own packaged assets: the CLI ships no configuration asset, and the app's
// packaged assets are not the CLI's. $VELLACOR_ASSETS_DIR still points it at a folder of choice.
void UseOwnAssetsFolder() {
    if (engine::Application::GetEnvironmentVariable("VELLACOR_ASSETS_DIR")) return;
    engine::Application::SetAssetsPath(engine::Application::ExecutableDirectory() / ".." / "share" /
                                       "vellacor-cli" / "assets");
}

}  // namespace

int main(int argc, char** argv) {
    UseOwnAssetsFolder();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::size_t index = CommandIndex(arguments);
    if (index == arguments.size() || (!arguments.empty() && arguments.front() == "--version")) {
        for (const auto& argument : arguments) {
            if (argument == "--version") {
                std::cout << "vellacor " << VELLACOR_VERSION << "\n";
                return kExitSuccess;
            }
        }
    }
    if (index == arguments.size()) {
        bool help = false;
        for (const auto& argument : arguments) help = help || argument == "--help" || argument == "-h";
        (help ? std::cout : std::cerr) << Overview();
        return help ? kExitSuccess : kExitUsage;
    }
    std::string name = arguments[index];
    if (name == "help" && index + 1 < arguments.size()) {
        name = arguments[index + 1];
        arguments = {"--help"};
    } else {
        arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(index));
    }
    if (name == "help") {
        std::cout << Overview();
        return kExitSuccess;
    }
    const Command* command = FindCommand(name);
    if (!command) {
        std::cerr << "vellacor: unknown command \"" << name << "\"\n(see vellacor --help)\n";
        return kExitUsage;
    }

    const ArgumentParser parser = command->parser();
    bool interrupted = false;
    bool usedKeyOption = false;
    bool debug = false;
    // Known before the arguments are parsed, so that a usage error is a JSON record too.
    bool json = false;
    for (const auto& argument : arguments) {
        if (argument == "--") break;
        json = json || argument == "--json";
    }
    try {
        const ParsedArguments parsed = parser.Parse(arguments);
        if (parsed.HelpRequested()) {
            std::cout << parser.Help();
            return kExitSuccess;
        }
        GlobalOptions options = GlobalOptions::From(parsed);
        usedKeyOption = options.apiKey.has_value();
        debug = options.debug;
        CliSession session(std::move(options));
        try {
            return command->run(session, parsed);
        } catch (...) {
            session.Progress().Finish();
            interrupted = session.Interrupted();
            throw;
        }
    } catch (...) {
        const auto error = std::current_exception();
        if (!json) return ReportFailure(error, command->name, interrupted, usedKeyOption, debug);
        // The message goes to stderr as always, and the same as a record to stdout.
        std::ostringstream report;
        auto* stderrBuffer = std::cerr.rdbuf(report.rdbuf());
        const int status = ReportFailure(error, command->name, interrupted, usedKeyOption, debug);
        std::cerr.rdbuf(stderrBuffer);
        std::cerr << report.str();
        std::cout << FailureJson(error, report.str(), status) << "\n";
        return status;
    }
}
