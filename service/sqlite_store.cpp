/*
 * Keeps API key digests, settings, skybox records and export jobs in SQLite tables behind the
 * store interface. The constructor prepares the file, creates or extends the tables, and leaves
 * one open connection that the methods here share under a single mutex. That mutex is not
 * recursive, so a method holding it must not call another one that takes it; shared work sits in
 * the free helpers, which do no locking. Skybox and export rows pass through fixed column lists,
 * and the read and bind helpers rely on the positions in those lists. Updates to both kinds of row
 * compare a version number, so a caller holding an outdated copy gets false instead of overwriting
 * newer data.
 */
#include "service/sqlite_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <variant>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace service {
namespace {

// Runs on each open. IF NOT EXISTS leaves a table that is already there untouched, so a column
// added here reaches older files only through an ALTER TABLE step in the constructor.
// AUTOINCREMENT means the id of a deleted skybox is not given out again, so a larger id is a later
// insert. The index on (owner_key_id, id) fits History, which filters by owner and sorts by id.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS api_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key_digest TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS settings(
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS skyboxes(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_key_id INTEGER NOT NULL,
  api_key_id INTEGER NOT NULL,
  obfuscated_id TEXT NOT NULL UNIQUE,
  style_id INTEGER NOT NULL,
  style_name TEXT NOT NULL,
  model INTEGER NOT NULL,
  status TEXT NOT NULL,
  queue_position INTEGER NOT NULL,
  title TEXT NOT NULL,
  prompt TEXT NOT NULL,
  negative_text TEXT NOT NULL,
  seed INTEGER NOT NULL,
  remix_id INTEGER,
  remix_obfuscated_id TEXT NOT NULL,
  favorite INTEGER NOT NULL,
  hq_depth INTEGER NOT NULL,
  width INTEGER NOT NULL,
  hook TEXT NOT NULL,
  control_tint TEXT NOT NULL,
  error_message TEXT NOT NULL,
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL,
  dispatched_at REAL,
  processing_at REAL,
  completed_at REAL,
  painted INTEGER NOT NULL,
  paint_count INTEGER NOT NULL DEFAULT 0,
  version INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS skyboxes_owner ON skyboxes(owner_key_id, id);
CREATE INDEX IF NOT EXISTS skyboxes_status ON skyboxes(status);
CREATE TABLE IF NOT EXISTS skybox_files(
  skybox_id INTEGER NOT NULL,
  export_key TEXT NOT NULL,
  file_name TEXT NOT NULL,
  position INTEGER NOT NULL,
  PRIMARY KEY(skybox_id, export_key));
CREATE TABLE IF NOT EXISTS export_jobs(
  id TEXT PRIMARY KEY,
  skybox_id INTEGER NOT NULL,
  owner_key_id INTEGER NOT NULL,
  type_id INTEGER NOT NULL,
  status TEXT NOT NULL,
  error_message TEXT NOT NULL,
  file_name TEXT NOT NULL,
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL,
  dispatched_at REAL,
  processing_at REAL,
  completed_at REAL,
  version INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS export_jobs_status ON export_jobs(status);
)sql";

// Position matters: ReadSkybox reads these 29 columns as 0 to 28, and BindSkybox writes positions
// 1 to 26. A new column has to be added to both, to the schema and its upgrade step, to the
// placeholder count in InsertSkybox and to the SET list in UpdateSkybox. Naming the columns also
// makes the result independent of their physical order, which differs in a file where some were
// appended later.
constexpr const char* kSkyboxColumns =
    "id, owner_key_id, api_key_id, obfuscated_id, style_id, style_name, model, status, "
    "queue_position, title, prompt, negative_text, seed, remix_id, remix_obfuscated_id, favorite, "
    "hq_depth, width, hook, control_tint, error_message, created_at, updated_at, dispatched_at, "
    "processing_at, completed_at, painted, paint_count, version";

// ReadExport reads these 13 columns by position, and InsertExport binds the first 12 in the same
// order.
constexpr const char* kExportColumns =
    "id, skybox_id, owner_key_id, type_id, status, error_message, file_name, created_at, "
    "updated_at, dispatched_at, processing_at, completed_at, version";

// The null test has to come first, because SQLite converts NULL to 0.0 when it is read as a
// double, and a missing time would turn into a real one.
std::optional<double> OptionalReal(const SQLite::Column& column) {
    if (column.isNull()) return std::nullopt;
    return column.getDouble();
}

void BindOptional(SQLite::Statement& statement, int index, const std::optional<double>& value) {
    if (value) {
        statement.bind(index, *value);
    } else {
        // Binding an index without a value stores NULL, which OptionalReal turns back into an
        // empty optional.
        statement.bind(index);
    }
}

// Expects a statement that selects kSkyboxColumns and stands on a row, so callers check
// executeStep() first. It neither steps nor resets the statement, which lets History call it once
// per row.
SkyboxRow ReadSkybox(SQLite::Statement& q) {
    SkyboxRow r;
    r.id = q.getColumn(0).getInt64();
    r.ownerKeyId = q.getColumn(1).getInt64();
    r.apiKeyId = q.getColumn(2).getInt64();
    r.obfuscatedId = q.getColumn(3).getString();
    r.styleId = q.getColumn(4).getInt();
    r.styleName = q.getColumn(5).getString();
    r.model = q.getColumn(6).getInt();
    r.status = q.getColumn(7).getString();
    r.queuePosition = q.getColumn(8).getInt();
    r.title = q.getColumn(9).getString();
    r.prompt = q.getColumn(10).getString();
    r.negativeText = q.getColumn(11).getString();
    r.seed = q.getColumn(12).getInt64();
    // A NULL leaves remixId empty, so having no remix source stays distinct from an id of 0.
    if (!q.getColumn(13).isNull()) r.remixId = q.getColumn(13).getInt64();
    r.remixObfuscatedId = q.getColumn(14).getString();
    r.favorite = q.getColumn(15).getInt() != 0;
    r.hqDepth = q.getColumn(16).getInt() != 0;
    r.width = q.getColumn(17).getInt();
    r.hook = q.getColumn(18).getString();
    r.controlTint = q.getColumn(19).getString();
    r.errorMessage = q.getColumn(20).getString();
    r.createdAt = q.getColumn(21).getDouble();
    r.updatedAt = q.getColumn(22).getDouble();
    r.dispatchedAt = OptionalReal(q.getColumn(23));
    r.processingAt = OptionalReal(q.getColumn(24));
    r.completedAt = OptionalReal(q.getColumn(25));
    r.painted = q.getColumn(26).getInt() != 0;
    r.paintCount = q.getColumn(27).getInt();
    r.version = q.getColumn(28).getInt64();
    return r;
}

// Same contract as ReadSkybox, for a statement that selects kExportColumns.
ExportRow ReadExport(SQLite::Statement& q) {
    ExportRow r;
    r.id = q.getColumn(0).getString();
    r.skyboxId = q.getColumn(1).getInt64();
    r.ownerKeyId = q.getColumn(2).getInt64();
    r.typeId = q.getColumn(3).getInt();
    r.status = q.getColumn(4).getString();
    r.errorMessage = q.getColumn(5).getString();
    r.fileName = q.getColumn(6).getString();
    r.createdAt = q.getColumn(7).getDouble();
    r.updatedAt = q.getColumn(8).getDouble();
    r.dispatchedAt = OptionalReal(q.getColumn(9));
    r.processingAt = OptionalReal(q.getColumn(10));
    r.completedAt = OptionalReal(q.getColumn(11));
    r.version = q.getColumn(12).getInt64();
    return r;
}

// Binds the columns after the id, in kSkyboxColumns order, starting at `first`.
int BindSkybox(SQLite::Statement& q, const SkyboxRow& r, int first) {
    // Uses 26 indexes and returns the next free one: starting at 1 it fills 1 to 26 and returns
    // 27, where UpdateSkybox continues with the id. It stops before paint_count and version, since
    // those are changed only by SQL expressions and never taken from the caller's row.
    int i = first;
    q.bind(i++, r.ownerKeyId);
    q.bind(i++, r.apiKeyId);
    q.bind(i++, r.obfuscatedId);
    q.bind(i++, r.styleId);
    q.bind(i++, r.styleName);
    q.bind(i++, r.model);
    q.bind(i++, r.status);
    q.bind(i++, r.queuePosition);
    q.bind(i++, r.title);
    q.bind(i++, r.prompt);
    q.bind(i++, r.negativeText);
    q.bind(i++, r.seed);
    // Both branches must advance the index; otherwise each later value would land one column too
    // early.
    if (r.remixId) {
        q.bind(i++, *r.remixId);
    } else {
        q.bind(i++);
    }
    q.bind(i++, r.remixObfuscatedId);
    q.bind(i++, r.favorite ? 1 : 0);
    q.bind(i++, r.hqDepth ? 1 : 0);
    q.bind(i++, r.width);
    q.bind(i++, r.hook);
    q.bind(i++, r.controlTint);
    q.bind(i++, r.errorMessage);
    q.bind(i++, r.createdAt);
    q.bind(i++, r.updatedAt);
    BindOptional(q, i++, r.dispatchedAt);
    BindOptional(q, i++, r.processingAt);
    BindOptional(q, i++, r.completedAt);
    q.bind(i++, r.painted ? 1 : 0);
    return i;
}

// The database holds the development key in clear and every record: it is made (or kept) for
// its owner alone before SQLite writes to it. SQLite gives its -wal, -shm and -journal files the
// database file's mode, so they are born private too.
const std::string& CreatePrivately(const std::string& database) {
    // Neither name stands for a database file at a path, so there is nothing to create or
    // restrict.
    if (database == ":memory:" || database.empty()) return database;
    // The 0600 mode applies only when this call creates the file; an existing one keeps its mode
    // until the check below. O_NOFOLLOW makes the open fail when the last part of the path is a
    // symbolic link, so the mode change cannot land on a link's target.
    const int fd = ::open(database.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::runtime_error("cannot open the database \"" + database + "\": " + std::strerror(errno));
    struct stat info {};
    // The mode is changed only if group or others have some permission. For example 0644 & 077 is
    // 044, so fchmod runs, while 0600 & 077 is 0 and the file is left as it is. Working on the
    // descriptor guarantees that the file checked is the one opened.
    const bool tightened = ::fstat(fd, &info) == 0 && ((info.st_mode & 077) == 0 || ::fchmod(fd, 0600) == 0);
    // Saved before close(), which may overwrite errno, so that the exception reports why fstat or
    // fchmod failed.
    const int error = errno;
    ::close(fd);
    if (!tightened) {
        throw std::runtime_error("cannot make the database \"" + database + "\" private: " + std::strerror(error));
    }
    // Companions left by an earlier run with another mode.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) ::chmod((database + suffix).c_str(), 0600);
    // Returns the caller's own string, so the constructor can wrap the path in this call and have
    // the file prepared before SQLite opens it.
    return database;
}

}  // namespace

// Throws when the file cannot be opened or restricted, or when a statement fails, so a constructed
// store has its tables and columns in place.
SqliteStore::SqliteStore(const std::string& database)
    : db_(CreatePrivately(database), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX) {
    db_.setBusyTimeout(5000);
    // An in-memory database has no file to log against. With WAL, synchronous=NORMAL skips the
    // sync on each commit: a power cut may lose the latest commits but does not corrupt the
    // database.
    if (database != ":memory:") {
        db_.exec("PRAGMA journal_mode=WAL");
        db_.exec("PRAGMA synchronous=NORMAL");
    }
    db_.exec("PRAGMA foreign_keys=ON");
    SQLite::Transaction transaction(db_);
    db_.exec(kSchema);
    // A file of an earlier version lacks the newer columns.
    auto hasColumn = [this](const char* table, const char* column) {
        // The table name is joined into the SQL text, so pass only literals here; the column name
        // is bound. A row comes back exactly when the column exists.
        SQLite::Statement q(db_, std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?");
        q.bind(1, column);
        return q.executeStep();
    };
    // SQLite accepts a new NOT NULL column only with a default that is not NULL; existing rows
    // then read as 0. A freshly created table already has the column, so the step is skipped.
    if (!hasColumn("skyboxes", "paint_count")) {
        db_.exec("ALTER TABLE skyboxes ADD COLUMN paint_count INTEGER NOT NULL DEFAULT 0");
    }
    if (!hasColumn("skyboxes", "version")) db_.exec("ALTER TABLE skyboxes ADD COLUMN version INTEGER NOT NULL DEFAULT 0");
    if (!hasColumn("export_jobs", "version")) {
        db_.exec("ALTER TABLE export_jobs ADD COLUMN version INTEGER NOT NULL DEFAULT 0");
    }
    transaction.commit();
}

// The lock is declared before the statement, so the statement is finalised before the mutex is
// released. The other methods keep the same order.
std::optional<std::int64_t> SqliteStore::FindKey(const std::string& digest) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_, "SELECT id FROM api_keys WHERE key_digest = ?");
    q.bind(1, digest);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getInt64();
}

// Adds the digest or finds the existing one, and returns its id either way. Calling it twice with
// one digest gives the same id, with *added true and then false; added may be null.
std::int64_t SqliteStore::AddKey(const std::string& digest, bool* added) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_, "INSERT INTO api_keys(key_digest) VALUES(?) ON CONFLICT(key_digest) DO NOTHING");
    q.bind(1, digest);
    // exec() returns the number of changed rows, which is 0 when the digest was already present.
    const bool inserted = q.exec() > 0;
    if (added) *added = inserted;
    // Meaningful only after a real insert, as a skipped one leaves the previous rowid in place.
    // The mutex keeps other inserts on this connection from slipping in between.
    if (inserted) return db_.getLastInsertRowid();
    // Repeats the query of FindKey, since calling that method here would lock the mutex a second
    // time. The conflict shows that the row exists, so the step is expected to find it.
    SQLite::Statement find(db_, "SELECT id FROM api_keys WHERE key_digest = ?");
    find.bind(1, digest);
    find.executeStep();
    return find.getColumn(0).getInt64();
}

