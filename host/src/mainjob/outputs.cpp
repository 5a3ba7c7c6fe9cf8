#include "mainjob/outputs.h"

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "parts.h"

namespace quellmar::mainjob {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaN32 = std::numeric_limits<float>::quiet_NaN();

// The helpers that format a file's blocks (or collect the cycle rows) beside the thread doing
// it: none on fewer than four processors (the job's other outputs are being written at the same
// time), then one per four, at most three.
size_t BlockHelpers() {
  const unsigned cores = UsableProcessors();
  if (cores < 4) return 0;
  return std::min<size_t>(3, cores / 4);
}

double Interval(const RecordingDocument& rec, LONG record) {
  double s = 0;
  if (FAILED(const_cast<RecordingDocument&>(rec).GetSampleInterval(record, &s)) || !(s > 0)) return kNaN;
  return s;
}

std::string Header(const Measurement& m) {
  std::string h = Narrow(m.name);
  if (!m.unit.empty()) h += " (" + Narrow(m.unit) + ")";
  return CsvField(h);
}


// An output file written through one large buffer: each piece of text is put straight into the
// buffer (Room, then Put), which is handed to the file whenever the next piece would not fit.
class OutputFile {
 public:
  static constexpr size_t kBuffer = 1u << 20;
  OutputFile(const std::filesystem::path& path, std::string* error)
      : path_(path), error_(error), buffer_(new char[kBuffer]), capacity_(kBuffer) {
    errno = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) Fail();
  }
  ~OutputFile() {
    if (file_) std::fclose(file_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  bool ok() const { return file_ != nullptr && !failed_; }
  // Where the next `n` bytes of text go; Put then says where the text written there ends.
  char* Room(size_t n) {
    if (used_ + n > capacity_) {
      Flush();
      if (n > capacity_) {
        buffer_.reset(new char[n]);
        capacity_ = n;
      }
    }
    return buffer_.get() + used_;
  }
  void Put(const char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }
  void Append(std::string_view text) {
    char* at = Room(text.size());
    std::memcpy(at, text.data(), text.size());
    Put(at + text.size());
  }
  // A large piece of text (a block of rows made elsewhere) goes to the file as it is, after what
  // the buffer holds, instead of being copied into the buffer first.
  void Write(std::string_view text) {
    if (text.size() < kDirect) return Append(text);
    Flush();
    Send(text.data(), text.size());
  }
  // Writes everything and closes the file; false (with the error) when any write failed.
  bool Close() {
    Flush();
    Start();
    errno = 0;
    if (file_ && std::fclose(file_) != 0) Fail();
    file_ = nullptr;
    return !failed_;
  }

 private:
  static constexpr size_t kDirect = 64u << 10;
  void Flush() {
    Send(buffer_.get(), used_);
    used_ = 0;
  }
  void Send(const char* bytes, size_t n) {
    if (!file_ || failed_ || n == 0) return;
    errno = 0;
    if (std::fwrite(bytes, 1, n, file_) != n || std::fflush(file_) != 0) return Fail();
    written_ += n;
    if (written_ - started_ >= kBuffer) Start();
  }
  // The bytes written since the last start begin their way to the disk now, while the rest is
  // formatted, so that the sync of the finished file has little left to wait for.
  void Start() {
    if (!file_ || failed_ || written_ == started_) return;
    ::sync_file_range(::fileno(file_), static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                      SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }
  // The reason is the system's for the call that failed (a full disk, a removed folder), when it
  // gave one.
  void Fail() {
    const int why = errno;
    if (!failed_ && error_)
      *error_ = "cannot write " + path_.string() + (why != 0 ? ": " + std::string(std::strerror(why)) : std::string());
    failed_ = true;
  }
  std::filesystem::path path_;
  std::string* error_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0, used_ = 0;
  uint64_t written_ = 0;  // bytes handed to the file
  uint64_t started_ = 0;  // of them, those started on their way to the disk
  bool failed_ = false;
};

// One calculated channel of one record as the files read it: its runs of one value, or its
// samples one by one (never expanded from runs). Reads at rising or repeated positions are
// answered from the run found last.
class Column {
 public:
  Column(const RecordingDocument& rec, LONG record, LONG channel) {
    const RecordingDocument::Record* r = rec.RecordAt(record);
    if (!r || !r->HasData(channel)) return;
    runs_ = r->Runs(channel);
    if (!runs_) samples_ = r->Channel(channel);
    size_ = runs_ ? runs_->size() : samples_ ? static_cast<int64_t>(samples_->size()) : 0;
  }
  int64_t size() const { return size_; }
  // The sample at s (0 <= s < size()).
  float At(int64_t s) {
    if (!runs_) return (*samples_)[static_cast<size_t>(s)];
    if (s < first_ || s >= end_) value_ = runs_->AtFrom(s, &run_, &first_, &end_);
    return value_;
  }
  // One past the last sample from s on (s < size()) that has sample s's value bit for bit.
  int64_t SameUntil(int64_t s) {
    if (runs_) {
      At(s);
      return end_;
    }
    const float v = (*samples_)[static_cast<size_t>(s)];
    int64_t j = s + 1;
    while (j < size_ && SampleRuns::Same((*samples_)[static_cast<size_t>(j)], v)) ++j;
    return j;
  }

 private:
  const SampleRuns* runs_ = nullptr;
  const std::vector<float>* samples_ = nullptr;
  int64_t size_ = 0;
  int64_t first_ = 0, end_ = 0;  // the run of value_
  size_t run_ = 0;                // its index
  float value_ = 0;
};

// The texts of the values a column showed last: a calculated channel holds 16-bit steps, so
// its values come again and again, and each text is made once (the shortest text that reads
// back to the same float, as AppendValue writes it).
class ValueTexts {
 public:
  // Writes v's text at `at` (room for kNumberRoom bytes); the end of the text.
  char* Put(char* at, float v) {
    if (!std::isfinite(v)) return at;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Slot& slot = slots_[(bits * 2654435761u) >> (32 - kBits)];
    if (slot.length == 0 || slot.bits != bits) {
      auto r = std::to_chars(slot.text, slot.text + sizeof slot.text, v);
      if (r.ec != std::errc()) {
        slot.length = 0;
        return PutValue(at, v);  // its own error
      }
      slot.bits = bits;
      slot.length = static_cast<uint8_t>(r.ptr - slot.text);
    }
    // The text and the length after it in one copy of a fixed size (a copy of the text's own
    // varying length costs more than its few bytes); what follows the text is overwritten by the
    // next field.
    static_assert(offsetof(Slot, length) == sizeof Slot::text && kCopied <= kNumberRoom);
    std::memcpy(at, &slot, kCopied);
    return at + slot.length;
  }

 private:
  static constexpr int kBits = 12;
  struct Slot {
    char text[15] = {};  // the longest shortest text of a float
    uint8_t length = 0;  // 0: empty
    uint32_t bits = 0;
  };
  static constexpr size_t kCopied = sizeof Slot::text + 1;
  std::vector<Slot> slots_ = std::vector<Slot>(size_t{1} << kBits);
};

// Whether `text` holds a comma, quote or line break, looked for eight characters at a time.
bool NeedsQuotes(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  // Nonzero exactly when some byte of w is c.
  auto holds = [](uint64_t w, char c) {
    const uint64_t x = w ^ (kOnes * static_cast<unsigned char>(c));
    return (x - kOnes) & ~x & kHighs;
  };
  const char* p = text.data();
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    if (holds(w, ',') | holds(w, '"') | holds(w, '\r') | holds(w, '\n')) return true;
  }
  for (; i < text.size(); ++i)
    if (p[i] == ',' || p[i] == '"' || p[i] == '\r' || p[i] == '\n') return true;
  return false;
}

// `text` as a CSV field (CsvField) written at `at`, which has room for 2 * text.size() + 2
// bytes; the end of the field.
char* PutCsvField(char* at, std::string_view text) {
  if (!NeedsQuotes(text)) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
  }
  *at++ = '"';
  for (char c : text) {
    if (c == '"') *at++ = '"';
    *at++ = c;
  }
  *at++ = '"';
  return at;
}

}  // namespace

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

