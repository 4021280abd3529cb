#pragma once
// One SQL statement on a libpq connection, with its parameters sent as text (or bytes) and never
// spliced into the SQL, and its result read column by column. Used by the PostgreSQL store only.

#include <libpq-fe.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace service::pg {

// Whether PostgreSQL can take `text` as a text value (UTF-8 without NUL). A lookup by any other
// text matches nothing: the service never stores such text.
bool Storable(const std::string& text);

// One parameter: text (or NULL), or bytes sent as binary.
struct Param {
    std::optional<std::string> value;
    bool binary = false;
};

Param P(const std::string& text);
Param P(const char* text);
Param P(std::int64_t number);
Param P(int number);
Param P(bool flag);
Param P(double number);
Param P(const std::optional<double>& number);
Param P(const std::optional<std::int64_t>& number);

// A statement's result; freed with it.
class Result {
public:
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }

    int Rows() const { return PQntuples(result_); }
    int Affected() const {
        const char* text = PQcmdTuples(result_);
        return text && *text ? std::atoi(text) : 0;
    }
    bool IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
    std::string Text(int row, int column) const {
        return std::string(PQgetvalue(result_, row, column), static_cast<std::size_t>(PQgetlength(result_, row, column)));
    }
    std::int64_t Int(int row, int column) const { return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10); }
    double Real(int row, int column) const { return std::strtod(PQgetvalue(result_, row, column), nullptr); }
    std::optional<double> OptionalReal(int row, int column) const {
        if (IsNull(row, column)) return std::nullopt;
        return Real(row, column);
    }
    bool Flag(int row, int column) const { return PQgetvalue(result_, row, column)[0] == 't'; }
    std::vector<std::uint8_t> Bytes(int row, int column) const {
        const auto* data = reinterpret_cast<const std::uint8_t*>(PQgetvalue(result_, row, column));
        return std::vector<std::uint8_t>(data, data + PQgetlength(result_, row, column));
    }

private:
    PGresult* result_;
};

// libpq's last error on `connection`, without its trailing line end.
std::string Problem(PGconn* connection);

// Runs `sql` with `params` ($1, $2, ...); throws std::runtime_error with the server's message
// when it fails. `binaryResult` returns the columns as bytes (for bytea).
Result Exec(PGconn* connection, const std::string& sql, const std::vector<Param>& params = {},
            bool binaryResult = false);

}  // namespace service::pg