// The first value wins. If "a" is stored and a later call offers "b", the row keeps "a" and "a" is
// returned, so callers should use the result and not their own argument.
std::string SqliteStore::SetSettingOnce(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_, "INSERT INTO settings(name, value) VALUES(?, ?) ON CONFLICT(name) DO NOTHING");
    q.bind(1, name);
    q.bind(2, value);
    q.exec();
    SQLite::Statement read(db_, "SELECT value FROM settings WHERE name = ?");
    read.bind(1, name);
    read.executeStep();
    return read.getColumn(0).getString();
}

// An empty optional means the name was never set, which differs from a stored empty string.
std::optional<std::string> SqliteStore::Setting(const std::string& name) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_, "SELECT value FROM settings WHERE name = ?");
    q.bind(1, name);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
}

// Overwrites whatever is there, including a value placed by SetSettingOnce.
void SqliteStore::SetSetting(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_, "INSERT INTO settings(name, value) VALUES(?, ?) "
                             "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
    q.bind(1, name);
    q.bind(2, value);
    q.exec();
}

std::int64_t SqliteStore::InsertSkybox(const SkyboxRow& row) {
    std::lock_guard lock(mutex_);
    // NULL for the integer primary key makes SQLite choose the id. With 26 placeholders and two
    // zeros that makes 29 values, one for each name in kSkyboxColumns.
    std::string placeholders = "NULL";
    for (int i = 0; i < 26; ++i) placeholders += ", ?";
    placeholders += ", 0, 0";
    SQLite::Statement q(db_, std::string("INSERT INTO skyboxes(") + kSkyboxColumns + ") VALUES(" +
                                 placeholders + ")");
    BindSkybox(q, row, 1);
    q.exec();
    return db_.getLastInsertRowid();
}