double ValueAtCycle(const std::vector<float>& samples, LONG at) {
  if (at < 0 || at >= static_cast<LONG>(samples.size())) return kNaN;
  return samples[static_cast<size_t>(at)];
}

namespace {

// The comments are collected in this many pieces at most (each of at least kCollectPiece
// entries), on threads of their own besides the calling one where the machine has the cores.
constexpr size_t kCollectPiece = 16384;

// The cycle rows of the comments of `owner` among entries [first, last) of the store, written
// to `rows` on and their values to `values` on; the wide texts they need are added to `wide`;
// the number of rows with any value.
size_t CollectPiece(const RecordingDocument& rec, DWORD owner, const std::vector<Measurement>& measurements,
                    const CommentStore::Entry* first, const CommentStore::Entry* last, Cycle* rows, float* values,
                    std::vector<std::unique_ptr<const std::string>>& wide) {
  const size_t k = measurements.size();
  size_t groups = 0;
  // The columns of the record of the comments being read (they come in position order, so a
  // column finds each one's sample at or after the one before).
  LONG record = -1;
  double interval = kNaN;
  std::vector<Column> columns;
  for (const CommentStore::Entry* e = first; e != last; ++e) {
    const CommentStore::Entry& c = *e;
    if (c.owner != owner) continue;
    if (columns.empty() || c.position.record != record) {
      record = c.position.record;
      interval = Interval(rec, record);
      columns.clear();
      for (const Measurement& m : measurements) columns.emplace_back(rec, record, m.channel);
    }
    Cycle& out = *rows++;
    out.record = c.position.record;
    out.sample = c.position.sample;
    out.time = c.position.sample * interval;
    if (c.wide()) {
      wide.push_back(std::make_unique<const std::string>(Narrow(CommentStore::TextOf(c))));
      out.text = *wide.back();
    } else {
      out.text = CommentStore::AsciiOf(c);
    }
    bool any = false;
    float* v = values;
    values += k;
    for (Column& column : columns) {
      const LONG at = c.position.sample;
      *v = at >= 0 && at < column.size() ? column.At(at) : kNaN32;
      any = any || std::isfinite(*v);
      ++v;
    }
    if (any) ++groups;
  }
  return groups;
}

}  // namespace

