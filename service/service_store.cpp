#include "service/service_store.hpp"

#include "service/postgres_store.hpp"
#include "service/sqlite_store.hpp"

namespace service {

bool IsRunningStatus(const std::string& status) {
    return status == kPending || status == kDispatched || status == kProcessing;
}

bool IsPostgresAddress(const std::string& database) {
    return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::unique_ptr<ServiceStore> OpenServiceStore(const std::string& database, const std::string& instanceName) {
    if (IsPostgresAddress(database)) return std::make_unique<PostgresStore>(database, instanceName);
    return std::make_unique<SqliteStore>(database);
}

}  // namespace service