// The version in the returned row is what UpdateSkybox compares, so keep it with the row until
// writing back.
std::optional<SkyboxRow> SqliteStore::GetSkybox(std::int64_t id) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_, std::string("SELECT ") + kSkyboxColumns + " FROM skyboxes WHERE id = ?");
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    return ReadSkybox(q);
}

std::optional<SkyboxRow> SqliteStore::GetSkyboxByObfuscatedId(const std::string& obfuscatedId) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_, std::string("SELECT ") + kSkyboxColumns +
                                 " FROM skyboxes WHERE obfuscated_id = ?");
    q.bind(1, obfuscatedId);
    if (!q.executeStep()) return std::nullopt;
    return ReadSkybox(q);
}

// Writes only if the stored version still equals row.version. If two callers read version 4, the
// first write moves it to 5 and the second matches no row and returns false. False also means that
// the row is gone. The caller's copy keeps its old version, so read the row again before another
// update.
bool SqliteStore::UpdateSkybox(const SkyboxRow& row) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_,
        "UPDATE skyboxes SET owner_key_id = ?, api_key_id = ?, obfuscated_id = ?, style_id = ?, "
        "style_name = ?, model = ?, status = ?, queue_position = ?, title = ?, prompt = ?, "
        "negative_text = ?, seed = ?, remix_id = ?, remix_obfuscated_id = ?, favorite = ?, "
        "hq_depth = ?, width = ?, hook = ?, control_tint = ?, error_message = ?, created_at = ?, "
        "updated_at = ?, dispatched_at = ?, processing_at = ?, completed_at = ?, painted = ?, "
        "version = version + 1 WHERE id = ? AND version = ?");
    int next = BindSkybox(q, row, 1);
    q.bind(next++, row.id);
    q.bind(next, row.version);
    return q.exec() > 0;
}

