// The API key goes nowhere but the request header and the service's key digest. The three
// programs run one full flow with a distinctive key: skybox-service on a database file, the CLI
// with --debug (generate, status, history, export, download, and a rejected key), and the app
// headless generating a world from a script, with the right key and a rejected one, and on its
// embedded service with that service's development key. Everything
// they print and every file they leave (database, painted files, download caches, --out folders,
// dumps, screenshots, temporary folders) is searched for the key as it is and in the encodings
// it could travel in.

#include <openssl/evp.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using support::ChildProcess;

// Letters no other text holds, and the characters URL and JSON escaping change.
constexpr const char* kCore = "Vq7S3CR3TzX9";
const std::string kKey = std::string("sk-") + kCore + "/key+with=odd&chars\"and\\back-5e1f";
// A key the service does not know, for the refusals; it holds the core too.
const std::string kWrongKey = std::string("sk-") + kCore + "-not-this-one";

std::string UrlEscaped(const std::string& text, bool upperHex) {
    const char* hex = upperHex ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string JsonEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string Base64(const std::string& text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string Sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return Hex(digest, length);
}

// The forms of a key that count as a leak, each with its name.
std::vector<std::pair<std::string, std::string>> Encodings(const std::string& key) {
    std::vector<std::pair<std::string, std::string>> forms{
        {"the key's core", kCore},
        {"the key", key},
        {"URL-escaped", UrlEscaped(key, true)},
        {"URL-escaped (lower-case hex)", UrlEscaped(key, false)},
        {"JSON-escaped", JsonEscaped(key)},
        {"hex", Hex(reinterpret_cast<const unsigned char*>(key.data()), key.size())},
    };
    // Base64 of the key wherever it starts in the encoded text: the three alignments, each
    // without the characters its neighbours change.
    for (std::size_t shift = 0; shift < 3; ++shift) {
        auto encoded = Base64(std::string(shift, 'x') + key);
        const std::size_t skip = shift == 0 ? 0 : (shift == 1 ? 2 : 3);
        forms.push_back({"base64 (shift " + std::to_string(shift) + ")", encoded.substr(skip, encoded.size() - skip - 4)});
    }
    return forms;
}

// Where in `text` a form of `key` appears ("" when none does).
std::string Leak(const std::string& text, const std::string& key) {
    for (const auto& [name, form] : Encodings(key)) {
        if (text.find(form) != std::string::npos) return name;
    }
    return {};
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SecretsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = temp.Path();
        for (const char* name : {"home", "work", "tmp", "cache", "xdg-cache", "config", "out", "service"}) {
            std::filesystem::create_directories(root / name);
        }
    }

    // The environment of every program: folders of the test's own, nothing of the machine's.
    std::vector<std::string> Environment(std::vector<std::string> more = {}) const {
        std::vector<std::string> environment{
            "HOME=" + (root / "home").string(),           "TMPDIR=" + (root / "tmp").string(),
            "VELLACOR_CACHE_DIR=" + (root / "cache").string(), "XDG_CACHE_HOME=" + (root / "xdg-cache").string(),
            "XDG_CONFIG_HOME=" + (root / "config").string(), "XDG_DATA_HOME=" + (root / "data").string(),
            "SDL_AUDIODRIVER=dummy",
            "VELLACOR_TEST=1"};
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "VELLACOR_ASSETS_DIR"}) {
            if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
        }
        environment.insert(environment.end(), more.begin(), more.end());
        return environment;
    }

    // Runs a program to its end; keeps what it printed for the search.
    int Run(const std::string& program, const std::vector<std::string>& arguments, std::vector<std::string> environment = {}) {
        ChildProcess child(program, arguments, Environment(std::move(environment)), (root / "work").string());
        const int status = child.Wait(std::chrono::seconds(180));
        outputs.push_back({program + " " + arguments.front() + "...: stdout", child.Stdout()});
        outputs.push_back({program + " " + arguments.front() + "...: stderr", child.Stderr()});
        lastOutput = child.Stdout();
        lastError = child.Stderr();
        return status;
    }

    int Cli(std::vector<std::string> arguments, const std::string& key = kKey) {
        arguments.insert(arguments.begin(), {"--debug", "--service", serviceUrl, "--polling-interval", "0.02"});
        return Run(VELLACOR_CLI_PATH, arguments, {"VELLACOR_API_KEY=" + key});
    }

    // The app on `steps`, with `key` given by --api-key, or (`keyOption` false) found by the key
    // lookup in the environment.
    int App(const std::string& steps, const std::string& key, bool keyOption = true) {
        std::ofstream(root / "work" / "steps.script") << steps;
        std::vector<std::string> arguments{"--generator", "--headless", "--size", "640x480", "--service", serviceUrl,
                                           "--script", "steps.script"};
        if (keyOption) arguments.insert(arguments.end(), {"--api-key", key});
        return Run(VELLACOR_APP_PATH, arguments, keyOption ? std::vector<std::string>{} : std::vector{"VELLACOR_API_KEY=" + key});
    }

    support::TempFolder temp{"secrets-test"};
    std::filesystem::path root;
    std::string serviceUrl;
    std::vector<std::pair<std::string, std::string>> outputs;  // (whose, text)
    std::string lastOutput, lastError;
};

TEST(SecretsSearchTest, EveryEncodingOfTheKeyIsFound) {
    for (const auto& [name, form] : Encodings(kKey)) {
        EXPECT_EQ(Leak("before " + form + " after", kKey).empty(), false) << name;
    }
    EXPECT_EQ(Leak("x-api-key: " + Base64("x-api-key: " + kKey), kKey).substr(0, 6), "base64");
    EXPECT_EQ(Leak("an ordinary log line", kKey), "");
}

