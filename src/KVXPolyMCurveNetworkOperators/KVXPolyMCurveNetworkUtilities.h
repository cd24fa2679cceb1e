#pragma once
// Records of the edges an update of a network removed, with the new edges that
// replace each of them (in chain order from the removed edge's start).
#include <set>
#include <vector>

#include "KVXPolyMCNOEdge.h"

namespace KVXPolyMCurveNetworkUtilities {

struct RemovedMCNOEdge {
  KVXPolyMCNOEdge* _removed = nullptr;
  // Mutable: the records sit in a std::set ordered by _removed alone.
  mutable std::vector<KVXPolyMCNOEdge*> _newEdges;
};

// Orders records by the identifier of the removed edge (a null edge first):
// one record per edge, in the same order in every process.
struct RemovedMCNOEdgeComparator {
  bool operator()(const RemovedMCNOEdge& iA, const RemovedMCNOEdge& iB) const {
    const unsigned int a = iA._removed ? iA._removed->GetID() : 0;
    const unsigned int b = iB._removed ? iB._removed->GetID() : 0;
    return a < b;
  }
};

using RemovedMCNOEdgeHistory = std::set<RemovedMCNOEdge, RemovedMCNOEdgeComparator>;

}  // namespace KVXPolyMCurveNetworkUtilities
