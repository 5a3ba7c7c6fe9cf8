// The non-template part of ATL's window implementation: class registration once per name, and
// the per-thread object being created, which the first message of the new window takes.
#include <mutex>
#include <set>
#include <string>

#include "pl/atlwin.h"

namespace ATL::detail {
namespace {

thread_local void* t_creating = nullptr;

std::mutex& ClassMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::set<std::wstring>& Classes() {
  static auto* s = new std::set<std::wstring>;
  return *s;
}

}  // namespace

bool RegisterWindowImplClass(const CWndClassInfo& info, WNDPROC startProc) noexcept {
  if (!info.name || !startProc) return false;
  std::lock_guard<std::mutex> lock(ClassMutex());
  try {
    if (Classes().count(info.name)) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = info.style;
    wc.lpfnWndProc = startProc;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = info.background;
    wc.lpszClassName = info.name;
    if (!::RegisterClassExW(&wc)) return false;
    Classes().insert(info.name);
  } catch (...) {
    return false;
  }
  return true;
}

void SetCreatingWindowImpl(void* object) noexcept { t_creating = object; }

void* TakeCreatingWindowImpl() noexcept {
  void* p = t_creating;
  t_creating = nullptr;
  return p;
}

}  // namespace ATL::detail
