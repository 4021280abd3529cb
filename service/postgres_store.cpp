/*
 * Runs the service's storage operations as SQL over a fixed pool of libpq connections. The
 * constructor opens the pool and makes the tables; after that an operation borrows a Connection
 * through Acquire, sends its statements with Exec and converts the Result into rows. The guard's
 * destructor hands the connection back through Release, also when Exec throws, and Release rolls
 * back whatever transaction was left open. Lone statements commit by themselves, while steps that
 * must stand or fall together sit between BEGIN and COMMIT. Job rows carry a version number that
 * lets an update notice that another writer came first.
 */
#include "service/postgres_store.hpp"

#include "service/detail/postgres_statement.hpp"

#include <libpq-fe.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace service {
namespace {

using pg::Exec;
using pg::P;
using pg::Param;
using pg::Problem;
using pg::Result;
using pg::Storable;

// Every table the service keeps, created once by whichever instance starts first.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS api_keys(
  id BIGSERIAL PRIMARY KEY,
  key_digest TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS settings(
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS skyboxes(
  id BIGSERIAL PRIMARY KEY,
  owner_key_id BIGINT NOT NULL,
  api_key_id BIGINT NOT NULL,
  obfuscated_id TEXT NOT NULL UNIQUE,
  style_id INTEGER NOT NULL,
  style_name TEXT NOT NULL,
  model INTEGER NOT NULL,
  status TEXT NOT NULL,
  queue_position INTEGER NOT NULL,
  title TEXT NOT NULL,
  prompt TEXT NOT NULL,
  negative_text TEXT NOT NULL,
  seed BIGINT NOT NULL,
  remix_id BIGINT,
  remix_obfuscated_id TEXT NOT NULL,
  favorite BOOLEAN NOT NULL,
  hq_depth BOOLEAN NOT NULL,
  width INTEGER NOT NULL,
  hook TEXT NOT NULL,
  control_tint TEXT NOT NULL,
  error_message TEXT NOT NULL,
  created_at DOUBLE PRECISION NOT NULL,
  updated_at DOUBLE PRECISION NOT NULL,
  dispatched_at DOUBLE PRECISION,
  processing_at DOUBLE PRECISION,
  completed_at DOUBLE PRECISION,
  painted BOOLEAN NOT NULL,
  paint_count INTEGER NOT NULL DEFAULT 0,
  version BIGINT NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS skyboxes_owner ON skyboxes(owner_key_id, id);
CREATE INDEX IF NOT EXISTS skyboxes_status ON skyboxes(status);
CREATE TABLE IF NOT EXISTS skybox_files(
  skybox_id BIGINT NOT NULL,
  export_key TEXT NOT NULL,
  file_name TEXT NOT NULL,
  position INTEGER NOT NULL,
  PRIMARY KEY(skybox_id, export_key));
CREATE TABLE IF NOT EXISTS export_jobs(
  id TEXT PRIMARY KEY,
  skybox_id BIGINT NOT NULL,
  owner_key_id BIGINT NOT NULL,
  type_id INTEGER NOT NULL,
  status TEXT NOT NULL,
  error_message TEXT NOT NULL,
  file_name TEXT NOT NULL,
  created_at DOUBLE PRECISION NOT NULL,
  updated_at DOUBLE PRECISION NOT NULL,
  dispatched_at DOUBLE PRECISION,
  processing_at DOUBLE PRECISION,
  completed_at DOUBLE PRECISION,
  version BIGINT NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS export_jobs_status ON export_jobs(status);
CREATE TABLE IF NOT EXISTS files(
  name TEXT PRIMARY KEY,
  data BYTEA NOT NULL);
CREATE TABLE IF NOT EXISTS work_leases(
  key TEXT PRIMARY KEY,
  owner TEXT NOT NULL,
  expires_at DOUBLE PRECISION NOT NULL);
CREATE TABLE IF NOT EXISTS rate_windows(
  key_id BIGINT NOT NULL,
  window_start BIGINT NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY(key_id, window_start));
)sql";

// Any number the service's instances agree on: the lock under which the schema is made.
constexpr long long kSchemaLock = 0x5b7b0c5e;

// The order is a contract: ReadSkybox reads these columns by index and SkyboxParams supplies them
// in the same sequence. The text must also start with exactly "id, ", because InsertSkybox skips
// those four characters to leave the id to the database.
constexpr const char* kSkyboxColumns =
    "id, owner_key_id, api_key_id, obfuscated_id, style_id, style_name, model, status, "
    "queue_position, title, prompt, negative_text, seed, remix_id, remix_obfuscated_id, favorite, "
    "hq_depth, width, hook, control_tint, error_message, created_at, updated_at, dispatched_at, "
    "processing_at, completed_at, painted, paint_count, version";

// ReadExport reads by these positions and InsertExport lists its values in the same order, with
// `version` last because it is written there as a literal 0.
constexpr const char* kExportColumns =
    "id, skybox_id, owner_key_id, type_id, status, error_message, file_name, created_at, "
    "updated_at, dispatched_at, processing_at, completed_at, version";

// Expects a result selected with kSkyboxColumns; the numbers are positions in that list, so a
// column put in the middle shifts every index after it.
SkyboxRow ReadSkybox(const Result& q, int row) {
    SkyboxRow r;
    r.id = q.Int(row, 0);
    r.ownerKeyId = q.Int(row, 1);
    r.apiKeyId = q.Int(row, 2);
    r.obfuscatedId = q.Text(row, 3);
    r.styleId = static_cast<int>(q.Int(row, 4));
    r.styleName = q.Text(row, 5);
    r.model = static_cast<int>(q.Int(row, 6));
    r.status = q.Text(row, 7);
    r.queuePosition = static_cast<int>(q.Int(row, 8));
    r.title = q.Text(row, 9);
    r.prompt = q.Text(row, 10);
    r.negativeText = q.Text(row, 11);
    r.seed = q.Int(row, 12);
    // A null column leaves remixId without a value, so "not a remix" stays distinct from an id of
    // 0.
    if (!q.IsNull(row, 13)) r.remixId = q.Int(row, 13);
    r.remixObfuscatedId = q.Text(row, 14);
    r.favorite = q.Flag(row, 15);
    r.hqDepth = q.Flag(row, 16);
    r.width = static_cast<int>(q.Int(row, 17));
    r.hook = q.Text(row, 18);
    r.controlTint = q.Text(row, 19);
    r.errorMessage = q.Text(row, 20);
    r.createdAt = q.Real(row, 21);
    r.updatedAt = q.Real(row, 22);
    r.dispatchedAt = q.OptionalReal(row, 23);
    r.processingAt = q.OptionalReal(row, 24);
    r.completedAt = q.OptionalReal(row, 25);
    r.painted = q.Flag(row, 26);
    r.paintCount = static_cast<int>(q.Int(row, 27));
    r.version = q.Int(row, 28);
    return r;
}

ExportRow ReadExport(const Result& q, int row) {
    ExportRow r;
    r.id = q.Text(row, 0);
    r.skyboxId = q.Int(row, 1);
    r.ownerKeyId = q.Int(row, 2);
    r.typeId = static_cast<int>(q.Int(row, 3));
    r.status = q.Text(row, 4);
    r.errorMessage = q.Text(row, 5);
    r.fileName = q.Text(row, 6);
    r.createdAt = q.Real(row, 7);
    r.updatedAt = q.Real(row, 8);
    r.dispatchedAt = q.OptionalReal(row, 9);
    r.processingAt = q.OptionalReal(row, 10);
    r.completedAt = q.OptionalReal(row, 11);
    r.version = q.Int(row, 12);
    return r;
}

// The skybox's columns after the id, in kSkyboxColumns order up to `painted`.
std::vector<Param> SkyboxParams(const SkyboxRow& r) {
    // Position n here becomes $n in InsertSkybox and UpdateSkybox, 26 values in all. paint_count
    // and version are left out on purpose: SQL sets them, so a caller's old copy cannot overwrite
    // them.
    return {P(r.ownerKeyId), P(r.apiKeyId), P(r.obfuscatedId), P(r.styleId), P(r.styleName), P(r.model),
            P(r.status), P(r.queuePosition), P(r.title), P(r.prompt), P(r.negativeText), P(r.seed),
            P(r.remixId), P(r.remixObfuscatedId), P(r.favorite), P(r.hqDepth), P(r.width), P(r.hook),
            P(r.controlTint), P(r.errorMessage), P(r.createdAt), P(r.updatedAt), P(r.dispatchedAt),
            P(r.processingAt), P(r.completedAt), P(r.painted)};
}

// Placeholders(1, 3) gives "$1, $2, $3"; libpq numbers parameters from 1, and a count of 0 gives
// an empty string.
std::string Placeholders(int first, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text.append(", ");
        text.append("$").append(std::to_string(first + i));
    }
    return text;
}

}  // namespace

// A connection borrowed from the pool for one operation.
class PostgresStore::Connection {
public:
    Connection(PostgresStore& store, PGconn* connection) : store_(&store), connection_(connection) {}
    ~Connection() {
        // A moved-from guard has a null store and gives nothing back, so one borrowed connection
        // returns to the pool once.
        if (store_) store_->Release(connection_);
    }
    Connection(Connection&& other) noexcept : store_(other.store_), connection_(other.connection_) {
        other.store_ = nullptr;
    }
    // A copy would release the same connection twice, and two threads could then be handed it at
    // once.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    PGconn* get() const { return connection_; }

private:
    PostgresStore* store_;
    PGconn* connection_;
};

// `connections` must be at least 1, because CreateSchema borrows from the pool it has just filled
// and would wait forever on an empty one. `instance` has to differ between running instances:
// leases are told apart by this name alone.
PostgresStore::PostgresStore(const std::string& address, std::string instance, int connections)
    : address_(address), instance_(std::move(instance)) {
    for (int i = 0; i < connections; ++i) {
        PGconn* connection = PQconnectdb(address_.c_str());
        if (PQstatus(connection) != CONNECTION_OK) {
            // The reason is copied out first, since PQfinish frees the connection that holds the
            // message.
            const std::string problem = Problem(connection);
            PQfinish(connection);
            // The destructor does not run when a constructor throws, so the connections opened in
            // earlier rounds are closed here. The failed one is not in all_ yet and was closed
            // just above.
            for (auto* open : all_) PQfinish(open);
            throw std::runtime_error("cannot connect to PostgreSQL: " + problem);
        }
        // "relation already exists, skipping" and the like are not for the service's output.
        PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
        all_.push_back(connection);
        idle_.push_back(connection);
    }
    CreateSchema();
}

// Closes through all_, which also lists connections that are lent out, so no operation may still
// be running when the store is destroyed.
PostgresStore::~PostgresStore() {
    for (auto* connection : all_) PQfinish(connection);
}

// Blocks without a time limit until a connection is idle. The methods here borrow one connection
// each and do not call one another while holding it; a nested borrow could leave every thread
// waiting for a second connection once the pool is used up.
PostgresStore::Connection PostgresStore::Acquire() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [this] { return !idle_.empty(); });
    PGconn* connection = idle_.back();
    idle_.pop_back();
    // Reconnecting can take long, so it happens outside the lock, where other threads can still
    // borrow and return. The connection is already off idle_, so nobody else can touch it
    // meanwhile.
    lock.unlock();
    // A server restarted under us: connect again before use.
    if (PQstatus(connection) != CONNECTION_OK) PQreset(connection);
    // A failed reset is not reported here; the borrower's first Exec throws instead, and the guard
    // still returns the connection to the pool.
    return Connection(*this, connection);
}