// Has no version condition, so it succeeds whenever the row exists. Raising the version makes a
// pending UpdateSkybox with an older copy fail, which keeps that copy from setting painted back to
// 0.
bool SqliteStore::MarkPainted(std::int64_t id) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_, "UPDATE skyboxes SET painted = 1, paint_count = paint_count + 1, version = version + 1 "
                             "WHERE id = ?");
    q.bind(1, id);
    return q.exec() > 0;
}

// Removes database rows only, not files on disk. Once it commits, SkyboxFiles and ExportFilesOf no
// longer return the file names, so a caller that needs them must ask beforehand. An unknown id
// deletes nothing and is no error.
void SqliteStore::DeleteSkybox(std::int64_t id) {
    std::lock_guard lock(mutex_);
    // The tables declare no foreign keys, so nothing cascades and the dependent rows are deleted
    // by hand. The transaction makes the three deletions take effect together or not at all.
    SQLite::Transaction transaction(db_);
    for (const char* sql : {"DELETE FROM skybox_files WHERE skybox_id = ?",
                            "DELETE FROM export_jobs WHERE skybox_id = ?",
                            "DELETE FROM skyboxes WHERE id = ?"}) {
        SQLite::Statement q(db_, sql);
        q.bind(1, id);
        q.exec();
    }
    transaction.commit();
}

