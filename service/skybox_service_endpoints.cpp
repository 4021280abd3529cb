// The REST endpoints of the reference service, one method each: they read the checked request,
// act through the store and the job runner, and answer in JSON.

#include "service/detail/skybox_service_impl.hpp"

namespace service {

// The key id goes unused, so the menu does not depend on who asks. Model 0 stands for a request
// that names no model_version, since a given one must be 2 or 3.
void SkyboxService::Impl::Menu(const httplib::Request& req, httplib::Response& res, std::int64_t) {
    int model = 0;
    if (req.has_param("model_version")) {
        model = static_cast<int>(RequireInteger("model_version", req.get_param_value("model_version"), 2, 3));
    }
    SendJson(res, 200, MenuJson(model, BaseUrl()));
}

// Checks every field before anything is stored: a refusal is thrown as BadRequest and leaves no
// row behind. Only a request that passes them all is inserted as a pending skybox, which the
// scheduler and the job runner then carry forward; the reply shows the row as inserted and does
// not wait for painting.
void SkyboxService::Impl::Generate(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
    RequireForm(req);
    const auto& catalogue = StyleCatalogue::Default();
    SkyboxRow row;
    row.ownerKeyId = keyId;
    row.apiKeyId = keyId;

    auto prompt = Field(req, "prompt");
    if (!prompt || engine::Trim(*prompt).empty()) throw BadRequest("\"prompt\" is required and must not be blank");
    // Lengths are counted in UTF-16 units, so a character outside the basic plane, such as most
    // emoji, counts as two. An empty result means the bytes are not valid UTF-8, which is
    // different from a length of 0. The count covers the prompt as sent, with the blanks around it
    // that are trimmed before storing.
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

    // A missing skybox_style_id and the value 0 both keep the default style. The upper bound of
    // 2147483647 makes the later cast to int lossless.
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
    // A style without maxChar sets no limit. With a limit of 600, a prompt of 600 units passes and
    // one of 601 is refused. This has to follow the choice of style, because the limit belongs to
    // the style and not to the service.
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
    // Seed 0 means "choose one for me", whether it was sent or left out. The chosen seed is
    // written to the row, so the record shows the value in use and not 0.
    row.seed = 0;
    if (auto text = Field(req, "seed")) row.seed = RequireInteger("seed", *text, 0, 2147483647);
    if (row.seed == 0) row.seed = RandomSeed();
    if (auto text = Field(req, "return_depth_hq")) row.hqDepth = RequireBool("return_depth_hq", *text);
    if (auto text = Field(req, "remix_imagine_id")) {
        auto id = RequireInteger("remix_imagine_id", *text, 1, INT64_MAX);
        auto original = store->GetSkybox(id);
        // A skybox of another key gets the same answer as one that does not exist, so the reply
        // does not reveal that the id is taken.
        if (!original || original->ownerKeyId != keyId) throw BadRequest("unknown remix_imagine_id " + *text);
        row.remixId = original->id;
        row.remixObfuscatedId = original->obfuscatedId;
    }
    // Read in place: the library's get_file_value hands out a copy of the picture's bytes.
    const auto image = req.files.find("control_image");
    // Forms sent by browsers include a file part with an empty file name when no file was picked;
    // such a part counts as no control image.
    if (image != req.files.end() && !image->second.filename.empty()) {
        const auto& bytes = image->second.content;
        try {
            // The picture is reduced to a tint here, within the request, and the row keeps that
            // result, not the upload. The last argument is the panorama size as text, for example
            // "4096 x 2048" for an imageWidth of 4096.
            row.controlTint = ControlImageTint(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), MaxControlImagePixels(),
                std::to_string(options.imageWidth) + " x " + std::to_string(options.imageWidth / 2));
        } catch (const ControlImageRefused& refusal) {
            throw BadRequest(refusal.what());
        }
    }

    const std::string trimmed(engine::Trim(*prompt));
    // With the hooks off, these markers are ordinary prompt text. If a prompt holds both, "error"
    // wins because it is assigned last.
    if (options.testHooks) {
        if (trimmed.find("[[abort]]") != std::string::npos) row.hook = "abort";
        if (trimmed.find("[[error]]") != std::string::npos) row.hook = "error";
    }
    // The title is made from the trimmed prompt, not the enhanced one, so it keeps to the client's
    // own words.
    row.prompt = enhance ? EnhancePrompt(trimmed) : trimmed;
    row.negativeText = engine::Trim(negative);
    row.title = MakeTitle(trimmed);
    row.obfuscatedId = SecureRandomHex(16);
    row.styleId = style->id;
    row.styleName = style->name;
    row.model = style->model;
    // Width, style name and model are copied into the row, so the record keeps the values it was
    // created with if the options or the catalogue differ on a later start.
    row.width = options.imageWidth;
    row.status = kPending;
    // The row has no id yet, so the largest possible id is passed as the bound: jobs already
    // running count as ahead of this one.
    row.queuePosition = store->CountRunningBefore(INT64_MAX);
    row.createdAt = row.updatedAt = Now();
    // The store assigns the id, which the reply needs, so the insert comes before Record. It also
    // comes before the wake-up, or the scheduler could look for work and miss this row.
    row.id = store->InsertSkybox(row);
    WakeScheduler();
    SendJson(res, 200, Record(row));
}

