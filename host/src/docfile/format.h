#pragma once
// The document file's content as plain values (the "image" of a document), the limits of the
// format, and the reader and writer of the SQLite file. Nothing here knows the recording
// document: docfile.cpp turns a RecordingDocument into an image and back. The fuzz target
// links these sources alone.
//
// The reader checks everything before it hands out an image: the file's identity and format
// version, the exact schema, every count against the bytes the file holds, and every value
// (Validate); an image it returns always builds a document without error.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::docfile {

// "QMDC" in the database header's application id; the header's user version is the format.
inline constexpr int32_t kApplicationId = 0x514D4443;
inline constexpr int32_t kFormatVersion = 1;
// Samples are stored as float32 little-endian in blocks of this many samples (the last block
// of a channel holds the rest); module streams in chunks of this many bytes.
inline constexpr size_t kBlockSamples = 65536;
inline constexpr size_t kChunkBytes = 256 * 1024;
// The longest text (UTF-8 bytes) and blob the reader lets SQLite hand it.
inline constexpr size_t kMaxTextBytes = 1 << 20;
inline constexpr int32_t kMaxChannels = 4096;
inline constexpr int64_t kMaxRecords = INT32_MAX;
inline constexpr int64_t kMaxSamples = INT32_MAX;  // per channel of a record (positions are 32-bit)
// Times a document holds lie within this many seconds either side of 1970-01-01 (some 31,700
// years): the recording's start clock, each record's start and the end of its last sample.
// Within it a time is exact to well under a millisecond, and the clock time of any position
// (start clock + record start + sample x interval) fits the millisecond counts it is shown in.
// The import keeps the same limit (import::kMaxTimeSeconds).
inline constexpr double kMaxTimeSeconds = 1e12;

enum class ErrorKind {
  kIo,            // the file cannot be read or written (missing, no permission, disk full, in use)
  kNotADocument,  // the file is not a document file (not SQLite, or another application's)
  kNewerFormat,   // written by a newer version of the format
  kDamaged,       // a document file whose content is inconsistent or corrupt
  kStreamSave,    // a module stream's Save failed (the save was abandoned)
  kUnstorable,    // the document holds something the format cannot store
};

class FileError : public std::runtime_error {
 public:
  FileError(ErrorKind kind, const std::string& message, int32_t hr = 0)
      : std::runtime_error(message), kind_(kind), hr_(hr) {}
  ErrorKind kind() const { return kind_; }
  int32_t hr() const { return hr_; }

 private:
  ErrorKind kind_;
  int32_t hr_;
};

struct Position {
  int32_t sample = 0;
  int32_t record = 0;
  bool operator==(const Position&) const = default;
};

// One channel's samples in one record: read from a file (owned) or shared with the document
// being saved (shared, so that a module changing the recording while it saves cannot pull the
// vector away from the writer).
struct SampleData {
  std::vector<float> owned;
  std::shared_ptr<const std::vector<float>> shared;
  const std::vector<float>& get() const { return shared ? *shared : owned; }
  size_t size() const { return get().size(); }
};

struct ChannelImage {
  std::wstring title, unit;
  double display_scale = 1.0;
  int32_t prefix = 0;
  bool has_range = false;
  double range_min = 0, range_max = 0;
  std::vector<int32_t> sources;  // the channels it is computed from
};

struct RecordImage {
  double interval = 0.001;  // seconds
  double start_s = 0;       // from the start of the recording
  std::vector<SampleData> channels;  // by channel index; empty: no data of that channel
  int64_t Length() const;
};

struct CommentImage {
  int32_t channel = -1;  // -1: every channel
  Position position;
  uint32_t owner = 0;
  uint32_t color = 0;
  std::wstring text;
};

// A comment as the writer takes it from the document being saved: the text is borrowed from the
// document's own comment, so that a save copies no comment.
struct CommentView {
  int32_t channel = -1;
  Position position;
  uint32_t owner = 0;
  uint32_t color = 0;
  std::wstring_view text;
  // A text of ASCII characters may come as its bytes instead (they are its UTF-8 form, nothing
  // to convert); `text` is then empty and not read.
  std::string_view ascii;
  bool is_ascii = false;
};
using CommentVisitor = std::function<void(const CommentView&)>;

