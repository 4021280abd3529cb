#include "service/skybox_service.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <regex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/io/md5.hpp"
#include "service/house_ads.hpp"
#include "service/job_runner.hpp"
#include "service/panorama_painter.hpp"
#include "service/prompt_text.hpp"
#include "service/rate_limiter.hpp"
#include "service/request_body.hpp"
#include "service/record_json.hpp"
#include "service/file_store.hpp"
#include "service/service_store.hpp"
#include "service/style_catalogue.hpp"
#include "engine/core/string_utils.hpp"

namespace service {
namespace {

constexpr std::size_t kMaxBody = 32u * 1024u * 1024u;
// Bodies of the routes that take small JSON documents (an export request, a test hook).
constexpr std::size_t kMaxSmallBody = 64u * 1024u;
constexpr std::size_t kMaxTipsBody = 1024u * 1024u;
constexpr std::size_t kMaxJsonDepth = 32;
// Threads serving connections: a connection that sends nothing holds one for the read
// time-out, so the pool is sized for many such connections beside the ordinary clients.
constexpr std::size_t kServerThreads = 256;

// A request the service refuses with 400 and this text.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A skybox, export or file that does not exist for this caller: 404 with this text.
struct NotFound : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void SendJson(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    // Refusals quote what the client sent, which need not be UTF-8: such bytes become U+FFFD
    // rather than failing the reply.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void SendError(httplib::Response& res, int status, const std::string& message) {
    SendJson(res, status, nlohmann::json{{"error", message}});
}

std::string Sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return engine::ToHex(std::span<const std::uint8_t>(digest, length));
}

std::optional<std::int64_t> ParseInteger(const std::string& text) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

std::int64_t RequireInteger(const std::string& name, const std::string& text, std::int64_t low,
                            std::int64_t high) {
    auto value = ParseInteger(text);
    if (!value || *value < low || *value > high) {
        throw BadRequest("\"" + name + "\" must be a whole number from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", not \"" + text + "\"");
    }
    return *value;
}

bool RequireBool(const std::string& name, const std::string& text) {
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    throw BadRequest("\"" + name + "\" must be true or false, not \"" + text + "\"");
}

std::string ContentTypeOf(const std::string& name) {
    auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : engine::Lower(name.substr(dot + 1));
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "png") return "image/png";
    if (ext == "zip") return "application/zip";
    if (ext == "hdr") return "image/vnd.radiance";
    if (ext == "exr") return "image/x-exr";
    if (ext == "mp4") return "video/mp4";
    return "application/octet-stream";
}

// Names the service itself gives its files: letters, digits, '-', '_' and '.', not starting
// with a dot. Anything else cannot name one of them and is refused before touching the disk.
bool IsServedFileName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    for (char c : name) {
        bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    return name.find("..") == std::string::npos;
}

// Whether binding an IPv4 `host`:`port` fails because something listens there already.
bool PortInUse(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (port <= 0 || inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return false;
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) return false;
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const bool inUse = bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
    close(sock);
    return inUse;
}

double Linear(double srgb) {
    srgb /= 255.0;
    return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

const std::vector<std::string> kDefaultTips{
    "<p>Name a time of day: <b>sunset</b>, <b>dawn</b> or <b>night</b> changes the whole sky.</p>",
    "<p>Add <b>ocean</b> or <b>lake</b> to your prompt and the sky is mirrored in the water.</p>",
    "<p>Mountains, dunes, forests and city skylines stand on the horizon when you name them.</p>",
    "<p>Put what you do <i>not</i> want in the negative text, for example <b>clouds</b>.</p>",
    "<p>Keep the seed to paint the same world again; change it for a new variation.</p>",
    "<p>Remix a skybox from your history to keep its place and try a new mood.</p>",
    "<p>Colour words such as <b>purple</b> or <b>golden</b> tint the sky and the light.</p>",
    "<p>Turn on the enhanced prompt to let the service enrich a short description.</p>",
    "<p>Ask for a high-quality depth map when you want a finer depth mesh.</p>",
    "<p>Like a skybox to find it again quickly with the favourites filter.</p>",
    "<p>Export a cube map to use your world in other engines.</p>",
    "<p>Styles of Model 3 and Model 2 give the same prompt very different looks.</p>",
};

}  // namespace

