// Reads a document file into an image. Every count and size is checked against what the file
// can hold before anything is allocated for it; the image is validated whole before it is
// handed out.
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

#include "schema.h"

namespace quellmar::docfile {

namespace {

// Record x channel slots a file may make (each is a small object in memory, also where a
// record has no data of the channel) beyond one per two bytes of the file.
constexpr int64_t kSlotAllowance = int64_t{1} << 22;

// Throws in every case, so the checks that call it need no else: the code after them can count on
// the condition.
[[noreturn]] void Damaged(const std::string& path, const std::string& what) {
  throw FileError(ErrorKind::kDamaged, path + " is damaged: " + what);
}

// Both bounds are inclusive. Where `hi` is a count less one and the count is 0, the range is 0 to
// -1 and every value is refused.
int64_t Ranged(const Stmt& s, int col, int64_t lo, int64_t hi, const std::string& path, const char* what) {
  int64_t v = s.Int(col);
  if (v < lo || v > hi) Damaged(path, what);
  return v;
}

// `lo` and `hi` must themselves fit in 32 bits; then the cast cannot change the value.
int32_t Int32(const Stmt& s, int col, int64_t lo, int64_t hi, const std::string& path, const char* what) {
  return static_cast<int32_t>(Ranged(s, col, lo, hi, path, what));
}

// The caller has made sure that the size is a multiple of 4 and that `out` has room for it.
void CopySamples(std::string_view bytes, float* out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, bytes.data(), bytes.size());
  } else {
    for (size_t i = 0; i < bytes.size() / 4; ++i) {
      uint32_t u = 0;
      // Builds the value from the highest byte down: 00 00 80 3F becomes 0x3F800000, which is 1.0.
      // The bits are then copied, not converted.
      for (int k = 3; k >= 0; --k) u = (u << 8) | static_cast<unsigned char>(bytes[i * 4 + static_cast<size_t>(k)]);
      std::memcpy(out + i, &u, 4);
    }
  }
}

// Checks that the file begins as an SQLite database before SQLite sees it (SQLite takes an
// empty file for an empty database).
void CheckHeader(const std::string& path) {
  // The kind of file is settled before it is opened, since opening a named pipe could block.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw FileError(ErrorKind::kIo, "cannot open " + path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw FileError(ErrorKind::kIo, "cannot open " + path + ": not a file");
  std::ifstream in(path, std::ios::binary);
  char head[16] = {};
  if (!in) throw FileError(ErrorKind::kIo, "cannot open " + path + ": " + std::strerror(errno));
  in.read(head, sizeof head);
  // The 16 bytes compared include the string's closing zero. A shorter file, an empty one too,
  // fails on the count of bytes read.
  if (in.gcount() != sizeof head || std::memcmp(head, "SQLite format 3", 16) != 0)
    throw FileError(ErrorKind::kNotADocument, path + " is not a document file");
}

// Fills the image table by table within the transaction ReadImage holds. The database and the
// image are only referenced and must outlive it.
class Reader {
 public:
  Reader(Db& db, DocumentImage& image) : db_(db), d_(image), path_(db.path()) {}

  void Read() {
    // The size of the database, such as 100 pages of 4096 bytes = 409,600, bounds what the later
    // steps accept. It has to be set before them; the order after it matters too, as samples need
    // the record and channel counts and the selection needs the channels.
    file_bytes_ = db_.QueryInt("PRAGMA page_count") * db_.QueryInt("PRAGMA page_size");
    ReadDocument();
    ReadNotes();
    ReadChannels();
    ReadRecords();
    ReadSamples();
    ReadComments();
    ReadSelection();
    ReadStreams();
  }

