/*
 * Each function is one atomic increment whose result is returned, so concurrent callers get
 * distinct values, and 0 appears only when a 32-bit counter wraps.
 */
#include "KVXPolyMCNOIdentifiers.h"

#include <atomic>

namespace {
std::atomic<std::uint32_t> g_curves{0};
std::atomic<std::uint32_t> g_edges{0};
std::atomic<std::uint32_t> g_loops{0};
std::atomic<std::uint32_t> g_points{0};
}  // namespace

namespace KVXPolyMCNOIdentifiers {
std::uint32_t NextCurveID() { return ++g_curves; }
std::uint32_t NextEdgeID() { return ++g_edges; }
std::uint32_t NextLoopID() { return ++g_loops; }
std::uint32_t NextPointID() { return ++g_points; }
}  // namespace KVXPolyMCNOIdentifiers
