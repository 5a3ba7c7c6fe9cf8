// Writes an image into a document file: one transaction under a rollback journal, so that a
// save that fails, or a process that dies in the middle of one, leaves the previous document;
// or, into a new file its caller discards on failure, one transaction without a journal on
// disk and without syncs (NewFileWriter).
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "schema.h"

namespace quellmar::docfile {

namespace {

std::string Utf8(const std::wstring& text) {
  std::string out;
  // Validate has made sure every text converts.
  EncodeText(text, &out);
  return out;
}

void BindPosition(Stmt& s, int i, bool has, const Position& p) {
  if (has) {
    s.Bind(i, int64_t{p.record}).Bind(i + 1, int64_t{p.sample});
  } else {
    s.BindNull(i).BindNull(i + 1);
  }
}

// The document's own row, its notes, channels and their sources.
void WriteHead(Db& db, const DocumentImage& d) {
  {
    Stmt s(db,
           "INSERT INTO document(id, title, start_clock, show_dates, selection_start_record, selection_start_sample, "
           "selection_end_record, selection_end_sample, view_start_record, view_start_sample, view_end_record, "
           "view_end_sample, view_compression) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    s.BindText(1, Utf8(d.title));
    if (d.has_start_clock) s.Bind(2, d.start_clock);
    s.Bind(3, int64_t{d.show_dates ? 1 : 0});
    s.Bind(4, int64_t{d.selection_start.record}).Bind(5, int64_t{d.selection_start.sample});
    s.Bind(6, int64_t{d.selection_end.record}).Bind(7, int64_t{d.selection_end.sample});
    BindPosition(s, 8, d.has_view_start, d.view_start);
    BindPosition(s, 10, d.has_view_end, d.view_end);
    s.Bind(12, d.view_compression);
    s.Run();
  }
  {
    Stmt s(db, "INSERT INTO note(seq, text) VALUES (?1, ?2)");
    for (size_t i = 0; i < d.notes.size(); ++i) s.Bind(1, static_cast<int64_t>(i)).BindText(2, Utf8(d.notes[i])).Run();
  }
  {
    Stmt s(db,
           "INSERT INTO channel(idx, title, unit, display_scale, prefix, has_range, range_min, range_max) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    Stmt src(db, "INSERT INTO channel_source(channel, source) VALUES (?1, ?2)");
    for (size_t i = 0; i < d.channels.size(); ++i) {
      const ChannelImage& c = d.channels[i];
      s.Bind(1, static_cast<int64_t>(i)).BindText(2, Utf8(c.title)).BindText(3, Utf8(c.unit));
      s.Bind(4, c.display_scale).Bind(5, int64_t{c.prefix}).Bind(6, int64_t{c.has_range ? 1 : 0});
      s.Bind(7, c.range_min).Bind(8, c.range_max).Run();
      for (int32_t from : c.sources) src.Bind(1, static_cast<int64_t>(i)).Bind(2, int64_t{from}).Run();
    }
  }
}

// The records and the samples of every channel they hold. A block's samples are bound where
// they are (the document's vector), so that SQLite copies them once into the row's pages, each
// page written once.
void WriteRecordTables(Db& db, const DocumentImage& d) {
  Stmt rec(db, "INSERT INTO record(idx, sample_interval, start_time) VALUES (?1, ?2, ?3)");
  Stmt extent(db, "INSERT INTO record_channel(record, channel, samples) VALUES (?1, ?2, ?3)");
  Stmt block(db, "INSERT INTO sample_block(record, channel, block, data) VALUES (?1, ?2, ?3, ?4)");
  std::vector<unsigned char> swapped;
  for (size_t r = 0; r < d.records.size(); ++r) {
    const RecordImage& ri = d.records[r];
    rec.Bind(1, static_cast<int64_t>(r)).Bind(2, ri.interval).Bind(3, ri.start_s).Run();
    for (size_t c = 0; c < ri.channels.size(); ++c) {
      const std::vector<float>& v = ri.channels[c].get();
      if (v.empty()) continue;
      extent.Bind(1, static_cast<int64_t>(r)).Bind(2, static_cast<int64_t>(c)).Bind(3, static_cast<int64_t>(v.size())).Run();
      for (size_t first = 0, b = 0; first < v.size(); first += kBlockSamples, ++b) {
        const size_t n = std::min(kBlockSamples, v.size() - first);
        const void* bytes = v.data() + first;
        if constexpr (std::endian::native != std::endian::little) {
          swapped.resize(n * 4);
          for (size_t i = 0; i < n; ++i) {
            uint32_t u;
            std::memcpy(&u, &v[first + i], 4);
            for (int k = 0; k < 4; ++k) swapped[i * 4 + static_cast<size_t>(k)] = static_cast<unsigned char>(u >> (8 * k));
          }
          bytes = swapped.data();
        }
        block.Bind(1, static_cast<int64_t>(r)).Bind(2, static_cast<int64_t>(c)).Bind(3, static_cast<int64_t>(b));
        block.BindBlob(4, bytes, n * 4).Run();
      }
    }
  }
}

// The comments. `stop`, when given, is looked at every kCommentRows rows: once set, the rows end
// there (Stopped is thrown).
struct Stopped {};

// The statement that inserts `rows` comment rows after the first, their seq left to SQLite.
// `shared`: the channel, record, owner and colour are the same in every row, bound once as ?1
// to ?4, and each row binds only its sample and text (?5 and ?6 for the first row, ?7 and ?8
// for the second, ...).
std::string CommentRowsSql(int rows, bool shared) {
  std::string sql = "INSERT OR FAIL INTO comment(channel, record, sample, owner, color, text) VALUES ";
  for (int r = 0; r < rows; ++r) {
    // The row's parameters: channel, record, sample, owner, colour, text.
    const int own = shared ? 5 + 2 * r : 6 * r + 1;
    const std::array<int, 6> params = shared ? std::array{1, 2, own, 3, 4, own + 1}
                                            : std::array{own, own + 1, own + 2, own + 3, own + 4, own + 5};
    for (int k = 0; k < 6; ++k) {
      sql += k ? ", ?" : r ? ", (?" : "(?";
      sql += std::to_string(params[k]);
    }
    sql += ')';
  }
  return sql;
}

void WriteCommentRows(Db& db, const DocumentImage& d, const std::atomic<bool>* stop = nullptr) {
  // Straight from the document's comments into the statements. The first row is given its seq
  // (0); every later one takes the next seq from SQLite, one above the last row's, so that each
  // row is appended at the table's end without looking up its key first: the same rows in the
  // same order, so the same file. The rows after the first go kCommentRows a statement (the
  // statement's own work is shared by the rows), the last ones one by one. The statements are
  // OR FAIL: a failure ends the whole save, so a statement need not undo its own earlier rows
  // (which would copy every page it touches into a statement journal first).
  //
  // Each row's text is encoded into a buffer of its own, bound without a copy (it stays put
  // until the statement is stepped); every parameter is bound anew for each run, so the
  // bindings are not cleared in between.
  constexpr int kCommentRows = 64;
  Stmt first(db, "INSERT INTO comment(seq, channel, record, sample, owner, color, text) VALUES (0, ?1, ?2, ?3, ?4, ?5, ?6)");
  Stmt block(db, CommentRowsSql(kCommentRows, false).c_str());
  Stmt shared(db, CommentRowsSql(kCommentRows, true).c_str());
  Stmt one(db, CommentRowsSql(1, false).c_str());
  struct Row {
    int64_t channel, record, sample, owner, color;
  };
  Row rows[kCommentRows];
  std::string texts[kCommentRows];
  std::string_view utf8[kCommentRows];  // texts[r], or an ASCII text where the document keeps it
  int filled = 0;
  bool started = false;
  const auto bind = [](Stmt& s, int base, const Row& row, std::string_view text) {
    s.Bind(base + 1, row.channel).Bind(base + 2, row.record).Bind(base + 3, row.sample);
    s.Bind(base + 4, row.owner).Bind(base + 5, row.color).BindTextNoCopy(base + 6, text);
  };
  ForEachComment(d, [&](const CommentView& c) {
    if (c.is_ascii) {
      utf8[filled] = c.ascii;
    } else {
      // Validate has made sure every text converts.
      EncodeText(c.text, &texts[filled]);
      utf8[filled] = texts[filled];
    }
    rows[filled] = Row{c.channel, c.position.record, c.position.sample, c.owner, c.color};
    if (!started) {
      bind(first, 0, rows[0], utf8[0]);
      first.Rerun();
      started = true;
      return;
    }
    if (++filled < kCommentRows) return;
    filled = 0;
    if (stop && stop->load(std::memory_order_relaxed)) throw Stopped{};
    const Row& r0 = rows[0];
    bool same = true;
    for (int r = 1; r < kCommentRows && same; ++r)
      same = rows[r].channel == r0.channel && rows[r].record == r0.record && rows[r].owner == r0.owner &&
             rows[r].color == r0.color;
    if (same) {
      shared.Bind(1, r0.channel).Bind(2, r0.record).Bind(3, r0.owner).Bind(4, r0.color);
      for (int r = 0; r < kCommentRows; ++r) shared.Bind(5 + 2 * r, rows[r].sample).BindTextNoCopy(6 + 2 * r, utf8[r]);
      shared.Rerun();
    } else {
      for (int r = 0; r < kCommentRows; ++r) bind(block, r * 6, rows[r], utf8[r]);
      block.Rerun();
    }
  });
  for (int r = 0; r < filled; ++r) {
    bind(one, 0, rows[r], utf8[r]);
    one.Rerun();
  }
}

// The selected channels.
void WriteSelected(Db& db, const DocumentImage& d) {
  {
    Stmt s(db, "INSERT INTO selected_channel(seq, channel, range_first, range_second) VALUES (?1, ?2, ?3, ?4)");
    for (size_t i = 0; i < d.selected_channels.size(); ++i) {
      const SelectedChannel& c = d.selected_channels[i];
      s.Bind(1, static_cast<int64_t>(i)).Bind(2, int64_t{c.channel}).Bind(3, c.first).Bind(4, c.second).Run();
    }
  }
}

void WriteRecording(Db& db, const DocumentImage& d) {
  WriteHead(db, d);
  WriteRecordTables(db, d);
  WriteCommentRows(db, d);
  WriteSelected(db, d);
}

void WriteStreams(Db& db, const DocumentImage& d) {
  Stmt s(db, "INSERT INTO module_stream(seq, class_id, bytes) VALUES (?1, ?2, ?3)");
  Stmt chunk(db, "INSERT INTO module_stream_chunk(stream, chunk, data) VALUES (?1, ?2, ?3)");
  for (size_t i = 0; i < d.streams.size(); ++i) {
    const StreamImage& st = d.streams[i];
    s.Bind(1, static_cast<int64_t>(i)).BindText(2, st.key).Bind(3, static_cast<int64_t>(st.bytes.size())).Run();
    for (size_t first = 0, c = 0; first < st.bytes.size(); first += kChunkBytes, ++c) {
      chunk.Bind(1, static_cast<int64_t>(i)).Bind(2, static_cast<int64_t>(c));
      chunk.BindBlob(3, st.bytes.data() + first, std::min(kChunkBytes, st.bytes.size() - first)).Run();
    }
  }
}

// The tables and the header's identity of a new document.
void MakeSchema(Db& db) {
  for (size_t i = 0; i < kSchemaCount; ++i) db.Exec(kSchema[i]);
  const std::string id = "PRAGMA application_id = " + std::to_string(kApplicationId);
  const std::string version = "PRAGMA user_version = " + std::to_string(kFormatVersion);
  db.Exec(id.c_str());
  db.Exec(version.c_str());
}

// The module streams, which `streams` puts into the image, after everything else.
void FinishStreams(Db& db, const std::string& path, DocumentImage& image,
                   const std::function<void(DocumentImage&)>& streams) {
  image.streams.clear();
  if (streams) streams(image);
  for (auto& st : image.streams)
    if (!ValidStreamKey(st.key)) throw FileError(ErrorKind::kUnstorable, "cannot save " + path + ": a module stream has no valid class id");
  WriteStreams(db, image);
}

// A file that is there but does not even begin as a database is not replaced.
void CheckTarget(const std::string& path, bool* existed) {
  struct stat st {};
  *existed = ::stat(path.c_str(), &st) == 0;
  if (!*existed) return;
  if (!S_ISREG(st.st_mode)) throw FileError(ErrorKind::kIo, "cannot save " + path + ": not a file");
  if (st.st_size == 0) return;
  std::ifstream in(path, std::ios::binary);
  char head[16] = {};
  in.read(head, sizeof head);
  if (in && std::memcmp(head, "SQLite format 3", 16) == 0) return;
  throw FileError(ErrorKind::kNotADocument, path + " is not a document file; it was left as it is");
}

void Recover(const std::string& path) {
  struct stat st {};
  if (::stat((path + "-journal").c_str(), &st) != 0) return;
  try {
    Db db(path, SQLITE_OPEN_READWRITE, ErrorKind::kIo);
    db.QueryInt("SELECT count(*) FROM sqlite_schema");
  } catch (const FileError&) {
    // Left for the next open; the save's own error is the one to report.
  }
}

// Writes what the connection's cache holds into the file and gives the cache back: the new-file
// save writes its parts far apart in time.
void FlushToFile(Db& db, const char* what) {
  const int rc = sqlite3_db_cacheflush(db.get());
  if (rc != SQLITE_OK) db.Fail(rc, what);
  sqlite3_db_release_memory(db.get());
}

}  // namespace

void WriteImage(const std::string& path, DocumentImage& image, const std::function<void(DocumentImage&)>& streams) {
  std::string problem = Validate(image);
  if (!problem.empty()) throw FileError(ErrorKind::kUnstorable, "cannot save " + path + ": " + problem);
  bool existed = false;
  CheckTarget(path, &existed);
  try {
    Db db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, ErrorKind::kIo, kMaxWrittenRow);
    // Look before changing anything: another program's database, a newer document or a damaged
    // one stays as it is.
    FileState state;
    try {
      state = Inspect(db);
    } catch (const FileError& e) {
      if (e.kind() == ErrorKind::kIo) throw;
      throw FileError(e.kind(), std::string("cannot save: ") + e.what() + "; the file was left as it is");
    }
    // Big pages suit the sample blocks; the size takes effect only in a new file.
    if (state == FileState::kEmpty) db.Exec("PRAGMA page_size = 16384");
    // A rollback journal keeps the document one file, and a save either happens whole or not.
    db.Exec("PRAGMA journal_mode = DELETE");
    db.Exec("PRAGMA synchronous = FULL");
    db.Exec("BEGIN IMMEDIATE");
    try {
      // Again under the write lock: another process may have saved meanwhile.
      state = Inspect(db);
      if (state == FileState::kEmpty) {
        MakeSchema(db);
      } else {
        for (const char* table : {"document", "note", "channel", "channel_source", "record", "record_channel",
                                  "sample_block", "comment", "selected_channel", "module_stream", "module_stream_chunk"}) {
          const std::string sql = std::string("DELETE FROM ") + table;
          db.Exec(sql.c_str());
        }
      }
      WriteRecording(db, image);
      FinishStreams(db, path, image, streams);
      db.Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  } catch (...) {
    if (!existed) {
      // A file this save made goes again.
      ::unlink(path.c_str());
      ::unlink((path + "-journal").c_str());
    } else {
      // After an I/O error SQLite leaves the journal for the next connection to play back:
      // do it now, so that the file is the previous document again at once.
      Recover(path);
    }
    throw;
  }
}

struct NewFileWriter::Impl {
  explicit Impl(const std::string& p) : path(p), db(p, SQLITE_OPEN_READWRITE, ErrorKind::kIo, kMaxWrittenRow) {}
  std::string path;
  Db db;
  bool records_written = false;
  bool comments_written = false;
  bool finished = false;
};

NewFileWriter::NewFileWriter(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)
    throw FileError(ErrorKind::kIo, "cannot save " + path + ": not a new empty file");
  impl_ = std::make_unique<Impl>(path);
  Db& db = impl_->db;
  db.Exec("PRAGMA page_size = 16384");
  // The file is discarded when the save fails, so nothing needs to be played back from a
  // journal: it stays in memory (a new file's pages are not journaled, so it stays small), and
  // ROLLBACK still works. The caller syncs the finished file before it renames it into place.
  db.Exec("PRAGMA journal_mode = MEMORY");
  db.Exec("PRAGMA synchronous = OFF");
  // A small cache: the rows go in order, and the connection may stay open for a long while
  // between the samples and the rest of the document.
  db.Exec("PRAGMA cache_size = -256");
  db.Exec("BEGIN IMMEDIATE");
  if (Inspect(db) != FileState::kEmpty) throw FileError(ErrorKind::kIo, "cannot save " + path + ": not a new empty file");
  MakeSchema(db);
}

NewFileWriter::~NewFileWriter() {
  if (impl_ && !impl_->finished) sqlite3_exec(impl_->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void NewFileWriter::WriteRecords(const DocumentImage& image) {
  std::string problem = ValidateRecords(image);
  if (!problem.empty()) throw FileError(ErrorKind::kUnstorable, "cannot save " + impl_->path + ": " + problem);
  WriteRecordTables(impl_->db, image);
  // Into the file now, and SQLite's cache given back: the rest of the document may come much
  // later.
  FlushToFile(impl_->db, "writing the samples");
  impl_->records_written = true;
}

bool NewFileWriter::WriteComments(const DocumentImage& image, const std::atomic<bool>& stop) {
  try {
    WriteCommentRows(impl_->db, image, &stop);
  } catch (const Stopped&) {
    return false;
  }
  FlushToFile(impl_->db, "writing the comments");
  impl_->comments_written = true;
  return true;
}

bool NewFileWriter::Finish(DocumentImage& image, const std::function<void(DocumentImage&)>& streams) {
  std::string problem = Validate(image);
  if (!problem.empty()) throw FileError(ErrorKind::kUnstorable, "cannot save " + impl_->path + ": " + problem);
  Db& db = impl_->db;
  // After comments written ahead the head's rows go in after them: the file is the one written
  // in order only when they fit the pages their tables began with.
  const int64_t pages = impl_->comments_written ? db.QueryInt("PRAGMA page_count") : 0;
  WriteHead(db, image);
  if (impl_->comments_written && db.QueryInt("PRAGMA page_count") != pages) return false;
  if (!impl_->records_written) WriteRecordTables(db, image);
  if (!impl_->comments_written) WriteCommentRows(db, image);
  WriteSelected(db, image);
  FinishStreams(db, impl_->path, image, streams);
  db.Exec("COMMIT");
  impl_->finished = true;
  return true;
}

}  // namespace quellmar::docfile
