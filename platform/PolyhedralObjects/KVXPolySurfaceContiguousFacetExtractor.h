#pragma once
// Finds the connected components of a surface's facets: two facets are
// contiguous when they share a bar (whatever the bar's other facets or the
// facets' orientations). Components are reported one after the other, in the
// order of their smallest facet index, each facet once, in breadth-first order
// from that facet. Linear time; no recursion.
#include "KVXIPolySurface.h"
#include "KVXResult.h"

class KVXPolySurfaceContiguousFacetExtractor {
 public:
  class Observer {
   public:
    virtual void BeginComponent() = 0;
    virtual void AddFacet(int iFacet) = 0;
    virtual void EndComponent() = 0;

   protected:
    ~Observer() = default;
  };

  // 0 on success; KVX_E_INVALIDARG when the surface is not a triangle mesh.
  static KVXResult Run(const KVXIPolySurface& iSurface, Observer& ioObserver);
};
