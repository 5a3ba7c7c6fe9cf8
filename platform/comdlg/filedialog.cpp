// GetOpenFileNameW / GetSaveFileNameW under the automation script, and the documents folder.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "pl/automation_ui.h"
#include "pl/com.h"
#include "pl/commdlg.h"
#include "pl/internal/commdlg_error.h"
#include "pl/internal/live_dialogs.h"
#include "pl/kernel.h"
#include "pl/shlobj.h"
#include "pl/winerror.h"

namespace fs = std::filesystem;

namespace {

// One queued reply to a dialog. hasTitle keeps "any title will do" apart from an expected title,
// since an empty title alone could not tell the two cases.
struct Answer {
  bool cancel = false;
  std::wstring path;
  std::wstring title;
  bool hasTitle = false;
};

// The lock guards both members. Answers are consumed from the front, at most one per dialog, while
// shown grows by one record for a dialog that passes the structure check, until it is cleared.
struct Script {
  std::mutex lock;
  std::deque<Answer> answers;
  std::vector<pl::automation::FileDialogRecord> shown;
};

// Created on first use and never deleted, so the lock and queues stay valid for code that still
// runs during static destruction.
Script& Sc() {
  static auto* s = new Script();
  return *s;
}

// Kept per thread, so a thread reads the result of its own last dialog and a dialog on another
// thread cannot overwrite it.
thread_local DWORD t_error = 0;

// Flattens the filter, a run of null-terminated strings closed by an empty one, for the record:
// "Text\0*.txt\0\0" becomes "Text|*.txt". A null filter gives an empty string.
std::wstring FilterText(LPCWSTR filter) {
  std::wstring out;
  if (!filter) return out;
  for (const wchar_t* p = filter; *p; p += std::wcslen(p) + 1) {
    if (!out.empty()) out += L'|';
    out += p;
  }
  return out;
}

// The initial folder: lpstrInitialDir, else the folder part of an initial name in lpstrFile,
// else the current folder.
std::wstring InitialDir(const OPENFILENAMEW& o) {
  if (o.lpstrInitialDir && *o.lpstrInitialDir) return o.lpstrInitialDir;
  if (o.lpstrFile && *o.lpstrFile) {
    fs::path p(std::wstring(o.lpstrFile));
    std::error_code ec;
    // An existing folder in lpstrFile is itself the start folder. Otherwise its parent is used, so
    // "/tmp/a.txt" gives "/tmp", while a bare "a.txt" has no parent and falls through to the
    // current folder.
    if (fs::is_directory(p, ec)) return p.wstring();
    if (p.has_parent_path()) return p.parent_path().wstring();
  }
  std::error_code ec;
  return fs::current_path(ec).wstring();
}

// Takes a scripted answer or, failing that, a live pick, turns it into a full path, applies the
// Flags checks and only then writes to the caller's structure. TRUE comes back only when
// rec.result has been filled.
BOOL Run(OPENFILENAMEW* o, bool save) {
  t_error = 0;
  if (!o || o->lStructSize != sizeof(OPENFILENAMEW)) {
    t_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  std::wstring title = o->lpstrTitle ? o->lpstrTitle : (save ? L"Save As" : L"Open");
  pl::automation::FileDialogRecord rec{save, title, InitialDir(*o), FilterText(o->lpstrFilter), L""};
  Answer a;
  bool have = false;
  {
    // Held just for the pop. finish locks the same mutex, which is not recursive, so keeping it
    // any longer would deadlock.
    std::lock_guard<std::mutex> g(Sc().lock);
    if (!Sc().answers.empty()) {
      a = Sc().answers.front();
      Sc().answers.pop_front();
      have = true;
    }
  }
  bool live = false;  // the user picked the name on a real screen
  // The single way out from here on: it logs the dialog, cancelled and refused ones included, and
  // derives the return value from rec.result. An empty problem with an empty result is a plain
  // cancel.
  auto finish = [&](const std::wstring& problem) {
    {
      std::lock_guard<std::mutex> g(Sc().lock);
      Sc().shown.push_back(rec);
    }
    if (!problem.empty() && live) {
      // The user's choice does not fit: told, the dialog ends as cancelled.
      MessageBoxW(o->hwndOwner, problem.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
      return FALSE;
    }
    if (!problem.empty()) pl::automation::Fail((problem + L" (title \"" + title + L"\")").c_str());
    return rec.result.empty() ? FALSE : TRUE;
  };
  // A scripted answer wins even on a real screen; the user is asked only when the queue was empty.
  if (!have && pl::dialog::LiveScreen()) {
    // On a real screen the user picks the file; a name the checks below refuse is told and ends the dialog.
    std::wstring patterns;
    if (o->lpstrFilter && *o->lpstrFilter) {
      // Filter entries are pairs of label and pattern, counted from 1, and 0 is taken as 1. With
      // "Text\0*.txt\0All\0*.*\0\0" and index 2 the loop skips one pair and picks "*.*". An index
      // past the last pair leaves patterns empty.
      DWORD index = o->nFilterIndex ? o->nFilterIndex : 1;
      const wchar_t* p = o->lpstrFilter;
      for (DWORD k = 1; *p; ++k) {
        const wchar_t* pattern = p + std::wcslen(p) + 1;
        // An empty pattern may already be the list's terminator, and stepping over it would read
        // past the end.
        if (!*pattern) break;
        if (k == index) {
          patterns = pattern;
          break;
        }
        p = pattern + std::wcslen(pattern) + 1;
      }
    }
    // The name part of lpstrFile is the name field's first text.
    std::wstring name;
    if (o->lpstrFile && *o->lpstrFile) {
      std::error_code ec;
      const fs::path initial(std::wstring(o->lpstrFile));
      if (!fs::is_directory(initial, ec)) name = initial.filename().wstring();
    }
    std::wstring picked;
    if (!pl::dialog::LivePickFile(o->hwndOwner, title, rec.initialDir, patterns, name, save, &picked)) return finish(L"");
    a.path = picked;
    have = true;
    live = true;
  }
  if (!have) return finish(L"unanswered file dialog");
  // The expected title need only occur somewhere in the real one. The check comes before the
  // cancel test, so a scripted cancel is held to its title too.
  if (a.hasTitle && title.find(a.title) == std::wstring::npos)
    return finish(L"the file dialog does not have the expected title \"" + a.title + L"\"");
  if (a.cancel) return finish(L"");
  if (a.path.empty()) return finish(L"the scripted file name is empty");

  fs::path p(a.path);
  // Relative names count from the dialog's initial folder, not the process's: "../a.txt" with
  // "/data/in" becomes "/data/a.txt". The normalising works on the text alone and does not consult
  // the disk.
  if (p.is_relative()) p = fs::path(rec.initialDir) / p;
  p = p.lexically_normal();
  if (!p.has_filename()) return finish(L"the scripted file name \"" + a.path + L"\" names a folder");
  // Must precede the existence checks, so that they test the final name: "report" with extension
  // "txt" is looked up as "report.txt".
  if (!p.has_extension() && o->lpstrDefExt && *o->lpstrDefExt) p += L"." + std::wstring(o->lpstrDefExt);
  std::error_code ec;
  bool exists = fs::exists(p, ec);
  if ((o->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !fs::is_directory(p.parent_path(), ec))
    return finish(L"the folder of \"" + p.wstring() + L"\" does not exist");
  if (!save && (o->Flags & OFN_FILEMUSTEXIST) && !exists)
    return finish(L"the file \"" + p.wstring() + L"\" does not exist");
  if (save && (o->Flags & OFN_OVERWRITEPROMPT) && exists) {
    std::wstring text = p.filename().wstring() + L" already exists.\nDo you want to replace it?";
    int answer = MessageBoxW(o->hwndOwner, text.c_str(), L"Confirm Save As", MB_YESNO | MB_ICONWARNING);
    if (answer != IDYES) return finish(L"");
  }
  std::wstring full = p.wstring();
  // The terminator needs a place as well, so a path of 10 characters requires nMaxFile of at least
  // 11. On refusal the required size is left in the first character.
  if (!o->lpstrFile || o->nMaxFile <= full.size()) {
    t_error = FNERR_BUFFERTOOSMALL;
    if (o->lpstrFile && o->nMaxFile >= 2) o->lpstrFile[0] = static_cast<WCHAR>(full.size() + 1);
    return finish(L"");
  }
  std::copy(full.begin(), full.end(), o->lpstrFile);
  o->lpstrFile[full.size()] = 0;
  size_t slash = full.find_last_of(L'/');
  // For "/tmp/a.b/report.txt" nFileOffset is 9 and nFileExtension 16. The dot must lie at or after
  // nameAt, otherwise "/tmp/a.b/report" would take its extension from the folder; it gets 0.
  size_t nameAt = slash == std::wstring::npos ? 0 : slash + 1;
  size_t dot = full.find_last_of(L'.');
  o->nFileOffset = static_cast<WORD>(std::min<size_t>(nameAt, 0xFFFF));
  o->nFileExtension = static_cast<WORD>(dot != std::wstring::npos && dot >= nameAt ? std::min<size_t>(dot + 1, 0xFFFF) : 0);
  if (o->lpstrFileTitle && o->nMaxFileTitle > 0) {
    std::wstring name = full.substr(nameAt);
    size_t n = std::min<size_t>(name.size(), o->nMaxFileTitle - 1);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), o->lpstrFileTitle);
    o->lpstrFileTitle[n] = 0;
  }
  if (o->nFilterIndex == 0 && o->lpstrFilter && *o->lpstrFilter) o->nFilterIndex = 1;
  rec.result = full;
  return finish(L"");
}

std::wstring Home() {
  const char* h = std::getenv("HOME");
  return fs::path(h && *h ? h : "/").wstring();
}

std::wstring Documents() {
  const char* x = std::getenv("XDG_DOCUMENTS_DIR");
  if (x && *x) return fs::path(x).wstring();
  return (fs::path(Home()) / "Documents").wstring();
}

}  // namespace

BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return Run(ofn, true); }
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return Run(ofn, false); }
DWORD CommDlgExtendedError() { return t_error; }

