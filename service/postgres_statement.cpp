/*
 * Turns C++ values into text parameters and runs single statements through libpq. Values go
 * through an overload of P into Param, and Exec lays them out as the parallel arrays PQexecParams
 * wants. A failed statement surfaces as DatabaseError, so a returned Result holds a success.
 */
#include "service/detail/postgres_statement.hpp"

#include <charconv>
#include <stdexcept>

#include "service/prompt_text.hpp"
#include "service/service_store.hpp"

namespace service::pg {

bool Storable(const std::string& text) {
    return text.find('\0') == std::string::npos && Utf16Length(text).has_value();
}

Param P(const std::string& text) { return {text}; }
// Without this overload a string literal would pick P(bool), since pointer to bool beats a
// conversion to std::string, and be sent as "t".
Param P(const char* text) { return {std::string(text)}; }
Param P(std::int64_t number) { return {std::to_string(number)}; }
Param P(int number) { return {std::to_string(number)}; }
Param P(bool flag) { return {std::string(flag ? "t" : "f")}; }
Param P(double number) {
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, number).ptr;  // shortest form that reads back exactly
    return {std::string(text, end)};
}
Param P(const std::optional<double>& number) { return number ? P(*number) : Param{}; }
Param P(const std::optional<std::int64_t>& number) { return number ? P(*number) : Param{}; }

std::string Problem(PGconn* connection) {
    std::string text = PQerrorMessage(connection);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

Result Exec(PGconn* connection, const std::string& sql, const std::vector<Param>& params, bool binaryResult) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const auto& p : params) {
        // A null pointer is libpq's SQL NULL, which is how an empty optional arrives. The pointers
        // reach into `params`, so it must outlive the call; libpq reads the lengths for binary
        // values only.
        values.push_back(p.value ? p.value->data() : nullptr);
        lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
        formats.push_back(p.binary ? 1 : 0);
    }
    PGresult* raw = PQexecParams(connection, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                                 lengths.data(), formats.data(), binaryResult ? 1 : 0);
    Result result(raw);
    const auto status = PQresultStatus(raw);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw DatabaseError("PostgreSQL: " + std::string(PQresultErrorMessage(raw)));
    }
    return result;
}

}  // namespace service::pg
