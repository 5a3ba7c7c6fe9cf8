/*
 * Wraps an SQLite connection and its prepared statements, turning failing result codes into
 * FileError. A Stmt is prepared on a Db, bound, stepped and reset for the next row; its failures
 * go through Db::Fail, where KindOf picks the kind. Column readers check the stored type before
 * they fetch, because SQLite would otherwise convert the value silently.
 */
#include "sqlite_db.h"

#include <cmath>
#include <limits>

namespace quellmar::docfile {

namespace {
// Extended result codes are on, so the low byte is masked out to get the primary code:
// SQLITE_IOERR_READ is 266, and 266 & 0xFF is 10, SQLITE_IOERR. Codes not listed, such as
// SQLITE_CONSTRAINT, become the caller's `other`.
ErrorKind KindOf(int rc, ErrorKind other) {
  switch (rc & 0xFF) {
    case SQLITE_NOTADB: return ErrorKind::kNotADocument;
    case SQLITE_CORRUPT:
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
    case SQLITE_FORMAT:
    case SQLITE_RANGE: return ErrorKind::kDamaged;
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_NOLFS:
    case SQLITE_AUTH: return ErrorKind::kIo;
    default: return other;
  }
}
}  // namespace

Db::Db(const std::string& path, int flags, ErrorKind otherErrors, size_t longest, const std::string& label)
    : path_(label.empty() ? path : label), other_(otherErrors) {
  // One thread uses a connection from its opening to its closing: SQLite need not lock it at
  // every call (it is a noticeable part of writing many small rows).
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX, nullptr);
  // The destructor does not run when a constructor throws, so the handle is closed here. SQLite
  // may return a handle even on failure; it is null when there was no memory for one, and the
  // message then comes from the code alone.
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw FileError(KindOf(rc, ErrorKind::kIo), "cannot open " + path_ + ": " + msg);
  }
  // Nothing in a file may make SQLite run code or change the file behind our back.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  // SQLite never materialises a value larger than the format's largest text or blob (on the
  // writer's connections: than its longest row).
  sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, static_cast<int>(longest));
  // Another process saving the same file holds the lock for a moment.
  sqlite3_busy_timeout(db_, 5000);
}

// With statements still unfinalized, close_v2 puts off the real close until the last of them is
// finalized.
Db::~Db() { sqlite3_close_v2(db_); }

// The message is that of the latest call on the connection, so call this before any other SQLite
// call. `what` appears only in the default message.
void Db::Fail(int rc, std::string_view what) const {
  const ErrorKind kind = KindOf(rc, other_);
  const std::string msg = sqlite3_errmsg(db_);
  switch (kind) {
    case ErrorKind::kNotADocument: throw FileError(kind, path_ + " is not a document file");
    case ErrorKind::kDamaged: throw FileError(kind, path_ + " is damaged (" + msg + ")");
    default: throw FileError(kind, path_ + ": " + msg + " (" + std::string(what) + ")");
  }
}

void Stmt::Damaged(const char* what) const { throw FileError(ErrorKind::kDamaged, db_.path() + " is damaged: " + what); }

void Db::Exec(const char* sql) {
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(rc, sql);
}

// Takes the first column of the first row. No row gives the connection's own error kind, a
// non-integer kDamaged.
int64_t Db::QueryInt(const char* sql) {
  Stmt s(*this, sql);
  if (!s.Step()) throw FileError(other_, path_ + ": no answer to " + std::string(sql));
  return s.Int(0);
}

Stmt::Stmt(Db& db, const char* sql) : db_(db), sql_(sql) {
  int rc = sqlite3_prepare_v3(db.get(), sql, -1, 0, &s_, nullptr);
  if (rc != SQLITE_OK) db.Fail(rc, sql);
}

Stmt::~Stmt() { sqlite3_finalize(s_); }

// Parameters count from 1, columns from 0. A statement that has been stepped must be reset before
// it is bound again, or SQLite refuses the call.
Stmt& Stmt::Bind(int i, int64_t v) {
  int rc = sqlite3_bind_int64(s_, i, v);
  if (rc != SQLITE_OK) db_.Fail(rc, sql_);
  return *this;
}