namespace {

// Makes room for n elements in v, its pages taken from the kernel on `pieces` threads at once
// (PopulatePages): one thread taking the megabytes of the cycle rows page by page is most of
// their collection's wait.
template <class T>
void ReserveOnPieces(std::vector<T>& v, size_t n, size_t pieces) {
  if (n <= v.capacity()) return;
  v.clear();
  v.reserve(n);
  if (n * sizeof(T) >= (size_t{1} << 20)) PopulatePages(v.data(), n * sizeof(T), pieces);
}

}  // namespace

void CollectCycles(const RecordingDocument& rec, DWORD owner, Result* result, std::optional<size_t> helpers) {
  Result& r = *result;
  const CommentStore& store = rec.comment_store();
  const size_t k = r.measurements.size();
  // The store in pieces, and the rows each piece starts at.
  const size_t entries = store.size();
  size_t pieces = 1;
  if (entries >= 2 * kCollectPiece) pieces = std::min(1 + helpers.value_or(BlockHelpers()), entries / kCollectPiece);
  std::vector<const CommentStore::Entry*> bounds(pieces + 1);
  for (size_t p = 0; p <= pieces; ++p) bounds[p] = store.begin() + entries * p / pieces;
  // (Counting is a quick pass over the entries: here, rather than one more round of threads.)
  std::vector<size_t> firstRow(pieces + 1, 0);
  auto ours = [&](const CommentStore::Entry& c) { return c.owner == owner; };
  for (size_t p = 0; p < pieces; ++p)
    firstRow[p + 1] = firstRow[p] + static_cast<size_t>(std::count_if(bounds[p], bounds[p + 1], ours));
  const size_t count = firstRow[pieces];
  ReserveOnPieces(r.cycleRows, count, pieces);
  ReserveOnPieces(r.cycleValues, count * k, pieces);
  r.cycleRows.assign(count, Cycle{});
  r.cycleValues.assign(count * k, 0.0f);
  r.wideTexts.clear();
  r.cycles = count;
  r.groups = 0;
  // Each piece writes its own rows and its own wide texts.
  std::vector<std::vector<std::unique_ptr<const std::string>>> wide(pieces);
  std::vector<size_t> groups(pieces, 0);
  RunParts(pieces, [&](size_t p) {
    groups[p] = CollectPiece(rec, owner, r.measurements, bounds[p], bounds[p + 1], r.cycleRows.data() + firstRow[p],
                             r.cycleValues.data() + firstRow[p] * k, wide[p]);
  });
  for (size_t p = 0; p < pieces; ++p) {
    r.groups += groups[p];
    for (auto& text : wide[p]) r.wideTexts.push_back(std::move(text));
  }
  // Each measurement's statistics over the rows in order, all in one pass.
  struct Sums {
    size_t count = 0;
    double sum = 0, lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
  };
  std::vector<Sums> sums(k);
  const float* row = r.cycleValues.data();
  for (size_t i = 0; i < count; ++i, row += k) {
    for (size_t j = 0; j < k; ++j) {
      const double v = row[j];
      if (!std::isfinite(v)) continue;
      Sums& s = sums[j];
      ++s.count;
      s.sum += v;
      s.lo = std::min(s.lo, v);
      s.hi = std::max(s.hi, v);
    }
  }
  for (size_t j = 0; j < k; ++j) {
    Measurement& m = r.measurements[j];
    const Sums& s = sums[j];
    m.count = s.count;
    m.mean = s.count ? s.sum / static_cast<double>(s.count) : kNaN;
    m.minimum = s.count ? s.lo : kNaN;
    m.maximum = s.count ? s.hi : kNaN;
  }
}

