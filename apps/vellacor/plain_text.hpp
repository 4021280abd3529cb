#pragma once
// Log lines and response dumps carry rich-text markup (<b>, <color="#00FFFF">) for consoles that
// show it; a terminal shows it as noise. Only the first line is cleaned: the JSON below it is data
// and keeps every character.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellacor::cli {

// `text` with the tags <b>, </b>, <i>, </i>, <color=...> and </color> removed from its first line.
std::string WithoutMarkup(std::string_view text);

// `text` safe to print on a terminal: control characters (ESC, CR, BEL, newlines, DEL, and the
// C1 controls U+0080 to U+009F) written as escapes (\e, \r, \a, \n, \x7f, \u0085), and every
// byte that is not part of well-formed UTF-8 as \xNN (a lone 0x9B is CSI to a terminal in an
// 8-bit mode), so that a record's prompt, an id or a file name cannot move the cursor, clear the
// screen or forge another line. Backslashes are doubled so that an escape cannot be forged either.
std::string Printable(std::string_view text);

// `text` as Printable writes it, but keeping its layout: newlines and tabs stay, and backslashes
// are not doubled, so that a multi-line log entry or a JSON dump still reads as written while no
// control sequence from a peer reaches the terminal.
std::string PrintableLines(std::string_view text);

// `json` as the commands print it with --json: indented by two, bytes that are no UTF-8 replaced
// by U+FFFD, and DEL and the C1 controls written as \u escapes, so that no control reaches the
// terminal while every parser reads the same texts.
std::string JsonText(const nlohmann::json& json);
std::string JsonText(const nlohmann::ordered_json& json);

}  // namespace vellacor::cli
