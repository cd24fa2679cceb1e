#pragma once
// Contours of the facets of a surface, or of one sub-set of an integer-set
// partition of them (for instance a segmentation patch), with the facet, or
// the sub-set, across each border bar (0 on the border of the surface). Only
// facets of three vertices take part. The surface and the partition are not
// owned and must outlive the operator.
#include "KVXIPolySurface.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXPolyContour.h"
#include "KVXPolyIntegerSetPartition.h"
#include "KVXResult.h"

class KVXPolyContourOper {
 public:
  KVXPolyContourOper(const KVXIPolySurface& iSurface, const KVXPolyIntegerSetPartition* iPartition);
  virtual ~KVXPolyContourOper();
  KVXPolyContourOper(const KVXPolyContourOper&) = delete;
  KVXPolyContourOper& operator=(const KVXPolyContourOper&) = delete;

  // A new contour of every facet, with facet neighbours, which the caller
  // deletes. KVX_E_FAIL without neighbourhood or facet iterator.
  KVXResult GetContour(KVXPolyContour*& oContour) const;
  // A new contour of the facets of sub-set iSubSet, with sub-set neighbours; a
  // contour already held by oContour is deleted first. KVX_E_FAIL without
  // neighbourhood or partition.
  KVXResult GetSubSetContour(int iSubSet, KVXPolyContour*& oContour) const;

 private:
  template <class Facets, class NeighborOf>
  KVXResult Walk(Facets&& iFacets, NeighborOf&& iNeighborOf, KVXPolyContour& ioContour) const;

  const KVXPolyIntegerSetPartition* _partition;
  const KVXIPolySurface& _surface;
  KVXIPolySurfaceVertexFacetNeighborhood* _neighborhood;
};