namespace {

// The rows of comments.csv, cycle by cycle; each writer keeps the texts of its own values.
class CommentRows {
 public:
  explicit CommentRows(const Result& r) : r_(r), texts_(r.measurements.size()) {}
  // The most bytes row i takes: four numbers, the values, the text, their separators.
  size_t Room(size_t i) const { return (4 + texts_.size()) * (kNumberRoom + 1) + 1 + 2 * r_.cycleRows[i].text.size() + 2; }
  char* Put(char* at, size_t i) {
    const Cycle& c = r_.cycleRows[i];
    at = PutCount(at, static_cast<long long>(i + 1));
    *at++ = ',';
    at = PutCount(at, static_cast<long long>(c.record) + 1);
    *at++ = ',';
    at = PutCount(at, c.sample);
    *at++ = ',';
    at = PutSeconds(at, c.time);
    for (size_t k = 0; k < texts_.size(); ++k) {
      *at++ = ',';
      at = texts_[k].Put(at, r_.cycleValues[i * texts_.size() + k]);
    }
    *at++ = ',';
    at = PutCsvField(at, c.text);
    *at++ = '\n';
    return at;
  }

 private:
  const Result& r_;
  std::vector<ValueTexts> texts_;
};

// The text of a block of rows: room is made as rows need it (a row's room is far more than it
// takes), and only what is written is touched.
struct BlockText {
  std::unique_ptr<char[]> bytes;
  size_t size = 0, capacity = 0;
  char* Room(size_t n) {
    if (size + n > capacity) {
      const size_t grown = std::max(size + n, capacity * 2);
      std::unique_ptr<char[]> more(new char[grown]);
      if (size) std::memcpy(more.get(), bytes.get(), size);
      bytes = std::move(more);
      capacity = grown;
    }
    return bytes.get() + size;
  }
  void Put(const char* end) { size = static_cast<size_t>(end - bytes.get()); }
  std::string_view view() const { return {bytes.get(), size}; }
};

// A file's rows are formatted in blocks of about this many rows.
constexpr size_t kBlockRows = 2048;

// Writes a file's rows in blocks, formatted on helper threads as well as on the file's own,
// in order. `Job` says what the blocks are:
//   bool Cut(Block& b)   the next block of the file, in order (false: no more); called under the
//                        lock, so it may keep where the last block ended
//   Rows MakeRows()      a formatter of rows for one thread (made on the file's thread)
//   rows.Put(sink, b)    writes block b's rows through sink.Room(n) / sink.Put(end)
//   Written(b)           block b is in the file (on the file's thread)
// A helper takes the next block no one has taken, formats it into a text of its own and hands it
// over; the file's thread writes the blocks in turn, formatting straight into the file any block
// that no helper has taken yet, and while it waits for a helper's block it formats the next
// untaken one as a helper would. At most two blocks per helper are ahead of the one being written,
// so what is held is a few blocks whatever the file's size. Without helpers (one processor, or no
// thread to be had) the file's thread formats every block itself: the same text.
template <class Job>
class BlockWriter {
 public:
  using Block = typename Job::Block;
  using Rows = typename Job::Rows;