void SkyboxService::Impl::GetRequest(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
    SendJson(res, 200, nlohmann::json{{"request", Record(OwnSkybox(keyId, req.matches[1]))}});
}

// Both outcomes answer 200 and differ in "success", which is the text "true" or "false" and not a
// JSON boolean. The runner's result decides, not the status read beforehand, as the job may finish
// between the two calls.
void SkyboxService::Impl::CancelRequest(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
    auto row = OwnSkybox(keyId, req.matches[1]);
    if (runner->CancelSkybox(row.id, "The generation was cancelled by the client.")) {
        SendJson(res, 200, nlohmann::json{{"success", "true"}});
    } else {
        // Read again because the first copy may still show a running status. If the row has been
        // deleted meanwhile, the message falls back to that earlier status.
        auto now = store->GetSkybox(row.id);
        SendJson(res, 200, nlohmann::json{{"success", "false"},
                                          {"error", "Skybox " + std::to_string(row.id) +
                                                        " has already finished (status " +
                                                        (now ? now->status : row.status) + ")"}});
    }
}

// Turns the query parameters into one HistoryQuery; a parameter that is absent leaves the query's
// default in place. Unlike the other filters, the owner is set from the key and cannot be chosen
// by the client.
void SkyboxService::Impl::History(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
    HistoryQuery q;
    q.ownerKeyId = keyId;
    if (req.has_param("status")) {
        auto status = engine::Lower(req.get_param_value("status"));
        static const std::array<const char*, 6> known{kPending, kDispatched, kProcessing, kComplete, kAbort, kError};
        // "all" sets no status filter. Any other word must match a known status after
        // lower-casing, so "Complete" works and a misspelt status is refused instead of giving an
        // empty list.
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
        // Style 0 means any style here, so the filter stays unset.
        if (id > 0) q.styleId = static_cast<int>(id);
    }
    auto [rows, total] = store->History(q);
    auto data = nlohmann::json::array();
    for (auto& row : rows) {
        // Brings running jobs up to date before they are shown, so a poll of the list sees
        // progress as a poll of one skybox would. When the runner returns nothing, the row from
        // the query is shown as it was.
        if (IsRunningStatus(row.status)) {
            if (auto now = runner->AdvanceSkybox(row.id)) row = *now;
        }
        data.push_back(Record(row));
    }
    // The offset counts pages, not rows: offset 2 with limit 20 and 5 rows returned gives 2 * 20 +
    // 5 = 45, so has_more is true only if the total exceeds 45. The product is taken in long long,
    // though the bounds of 1000000 and 100 already keep it at 100 million.
    const long long shown = static_cast<long long>(q.offset) * q.limit + static_cast<long long>(rows.size());
    SendJson(res, 200, nlohmann::json{{"data", data}, {"totalCount", total}, {"has_more", shown < total}});
}

void SkyboxService::Impl::Favorite(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
    auto row = OwnSkybox(keyId, req.matches[1]);
    auto flipped = runner->ToggleFavorite(row.id);
    // The skybox can be deleted between the lookup and the flip; the client then gets the same
    // kind of answer as for an unknown id.
    if (!flipped) throw NotFound("Skybox " + std::string(req.matches[1]) + " not found");
    SendJson(res, 200, nlohmann::json{{"imagine", Record(*flipped)}});
}

void SkyboxService::Impl::Delete(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
    // The lookup with the caller's key comes first, because DeleteSkybox is given only the row id
    // and no key to check.
    auto row = OwnSkybox(keyId, req.matches[1]);
    runner->DeleteSkybox(row.id);
    SendJson(res, 200, nlohmann::json{{"success", "Item deleted successfully"}});
}

void SkyboxService::Impl::StartExport(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
    auto body = ParseJsonObject(req);
    if (!body.contains("skybox_id") || !body["skybox_id"].is_string()) {
        throw BadRequest("\"skybox_id\" (the skybox's obfuscated id, a text) is required");
    }
    if (!body.contains("type_id") || !body["type_id"].is_number_integer()) {
        throw BadRequest("\"type_id\" (a whole number) is required");
    }
    const auto obfuscated = body["skybox_id"].get<std::string>();
    const auto typeId = body["type_id"].get<std::int64_t>();
    // The range is tested before the cast to int, as a large number could otherwise wrap to a real
    // type: 4294967297 would become 1.
    const auto* type = typeId >= 0 && typeId <= 1000 ? FindExportType(static_cast<int>(typeId)) : nullptr;
    if (!type) throw BadRequest("unknown export type_id " + std::to_string(typeId));
    auto skybox = store->GetSkyboxByObfuscatedId(obfuscated);
    // A skybox whose time has come may still be stored as running; advancing it first lets an
    // export start without another poll. The result may be empty, which is why the null check
    // follows this step.
    if (skybox && IsRunningStatus(skybox->status)) skybox = runner->AdvanceSkybox(skybox->id);
    if (!skybox || skybox->ownerKeyId != keyId) throw NotFound("Skybox " + obfuscated + " not found");
    if (skybox->status != kComplete) {
        throw BadRequest("skybox " + std::to_string(skybox->id) + " is not complete (status " +
                         skybox->status + ")");
    }
    ExportRow job;
    // Unlike a skybox, an export gets its id here, so the reply can be built from the same row
    // without reading anything back from the store.
    job.id = SecureRandomHex(16);
    job.skyboxId = skybox->id;
    job.ownerKeyId = keyId;
    job.typeId = type->id;
    job.createdAt = job.updatedAt = Now();
    store->InsertExport(job);
    WakeScheduler();
    SendJson(res, 200, ExportJson(job, skybox->obfuscatedId, BaseUrl()));
}