struct SkyboxService::Impl {
    HouseAds houseAds;  // served under /ads/v1 for the app's ad layer
    ServiceOptions options;
    std::filesystem::path dataDir;
    std::filesystem::path filesDir;
    bool temporaryDataDir = false;
    bool createdDevelopmentKey = false;
    std::unique_ptr<ServiceStore> store;
    std::unique_ptr<FileStore> diskFiles;  // with SQLite; PostgreSQL keeps the files itself
    FileStore* files = nullptr;
    std::unique_ptr<JobRunner> runner;
    std::unique_ptr<RateLimiter> limiter;
    std::unique_ptr<httplib::Server> server;
    std::thread serverThread;
    std::thread schedulerThread;
    std::mutex schedulerMutex;
    std::condition_variable schedulerWake;
    bool stopping = false;
    bool started = false;
    int port = 0;
    int listenSocket = -1;  // the bound socket, recorded when the server creates it
    std::atomic<double> clockOffset{0};
    std::vector<std::string> keys;
    std::mutex keyMutex;
    std::unordered_map<std::string, std::int64_t> keyIds;  // digest -> id, the keys in force
    std::mutex tipMutex;
    std::vector<std::string> tips = kDefaultTips;
    std::mutex randomMutex;
    std::mt19937_64 random{std::random_device{}()};

    explicit Impl(ServiceOptions o) : options(std::move(o)) {}

    double Now() const {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count() + clockOffset.load();
    }

    std::string BaseUrl() const { return "http://" + options.host + ":" + std::to_string(port); }

    std::string RandomHex(int bytes) {
        std::lock_guard lock(randomMutex);
        std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
        for (auto& b : data) b = static_cast<std::uint8_t>(random() & 0xFF);
        return engine::ToHex(data);
    }

    std::int64_t RandomSeed() {
        std::lock_guard lock(randomMutex);
        return static_cast<std::int64_t>(random() % 2147483646u) + 1;
    }

    void WakeScheduler() { schedulerWake.notify_all(); }

    // --- start-up ------------------------------------------------------------------------------

    void PrepareDataDir() {
        if (IsPostgresAddress(options.database)) return;  // the files live in the database
        if (options.dataDir.empty()) {
            auto base = std::filesystem::temp_directory_path() / "skybox-service-XXXXXX";
            std::string pattern = base.string();
            if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary data folder");
            dataDir = pattern;
            temporaryDataDir = true;
        } else {
            dataDir = std::filesystem::absolute(options.dataDir);
        }
        filesDir = dataDir / "files";
        engine::fs::CreateDirectories(filesDir);
    }

    // Makes `key` one of the keys in force. Keys stored by an earlier run but not given now stay
    // in the database (their skyboxes are kept) and are refused.
    std::int64_t RegisterKey(const std::string& key) {
        const auto digest = Sha256Hex(key);
        auto id = store->FindKey(digest);
        if (!id) {
            // Another instance starting at the same time may add it first: one of them seeds.
            bool added = false;
            id = store->AddKey(digest, &added);
            if (added) SeedWebRecords(*id);
        }
        std::lock_guard lock(keyMutex);
        keyIds.emplace(digest, *id);
        return *id;
    }

    void PrepareKeys() {
        {
            std::lock_guard lock(keyMutex);
            keyIds.clear();
        }
        if (!options.apiKeys.empty()) {
            for (const auto& key : options.apiKeys) {
                if (engine::Trim(key).empty()) throw std::invalid_argument("an API key must not be blank");
                RegisterKey(key);
            }
            keys = options.apiKeys;
            return;
        }
        // The development key is kept so that an embedding program can read it back after a
        // restart; requests are still checked against the digest only.
        auto stored = store->Setting("development_key");
        if (!stored) {
            const std::string fresh = "dev-" + RandomHex(16);
            stored = store->SetSettingOnce("development_key", fresh);
            createdDevelopmentKey = *stored == fresh;
        }
        RegisterKey(*stored);
        keys = {*stored};
    }

