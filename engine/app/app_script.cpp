/*
 * Cuts script lines into words and texts, and turns words into numbers. The AppScript helpers eat
 * a line from the front through a shrinking view; the ScriptStep accessors convert a stored word
 * only when a step asks for it, so a bad number surfaces then and not while parsing. Accessor
 * errors name the line and step themselves, while ParseLine adds both to those of ParseText.
 */
#include "engine/app/app_script.hpp"

#include <charconv>
#include <cmath>

namespace engine {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// An index past the last word is allowed and shows as an empty word, so the accessors can report a
// missing word the same way as a bad one.
ScriptError WordError(const ScriptStep& step, std::size_t index, const std::string& what) {
    std::string word = index < step.words.size() ? step.words[index] : std::string();
    return ScriptError("line " + std::to_string(step.line) + ": \"" + step.source + "\": \"" + word + "\" is not " + what);
}

}  // namespace

std::string_view AppScript::Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string AppScript::TakeWord(std::string_view& rest) {
    rest = Trim(rest);
    // The blank that ends the word stays in `rest`. At the end of the line the result is empty,
    // which ParseLine takes as a missing word.
    std::size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    std::string word(rest.substr(0, end));
    rest.remove_prefix(end);
    return word;
}

std::string AppScript::ParseText(std::string_view rest) {
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '"') return std::string(rest);
    std::string text;
    for (std::size_t k = 1; k < rest.size(); ++k) {
        char c = rest[k];
        // A backslash escapes only a quote or another backslash; before any other character it is
        // kept as written, so a\n stays three characters.
        if (c == '\\' && k + 1 < rest.size() && (rest[k + 1] == '"' || rest[k + 1] == '\\')) {
            text += rest[++k];
        } else if (c == '"') {
            if (!Trim(rest.substr(k + 1)).empty()) throw ScriptError("text after the closing quote");
            return text;
        } else {
            text += c;
        }
    }
    throw ScriptError("the quoted text has no closing quote");
}

double ScriptStep::Number(std::size_t index) const {
    if (index >= words.size()) throw WordError(*this, index, "a number");
    const std::string& word = words[index];
    double value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character it cannot use, so "12px" gives 12 without an error
    // and only the end test rejects it. It also accepts "inf" and "nan", hence the finite test.
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
        throw WordError(*this, index, "a number");
    }
    return value;
}

double ScriptStep::Seconds(std::size_t index) const {
    double value = 0;
    try {
        value = Number(index);
    } catch (const ScriptError&) {
        throw WordError(*this, index, "a number of seconds");
    }
    // A day bounds every wait a script can mean; far larger values would overflow the clock's
    // deadline (and a drag's frame count) instead of waiting.
    if (value < 0 || value > kLongestSeconds) {
        throw WordError(*this, index, "a number of seconds from 0 to " + std::to_string(int(kLongestSeconds)));
    }
    return value;
}

int ScriptStep::Count(std::size_t index) const {
    if (index >= words.size()) throw WordError(*this, index, "a count");
    const std::string& word = words[index];
    int value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || value < 0) throw WordError(*this, index, "a count");
    return value;
}

}  // namespace engine
