#pragma once
// Log lines and response dumps carry rich-text markup (<b>, <color="#00FFFF">) for consoles that
// show it; a terminal shows it as noise. Only the first line is cleaned: the JSON below it is data
// and keeps every character.

#include <string>
#include <string_view>

namespace vellacor::cli {

// `text` with the tags <b>, </b>, <i>, </i>, <color=...> and </color> removed from its first line.
std::string WithoutMarkup(std::string_view text);

// `text` safe to print on a terminal: control characters (ESC, CR, BEL, newlines, DEL, and the
// C1 controls U+0080 to U+009F) written as escapes (\e, \r, \a, \n, \x7f, \u0085), so that a
// record's prompt or title cannot move the cursor, clear the screen or forge another line.
// Backslashes are doubled so that an escape cannot be forged either.
std::string Printable(std::string_view text);

// `text` as Printable writes it, but keeping its layout: newlines and tabs stay, and backslashes
// are not doubled, so that a multi-line log entry or a JSON dump still reads as written while no
// control sequence from a peer reaches the terminal.
std::string PrintableLines(std::string_view text);

}  // namespace vellacor::cli