// Called from the guard's destructor, possibly while an exception is unwinding, so the rollback's
// result is dropped unchecked. A broken connection also goes back to the pool, where the next
// Acquire resets it. The rollback is a round trip to the server and therefore comes before the
// mutex is taken.
void PostgresStore::Release(pg_conn* connection) {
    // A transaction left open by an error must not reach the next user of the connection.
    if (PQtransactionStatus(connection) != PQTRANS_IDLE) PQclear(PQexec(connection, "ROLLBACK"));
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(connection);
    }
    available_.notify_one();
}

void PostgresStore::CreateSchema() {
    auto c = Acquire();
    Exec(c.get(), "BEGIN");
    // Held until the transaction ends, by COMMIT or by the rollback in Release. A second instance
    // starting meanwhile waits here, then finds the tables in place and its IF NOT EXISTS
    // statements do nothing.
    Exec(c.get(), "SELECT pg_advisory_xact_lock($1)", {P(static_cast<std::int64_t>(kSchemaLock))});
    // Plain PQexec, because kSchema holds many statements and PQexecParams accepts just one per
    // call. An error in one of them stops the rest, and the throw below leads to a rollback of
    // them all.
    PGresult* made = PQexec(c.get(), kSchema);
    Result result(made);
    if (PQresultStatus(made) != PGRES_COMMAND_OK) {
        throw std::runtime_error("cannot create the tables in PostgreSQL: " + std::string(PQresultErrorMessage(made)));
    }
    Exec(c.get(), "COMMIT");
}