  BlockWriter(Job& job, size_t helpers) : job_(job), window_(2 * helpers), slots_(window_) {
    rows_.push_back(job_.MakeRows());
    for (size_t i = 0; i < helpers; ++i) rows_.push_back(job_.MakeRows());
  }
  ~BlockWriter() { Stop(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Writes every block to `out`. Throws what stopped a helper, or what the file's own thread met.
  void Write(OutputFile& out) {
    for (size_t h = 1; h < rows_.size(); ++h) {
      try {
        helpers_.emplace_back([this, h] { Help(rows_[h]); });
      } catch (const std::system_error&) {
        break;  // fewer helpers: the file's thread formats more blocks itself
      }
    }
    Block own{};
    for (size_t w = 0;; ++w) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (w == taken_) {
        // No helper has this block: it is formatted here, straight into the file.
        if (ended_ || !job_.Cut(own)) {
          ended_ = true;
          break;
        }
        ++taken_;
        lock.unlock();
        rows_[0].Put(out, own);
        job_.Written(own);
      } else {
        Slot& slot = slots_[w % window_];
        // While a helper formats this block, this thread formats the next one no one has taken,
        // as a helper would, when there is room for it.
        while (!slot.done && !failure_) {
          if (ended_ || taken_ - written_ >= window_) {
            ready_.wait(lock);
            continue;
          }
          Slot& next = slots_[taken_ % window_];
          if (!job_.Cut(next.block)) {
            ended_ = true;
            continue;
          }
          ++taken_;
          lock.unlock();
          next.text.size = 0;
          rows_[0].Put(next.text, next.block);
          lock.lock();
          next.done = true;
        }
        if (failure_) std::rethrow_exception(failure_);
        lock.unlock();
        out.Write(slot.text.view());
        job_.Written(slot.block);
        lock.lock();
        slot.done = false;
      }
      if (!lock.owns_lock()) lock.lock();
      written_ = w + 1;
      free_.notify_all();
    }
    Stop();
  }

 private:
  struct Slot {
    Block block{};
    BlockText text;
    bool done = false;  // formatted and not yet written
  };

  void Help(Rows& rows) {
    try {
      for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        free_.wait(lock, [&] { return stop_ || ended_ || taken_ - written_ < window_; });
        if (stop_ || ended_) return;
        const size_t b = taken_;
        Slot& slot = slots_[b % window_];
        if (!job_.Cut(slot.block)) {
          ended_ = true;
          ready_.notify_one();
          return;
        }
        ++taken_;
        lock.unlock();
        slot.text.size = 0;
        rows.Put(slot.text, slot.block);
        lock.lock();
        slot.done = true;
        ready_.notify_one();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      ready_.notify_one();
    }
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    free_.notify_all();
    for (std::thread& t : helpers_)
      if (t.joinable()) t.join();
    helpers_.clear();
  }

  Job& job_;
  const size_t window_;
  std::vector<Rows> rows_;  // [0]: the file's thread's
  std::vector<std::thread> helpers_;
  std::mutex mutex_;  // guards what follows, and job_.Cut
  std::condition_variable ready_, free_;
  std::vector<Slot> slots_;  // block b's in slots_[b % window_] while it is ahead
  size_t taken_ = 0;         // blocks cut (and taken by a thread)
  size_t written_ = 0;       // blocks in the file
  bool ended_ = false;       // no block is left to cut
  bool stop_ = false;
  std::exception_ptr failure_;
};

// comments.csv's blocks: runs of kBlockRows cycles.
class CommentBlocks {
 public:
  struct Block {
    size_t first, last;
  };
  class Rows {
   public:
    explicit Rows(const Result& r) : rows_(r) {}
    template <class Sink>
    void Put(Sink& out, const Block& b) {
      for (size_t i = b.first; i < b.last; ++i) out.Put(rows_.Put(out.Room(rows_.Room(i)), i));
    }

   private:
    CommentRows rows_;
  };
  explicit CommentBlocks(const Result& r) : r_(r) {}
  bool Cut(Block& b) {
    const size_t n = r_.cycleRows.size();
    if (next_ >= n) return false;
    b = {next_, std::min(n, next_ + kBlockRows)};
    next_ = b.last;
    return true;
  }
  Rows MakeRows() const { return Rows(r_); }
  void Written(const Block&) {}

