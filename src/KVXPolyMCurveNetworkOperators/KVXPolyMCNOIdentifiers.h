#pragma once
// Identifiers of network objects: one process-wide counter per class (curves,
// edges, loops, points), 0 at load, incremented before use and never reset,
// so the first object of a class gets 1. The counters are atomic: objects may
// be made on several threads, though two networks built at once interleave
// their numbers.
#include <cstdint>

namespace KVXPolyMCNOIdentifiers {
std::uint32_t NextCurveID();
std::uint32_t NextEdgeID();
std::uint32_t NextLoopID();
std::uint32_t NextPointID();
}  // namespace KVXPolyMCNOIdentifiers
