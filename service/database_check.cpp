/*
 * Sorts a database setting into memory, PostgreSQL address or SQLite file, and throws when it
 * cannot be used. CheckDatabase settles the cases that need no disk first; only what is left is
 * treated as a path by CheckSqliteFile. That goes from cheap file system questions to the header
 * bytes, and opens the file with SQLite last, read-only.
 */
#include "service/database_check.hpp"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "service/service_store.hpp"

namespace service {
namespace {

namespace stdfs = std::filesystem;

[[noreturn]] void Refuse(const std::string& database, const std::string& why) {
    throw std::invalid_argument("cannot use the database \"" + database + "\": " + why);
}

// substr stops at the end of a shorter text, which then compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "scheme:" at the start, as an address has it; a plain file name has no colon so early.
std::string_view SchemeOf(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                               text[i] == '-' || text[i] == '.')) {
        ++i;
    }
    // Needs a letter first and a colon right after the run: "postgres:db" gives "postgres", while
    // "sky.db" gives nothing.
    if (i == 0 || i >= text.size() || text[i] != ':' || !std::isalpha(static_cast<unsigned char>(text[0]))) return {};
    return text.substr(0, i);
}

void CheckSqliteFile(const std::string& database) {
    const stdfs::path path(database);
    // The overloads taking this report failure through it and return false, so a path that cannot
    // be examined ends in a refusal or an early return, not a filesystem exception.
    std::error_code error;
    if (stdfs::is_directory(path, error)) Refuse(database, "it is a folder, not a database file");
    // A bare name such as "sky.db" has no parent part and lives in the working directory.
    const stdfs::path folder = path.has_parent_path() ? path.parent_path() : stdfs::path(".");
    if (!stdfs::exists(folder, error)) Refuse(database, "the folder \"" + folder.string() + "\" does not exist");
    if (!stdfs::is_directory(folder, error)) Refuse(database, "\"" + folder.string() + "\" is not a folder");
    // SQLite keeps its journal files beside the database, so the folder must take new files even
    // when the database exists. access() also sees read-only mounts, where root is stopped too.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        Refuse(database, "cannot write in the folder \"" + folder.string() + "\" (" + std::strerror(errno) + ")");
    }
    if (!stdfs::exists(path, error)) return;  // a new database, made on opening
    if (!stdfs::is_regular_file(path, error)) Refuse(database, "it is not a regular file");
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
        Refuse(database, std::string("cannot read and write the file (") + std::strerror(errno) + ")");
    }
    // A failed file_size returns the largest value, not 0, so such a file goes on to the header
    // check.
    if (stdfs::file_size(path, error) == 0) return;  // SQLite takes an empty file as a new database

    // The explicit length keeps the closing NUL, which is part of the header; built from the
    // literal alone, the view would stop at 15 characters.
    static constexpr std::string_view kMagic("SQLite format 3\0", 16);
    std::array<char, 16> head{};
    std::ifstream in(path, std::ios::binary);
    // A file shorter than 16 bytes fails the read and is refused as well.
    if (!in.read(head.data(), head.size()) || std::string_view(head.data(), head.size()) != kMagic) {
        Refuse(database, "the file is not a SQLite database");
    }
    // Read-only, so that a file found wanting is left exactly as it was.
    std::vector<std::string> tables;
    try {
        SQLite::Database db(database, SQLite::OPEN_READONLY);
        SQLite::Statement check(db, "PRAGMA quick_check");
        // quick_check answers a single "ok" for a sound file, otherwise rows describing problems,
        // of which the first is quoted. Refuse throws std::invalid_argument, which the
        // SQLite::Exception handler below does not catch, so this reason reaches the caller
        // unchanged.
        if (check.executeStep() && check.getColumn(0).getString() != "ok") {
            Refuse(database, "the file is damaged (" + check.getColumn(0).getString() + ")");
        }
        SQLite::Statement list(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                   "ORDER BY name");
        while (list.executeStep()) tables.push_back(list.getColumn(0).getString());
    } catch (const SQLite::Exception& e) {
        Refuse(database, std::string("the file cannot be read as a SQLite database (") + e.what() + ")");
    }
    // A database without tables is accepted, and so is one where "skyboxes" stands among others:
    // "notes" and "skyboxes" pass, "notes" alone is refused.
    bool ours = tables.empty();
    for (const auto& table : tables) ours = ours || table == "skyboxes";
    if (!ours) {
        std::string names;
        for (const auto& table : tables) names += (names.empty() ? "" : ", ") + table;
        Refuse(database, "it holds another program's tables (" + names + "), not this service's");
    }
}

}  // namespace

void CheckDatabase(const std::string& database) {
    if (database.empty()) throw std::invalid_argument("the database is empty: name a SQLite file, :memory: or a postgresql:// address");
    if (database == ":memory:") return;
    if (IsPostgresAddress(database)) return;
    const auto scheme = SchemeOf(database);
    // Well-formed PostgreSQL addresses have already returned, so a scheme starting with "postgres"
    // here is a malformed one. Without this test the text would be taken for a file path.
    if (StartsWith(scheme, "postgres") || database.find("://") != std::string::npos) {
        Refuse(database, "it is not a SQLite file, :memory: or a PostgreSQL address "
                         "(postgresql://user@host/dbname or \"host=... dbname=...\")");
    }
    CheckSqliteFile(database);
}

}  // namespace service