 private:
  // The table must hold exactly one row, hence the second Step at the end. Positions are only held
  // to 32 bits here; whether they lie in the recording is left to Validate, once the records are
  // known.
  void ReadDocument() {
    Stmt s(db_,
           "SELECT title, start_clock, show_dates, selection_start_record, selection_start_sample, "
           "selection_end_record, selection_end_sample, view_start_record, view_start_sample, view_end_record, "
           "view_end_sample, view_compression FROM document");
    if (!s.Step()) Damaged(path_, "it has no document row");
    d_.title = s.Text(0);
    d_.has_start_clock = !s.IsNull(1);
    if (d_.has_start_clock) d_.start_clock = s.Real(1);
    d_.show_dates = s.Int(2) != 0;
    // Position declares sample before record while the query gives record first, so the column
    // numbers are swapped on purpose.
    d_.selection_start = {Int32(s, 4, INT32_MIN, INT32_MAX, path_, "a position is out of range"),
                          Int32(s, 3, INT32_MIN, INT32_MAX, path_, "a position is out of range")};
    d_.selection_end = {Int32(s, 6, INT32_MIN, INT32_MAX, path_, "a position is out of range"),
                        Int32(s, 5, INT32_MIN, INT32_MAX, path_, "a position is out of range")};
    // One of the two columns being set is enough for the position to count as present.
    d_.has_view_start = !s.IsNull(7) || !s.IsNull(8);
    if (d_.has_view_start)
      d_.view_start = {Int32(s, 8, INT32_MIN, INT32_MAX, path_, "a position is out of range"),
                       Int32(s, 7, INT32_MIN, INT32_MAX, path_, "a position is out of range")};
    d_.has_view_end = !s.IsNull(9) || !s.IsNull(10);
    if (d_.has_view_end)
      d_.view_end = {Int32(s, 10, INT32_MIN, INT32_MAX, path_, "a position is out of range"),
                     Int32(s, 9, INT32_MIN, INT32_MAX, path_, "a position is out of range")};
    d_.view_compression = s.Real(11);
    if (s.Step()) Damaged(path_, "it has two document rows");
  }

  void ReadNotes() {
    Stmt s(db_, "SELECT text FROM note ORDER BY seq");
    while (s.Step()) d_.notes.push_back(s.Text(0));
  }

  void ReadChannels() {
    Stmt s(db_, "SELECT idx, title, unit, display_scale, prefix, has_range, range_min, range_max FROM channel ORDER BY idx");
    while (s.Step()) {
      // Asked before the row is added: with 4096 channels held, one more row is refused.
      if (d_.channels.size() >= static_cast<size_t>(kMaxChannels)) Damaged(path_, "it has too many channels");
      // Each idx must equal the number of channels read so far, which rules out gaps and
      // duplicates. From here on a channel's number is its index in the vector.
      if (s.Int(0) != static_cast<int64_t>(d_.channels.size())) Damaged(path_, "the channels are not numbered in order");
      ChannelImage c;
      c.title = s.Text(1);
      c.unit = s.Text(2);
      c.display_scale = s.Real(3);
      c.prefix = Int32(s, 4, INT32_MIN, INT32_MAX, path_, "a channel's prefix is out of range");
      c.has_range = s.Int(5) != 0;
      c.range_min = s.Real(6);
      c.range_max = s.Real(7);
      d_.channels.push_back(std::move(c));
    }
    const int64_t n = static_cast<int64_t>(d_.channels.size());
    // Read after all channels, because a channel may be computed from one with a higher number.
    // Self-references, repeats and loops are left to Validate.
    Stmt src(db_, "SELECT channel, source FROM channel_source ORDER BY channel, source");
    while (src.Step()) {
      int32_t c = Int32(src, 0, 0, n - 1, path_, "a channel source names a channel that is not there");
      int32_t from = Int32(src, 1, 0, n - 1, path_, "a channel source names a channel that is not there");
      d_.channels[static_cast<size_t>(c)].sources.push_back(from);
    }
  }

  void ReadRecords() {
    Stmt s(db_, "SELECT idx, sample_interval, start_time FROM record ORDER BY idx");
    while (s.Step()) {
      // As with channels, the number has to match the index, since the sample and comment rows
      // refer to records by it.
      if (s.Int(0) != static_cast<int64_t>(d_.records.size())) Damaged(path_, "the records are not numbered in order");
      if (static_cast<int64_t>(d_.records.size()) >= kMaxRecords) Damaged(path_, "it has too many records");
      RecordImage r;
      r.interval = s.Real(1);
      r.start_s = s.Real(2);
      d_.records.push_back(std::move(r));
    }
  }

  // One row of record_channel: how many samples a record claims to hold of a channel.
  struct Extent {
    int32_t record, channel;
    int64_t samples;
  };

