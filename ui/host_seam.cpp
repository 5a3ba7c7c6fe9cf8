/*
 * Keeps one process-wide accessor pointer, stored with release and loaded with acquire order, so
 * that whoever sees the pointer also sees what was set up before it.
 */
#include "ui/host_seam.h"

#include <atomic>

namespace {
constinit std::atomic<HostApplicationQuery> g_query{nullptr};
}  // namespace

void SetHostApplicationQuery(HostApplicationQuery query) noexcept { g_query.store(query, std::memory_order_release); }

IZELHostApplication* ToolkitHostApplication() noexcept {
  HostApplicationQuery query = g_query.load(std::memory_order_acquire);
  if (!query) return nullptr;
  try {
    return query();
  } catch (...) {
    return nullptr;
  }
}

bool HostUILanguage(LANGID* language) noexcept {
  if (!language) return false;
  IZELHostApplication* app = ToolkitHostApplication();
  LANGID l = 0;
  // The answer goes to a local first, so the caller's variable keeps its value on failure.
  if (!app || FAILED(app->GetUILanguage(&l))) return false;
  *language = l;
  return true;
}