std::optional<std::int64_t> PostgresStore::FindKey(const std::string& digest) {
    // Text PostgreSQL cannot hold cannot match a stored row either, so the answer is "not found"
    // rather than a server error. The check comes before Acquire to spare a connection; the other
    // lookups by text that test Storable follow the same pattern.
    if (!Storable(digest)) return std::nullopt;
    auto c = Acquire();
    auto q = Exec(c.get(), "SELECT id FROM api_keys WHERE key_digest = $1", {P(digest)});
    if (q.Rows() == 0) return std::nullopt;
    return q.Int(0, 0);
}

// Returns the id whether or not the digest was new. RETURNING yields a row only for a real insert,
// so no rows means the digest was already there, possibly added by another instance a moment ago,
// and its id is read by a second statement.
std::int64_t PostgresStore::AddKey(const std::string& digest, bool* added) {
    auto c = Acquire();
    auto q = Exec(c.get(), "INSERT INTO api_keys(key_digest) VALUES($1) ON CONFLICT (key_digest) DO NOTHING RETURNING id",
                  {P(digest)});
    if (added) *added = q.Rows() > 0;
    if (q.Rows() > 0) return q.Int(0, 0);
    auto found = Exec(c.get(), "SELECT id FROM api_keys WHERE key_digest = $1", {P(digest)});
    return found.Int(0, 0);
}

