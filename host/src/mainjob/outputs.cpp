#include "mainjob/outputs.h"

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace quellmar::mainjob {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaN32 = std::numeric_limits<float>::quiet_NaN();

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
  static constexpr size_t kBuffer = 4u << 20;
  OutputFile(const std::filesystem::path& path, std::string* error)
      : path_(path), error_(error), buffer_(new char[kBuffer]), capacity_(kBuffer) {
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
  // Writes everything and closes the file; false (with the error) when any write failed.
  bool Close() {
    Flush();
    if (file_ && std::fclose(file_) != 0) Fail();
    file_ = nullptr;
    return !failed_;
  }

 private:
  void Flush() {
    if (file_ && !failed_ && used_) {
      if (std::fwrite(buffer_.get(), 1, used_, file_) != used_ || std::fflush(file_) != 0) {
        Fail();
      } else {
        // The written bytes start on their way to the disk now, while the rest is formatted, so
        // that the sync of the finished file has little left to wait for.
        ::sync_file_range(::fileno(file_), static_cast<off_t>(written_), static_cast<off_t>(used_),
                          SYNC_FILE_RANGE_WRITE);
        written_ += used_;
      }
    }
    used_ = 0;
  }
  void Fail() {
    if (!failed_ && error_) *error_ = "cannot write " + path_.string();
    failed_ = true;
  }
  std::filesystem::path path_;
  std::string* error_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0, used_ = 0;
  uint64_t written_ = 0;  // bytes handed to the file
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
    std::memcpy(at, slot.text, slot.length);
    return at + slot.length;
  }

 private:
  static constexpr int kBits = 12;
  struct Slot {
    uint32_t bits = 0;
    uint8_t length = 0;  // 0: empty
    char text[27];
  };
  std::vector<Slot> slots_ = std::vector<Slot>(size_t{1} << kBits);
};

