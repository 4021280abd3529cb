#pragma once
// Looks at a `--db` value before the service opens it, so that a value it cannot use is refused
// with a reason and nothing on disk changes: no folder named after a mistyped address, no tables
// added to another program's SQLite file, no journal beside a damaged one.

#include <string>

namespace service {

// Throws std::invalid_argument naming `database` and what is wrong with it: a malformed
// PostgreSQL address, a SQLite path whose folder is missing or unwritable, a folder, or an
// existing file that is not a sound SQLite database of this service. PostgreSQL addresses of
// the right shape pass; whether the server answers is found out by connecting.
void CheckDatabase(const std::string& database);

}  // namespace service