TEST_F(SecretsTest, NoProgramWritesOrPrintsTheKey) {
    ChildProcess service(SKYBOX_SERVICE_PATH,
                         {"--port", "0", "--db", (root / "service" / "skybox.db").string(), "--api-key", kKey,
                          "--stage-seconds", "0", "--image-width", "256"},
                         Environment(), (root / "work").string());
    const std::string listening = "listening on ";
    ASSERT_TRUE(service.ReadUntil([&] { return service.Stdout().find('\n') != std::string::npos; },
                                  std::chrono::seconds(60)))
        << service.Stderr();
    ASSERT_EQ(service.Stdout().rfind(listening, 0), 0u) << service.Stdout();
    serviceUrl = service.Stdout().substr(listening.size(), service.Stdout().find('\n') - listening.size());

    // The CLI: a whole generation with its files, the record, the history, an export, a download.
    ASSERT_EQ(Cli({"--json", "generate", "sunset over the ocean", "--style", "101", "--out", (root / "out").string()}), 0)
        << lastError;
    const auto record = nlohmann::json::parse(lastOutput, nullptr, false);
    ASSERT_TRUE(record.is_object()) << lastOutput;
    const std::string id = std::to_string(record["id"].get<long long>());
    const std::string fileUrl = record["file_url"];
    ASSERT_EQ(Cli({"status", id}), 0) << lastError;
    ASSERT_EQ(Cli({"history"}), 0) << lastError;
    ASSERT_EQ(Cli({"export", id, "--type", "cube-map-default-png", "--out", (root / "out").string()}), 0) << lastError;
    ASSERT_EQ(Cli({"download", fileUrl}), 0) << lastError;
    ASSERT_EQ(Cli({"download", fileUrl, "--dest", (root / "out" / "again.jpg").string()}), 0) << lastError;
    // Refusals: the key given on the command line and by the environment, both wrong.
    EXPECT_NE(Cli({"--api-key", kWrongKey, "status", id}, kWrongKey), 0);
    EXPECT_NE(Cli({"history"}, kWrongKey), 0);
    EXPECT_NE(Cli({"generate", "night city", "--style", "101"}, kWrongKey), 0);

    // The app: a world generated through the screen, and a key the service refuses.
    ASSERT_EQ(App("wait-state Ready 60\n"
                  "type PromptInput snowy forest at dawn\n"
                  "tap GenerateButton\n"
                  "wait-visible StylePickerPanel 5\n"
                  "tap-text Anime Sky\n"
                  "tap GenerateButton\n"
                  "wait-state Generating 10\n"
                  "wait-state Ready 60\n"
                  "frames 5\n"
                  "dump-ui world.json\n"
                  "screenshot world.png\n",
                  kKey),
              0)
        << lastError;
    ASSERT_EQ(App("wait 2\ndump-ui refused.json\n", kWrongKey, false), 0) << lastError;
    EXPECT_NE(ReadFile(root / "work" / "refused.json").find("NeedApiKey"), std::string::npos);

    // The app on its embedded service, whose development key its database keeps in clear, and
    // nothing else does. The database is its owner's alone.
    std::ofstream(root / "work" / "embedded.script") << "wait-state Ready 60\ndump-ui embedded.json\n";
    ASSERT_EQ(Run(VELLACOR_APP_PATH, {"--generator", "--headless", "--size", "640x480", "--script", "embedded.script"}), 0)
        << lastError;
    // the app keeps its embedded service's history in its data folder
    const auto embeddedDatabase = root / "data" / "vellacor" / "embedded-service" / "service.sqlite";
    ASSERT_EQ(Run(SKYBOX_SERVICE_PATH, {"--show-dev-key", embeddedDatabase.string()}), 0) << lastError;
    const std::string developmentKey = lastOutput.substr(0, lastOutput.find('\n'));
    ASSERT_EQ(developmentKey.rfind("dev-", 0), 0u) << lastOutput;
    outputs.pop_back();  // --show-dev-key prints it, as asked
    outputs.pop_back();
    EXPECT_EQ(std::filesystem::status(embeddedDatabase).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(std::chrono::seconds(60)), 0) << service.Stderr();
    outputs.push_back({"skybox-service stdout", service.Stdout()});
    outputs.push_back({"skybox-service stderr", service.Stderr()});

    for (const auto& [whose, text] : outputs) {
        for (const auto& key : {kKey, kWrongKey, developmentKey}) {
            EXPECT_EQ(Leak(text, key), "") << whose << ":\n" << text;
        }
    }
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const auto bytes = ReadFile(entry.path());
        const bool embeddedServiceDatabase = entry.path().string().starts_with(embeddedDatabase.string());
        for (const auto& key : {kKey, kWrongKey, developmentKey}) {
            if (key == developmentKey && embeddedServiceDatabase) continue;
            EXPECT_EQ(Leak(bytes, key), "") << entry.path();
        }
    }
    // The flow left what it should: pictures, caches, exports, the database with the digest.
    EXPECT_GE(files, 10);
    EXPECT_FALSE(std::filesystem::is_empty(root / "cache"));
    EXPECT_FALSE(std::filesystem::is_empty(root / "out"));
    EXPECT_TRUE(std::filesystem::exists(root / "work" / "world.png"));
    EXPECT_NE(ReadFile(root / "service" / "skybox.db").find(Sha256Hex(kKey)), std::string::npos);
}

}  // namespace
