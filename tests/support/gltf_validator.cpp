/*
 * Runs an external checker on one file and turns its JSON output into counts and text. The result
 * keeps two cases apart: a checker that is not there leaves available false with a reason, so a
 * test can skip, while a checker that ran but gave no readable report counts as an error, so a
 * test fails.
 */
#include "tests/support/gltf_validator.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

namespace support {
namespace {

// Makes one shell word of any path, since popen hands the command to a shell. A single quote
// closes the quoting, is escaped and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::filesystem::path ValidatorModule() {
    // A variable that is set but empty counts as not set.
    if (const char* given = std::getenv("VELLACOR_GLTF_VALIDATOR"); given && *given) return given;
    return std::filesystem::path(VELLACOR_SOURCE_DIR) / "build/tools/node_modules/gltf-validator";
}

}  // namespace

GltfValidation ValidateGltf(const std::filesystem::path& file) {
    GltfValidation result;
    const std::filesystem::path module = ValidatorModule();
    if (!std::filesystem::exists(module / "package.json")) {
        result.unavailableReason = "the glTF validator is not installed at " + module.string() +
                                   " (scripts/install-deps installs it with npm)";
        return result;
    }
    const std::string script = std::string(VELLACOR_SOURCE_DIR) + "/tests/support/validate_gltf.js";
    // Error output is merged in, so that a script that crashes leaves its message in the report
    // below.
    const std::string command =
        "node " + Quote(script) + " " + Quote(module.string()) + " " + Quote(file.string()) + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) {
        result.unavailableReason = "cannot run node";
        return result;
    }
    std::string output;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof(chunk), pipe.get())) output.append(chunk, n);
    // With exceptions off, bad JSON comes back as a discarded value, which the next check catches.
    nlohmann::json report = nlohmann::json::parse(output, nullptr, false);
    if (report.is_discarded() || !report.is_object()) {
        result.available = true;
        result.errors = 1;
        result.report = "the validator's output is not a report: " + output;
        return result;
    }
    if (report.contains("unavailable")) {
        result.unavailableReason = "the glTF validator does not load: " + report["unavailable"].get<std::string>();
        return result;
    }
    result.available = true;
    // A report without an error count is taken as one error, so it cannot pass for a valid file.
    result.errors = report.value("errors", 1);
    result.warnings = report.value("warnings", 0);
    result.infos = report.value("infos", 0);
    for (const auto& line : report["messages"]) result.report += line.get<std::string>() + "\n";
    return result;
}

}  // namespace support