// Ascending id gives the oldest unfinished skybox first.
std::vector<std::int64_t> SqliteStore::RunningSkyboxes() {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_, "SELECT id FROM skyboxes WHERE status IN (?, ?, ?) ORDER BY id");
    q.bind(1, kPending);
    q.bind(2, kDispatched);
    q.bind(3, kProcessing);
    std::vector<std::int64_t> ids;
    while (q.executeStep()) ids.push_back(q.getColumn(0).getInt64());
    return ids;
}

// Counts unfinished skyboxes with a smaller id, leaving out the given one. With 3, 5 and 9
// unfinished, asking for 9 gives 2 and asking for 3 gives 0.
int SqliteStore::CountRunningBefore(std::int64_t id) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_, "SELECT COUNT(*) FROM skyboxes WHERE status IN (?, ?, ?) AND id < ?");
    q.bind(1, kPending);
    q.bind(2, kDispatched);
    q.bind(3, kProcessing);
    q.bind(4, id);
    // COUNT(*) yields one row even when nothing matches, so the result needs no check.
    q.executeStep();
    return q.getColumn(0).getInt();
}

std::vector<std::pair<std::string, std::string>> SqliteStore::SkyboxFiles(std::int64_t id) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_, "SELECT export_key, file_name FROM skybox_files WHERE skybox_id = ? "
                             "ORDER BY position");
    q.bind(1, id);
    std::vector<std::pair<std::string, std::string>> files;
    while (q.executeStep()) files.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
    return files;
}

