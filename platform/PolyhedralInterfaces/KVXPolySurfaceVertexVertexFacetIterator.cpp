/*
 * Builds the bar's list by filtering the facets around one vertex; a facet whose vertices cannot
 * be read is skipped without failing Init.
 */
#include "KVXPolySurfaceVertexVertexFacetIterator.h"

KVXResult KVXPolySurfaceVertexVertexFacetIterator::Init(int iVertexA, int iVertexB) {
  _facets.RemoveAll();
  _position = 1;
  const KVXResult r = _neighborhood.GetFacetsAroundVertex(iVertexA, _scratch);
  if (r < 0) return r;
  for (int f : _scratch) {
    if (_surface.GetFacetVertices(f, _corners) < 0) continue;
    if (_corners.Locate(iVertexB)) _facets.Append(f);
  }
  return KVX_S_OK;
}
