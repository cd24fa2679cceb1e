/*
 * Stores and derives vertex positions, and fills gaps in a 3D layer when bars are split or
 * vertices merged. The observer works only through the layer's Get and Set, and a position already
 * present wins over a derived one.
 */
#include "KVXPolyPolygonVertexPositionLayers.h"

#include <new>

#include "KVXResult.h"

long KVXPolyPolygonVertex3DPositionLayerImpl::Get(const KVXPolyVertex2D* iVertex, KVXMathPoint& oPosition) const {
  auto it = _positions.find(iVertex);
  if (it == _positions.end()) return KVX_E_FAIL;
  oPosition = it->second;
  return KVX_S_OK;
}

long KVXPolyPolygonVertex3DPositionLayerImpl::Set(const KVXPolyVertex2D* iVertex, const KVXMathPoint& iPosition) {
  if (!iVertex) return KVX_E_INVALIDARG;
  try {
    _positions[iVertex] = iPosition;
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}

long KVXPolyPolygonVertex2DPositionLayerImpl::Get(const KVXPolyVertex2D* iVertex, KVXMathPoint& oPosition) const {
  // The vertex's index is looked up in this polygon and must lead back to the same pointer;
  // another polygon's vertex fails that round trip.
  if (!iVertex || _polygon->GetVertex(KVXPolyPolygon2D::GetVertexIndex(iVertex)) != iVertex) return KVX_E_INVALIDARG;
  oPosition.SetCoord(iVertex->GetPosition().GetX(), iVertex->GetPosition().GetY(), 0.0);
  return KVX_S_OK;
}

void KVXPolyPolygonVertex3DPositionLayerObserver::ReactToSplitBar(const KVXPolyBar2D* iOld, KVXPolyVertex2D* iVertex,
                                                                  KVXPolyBar2D*, KVXPolyBar2D*, double iParameter) {
  KVXMathPoint own, a, b;
  if (_positions->Get(iVertex, own) >= 0) return;
  if (_positions->Get(iOld->GetStartVertex(), a) < 0 || _positions->Get(iOld->GetEndVertex(), b) < 0) return;
  // The parameter counts from the start vertex: ends at z = 0 and z = 10 with 0.25 give z = 2.5.
  _positions->Set(iVertex, a + (b - a) * iParameter);
}

void KVXPolyPolygonVertex3DPositionLayerObserver::ReactToMergeVertices(KVXPolyVertex2D* iKept,
                                                                       const KVXPolyVertex2D* iRemoved) {
  KVXMathPoint p;
  if (_positions->Get(iKept, p) >= 0 || _positions->Get(iRemoved, p) < 0) return;
  _positions->Set(iKept, p);
}
