#include "KVXPolySurfaceVertex.h"

#include <new>

KVXPolySurfaceVertex::KVXPolySurfaceVertex(KVXIPolySurface* iSurface, int iVertex)
    : _surface(iSurface), _vertex(iVertex) {
  _surface->AddRef();
}

KVXPolySurfaceVertex::~KVXPolySurfaceVertex() { _surface->Release(); }

KVXPolySurfaceVertex* KVXPolySurfaceVertex::New(KVXIPolySurface* iSurface, int iVertex) {
  if (!iSurface) return nullptr;
  try {
    return new KVXPolySurfaceVertex(iSurface, iVertex);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

KVXPolyCompactSurfaceVertexLine::KVXPolyCompactSurfaceVertexLine(KVXIPolySurface* iSurface, int iNbPositions)
    : _surface(iSurface), _vertices(static_cast<std::size_t>(iNbPositions), 0) {
  _surface->AddRef();
}

KVXPolyCompactSurfaceVertexLine::~KVXPolyCompactSurfaceVertexLine() { _surface->Release(); }

KVXPolyCompactSurfaceVertexLine* KVXPolyCompactSurfaceVertexLine::New(KVXIPolySurface* iSurface, int iNbPositions,
                                                                      int, int) {
  if (!iSurface || iNbPositions < 0) return nullptr;
  try {
    return new KVXPolyCompactSurfaceVertexLine(iSurface, iNbPositions);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

KVXResult KVXPolyCompactSurfaceVertexLine::SetVertex(int iPosition, int iVertex) {
  if (iPosition < 1 || iPosition > GetNbPositions()) return KVX_E_INVALIDARG;
  _vertices[static_cast<std::size_t>(iPosition - 1)] = iVertex;
  return KVX_S_OK;
}