namespace pl::internal {
void SetCommonDialogError(DWORD error) { t_error = error; }
}  // namespace pl::internal

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  path[0] = 0;
  // The low byte selects the folder; higher bits carry flags such as CSIDL_FLAG_CREATE, which must
  // not disturb the comparison.
  if ((folder & 0xFF) != CSIDL_PERSONAL) return E_INVALIDARG;
  std::wstring dir = Documents();
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    if (!(folder & CSIDL_FLAG_CREATE)) return E_FAIL;
    fs::create_directories(dir, ec);
    // The folder's presence decides, not the error from creating it, so a folder that someone else
    // made in the meantime still counts.
    if (!fs::is_directory(dir, ec)) return E_FAIL;
  }
  if (dir.size() >= MAX_PATH) return E_FAIL;
  std::copy(dir.begin(), dir.end(), path);
  path[dir.size()] = 0;
  return S_OK;
}

// On success the caller owns the string and frees it with CoTaskMemFree; on failure *path stays
// null. KF_FLAG_DONT_VERIFY skips both the existence check and the creation.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE, LPWSTR* path) {
  if (!path) return E_INVALIDARG;
  *path = nullptr;
  if (!(id == FOLDERID_Documents)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::wstring dir = Documents();
  std::error_code ec;
  if (!(flags & KF_FLAG_DONT_VERIFY) && !fs::is_directory(dir, ec)) {
    if (!(flags & KF_FLAG_CREATE)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) return E_FAIL;
  }
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((dir.size() + 1) * sizeof(WCHAR)));
  if (!out) return E_OUTOFMEMORY;
  std::copy(dir.begin(), dir.end(), out);
  out[dir.size()] = 0;
  *path = out;
  return S_OK;
}