  // Works in three passes: add up what the rows claim, compare the stored blocks with it, and only
  // then allocate and copy. A small file with huge counts is thus refused before it costs memory.
  void ReadSamples() {
    // What each record holds of each channel, checked against the file's size before any of it
    // is allocated.
    const int64_t nrec = static_cast<int64_t>(d_.records.size());
    const int64_t nch = static_cast<int64_t>(d_.channels.size());
    std::vector<Extent> extents;
    int64_t bytes = 0, blocks = 0, slots = 0;
    {
      Stmt s(db_, "SELECT record, channel, samples FROM record_channel ORDER BY record, channel");
      int32_t last_record = -1, last_channel = -1;
      while (s.Step()) {
        Extent e{Int32(s, 0, 0, nrec - 1, path_, "samples belong to a record that is not there"),
                 Int32(s, 1, 0, nch - 1, path_, "samples belong to a channel that is not there"),
                 s.Int(2)};
        // Zero is refused as well: a channel without data in a record has no row.
        if (e.samples < 1 || e.samples > kMaxSamples) Damaged(path_, "a sample count is out of range");
        // The sum is compared with the file's size after each row, so it never exceeds it by more
        // than one channel's samples (under 8 GiB) and cannot overflow.
        bytes += e.samples * 4;
        // Rounds up: 65,536 samples take one block, 65,537 take two.
        blocks += (e.samples + static_cast<int64_t>(kBlockSamples) - 1) / static_cast<int64_t>(kBlockSamples);
        if (bytes > file_bytes_) Damaged(path_, "it claims more samples than the file holds");
        // Slots of the record's channel list: up to its highest channel.
        slots += e.record == last_record ? e.channel - last_channel : e.channel + 1;
        // Both limits must be passed before the file is refused, so that a small file with sparse
        // channels still opens.
        if (slots > kSlotAllowance && slots > file_bytes_ / 2) Damaged(path_, "it claims more channel data than the file holds");
        last_record = e.record;
        last_channel = e.channel;
        extents.push_back(e);
      }
    }
    // Finds blocks of a record and channel that have no row in record_channel; the check per
    // extent below would never look at those.
    if (db_.QueryInt("SELECT count(*) FROM sample_block") != blocks) Damaged(path_, "its sample blocks do not match the sample counts");
    Stmt shape(db_,
               "SELECT count(*), coalesce(sum(length(data)), 0), min(block), max(block) FROM sample_block "
               "WHERE record = ?1 AND channel = ?2");
    for (auto& e : extents) {
      shape.Bind(1, int64_t{e.record}).Bind(2, int64_t{e.channel});
      if (!shape.Step()) Damaged(path_, "its sample blocks cannot be read");
      const int64_t n = (e.samples + static_cast<int64_t>(kBlockSamples) - 1) / static_cast<int64_t>(kBlockSamples);
      // Count, total bytes, lowest and highest number must all fit the claim. The size of each
      // single block is checked when it is read.
      if (shape.Int(0) != n || shape.Int(1) != e.samples * 4 || shape.Int(2) != 0 || shape.Int(3) != n - 1)
        Damaged(path_, "its sample blocks do not match the sample counts");
      // SQLite takes new bindings only after a reset.
      shape.Reset();
    }
    // Everything adds up: allocate and read.
    Stmt data(db_, "SELECT block, data FROM sample_block WHERE record = ?1 AND channel = ?2 ORDER BY block");
    for (auto& e : extents) {
      RecordImage& r = d_.records[static_cast<size_t>(e.record)];
      // Lower channels that are skipped stay as empty entries, which means no data of that
      // channel. The list is never shortened.
      if (r.channels.size() <= static_cast<size_t>(e.channel)) r.channels.resize(static_cast<size_t>(e.channel) + 1);
      std::vector<float>& v = r.channels[static_cast<size_t>(e.channel)].owned;
      v.resize(static_cast<size_t>(e.samples));
      data.Bind(1, int64_t{e.record}).Bind(2, int64_t{e.channel});
      int64_t next = 0;
      while (data.Step()) {
        const int64_t first = next * static_cast<int64_t>(kBlockSamples);
        // 150,000 samples are read as 65,536, 65,536 and 18,928. A block beyond the last gives a
        // count of zero or less and is refused below.
        const int64_t count = std::min<int64_t>(static_cast<int64_t>(kBlockSamples), e.samples - first);
        std::string_view b = data.Blob(1);
        // Must come before the copy: it is what keeps CopySamples within the room made for the
        // channel.
        if (data.Int(0) != next || count <= 0 || static_cast<int64_t>(b.size()) != count * 4)
          Damaged(path_, "a sample block has the wrong size");
        CopySamples(b, v.data() + first);
        ++next;
      }
      // Catches rows that ended early: two blocks hold 131,072 samples, too few for 150,000.
      if (next * static_cast<int64_t>(kBlockSamples) < e.samples) Damaged(path_, "a sample block is missing");
      data.Reset();
    }
  }