 private:
  const Result& r_;
  size_t next_ = 0;
};

}  // namespace

static bool WriteComments(const Result& r, const std::filesystem::path& path, std::optional<size_t> helpers,
                          std::string* error) {
  OutputFile out(path, error);
  if (!out.ok()) return false;
  std::string header = "cycle,record,sample,time_s";
  for (const Measurement& m : r.measurements) (header += ',') += Header(m);
  header += ",text\n";
  out.Append(header);
  CommentBlocks blocks(r);
  BlockWriter<CommentBlocks> writer(blocks, r.cycleRows.size() > kBlockRows ? helpers.value_or(BlockHelpers()) : 0);
  writer.Write(out);
  return out.Close();
}

namespace {

// The sample a column shows at s: NaN past its end (no value).
inline float FieldAt(Column& col, LONG s) { return s < col.size() ? col.At(s) : kNaN32; }

// One past the last sample from `s` on over which the column keeps its value (at most `n`).
LONG RunEnd(Column& col, LONG s, LONG n) {
  const int64_t size = col.size();
  if (s >= size) return n;  // no value from here to the end
  const float v = col.At(s);
  int64_t j = col.SameUntil(s);
  if (std::isnan(v)) {
    // Every NaN is no value, whatever its bits.
    while (j < std::min<int64_t>(n, size) && std::isnan(col.At(j))) j = col.SameUntil(j);
    if (j >= size) j = n;  // past its end a column has no value either
  }
  return static_cast<LONG>(std::min<int64_t>(j, n));
}

}  // namespace

struct ChannelColumns::Record {
  double interval;  // seconds
  LONG length;
  std::vector<Column> columns;  // in the order of the measurements
};

ChannelColumns::ChannelColumns(const RecordingDocument& rec, const Result& r) {
  records_.reserve(static_cast<size_t>(std::max<LONG>(rec.record_count(), 0)));
  for (LONG record = 0; record < rec.record_count(); ++record) {
    Record& out = records_.emplace_back(Record{Interval(rec, record), rec.RecordLength(record), {}});
    out.columns.reserve(r.measurements.size());
    for (const Measurement& m : r.measurements) out.columns.emplace_back(rec, record, m.channel);
  }
}

ChannelColumns::~ChannelColumns() = default;

namespace {

// channels.csv's blocks: up to kBlockRows rows of one record. By runs, the rows are found as the
// blocks are cut (a row ends where any column changes its value), and a block keeps where each of
// its rows ends, so that its formatter writes exactly those rows.
class ChannelBlocks {
 public:
  struct Block {
    size_t record = 0;
    LONG first = 0, end = 0;    // its samples
    std::vector<LONG> rowEnds;  // by runs: one past each row's last sample
  };

  class Rows {
   public:
    Rows(std::vector<ChannelColumns::Record>& records, size_t measurements, ChannelsCsvForm form)
        : records_(records), texts_(measurements), form_(form) {}
    template <class Sink>
    void Put(Sink& out, const Block& b) {
      if (b.record != record_) {
        record_ = b.record;
        columns_ = records_[record_].columns;  // its own reading positions
        field_.clear();
        AppendCount(field_, static_cast<long long>(record_) + 1);
        field_ += ',';
      }
      const double dt = records_[record_].interval;
      // A row: the record's field, three numbers, the values, their separators.
      const size_t room = field_.size() + (3 + columns_.size()) * (kNumberRoom + 1) + 1;
      size_t row = 0;
      for (LONG s = b.first; s < b.end; ++row) {
        const LONG next = form_ == ChannelsCsvForm::kRuns ? b.rowEnds[row] : s + 1;
        char* at = out.Room(room);
        std::memcpy(at, field_.data(), field_.size());
        at += field_.size();
        at = PutCount(at, s);
        *at++ = ',';
        if (form_ == ChannelsCsvForm::kRuns) {
          at = PutCount(at, next - 1);
          *at++ = ',';
        }
        at = PutSeconds(at, s * dt);
        for (size_t k = 0; k < columns_.size(); ++k) {
          *at++ = ',';
          at = texts_[k].Put(at, FieldAt(columns_[k], s));
        }
        *at++ = '\n';
        out.Put(at);
        s = next;
      }
    }

