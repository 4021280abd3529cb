/*
 * Turns a command line into ParsedArguments and prints help from the same declarations. The
 * chained declaring calls fill the lists of options and positionals, Parse checks the arguments
 * against those lists, and Help prints them. A parsed option is kept as text under its name; the
 * typed reads convert it only when a command asks, so a malformed number is reported then and not
 * by Parse. Bad input ends in a UsageError.
 */
#include "apps/vellacor/argument_parser.hpp"

#include <charconv>
#include <cmath>
#include <sstream>

#include "apps/vellacor/cli_errors.hpp"

namespace vellacor::cli {

bool ParsedArguments::Has(std::string_view name) const { return values_.find(name) != values_.end(); }

// An option that was not given yields nullopt, which callers can tell apart from one given with an
// empty value, as in "--name=".
std::optional<std::string> ParsedArguments::Value(std::string_view name) const {
    auto found = values_.find(name);
    if (found == values_.end() || found->second.empty()) return std::nullopt;
    return found->second.back();
}

std::vector<std::string> ParsedArguments::Values(std::string_view name) const {
    auto found = values_.find(name);
    return found == values_.end() ? std::vector<std::string>{} : found->second;
}

// Reads into 64 bits first, so that 3000000000 is parsed whole and then refused by the range check
// instead of wrapping. A number too large even for 64 bits comes back as an error from from_chars.
std::int32_t ParseInt32(std::string_view what, std::string_view text, std::int32_t min, std::int32_t max) {
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(begin, end, value);
    // from_chars stops at the first character it cannot use, so "12x" is caught by stop not being
    // at the end.
    if (text.empty() || error != std::errc() || stop != end || value < min || value > max) {
        std::string range = "a whole number";
        // A bound left at the limit of its type counts as no bound and stays out of the message:
        // min 1 alone gives "a whole number of at least 1".
        if (min != INT32_MIN && max != INT32_MAX) {
            range += " from " + std::to_string(min) + " to " + std::to_string(max);
        } else if (min != INT32_MIN) {
            range += " of at least " + std::to_string(min);
        } else if (max != INT32_MAX) {
            range += " of at most " + std::to_string(max);
        }
        throw UsageError(std::string(what) + " needs " + range + ", not \"" + std::string(text) + "\"");
    }
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ParsedArguments::Int32(std::string_view name, std::int32_t min,
                                                   std::int32_t max) const {
    auto text = Value(name);
    if (!text) return std::nullopt;
    return ParseInt32("--" + std::string(name), *text, min, max);
}

std::optional<double> ParsedArguments::Seconds(std::string_view name) const {
    auto text = Value(name);
    if (!text) return std::nullopt;
    double value = 0;
    auto [stop, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars also accepts "inf" and "nan", and NaN would pass both range comparisons, hence
    // the isfinite test.
    if (text->empty() || error != std::errc() || stop != text->data() + text->size() ||
        !std::isfinite(value) || value < 0 || value > 3600) {
        throw UsageError("--" + std::string(name) + " needs a number of seconds from 0 to 3600, not \"" +
                         *text + "\"");
    }
    return value;
}

ArgumentParser::ArgumentParser(std::string usage, std::string summary)
    : usage_(std::move(usage)), summary_(std::move(summary)) {}

ArgumentParser& ArgumentParser::Flag(std::string name, std::string help) {
    // The empty value name is what marks a flag for Parse and Help.
    options_.push_back({std::move(name), {}, std::move(help), false, global_});
    return *this;
}

ArgumentParser& ArgumentParser::Option(std::string name, std::string valueName, std::string help,
                                       bool repeatable) {
    options_.push_back({std::move(name), std::move(valueName), std::move(help), repeatable, global_});
    return *this;
}

ArgumentParser& ArgumentParser::PositionalsOptionalWith(std::string flag) {
    positionalsOptionalWith_ = std::move(flag);
    return *this;
}

ArgumentParser& ArgumentParser::Positional(std::string name, std::string help) {
    positionals_.push_back({std::move(name), {}, std::move(help), false, false});
    return *this;
}

ArgumentParser& ArgumentParser::Notes(std::string text) {
    notes_ = std::move(text);
    return *this;
}

// There is no way back from this, so a command declares its own options before the global ones.
ArgumentParser& ArgumentParser::BeginGlobalOptions() {
    global_ = true;
    return *this;
}

// The pointer leads into options_, so declaring another option may invalidate it.
const ArgumentParser::Declared* ArgumentParser::Find(std::string_view name) const {
    for (const auto& option : options_) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

ParsedArguments ArgumentParser::Parse(std::span<const std::string> arguments) const {
    ParsedArguments parsed;
    // Help is looked for in a pass of its own, so that "--help" works even beside an unknown
    // option or a missing argument.
    for (const auto& argument : arguments) {
        if (argument == "--") break;
        if (argument == "--help" || argument == "-h") {
            parsed.help_ = true;
            return parsed;
        }
    }

    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        // An empty argument and a lone "-" are shorter than two characters and count as
        // positionals.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            parsed.positionals_.push_back(argument);
            continue;
        }
        if (argument[1] != '-') {
            // A negative number is a value; short options do not exist here.
            if (argument[1] >= '0' && argument[1] <= '9') {
                parsed.positionals_.push_back(argument);
                continue;
            }
            throw UsageError("unknown option \"" + argument + "\"");
        }
        std::string name = argument.substr(2);
        std::optional<std::string> inlineValue;
        // Only the first "=" splits, so "--name=a=b" gives the value "a=b".
        if (auto equals = name.find('='); equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name.resize(equals);
        }
        const Declared* option = Find(name);
        if (!option) throw UsageError("unknown option \"--" + name + "\"");
        auto& values = parsed.values_[name];
        // A flag may be repeated without harm, since Has only asks whether the name is present.
        if (option->valueName.empty()) {
            if (inlineValue) throw UsageError("--" + name + " takes no value");
            values.push_back("true");
            continue;
        }
        if (!values.empty() && !option->repeatable) {
            throw UsageError("--" + name + " is given more than once");
        }
        if (inlineValue) {
            values.push_back(*inlineValue);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken as it stands, even if it starts with a dash, and the
            // increment keeps the loop from reading it again.
            values.push_back(arguments[++i]);
        } else {
            throw UsageError("--" + name + " needs a value (" + option->valueName + ")");
        }
    }

    const bool positionalsOptional = !positionalsOptionalWith_.empty() && parsed.Has(positionalsOptionalWith_);
    // The flag excuses missing positionals only; surplus ones are still refused below.
    if (parsed.positionals_.size() < positionals_.size() && !positionalsOptional) {
        // The number given is also the index of the first one missing: with two declared and one
        // given, this names the second.
        throw UsageError("missing " + positionals_[parsed.positionals_.size()].name);
    }
    if (parsed.positionals_.size() > positionals_.size()) {
        throw UsageError("unexpected argument \"" + parsed.positionals_[positionals_.size()] + "\"" +
                         (positionals_.size() == 1 ? " (quote a text that has blanks in it)" : ""));
    }
    return parsed;
}

std::string ArgumentParser::Help() const {
    std::ostringstream out;
    out << "Usage: " << usage_ << "\n\n" << summary_ << "\n";
    auto row = [&out](const std::string& left, const std::string& help) {
        out << "  " << left;
        // Help texts start at column 28, two blanks plus a field of 26. "--json" has 6 characters
        // and gets 20 blanks; a left side of 26 or more sends its help to the next line.
        if (left.size() < 26) {
            out << std::string(26 - left.size(), ' ');
        } else {
            out << "\n" << std::string(28, ' ');
        }
        // Continuation lines of a help text line up under its start.
        for (char c : help) {
            out << c;
            if (c == '\n') out << std::string(28, ' ');
        }
        out << "\n";
    };
    if (!positionals_.empty()) {
        out << "\nArguments:\n";
        for (const auto& positional : positionals_) row(positional.name, positional.help);
    }
    // Two passes put the command's own options before the global ones, and a group without options
    // gets no heading.
    for (bool global : {false, true}) {
        bool any = false;
        for (const auto& option : options_) {
            if (option.global != global) continue;
            if (!any) out << (global ? "\nGlobal options:\n" : "\nOptions:\n");
            any = true;
            std::string left = "--" + option.name;
            if (!option.valueName.empty()) left += " " + option.valueName;
            row(left, option.help + (option.repeatable ? " (may be repeated)" : ""));
        }
    }
    if (!notes_.empty()) out << "\n" << notes_ << "\n";
    return out.str();
}

}  // namespace vellacor::cli
