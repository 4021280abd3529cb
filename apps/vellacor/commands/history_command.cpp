// vellacor history: one page of the key owner's skyboxes, with the service's filters.

#include <iomanip>
#include <ostream>

#include "apps/vellacor/commands/commands.hpp"
#include "apps/vellacor/commands/record_output.hpp"
#include "apps/vellacor/plain_text.hpp"
#include "sdk/skybox/json_writer.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "engine/core/string_utils.hpp"

namespace vellacor::cli {
namespace {

// Without --order the result is nullopt and the service's own order applies. Case does not matter,
// so DESC works like desc; any other text, an empty one included, is refused.
std::optional<SortOrder> OrderArgument(const ParsedArguments& arguments) {
    auto text = arguments.Value("order");
    if (!text) return std::nullopt;
    if (engine::EqualsIgnoreCase(*text, "asc")) return SortOrder::Asc;
    if (engine::EqualsIgnoreCase(*text, "desc")) return SortOrder::Desc;
    throw UsageError("--order needs asc or desc, not \"" + *text + "\"");
}

// One line per skybox: id, state, favourite mark, style and prompt.
void PrintLine(std::ostream& out, const SkyboxInfo& skybox) {
    const std::string state = engine::Lower(EnumName(skybox.Status()));
    // The width applies only to the next value, while left and right stay in force, so the
    // std::left set here also aligns the style below. Id 42 is padded with four spaces; a longer
    // value is not cut and shifts the columns after it.
    out << std::right << std::setw(6) << skybox.Id() << "  " << std::left << std::setw(10) << state << " "
        << (skybox.IsMyFavorite() ? "*" : " ") << "  ";
    // A skybox without a style name is shown by number, for example "style 7".
    std::string style = skybox.SkyboxStyleName().empty() ? "style " + std::to_string(skybox.SkyboxStyleId())
                                                          : skybox.SkyboxStyleName();
    // Both texts come from the service, so they pass through Printable. The prompt comes last
    // because its length is open.
    out << std::setw(24) << Printable(style) << " " << Printable(skybox.Prompt()) << "\n";
}

}  // namespace

ArgumentParser HistoryParser() {
    ArgumentParser parser("vellacor history [options]",
                          "Lists one page of your skyboxes (* marks favourites). Filters that are not\n"
                          "given are not sent, so the service's defaults apply.");
    parser.Option("limit", "N", "skyboxes per page")
        .Option("offset", "N", "the page to show, counted in pages of --limit from 0")
        .Option("order", "asc|desc", "oldest or newest first")
        .Option("query", "TEXT", "only skyboxes whose prompt or title contains TEXT")
        .Flag("likes", "only favourites")
        .Option("generated-by", "N", "only skyboxes made with the API key of this id")
        .Option("style", "ID", "only skyboxes of this style");
    GlobalOptions::Declare(parser);
    return parser;
}

int RunHistory(CliSession& session, const ParsedArguments& arguments) {
    SkyboxHistoryParameters parameters;
    // An option that was not given arrives as an empty optional, and setting that leaves the
    // filter out; the number options therefore need no test of their own.
    parameters.SetLimit(arguments.Int32("limit", 1));
    parameters.SetOffset(arguments.Int32("offset", 0));
    parameters.SetOrder(OrderArgument(arguments));
    if (auto query = arguments.Value("query")) parameters.SetQueryFilter(*query);
    // Set only when the flag is present: its absence means all skyboxes, not only those that are
    // no favourites.
    if (arguments.Has("likes")) parameters.SetFavoritesOnly(true);
    parameters.SetGeneratedBy(arguments.Int32("generated-by", 0));
    parameters.SetSkyboxStyleId(arguments.Int32("style", 1));

    auto page = session.Await(session.Endpoint().GetSkyboxHistoryAsync(parameters, session.Token()));
    std::ostream& out = session.Out();
    // The JSON form prints the whole page object and returns before the summary note.
    if (session.Options().json) {
        out << JsonText(page->ToJson()) << "\n";
        return kExitSuccess;
    }
    for (const auto& skybox : page->Items()) PrintLine(out, *skybox);
    // The count goes through Note, not into the listing, for example "20 shown of 57; more with
    // --offset".
    session.Note(std::to_string(page->Items().size()) + " shown of " + std::to_string(page->TotalCount()) +
                 (page->HasMore() ? "; more with --offset" : ""));
    return kExitSuccess;
}

}  // namespace vellacor::cli