void SkyboxService::Impl::GetExport(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
    SendJson(res, 200, ExportRecord(OwnExport(keyId, req.matches[1])));
}

void SkyboxService::Impl::CancelExport(const httplib::Request& req, httplib::Response& res, std::int64_t keyId) {
    auto job = OwnExport(keyId, req.matches[1]);
    if (runner->CancelExport(job.id, "The export was cancelled by the client.")) {
        SendJson(res, 200, nlohmann::json{{"success", "true"}});
    } else {
        SendJson(res, 200, nlohmann::json{{"success", "false"},
                                          {"error", "Export " + job.id + " has already finished (status " +
                                                        job.status + ")"}});
    }
}

void SkyboxService::Impl::Tip(const httplib::Request&, httplib::Response& res, std::int64_t) {
    std::string tip;
    {
        // The lock covers the empty check and the pick, so TipsHook cannot swap the list in
        // between and the modulo never divides by zero. The random lock is taken inside the tip
        // lock; code needing both must keep that order to avoid a deadlock.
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

// No key id is passed in, so a file is found by its name alone. The name must pass
// IsServedFileName before the file store or the painter sees it.
void SkyboxService::Impl::ServeFile(const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
        if (IsServedFileName(name)) bytes = files->ReadFile(name);
    } catch (const std::exception&) {
    }
    // A file that is absent and one whose read threw both arrive here with no bytes, and both get
    // the chance to be painted. This call may take long: it can paint, or wait up to a lease for
    // another instance's files.
    if (!bytes && IsServedFileName(name)) bytes = PaintOnFirstUse(name);
    if (!bytes) {
        SendError(res, 404, "File not found");
        return;
    }
    res.status = 200;
    res.set_content(std::string(bytes->begin(), bytes->end()), ContentTypeOf(name).c_str());
}

void SkyboxService::Impl::AdvanceTimeHook(const httplib::Request& req, httplib::Response& res, std::int64_t) {
    auto body = ParseJsonObject(req);
    // The clock must stay a time the dates and rate-limit windows can be computed from.
    constexpr double kMostSeconds = 100.0 * 365 * 86400;
    // Written as a negated >= so that a NaN would be refused too, as it fails every comparison.
    if (!body.contains("seconds") || !body["seconds"].is_number() || !(body["seconds"].get<double>() >= 0) ||
        body["seconds"].get<double>() > kMostSeconds) {
        throw BadRequest("\"seconds\" (a number of seconds from 0 to 100 years) is required");
    }
    // Moves add up, so the sum is bounded as well as each step: after a move of 60 years, another
    // of 60 is refused although each is within the limit.
    if (clockOffset.load() + body["seconds"].get<double>() > kMostSeconds) {
        throw BadRequest("the service clock cannot be moved more than 100 years ahead");
    }
    clockOffset = clockOffset.load() + body["seconds"].get<double>();
    // Jobs that have become due by the jump are looked at now instead of at the scheduler's next
    // turn.
    WakeScheduler();
    SendJson(res, 200, nlohmann::json{{"success", "true"}, {"now", Iso8601(Now())}});
}

void SkyboxService::Impl::TipsHook(const httplib::Request& req, httplib::Response& res, std::int64_t) {
    auto body = ParseJsonObject(req);
    if (!body.contains("tips") || !body["tips"].is_array()) throw BadRequest("\"tips\" (an array of texts) is required");
    // The new list is built completely before the lock is taken, so one bad entry refuses the
    // request and leaves the old tips in force. An empty array is accepted and makes the tip
    // endpoint answer 404.
    std::vector<std::string> list;
    for (const auto& tip : body["tips"]) {
        if (!tip.is_string()) throw BadRequest("every tip must be a text");
        list.push_back(tip.get<std::string>());
    }
    // Taken before the move, after which the list's size can no longer be relied on.
    const auto count = list.size();
    {
        std::lock_guard lock(tipMutex);
        tips = std::move(list);
    }
    SendJson(res, 200, nlohmann::json{{"success", "true"}, {"count", count}});
}

}  // namespace service
