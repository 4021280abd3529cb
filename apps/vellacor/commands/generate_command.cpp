// vellacor generate: one skybox from a prompt and a style, with progress while the job runs; the
// panorama, the depth map and the requested exports are saved into --out.

#include <array>
#include <fstream>
#include <ostream>

#include "apps/vellacor/commands/commands.hpp"
#include "apps/vellacor/commands/record_output.hpp"
#include "apps/vellacor/plain_text.hpp"
#include "engine/async/delay.hpp"
#include "engine/core/string_utils.hpp"
#include "sdk/client/rest_exception.hpp"
#include "sdk/client/vellacor_exception.hpp"
#include "sdk/skybox/default_export_options.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"

namespace vellacor::cli {
namespace {

// The style with `id` from the catalogue of either model; its model decides the control model.
engine::Task<SkyboxStylePtr> FindStyleAsync(SkyboxEndpoint* endpoint, std::int32_t id,
                                            engine::CancellationToken token) {
    // Model3 is asked first, so its entry wins if both catalogues hold the id, and Model2's
    // catalogue is fetched only when the first search finds nothing.
    static constexpr std::array<SkyboxModel, 2> kModels{SkyboxModel::Model3, SkyboxModel::Model2};
    for (SkyboxModel model : kModels) {
        auto styles = co_await endpoint->GetSkyboxStylesMenuAsync(model, token);
        if (auto found = FindStyle(styles, {.id = id})) co_return found;
    }
    // Null tells RunGenerate that neither catalogue knows the id; it turns that into a usage
    // error.
    co_return nullptr;
}

// Supplies the list in ExportOptions' error message. The separator is left out while the string is
// still empty, so keys a and b give "a, b".
std::string ExportKeys() {
    std::string keys;
    for (const auto& option : DefaultExportOptions::All()) {
        keys += (keys.empty() ? "" : ", ") + option.Key();
    }
    return keys;
}

// Keeps the options in command-line order, repeats included; FilesToSave drops the repeats when
// saving. It throws at the first unknown type, and both commands call it before they contact the
// service.
std::vector<SkyboxExportOption> ExportOptions(const ParsedArguments& arguments) {
    std::vector<SkyboxExportOption> options;
    for (const auto& text : arguments.Values("export")) {
        const SkyboxExportOption* option = DefaultExportOptions::Find(text);
        if (!option) {
            throw UsageError("--export \"" + text + "\" is not an export type; use one of " + ExportKeys() +
                             " (or its number 1 to 10)");
        }
        options.push_back(*option);
    }
    return options;
}

// The regular-file test comes before the open because on some systems opening a folder succeeds
// and only reading from it fails. With the error_code overload a failed lookup returns false
// instead of throwing, so a missing path ends in the same UsageError.
std::unique_ptr<std::istream> OpenControlImage(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw UsageError("--control-image \"" + path.string() + "\" is not a file");
    }
    // Binary mode keeps the image bytes as they are; text mode would translate line endings on
    // Windows.
    auto stream = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*stream) throw UsageError("--control-image \"" + path.string() + "\" cannot be read");
    return stream;
}

// The files to save: the panorama, the depth map, then each requested export.
std::vector<std::pair<std::string, std::string>> FilesToSave(const SkyboxInfo& skybox,
                                                             const std::vector<SkyboxExportOption>& exports,
                                                             CliSession& session, int& missing) {
    std::vector<std::pair<std::string, std::string>> files;
    // The first entry with a given key or URL wins and later ones are dropped without a message,
    // so an export given twice, or one whose URL is already listed as the panorama, is saved once.
    // An empty URL adds nothing.
    auto add = [&files](const std::string& key, const std::string& url) {
        if (url.empty()) return;
        for (const auto& file : files) {
            if (file.first == key || file.second == url) return;
        }
        files.emplace_back(key, url);
    };
    // The service paints the panorama as a JPEG.
    add(DefaultExportOptions::Equirectangular_JPG().Key(), skybox.MainTextureUrl());
    // A skybox without a depth map has an empty URL here and is passed over; unlike a requested
    // export it does not count as missing.
    add(DefaultExportOptions::DepthMap_PNG().Key(), skybox.DepthTextureUrl());
    for (const auto& option : exports) {
        auto found = skybox.Exports().find(option.Key());
        // An entry with an empty URL is treated like no entry at all.
        if (found == skybox.Exports().end() || found->second.empty()) {
            session.Progress().WriteLine("vellacor: error: the service made no " + option.Name() +
                                         " export (" + option.Key() + "); it is not saved" +
                                         (option.Key().starts_with("video-")
                                              ? " (videos need a service with a video encoder)"
                                              : ""));
            // Counted rather than thrown, so the remaining files are still saved and the record
            // printed before the command returns kExitFailure.
            ++missing;
            continue;
        }
        add(found->first, found->second);
    }
    return files;
}