// A new key takes the current number of files as its position, so the first gets 0 and the second
// 1. Setting an existing key again replaces the file name and keeps the position, so the order
// from SkyboxFiles stays stable.
void SqliteStore::SetSkyboxFile(std::int64_t id, const std::string& key, const std::string& fileName) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_,
        "INSERT INTO skybox_files(skybox_id, export_key, file_name, position) VALUES(?, ?, ?, "
        "(SELECT COUNT(*) FROM skybox_files WHERE skybox_id = ?)) "
        "ON CONFLICT(skybox_id, export_key) DO UPDATE SET file_name = excluded.file_name");
    q.bind(1, id);
    q.bind(2, key);
    q.bind(3, fileName);
    q.bind(4, id);
    q.exec();
}

// Returns one page of the owner's skyboxes together with the number of matches over all pages.
// Filters are collected as SQL text and a parallel list of values; each placeholder added to the
// text needs its value appended at the same moment, or later ones bind to the wrong condition.
std::pair<std::vector<SkyboxRow>, int> SqliteStore::History(const HistoryQuery& query) {
    using Value = std::variant<std::int64_t, std::string>;
    std::string where = " WHERE owner_key_id = ?";
    std::vector<Value> values{query.ownerKeyId};
    if (query.status) {
        where += " AND status = ?";
        values.emplace_back(*query.status);
    }
    if (query.imagineId) {
        where += " AND id = ?";
        values.emplace_back(*query.imagineId);
    }
    if (!query.text.empty()) {
        where += " AND (instr(lower(prompt), lower(?)) > 0 OR instr(lower(title), lower(?)) > 0)";
        // Bound twice because the condition has two placeholders, one for the prompt and one for
        // the title. As instr looks for plain text, % and _ in the search have no special meaning.
        values.emplace_back(query.text);
        values.emplace_back(query.text);
    }
    if (!query.generator.empty()) {
        where += " AND (lower(style_name) = lower(?) OR ('model ' || model) = lower(?))";
        // Matches either the style name or the model written as text: "Model 3" is lowered to
        // "model 3" and finds the rows whose model is 3.
        values.emplace_back(query.generator);
        values.emplace_back(query.generator);
    }
    if (query.favoritesOnly) where += " AND favorite = 1";
    if (query.apiKeyId) {
        where += " AND api_key_id = ?";
        values.emplace_back(*query.apiKeyId);
    }
    if (query.styleId) {
        where += " AND style_id = ?";
        values.emplace_back(static_cast<std::int64_t>(*query.styleId));
    }
    // Binds the filter values from index 1 and returns the next free index. With owner and status
    // set it fills 1 and 2 and returns 3, where the page query puts its limit.
    auto bindAll = [&](SQLite::Statement& q) {
        int i = 1;
        for (const auto& v : values) {
            std::visit([&](const auto& x) { q.bind(i++, x); }, v);
        }
        return i;
    };

    // Building the filter touches only local data, so the lock starts here. Holding it across both
    // queries keeps other calls on this store from changing rows between the count and the page.
    std::lock_guard lock(mutex_);
    SQLite::Statement count(db_, "SELECT COUNT(*) FROM skyboxes" + where);
    bindAll(count);
    count.executeStep();
    const int total = count.getColumn(0).getInt();

    SQLite::Statement page(db_, std::string("SELECT ") + kSkyboxColumns + " FROM skyboxes" + where +
                                    (query.ascending ? " ORDER BY id ASC" : " ORDER BY id DESC") +
                                    " LIMIT ? OFFSET ?");
    int next = bindAll(page);
    page.bind(next++, static_cast<std::int64_t>(query.limit));
    // The offset counts pages, not rows: offset 2 with limit 20 skips 40 rows. The cast comes
    // before the multiplication so that the product is computed in 64 bits.
    page.bind(next, static_cast<std::int64_t>(query.offset) * query.limit);
    std::vector<SkyboxRow> rows;
    while (page.executeStep()) rows.push_back(ReadSkybox(page));
    return {std::move(rows), total};
}

