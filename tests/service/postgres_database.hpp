#pragma once
// Databases on the PostgreSQL server that CTest starts for the service's tests
// (tests/service/postgres_server.sh; its folder in $VELLACOR_TEST_POSTGRES_DIR). With that
// variable set (the postgresql.* tests) every service test runs on a fresh database of its own.

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace service::testing {

struct PostgresDatabase {
    std::string address;      // a fresh database, when there is a server
    std::string unavailable;  // else why not
};

inline bool TestsUsePostgres() { return std::getenv("VELLACOR_TEST_POSTGRES_DIR") != nullptr; }

// The server's address ("postgresql://postgres@127.0.0.1:PORT/postgres"), or the reason there is none.
inline PostgresDatabase PostgresServer() {
    const char* dir = std::getenv("VELLACOR_TEST_POSTGRES_DIR");
    if (!dir) return {{}, "VELLACOR_TEST_POSTGRES_DIR is not set (the PostgreSQL tests run under CTest)"};
    std::ifstream address(std::string(dir) + "/address");
    std::string line;
    if (address && std::getline(address, line) && !line.empty()) return {line, {}};
    std::ifstream reason(std::string(dir) + "/unavailable");
    std::string why = "the test PostgreSQL server was not started";
    if (reason) std::getline(reason, why);
    return {{}, why};
}

// A new, empty database on the server.
inline PostgresDatabase FreshPostgresDatabase() {
    auto server = PostgresServer();
    if (server.address.empty()) return server;
    static std::atomic<int> counter{0};
    std::random_device random;
    const std::string name = "t_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
                             std::to_string(random() % 100000);
    PGconn* admin = PQconnectdb(server.address.c_str());
    if (PQstatus(admin) != CONNECTION_OK) {
        std::string why = PQerrorMessage(admin);
        PQfinish(admin);
        return {{}, "cannot reach the test PostgreSQL server: " + why};
    }
    PGresult* made = PQexec(admin, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(made) == PGRES_COMMAND_OK;
    std::string why = ok ? "" : PQresultErrorMessage(made);
    PQclear(made);
    PQfinish(admin);
    if (!ok) return {{}, "cannot create a test database: " + why};
    return {server.address.substr(0, server.address.rfind('/') + 1) + name, {}};
}

}  // namespace service::testing
