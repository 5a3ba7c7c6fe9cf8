// A recording document to an image and back, and the calls of docfile.h.
#include "docfile/docfile.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include "chancalc/table.h"

namespace quellmar::docfile {

namespace {

// The records of `doc` as they are saved: a channel that carries a calculation is stored as that
// calculation (in the calculations' stream), not sample by sample: it is computed again when the
// document is opened.
std::vector<RecordImage> RecordsOf(RecordingDocument& doc) {
  std::vector<bool> calculated(static_cast<size_t>(doc.channel_count()), false);
  for (LONG c : doc.calculations().Channels())
    if (c >= 0 && c < doc.channel_count() && doc.calculations().CalculationOn(c)) calculated[static_cast<size_t>(c)] = true;
  std::vector<RecordImage> records;
  for (LONG r = 0; r < doc.record_count(); ++r) {
    const RecordingDocument::Record* rec = doc.RecordAt(r);
    RecordImage ri;
    ri.interval = rec->interval;
    ri.start_s = rec->start_s;
    auto stored = [&](size_t c) {
      return rec->ChannelLength(static_cast<LONG>(c)) > 0 && !(c < calculated.size() && calculated[c]);
    };
    size_t used = 0;
    for (size_t c = 0; c < std::max(rec->channels.size(), rec->runs.size()); ++c)
      if (stored(c)) used = c + 1;
    ri.channels.resize(used);
    for (size_t c = 0; c < used; ++c)
      if (stored(c)) ri.channels[c].shared = rec->Dense(static_cast<LONG>(c));
    records.push_back(std::move(ri));
  }
  return records;
}

// Whether two images of records hold the same records and the very same sample vectors.
bool SameRecords(const std::vector<RecordImage>& a, const std::vector<RecordImage>& b) {
  if (a.size() != b.size()) return false;
  for (size_t r = 0; r < a.size(); ++r) {
    if (std::memcmp(&a[r].interval, &b[r].interval, sizeof(double)) != 0 ||
        std::memcmp(&a[r].start_s, &b[r].start_s, sizeof(double)) != 0 || a[r].channels.size() != b[r].channels.size())
      return false;
    for (size_t c = 0; c < a[r].channels.size(); ++c)
      if (a[r].channels[c].shared != b[r].channels[c].shared || a[r].channels[c].size() != b[r].channels[c].size())
        return false;
  }
  return true;
}

// The comments of `doc` as the writer reads them: from the document itself (no copy of any
// text); an ASCII text (all the analysis writes) goes as the bytes the store keeps.
std::function<void(const CommentVisitor&)> CommentsOf(const RecordingDocument& doc) {
  return [&doc](const CommentVisitor& visit) {
    std::wstring wide;
    for (const CommentStore::Entry& c : doc.comment_store()) {
      CommentView view{c.channel, {c.position.sample, c.position.record}, c.owner, c.color, {}, {}, false};
      if (c.wide()) {
        CommentStore::TextOf(c, wide);
        view.text = wide;
      } else {
        view.ascii = CommentStore::AsciiOf(c);
        view.is_ascii = true;
      }
      visit(view);
    }
  };
}

DocumentImage ImageOf(RecordingDocument& doc) {
  DocumentImage d;
  d.title = doc.title();
  d.has_start_clock = doc.has_start_clock();
  d.start_clock = doc.start_clock();
  d.show_dates = doc.ShowDates();
  d.notes = doc.notes();
  for (LONG c = 0; c < doc.channel_count(); ++c) {
    const ChannelSpec& spec = doc.channel(c);
    ChannelImage ch;
    ch.title = spec.title;
    ch.unit = spec.unit;
    ch.display_scale = spec.display_scale;
    ch.prefix = spec.prefix;
    ch.has_range = spec.has_range;
    ch.range_min = spec.range_min;
    ch.range_max = spec.range_max;
    // All sources, indirect ones included: as direct sources they give the same closure.
    for (LONG s : doc.SourcesOf(c)) ch.sources.push_back(s);
    d.channels.push_back(std::move(ch));
  }
  d.records = RecordsOf(doc);
  d.comment_source = CommentsOf(doc);
  d.selection_start = {doc.selection_start().sample, doc.selection_start().record};
  d.selection_end = {doc.selection_end().sample, doc.selection_end().record};
  for (auto& [channel, range] : doc.selected_channels()) d.selected_channels.push_back({channel, range.first, range.second});
  // The shown range as record positions: record keys are not kept across a save.
  KymarDataPos start = 0, end = 0;
  KymarRecordPosition p{};
  doc.GetShownRange(&start, &end);
  if (doc.ToRecordPosition(start, &p) == S_OK) {
    d.has_view_start = true;
    d.view_start = {p.sample, p.record};
  }
  if (doc.ToRecordPosition(end, &p) == S_OK) {
    d.has_view_end = true;
    d.view_end = {p.sample, p.record};
  }
  doc.GetCompression(&d.view_compression);
  return d;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The class id of a key that ValidStreamKey accepted.
GUID ClassIdOf(const std::string& key) {
  auto hex = [&](size_t at, size_t digits) {
    uint32_t v = 0;
    for (size_t i = 0; i < digits; ++i) v = (v << 4) | static_cast<uint32_t>(HexDigit(key[at + i]));
    return v;
  };
  GUID g{};
  g.Data1 = hex(1, 8);
  g.Data2 = static_cast<uint16_t>(hex(10, 4));
  g.Data3 = static_cast<uint16_t>(hex(15, 4));
  g.Data4[0] = static_cast<uint8_t>(hex(20, 2));
  g.Data4[1] = static_cast<uint8_t>(hex(22, 2));
  for (size_t i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(hex(25 + 2 * i, 2));
  return g;
}

Ref<RecordingDocument> Build(Framework* framework, DocumentImage&& d, const std::string& path) {
  auto doc = RecordingDocument::Create(framework, std::move(d.title));
  for (auto& c : d.channels) {
    ChannelSpec spec;
    spec.title = std::move(c.title);
    spec.unit = std::move(c.unit);
    spec.display_scale = c.display_scale;
    spec.prefix = c.prefix;
    spec.has_range = c.has_range;
    spec.range_min = c.range_min;
    spec.range_max = c.range_max;
    doc->AddChannel(spec);
  }
  for (size_t c = 0; c < d.channels.size(); ++c)
    if (!d.channels[c].sources.empty())
      doc->SetChannelSources(static_cast<LONG>(c), std::vector<LONG>(d.channels[c].sources.begin(), d.channels[c].sources.end()));
  for (auto& r : d.records) {
    RecordSpec spec;
    spec.sample_interval_s = r.interval;
    spec.start_time_s = r.start_s;
    for (auto& s : r.channels) spec.channels.push_back(std::move(s.owned));
    r.channels.clear();
    doc->AppendRecord(std::move(spec));
  }
  doc->notes() = std::move(d.notes);
  if (d.has_start_clock) doc->SetStartClock(d.start_clock);
  if (d.show_dates) doc->SetShowDates(true);
  auto damaged = [&](const char* what) { throw FileError(ErrorKind::kDamaged, path + " is damaged: " + what); };
  for (auto& c : d.comments)
    if (doc->AddComment(c.channel, {c.position.sample, c.position.record}, c.owner, c.color, c.text) < 0)
      damaged("a comment is outside the recording");
  const Position none{0, 0};
  if (!(d.selection_start == none && d.selection_end == none) &&
      doc->SetSelection(0, {d.selection_start.sample, d.selection_start.record},
                        {d.selection_end.sample, d.selection_end.record}) != S_OK)
    damaged("the selection is outside the recording");
  for (auto& s : d.selected_channels)
    if (doc->AddChannel(0, s.channel, KymarValueRange{s.first, s.second}) != S_OK) damaged("a selected channel is not there");
  KymarDataPos start = 0, end = 0;
  if (d.has_view_start) doc->ToDataPosition({d.view_start.sample, d.view_start.record}, &start);
  if (d.has_view_end) doc->ToDataPosition({d.view_end.sample, d.view_end.record}, &end);
  doc->SetViewRange(start, end, d.view_compression);
  std::vector<SavedStream> streams;
  for (auto& s : d.streams) streams.push_back({ClassIdOf(s.key), std::move(s.bytes)});
  // No module object is attached yet: the document keeps the streams for their objects.
  doc->LoadStreams(std::move(streams));
  return doc;
}

void Report(Error* error, ErrorKind kind, std::string message, HRESULT hr = S_OK) {
  if (!error) return;
  error->kind = kind;
  error->hr = hr;
  error->message = std::move(message);
}

// The module streams of `doc`, which the writer asks for inside the save's transaction.
std::function<void(DocumentImage&)> StreamsOf(RecordingDocument& doc, const std::string& path) {
  return [&doc, &path](DocumentImage& img) {
    std::vector<SavedStream> saved;
    HRESULT hr = doc.SaveStreams(&saved);
    if (FAILED(hr))
      throw FileError(ErrorKind::kStreamSave,
                      "cannot save " + path + ": a module could not save its part of the document (" + HexId(static_cast<DWORD>(hr)) +
                          "); the file was left as it is",
                      hr);
    for (auto& s : saved) img.streams.push_back({GuidText(s.class_id), std::move(s.bytes)});
  };
}

}  // namespace

bool Save(RecordingDocument& doc, const std::string& path, Error* error) {
  try {
    DocumentImage image = ImageOf(doc);
    WriteImage(path, image, StreamsOf(doc, path));
    return true;
  } catch (const FileError& e) {
    Report(error, e.kind(), e.what(), e.hr());
  } catch (const std::bad_alloc&) {
    Report(error, ErrorKind::kIo, "cannot save " + path + ": out of memory; the file was left as it is", E_OUTOFMEMORY);
  }
  return false;
}

struct NewFileSave::State {
  std::string path;
  // What the constructor took: the records, and the number of channels (for their checks).
  DocumentImage records;
  bool taken = false;
  std::unique_ptr<NewFileWriter> writer;
  // The writer found the file new and empty: whatever is in it now is this save's.
  bool ours = false;
  bool written = false;

  // The comments handed over ahead (TakeComments): kWaiting until they are, or until none come
  // (kDropped); kWritten once all their rows are in the file, kBroken when some may be.
  enum class Comments { kWaiting, kTaken, kDropped, kWritten, kBroken };
  std::mutex mutex;  // guards `comments` and `ahead`; WriteComments holds it while it writes
  std::condition_variable handed;
  Comments comments = Comments::kWaiting;
  std::atomic<bool> stop{false};
  DocumentImage ahead;                  // only its comment source
  Ref<RecordingDocument> watched;       // the document whose comment watch stops the rows
  uint64_t changes = 0;                 // its comment changes when they were handed over

  // The file emptied and its writer made anew (only a file found new and empty is emptied;
  // anything else the writer refuses).
  void Restart() {
    writer.reset();
    if (ours && ::truncate(path.c_str(), 0) != 0)
      throw FileError(ErrorKind::kIo, "cannot save " + path + ": " + std::strerror(errno));
    writer = std::make_unique<NewFileWriter>(path);
  }
  void Unwatch() {
    if (!watched) return;
    watched->SetCommentsWatch(nullptr);
    watched = nullptr;
  }
};

NewFileSave::NewFileSave(RecordingDocument& doc, std::string path) : state_(std::make_unique<State>()) {
  state_->path = std::move(path);
  // A record still being sampled grows: it is written with the rest.
  for (LONG r = 0; r < doc.record_count(); ++r)
    if (doc.RecordAt(r)->live) return;
  try {
    state_->records.records = RecordsOf(doc);
    state_->records.channels.resize(static_cast<size_t>(std::max<LONG>(doc.channel_count(), 0)));
    state_->taken = true;
  } catch (const std::bad_alloc&) {
    // Finish writes everything.
    state_->records = DocumentImage{};
  }
}

NewFileSave::~NewFileSave() {
  DropComments();
  state_->Unwatch();
}

bool NewFileSave::WriteSamples() noexcept {
  State& s = *state_;
  if (!s.taken || s.writer) return false;
  try {
    s.writer = std::make_unique<NewFileWriter>(s.path);
    s.ours = true;
    s.writer->WriteRecords(s.records);
    s.written = true;
  } catch (...) {
    // Finish starts again and reports what goes wrong then.
    s.written = false;
  }
  return s.written;
}

void NewFileSave::TakeComments(RecordingDocument& doc) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.comments != State::Comments::kWaiting) return;
  s.ahead.comment_source = CommentsOf(doc);
  s.changes = doc.comment_changes();
  s.watched = Ref<RecordingDocument>::Share(&doc);
  // Before anything changes the comments, the rows stop and are waited for: the writer never
  // reads a list that moves.
  doc.SetCommentsWatch([this] { DropComments(); });
  s.comments = State::Comments::kTaken;
  s.handed.notify_all();
}

bool NewFileSave::WriteComments() noexcept {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.handed.wait(lock, [&] { return s.comments != State::Comments::kWaiting; });
  if (s.comments != State::Comments::kTaken) return false;
  if (!s.written || !s.writer) {
    // Finish writes them with everything else.
    s.comments = State::Comments::kDropped;
    return false;
  }
  bool all = false;
  try {
    all = s.writer->WriteComments(s.ahead, s.stop);
  } catch (...) {
    // Finish makes the file again and reports what goes wrong then.
  }
  s.comments = all ? State::Comments::kWritten : State::Comments::kBroken;
  return all;
}

void NewFileSave::DropComments() noexcept {
  State& s = *state_;
  s.stop.store(true, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.comments == State::Comments::kWaiting || s.comments == State::Comments::kTaken) {
    s.comments = State::Comments::kDropped;
    s.handed.notify_all();
  }
}

bool NewFileSave::Finish(RecordingDocument& doc, Error* error) {
  State& s = *state_;
  samples_kept_ = comments_kept_ = false;
  DropComments();
  // The rows written ahead hold when the comments have not changed since they were handed over.
  const bool rowsInFile = s.comments == State::Comments::kWritten || s.comments == State::Comments::kBroken;
  const bool rowsHold = s.comments == State::Comments::kWritten && s.watched.get() == &doc &&
                        doc.comment_changes() == s.changes;
  s.Unwatch();
  try {
    DocumentImage image = ImageOf(doc);
    bool rowsKept = false;
    if (s.written && SameRecords(image.records, s.records.records)) {
      samples_kept_ = true;
      rowsKept = rowsHold;
      if (rowsInFile && !rowsHold) {
        // The file again as it would be without the rows: the samples, then the rest.
        s.Restart();
        s.writer->WriteRecords(s.records);
      }
    } else {
      // Written in vain or not at all: the file is made again from nothing.
      s.Restart();
    }
    if (!s.writer->Finish(image, StreamsOf(doc, s.path))) {
      // The head's rows need pages of their own, which writing in order puts before the
      // comments': the file is made again in that order.
      s.Restart();
      s.writer->WriteRecords(s.records);
      rowsKept = false;
      if (!s.writer->Finish(image, StreamsOf(doc, s.path)))
        throw FileError(ErrorKind::kIo, "cannot save " + s.path + ": the document could not be written in order");
    }
    s.writer.reset();
    s.records = DocumentImage{};
    comments_kept_ = rowsKept;
    return true;
  } catch (const FileError& e) {
    Report(error, e.kind(), e.what(), e.hr());
  } catch (const std::bad_alloc&) {
    Report(error, ErrorKind::kIo, "cannot save " + s.path + ": out of memory", E_OUTOFMEMORY);
  }
  s.writer.reset();
  s.records = DocumentImage{};
  return false;
}

Ref<RecordingDocument> Open(Framework* framework, const std::string& path, Error* error) {
  try {
    return Build(framework, ReadImage(path), path);
  } catch (const FileError& e) {
    Report(error, e.kind(), e.what(), e.hr());
  } catch (const std::bad_alloc&) {
    Report(error, ErrorKind::kIo, "cannot open " + path + ": not enough memory", E_OUTOFMEMORY);
  } catch (const std::invalid_argument& e) {
    // The checks of the reader leave nothing the document refuses; should one slip through, it
    // is still a damaged file, not a crash.
    Report(error, ErrorKind::kDamaged, path + " is damaged: " + e.what());
  }
  return nullptr;
}

}  // namespace quellmar::docfile