Stmt& Stmt::Bind(int i, double v) {
  // Real turns the NULL back into NaN. In a NOT NULL column, such as record.sample_interval, a NaN
  // therefore fails when the statement is stepped.
  int rc = std::isnan(v) ? sqlite3_bind_null(s_, i) : sqlite3_bind_double(s_, i, v);
  if (rc != SQLITE_OK) db_.Fail(rc, sql_);
  return *this;
}

Stmt& Stmt::BindText(int i, const std::string& utf8) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary string may be passed.
  int rc = sqlite3_bind_text64(s_, i, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) db_.Fail(rc, sql_);
  return *this;
}

Stmt& Stmt::BindTextNoCopy(int i, std::string_view utf8) {
  // An empty text must still be a text, not NULL.
  static const char kEmpty = 0;
  // An empty view may have a null pointer, which SQLite would bind as NULL. kEmpty is static
  // because SQLite keeps the pointer after this call.
  int rc = sqlite3_bind_text64(s_, i, utf8.empty() ? &kEmpty : utf8.data(), utf8.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) db_.Fail(rc, sql_);
  return *this;
}

Stmt& Stmt::BindBlob(int i, const void* data, size_t bytes) {
  // A zero-length blob must still be a blob, not NULL.
  static const char kEmpty = 0;
  int rc = sqlite3_bind_blob64(s_, i, bytes ? data : &kEmpty, bytes, SQLITE_STATIC);
  if (rc != SQLITE_OK) db_.Fail(rc, sql_);
  return *this;
}

Stmt& Stmt::BindNull(int i) {
  int rc = sqlite3_bind_null(s_, i);
  if (rc != SQLITE_OK) db_.Fail(rc, sql_);
  return *this;
}

bool Stmt::Step() {
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Fail does not return, so no value is needed here.
  db_.Fail(rc, sql_);
}

void Stmt::Run() {
  Step();
  Reset();
}

// The old bindings still point at the caller's buffers afterwards, so rebind those before stepping
// again.
void Stmt::Rerun() {
  Step();
  sqlite3_reset(s_);
}

// Once cleared, a parameter left unbound is NULL in the next run instead of the previous row's
// value.
void Stmt::Reset() {
  sqlite3_reset(s_);
  sqlite3_clear_bindings(s_);
}

int64_t Stmt::Int(int col) const {
  // Without this check a text '12abc' would read as 12.
  if (Type(col) != SQLITE_INTEGER) Damaged("a value that should be an integer is not");
  return sqlite3_column_int64(s_, col);
}

double Stmt::Real(int col) const {
  switch (Type(col)) {
    case SQLITE_NULL: return std::numeric_limits<double>::quiet_NaN();
    case SQLITE_FLOAT:
    // An integer is accepted as a number too: 5 reads as 5.0.
    case SQLITE_INTEGER: return sqlite3_column_double(s_, col);
    default: Damaged("a value that should be a number is not");
  }
}

std::wstring Stmt::Text(int col) const {
  if (Type(col) != SQLITE_TEXT) Damaged("a value that should be a text is not");
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
  // The length is asked for after the text, so that it counts the bytes of the UTF-8 form just
  // fetched.
  size_t n = static_cast<size_t>(sqlite3_column_bytes(s_, col));
  std::wstring out;
  if (n > kMaxTextBytes || !DecodeText(std::string_view(p ? p : "", n), &out))
    Damaged("a text is not valid");
  return out;
}

// Neither decodes nor limits the text, unlike Text; SchemaOf compares these bytes as they are.
std::string Stmt::RawText(int col) const {
  if (Type(col) != SQLITE_TEXT) Damaged("a value that should be a text is not");
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
  return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(s_, col)));
}

// The view points into SQLite's memory: it ends with the next step, reset or finalize. A
// zero-length blob comes back as a null pointer and gives an empty view.
std::string_view Stmt::Blob(int col) const {
  if (Type(col) != SQLITE_BLOB) Damaged("a value that should be a blob is not");
  const void* p = sqlite3_column_blob(s_, col);
  size_t n = static_cast<size_t>(sqlite3_column_bytes(s_, col));
  return std::string_view(static_cast<const char*>(p), p ? n : 0);
}

}  // namespace quellmar::docfile