// The caller supplies the text id, and a duplicate throws. The version starts at 0 whatever
// r.version holds.
void SqliteStore::InsertExport(const ExportRow& r) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_, std::string("INSERT INTO export_jobs(") + kExportColumns +
                                 ") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    q.bind(1, r.id);
    q.bind(2, r.skyboxId);
    q.bind(3, r.ownerKeyId);
    q.bind(4, r.typeId);
    q.bind(5, r.status);
    q.bind(6, r.errorMessage);
    q.bind(7, r.fileName);
    q.bind(8, r.createdAt);
    q.bind(9, r.updatedAt);
    BindOptional(q, 10, r.dispatchedAt);
    BindOptional(q, 11, r.processingAt);
    BindOptional(q, 12, r.completedAt);
    q.exec();
}

std::optional<ExportRow> SqliteStore::GetExport(const std::string& id) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_, std::string("SELECT ") + kExportColumns + " FROM export_jobs WHERE id = ?");
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    return ReadExport(q);
}

// Uses the same version check as UpdateSkybox, but writes only the columns that describe progress
// and outcome. Changes to skyboxId, ownerKeyId, typeId or createdAt in the passed row are not
// stored.
bool SqliteStore::UpdateExport(const ExportRow& r) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_,
        "UPDATE export_jobs SET status = ?, error_message = ?, file_name = ?, updated_at = ?, "
        "dispatched_at = ?, processing_at = ?, completed_at = ?, version = version + 1 "
        "WHERE id = ? AND version = ?");
    q.bind(1, r.status);
    q.bind(2, r.errorMessage);
    q.bind(3, r.fileName);
    q.bind(4, r.updatedAt);
    BindOptional(q, 5, r.dispatchedAt);
    BindOptional(q, 6, r.processingAt);
    BindOptional(q, 7, r.completedAt);
    q.bind(8, r.id);
    q.bind(9, r.version);
    return q.exec() > 0;
}

// Completes normally only if the connection can run a statement; an SQLite error surfaces as an
// exception.
void SqliteStore::Ping() {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_, "SELECT 1");
    q.executeStep();
}

// A status that no row has is absent from the result instead of appearing with 0, and the order of
// entries is not fixed.
std::vector<ServiceStore::JobCount> SqliteStore::CountJobs() {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_,
                        "SELECT 'skybox', status, COUNT(*) FROM skyboxes GROUP BY status UNION ALL "
                        "SELECT 'export', status, COUNT(*) FROM export_jobs GROUP BY status");
    std::vector<JobCount> counts;
    while (q.executeStep()) {
        counts.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getInt64()});
    }
    return counts;
}

std::vector<std::string> SqliteStore::RunningExports() {
    std::lock_guard lock(mutex_);
    // Export ids are text and say nothing about age, so the creation time gives the order here,
    // unlike in RunningSkyboxes.
    SQLite::Statement q(db_, "SELECT id FROM export_jobs WHERE status IN (?, ?, ?) ORDER BY created_at");
    q.bind(1, kPending);
    q.bind(2, kDispatched);
    q.bind(3, kProcessing);
    std::vector<std::string> ids;
    while (q.executeStep()) ids.push_back(q.getColumn(0).getString());
    return ids;
}

// Exports whose file name is still empty are left out, so each returned entry is a name that was
// recorded.
std::vector<std::string> SqliteStore::ExportFilesOf(std::int64_t skyboxId) {
    std::lock_guard lock(mutex_);
    SQLite::Statement q(db_, "SELECT file_name FROM export_jobs WHERE skybox_id = ? AND file_name <> ''");
    q.bind(1, skyboxId);
    std::vector<std::string> files;
    while (q.executeStep()) files.push_back(q.getColumn(0).getString());
    return files;
}

}  // namespace service