   private:
    std::vector<ChannelColumns::Record>& records_;
    std::vector<ValueTexts> texts_;
    ChannelsCsvForm form_;
    size_t record_ = SIZE_MAX;  // of columns_ and field_
    std::vector<Column> columns_;
    std::string field_;  // the record's field and its comma
  };

  ChannelBlocks(std::vector<ChannelColumns::Record>& records, const Result& r, ChannelsCsvForm form,
                const std::function<void(double)>& progress)
      : records_(records),
        measurements_(r.measurements.size()),
        form_(form),
        progress_(progress),
        total_(static_cast<double>(std::max<int64_t>(r.samples, 1))) {}

  bool Cut(Block& b) {
    while (record_ < records_.size() && next_ >= records_[record_].length) {
      ++record_;
      next_ = 0;
      columns_.clear();
    }
    if (record_ >= records_.size()) return false;
    const LONG n = records_[record_].length;
    b.record = record_;
    b.first = next_;
    b.rowEnds.clear();
    if (form_ == ChannelsCsvForm::kSamples) {
      b.end = static_cast<LONG>(std::min<int64_t>(n, int64_t{next_} + static_cast<int64_t>(kBlockRows)));
    } else {
      if (columns_.empty()) columns_ = records_[record_].columns;  // its own reading positions
      LONG s = next_;
      while (s < n && b.rowEnds.size() < kBlockRows) {
        LONG next = n;
        for (Column& col : columns_) next = std::min(next, RunEnd(col, s, n));
        b.rowEnds.push_back(next);
        s = next;
      }
      b.end = s;
    }
    next_ = b.end;
    return true;
  }
  Rows MakeRows() const { return Rows(records_, measurements_, form_); }
  void Written(const Block& b) {
    const int64_t after = done_ + (b.end - b.first);
    if (progress_ && (after >> 16) != (done_ >> 16)) progress_(static_cast<double>(after) / total_);
    done_ = after;
  }

 private:
  std::vector<ChannelColumns::Record>& records_;
  size_t measurements_;
  ChannelsCsvForm form_;
  const std::function<void(double)>& progress_;
  double total_;
  int64_t done_ = 0;  // samples written
  // Where the next block starts, and the columns' reading positions there.
  size_t record_ = 0;
  LONG next_ = 0;
  std::vector<Column> columns_;
};

}  // namespace

static bool WriteChannels(ChannelColumns& table, const Result& r, const std::filesystem::path& path,
                          ChannelsCsvForm form, const std::function<void(double)>& progress,
                          std::optional<size_t> helpers, std::string* error) {
  OutputFile out(path, error);
  if (!out.ok()) return false;
  std::string header = form == ChannelsCsvForm::kRuns ? "record,first_sample,last_sample,time_s" : "record,sample,time_s";
  for (const Measurement& m : r.measurements) (header += ',') += Header(m);
  header += '\n';
  out.Append(header);
  ChannelBlocks blocks(table.records(), r, form, progress);
  const bool manyRows = r.samples > static_cast<int64_t>(kBlockRows);
  BlockWriter<ChannelBlocks> writer(blocks, manyRows ? helpers.value_or(BlockHelpers()) : 0);
  writer.Write(out);
  if (progress) progress(1.0);
  return out.Close();
}

bool WriteCommentsCsv(const Result& r, const std::filesystem::path& path, std::string* error,
                      std::optional<size_t> helpers) {
  try {
    return WriteComments(r, path, helpers, error);
  } catch (const NumberError& e) {
    if (error) *error = "cannot write " + path.string() + ": " + e.what();
    return false;
  }
}

bool WriteChannelsCsv(ChannelColumns& columns, const Result& r, const std::filesystem::path& path,
                      ChannelsCsvForm form, const std::function<void(double)>& progress, std::string* error,
                      std::optional<size_t> helpers) {
  try {
    return WriteChannels(columns, r, path, form, progress, helpers, error);
  } catch (const NumberError& e) {
    if (error) *error = "cannot write " + path.string() + ": " + e.what();
    return false;
  }
}

bool WriteChannelsCsv(const RecordingDocument& rec, const Result& r, const std::filesystem::path& path,
                      ChannelsCsvForm form, const std::function<void(double)>& progress, std::string* error,
                      std::optional<size_t> helpers) {
  ChannelColumns columns(rec, r);
  return WriteChannelsCsv(columns, r, path, form, progress, error, helpers);
}

}  // namespace quellmar::mainjob