namespace pl::automation {

// A null expectedTitle accepts any title. A null path is stored as an empty one, which Run reports
// as a problem when the answer is used.
void PushFileDialogAnswer(const wchar_t* path, const wchar_t* expectedTitle) {
  std::lock_guard<std::mutex> g(Sc().lock);
  Sc().answers.push_back(Answer{false, path ? path : L"", expectedTitle ? expectedTitle : L"", expectedTitle != nullptr});
}

void PushFileDialogCancel(const wchar_t* expectedTitle) {
  std::lock_guard<std::mutex> g(Sc().lock);
  Sc().answers.push_back(Answer{true, L"", expectedTitle ? expectedTitle : L"", expectedTitle != nullptr});
}

int PendingFileDialogAnswers() {
  std::lock_guard<std::mutex> g(Sc().lock);
  return static_cast<int>(Sc().answers.size());
}

void ClearFileDialogAnswers() {
  std::lock_guard<std::mutex> g(Sc().lock);
  Sc().answers.clear();
}

// Returns a copy made under the lock, so the caller can walk it while other dialogs add records.
std::vector<FileDialogRecord> ShownFileDialogs() {
  std::lock_guard<std::mutex> g(Sc().lock);
  return Sc().shown;
}

void ClearShownFileDialogs() {
  std::lock_guard<std::mutex> g(Sc().lock);
  Sc().shown.clear();
}

}  // namespace pl::automation
