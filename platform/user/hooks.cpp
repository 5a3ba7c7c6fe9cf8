// Thread keyboard hooks: SetWindowsHookExW(WH_KEYBOARD) for a thread of this process,
// CallNextHookEx, UnhookWindowsHookEx.
//
// A thread's hooks form a chain, the last installed first. When a key message (WM_KEYDOWN,
// WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP) is about to be handed out by GetMessageW/PeekMessageW
// of that thread, the first hook is called with HC_ACTION (HC_NOREMOVE when the message stays in
// the queue), the virtual key and the keystroke flags; each hook passes the call on with
// CallNextHookEx. A nonzero result swallows the message. Global hooks (thread 0) and other hook
// kinds are refused (ERROR_INVALID_PARAMETER).
#include <algorithm>
#include <memory>

#include "pl/winerror.h"
#include "user_internal.h"

namespace pl::user {
namespace {

struct Hook {
  HHOOK handle;
  HOOKPROC proc;
  DWORD thread;
  bool removed = false;
};

struct Hooks {
  std::vector<std::shared_ptr<Hook>> chain;  // all threads, newest first
  uintptr_t serial = 0;
};

Hooks& H() {
  static auto* h = new Hooks;
  return *h;
}

// The hooks of a thread after `after` (from the start when null), newest first.
std::shared_ptr<Hook> NextOf(DWORD thread, HHOOK after) {
  auto& c = H().chain;
  size_t i = 0;
  if (after) {
    while (i < c.size() && c[i]->handle != after) ++i;
    if (i == c.size()) return nullptr;
    ++i;
  }
  for (; i < c.size(); ++i)
    if (c[i]->thread == thread && !c[i]->removed) return c[i];
  return nullptr;
}

bool IsKeyMessage(UINT m) { return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP; }

}  // namespace

bool CallKeyboardHooks(const MSG& m, bool remove) {
  if (!IsKeyMessage(m.message)) return false;
  std::shared_ptr<Hook> first = NextOf(ThreadId(), nullptr);
  if (!first) return false;
  return first->proc(remove ? HC_ACTION : HC_NOREMOVE, m.wParam, m.lParam) != 0;
}

}  // namespace pl::user

using namespace pl::user;

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE instance, DWORD threadId) {
  (void)instance;
  if (idHook != WH_KEYBOARD || !proc || threadId == 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Hooks& h = H();
  auto hook = std::make_shared<Hook>();
  hook->handle = reinterpret_cast<HHOOK>((++h.serial << 4) | 0x8);
  hook->proc = proc;
  hook->thread = threadId;
  h.chain.insert(h.chain.begin(), hook);
  return hook->handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto& c = H().chain;
  auto it = std::find_if(c.begin(), c.end(), [&](const std::shared_ptr<Hook>& e) { return e->handle == hook; });
  if (it == c.end() || (*it)->removed) {
    SetError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  (*it)->removed = true;
  c.erase(it);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Hook> next = NextOf(ThreadId(), hook);
  if (!next) return 0;
  return next->proc(code, wParam, lParam);
}