// Text lengths as the service limits them: in UTF-16 code units (a character outside the Basic
// Multilingual Plane, such as most emoji, counts twice).
std::size_t Utf16Length(std::string_view utf8) {
    // Each character is counted at its lead byte: one unit for sequences of up to three bytes, two
    // for a four-byte one, which UTF-16 writes as a surrogate pair. The bytes C3 A9 give 1, and F0
    // 9F 98 80 give 2.
    std::size_t units = 0;
    // The bytes must be unsigned: where char is signed, a lead byte such as 0xF0 would be negative
    // and the comparison with 0xF0 below would never hold.
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

// The style's limits, checked before anything is sent, as the app's screen checks them.
void CheckLengths(const SkyboxStyle& style, const std::string& prompt, const std::string& negative) {
    auto check = [&](std::string_view what, const std::string& text, std::optional<std::int32_t> limit) {
        // An absent, zero or negative limit means the text is not checked. The cast below
        // therefore sees only positive values and cannot wrap.
        if (!limit || *limit <= 0) return;
        const auto length = Utf16Length(text);
        // A text exactly at the limit passes: with a limit of 600, 600 units are accepted and 601
        // are refused.
        if (length > static_cast<std::size_t>(*limit)) {
            throw UsageError(std::string(what) + " is " + std::to_string(length) + " characters long; style " +
                             std::to_string(style.Id()) + " (" + style.Name() + ") takes at most " +
                             std::to_string(*limit));
        }
    };
    check("PROMPT", prompt, style.MaxChar());
    check("--negative", negative, style.NegativeTextMaxChar());
}

// Saves the panorama, the depth map and the requested exports of `skybox` into `out`; every
// target is checked before anything is written.
std::vector<SavedFile> SaveFiles(CliSession& session, const SkyboxInfoPtr& skybox,
                                 const std::vector<SkyboxExportOption>& exports, const std::filesystem::path& out,
                                 bool force, int& missing) {
    // This list and targets run in parallel: targets[i] is the path for files[i], so neither may
    // be reordered or filtered alone.
    const auto files = FilesToSave(*skybox, exports, session, missing);
    std::vector<std::filesystem::path> targets;
    // SaveTarget throws when a file exists and force is off. Resolving all targets in a loop of
    // their own means that a clash on the last file stops the run before the first download.
    for (const auto& [key, url] : files) targets.push_back(SaveTarget(*skybox, key, url, out, force));
    std::vector<SavedFile> saved;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The files are fetched one after another, so if one fails, those saved before it stay in
        // the folder.
        auto path = session.Await(SaveExportAsync(skybox, files[i].first, files[i].second, targets[i],
                                                  session.Options().debug, session.Token()));
        session.Note("saved " + files[i].first + ": " + Printable(path.string()));
        saved.push_back({files[i].first, path});
    }
    return saved;
}

// --out, made ready; the run's downloads then stay out of the shared cache.
std::optional<std::filesystem::path> OutFolder(CliSession& session, const ParsedArguments& arguments) {
    auto folder = arguments.Value("out");
    // No value means that nothing is to be saved; both commands skip SaveFiles then.
    if (!folder) return std::nullopt;
    // Creates the folder or throws UsageError. RunGenerate gets here before it starts a job, so an
    // unusable folder does not cost a generation.
    PrepareOutputFolder(*folder);
    session.UsePrivateCache();
    return std::filesystem::path(*folder);
}

// How to go on with a job when this process gave up on it (the service may still be painting).
std::string PickUpHint(std::int32_t id, const ParsedArguments& arguments) {
    // Carries over the saving options so that the later run asks for the same files: id 42 with
    // --export hdri-hdr and --out sky gives `vellacor wait 42 --export hdri-hdr --out sky`.
    std::string command = "vellacor wait " + std::to_string(id);
    for (const auto& key : arguments.Values("export")) command += " --export " + key;
    if (auto out = arguments.Value("out")) command += " --out " + *out;
    return "vellacor generate: skybox " + std::to_string(id) + " may still be running on the service; `" +
           command + "` picks it up again";
}

