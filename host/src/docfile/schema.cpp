/*
 * Holds the CREATE statements of a document and sorts an opened database into empty, document or
 * error. Inspect reads two header numbers and an object count first, then compares the file's
 * schema rows with those of an in-memory database built from the same statements. SQLite keeps the
 * text of each CREATE statement, so the wording of kSchema, down to its spaces, is part of the
 * comparison: a changed string makes files written before the change fail it.
 */
#include "schema.h"

#include <set>
#include <string>
#include <tuple>

namespace quellmar::docfile {

// Positions are (sample, record) as the recording document gives them; record and channel
// numbers are indices from 0; a NULL REAL is NaN. Samples and stream bytes are in blocks and
// chunks numbered from 0 (see format.h for their sizes).
const char* const kSchema[] = {
    "CREATE TABLE document("
    "id INTEGER PRIMARY KEY CHECK (id = 1), title TEXT NOT NULL, start_clock REAL, show_dates INTEGER NOT NULL, "
    "selection_start_record INTEGER NOT NULL, selection_start_sample INTEGER NOT NULL, "
    "selection_end_record INTEGER NOT NULL, selection_end_sample INTEGER NOT NULL, "
    "view_start_record INTEGER, view_start_sample INTEGER, view_end_record INTEGER, view_end_sample INTEGER, "
    "view_compression REAL)",
    "CREATE TABLE note(seq INTEGER PRIMARY KEY, text TEXT NOT NULL)",
    "CREATE TABLE channel("
    "idx INTEGER PRIMARY KEY, title TEXT NOT NULL, unit TEXT NOT NULL, display_scale REAL, prefix INTEGER NOT NULL, "
    "has_range INTEGER NOT NULL, range_min REAL, range_max REAL)",
    "CREATE TABLE channel_source("
    "channel INTEGER NOT NULL, source INTEGER NOT NULL, PRIMARY KEY (channel, source)) WITHOUT ROWID",
    "CREATE TABLE record(idx INTEGER PRIMARY KEY, sample_interval REAL NOT NULL, start_time REAL NOT NULL)",
    "CREATE TABLE record_channel("
    "record INTEGER NOT NULL, channel INTEGER NOT NULL, samples INTEGER NOT NULL, PRIMARY KEY (record, channel)) "
    "WITHOUT ROWID",
    "CREATE TABLE sample_block("
    "record INTEGER NOT NULL, channel INTEGER NOT NULL, block INTEGER NOT NULL, data BLOB NOT NULL, "
    "PRIMARY KEY (record, channel, block))",
    "CREATE TABLE comment("
    "seq INTEGER PRIMARY KEY, channel INTEGER NOT NULL, record INTEGER NOT NULL, sample INTEGER NOT NULL, "
    "owner INTEGER NOT NULL, color INTEGER NOT NULL, text TEXT NOT NULL)",
    "CREATE TABLE selected_channel(seq INTEGER PRIMARY KEY, channel INTEGER NOT NULL, range_first REAL, range_second REAL)",
    "CREATE TABLE module_stream(seq INTEGER PRIMARY KEY, class_id TEXT NOT NULL, bytes INTEGER NOT NULL)",
    "CREATE TABLE module_stream_chunk("
    "stream INTEGER NOT NULL, chunk INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY (stream, chunk))",
};
// The size can be taken only here, where the array is complete. Both constants are visible to
// other sources because schema.h declares them extern first; a namespace-scope const is otherwise
// local to its file.
const size_t kSchemaCount = sizeof kSchema / sizeof kSchema[0];

namespace {
using Entry = std::tuple<std::string, std::string, std::string, std::string>;  // type, name, table, sql

// Returns a set, so the order in which tables were created does not count. The root page is left
// out because it may differ between equal documents. Indexes that SQLite makes for a primary key,
// as for sample_block, have a NULL sql; coalesce turns it into '' because RawText throws on
// anything but a text.
std::set<Entry> SchemaOf(Db& db) {
  std::set<Entry> out;
  // SQLite's own statistics tables (made by ANALYZE) may be there as well.
  Stmt s(db,
         "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_schema "
         "WHERE NOT (type = 'table' AND name IN ('sqlite_stat1', 'sqlite_stat4'))");
  while (s.Step()) {
    std::string f[4];
    for (int i = 0; i < 4; ++i) f[i] = s.RawText(i);
    out.emplace(f[0], f[1], f[2], f[3]);
  }
  return out;
}

// Built at the first call and kept for the life of the process. If building throws, the static
// stays uninitialised and the next call tries again.
const std::set<Entry>& Expected() {
  static const std::set<Entry> expected = [] {
    Db mem(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, ErrorKind::kIo);
    for (size_t i = 0; i < kSchemaCount; ++i) mem.Exec(kSchema[i]);
    return SchemaOf(mem);
  }();
  return expected;
}
}  // namespace

// The order of the tests picks the error. An application id of 0 with one table is kNotADocument;
// our id with version 0 is kDamaged, even without tables.
FileState Inspect(Db& db) {
  const int64_t app = db.QueryInt("PRAGMA application_id");
  const int64_t version = db.QueryInt("PRAGMA user_version");
  const int64_t objects = db.QueryInt("SELECT count(*) FROM sqlite_schema");
  if (app == 0 && version == 0 && objects == 0) return FileState::kEmpty;
  if (app != kApplicationId) throw FileError(ErrorKind::kNotADocument, db.path() + " is not a document file (another program's database)");
  // Tested before the tables are compared, since a newer format may have other tables and would
  // then be reported as damaged.
  if (version > kFormatVersion)
    throw FileError(ErrorKind::kNewerFormat, db.path() + " was written in document format " + std::to_string(version) +
                                                 ", newer than this program reads (format " +
                                                 std::to_string(kFormatVersion) + ")");
  if (version < 1) throw FileError(ErrorKind::kDamaged, db.path() + " is damaged: it has no format version");
  if (SchemaOf(db) != Expected()) throw FileError(ErrorKind::kDamaged, db.path() + " is damaged: its tables are not those of a document");
  return FileState::kDocument;
}

}  // namespace quellmar::docfile
