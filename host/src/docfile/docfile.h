#pragma once
// Saved documents: a recording document with its comments, selection, shown range and every
// module stream, in one SQLite file (see README.md in this folder for the format).
//
// Save writes the whole document in one transaction; when a module stream cannot be saved, or
// anything else fails, the file keeps the document it held before. Open reads and checks the
// whole file and builds the document in memory; only a complete document is handed out. Its
// module streams are kept by the document (LoadStreams) and reach each module object when it
// attaches (IZELDocumentStore::AttachStream); the caller then subscribes the module document and
// sends the first update (RecordingDocument::Announce).
#include <memory>
#include <string>

#include "comutil.h"
#include "docfile/format.h"
#include "recording/recording_document.h"

namespace quellmar::docfile {

struct Error {
  ErrorKind kind = ErrorKind::kIo;
  HRESULT hr = S_OK;  // the failing module's result (kStreamSave)
  std::string message;
};

// Saves `doc` to `path` (a new file, or a document file that is replaced). False with `error`
// set when it failed; the file is then as it was.
QMAPI bool Save(RecordingDocument& doc, const std::string& path, Error* error = nullptr);

// A save of a document into `path`, a new empty file that the caller made for it, syncs once it
// is complete and removes when the save failed (a job's output before it is renamed into place):
// no journal on disk, no syncs of its own. The recorded samples, the bulk of a document, may be
// written while the rest of the document is still being made:
// - the constructor, on the document's thread, takes the records and the samples each stores
//   sample by sample (shared with the document, not copied);
// - WriteSamples, on any one thread, writes them; it touches nothing but what the constructor
//   took and the file, and leaves what it wrote in the file (none in SQLite's cache), so that
//   the caller can have it reach the disk early. False when it wrote nothing (Finish then
//   writes everything);
// - the comments, once complete, may follow on the same thread while the document's thread
//   goes on with other work: TakeComments, on the document's thread, hands them over and puts a
//   watch on the document's comments; WriteComments, on WriteSamples' thread after it, waits
//   for them and writes their rows. Should anything change the comments meanwhile, the watch
//   first stops the rows and waits for them;
// - DropComments, on the document's thread: no comments come (any more); a WriteComments that
//   waits returns, one that writes stops. Whatever ends before Finish calls it, so that the
//   writing thread can be joined;
// - Finish, on the document's thread once WriteSamples and WriteComments have returned (or
//   without them), writes the rest of the document and commits. Where the document's records or
//   their stored samples are no longer those taken, or WriteSamples failed, Finish writes the
//   whole document itself, as Save would; where the comments changed after they were handed
//   over, it writes the samples again and the rest after them. The file is the same as when
//   everything is written at Finish. False with `error` set when the save failed.
class QMAPI NewFileSave {
 public:
  NewFileSave(RecordingDocument& doc, std::string path);
  ~NewFileSave();
  NewFileSave(const NewFileSave&) = delete;
  NewFileSave& operator=(const NewFileSave&) = delete;
  bool WriteSamples() noexcept;
  void TakeComments(RecordingDocument& doc);
  // True when it wrote every comment's row.
  bool WriteComments() noexcept;
  void DropComments() noexcept;
  bool Finish(RecordingDocument& doc, Error* error = nullptr);
  // Whether Finish found the samples WriteSamples wrote still those of the document.
  bool samples_kept() const { return samples_kept_; }
  // Whether Finish kept the comment rows WriteComments wrote (the comments had not changed).
  bool comments_kept() const { return comments_kept_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool samples_kept_ = false;
  bool comments_kept_ = false;
};

// Opens the document file at `path`: the document with one reference for the caller, or null
// with `error` set. `framework` is the document's framework (RecordingDocument::Create).
QMAPI Ref<RecordingDocument> Open(Framework* framework, const std::string& path, Error* error = nullptr);

}  // namespace quellmar::docfile
