#pragma once
// The file behind the table's text export.
//
// The export never touches the file the user chose until it is complete: the lines go into a
// new temporary file beside it (same folder, so the final rename stays on one file system),
// and Commit renames that over the chosen file. Abandon (or destruction without Commit)
// deletes the temporary file, so a cancelled or failed export leaves an existing file as it
// was. The temporary file is shared with other readers and writers while it is written.
//
// Bytes: one byte per character, Latin-1 (U+0000 to U+00FF as their own byte); a character
// beyond U+00FF becomes "?" (a surrogate pair in the text counts as one character). Line ends
// are written exactly as given; there is no byte-order mark.
#include <cstddef>
#include <string>
#include <string_view>

#include <windows.h>

namespace Pressora {

// The Latin-1 bytes of a text, "?" for every character beyond U+00FF.
std::string ToLatin1(std::wstring_view text);

class TextExportFile {
 public:
  TextExportFile() = default;
  TextExportFile(const TextExportFile&) = delete;
  TextExportFile& operator=(const TextExportFile&) = delete;
  ~TextExportFile();

  // Creates the temporary file beside `path`. S_OK, or the failure (the folder is missing or
  // not writable, an empty path, ...).
  HRESULT Open(const WCHAR* path);
  // Appends a text (converted as above). S_OK, or the failure of the write; after a failure
  // every later call fails the same way.
  HRESULT Write(std::wstring_view text);
  // Writes what is buffered, closes the temporary file and renames it over the chosen file.
  // On failure the temporary file is deleted and the chosen file is left as it was.
  HRESULT Commit();
  // Closes and deletes the temporary file; the chosen file is left as it was.
  void Abandon() noexcept;

  bool IsOpen() const noexcept { return file_ != INVALID_HANDLE_VALUE; }
  // The temporary file's name while it is open.
  const std::wstring& TemporaryPath() const noexcept { return temporary_; }

 private:
  HRESULT Flush();

  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::wstring target_;
  std::wstring temporary_;
  std::string buffer_;
  HRESULT failure_ = S_OK;
};

}  // namespace Pressora