std::optional<std::string> PostgresStore::Setting(const std::string& name) {
    if (!Storable(name)) return std::nullopt;
    auto c = Acquire();
    auto q = Exec(c.get(), "SELECT value FROM settings WHERE name = $1", {P(name)});
    if (q.Rows() == 0) return std::nullopt;
    return q.Text(0, 0);
}

void PostgresStore::SetSetting(const std::string& name, const std::string& value) {
    auto c = Acquire();
    Exec(c.get(), "INSERT INTO settings(name, value) VALUES($1, $2) ON CONFLICT (name) DO UPDATE SET value = excluded.value",
         {P(name), P(value)});
}

// The first writer wins and every caller gets the stored value back. If one instance offers A and
// another then offers B, both receive A, so callers must go on with the returned value and not
// with their own.
std::string PostgresStore::SetSettingOnce(const std::string& name, const std::string& value) {
    auto c = Acquire();
    Exec(c.get(), "INSERT INTO settings(name, value) VALUES($1, $2) ON CONFLICT (name) DO NOTHING", {P(name), P(value)});
    return Exec(c.get(), "SELECT value FROM settings WHERE name = $1", {P(name)}).Text(0, 0);
}

std::int64_t PostgresStore::InsertSkybox(const SkyboxRow& row) {
    auto c = Acquire();
    // The 28 columns after the id are matched by 26 placeholders and two literal zeros, which
    // start paint_count and version. A new column needs its place in the list, in SkyboxParams and
    // in this count together.
    auto q = Exec(c.get(),
                  std::string("INSERT INTO skyboxes(") + (kSkyboxColumns + 4) + ") VALUES(" + Placeholders(1, 26) +
                      ", 0, 0) RETURNING id",
                  SkyboxParams(row));
    return q.Int(0, 0);
}

std::optional<SkyboxRow> PostgresStore::GetSkybox(std::int64_t id) {
    auto c = Acquire();
    auto q = Exec(c.get(), std::string("SELECT ") + kSkyboxColumns + " FROM skyboxes WHERE id = $1", {P(id)});
    if (q.Rows() == 0) return std::nullopt;
    return ReadSkybox(q, 0);
}

