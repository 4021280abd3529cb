/*
 * Collects form fields in the order they are added and encodes them as one request body with a
 * matching content type. Data() and Headers() each ask HasFiles() when called, so body and header
 * agree only if no file field is added between the two calls. The boundary is set once by the
 * constructor, and both functions read that same string, which lets a receiver split the body by
 * the header it was sent with.
 */
#include "engine/net/www_form.hpp"

#include <algorithm>
#include <array>
#include <random>

#include "engine/net/net_error.hpp"
#include "engine/net/url_escape.hpp"

namespace engine {
namespace {
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47,
                                                       0x0D, 0x0A, 0x1A, 0x0A};

// The strict size test keeps std::equal within the data and also rejects a bare 8-byte signature
// with nothing after it.
bool LooksLikePng(const std::vector<std::uint8_t>& data) {
    return data.size() > kPngSignature.size() &&
           std::equal(kPngSignature.begin(), kPngSignature.end(), data.begin());
}

void Append(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

std::string DrawBoundary() {
    // One generator per thread, seeded on first use, so forms made on different threads share no
    // random state.
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<int> draw(48, 109);
    std::string boundary(40, '0');
    for (auto& c : boundary) c = WWWForm::BoundaryChar(draw(engine));
    return boundary;
}
}  // namespace

// Closes the gaps between the ASCII ranges, and the second test must see the already shifted
// value. 57 stays '9', 58 becomes 65 'A', 83 becomes 90 'Z', 84 goes over 91 to 97 'a', and 109
// goes over 116 to 122 'z'.
char WWWForm::BoundaryChar(int r) {
    if (r > 57) r += 7;
    if (r > 90) r += 6;
    return static_cast<char>(r);
}

WWWForm::WWWForm() : boundary_(DrawBoundary()) {}

WWWForm::WWWForm(std::string boundary) : boundary_(std::move(boundary)) {
    // The empty test is needed on its own, because std::all_of is true for an empty range.
    bool valid = !boundary_.empty() && boundary_.size() <= 70 &&
                 std::all_of(boundary_.begin(), boundary_.end(), [](char c) {
                     return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                            (c >= 'a' && c <= 'z');
                 });
    if (!valid) {
        throw NetError("Invalid form boundary \"" + boundary_ +
                       "\": 1 to 70 digits or ASCII letters expected");
    }
}

void WWWForm::AddField(std::string name, std::string value) {
    fields_.push_back(Field{std::move(name), std::vector<std::uint8_t>(value.begin(), value.end()),
                            false, {}, {}});
}

void WWWForm::AddField(std::string name, int value) {
    AddField(std::move(name), std::to_string(value));
}

void WWWForm::AddBinaryData(std::string name, std::vector<std::uint8_t> data, std::string fileName,
                            std::string mimeType) {
    bool png = LooksLikePng(data);
    // The defaults read `name` and the PNG test reads `data`, so both must come before the moves
    // into the Field below.
    if (fileName.empty()) fileName = name + (png ? ".png" : ".dat");
    if (mimeType.empty()) mimeType = png ? "image/png" : "application/octet-stream";
    fields_.push_back(
        Field{std::move(name), std::move(data), true, std::move(fileName), std::move(mimeType)});
}

bool WWWForm::HasFiles() const {
    return std::any_of(fields_.begin(), fields_.end(), [](const Field& f) { return f.isFile; });
}

std::vector<std::uint8_t> WWWForm::Data() const {
    std::vector<std::uint8_t> out;
    if (!HasFiles()) {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const auto& field = fields_[i];
            // The separator goes before every field but the first, giving "a=1&b=2" with no
            // trailing '&'.
            if (i > 0) out.push_back('&');
            Append(out, EscapeForm(field.name));
            out.push_back('=');
            Append(out, EscapeForm(std::string_view(
                            reinterpret_cast<const char*>(field.value.data()), field.value.size())));
        }
        return out;
    }
    for (const auto& field : fields_) {
        // This CRLF belongs to the delimiter and not to the value before it, so binary data gets
        // no extra bytes.
        Append(out, "\r\n--");
        Append(out, boundary_);
        Append(out, "\r\nContent-Type: ");
        Append(out, field.isFile ? field.mimeType : "text/plain; charset=\"utf-8\"");
        Append(out, "\r\nContent-disposition: form-data; name=\"");
        Append(out, field.name);
        Append(out, "\"");
        if (field.isFile) {
            Append(out, "; filename=\"");
            Append(out, field.fileName);
            Append(out, "\"");
        }
        Append(out, "\r\n\r\n");
        out.insert(out.end(), field.value.begin(), field.value.end());
    }
    Append(out, "\r\n--");
    Append(out, boundary_);
    Append(out, "--\r\n");
    return out;
}

std::vector<std::pair<std::string, std::string>> WWWForm::Headers() const {
    if (HasFiles()) {
        return {{"Content-Type", "multipart/form-data; boundary=\"" + boundary_ + "\""}};
    }
    return {{"Content-Type", "application/x-www-form-urlencoded"}};
}

}  // namespace engine
