/*
 * Walks a set of triangles and enters their sides into a KVXPolyContour, whose UpdateLoops then
 * chains the remaining border into loops. The two public methods differ in the iterator they hand
 * to Walk and in how they turn the facet across a side into a neighbour number. The neighbourhood
 * is fetched once in the constructor and released in the destructor. A unique_ptr holds the new
 * contour until the loops are made, so a failing walk frees it.
 */
#include "KVXPolyContourOper.h"

#include <memory>
#include <new>

KVXPolyContourOper::KVXPolyContourOper(const KVXIPolySurface& iSurface, const KVXPolyIntegerSetPartition* iPartition)
    : _partition(iPartition), _surface(iSurface), _neighborhood(iSurface.GetVertexFacetNeighborhood()) {}

KVXPolyContourOper::~KVXPolyContourOper() {
  if (_neighborhood) _neighborhood->Release();
}

template <class Facets, class NeighborOf>
KVXResult KVXPolyContourOper::Walk(Facets&& iFacets, NeighborOf&& iNeighborOf, KVXPolyContour& ioContour) const {
  KVXRawCollint vertices, across;
  iFacets([&](int t) {
    if (KVXFailed(_surface.GetFacetVertices(t, vertices)) || vertices.Size() != 3) return;
    // Without this the list could still hold the neighbours of the previous facet; empty, it makes
    // the three sides count as border.
    if (KVXFailed(_neighborhood->GetFacetNeighborsOfFacet(t, across))) across.Size(0);
    for (int k = 1; k <= 3; ++k) {
      // across[k] belongs to the side from vertex k to the next one; for k = 3 the next is 3 % 3 +
      // 1 = 1, which closes the triangle.
      const int neighbor = k <= across.Size() ? iNeighborOf(across[k]) : 0;
      // Border bars have no neighbour; AddBar's refusal for them is expected.
      ioContour.AddBar(vertices[k], vertices[k % 3 + 1], neighbor);
    }
  });
  return ioContour.UpdateLoops();
}

KVXResult KVXPolyContourOper::GetContour(KVXPolyContour*& oContour) const {
  if (!_neighborhood) return KVX_E_FAIL;
  KVXIPolySurfaceFacetIterator* it = _surface.GetFacetIterator();
  if (!it) return KVX_E_FAIL;
  std::unique_ptr<KVXPolyContour> contour(new (std::nothrow) KVXPolyContour);
  if (!contour) {
    it->Release();
    return KVX_E_FAIL;
  }
  const KVXResult rc = Walk(
      [&](auto&& iVisit) {
        for (it->Begin(); !it->End(); ++*it) iVisit(it->Get());
      },
      [](int iFacet) { return iFacet; }, *contour);
  it->Release();
  if (KVXFailed(rc)) return rc;
  oContour = contour.release();
  return KVX_S_OK;
}

KVXResult KVXPolyContourOper::GetSubSetContour(int iSubSet, KVXPolyContour*& oContour) const {
  if (!_neighborhood || !_partition) return KVX_E_FAIL;
  std::unique_ptr<KVXIPolyIntIterator> it(_partition->GetSubSetIterator(iSubSet));
  if (!it) return KVX_E_FAIL;
  // Done only once the iterator exists: an earlier failure leaves the caller's contour alone, a
  // later one leaves oContour null.
  delete oContour;
  oContour = nullptr;
  std::unique_ptr<KVXPolyContour> contour(new (std::nothrow) KVXPolyContour);
  if (!contour) return KVX_E_FAIL;
  const KVXResult rc = Walk(
      [&](auto&& iVisit) {
        for (it->Begin(); !it->End(); ++*it) iVisit(it->Get());
      },
      [this](int iFacet) { return iFacet > 0 ? _partition->GetContainingSubSet(iFacet) : 0; }, *contour);
  if (KVXFailed(rc)) return rc;
  oContour = contour.release();
  return KVX_S_OK;
}
