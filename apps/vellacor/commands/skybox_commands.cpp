// The commands on one skybox by its id: status, favorite, delete and cancel.

#include <ostream>

#include <nlohmann/json.hpp>

#include "apps/vellacor/commands/commands.hpp"
#include "apps/vellacor/plain_text.hpp"
#include "apps/vellacor/commands/record_output.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"

namespace vellacor::cli {
namespace {

// Shared by the four parsers below, so their usage lines and global options stay alike: "status"
// gives "vellacor status ID [options]". The ID declared here is the argument that each run
// function reads back through SkyboxIdArgument.
ArgumentParser IdParser(std::string name, std::string summary) {
    ArgumentParser parser("vellacor " + name + " ID [options]", std::move(summary));
    parser.Positional("ID", "the skybox's id (from generate or history)");
    GlobalOptions::Declare(parser);
    return parser;
}

// The JSON of an operation that has no record of its own to show.
void PrintOutcome(CliSession& session, std::int32_t id, std::string_view what, const std::string& text) {
    // Runs only after the awaited call has returned; an exception from Await leaves the command
    // before this, so a failed request never prints a success record.
    if (session.Options().json) {
        // `what` becomes the key of a true flag, so deleting skybox 12 gives the members "id": 12
        // and "deleted": true. The ordered type keeps the id first. Scripts may read these keys,
        // so a renamed key changes the output format.
        nlohmann::ordered_json json{{"id", id}, {std::string(what), true}};
        session.Out() << JsonText(json) << "\n";
    } else {
        session.Out() << text << "\n";
    }
}

}  // namespace

ArgumentParser StatusParser() {
    return IdParser("status", "Shows one skybox: its state, prompt, style and file addresses.");
}

int RunStatus(CliSession& session, const ParsedArguments& arguments) {
    const auto id = SkyboxIdArgument(arguments);
    // The ID is read before the request is built, and PrintSkybox settles between JSON and
    // summary, so no format test is needed here.
    auto skybox = session.Await(session.Endpoint().GetSkyboxInfoAsync(id, session.Token()));
    PrintSkybox(session, *skybox);
    return kExitSuccess;
}

ArgumentParser FavoriteParser() {
    return IdParser("favorite",
                    "Likes the skybox, or unlikes it when it is liked already; prints the record\n"
                    "with its new favourite mark.");
}

int RunFavorite(CliSession& session, const ParsedArguments& arguments) {
    const auto id = SkyboxIdArgument(arguments);
    // The call flips the mark instead of setting it, so running the command twice brings back the
    // former state. The record it returns decides the wording of the note.
    auto skybox = session.Await(session.Endpoint().ToggleFavoriteAsync(id, session.Token()));
    session.Note("skybox " + std::to_string(id) + (skybox->IsMyFavorite() ? " is now a favourite"
                                                                            : " is no longer a favourite"));
    PrintSkybox(session, *skybox);
    return kExitSuccess;
}

ArgumentParser DeleteParser() {
    return IdParser("delete", "Deletes the skybox from your history.");
}

int RunDelete(CliSession& session, const ParsedArguments& arguments) {
    const auto id = SkyboxIdArgument(arguments);
    // Nothing is kept from the awaited call, which is why the outcome is built from the id alone.
    session.Await(session.Endpoint().DeleteSkyboxAsync(id, session.Token()));
    PrintOutcome(session, id, "deleted", "deleted skybox " + std::to_string(id));
    return kExitSuccess;
}

ArgumentParser CancelParser() {
    return IdParser("cancel", "Cancels a generation that is still pending, dispatched or processing.");
}

int RunCancel(CliSession& session, const ParsedArguments& arguments) {
    const auto id = SkyboxIdArgument(arguments);
    // Same shape as RunDelete: wait first, then report under a key of its own, "cancelled".
    session.Await(session.Endpoint().CancelSkyboxGenerationAsync(id, session.Token()));
    PrintOutcome(session, id, "cancelled", "cancelled the generation of skybox " + std::to_string(id));
    return kExitSuccess;
}

}  // namespace vellacor::cli
