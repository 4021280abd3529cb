/*
 * Sorts a caught exception into a message on stderr and an exit status. ReportFailure checks for
 * an interrupt, then rethrows the stored exception so that its catch clauses can tell the kinds
 * apart. Key problems go through KeyProblem, which adds the lookup help, while other request
 * failures become one line from ShortFailure unless debugging is on. FailureJson works on the text
 * ReportFailure has already written, so it has to run second, and rethrows the same exception only
 * to find an HTTP status.
 */
#include "apps/vellacor/failure_report.hpp"

#include <iostream>

#include <nlohmann/json.hpp>

#include "apps/vellacor/cli_errors.hpp"
#include "apps/vellacor/plain_text.hpp"
#include "engine/async/cancellation_token.hpp"
#include "engine/core/application.hpp"
#include "sdk/client/rest_exception.hpp"
#include "sdk/client/vellacor_authentication.hpp"
#include "sdk/client/vellacor_configuration.hpp"
#include "sdk/client/vellacor_exception.hpp"
#include "sdk/client/vellacor_settings.hpp"
#include "sdk/skybox/json_serialization_options.hpp"

namespace vellacor::cli {
namespace {

// FailureJson strips this prefix again by looking for "vellacor" at the start and the first ": ",
// so a change of form here has to be made there too.
std::string Prefix(std::string_view command) {
    return command.empty() ? "vellacor: " : "vellacor " + std::string(command) + ": ";
}

// The service's own reason in a JSON error reply ({"error": ...} or {"message": ...}).
std::string ServiceReason(const RestResponse& response) {
    // An empty result means "no reason known"; callers test for it and then leave the reason out.
    // The text is returned raw, so callers pass it through Printable.
    if (!response.Body()) return {};
    // The last argument turns parse exceptions off: a body that is not JSON, such as an HTML error
    // page, gives a discarded value, which fails the object test below.
    auto json = nlohmann::json::parse(*response.Body(), nullptr, false);
    if (!json.is_object()) return {};
    for (const char* member : {"error", "message"}) {
        auto found = json.find(member);
        // "error" is tried first, but a member that is not a string is passed over: with an object
        // under "error" and "busy" under "message", the result is "busy".
        if (found != json.end() && found->is_string()) return found->get<std::string>();
    }
    return {};
}

// A failure's message as the user reads it: without --debug, only the reason, each line made
// safe for a terminal; the record dump that failed and aborted generations carry after it is
// for --debug.
std::string Brief(std::string_view what, bool debug) {
    if (debug) return PrintableLines(WithoutMarkup(what));
    // The dump is recognised by a line that begins with a brace, so "job failed\n{...}" is cut to
    // "job failed". A message without such a line is kept whole.
    if (const auto dump = what.find("\n{"); dump != std::string_view::npos) what = what.substr(0, dump);
    std::string text;
    // Lines are made printable one at a time and the breaks are put back by hand, so the breaks
    // themselves never go through Printable. "a\nb" takes two rounds; the round that finds no
    // further break takes the rest and ends the loop.
    for (std::size_t start = 0;;) {
        const auto end = what.find('\n', start);
        if (start > 0) text += '\n';
        text += Printable(what.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return WithoutMarkup(text);
}

// Returns the key status so that callers can report and return in one statement. `what` is written
// as it stands, so service text in it must be made printable beforehand.
int KeyProblem(std::string_view command, const std::string& what) {
    std::cerr << Prefix(command) << what << "\n\n" << KeyLookupHelp();
    return kExitKey;
}

}  // namespace

// The folders are looked up at the time of the call, so the user sees real paths. The order itself
// is fixed text and must be kept in step with the lookup whenever that changes.
std::string KeyLookupHelp() {
    // Normalising is purely textual and tidies the ".." that main() puts into the assets path:
    // "/opt/bin/../share" is shown as "/opt/share".
    const std::string assets = engine::Application::AssetsPath().lexically_normal().string();
    const std::string working = engine::Application::WorkingDirectory().string();
    const std::string home = engine::Application::HomeDirectory().string();
    std::string text = "API keys are looked for in this order; the first found is used:\n";
    text += "  1. a configuration asset \"*" + std::string(VellacorConfiguration::AssetSuffix) + "\" in " +
            assets + "\n";
    text += "  2. a file \"" + std::string(VellacorAuthentication::CONFIG_FILE) + "\" in " + working +
            " or a folder above it\n";
    text += "  3. a file \"" + std::string(VellacorAuthentication::CONFIG_FILE) + "\" in " + home +
            " or a folder above it\n";
    text += "  4. the environment variable " + std::string(VellacorAuthentication::VELLACOR_API_KEY) + ", else " +
            std::string(VellacorAuthentication::VELLA_COR_API_KEY) + "\n";
    text += "Set one with --api-key KEY, with `export VELLACOR_API_KEY=KEY`, or with a line\n"
            "\"VELLACOR_API_KEY=KEY\" (or the JSON {\"apiKey\": \"KEY\"}) in ~/.vellacor.\n";
    text += "Get a key at " + std::string(VellacorSettings::ApiKeySignUpUrl) + " (see " +
            std::string(VellacorSettings::AuthenticationDocumentationUrl) + ").\n";
    return text;
}

// "GET http://127.0.0.1:8080/api/v1/imagine/requests/5 failed: 404 Skybox 5 not found", without
// the query (it may be long) and with the service's own reason or the transport's error.
std::string ShortFailure(const RestResponse& response) {
    // Without a '?' the search gives npos and substr keeps the whole address.
    std::string address = response.Request().substr(0, response.Request().find('?'));
    std::string line = response.Method() + " " + Printable(address) + " failed: ";
    std::string error = response.Error().value_or("no answer");
    // Only the first line of the transport's error is kept, so the failure stays on one line.
    error = error.substr(0, error.find('\n'));
    // The order of the tests matters: a code of zero or less means no HTTP status arrived, so only
    // the transport's error can be shown. Codes below 400 come next, and the service's reason is
    // read only for what remains.
    if (response.Code() <= 0) return line + Printable(error);
    if (response.Code() < 400) {
        // The answer began and was not taken whole: cut short, too large or too slow.
        return line + "the answer (" + std::to_string(response.Code()) + ") was not taken whole: " + Printable(error);
    }
    line += std::to_string(response.Code());
    if (auto reason = ServiceReason(response); !reason.empty()) line += " " + Printable(reason);
    return line;
}

// `error` must hold an exception, since rethrowing a null pointer is undefined. main() passes the
// current one from inside its catch block.
std::string FailureJson(const std::exception_ptr& error, std::string_view report, int exitStatus) {
    std::string text(report);
    if (text.starts_with("vellacor")) {
        if (const auto colon = text.find(": "); colon != std::string::npos) text.erase(0, colon + 2);
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    nlohmann::ordered_json json{{"error", text}, {"exit_status", exitStatus}};
    try {
        // Rethrowing is how the type behind an exception_ptr is found. Other types fall into the
        // empty catch-all, so the record is still returned, just without "http_status".
        std::rethrow_exception(error);
    } catch (const RestException& rest) {
        if (rest.RestResponse().Code() > 0) json["http_status"] = rest.RestResponse().Code();
    } catch (...) {
    }
    return JsonText(json);
}

int ReportFailure(const std::exception_ptr& error, std::string_view command, bool interrupted,
                  bool usedKeyOption, bool debug) {
    const std::string prefix = Prefix(command);
    // After Ctrl-C, whatever the operation ended with (a cancellation, or a request aborted under
    // it) is the interruption.
    if (interrupted) {
        std::cerr << prefix << "cancelled\n";
        return kExitInterrupted;
    }
    try {
        // Clauses are tried from top to bottom, so std::exception has to stay below the specific
        // types: it would take any of them that derive from it, and their own message and status
        // would be lost.
        std::rethrow_exception(error);
    } catch (const UsageError& usage) {
        // The command and the space after it are written only when there is a command, giving
        // "(see vellacor status --help)" or "(see vellacor --help)".
        std::cerr << prefix << usage.what() << "\n(see vellacor " << (command.empty() ? "" : command)
                  << (command.empty() ? "" : " ") << "--help)\n";
        return kExitUsage;
    } catch (const engine::OperationCanceledError& cancelled) {
        // The service aborted the job: its reason is in the message.
        std::cerr << prefix << Brief(cancelled.what(), debug) << "\n";
        // A cancellation gets the ordinary failure status here, because one caused by Ctrl-C has
        // already returned above.
        return kExitFailure;
    } catch (const RestException& rest) {
        const RestResponse& response = rest.RestResponse();
        // Handled ahead of the general report because a rejected key has its own exit status and
        // needs the lookup help.
        if (response.Code() == 403) {
            std::string what = "the service at " + Printable(response.Request().substr(0, response.Request().find("/api/"))) +
                               " rejected the API key " +
                               (usedKeyOption ? "given with --api-key" : "found by the key lookup") + " (403)";
            if (auto reason = ServiceReason(response); !reason.empty()) what += ": " + Printable(reason);
            what += "\nCheck that the key is right and belongs to this service.";
            return KeyProblem(command, what);
        }
        std::cerr << prefix << (debug ? PrintableLines(WithoutMarkup(rest.what())) : ShortFailure(response)) << "\n";
        // These hints follow the failure line with or without --debug and leave the exit status
        // alone.
        if (response.Code() == 429) std::cerr << "The key's rate limit is used up; try again in a minute.\n";
        if (response.Code() <= 0) {
            std::cerr << "The service could not be reached; check --service or $VELLACOR_SERVICE_URL.\n";
        }
        return kExitFailure;
    } catch (const AuthenticationException& authentication) {
        // "Missing Authentication for VellacorClient", or a key record whose key is blank.
        std::string what = authentication.what();
        // Only the missing-key message is reworded; any other authentication text is passed on as
        // it is.
        return KeyProblem(command, what.starts_with("Missing Authentication") ? "no API key found" : what);
    } catch (const InvalidCredentialException& credential) {
        // A source that is there but holds no usable key ("apiKey").
        return KeyProblem(command, "a key source holds no usable API key (" + std::string(credential.what()) +
                                       "): a blank key, or a .vellacor file without a VELLACOR_API_KEY line");
    } catch (const JsonReadError& json) {
        std::cerr << prefix << "the service's reply could not be read: " << PrintableLines(json.what()) << "\n";
        return kExitFailure;
    } catch (const std::exception& other) {
        std::cerr << prefix << Brief(other.what(), debug) << "\n";
        return kExitFailure;
    } catch (...) {
        // Reached by thrown values not derived from std::exception, which have no what() to show.
        std::cerr << prefix << "failed with an unknown error\n";
        return kExitFailure;
    }
}

}  // namespace vellacor::cli
