#pragma once
// The facets on a bar: built on a surface and its vertex-facet neighbourhood
// (neither is referenced: the owner keeps both alive), it lists, at each Init,
// the facets around the bar's first vertex that also use its second, in the
// neighbourhood's order. The list is taken at Init and does not follow later
// edits of the surface. Use:
//   for (it.Init(a, b); !it.End(); ++it) use(it.Get());
#include "KVXIPolySurface.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolySurfaceVertexVertexFacetIterator {
 public:
  KVXPolySurfaceVertexVertexFacetIterator(const KVXIPolySurface& iSurface,
                                          const KVXIPolySurfaceVertexFacetNeighborhood& iNeighborhood)
      : _surface(iSurface), _neighborhood(iNeighborhood) {}

  // Lists the facets on the bar (a, b) and moves to the first. A negative code
  // (and an empty list) when a is no vertex.
  KVXResult Init(int iVertexA, int iVertexB);
  bool End() const { return _position > _facets.Size(); }
  int Get() const { return End() ? 0 : _facets[_position]; }
  KVXPolySurfaceVertexVertexFacetIterator& operator++() {
    ++_position;
    return *this;
  }
  // The whole list of the last Init.
  const KVXRawCollint& GetFacets() const { return _facets; }

 private:
  const KVXIPolySurface& _surface;
  const KVXIPolySurfaceVertexFacetNeighborhood& _neighborhood;
  KVXRawCollint _facets;
  KVXRawCollint _scratch;
  KVXRawCollint _corners;
  int _position = 1;
};
