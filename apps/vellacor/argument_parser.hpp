#pragma once
// A small command-line parser for the commands of `vellacor`: flags, options with a value (given
// as "--name VALUE" or "--name=VALUE", some repeatable), positional arguments, "--" to end the
// options, and the help text built from the same declarations. Errors are UsageError with a
// message naming the argument.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellacor::cli {

// What one command line said, by option name (without the leading dashes).
class ParsedArguments {
public:
    bool Has(std::string_view name) const;
    // The last value given for `name`.
    std::optional<std::string> Value(std::string_view name) const;
    // Every value given for a repeatable option, in order.
    std::vector<std::string> Values(std::string_view name) const;
    const std::vector<std::string>& Positionals() const { return positionals_; }
    bool HelpRequested() const { return help_; }

    // Typed reads of an option's value; UsageError names the option and the expected form.
    std::optional<std::int32_t> Int32(std::string_view name, std::int32_t min = INT32_MIN,
                                      std::int32_t max = INT32_MAX) const;
    std::optional<double> Seconds(std::string_view name) const;

private:
    friend class ArgumentParser;
    std::map<std::string, std::vector<std::string>, std::less<>> values_;
    std::vector<std::string> positionals_;
    bool help_ = false;
};

// Reads a whole number within [min, max]; `what` names the value in the error.
std::int32_t ParseInt32(std::string_view what, std::string_view text, std::int32_t min = INT32_MIN,
                        std::int32_t max = INT32_MAX);

class ArgumentParser {
public:
    // `usage` is the synopsis line ("vellacor status ID"), `summary` one sentence under it.
    ArgumentParser(std::string usage, std::string summary);

    ArgumentParser& Flag(std::string name, std::string help);
    ArgumentParser& Option(std::string name, std::string valueName, std::string help,
                           bool repeatable = false);
    // Positional arguments are required and taken in the order declared.
    ArgumentParser& Positional(std::string name, std::string help);
    // The positional arguments may be left out when the flag `flag` is given (export --list).
    ArgumentParser& PositionalsOptionalWith(std::string flag);
    // Extra text at the end of the help.
    ArgumentParser& Notes(std::string text);
    // Options declared from now on are global ones, listed apart in the help.
    ArgumentParser& BeginGlobalOptions();

    // "--help" or "-h" anywhere before "--" asks for help; nothing else is then checked.
    ParsedArguments Parse(std::span<const std::string> arguments) const;
    std::string Help() const;

private:
    struct Declared {
        std::string name;
        std::string valueName;  // empty for a flag
        std::string help;
        bool repeatable = false;
        bool global = false;
    };
    const Declared* Find(std::string_view name) const;

    std::string usage_;
    std::string summary_;
    std::string notes_;
    std::vector<Declared> options_;
    std::vector<Declared> positionals_;
    std::string positionalsOptionalWith_;
    bool global_ = false;
};

}  // namespace vellacor::cli