// --export, --out and --force, as generate and wait take them.
void DeclareSaving(ArgumentParser& parser) {
    // Both parsers declare these through one function because ExportOptions, OutFolder and
    // SaveFiles serve both commands and depend on the same names.
    parser
        .Option("export", "KEY",
                "also export to this type: a key such as hdri-hdr, or its number\n(`vellacor export --help` lists them)",
                true)
        .Option("out", "DIR", "save the files into this folder (created when missing)")
        .Flag("force", "replace files of the same names in --out");
}

}  // namespace

ArgumentParser GenerateParser() {
    ArgumentParser parser(
        "vellacor generate PROMPT --style ID [options]",
        "Generates a skybox and waits for it, showing its state, queue position and elapsed\n"
        "time on stderr. When it is complete the record is printed and, with --out, the\n"
        "panorama, the depth map and every --export are saved there. Ctrl-C cancels the\n"
        "generation on the service (exit status 130).");
    // RunGenerate reads each of these back by the same spelling, so a name changed here must be
    // changed there too.
    parser.Positional("PROMPT", "what the world should look like (quote it)")
        .Option("style", "ID", "the style, from `vellacor styles` (either model)")
        .Option("negative", "TEXT", "what the world should not have")
        .Option("seed", "N", "the seed, for a repeatable result")
        .Flag("enhance", "let the service enhance the prompt")
        .Option("remix", "ID", "remix the skybox with this id")
        .Option("control-image", "FILE", "a PNG that steers the composition")
        .Flag("hq-depth", "ask for a high-quality depth map");
    DeclareSaving(parser);
    GlobalOptions::Declare(parser);
    return parser;
}

// The order matters: arguments are checked first, then the output folder, then the style and its
// length limits, and the job is created last, so that wrong input is refused before the service
// starts painting.
int RunGenerate(CliSession& session, const ParsedArguments& arguments) {
    const std::string prompt = arguments.Positionals().at(0);
    if (engine::IsBlank(prompt)) {
        throw UsageError("PROMPT is empty; describe the world to generate");
    }
    auto styleId = arguments.Int32("style", 1);
    if (!styleId) throw UsageError("--style ID is required; `vellacor styles` lists the styles");
    const auto seed = arguments.Int32("seed");
    const auto remix = arguments.Int32("remix", 1);
    // A flag that is absent becomes nullopt, not false, so the request can tell "not asked for"
    // from "switched off". The same holds for hq-depth.
    const std::optional<bool> enhance = arguments.Has("enhance") ? std::optional<bool>(true) : std::nullopt;
    const std::optional<bool> hqDepth = arguments.Has("hq-depth") ? std::optional<bool>(true) : std::nullopt;
    const std::string negative = arguments.Value("negative").value_or("");
    const auto exports = ExportOptions(arguments);
    // Stays null without --control-image, and that decides which request constructor is used
    // below.
    std::unique_ptr<std::istream> controlImage;
    std::string controlImageName;
    if (auto file = arguments.Value("control-image")) {
        controlImage = OpenControlImage(*file);
        // Only the last path component is passed on: /tmp/art/guide.png is named guide.png in the
        // request.
        controlImageName = std::filesystem::path(*file).filename().string();
    }
    const auto out = OutFolder(session, arguments);

    SkyboxEndpoint& endpoint = session.Endpoint();
    // The coroutine borrows the endpoint through a raw pointer, so the endpoint has to outlive
    // this Await.
    SkyboxStylePtr style = session.Await(FindStyleAsync(&endpoint, *styleId, session.Token()));
    if (!style) {
        throw UsageError("style " + std::to_string(*styleId) +
                         " is in the catalogue of neither model; `vellacor styles` lists the styles");
    }
    // The limits belong to the style, so this check has to wait until the catalogue lookup has
    // found it.
    CheckLengths(*style, prompt, negative);

    // Left empty until the right constructor is known; the stream, if there is one, is handed over
    // to the request.
    std::optional<SkyboxRequest> request;
    if (controlImage) {
        request.emplace(style, prompt, std::move(controlImage), controlImageName, negative, enhance, seed,
                        remix, hqDepth);
    } else {
        request.emplace(style, prompt, negative, enhance, seed, remix, hqDepth);
    }

    // Zero means that no progress report has arrived yet. The callback stores the job's id here so
    // that the catch block can name the job even though no result was returned.
    std::int32_t created = 0;
    // The callback holds session and created by reference, so it must not be called after this
    // function has returned.
    auto progress = std::make_shared<ImmediateProgress<SkyboxInfoPtr>>([&session, &created](const SkyboxInfoPtr& skybox) {
        created = skybox->Id();
        session.Progress().Update(SkyboxStateLine(*skybox));
    });
    session.Progress().Start();
    SkyboxInfoPtr skybox;
    try {
        // The request is moved out here and must not be used again afterwards.
        skybox = session.Await(endpoint.GenerateSkyboxAsync(std::move(*request), exports, progress,
                                                            session.Options().pollingInterval, session.Token()));
    } catch (const RestException&) {
        // The service was not reached for a while (the job was not refused): it may be painting on.
        session.Progress().Finish();
        // The hint needs a known id, and it is left out after Ctrl-C because that cancels the
        // generation, leaving nothing to wait for.
        if (created != 0 && !session.Interrupted()) session.Progress().WriteLine(PickUpHint(created, arguments));
        throw;
    }
    session.Progress().Finish();

    std::vector<SavedFile> saved;
    int missing = 0;
    // Without --out the exports are still requested and appear in the printed record, but missing
    // stays 0 because only FilesToSave counts.
    if (out) saved = SaveFiles(session, skybox, exports, *out, arguments.Has("force"), missing);
    PrintSkybox(session, *skybox, saved);
    return missing == 0 ? kExitSuccess : kExitFailure;
}

