#pragma once
// A thin owner of an SQLite connection and its prepared statements. Every value from outside
// goes through a bound parameter; SQL text is always a constant of this folder. A failing call
// throws FileError: I/O and locking troubles as kIo, "not a database" as kNotADocument,
// corruption as kDamaged, anything else as the kind the connection was opened with.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format.h"

namespace quellmar::docfile {

// The longest value SQLite hands the reader: the format's longest text or blob, and a little.
inline constexpr size_t kMaxReadValue = kMaxTextBytes + 64;
// The longest row the writer makes. SQLite's length limit holds for a whole row as well as for
// each value, and a channel's row holds two texts (title and unit) that may each be as long as
// the format lets a text be, beside its numbers. The writer checks every value against the
// format's limits before it writes (Validate), so this limit only needs to let those rows in.
inline constexpr size_t kMaxWrittenRow = 2 * kMaxTextBytes + 1024;

class Db {
 public:
  // `otherErrors`: the kind of an error that is none of the above (the reader: kDamaged).
  // `longest`: the longest value or row SQLite makes on this connection. `label`: the file
  // that messages name (when it is not `path`: a copy of it is read).
  Db(const std::string& path, int flags, ErrorKind otherErrors, size_t longest = kMaxReadValue,
     const std::string& label = {});
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  sqlite3* get() const { return db_; }
  // Runs constant SQL without results (pragmas, BEGIN/COMMIT, the schema).
  void Exec(const char* sql);
  // The integer answer of a constant query (a pragma or a count).
  int64_t QueryInt(const char* sql);
  [[noreturn]] void Fail(int rc, std::string_view what) const;
  const std::string& path() const { return path_; }

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
  ErrorKind other_;
};

class Stmt {
 public:
  Stmt(Db& db, const char* sql);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Bind(int i, int64_t v);
  Stmt& Bind(int i, double v);  // NaN is stored as NULL
  Stmt& BindText(int i, const std::string& utf8);
  // The bytes must stay put until the statement is stepped.
  Stmt& BindTextNoCopy(int i, std::string_view utf8);
  // The bytes must stay put until the statement is stepped.
  Stmt& BindBlob(int i, const void* data, size_t bytes);
  Stmt& BindNull(int i);
  // True while there is a row.
  bool Step();
  // Steps a statement that gives no rows, then resets it for the next use.
  void Run();
  // The same, keeping the bindings: for a statement whose every parameter is bound anew before
  // each run (clearing hundreds of them every time is a noticeable part of the work).
  void Rerun();
  void Reset();

  bool IsNull(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
  int Type(int col) const { return sqlite3_column_type(s_, col); }
  // Column values; the checked forms throw kDamaged when the value has another type.
  int64_t Int(int col) const;
  double Real(int col) const;          // NULL gives NaN
  std::wstring Text(int col) const;    // checked UTF-8 of our form
  std::string RawText(int col) const;  // the bytes of a TEXT value
  std::string_view Blob(int col) const;

 private:
  [[noreturn]] void Damaged(const char* what) const;
  Db& db_;
  sqlite3_stmt* s_ = nullptr;
  const char* sql_;
};

}  // namespace quellmar::docfile
