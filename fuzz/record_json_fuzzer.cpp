// The JSON readers of the service's records (style, skybox, history, export, export option, tip,
// operation) on any reply body. A reader may refuse a body only with JsonReadError; what it
// accepts, written in the record's own text form, must read back to the same text.

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_input.hpp"
#include "sdk/skybox/json_reader.hpp"
#include "sdk/skybox/skybox_export_option.hpp"
#include "sdk/skybox/skybox_export_request.hpp"
#include "sdk/skybox/skybox_history.hpp"
#include "sdk/skybox/skybox_info.hpp"
#include "sdk/skybox/skybox_operation.hpp"
#include "sdk/skybox/skybox_style.hpp"
#include "sdk/skybox/skybox_tip.hpp"

namespace {

using Json = nlohmann::json;

template <class Read>
void ExpectReadsBack(const Json& json, const Read& read, const char* record) {
    nlohmann::ordered_json written;
    try {
        written = read(json);
    } catch (const vellacor::JsonReadError&) {
        return;
    }
    const std::string text = written.dump();
    const nlohmann::ordered_json again = read(vellacor::ParseJson(text));
    if (again != written) {
        std::fprintf(stderr, "%s does not read back:\n  %s\n  %s\n", record, text.c_str(), again.dump().c_str());
        std::abort();
    }
}

void ReadEveryRecord(const Json& json) {
    using namespace vellacor;
    ExpectReadsBack(json, [](const Json& j) { return SkyboxStyle::FromJson(j).ToJson(); }, "SkyboxStyle");
    ExpectReadsBack(json, [](const Json& j) { return SkyboxInfo::FromJson(j)->ToJson(); }, "SkyboxInfo");
    ExpectReadsBack(json, [](const Json& j) { return SkyboxHistory::FromJson(j)->ToJson(); }, "SkyboxHistory");
    ExpectReadsBack(json, [](const Json& j) { return SkyboxExportRequest::FromJson(j)->ToJson(); },
                    "SkyboxExportRequest");
    ExpectReadsBack(json, [](const Json& j) { return SkyboxExportOption::FromJson(j).ToJson(); },
                    "SkyboxExportOption");
    // Tips and operations have no text form of their own: reading is all they do.
    try {
        (void)SkyboxTip::FromJson(json);
    } catch (const JsonReadError&) {
    }
    try {
        (void)SkyboxOperation::FromJson(json);
    } catch (const JsonReadError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Json json;
    try {
        json = vellacor::ParseJson(fuzz::Text(data, size));
    } catch (const vellacor::JsonReadError&) {
        return 0;
    }
    ReadEveryRecord(json);
    // Lists (the menu, a page of history) hold records of the same shapes.
    if (json.is_array()) {
        for (const Json& item : json) ReadEveryRecord(item);
    }
    return 0;
}