  // The bounds here only protect the narrowing to 32 bits. Whether the channel and position exist,
  // and whether the comments are in order, is for Validate.
  void ReadComments() {
    Stmt s(db_, "SELECT channel, record, sample, owner, color, text FROM comment ORDER BY seq");
    while (s.Step()) {
      CommentImage c;
      c.channel = Int32(s, 0, -1, INT32_MAX, path_, "a comment's channel is out of range");
      c.position.record = Int32(s, 1, 0, INT32_MAX, path_, "a comment's position is out of range");
      c.position.sample = Int32(s, 2, 0, INT32_MAX, path_, "a comment's position is out of range");
      // Owner and colour use the full unsigned range, so 4294967295 is accepted and -1 is not.
      c.owner = static_cast<uint32_t>(Ranged(s, 3, 0, UINT32_MAX, path_, "a comment's owner is out of range"));
      c.color = static_cast<uint32_t>(Ranged(s, 4, 0, UINT32_MAX, path_, "a comment's colour is out of range"));
      c.text = s.Text(5);
      d_.comments.push_back(std::move(c));
    }
  }

  void ReadSelection() {
    Stmt s(db_, "SELECT channel, range_first, range_second FROM selected_channel ORDER BY seq");
    while (s.Step()) {
      // More rows than channels would have to repeat one, so reading stops here and the list
      // cannot outgrow the channels.
      if (d_.selected_channels.size() >= d_.channels.size()) Damaged(path_, "more channels are selected than there are");
      SelectedChannel c;
      c.channel = Int32(s, 0, 0, INT32_MAX, path_, "a selected channel is out of range");
      c.first = s.Real(1);
      c.second = s.Real(2);
      d_.selected_channels.push_back(c);
    }
  }

  // Declared sizes are added up and checked first, the chunks read afterwards. `declared` and the
  // image's streams are filled together and share their index.
  void ReadStreams() {
    struct Declared {
      int64_t seq, bytes;
    };
    std::vector<Declared> declared;
    int64_t total = 0, chunks = 0;
    {
      Stmt s(db_, "SELECT seq, class_id, bytes FROM module_stream ORDER BY seq");
      while (s.Step()) {
        StreamImage st;
        st.key = s.RawText(1);
        if (!ValidStreamKey(st.key)) Damaged(path_, "a module stream has no valid class id");
        Declared dcl{s.Int(0), s.Int(2)};
        // Compared with what is left of the file's size; adding a huge claim to `total` first
        // could overflow.
        if (dcl.bytes < 0 || dcl.bytes > file_bytes_ - total) Damaged(path_, "a module stream claims more bytes than the file holds");
        total += dcl.bytes;
        // 600,000 bytes make three chunks, the last of 75,712 bytes. An empty stream has none.
        chunks += (dcl.bytes + static_cast<int64_t>(kChunkBytes) - 1) / static_cast<int64_t>(kChunkBytes);
        declared.push_back(dcl);
        d_.streams.push_back(std::move(st));
      }
    }
    // Chunks of a stream that was never declared are noticed only by this total.
    if (db_.QueryInt("SELECT count(*) FROM module_stream_chunk") != chunks) Damaged(path_, "its module stream chunks do not match");
    Stmt data(db_, "SELECT chunk, data FROM module_stream_chunk WHERE stream = ?1 ORDER BY chunk");
    for (size_t i = 0; i < declared.size(); ++i) {
      std::vector<uint8_t>& out = d_.streams[i].bytes;
      const int64_t size = declared[i].bytes;
      out.reserve(static_cast<size_t>(size));
      // Chunks are found by the stream's stored seq, not by its index, so the seq values may have
      // gaps.
      data.Bind(1, declared[i].seq);
      int64_t next = 0;
      while (data.Step()) {
        std::string_view b = data.Blob(1);
        const int64_t want = std::min<int64_t>(static_cast<int64_t>(kChunkBytes), size - next * static_cast<int64_t>(kChunkBytes));
        // Checked before the bytes are added, so a stream never grows past its declared size.
        if (data.Int(0) != next || want <= 0 || static_cast<int64_t>(b.size()) != want)
          Damaged(path_, "a module stream chunk has the wrong size");
        out.insert(out.end(), b.begin(), b.end());
        ++next;
      }
      // Too few chunks show up here; a stream declared with 0 bytes passes without any.
      if (static_cast<int64_t>(out.size()) != size) Damaged(path_, "a module stream is incomplete");
      data.Reset();
    }
  }

