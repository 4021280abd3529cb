/*
 * Checks and reshapes prompt text with three independent functions that share no state.
 * Utf16Length decodes UTF-8 strictly and counts UTF-16 units, giving nothing at the first
 * malformed sequence. MakeTitle and EnhancePrompt work on bytes and do not validate, so a caller
 * that needs valid UTF-8 must check it first.
 */
#include "service/prompt_text.hpp"
#include "engine/core/string_utils.hpp"

#include <array>
#include <cctype>
#include <cstdint>

namespace service {

std::optional<std::size_t> Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        std::uint32_t code;
        if (c < 0x80) {
            extra = 0;
            code = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            // A stray continuation byte (0x80 to 0xBF) or a lead byte of 0xF8 and above ends here.
            return std::nullopt;
        }
        // Must come before the loop, which reads text[i + k] unchecked: with i = 4, extra = 2 and
        // size 6, the last byte would be text[6].
        if (extra > 0 && i + extra >= text.size()) return std::nullopt;  // cut short
        for (std::size_t k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        // overlong forms, surrogates and values past U+10FFFF are not UTF-8
        static constexpr std::array<std::uint32_t, 4> kMinimum{0, 0x80, 0x800, 0x10000};
        // Bytes C0 80 decode to 0, below the two-byte minimum of 0x80, so they are refused.
        if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return std::nullopt;
        }
        // Code points from U+10000 need a surrogate pair: F0 9F 98 80 decodes to 0x1F600 and adds
        // 2, while E2 82 AC (0x20AC) adds 1.
        units += code >= 0x10000 ? 2 : 1;
        i += extra + 1;
    }
    return units;
}

std::string MakeTitle(std::string_view prompt) {
    std::string title;
    bool startOfWord = true;
    for (char c : engine::Trim(prompt)) {
        // The limit counts bytes and applies only at whitespace, so a word is never cut and a long
        // one can carry the title past 48.
        if (title.size() >= 48 && std::isspace(static_cast<unsigned char>(c))) break;
        if (std::isspace(static_cast<unsigned char>(c))) {
            // Runs of whitespace, newlines included, collapse to one space.
            if (!title.empty() && title.back() != ' ') title.push_back(' ');
            startOfWord = true;
            continue;
        }
        title.push_back(startOfWord ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
        startOfWord = false;
    }
    return title.empty() ? "Untitled Skybox" : title;
}

std::string EnhancePrompt(std::string_view prompt) {
    static constexpr std::array<std::string_view, 5> kViews{
        "a breathtaking panoramic view of", "a sweeping 360 degree vista of",
        "an awe-inspiring wide landscape of", "a serene immersive panorama of",
        "a dramatic all-around scene of"};
    static constexpr std::array<std::string_view, 5> kLight{
        "soft volumetric light", "golden rim lighting", "gentle atmospheric haze",
        "crisp clear air and long shadows", "glowing ambient light"};
    static constexpr std::array<std::string_view, 4> kDetail{
        "rich detail and depth", "painterly colour and texture", "vivid colours, fine detail",
        "cinematic composition, high detail"};
    std::uint32_t hash = 2166136261u;  // FNV-1a: stable across runs and machines
    // Hashes the untrimmed prompt, so outer whitespace can change the phrases though it is trimmed
    // from the result.
    for (unsigned char c : prompt) hash = (hash ^ c) * 16777619u;
    // Different shifts let the three picks use different bits of one hash. For an empty prompt the
    // hash stays 2166136261 and picks entries 1, 4 and 0.
    auto pick = [&](auto const& list, int shift) { return list[(hash >> shift) % list.size()]; };
    return std::string(pick(kViews, 0)) + " " + std::string(engine::Trim(prompt)) + ", " + std::string(pick(kLight, 8)) +
           ", " + std::string(pick(kDetail, 16));
}

}  // namespace service
