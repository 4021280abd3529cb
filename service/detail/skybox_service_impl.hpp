#pragma once
// The inside of SkyboxService, shared by its files: skybox_service.cpp (state, start-up,
// request plumbing, routes, the scheduler and the public calls), skybox_service_endpoints.cpp
// (one method per REST endpoint) and skybox_service_files.cpp (files painted on first use); and
// the small helpers of requests and replies they use.


#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "service/access_log.hpp"
#include "service/client_address.hpp"
#include "service/house_ads.hpp"
#include "service/service_metrics.hpp"
#include "service/job_runner.hpp"
#include "service/panorama_painter.hpp"
#include "service/prompt_text.hpp"
#include "service/rate_limiter.hpp"
#include "service/request_body.hpp"
#include "service/record_json.hpp"
#include "service/file_store.hpp"
#include "service/control_image.hpp"
#include "service/guarded_http_server.hpp"
#include "service/heavy_request_gate.hpp"
#include "service/secure_random.hpp"
#include "service/service_store.hpp"
#include "service/style_catalogue.hpp"
#include "engine/core/string_utils.hpp"

#include "service/skybox_service.hpp"

namespace service {


inline constexpr std::size_t kMaxBody = 32u * 1024u * 1024u;
// Bodies of the routes that take small JSON documents (an export request, a test hook).
inline constexpr std::size_t kMaxSmallBody = 64u * 1024u;
inline constexpr std::size_t kMaxTipsBody = 1024u * 1024u;
inline constexpr std::size_t kMaxJsonDepth = 32;
// Each text field of the generation form. The styles' own limits are far below it; past it the
// field is refused while it arrives, not kept to be counted.
inline constexpr std::size_t kMaxFormText = 1024u * 1024u;
// A generation form larger than this, or one in parts (the form that carries a control image),
// is a heavy request: bounded in number while it is read and checked.
inline constexpr std::size_t kHeavyBody = 1024u * 1024u;
// How long a client refused as busy is asked to wait.
inline constexpr int kBusyRetrySeconds = 2;
// Threads serving connections: a connection that sends nothing holds one for the read
// time-out, so the pool is sized for many such connections beside the ordinary clients.
inline constexpr std::size_t kServerThreads = 256;
// How long a new connection may take to send its first bytes (TCP_DEFER_ACCEPT).
inline constexpr int kFirstRequestSeconds = 30;

// A request the service refuses with 400 and this text.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A skybox, export or file that does not exist for this caller: 404 with this text.
struct NotFound : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Replaces any body set earlier, so a handler can call it after a partial answer and the last call
// wins. Headers already set, such as the rate-limit ones, stay.
inline void SendJson(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    // Refusals quote what the client sent, which need not be UTF-8: such bytes become U+FFFD
    // rather than failing the reply.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

inline void SendError(httplib::Response& res, int status, const std::string& message) {
    SendJson(res, status, nlohmann::json{{"error", message}});
}

// Gives 64 hex digits for any input. API keys are stored and compared in this form, so a change
// here would leave the keys already in the database unrecognised.
inline std::string Sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return engine::ToHex(std::span<const std::uint8_t>(digest, length));
}

// Accepts a whole decimal number and nothing around it: "-5" gives -5, while "12a", " 12", "+12",
// empty text and values beyond 64 bits give none.
inline std::optional<std::int64_t> ParseInteger(const std::string& text) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// Both bounds are allowed values. With low 1 and high 100, "100" returns 100, while "101" and
// "ten" both throw, and the text sent is quoted in the 400 reply.
inline std::int64_t RequireInteger(const std::string& name, const std::string& text, std::int64_t low,
                            std::int64_t high) {
    auto value = ParseInteger(text);
    if (!value || *value < low || *value > high) {
        throw BadRequest("\"" + name + "\" must be a whole number from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", not \"" + text + "\"");
    }
    return *value;
}

// The match is exact and case-sensitive: "True" or "yes" is refused rather than read as false.
inline bool RequireBool(const std::string& name, const std::string& text) {
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    throw BadRequest("\"" + name + "\" must be true or false, not \"" + text + "\"");
}

// Only the part after the last dot counts, in any case: "sky.depth.PNG" is image/png. A name
// without a dot gets the general binary type.
inline std::string ContentTypeOf(const std::string& name) {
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
inline bool IsServedFileName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    for (char c : name) {
        bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    // Two dots in a row are refused even though each dot passes the loop, so "a..b" fails while
    // "a.b" passes.
    return name.find("..") == std::string::npos;
}

// Whether binding an IPv4 `host`:`port` fails because something listens there already.
inline bool PortInUse(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // Port 0 asks the system for a free port, so it cannot be taken. A host that is not a numeric
    // IPv4 address, such as "localhost", is not tested and also gives false, as does a failure to
    // create the socket.
    if (port <= 0 || inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return false;
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) return false;
    int yes = 1;
    // Without this option, old connections still winding down on the port could make the bind fail
    // though nobody listens there any more.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // errno is read in the same expression, before close() can change it. Other bind failures,
    // such as an address this machine does not have, do not count as in use.
    const bool inUse = bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
    close(sock);
    return inUse;
}

// Starting value of each Impl's own tips list. The texts carry HTML tags, so they are markup
// rather than plain text.
inline const std::vector<std::string> kDefaultTips{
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


// The request a pool thread is answering (a connection is served by one thread from start to end),
// noted when it is routed and read when its answer is logged.
struct RequestScope {
    std::chrono::steady_clock::time_point start;
    bool routed = false;
    std::optional<std::int64_t> keyId;
};
inline thread_local RequestScope tRequest;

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
    ServiceMetrics metrics;
    std::unique_ptr<AccessLog> accessLog;
    ClientAddress clientAddress;
    std::atomic<bool> draining{false};
    std::mutex lifeMutex;  // HandBack against the end of Stop
    std::unique_ptr<HeavyRequestGate> heavyGate;
    std::unique_ptr<GuardedHttpServer> server;
    std::vector<std::regex> bodyRoutes;  // the POST routes that read a body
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
    // For seeds and the choice of a tip, which guard nothing; ids and keys use SecureRandomHex.
    std::mutex randomMutex;
    std::mt19937_64 random{std::random_device{}()};
    std::mutex previewMutex;  // one style preview painted at a time, and each once

    explicit Impl(ServiceOptions o) : options(std::move(o)), clientAddress(options.trustedProxies) {}

    // Seconds since the Unix epoch, with fractions, shifted by clockOffset. The rate limiter is
    // given this time too, so moving the offset moves its clock along with the records'
    // timestamps.
    double Now() const {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count() + clockOffset.load();
    }

    // The links in skybox and export records start with this, so the port must be known before a
    // record is built; until then it would read 0.
    std::string BaseUrl() const { return "http://" + options.host + ":" + std::to_string(port); }

    std::int64_t RandomSeed() {
        std::lock_guard lock(randomMutex);
        // The remainder runs from 0 to 2147483645, so the seed runs from 1 to 2147483646: never 0,
        // and it fits a signed 32-bit integer.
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
        // The painted files are found by their obfuscated ids alone: no other local user lists
        // or reads them.
        std::error_code modeError;
        std::filesystem::permissions(filesDir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, modeError);
        if (modeError) {
            throw std::runtime_error("cannot make the files folder \"" + filesDir.string() +
                                     "\" private: " + modeError.message());
        }
        // An existing folder may still refuse new files (permissions, a read-only mount); found
        // now, not at the first painting.
        if (::access(filesDir.c_str(), W_OK | X_OK) != 0) {
            throw std::runtime_error("cannot write in the files folder \"" + filesDir.string() + "\": " +
                                     std::strerror(errno));
        }
    }

    // Makes `key` one of the keys in force. Keys stored by an earlier run but not given now stay
    // in the database (their skyboxes are kept) and are refused.
    std::int64_t RegisterKey(const std::string& key) {
        // Needs the store, and for a new key the runner as well, since seeding paints skyboxes.
        const auto digest = Sha256Hex(key);
        auto id = store->FindKey(digest);
        if (!id) {
            // Another instance starting at the same time may add it first: one of them seeds.
            bool added = false;
            id = store->AddKey(digest, &added);
            // Only the caller whose insert created the key seeds it, so two instances starting
            // together do not both add the sample skyboxes.
            if (added) SeedWebRecords(*id);
        }
        std::lock_guard lock(keyMutex);
        // emplace keeps an entry that is already there, so a key listed twice in the options is
        // harmless: the second pass finds the same id. The lock is taken only now, so lookups do
        // not wait for the painting above.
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
            const std::string fresh = "dev-" + SecureRandomHex(16);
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
            row.obfuscatedId = SecureRandomHex(16);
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
            // painted when its pictures are first asked for: a start paints nothing
            row.painted = false;
            store->InsertSkybox(row);
        }
    }

    // Files painted when they are first asked for, not at start (which would cost every start
    // seconds): the style previews, and the pictures of the records seeded with a new key. Kept
    // in the file store, so a later start (or another instance) reads them. Nothing when `name`
    // is none of them.
    std::optional<std::vector<std::uint8_t>> PaintOnFirstUse(const std::string& name);
    // --- request plumbing ----------------------------------------------------------------------

    std::optional<std::int64_t> LookupKey(const std::string& key) {
        if (key.empty()) return std::nullopt;
        // Hashed before the lock is taken, so requests hold it only for the map lookup.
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
        tRequest.keyId = keyId;
        auto decision = limiter->Take(*keyId, Now());
        res.set_header("X-RateLimit-Limit", std::to_string(decision.limit));
        res.set_header("X-RateLimit-Remaining", std::to_string(decision.remaining));
        if (!decision.allowed) {
            metrics.CountRateLimitRefusal();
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
        // Only these two refusals are caught. Any other exception leaves through httplib and ends
        // in the exception handler set in Routes() as a 500.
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
        // The lambda owns the handler and keeps a plain pointer to this Impl, so the Impl must
        // outlive the server that holds the route.
        return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
            if (auto keyId = Admit(req, res)) Dispatch(handler, req, res, *keyId);
        };
    }

    // A generation form that costs much memory while it is read and checked.
    static bool IsHeavy(const httplib::Request& req) {
        return req.is_multipart_form_data() || req.has_header("Transfer-Encoding") ||
               req.get_header_value<std::uint64_t>("Content-Length") > kHeavyBody;
    }

    // Like Guard for a route with a body: the body is read only after the key and the rate limit
    // are accepted, and no further than `limit` bytes. A route with `form` fields keeps only
    // those of a form, and its heavy requests wait for a place at the heavy-request gate.
    // (A refusal before the body is read ends the connection: GuardedHttpServer.)
    httplib::Server::HandlerWithContentReader GuardWithBody(Handler handler, std::size_t limit,
                                                            std::optional<FormFields> form = std::nullopt) {
        return [this, handler = std::move(handler), limit, form = std::move(form)](
                   const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
            auto keyId = Admit(req, res);
            if (!keyId) return;
            const bool heavy = form && IsHeavy(req);
            const auto place = heavy ? heavyGate->TryEnter(*keyId) : std::nullopt;
            if (heavy) {
                if (!place) {
                    res.set_header("Retry-After", std::to_string(kBusyRetrySeconds));
                    SendError(res, 503, "The service is busy with large requests (at most " +
                                            std::to_string(heavyGate->PerKey()) + " at a time per key, " +
                                            std::to_string(heavyGate->InAll()) + " in all); try again in " +
                                            std::to_string(kBusyRetrySeconds) + " s.");
                    return;
                }
            }
            httplib::Request whole = req;
            const auto outcome = ReadRequestBody(whole, reader, limit, form ? &*form : nullptr);
            switch (outcome.read) {
                case BodyRead::Complete:
                    break;
                case BodyRead::TooLarge:
                    SendError(res, 413, "The request body is larger than " + DescribeSize(limit) + ".");
                    res.set_header("Connection", "close");
                    return;
                case BodyRead::FieldTooLarge:
                    SendError(res, 413, "\"" + outcome.field + "\" is larger than " + DescribeSize(outcome.fieldLimit) + ".");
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

    // The fields of the generation form the service reads, each within its bound.
    FormFields GenerationFields() const {
        FormFields fields;
        for (const char* name : {"prompt", "negative_text", "skybox_style_id", "enhance_prompt", "seed",
                                 "return_depth_hq", "remix_imagine_id", "control_model"}) {
            fields.emplace_back(name, kMaxFormText);
        }
        fields.emplace_back("control_image", kMaxBody);
        return fields;
    }

    // The largest panorama the service paints, as a refused control image is told.
    std::uint64_t MaxControlImagePixels() const {
        return static_cast<std::uint64_t>(options.imageWidth) * static_cast<std::uint64_t>(options.imageWidth / 2);
    }

    // A form field from a URL-encoded or multipart body (or the query).
    static std::optional<std::string> Field(const httplib::Request& req, const std::string& name) {
        // A multipart part wins over a parameter of the same name. A field that was sent empty
        // gives an empty string, not none, so callers can tell it from a missing one.
        if (req.has_file(name)) return req.get_file_value(name).content;
        if (req.has_param(name)) return req.get_param_value(name);
        return std::nullopt;
    }

    static void RequireForm(const httplib::Request& req) {
        // Compared by prefix and in lower case, because the header usually goes on with ";
        // boundary=..." or a charset.
        const auto type = engine::Lower(req.get_header_value("Content-Type"));
        const bool form = type.rfind("application/x-www-form-urlencoded", 0) == 0 ||
                          type.rfind("multipart/form-data", 0) == 0;
        // A request without a body passes whatever its type, since its fields may all be in the
        // query.
        if (!form && !req.body.empty()) {
            throw BadRequest("send the fields as application/x-www-form-urlencoded or multipart/form-data");
        }
    }

    static nlohmann::json ParseJsonObject(const httplib::Request& req) {
        // Measured on the raw text first, so a body that is too deep never reaches the parser.
        if (JsonNestingDepth(req.body, kMaxJsonDepth) > kMaxJsonDepth) {
            throw BadRequest("the JSON body is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        }
        // With false as the last argument a syntax error gives a discarded value instead of an
        // exception. An empty body ends up there too, and an array or a bare number fails the
        // object check, so all of them become a 400.
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) throw BadRequest("the body must be a JSON object");
        return body;
    }

    SkyboxRow OwnSkybox(std::int64_t keyId, const std::string& idText) {
        auto id = ParseInteger(idText);
        std::optional<SkyboxRow> row;
        if (id) row = runner->AdvanceSkybox(*id);
        // Text that is not a number, an unknown id and another key's skybox all get the same 404,
        // so the reply does not reveal that someone else's skybox exists.
        if (!row || row->ownerKeyId != keyId) throw NotFound("Skybox " + idText + " not found");
        return *row;
    }

    nlohmann::json Record(const SkyboxRow& row) {
        return SkyboxJson(row, store->SkyboxFiles(row.id), BaseUrl());
    }

    // --- endpoints -----------------------------------------------------------------------------
    // The endpoints are defined in skybox_service_endpoints.cpp.

    void Menu(const httplib::Request& req, httplib::Response& res, std::int64_t);

    void Generate(const httplib::Request& req, httplib::Response& res, std::int64_t keyId);

    void GetRequest(const httplib::Request& req, httplib::Response& res, std::int64_t keyId);

    void CancelRequest(const httplib::Request& req, httplib::Response& res, std::int64_t keyId);

    void History(const httplib::Request& req, httplib::Response& res, std::int64_t keyId);

    void Favorite(const httplib::Request& req, httplib::Response& res, std::int64_t keyId);

    void Delete(const httplib::Request& req, httplib::Response& res, std::int64_t keyId);

    void StartExport(const httplib::Request& req, httplib::Response& res, std::int64_t keyId);

    ExportRow OwnExport(std::int64_t keyId, const std::string& id) {
        auto job = runner->AdvanceExport(id);
        // Same rule as OwnSkybox(): another key's export is reported as not found.
        if (!job || job->ownerKeyId != keyId) throw NotFound("Export " + id + " not found");
        return *job;
    }

    nlohmann::json ExportRecord(const ExportRow& job) {
        auto skybox = store->GetSkybox(job.skyboxId);
        // The skybox may no longer be found while its export still is; the record is then built
        // with an empty id instead of failing.
        return ExportJson(job, skybox ? skybox->obfuscatedId : "", BaseUrl());
    }

    void GetExport(const httplib::Request& req, httplib::Response& res, std::int64_t keyId);

    void CancelExport(const httplib::Request& req, httplib::Response& res, std::int64_t keyId);

    void Tip(const httplib::Request&, httplib::Response& res, std::int64_t);

    void ServeFile(const httplib::Request& req, httplib::Response& res);

    void AdvanceTimeHook(const httplib::Request& req, httplib::Response& res, std::int64_t);

    void TipsHook(const httplib::Request& req, httplib::Response& res, std::int64_t);

    // GET /healthz for a load balancer: 200 when the database answers, 503 when it does not.
    void Health(httplib::Response& res) {
        try {
            store->Ping();
            SendJson(res, 200, nlohmann::json{{"status", "ok"}});
        } catch (const std::exception& error) {
            metrics.CountDatabaseError();
            std::fprintf(stderr, "skybox-service: health check: %s\n", error.what());
            SendJson(res, 503, nlohmann::json{{"status", "unavailable"}, {"error", "the database does not answer"}});
        }
    }

    // GET /metrics: the Prometheus text format; without the job gauges when the database is away.
    void Metrics(httplib::Response& res) {
        std::vector<ServiceStore::JobCount> jobs;
        try {
            jobs = store->CountJobs();
        } catch (const std::exception&) {
            metrics.CountDatabaseError();
        }
        res.status = 200;
        res.set_content(metrics.Scrape(jobs), "text/plain; version=0.0.4; charset=utf-8");
    }

    // Counts and logs one answered request (called by the server once the answer is written).
    void LogRequest(const httplib::Request& req, const httplib::Response& res) {
        const double seconds =
            tRequest.routed ? std::chrono::duration<double>(std::chrono::steady_clock::now() - tRequest.start).count()
                            : 0.0;
        const std::string route = RouteOf(req.path);
        const std::string method = MethodOf(req.method);
        metrics.CountRequest(method, route, res.status, seconds);
        if (accessLog) {
            AccessLog::Entry entry;
            using namespace std::chrono;
            entry.time = duration<double>(system_clock::now().time_since_epoch()).count();
            entry.method = method;
            entry.route = route;
            entry.status = res.status;
            entry.bytes = res.body.size();
            entry.seconds = seconds;
            entry.keyId = tRequest.keyId;
            entry.client = clientAddress.Of(req.remote_addr, req.get_header_value("X-Forwarded-For"));
            accessLog->Write(entry);
        }
        tRequest = {};
    }

    void Routes() {
        auto& s = *server;
        // Neither needs a key nor counts against a rate limit: a load balancer and a metrics
        // scraper have none.
        s.Get("/healthz", [this](const httplib::Request&, httplib::Response& res) { Health(res); });
        s.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) { Metrics(res); });
        s.set_post_routing_handler([this](const httplib::Request&, httplib::Response& res) {
            if (draining) res.set_header("Connection", "close");
        });
        s.set_logger([this](const httplib::Request& req, const httplib::Response& res) { LogRequest(req, res); });
        auto bind = [this](void (Impl::*method)(const httplib::Request&, httplib::Response&, std::int64_t)) {
            return Guard([this, method](const httplib::Request& req, httplib::Response& res, std::int64_t key) {
                (this->*method)(req, res, key);
            });
        };
        s.Get("/api/v1/skybox/menu", bind(&Impl::Menu));
        auto post = [this, &s](const std::string& pattern,
                               void (Impl::*method)(const httplib::Request&, httplib::Response&, std::int64_t),
                               std::size_t limit, std::optional<FormFields> form = std::nullopt) {
            bodyRoutes.emplace_back(pattern);
            s.Post(pattern, GuardWithBody(
                                [this, method](const httplib::Request& req, httplib::Response& res, std::int64_t key) {
                                    (this->*method)(req, res, key);
                                },
                                limit, std::move(form)));
        };
        post("/api/v1/skybox", &Impl::Generate, kMaxBody, GenerationFields());
        s.Get("/api/v1/skybox/get-one-tip-unity", bind(&Impl::Tip));
        post("/api/v1/skybox/export", &Impl::StartExport, kMaxSmallBody);
        s.Get(R"(/api/v1/skybox/export/([^/]+))", bind(&Impl::GetExport));
        s.Delete(R"(/api/v1/skybox/export/([^/]+))", bind(&Impl::CancelExport));
        s.Get(R"(/api/v1/imagine/requests/([^/]+))", bind(&Impl::GetRequest));
        s.Delete(R"(/api/v1/imagine/requests/([^/]+))", bind(&Impl::CancelRequest));
        s.Get("/api/v1/imagine/myRequests", bind(&Impl::History));
        post(R"(/api/v1/imagine/favorite/([^/]+))", &Impl::Favorite, kMaxSmallBody);
        s.Delete(R"(/api/v1/imagine/deleteImagine/([^/]+))", bind(&Impl::Delete));
        if (options.testHooks) {
            post("/api/v1/test-hooks/advance-time", &Impl::AdvanceTimeHook, kMaxSmallBody);
            post("/api/v1/test-hooks/tips", &Impl::TipsHook, kMaxTipsBody);
        }
        // Before routing: the library reads the body of any other POST or DELETE whole (up to
        // 32 MiB) before it finds no handler, or one that takes no body, and cuts a header value
        // at a NUL (its "%00" decodes to one): both refused here, before anything is read.
        s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            tRequest = {std::chrono::steady_clock::now(), true, std::nullopt};
            for (const auto& [name, value] : req.headers) {
                if (value.find('\0') != std::string::npos) {
                    SendError(res, 400, "The request head is malformed: the header \"" + name + "\" holds a NUL.");
                    return httplib::Server::HandlerResponse::Handled;
                }
            }
            const bool hasBody = req.has_header("Transfer-Encoding") ||
                                 req.get_header_value<std::uint64_t>("Content-Length") > 0;
            if (!hasBody) return httplib::Server::HandlerResponse::Unhandled;
            if (req.method == "POST") {
                for (const auto& route : bodyRoutes) {
                    if (std::regex_match(req.path, route)) return httplib::Server::HandlerResponse::Unhandled;
                }
                SendError(res, 404, "Not found");
            } else {
                SendError(res, 413, "A " + req.method + " request takes no body.");
            }
            return httplib::Server::HandlerResponse::Handled;
        });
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
        s.set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            if (IsDatabaseError(error)) metrics.CountDatabaseError();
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
                if (IsDatabaseError(std::current_exception())) metrics.CountDatabaseError();
                std::fprintf(stderr, "skybox-service: scheduler: %s\n", error.what());
            }
            lock.lock();
            schedulerWake.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping; });
        }
    }
};

}  // namespace service
