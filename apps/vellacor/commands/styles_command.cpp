// vellacor styles: the catalogue of one model or both, families with their member styles.

#include <array>
#include <ostream>

#include <nlohmann/json.hpp>

#include "apps/vellacor/commands/commands.hpp"
#include "apps/vellacor/plain_text.hpp"
#include "sdk/skybox/json_writer.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"

namespace vellacor::cli {
namespace {

// Joins the badges that apply into one bracketed text, such as "[premium, new]", or returns an
// empty string so that PrintStyle can leave the column out.
std::string Badges(const SkyboxStyle& style) {
    std::string badges;
    auto add = [&badges](bool on, std::string_view badge) {
        if (!on) return;
        // The first badge opens the bracket and later ones are set off by a comma; the closing
        // bracket is added at the return, and only if something was opened.
        badges += badges.empty() ? "[" : ", ";
        badges += badge;
    };
    add(style.Premium(), "premium");
    add(style.New(), "new");
    add(style.Experimental(), "experimental");
    add(style.Status() == "disabled", "disabled");
    return badges.empty() ? badges : badges + "]";
}

// Each limit is optional and is left out when unset. With 600 and 200 the text is "prompt up to
// 600, negative text up to 200"; with only the second there is no leading comma.
std::string Limits(const SkyboxStyle& style) {
    std::string limits;
    if (style.MaxChar()) limits += "prompt up to " + std::to_string(*style.MaxChar());
    if (style.NegativeTextMaxChar()) {
        limits += (limits.empty() ? "" : ", ") + std::string("negative text up to ") +
                  std::to_string(*style.NegativeTextMaxChar());
    }
    return limits;
}

void PrintStyle(std::ostream& out, const SkyboxStyle& style, int indent) {
    out << std::string(indent, ' ') << style.Id() << "  " << Printable(style.Name());
    // Empty parts are skipped together with their two separating spaces, so a style without badges
    // or limits ends right after its name.
    for (const std::string& part : {Badges(style), Limits(style)}) {
        if (!part.empty()) out << "  " << part;
    }
    out << "\n";
}

}  // namespace

ArgumentParser StylesParser() {
    ArgumentParser parser("vellacor styles [--model 2|3] [options]",
                          "Lists the style families and styles of each generation model with their\n"
                          "ids (for generate --style), badges and prompt length limits.");
    parser.Option("model", "2|3", "only the styles of this model (default: both)");
    GlobalOptions::Declare(parser);
    return parser;
}

int RunStyles(CliSession& session, const ParsedArguments& arguments) {
    // Both models are the default; --model narrows the list, and any other value throws before a
    // request is made.
    std::vector<SkyboxModel> models{SkyboxModel::Model2, SkyboxModel::Model3};
    if (auto model = arguments.Value("model")) {
        if (*model == "2") {
            models = {SkyboxModel::Model2};
        } else if (*model == "3") {
            models = {SkyboxModel::Model3};
        } else {
            throw UsageError("--model needs 2 or 3, not \"" + *model + "\"");
        }
    }
    auto& endpoint = session.Endpoint();
    // One array collects the styles of all chosen models and is printed once after the loop, so
    // --json yields a single document. If the second model's request fails, no partial array has
    // been written, whereas the readable form has already shown the first model.
    auto json = nlohmann::ordered_json::array();
    for (SkyboxModel model : models) {
        auto styles = session.Await(endpoint.GetSkyboxStylesMenuAsync(model, session.Token()));
        if (session.Options().json) {
            // A family goes in as one element through its own ToJson; the array has no heading
            // that separates the models.
            for (const auto& style : styles) json.push_back(style->ToJson());
            continue;
        }
        std::ostream& out = session.Out();
        out << WriteEnum(model).get<std::string>() << "\n";
        for (const auto& style : styles) {
            if (!style->IsFamily()) {
                PrintStyle(out, *style, 2);
                continue;
            }
            out << "  " << Printable(style->Name()) << " (family " << style->Id() << ")\n";
            // The member list is dereferenced without a test, relying on IsFamily() having been
            // true. Members are printed as plain styles, so only one level of nesting is shown.
            for (const auto& member : *style->FamilyStyles()) PrintStyle(out, *member, 4);
        }
    }
    if (session.Options().json) session.Out() << JsonText(json) << "\n";
    return kExitSuccess;
}

}  // namespace vellacor::cli
