#include "service/service_store.hpp"

#include <cctype>

#include <libpq-fe.h>

#include "service/database_check.hpp"
#include "service/postgres_store.hpp"
#include "service/sqlite_store.hpp"

namespace service {

bool IsRunningStatus(const std::string& status) {
    return status == kPending || status == kDispatched || status == kProcessing;
}

bool IsPostgresAddress(const std::string& database) {
    if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0) return true;
    // libpq's keyword form, "host=db dbname=skybox ...": a keyword, then "=" (no file path looks so).
    std::size_t i = 0;
    while (i < database.size() && database[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < database.size() && (std::isalnum(static_cast<unsigned char>(database[i])) || database[i] == '_')) ++i;
    while (i < database.size() && database[i] == ' ') ++i;
    if (i == start || i >= database.size() || database[i] != '=') return false;
    if (database.find('/') == std::string::npos) return true;
    // A value may be a path ("host=/var/run/postgresql"); then only what libpq reads as its own
    // keywords counts, so that a file named "a=b/c.db" stays a file.
    char* problem = nullptr;
    PQconninfoOption* options = PQconninfoParse(database.c_str(), &problem);
    PQfreemem(problem);
    if (!options) return false;
    PQconninfoFree(options);
    return true;
}

std::unique_ptr<ServiceStore> OpenServiceStore(const std::string& database, const std::string& instanceName) {
    CheckDatabase(database);
    if (IsPostgresAddress(database)) return std::make_unique<PostgresStore>(database, instanceName);
    return std::make_unique<SqliteStore>(database);
}

}  // namespace service
