/*
 * Holds one view maker for the whole module, null until one is stored.
 */
#include "tableview/manager/managed_view.h"

#include <atomic>

namespace TableView {
namespace {

// Constant initialization keeps a maker stored during another file's static initialization from
// being overwritten.
constinit std::atomic<ManagedViewMaker> g_maker{nullptr};

}  // namespace

void SetManagedViewMaker(ManagedViewMaker maker) noexcept { g_maker.store(maker, std::memory_order_release); }

ManagedViewMaker GetManagedViewMaker() noexcept { return g_maker.load(std::memory_order_acquire); }

}  // namespace TableView