std::optional<SkyboxRow> PostgresStore::GetSkyboxByObfuscatedId(const std::string& obfuscatedId) {
    if (!Storable(obfuscatedId)) return std::nullopt;
    auto c = Acquire();
    auto q = Exec(c.get(), std::string("SELECT ") + kSkyboxColumns + " FROM skyboxes WHERE obfuscated_id = $1",
                  {P(obfuscatedId)});
    if (q.Rows() == 0) return std::nullopt;
    return ReadSkybox(q, 0);
}

// Writes only if the row still has the version the caller read. A row read at version 5 is saved
// as 6; a second writer also holding 5 then matches nothing and gets false, as does an update of a
// deleted row. The caller's copy keeps its old version, so it must read the row again before
// another update.
bool PostgresStore::UpdateSkybox(const SkyboxRow& row) {
    auto params = SkyboxParams(row);
    params.push_back(P(row.id));
    params.push_back(P(row.version));
    auto c = Acquire();
    auto q = Exec(c.get(),
                  "UPDATE skyboxes SET owner_key_id = $1, api_key_id = $2, obfuscated_id = $3, style_id = $4, "
                  "style_name = $5, model = $6, status = $7, queue_position = $8, title = $9, prompt = $10, "
                  "negative_text = $11, seed = $12, remix_id = $13, remix_obfuscated_id = $14, favorite = $15, "
                  "hq_depth = $16, width = $17, hook = $18, control_tint = $19, error_message = $20, "
                  "created_at = $21, updated_at = $22, dispatched_at = $23, processing_at = $24, "
                  "completed_at = $25, painted = $26, version = version + 1 WHERE id = $27 AND version = $28",
                  params);
    return q.Affected() > 0;
}

// Takes no version because the increment is done by the server and loses nothing to concurrent
// writers. Raising the version still matters: an UpdateSkybox holding an older copy now fails
// instead of setting `painted` back to false.
bool PostgresStore::MarkPainted(std::int64_t id) {
    auto c = Acquire();
    auto q = Exec(c.get(),
                  "UPDATE skyboxes SET painted = true, paint_count = paint_count + 1, version = version + 1 "
                  "WHERE id = $1",
                  {P(id)});
    return q.Affected() > 0;
}

// Removes the skybox with its file list and export jobs as one unit; if a statement throws,
// Release undoes the earlier ones. The contents in `files` are not touched, so a caller that wants
// them removed has to collect the names through SkyboxFiles and ExportFilesOf beforehand.
void PostgresStore::DeleteSkybox(std::int64_t id) {
    auto c = Acquire();
    Exec(c.get(), "BEGIN");
    for (const char* sql : {"DELETE FROM skybox_files WHERE skybox_id = $1", "DELETE FROM export_jobs WHERE skybox_id = $1",
                            "DELETE FROM skyboxes WHERE id = $1"}) {
        Exec(c.get(), sql, {P(id)});
    }
    Exec(c.get(), "COMMIT");
}

std::vector<std::int64_t> PostgresStore::RunningSkyboxes() {
    auto c = Acquire();
    // These three statuses are what counts as running. CountRunningBefore and RunningExports
    // repeat the list, so a new unfinished status has to be added in all three.
    auto q = Exec(c.get(), "SELECT id FROM skyboxes WHERE status IN ($1, $2, $3) ORDER BY id",
                  {P(kPending), P(kDispatched), P(kProcessing)});
    std::vector<std::int64_t> ids;
    for (int i = 0; i < q.Rows(); ++i) ids.push_back(q.Int(i, 0));
    return ids;
}

// Gives the number of unfinished skyboxes ahead of this one: with 3, 5 and 9 running, id 9 gets 2
// and id 3 gets 0. The id itself need not be running or even exist.
int PostgresStore::CountRunningBefore(std::int64_t id) {
    auto c = Acquire();
    auto q = Exec(c.get(), "SELECT COUNT(*) FROM skyboxes WHERE status IN ($1, $2, $3) AND id < $4",
                  {P(kPending), P(kDispatched), P(kProcessing), P(id)});
    return static_cast<int>(q.Int(0, 0));
}

