#pragma once
// The text of an app script (`vellacor-app --script FILE`): one step a line, a verb followed by
// words and, for some verbs, a free text that takes the rest of the line. Blank lines and lines
// starting with '#' are skipped. A text in double quotes keeps its blanks exactly, with `\"` and
// `\\` standing for a quote and a backslash; an unquoted text is the rest of the line without its
// outer blanks. What each verb takes is its StepSignature (see ScriptRunner::RegisterStep).

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A step that cannot be read or done. The message names the line and the step.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct StepSignature {
    enum class Text { None, Required, Optional };
    int words = 0;           // blank-separated words after the verb
    Text text = Text::None;  // the rest of the line after the words
};

struct ScriptStep {
    int line = 0;        // 1-based line in the script
    std::string source;  // the line as written, without its outer blanks
    std::string verb;
    std::vector<std::string> words;
    std::optional<std::string> text;

    static constexpr double kLongestSeconds = 86400;

    // Word `index` as a number; throws ScriptError naming the word when it is not one (or, for
    // Seconds, when it is negative or more than kLongestSeconds).
    double Number(std::size_t index) const;
    double Seconds(std::size_t index) const;
    int Count(std::size_t index) const;
};

class AppScript {
public:
    // Splits one line into the verb and what follows it (nullopt for a blank or comment line).
    // `signatureOf` gives the signature of a verb, or nullopt when the verb is unknown.
    template <class SignatureOf>
    static std::optional<ScriptStep> ParseLine(std::string_view line, int lineNumber, const SignatureOf& signatureOf);

    // The text rule alone: a quoted text unescaped, or the blank-trimmed rest. Throws
    // ScriptError without a line prefix for an unterminated quote or text after the closing one.
    static std::string ParseText(std::string_view rest);
    // Splits off the first blank-separated word of `rest` (which loses it and its blanks).
    static std::string TakeWord(std::string_view& rest);
    static std::string_view Trim(std::string_view text);
};

template <class SignatureOf>
std::optional<ScriptStep> AppScript::ParseLine(std::string_view line, int lineNumber, const SignatureOf& signatureOf) {
    std::string_view rest = Trim(line);
    if (rest.empty() || rest.front() == '#') return std::nullopt;
    ScriptStep step;
    step.line = lineNumber;
    step.source = std::string(rest);
    auto fail = [&](const std::string& why) {
        return ScriptError("line " + std::to_string(lineNumber) + ": \"" + step.source + "\": " + why);
    };
    step.verb = TakeWord(rest);
    std::optional<StepSignature> signature = signatureOf(step.verb);
    if (!signature) throw fail("unknown step \"" + step.verb + "\"");
    for (int k = 0; k < signature->words; ++k) {
        std::string word = TakeWord(rest);
        if (word.empty()) {
            throw fail("expects " + std::to_string(signature->words) + " word" + (signature->words == 1 ? "" : "s") +
                       (signature->text == StepSignature::Text::Required ? " and a text" : ""));
        }
        step.words.push_back(std::move(word));
    }
    rest = Trim(rest);
    if (signature->text == StepSignature::Text::None) {
        if (!rest.empty()) throw fail("unexpected \"" + std::string(rest) + "\" at the end");
        return step;
    }
    if (rest.empty()) {
        if (signature->text == StepSignature::Text::Required) throw fail("expects a text");
        return step;
    }
    try {
        step.text = ParseText(rest);
    } catch (const ScriptError& error) {
        throw fail(error.what());
    }
    return step;
}

}  // namespace engine