// `text` as a CSV field (CsvField) written at `at`, which has room for 2 * text.size() + 2
// bytes; the end of the field.
char* PutCsvField(char* at, std::string_view text) {
  // One look at each character (find_first_of looks each one up in the set of four).
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
  if (plain) {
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

void CollectCycles(const RecordingDocument& rec, DWORD owner, Result* result) {
  Result& r = *result;
  const CommentStore& store = rec.comment_store();
  const size_t count = static_cast<size_t>(
      std::count_if(store.begin(), store.end(), [&](const CommentStore::Entry& c) { return c.owner == owner; }));
  const size_t k = r.measurements.size();
  r.cycleRows.clear();
  r.cycleRows.reserve(count);
  r.cycleValues.clear();
  r.cycleValues.reserve(count * k);
  r.wideTexts.clear();
  r.cycles = count;
  r.groups = 0;
  // The columns of the record of the comments being read (they come in position order, so a
  // column finds each one's sample at or after the one before).
  LONG record = -1;
  double interval = kNaN;
  std::vector<Column> columns;
  for (const CommentStore::Entry& c : store) {
    if (c.owner != owner) continue;
    if (columns.empty() || c.position.record != record) {
      record = c.position.record;
      interval = Interval(rec, record);
      columns.clear();
      for (const Measurement& m : r.measurements) columns.emplace_back(rec, record, m.channel);
    }
    Cycle row;
    row.record = c.position.record;
    row.sample = c.position.sample;
    row.time = c.position.sample * interval;
    if (c.wide()) {
      r.wideTexts.push_back(std::make_unique<const std::string>(Narrow(CommentStore::TextOf(c))));
      row.text = *r.wideTexts.back();
    } else {
      row.text = CommentStore::AsciiOf(c);
    }
    bool any = false;
    for (Column& column : columns) {
      const LONG at = c.position.sample;
      const float v = at >= 0 && at < column.size() ? column.At(at) : kNaN32;
      r.cycleValues.push_back(v);
      any = any || std::isfinite(v);
    }
    if (any) ++r.groups;
    r.cycleRows.push_back(row);
  }
  for (size_t j = 0; j < k; ++j) {
    Measurement& m = r.measurements[j];
    m.count = 0;
    double sum = 0, lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (size_t i = 0; i < r.cycleRows.size(); ++i) {
      const double v = r.cycleValues[i * k + j];
      if (!std::isfinite(v)) continue;
      ++m.count;
      sum += v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    m.mean = m.count ? sum / static_cast<double>(m.count) : kNaN;
    m.minimum = m.count ? lo : kNaN;
    m.maximum = m.count ? hi : kNaN;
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

// Rows are formatted in blocks of this many; with more than one block, a second thread formats
// every other block while the file's thread formats and writes the rest in order.
constexpr size_t kCommentBlock = 2048;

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
  void swap(BlockText& o) noexcept {
    bytes.swap(o.bytes);
    std::swap(size, o.size);
    std::swap(capacity, o.capacity);
  }
};

// The second thread's side: it formats blocks 1, 3, 5 ... into buffers of its own, one block
// ahead of the writer at most, and hands each over when it is done.
class OddBlocks {
 public:
  explicit OddBlocks(const Result& r) : r_(r), rows_(r) {}
  ~OddBlocks() { Stop(); }
  // False when no thread could be started (the writer then formats every block itself).
  bool Start() {
    try {
      thread_ = std::thread([this] { Run(); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }
  // Block b (odd) into `into`, once it is formatted; what `into` held goes back to the thread
  // for reuse. Throws what stopped the thread.
  void Take(size_t b, BlockText& into) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return done_ == b || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    into.swap(text_);
    taken_ = b;
    free_.notify_one();
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    free_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    const size_t n = r_.cycleRows.size();
    BlockText block;
    try {
      for (size_t b = 1; b * kCommentBlock < n; b += 2) {
        const size_t first = b * kCommentBlock, last = std::min(n, first + kCommentBlock);
        block.size = 0;
        for (size_t i = first; i < last; ++i) block.Put(rows_.Put(block.Room(rows_.Room(i)), i));
        std::unique_lock<std::mutex> lock(mutex_);
        // The block before must have been taken.
        free_.wait(lock, [&] { return stop_ || taken_ == done_; });
        if (stop_) return;
        text_.swap(block);
        done_ = b;
        ready_.notify_one();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      failure_ = std::current_exception();
      ready_.notify_one();
    }
  }

  const Result& r_;
  CommentRows rows_;
  std::thread thread_;
  std::mutex mutex_;  // guards what follows
  std::condition_variable ready_, free_;
  BlockText text_;     // block done_ until it is taken
  size_t done_ = 0;    // the block formatted last (0: none yet)
  size_t taken_ = 0;   // the block taken last
  bool stop_ = false;
  std::exception_ptr failure_;
};

}  // namespace

static bool WriteComments(const Result& r, const std::filesystem::path& path, std::string* error) {
  OutputFile out(path, error);
  if (!out.ok()) return false;
  std::string header = "cycle,record,sample,time_s";
  for (const Measurement& m : r.measurements) (header += ',') += Header(m);
  header += ",text\n";
  out.Append(header);
  const size_t n = r.cycleRows.size();
  CommentRows rows(r);
  BlockText taken;
  std::unique_ptr<OddBlocks> odd;
  if (n > kCommentBlock && std::thread::hardware_concurrency() >= 4) {
    odd = std::make_unique<OddBlocks>(r);
    if (!odd->Start()) odd.reset();
  }
  for (size_t b = 0; b * kCommentBlock < n; ++b) {
    const size_t first = b * kCommentBlock, last = std::min(n, first + kCommentBlock);
    if (odd && b % 2 == 1) {
      odd->Take(b, taken);
      out.Append(taken.view());
      continue;
    }
    for (size_t i = first; i < last; ++i) out.Put(rows.Put(out.Room(rows.Room(i)), i));
  }
  if (odd) odd->Stop();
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

static bool WriteChannels(ChannelColumns& table, const Result& r, const std::filesystem::path& path,
                          ChannelsCsvForm form, const std::function<void(double)>& progress, std::string* error) {
  OutputFile out(path, error);
  if (!out.ok()) return false;
  std::string header = form == ChannelsCsvForm::kRuns ? "record,first_sample,last_sample,time_s" : "record,sample,time_s";
  for (const Measurement& m : r.measurements) (header += ',') += Header(m);
  header += '\n';
  out.Append(header);
  const double total = static_cast<double>(std::max<int64_t>(r.samples, 1));
  int64_t done = 0;
  for (size_t record = 0; record < table.records().size(); ++record) {
    const double dt = table.records()[record].interval;
    const LONG n = table.records()[record].length;
    std::vector<Column>& columns = table.records()[record].columns;
    std::vector<ValueTexts> texts(columns.size());
    std::string recordField;
    AppendCount(recordField, static_cast<long long>(record) + 1);
    recordField += ',';
    // A row: the record's field, three numbers, the values, their separators.
    const size_t row = recordField.size() + (3 + columns.size()) * (kNumberRoom + 1) + 1;
    for (LONG s = 0; s < n;) {
      LONG next = s + 1;
      char* at = out.Room(row);
      std::memcpy(at, recordField.data(), recordField.size());
      at += recordField.size();
      at = PutCount(at, s);
      *at++ = ',';
      if (form == ChannelsCsvForm::kRuns) {
        next = n;
        for (auto& col : columns) next = std::min(next, RunEnd(col, s, n));
        at = PutCount(at, next - 1);
        *at++ = ',';
      }
      at = PutSeconds(at, s * dt);
      for (size_t k = 0; k < columns.size(); ++k) {
        *at++ = ',';
        at = texts[k].Put(at, FieldAt(columns[k], s));
      }
      *at++ = '\n';
      out.Put(at);
      if (progress && ((done + (next - s)) >> 16) != (done >> 16)) progress(static_cast<double>(done + (next - s)) / total);
      done += next - s;
      s = next;
    }
  }
  if (progress) progress(1.0);
  return out.Close();
}

bool WriteCommentsCsv(const Result& r, const std::filesystem::path& path, std::string* error) {
  try {
    return WriteComments(r, path, error);
  } catch (const NumberError& e) {
    if (error) *error = "cannot write " + path.string() + ": " + e.what();
    return false;
  }
}

bool WriteChannelsCsv(ChannelColumns& columns, const Result& r, const std::filesystem::path& path,
                      ChannelsCsvForm form, const std::function<void(double)>& progress, std::string* error) {
  try {
    return WriteChannels(columns, r, path, form, progress, error);
  } catch (const NumberError& e) {
    if (error) *error = "cannot write " + path.string() + ": " + e.what();
    return false;
  }
}

bool WriteChannelsCsv(const RecordingDocument& rec, const Result& r, const std::filesystem::path& path,
                      ChannelsCsvForm form, const std::function<void(double)>& progress, std::string* error) {
  ChannelColumns columns(rec, r);
  return WriteChannelsCsv(columns, r, path, form, progress, error);
}

}  // namespace quellmar::mainjob
