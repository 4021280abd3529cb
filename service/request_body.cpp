/*
 * Reads a POST body chunk by chunk along one of three paths: multipart parts go to `files`, a form
 * with named fields goes through a streaming parser into `params`, and anything else is gathered
 * whole in `body`. The paths share one running byte total that stops the reader at the limit, and
 * one pointer to a field that passed its own bound. The verdict is formed after the reader
 * returns, from those two and its result. The nesting scan and the size text stand apart and keep
 * no state.
 */
#include "service/request_body.hpp"

#include <algorithm>
#include <limits>

namespace service {
namespace {

const std::pair<std::string, std::size_t>* FindField(const FormFields& form, const std::string& name) {
    for (const auto& field : form) {
        if (field.first == name) return &field;
    }
    return nullptr;
}

// An URL-encoded form parsed as it arrives: each "name=value" is gathered only when the name is
// one of the kept fields, and then only up to what its bound can need encoded ("%XX" per byte).
class StreamingFormParser {
public:
    StreamingFormParser(const FormFields& form, httplib::Params& params) : form_(form), params_(params) {}

    // A chunk may end anywhere, even inside "%2", so the name, the pair and the phase live in
    // members and the next call goes on from there.
    void Feed(const char* data, std::size_t length) {
        for (std::size_t i = 0; i < length && !refused_; ++i) {
            const char c = data[i];
            if (c == '&') {
                EndPair();
            } else if (inName_) {
                if (c == '=') {
                    inName_ = false;
                    // The name is decoded for the lookup, so "na%6De" finds "name"; `pair_` starts
                    // with the encoded name because EndPair decodes the pair as a whole.
                    kept_ = FindField(form_, httplib::detail::decode_url(name_, true));
                    if (kept_) pair_ = name_ + "=";
                } else if (name_.size() <= kMaxName) {
                    name_ += c;
                }
            } else if (kept_) {
                // What is taken off is the name and its "=", which leaves the encoded length of
                // the value so far. A field of 10 bytes may need 30 characters, so the 31st
                // refuses it.
                if (pair_.size() - name_.size() - 1 >= EncodedBound(kept_->second)) {
                    refused_ = kept_;
                } else {
                    pair_ += c;
                }
            }
        }
    }

    // Ends the last pair; the field that passed its bound, if one did.
    const std::pair<std::string, std::size_t>* Finish() {
        if (!refused_) EndPair();
        return refused_;
    }

private:
    // Names longer than any kept field's are dropped unread.
    static constexpr std::size_t kMaxName = 256;

    // A bound above a third of the largest size is returned as it is, since tripling it would wrap
    // round to a small number.
    static std::size_t EncodedBound(std::size_t decoded) {
        return decoded > std::numeric_limits<std::size_t>::max() / 3 ? decoded : decoded * 3;
    }

    void EndPair() {
        if (kept_) {
            httplib::Params one;
            httplib::detail::parse_query_text(pair_, one);
            for (auto& [name, value] : one) {
                // The raw bound alone is not enough: 30 plain letters fit a 10-byte field's 30
                // encoded characters but decode to 30 bytes, so the decoded size decides.
                if (value.size() > kept_->second) {
                    refused_ = kept_;
                    return;
                }
                params_.emplace(name, std::move(value));
            }
        } else if (inName_ && !name_.empty() && FindField(form_, httplib::detail::decode_url(name_, true))) {
            params_.emplace(httplib::detail::decode_url(name_, true), "");  // "name" without "="
        }
        name_.clear();
        pair_.clear();
        inName_ = true;
        kept_ = nullptr;
    }