struct SelectedChannel {
  int32_t channel = 0;
  double first = 0, second = 0;
};

struct StreamImage {
  std::string key;  // the class id text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
  std::vector<uint8_t> bytes;
};

struct DocumentImage {
  std::wstring title;
  bool has_start_clock = false;
  double start_clock = 0;  // seconds since 1970-01-01 00:00 UTC
  bool show_dates = false;
  std::vector<std::wstring> notes;
  std::vector<ChannelImage> channels;
  std::vector<RecordImage> records;
  std::vector<CommentImage> comments;  // in list order: by position
  // When set, the comments to save instead of `comments`: it hands every comment to the visitor
  // in list order. Validate and the writer each walk it once, so it must give the same comments
  // both times (nothing changes the document in between).
  std::function<void(const CommentVisitor&)> comment_source;
  Position selection_start, selection_end;
  std::vector<SelectedChannel> selected_channels;
  bool has_view_start = false, has_view_end = false;
  Position view_start, view_end;
  double view_compression = 1.0;
  std::vector<StreamImage> streams;
};

// Why the image cannot be a document, or "" when it can. The reader and the writer both ask,
// so that whatever saves also opens.
std::string Validate(const DocumentImage& image);

// Reads a document file whole. Throws FileError.
DocumentImage ReadImage(const std::string& path);

// Writes the image to `path` in one transaction, replacing the document there (a file that is
// not a document is refused). `streams` runs inside the transaction, after the recording is
// written, and fills image.streams; when it throws, the transaction is rolled back and the file
// stays as it was. A file the writer created is removed again when the save fails. Throws
// FileError.
void WriteImage(const std::string& path, DocumentImage& image, const std::function<void(DocumentImage&)>& streams);

// Writes a document into a new, empty file that its caller made for it, makes durable once it is
// complete and removes when the save failed (a job's output before it is renamed into place).
// Such a file needs neither a journal on disk nor syncs of its own: it is written in one
// transaction whose journal is kept in memory, and never synced here. The records and their
// samples may go first (WriteRecords) and the rest of the document later (Finish), from any
// thread, one call at a time. Throws FileError.
class NewFileWriter {
 public:
  explicit NewFileWriter(const std::string& path);
  // An unfinished save is rolled back.
  ~NewFileWriter();
  NewFileWriter(const NewFileWriter&) = delete;
  NewFileWriter& operator=(const NewFileWriter&) = delete;
  // The records of `image` and their samples; of the rest of the image only the number of
  // channels is looked at. At most once, before Finish.
  void WriteRecords(const DocumentImage& image);
  // The comment rows of `image`, before Finish, after WriteRecords when it is called; at most
  // once. They end early, false, once `stop` is set (looked at every few dozen rows); the file
  // then holds some of them and must be made again.
  bool WriteComments(const DocumentImage& image, const std::atomic<bool>& stop);
  // The rest of `image` (its records and comments too when WriteRecords and WriteComments did not
  // write them), then the module streams `streams` puts into it, as WriteImage does, and the
  // commit. False, with nothing committed, when comment rows were written ahead and the head's
  // rows do not fit in after them as they would have before them: the file must be made again.
  bool Finish(DocumentImage& image, const std::function<void(DocumentImage&)>& streams);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Why the image's records cannot be stored, or "" when they can (a part of Validate).
std::string ValidateRecords(const DocumentImage& image);

// Hands every comment of the image to `visit` in list order: from comment_source when set,
// else from `comments`.
void ForEachComment(const DocumentImage& image, const CommentVisitor& visit);

// Lossless text conversion: UTF-8, where unpaired surrogates take their three-byte form.
// Encode fails for a value above U+10FFFF; Decode for anything but that form.
bool EncodeText(std::wstring_view text, std::string* out);
// The length of EncodeText's form in bytes, without making it; false where Encode fails.
bool EncodedLength(std::wstring_view text, size_t* bytes);
bool DecodeText(std::string_view bytes, std::wstring* out);

// The class id text of a module stream: braces, 8-4-4-4-12 hex digits.
bool ValidStreamKey(std::string_view key);

}  // namespace quellmar::docfile