  Db& db_;
  DocumentImage& d_;
  const std::string& path_;
  // Database size in bytes, the ceiling for the sample and stream totals; 0 until Read sets it.
  int64_t file_bytes_ = 0;
};

// Whether the document file, its folder and its journal (when there is one) may be written:
// where they may not (a read-only medium, no permission, an immutable file) nothing tries to.
bool Writable(const std::string& path) {
  const std::filesystem::path p(path);
  // A bare file name has an empty parent path, which access would refuse, so the current folder is
  // named instead.
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  const std::string journal = path + "-journal";
  // The folder counts because SQLite creates and deletes the journal in it. A journal that does
  // not exist is no obstacle.
  return ::access(path.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0 &&
         (::access(journal.c_str(), F_OK) != 0 || ::access(journal.c_str(), W_OK) == 0);
}

// A private copy of a document whose save was interrupted (its journal is still there) and
// that may not be written: the document and its journal in a folder of their own, where SQLite
// undoes the interrupted save in the copy. The folder goes with the object.
class UndoneCopy {
 public:
  explicit UndoneCopy(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // mkdtemp replaces the X's in this string itself, which afterwards holds the name of the new
    // folder.
    std::string pattern = (fs::temp_directory_path(ec) / "quellmar-open-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data()))
      throw FileError(ErrorKind::kIo, "cannot open " + path + ": its last save was interrupted and it cannot be written; "
                                      "no temporary folder to undo that in a copy: " + std::strerror(errno));
    folder_ = pattern;
    // The journal has to be copied under this name plus "-journal": SQLite finds it by the
    // database's name and would otherwise read the half-saved state.
    copy_ = (fs::path(folder_) / "document.qmd").string();
    if (!fs::copy_file(path, copy_, ec) || !fs::copy_file(path + "-journal", copy_ + "-journal", ec))
      throw FileError(ErrorKind::kIo, "cannot open " + path + ": its last save was interrupted and it cannot be written; "
                                      "copying it to undo that in the copy failed: " + ec.message());
  }
  ~UndoneCopy() {
    // Errors of the removal are dropped, as a destructor has no one to report them to.
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  // Two objects with one folder would have the first to go remove it from under the other.
  UndoneCopy(const UndoneCopy&) = delete;
  UndoneCopy& operator=(const UndoneCopy&) = delete;
  const std::string& path() const { return copy_; }

 private:
  std::string folder_, copy_;
};

}  // namespace

// Goes from cheap to thorough: header, schema, each table's counts, then the rules across tables.
// Any failure throws, so a partly filled image never reaches the caller.
DocumentImage ReadImage(const std::string& path) {
  CheckHeader(path);
  // A save that was interrupted left its journal: SQLite undoes it before anything is read,
  // which writes the file. Where the file may be written that is done in place (the file is
  // again its last complete save); where it may not, in a private copy, and the file stays as
  // it is. Otherwise reading never writes: a file that may not be written is opened read-only.
  std::optional<UndoneCopy> copy;
  int flags = SQLITE_OPEN_READWRITE;
  if (!Writable(path)) {
    if (::access((path + "-journal").c_str(), F_OK) == 0)
      copy.emplace(path);
    else
      flags = SQLITE_OPEN_READONLY;
  }
  // Declared after `copy` and so destroyed before it: the database is closed by the time the
  // temporary folder is removed.
  Db db(copy ? copy->path() : path, flags, ErrorKind::kDamaged, kMaxReadValue, path);
  // Without memory mapping, a file cut short while it is read gives a read error, where a mapped
  // one could end the process with a signal.
  db.Exec("PRAGMA mmap_size = 0");
  // Has SQLite check the cells of each page as it loads it, so that a corrupt page is noticed
  // early.
  db.Exec("PRAGMA cell_size_check = ON");
  // One transaction around all queries keeps them on the same state of the file: the counts
  // checked first still hold when the data is read.
  db.Exec("BEGIN");
  DocumentImage image;
  // An SQLite database without content can have a proper header and pass CheckHeader, so it is
  // turned away here.
  if (Inspect(db) == FileState::kEmpty) throw FileError(ErrorKind::kNotADocument, path + " is an empty database, not a document");
  Reader(db, image).Read();
  db.Exec("COMMIT");
  // Needs only the image in memory, so the transaction is already over. The same rules apply on
  // saving; a violation here therefore counts as damage.
  std::string problem = Validate(image);
  if (!problem.empty()) Damaged(path, problem);
  return image;
}

}  // namespace quellmar::docfile
