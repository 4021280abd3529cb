#include "apps/vellacor/plain_text.hpp"

#include <array>

namespace vellacor::cli {

std::string WithoutMarkup(std::string_view text) {
    const std::size_t firstLineEnd = std::min(text.find('\n'), text.size());
    std::string out;
    out.reserve(text.size());
    static constexpr std::array<std::string_view, 5> kTags{"<b>", "</b>", "<i>", "</i>", "</color>"};
    std::size_t i = 0;
    while (i < firstLineEnd) {
        std::string_view rest = text.substr(i, firstLineEnd - i);
        bool skipped = false;
        for (auto tag : kTags) {
            if (rest.starts_with(tag)) {
                i += tag.size();
                skipped = true;
                break;
            }
        }
        if (skipped) continue;
        if (rest.starts_with("<color=")) {
            if (auto close = rest.find('>'); close != std::string_view::npos) {
                i += close + 1;
                continue;
            }
        }
        out += text[i++];
    }
    out.append(text.substr(firstLineEnd));
    return out;
}

}  // namespace vellacor::cli