std::vector<std::pair<std::string, std::string>> PostgresStore::SkyboxFiles(std::int64_t id) {
    auto c = Acquire();
    auto q = Exec(c.get(), "SELECT export_key, file_name FROM skybox_files WHERE skybox_id = $1 ORDER BY position",
                  {P(id)});
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < q.Rows(); ++i) files.emplace_back(q.Text(i, 0), q.Text(i, 1));
    return files;
}

void PostgresStore::SetSkyboxFile(std::int64_t id, const std::string& key, const std::string& fileName) {
    auto c = Acquire();
    // A new key goes last, since its position is the number of files already listed: after
    // positions 0 and 1 it gets 2. Setting a known key again changes the file name but keeps its
    // position, so the order stays stable across repaints.
    Exec(c.get(),
         "INSERT INTO skybox_files(skybox_id, export_key, file_name, position) VALUES($1, $2, $3, "
         "(SELECT COUNT(*) FROM skybox_files WHERE skybox_id = $1)) "
         "ON CONFLICT (skybox_id, export_key) DO UPDATE SET file_name = excluded.file_name",
         {P(id), P(key), P(fileName)});
}

// Builds one WHERE clause from the filters that are set and uses it for both the total and the
// page. User text travels only as parameters, never inside the SQL. A filter PostgreSQL could not
// store matches nothing, which gives an empty page and a total of 0.
std::pair<std::vector<SkyboxRow>, int> PostgresStore::History(const HistoryQuery& query) {
    if ((query.status && !Storable(*query.status)) || !Storable(query.text) || !Storable(query.generator)) return {};
    std::vector<Param> params{P(query.ownerKeyId)};
    // Adds the value and returns its placeholder in one step, so numbers and values cannot drift
    // apart: with only the owner present, the next value becomes $2. A placeholder may be used
    // several times in the SQL, as the text filter does for prompt and title.
    auto next = [&params](Param p) {
        params.push_back(std::move(p));
        std::string placeholder("$");
        placeholder.append(std::to_string(params.size()));
        return placeholder;
    };
    std::string where = " WHERE owner_key_id = $1";
    if (query.status) where += " AND status = " + next(P(*query.status));
    if (query.imagineId) where += " AND id = " + next(P(*query.imagineId));
    if (!query.text.empty()) {
        // Matched with strpos rather than LIKE, so a % or _ typed by the user stands for itself.
        const auto text = next(P(query.text));
        where += " AND (strpos(lower(prompt), lower(" + text + ")) > 0 OR strpos(lower(title), lower(" + text + ")) > 0)";
    }
    if (!query.generator.empty()) {
        // Matches a style by its whole name or a model by number, ignoring case: "Model 3" finds
        // the rows whose model is 3.
        const auto generator = next(P(query.generator));
        where += " AND (lower(style_name) = lower(" + generator + ") OR ('model ' || model) = lower(" + generator + "))";
    }
    if (query.favoritesOnly) where += " AND favorite";
    if (query.apiKeyId) where += " AND api_key_id = " + next(P(*query.apiKeyId));
    if (query.styleId) where += " AND style_id = " + next(P(*query.styleId));

    auto c = Acquire();
    // Must run before limit and offset are added, because the server rejects a statement given
    // more parameters than it uses. It is also a separate statement from the page, so the total
    // can differ slightly if rows are added in between.
    const int total = static_cast<int>(Exec(c.get(), "SELECT COUNT(*) FROM skyboxes" + where, params).Int(0, 0));
    const auto limit = next(P(static_cast<std::int64_t>(query.limit)));
    // query.offset counts pages, not rows: offset 2 with limit 20 skips 40 rows. The
    // multiplication is done in 64 bits.
    const auto offset = next(P(static_cast<std::int64_t>(query.offset) * query.limit));
    auto page = Exec(c.get(),
                     std::string("SELECT ") + kSkyboxColumns + " FROM skyboxes" + where +
                         (query.ascending ? " ORDER BY id ASC" : " ORDER BY id DESC") + " LIMIT " + limit +
                         " OFFSET " + offset,
                     params);
    std::vector<SkyboxRow> rows;
    for (int i = 0; i < page.Rows(); ++i) rows.push_back(ReadSkybox(page, i));
    return {std::move(rows), total};
}

