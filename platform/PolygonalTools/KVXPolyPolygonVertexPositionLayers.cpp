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
  if (!iVertex || _polygon->GetVertex(KVXPolyPolygon2D::GetVertexIndex(iVertex)) != iVertex) return KVX_E_INVALIDARG;
  oPosition.SetCoord(iVertex->GetPosition().GetX(), iVertex->GetPosition().GetY(), 0.0);
  return KVX_S_OK;
}