    // A few skyboxes "made in the web UI" (api_key_id 0), so that this filter shows something.
    void SeedWebRecords(std::int64_t keyId) {
        const std::array<std::pair<const char*, int>, 3> seeds{{
            {"misty forest lake at dawn", 111},
            {"city skyline at night with purple clouds", 122},
            {"desert dunes under a golden sunset", 201},
        }};
        const double now = Now();
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            const auto* style = StyleCatalogue::Default().FindStyle(seeds[i].second);
            SkyboxRow row;
            row.ownerKeyId = keyId;
            row.apiKeyId = 0;
            row.obfuscatedId = RandomHex(16);
            row.styleId = style->id;
            row.styleName = style->name;
            row.model = style->model;
            row.status = kComplete;
            row.prompt = seeds[i].first;
            row.title = MakeTitle(row.prompt);
            row.seed = static_cast<std::int64_t>(1000 + i);
            row.width = std::min(options.imageWidth, 1024);
            row.createdAt = row.updatedAt = now - 86400.0 * static_cast<double>(3 - i);
            row.dispatchedAt = row.processingAt = row.completedAt = row.createdAt;
            runner->PaintSkybox(row);
            row.painted = true;
            store->InsertSkybox(row);
        }
    }

    void PaintStylePreviews() {
        for (const auto* style : StyleCatalogue::Default().AllStyles()) {
            const auto jpg = StylePreviewJpg(style->id);
            const auto png = StylePreviewPng(style->id);
            if (files->HasFile(jpg) && files->HasFile(png)) continue;
            PanoramaPainter painter(SceneRecipe::FromText(style->previewPrompt, "", style->look),
                                    static_cast<std::uint32_t>(style->id));
            auto rgb = painter.PaintRgb8(256);
            files->WriteFile(png, engine::EncodePng(rgb.data(), 256, 128, 3));
            files->WriteFile(jpg, engine::EncodeJpeg(rgb.data(), 256, 128, 3, 85));
        }
    }

    // --- request plumbing ----------------------------------------------------------------------

    std::optional<std::int64_t> LookupKey(const std::string& key) {
        if (key.empty()) return std::nullopt;
        const auto digest = Sha256Hex(key);
        std::lock_guard lock(keyMutex);
        if (auto it = keyIds.find(digest); it != keyIds.end()) return it->second;
        return std::nullopt;
    }

    using Handler = std::function<void(const httplib::Request&, httplib::Response&, std::int64_t)>;

    // Checks the key and the rate limit; on a refusal answers it and returns none.
    std::optional<std::int64_t> Admit(const httplib::Request& req, httplib::Response& res) {
        auto keyId = LookupKey(req.get_header_value("x-api-key"));
        if (!keyId) {
            SendError(res, 403, "Invalid or missing API key: send a valid key in the x-api-key header.");
            return std::nullopt;
        }
        auto decision = limiter->Take(*keyId, Now());
        res.set_header("X-RateLimit-Limit", std::to_string(decision.limit));
        res.set_header("X-RateLimit-Remaining", std::to_string(decision.remaining));
        if (!decision.allowed) {
            res.set_header("Retry-After", std::to_string(decision.retryAfterSeconds));
            SendError(res, 429, "Too many requests: the limit is " + std::to_string(decision.limit) +
                                    " a minute; try again in " + std::to_string(decision.retryAfterSeconds) +
                                    " s.");
            return std::nullopt;
        }
        return keyId;
    }

    // Runs `handler`, turning refusals into JSON errors.
    static void Dispatch(const Handler& handler, const httplib::Request& req, httplib::Response& res,
                         std::int64_t keyId) {
        try {
            handler(req, res, keyId);
        } catch (const BadRequest& error) {
            SendError(res, 400, error.what());
        } catch (const NotFound& error) {
            SendError(res, 404, error.what());
        }
    }

    // Checks the key and the rate limit, then runs `handler`; turns refusals into JSON errors.
    httplib::Server::Handler Guard(Handler handler) {
        return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
            if (auto keyId = Admit(req, res)) Dispatch(handler, req, res, *keyId);
        };
    }

    // Like Guard for a route with a body: the body is read only after the key and the rate limit
    // are accepted, and no further than `limit` bytes.
    httplib::Server::HandlerWithContentReader GuardWithBody(Handler handler, std::size_t limit) {
        return [this, handler = std::move(handler), limit](const httplib::Request& req, httplib::Response& res,
                                                           const httplib::ContentReader& reader) {
            auto keyId = Admit(req, res);
            if (!keyId) return;
            httplib::Request whole = req;
            switch (ReadRequestBody(whole, reader, limit)) {
                case BodyRead::Complete:
                    break;
                case BodyRead::TooLarge:
                    SendError(res, 413, "The request body is larger than " + DescribeSize(limit) + ".");
                    res.set_header("Connection", "close");
                    return;
                case BodyRead::Malformed:
                    SendError(res, 400, "The request body is malformed or incomplete.");
                    res.set_header("Connection", "close");
                    return;
            }
            Dispatch(handler, whole, res, *keyId);
        };
    }

    // A form field from a URL-encoded or multipart body (or the query).
    static std::optional<std::string> Field(const httplib::Request& req, const std::string& name) {
        if (req.has_file(name)) return req.get_file_value(name).content;
        if (req.has_param(name)) return req.get_param_value(name);
        return std::nullopt;
    }

    static void RequireForm(const httplib::Request& req) {
        const auto type = engine::Lower(req.get_header_value("Content-Type"));
        const bool form = type.rfind("application/x-www-form-urlencoded", 0) == 0 ||
                          type.rfind("multipart/form-data", 0) == 0;
        if (!form && !req.body.empty()) {
            throw BadRequest("send the fields as application/x-www-form-urlencoded or multipart/form-data");
        }
    }

    static nlohmann::json ParseJsonObject(const httplib::Request& req) {
        if (JsonNestingDepth(req.body, kMaxJsonDepth) > kMaxJsonDepth) {
            throw BadRequest("the JSON body is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        }
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) throw BadRequest("the body must be a JSON object");
        return body;
    }

    SkyboxRow OwnSkybox(std::int64_t keyId, const std::string& idText) {
        auto id = ParseInteger(idText);
        std::optional<SkyboxRow> row;
        if (id) row = runner->AdvanceSkybox(*id);
        if (!row || row->ownerKeyId != keyId) throw NotFound("Skybox " + idText + " not found");
        return *row;
    }

    nlohmann::json Record(const SkyboxRow& row) {
        return SkyboxJson(row, store->SkyboxFiles(row.id), BaseUrl());
    }

    // --- endpoints -----------------------------------------------------------------------------

    void Menu(const httplib::Request& req, httplib::Response& res, std::int64_t) {
        int model = 0;
        if (req.has_param("model_version")) {
            model = static_cast<int>(RequireInteger("model_version", req.get_param_value("model_version"), 2, 3));
        }
        SendJson(res, 200, MenuJson(model, BaseUrl()));
    }

    void Generate(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
        RequireForm(req);
        const auto& catalogue = StyleCatalogue::Default();
        SkyboxRow row;
        row.ownerKeyId = keyId;
        row.apiKeyId = keyId;

        auto prompt = Field(req, "prompt");
        if (!prompt || engine::Trim(*prompt).empty()) throw BadRequest("\"prompt\" is required and must not be blank");
        auto promptLength = Utf16Length(*prompt);
        if (!promptLength) throw BadRequest("\"prompt\" is not valid UTF-8");
        std::string negative = Field(req, "negative_text").value_or("");
        auto negativeLength = Utf16Length(negative);
        if (!negativeLength) throw BadRequest("\"negative_text\" is not valid UTF-8");
        // A NUL ends a text in PostgreSQL, which would keep only what comes before it.
        if (prompt->find('\0') != std::string::npos) throw BadRequest("\"prompt\" must not contain NUL characters");
        if (negative.find('\0') != std::string::npos) {
            throw BadRequest("\"negative_text\" must not contain NUL characters");
        }

        const CatalogueStyle* style = &catalogue.DefaultStyle();
        if (auto text = Field(req, "skybox_style_id")) {
            auto id = RequireInteger("skybox_style_id", *text, 0, 2147483647);
            if (id != 0) {
                style = catalogue.FindStyle(static_cast<int>(id));
                if (!style) throw BadRequest("unknown skybox_style_id " + *text);
                if (catalogue.IsDisabled(style->id)) {
                    throw BadRequest("the style " + *text + " (" + style->name + ") is disabled");
                }
            }
        }
        if (style->maxChar && *promptLength > static_cast<std::size_t>(*style->maxChar)) {
            throw BadRequest("\"prompt\" has " + std::to_string(*promptLength) + " characters; the style " +
                             style->name + " accepts at most " + std::to_string(*style->maxChar));
        }
        if (style->negativeTextMaxChar && *negativeLength > static_cast<std::size_t>(*style->negativeTextMaxChar)) {
            throw BadRequest("\"negative_text\" has " + std::to_string(*negativeLength) +
                             " characters; the style " + style->name + " accepts at most " +
                             std::to_string(*style->negativeTextMaxChar));
        }
        bool enhance = false;
        if (auto text = Field(req, "enhance_prompt")) enhance = RequireBool("enhance_prompt", *text);
        row.seed = 0;
        if (auto text = Field(req, "seed")) row.seed = RequireInteger("seed", *text, 0, 2147483647);
        if (row.seed == 0) row.seed = RandomSeed();
        if (auto text = Field(req, "return_depth_hq")) row.hqDepth = RequireBool("return_depth_hq", *text);
        if (auto text = Field(req, "remix_imagine_id")) {
            auto id = RequireInteger("remix_imagine_id", *text, 1, INT64_MAX);
            auto original = store->GetSkybox(id);
            if (!original || original->ownerKeyId != keyId) throw BadRequest("unknown remix_imagine_id " + *text);
            row.remixId = original->id;
            row.remixObfuscatedId = original->obfuscatedId;
        }
        if (req.has_file("control_image") && !req.get_file_value("control_image").filename.empty()) {
            const auto& bytes = req.get_file_value("control_image").content;
            try {
                auto image = engine::DecodeImage(
                    std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 3);
                double sum[3] = {0, 0, 0};
                const std::size_t pixels = image.pixels.size() / 3;
                for (std::size_t i = 0; i < pixels; ++i) {
                    for (int c = 0; c < 3; ++c) sum[c] += Linear(image.pixels[i * 3 + static_cast<std::size_t>(c)]);
                }
                const double n = static_cast<double>(std::max<std::size_t>(pixels, 1));
                row.controlTint = std::to_string(sum[0] / n) + " " + std::to_string(sum[1] / n) + " " +
                                  std::to_string(sum[2] / n);
            } catch (const std::exception&) {
                throw BadRequest("\"control_image\" is not a readable PNG or JPEG image");
            }
        }

        const std::string trimmed(engine::Trim(*prompt));
        if (options.testHooks) {
            if (trimmed.find("[[abort]]") != std::string::npos) row.hook = "abort";
            if (trimmed.find("[[error]]") != std::string::npos) row.hook = "error";
        }
        row.prompt = enhance ? EnhancePrompt(trimmed) : trimmed;
        row.negativeText = engine::Trim(negative);
        row.title = MakeTitle(trimmed);
        row.obfuscatedId = RandomHex(16);
        row.styleId = style->id;
        row.styleName = style->name;
        row.model = style->model;
        row.width = options.imageWidth;
        row.status = kPending;
        row.queuePosition = store->CountRunningBefore(INT64_MAX);
        row.createdAt = row.updatedAt = Now();
        row.id = store->InsertSkybox(row);
        WakeScheduler();
        SendJson(res, 200, Record(row));
    }

    void GetRequest(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
        SendJson(res, 200, nlohmann::json{{"request", Record(OwnSkybox(keyId, req.matches[1]))}});
    }

    void CancelRequest(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
        auto row = OwnSkybox(keyId, req.matches[1]);
        if (runner->CancelSkybox(row.id, "The generation was cancelled by the client.")) {
            SendJson(res, 200, nlohmann::json{{"success", "true"}});
        } else {
            auto now = store->GetSkybox(row.id);
            SendJson(res, 200, nlohmann::json{{"success", "false"},
                                              {"error", "Skybox " + std::to_string(row.id) +
                                                            " has already finished (status " +
                                                            (now ? now->status : row.status) + ")"}});
        }
    }

    void History(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
        HistoryQuery q;
        q.ownerKeyId = keyId;
        if (req.has_param("status")) {
            auto status = engine::Lower(req.get_param_value("status"));
            static const std::array<const char*, 6> known{kPending, kDispatched, kProcessing, kComplete, kAbort, kError};
            if (status != "all") {
                if (std::find(known.begin(), known.end(), status) == known.end()) {
                    throw BadRequest("unknown status \"" + req.get_param_value("status") + "\"");
                }
                q.status = status;
            }
        }
        if (req.has_param("limit")) q.limit = static_cast<int>(RequireInteger("limit", req.get_param_value("limit"), 1, 100));
        if (req.has_param("offset")) q.offset = static_cast<int>(RequireInteger("offset", req.get_param_value("offset"), 0, 1000000));
        if (req.has_param("order")) {
            auto order = engine::Lower(req.get_param_value("order"));
            if (order != "asc" && order != "desc") throw BadRequest("\"order\" must be ASC or DESC");
            q.ascending = order == "asc";
        }
        if (req.has_param("imagine_id")) q.imagineId = RequireInteger("imagine_id", req.get_param_value("imagine_id"), 0, INT64_MAX);
        if (req.has_param("query")) q.text = engine::Trim(req.get_param_value("query"));
        if (req.has_param("generator")) q.generator = engine::Trim(req.get_param_value("generator"));
        if (req.has_param("my_likes")) q.favoritesOnly = RequireBool("my_likes", req.get_param_value("my_likes"));
        if (req.has_param("api_key_id")) q.apiKeyId = RequireInteger("api_key_id", req.get_param_value("api_key_id"), 0, INT64_MAX);
        if (req.has_param("skybox_style_id")) {
            auto id = RequireInteger("skybox_style_id", req.get_param_value("skybox_style_id"), 0, 2147483647);
            if (id > 0) q.styleId = static_cast<int>(id);
        }
        auto [rows, total] = store->History(q);
        auto data = nlohmann::json::array();
        for (auto& row : rows) {
            if (IsRunningStatus(row.status)) {
                if (auto now = runner->AdvanceSkybox(row.id)) row = *now;
            }
            data.push_back(Record(row));
        }
        const long long shown = static_cast<long long>(q.offset) * q.limit + static_cast<long long>(rows.size());
        SendJson(res, 200, nlohmann::json{{"data", data}, {"totalCount", total}, {"has_more", shown < total}});
    }

    void Favorite(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
        auto row = OwnSkybox(keyId, req.matches[1]);
        auto flipped = runner->ToggleFavorite(row.id);
        if (!flipped) throw NotFound("Skybox " + std::string(req.matches[1]) + " not found");
        SendJson(res, 200, nlohmann::json{{"imagine", Record(*flipped)}});
    }

    void Delete(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
        auto row = OwnSkybox(keyId, req.matches[1]);
        runner->DeleteSkybox(row.id);
        SendJson(res, 200, nlohmann::json{{"success", "Item deleted successfully"}});
    }

    void StartExport(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
        auto body = ParseJsonObject(req);
        if (!body.contains("skybox_id") || !body["skybox_id"].is_string()) {
            throw BadRequest("\"skybox_id\" (the skybox's obfuscated id, a text) is required");
        }
        if (!body.contains("type_id") || !body["type_id"].is_number_integer()) {
            throw BadRequest("\"type_id\" (a whole number) is required");
        }
        const auto obfuscated = body["skybox_id"].get<std::string>();
        const auto typeId = body["type_id"].get<std::int64_t>();
        const auto* type = typeId >= 0 && typeId <= 1000 ? FindExportType(static_cast<int>(typeId)) : nullptr;
        if (!type) throw BadRequest("unknown export type_id " + std::to_string(typeId));
        auto skybox = store->GetSkyboxByObfuscatedId(obfuscated);
        if (skybox && IsRunningStatus(skybox->status)) skybox = runner->AdvanceSkybox(skybox->id);
        if (!skybox || skybox->ownerKeyId != keyId) throw NotFound("Skybox " + obfuscated + " not found");
        if (skybox->status != kComplete) {
            throw BadRequest("skybox " + std::to_string(skybox->id) + " is not complete (status " +
                             skybox->status + ")");
        }
        ExportRow job;
        job.id = RandomHex(16);
        job.skyboxId = skybox->id;
        job.ownerKeyId = keyId;
        job.typeId = type->id;
        job.createdAt = job.updatedAt = Now();
        store->InsertExport(job);
        WakeScheduler();
        SendJson(res, 200, ExportJson(job, skybox->obfuscatedId, BaseUrl()));
    }

    ExportRow OwnExport(std::int64_t keyId, const std::string& id) {
        auto job = runner->AdvanceExport(id);
        if (!job || job->ownerKeyId != keyId) throw NotFound("Export " + id + " not found");
        return *job;
    }

    nlohmann::json ExportRecord(const ExportRow& job) {
        auto skybox = store->GetSkybox(job.skyboxId);
        return ExportJson(job, skybox ? skybox->obfuscatedId : "", BaseUrl());
    }

    void GetExport(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
        SendJson(res, 200, ExportRecord(OwnExport(keyId, req.matches[1])));
    }

    void CancelExport(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
        auto job = OwnExport(keyId, req.matches[1]);
        if (runner->CancelExport(job.id, "The export was cancelled by the client.")) {
            SendJson(res, 200, nlohmann::json{{"success", "true"}});
        } else {
            SendJson(res, 200, nlohmann::json{{"success", "false"},
                                              {"error", "Export " + job.id + " has already finished (status " +
                                                            job.status + ")"}});
        }
    }

    void Tip(const httplib::Request&, httplib::Response& res, std::int64_t) {
        std::string tip;
        {
            std::lock_guard lock(tipMutex);
            if (tips.empty()) {
                SendError(res, 404, "There is no skybox tips!");
                return;
            }
            std::lock_guard randomLock(randomMutex);
            tip = tips[random() % tips.size()];
        }
        SendJson(res, 200, nlohmann::json{{"tip", tip}});
    }

    void ServeFile(const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        std::optional<std::vector<std::uint8_t>> bytes;
        try {
            if (IsServedFileName(name)) bytes = files->ReadFile(name);
        } catch (const std::exception&) {
        }
        if (!bytes) {
            SendError(res, 404, "File not found");
            return;
        }
        res.status = 200;
        res.set_content(std::string(bytes->begin(), bytes->end()), ContentTypeOf(name).c_str());
    }

    void AdvanceTimeHook(const httplib::Request& req, httplib::Response& res, std::int64_t) {
        auto body = ParseJsonObject(req);
        // The clock must stay a time the dates and rate-limit windows can be computed from.
        constexpr double kMostSeconds = 100.0 * 365 * 86400;
        if (!body.contains("seconds") || !body["seconds"].is_number() || !(body["seconds"].get<double>() >= 0) ||
            body["seconds"].get<double>() > kMostSeconds) {
            throw BadRequest("\"seconds\" (a number of seconds from 0 to 100 years) is required");
        }
        if (clockOffset.load() + body["seconds"].get<double>() > kMostSeconds) {
            throw BadRequest("the service clock cannot be moved more than 100 years ahead");
        }
        clockOffset = clockOffset.load() + body["seconds"].get<double>();
        WakeScheduler();
        SendJson(res, 200, nlohmann::json{{"success", "true"}, {"now", Iso8601(Now())}});
    }

    void TipsHook(const httplib::Request& req, httplib::Response& res, std::int64_t) {
        auto body = ParseJsonObject(req);
        if (!body.contains("tips") || !body["tips"].is_array()) throw BadRequest("\"tips\" (an array of texts) is required");
        std::vector<std::string> list;
        for (const auto& tip : body["tips"]) {
            if (!tip.is_string()) throw BadRequest("every tip must be a text");
            list.push_back(tip.get<std::string>());
        }
        const auto count = list.size();
        {
            std::lock_guard lock(tipMutex);
            tips = std::move(list);
        }
        SendJson(res, 200, nlohmann::json{{"success", "true"}, {"count", count}});
    }

    void Routes() {
        auto& s = *server;
        auto bind = [this](void (Impl::*method)(const httplib::Request&, httplib::Response&, std::int64_t)) {
            return Guard([this, method](const httplib::Request& req, httplib::Response& res, std::int64_t key) {
                (this->*method)(req, res, key);
            });
        };
        s.Get("/api/v1/skybox/menu", bind(&Impl::Menu));
        auto bindWithBody = [this](void (Impl::*method)(const httplib::Request&, httplib::Response&, std::int64_t),
                                   std::size_t limit) {
            return GuardWithBody(
                [this, method](const httplib::Request& req, httplib::Response& res, std::int64_t key) {
                    (this->*method)(req, res, key);
                },
                limit);
        };
        s.Post("/api/v1/skybox", bindWithBody(&Impl::Generate, kMaxBody));
        s.Get("/api/v1/skybox/get-one-tip-unity", bind(&Impl::Tip));
        s.Post("/api/v1/skybox/export", bindWithBody(&Impl::StartExport, kMaxSmallBody));
        s.Get(R"(/api/v1/skybox/export/([^/]+))", bind(&Impl::GetExport));
        s.Delete(R"(/api/v1/skybox/export/([^/]+))", bind(&Impl::CancelExport));
        s.Get(R"(/api/v1/imagine/requests/([^/]+))", bind(&Impl::GetRequest));
        s.Delete(R"(/api/v1/imagine/requests/([^/]+))", bind(&Impl::CancelRequest));
        s.Get("/api/v1/imagine/myRequests", bind(&Impl::History));
        s.Post(R"(/api/v1/imagine/favorite/([^/]+))", bindWithBody(&Impl::Favorite, kMaxSmallBody));
        s.Delete(R"(/api/v1/imagine/deleteImagine/([^/]+))", bind(&Impl::Delete));
        if (options.testHooks) {
            s.Post("/api/v1/test-hooks/advance-time", bindWithBody(&Impl::AdvanceTimeHook, kMaxSmallBody));
            s.Post("/api/v1/test-hooks/tips", bindWithBody(&Impl::TipsHook, kMaxTipsBody));
        }
        houseAds.Register(s);
        s.Get(R"(/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            ServeFile(req, res);
        });
        s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return;
            if (res.status == 413) {
                SendError(res, 413, "The request body is larger than 32 MiB.");
            } else if (res.status == 404) {
                SendError(res, 404, "Not found");
            } else {
                SendError(res, res.status, "The request was refused (HTTP " + std::to_string(res.status) + ").");
            }
        });
        s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            SendError(res, 500, "Internal error: " + engine::ErrorMessage(error));
        });
    }

    void SchedulerLoop() {
        std::unique_lock lock(schedulerMutex);
        while (!stopping) {
            lock.unlock();
            try {
                runner->AdvanceAll();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "skybox-service: scheduler: %s\n", error.what());
            }
            lock.lock();
            schedulerWake.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping; });
        }
    }
};