void PostgresStore::InsertExport(const ExportRow& r) {
    auto c = Acquire();
    Exec(c.get(), std::string("INSERT INTO export_jobs(") + kExportColumns + ") VALUES(" + Placeholders(1, 12) + ", 0)",
         {P(r.id), P(r.skyboxId), P(r.ownerKeyId), P(r.typeId), P(r.status), P(r.errorMessage), P(r.fileName),
          P(r.createdAt), P(r.updatedAt), P(r.dispatchedAt), P(r.processingAt), P(r.completedAt)});
}

std::optional<ExportRow> PostgresStore::GetExport(const std::string& id) {
    if (!Storable(id)) return std::nullopt;
    auto c = Acquire();
    auto q = Exec(c.get(), std::string("SELECT ") + kExportColumns + " FROM export_jobs WHERE id = $1", {P(id)});
    if (q.Rows() == 0) return std::nullopt;
    return ReadExport(q, 0);
}

// The same version check as UpdateSkybox, but only the fields that change as a job runs are
// written; the skybox, owner, type and creation time stay as InsertExport set them.
bool PostgresStore::UpdateExport(const ExportRow& r) {
    auto c = Acquire();
    auto q = Exec(c.get(),
                  "UPDATE export_jobs SET status = $1, error_message = $2, file_name = $3, updated_at = $4, "
                  "dispatched_at = $5, processing_at = $6, completed_at = $7, version = version + 1 "
                  "WHERE id = $8 AND version = $9",
                  {P(r.status), P(r.errorMessage), P(r.fileName), P(r.updatedAt), P(r.dispatchedAt),
                   P(r.processingAt), P(r.completedAt), P(r.id), P(r.version)});
    return q.Affected() > 0;
}

std::vector<std::string> PostgresStore::RunningExports() {
    auto c = Acquire();
    // Export ids are text and say nothing about age, so the creation time provides the
    // oldest-first order.
    auto q = Exec(c.get(), "SELECT id FROM export_jobs WHERE status IN ($1, $2, $3) ORDER BY created_at",
                  {P(kPending), P(kDispatched), P(kProcessing)});
    std::vector<std::string> ids;
    for (int i = 0; i < q.Rows(); ++i) ids.push_back(q.Text(i, 0));
    return ids;
}

std::vector<std::string> PostgresStore::ExportFilesOf(std::int64_t skyboxId) {
    auto c = Acquire();
    auto q = Exec(c.get(), "SELECT file_name FROM export_jobs WHERE skybox_id = $1 AND file_name <> ''", {P(skyboxId)});
    std::vector<std::string> files;
    for (int i = 0; i < q.Rows(); ++i) files.push_back(q.Text(i, 0));
    return files;
}

// Takes or extends a lease and returns whether this instance now holds it. With 30 seconds, a
// claim by A at 100 lasts until 130: B gets false at 120, but true with tookOver set at 131. A
// claim by the current owner always passes the owner test, so a lease keeps instances apart, not
// threads of one instance.
bool PostgresStore::ClaimWork(const std::string& key, double leaseSeconds, bool* tookOver) {
    if (tookOver) *tookOver = false;
    auto c = Acquire();
    Exec(c.get(), "BEGIN");
    // Makes sure there is a row to lock. Its expiry of 0 is long past, so the update below can
    // take a new lease at once.
    Exec(c.get(), "INSERT INTO work_leases(key, owner, expires_at) VALUES($1, '', 0) ON CONFLICT (key) DO NOTHING",
         {P(key)});
    // A lease row another instance is changing right now is theirs: skip it rather than wait.
    auto held = Exec(c.get(), "SELECT owner FROM work_leases WHERE key = $1 FOR UPDATE SKIP LOCKED", {P(key)});
    if (held.Rows() == 0) {
        Exec(c.get(), "ROLLBACK");
        return false;
    }
    // Expiry is set and compared by the database server's clock, so the instances' own clocks need
    // not agree. clock_timestamp() is the actual time, where now() would stay at the start of the
    // transaction.
    auto taken = Exec(c.get(),
                      "UPDATE work_leases SET owner = $2, expires_at = extract(epoch from clock_timestamp()) + $3 "
                      "WHERE key = $1 AND (owner = $2 OR expires_at < extract(epoch from clock_timestamp()))",
                      {P(key), P(instance_), P(leaseSeconds)});
    Exec(c.get(), "COMMIT");
    const std::string previous = held.Text(0, 0);
    // `held` was read before the update and so still names the earlier owner. A renewal of one's
    // own lease or a first claim is not a takeover.
    if (tookOver) *tookOver = taken.Affected() > 0 && !previous.empty() && previous != instance_;
    return taken.Affected() > 0;
}