ArgumentParser WaitParser() {
    ArgumentParser parser(
        "vellacor wait ID [--export KEY]... [--out DIR] [options]",
        "Waits for a generation that is already running (one that `vellacor generate` gave\n"
        "up on, say), showing its state on stderr. When it is complete the record is printed\n"
        "and, with --out, the panorama, the depth map and every --export are saved there,\n"
        "as `vellacor generate` does. A job that ended in error or was aborted exits 1.");
    parser.Positional("ID", "the skybox's id");
    DeclareSaving(parser);
    GlobalOptions::Declare(parser);
    return parser;
}

// Joins a job by its id alone, so it needs no style and no request; from the saving step on it
// behaves as RunGenerate does.
int RunWait(CliSession& session, const ParsedArguments& arguments) {
    const auto id = SkyboxIdArgument(arguments);
    const auto exports = ExportOptions(arguments);
    const auto out = OutFolder(session, arguments);
    SkyboxEndpoint& endpoint = session.Endpoint();

    session.Progress().Start();
    // The first read comes before the loop, so a job that is already finished goes on without a
    // delay.
    SkyboxInfoPtr skybox = session.Await(endpoint.GetSkyboxInfoAsync(id, session.Token()));
    session.Progress().Update(SkyboxStateLine(*skybox));
    while (IsRunning(skybox->Status())) {
        // Waits before each further read to space out the requests; the token lets a cancellation
        // end the pause as well.
        session.Await(engine::Delay(SkyboxEndpoint::PollingDelay(session.Options().pollingInterval), session.Token()));
        skybox = session.Await(endpoint.GetSkyboxInfoAsync(id, session.Token()));
        session.Progress().Update(SkyboxStateLine(*skybox));
    }
    // The loop ends only on a status that is no longer running. Anything but Complete stops here,
    // before an export is requested for a skybox that was not finished.
    if (skybox->Status() != Status::Complete) {
        session.Progress().Finish();
        // An empty message adds nothing, so the text does not end in a dangling colon.
        std::string reason = skybox->ErrorMessage().empty() ? "" : ": " + skybox->ErrorMessage();
        throw VellacorException("skybox " + std::to_string(id) + " ended with status " +
                                engine::Lower(EnumName(skybox->Status())) + reason);
    }
    for (const auto& option : exports) {
        // Each export gets its own callback because the state line names the option; name and id
        // are copied into it, while session is held by reference.
        auto exportProgress = std::make_shared<ImmediateProgress<std::shared_ptr<SkyboxExportRequest>>>(
            [&session, name = option.Name(), id](const std::shared_ptr<SkyboxExportRequest>& job) {
                session.Progress().Update(ExportStateLine(*job, name, id));
            });
        // The returned record replaces skybox, so the next export starts from the newest one and
        // FilesToSave later looks up the URLs in the last.
        skybox = session.Await(endpoint.ExportSkyboxAsync(skybox, option, exportProgress,
                                                          session.Options().pollingInterval, session.Token()));
    }
    session.Progress().Finish();

    std::vector<SavedFile> saved;
    int missing = 0;
    if (out) saved = SaveFiles(session, skybox, exports, *out, arguments.Has("force"), missing);
    PrintSkybox(session, *skybox, saved);
    return missing == 0 ? kExitSuccess : kExitFailure;
}

}  // namespace vellacor::cli