    const FormFields& form_;
    httplib::Params& params_;
    std::string name_;
    std::string pair_;
    bool inName_ = true;
    const std::pair<std::string, std::size_t>* kept_ = nullptr;
    const std::pair<std::string, std::size_t>* refused_ = nullptr;
};

}  // namespace

BodyOutcome ReadRequestBody(httplib::Request& request, const httplib::ContentReader& reader, std::size_t limit,
                            const FormFields* form) {
    std::size_t total = 0;
    const std::uint64_t announced =
        request.has_header("Content-Length") ? request.get_header_value<std::uint64_t>("Content-Length") : 0;
    // A body announced past the limit is refused unread: the connection ends with the reply.
    if (announced > static_cast<std::uint64_t>(limit)) return {BodyRead::TooLarge, {}, 0};
    bool tooLarge = false;
    const std::pair<std::string, std::size_t>* oversized = nullptr;
    // Only a chunked body, whose length nobody announced, can pass the limit: reading stops there.
    auto within = [&](std::size_t more) {
        total += more;
        if (total > limit) tooLarge = true;
        return !tooLarge;
    };
    // What is still to come, at most: the room worth reserving for a kept part.
    auto rest = [&] {
        // Bytes already read can outnumber the announced ones (a chunked body announces 0), and
        // the subtraction would then wrap; the answer is 0 instead and nothing is reserved.
        const std::uint64_t left = announced > total ? announced - total : 0;
        return static_cast<std::size_t>(std::min<std::uint64_t>(left, limit));
    };
    const auto type = request.get_header_value("Content-Type");
    const bool urlEncoded = type.find("application/x-www-form-urlencoded") == 0;
    bool complete = false;
    if (request.is_multipart_form_data()) {
        httplib::MultipartFormData* part = nullptr;
        std::size_t partLimit = 0;
        complete = reader(
            [&](const httplib::MultipartFormData& header) {
                part = nullptr;
                if (!within(header.name.size() + header.filename.size())) return false;
                if (oversized) return true;
                const auto* kept = form ? FindField(*form, header.name) : nullptr;
                if (form && !kept) return true;
                part = &request.files.emplace(header.name, header)->second;
                partLimit = kept ? kept->second : limit;
                // A file part (the control image) is most of what is to come: room for it at once.
                if (kept && !header.filename.empty()) part->content.reserve(std::min(rest(), partLimit));
                return true;
            },
            [&](const char* data, std::size_t length) {
                if (!within(length)) return false;
                if (!part) return true;
                // Without `form` the part's bound is `limit`, which `within` has just enforced for
                // the whole body, so this branch is reached with a `form` to look in.
                if (part->content.size() + length > partLimit) {
                    oversized = FindField(*form, part->name);
                    // Asks for the memory back at once; the entry stays in `files` with empty
                    // content while the rest of the body is read and counted.
                    part->content.clear();
                    part->content.shrink_to_fit();
                    part = nullptr;
                    return true;
                }
                part->content.append(data, length);
                return true;
            });
    } else if (form && urlEncoded) {
        StreamingFormParser parser(*form, request.params);
        complete = reader([&](const char* data, std::size_t length) {
            if (!within(length)) return false;
            parser.Feed(data, length);
            return true;
        });
        if (complete && !tooLarge && !oversized) oversized = parser.Finish();
    } else {
        request.body.reserve(static_cast<std::size_t>(announced));
        complete = reader([&](const char* data, std::size_t length) {
            if (!within(length)) return false;
            request.body.append(data, length);
            return true;
        });
        if (complete && !tooLarge && urlEncoded) httplib::detail::parse_query_text(request.body, request.params);
    }
    // Passing the limit also makes the reader fail, so this test comes before the one for a
    // malformed body.
    if (tooLarge) return {BodyRead::TooLarge, {}, 0};
    if (oversized) return {BodyRead::FieldTooLarge, oversized->first, oversized->second};
    return {complete ? BodyRead::Complete : BodyRead::Malformed, {}, 0};
}

std::size_t JsonNestingDepth(std::string_view json, std::size_t stopAt) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : json) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            // With `stopAt` 2, "[[[" returns 3 at the third bracket; with `stopAt` 5, "[[{}]]" is
            // read to its end and gives 3.
            if (deepest > stopAt) return stopAt + 1;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A closer with nothing open is passed over, as `depth` is unsigned and would wrap;
            // whether the kinds of brackets pair up is not checked here.
            --depth;
        }
    }
    return deepest;
}

// A unit is used only when it divides the size exactly: 16384 gives "16 KiB", 1572864 gives "1536
// KiB" and 1500 gives "1500 bytes".
std::string DescribeSize(std::size_t bytes) {
    constexpr std::size_t kKiB = 1024;
    if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0) return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace service