void PostgresStore::ReleaseAllWork() {
    auto c = Acquire();
    Exec(c.get(), "DELETE FROM work_leases WHERE owner = $1", {P(instance_)});
}

void PostgresStore::Ping() {
    auto c = Acquire();
    Exec(c.get(), "SELECT 1");
}

std::vector<ServiceStore::JobCount> PostgresStore::CountJobs() {
    auto c = Acquire();
    // Both kinds are counted in one statement and so from one snapshot. A status without rows is
    // absent from the result rather than listed with 0.
    auto q = Exec(c.get(),
                  "SELECT 'skybox', status, COUNT(*) FROM skyboxes GROUP BY status UNION ALL "
                  "SELECT 'export', status, COUNT(*) FROM export_jobs GROUP BY status");
    std::vector<JobCount> counts;
    for (int i = 0; i < q.Rows(); ++i) counts.push_back({q.Text(i, 0), q.Text(i, 1), q.Int(i, 2)});
    return counts;
}

void PostgresStore::ReleaseWork(const std::string& key) {
    auto c = Acquire();
    // The owner test protects a successor: if this lease ran out and another instance took it, a
    // late release here deletes nothing.
    Exec(c.get(), "DELETE FROM work_leases WHERE key = $1 AND owner = $2", {P(key), P(instance_)});
}

std::optional<int> PostgresStore::CountRequest(std::int64_t keyId, std::int64_t windowStart) {
    auto c = Acquire();
    // Windows an hour old count for nothing any more: every thousandth request clears them away.
    if (requestsCounted_++ % 1000 == 0) {
        Exec(c.get(), "DELETE FROM rate_windows WHERE window_start < $1", {P(windowStart - 3600)});
    }
    // Insert and increment are one atomic statement, so simultaneous requests on different
    // instances each get their own number: 1, then 2, then 3. RateLimiter::Take compares that
    // number with its limit. A database failure throws rather than returning an empty optional.
    auto q = Exec(c.get(),
                  "INSERT INTO rate_windows(key_id, window_start, count) VALUES($1, $2, 1) "
                  "ON CONFLICT (key_id, window_start) DO UPDATE SET count = rate_windows.count + 1 RETURNING count",
                  {P(keyId), P(windowStart)});
    return static_cast<int>(q.Int(0, 0));
}

void PostgresStore::WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // Marked binary so that the bytes travel with their length; sent as text they would end at the
    // first zero byte.
    Param data{std::string(bytes.begin(), bytes.end()), true};
    auto c = Acquire();
    Exec(c.get(), "INSERT INTO files(name, data) VALUES($1, $2) ON CONFLICT (name) DO UPDATE SET data = excluded.data",
         {P(name), std::move(data)});
}

std::optional<std::vector<std::uint8_t>> PostgresStore::ReadFile(const std::string& name) {
    auto c = Acquire();
    // The final `true` asks for a binary result, so the column arrives as raw bytes and not in
    // PostgreSQL's escaped text form.
    auto q = Exec(c.get(), "SELECT data FROM files WHERE name = $1", {P(name)}, true);
    if (q.Rows() == 0) return std::nullopt;
    return q.Bytes(0, 0);
}

bool PostgresStore::HasFile(const std::string& name) {
    auto c = Acquire();
    // Selects a constant instead of `data`, so checking for a large file does not transfer it.
    return Exec(c.get(), "SELECT 1 FROM files WHERE name = $1", {P(name)}).Rows() > 0;
}

void PostgresStore::RemoveFile(const std::string& name) {
    try {
        auto c = Acquire();
        Exec(c.get(), "DELETE FROM files WHERE name = $1", {P(name)});
    } catch (const std::exception&) {
        // the record is gone; a file that cannot be removed now is only unreachable
    }
}

}  // namespace service