SkyboxService::SkyboxService(ServiceOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

SkyboxService::~SkyboxService() { Stop(); }

int SkyboxService::Start() {
    auto& d = *impl_;
    if (d.started) return d.port;
    if (d.options.imageWidth < 64 || d.options.imageWidth > 16384) {
        throw std::invalid_argument("imageWidth must be from 64 to 16384");
    }
    if (d.options.port < 0 || d.options.port > 65535) throw std::invalid_argument("port must be from 0 to 65535");
    if (d.options.rateLimit < 1) throw std::invalid_argument("rateLimit must be at least 1");
    if (d.options.stageSeconds < 0) throw std::invalid_argument("stageSeconds must not be negative");
    d.PrepareDataDir();
    d.store = OpenServiceStore(d.options.database, d.options.instanceName.empty() ? "instance-" + d.RandomHex(8)
                                                                                  : d.options.instanceName);
    if (auto* shared = dynamic_cast<FileStore*>(d.store.get())) {
        d.files = shared;
    } else {
        d.diskFiles = std::make_unique<DiskFileStore>(d.filesDir);
        d.files = d.diskFiles.get();
    }
    d.runner = std::make_unique<JobRunner>(*d.store, *d.files, d.options.stageSeconds, [&d] { return d.Now(); },
                                           d.options.leaseSeconds);
    d.limiter = std::make_unique<RateLimiter>(
        d.options.rateLimit, [&d](std::int64_t keyId, std::int64_t windowStart) { return d.store->CountRequest(keyId, windowStart); });
    d.PrepareKeys();
    d.PaintStylePreviews();

    d.server = std::make_unique<httplib::Server>();
    d.server->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    // The library also sets SO_REUSEPORT, which lets a second service bind the same port and
    // take half of the connections: only SO_REUSEADDR here, so a taken port is refused.
    d.server->set_socket_options([&d](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        d.listenSocket = sock;
    });
    d.server->set_tcp_nodelay(true);  // small replies must not wait for delayed ACKs
    d.server->set_keep_alive_timeout(1);
    d.server->set_keep_alive_max_count(1000);
    d.server->set_payload_max_length(kMaxBody);
    d.server->set_read_timeout(5, 0);
    d.server->set_write_timeout(10, 0);
    d.Routes();
    if (d.options.port == 0) {
        d.port = d.server->bind_to_any_port(d.options.host);
    } else {
        d.port = d.server->bind_to_port(d.options.host, d.options.port) ? d.options.port : -1;
    }
    if (d.port <= 0) {
        throw std::runtime_error("cannot listen on " + d.options.host + ":" + std::to_string(d.options.port) +
                                 (PortInUse(d.options.host, d.options.port)
                                      ? ": the port is in use (is another service running on it?)"
                                      : ""));
    }
    // The library listens with a backlog of 5: past that, new connections wait for SYN
    // retransmissions (seconds) whenever the pool is busy for a moment. Listening again on the
    // bound socket raises the backlog.
    if (d.listenSocket >= 0) ::listen(d.listenSocket, SOMAXCONN);
    d.stopping = false;
    d.schedulerThread = std::thread([&d] { d.SchedulerLoop(); });
    d.serverThread = std::thread([&d] { d.server->listen_after_bind(); });
    while (!d.server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    d.started = true;
    return d.port;
}

void SkyboxService::Stop() {
    auto& d = *impl_;
    if (!d.started) return;
    d.started = false;
    // The server finishes the requests in hand (a poll that paints writes its files whole);
    // running jobs stay in the database and resume on the next start.
    d.server->stop();
    if (d.serverThread.joinable()) d.serverThread.join();
    {
        std::lock_guard lock(d.schedulerMutex);
        d.stopping = true;
    }
    d.schedulerWake.notify_all();
    if (d.schedulerThread.joinable()) d.schedulerThread.join();
    d.server.reset();
    d.runner.reset();
    d.store.reset();
    if (d.temporaryDataDir) {
        try {
            engine::fs::Delete(d.dataDir);
        } catch (const std::exception&) {
        }
    }
}

int SkyboxService::Port() const { return impl_->port; }
std::string SkyboxService::BaseUrl() const { return impl_->BaseUrl(); }
const std::vector<std::string>& SkyboxService::ApiKeys() const { return impl_->keys; }
bool SkyboxService::CreatedDevelopmentKey() const { return impl_->createdDevelopmentKey; }

std::optional<std::string> SkyboxService::StoredDevelopmentKey(const std::string& database) {
    return OpenServiceStore(database, "show-dev-key")->Setting("development_key");
}

void SkyboxService::AdvanceTime(double seconds) {
    impl_->clockOffset = impl_->clockOffset.load() + seconds;
    impl_->WakeScheduler();
}

void SkyboxService::SetTips(std::vector<std::string> tips) {
    std::lock_guard lock(impl_->tipMutex);
    impl_->tips = std::move(tips);
}

}  // namespace service
