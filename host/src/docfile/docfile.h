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

// Opens the document file at `path`: the document with one reference for the caller, or null
// with `error` set. `framework` is the document's framework (RecordingDocument::Create).
QMAPI Ref<RecordingDocument> Open(Framework* framework, const std::string& path, Error* error = nullptr);

}  // namespace quellmar::docfile
