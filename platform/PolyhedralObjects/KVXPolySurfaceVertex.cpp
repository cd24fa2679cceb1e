/*
 * Creates reference-counted handles that pair a surface with one vertex number or with a sequence
 * of them. Each constructor takes a reference on the surface and the matching destructor gives it
 * back, so the surface outlives its handles. The New functions reject a null surface first,
 * because the constructors use the pointer unchecked. Vertex numbers are stored as given, without
 * asking the surface about them.
 */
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
    : _vertices(static_cast<std::size_t>(iNbPositions), 0), _surface(iSurface) {
  _surface->AddRef();
}

KVXPolyCompactSurfaceVertexLine::~KVXPolyCompactSurfaceVertexLine() { _surface->Release(); }

KVXPolyCompactSurfaceVertexLine* KVXPolyCompactSurfaceVertexLine::New(KVXIPolySurface* iSurface, int iNbPositions,
                                                                      int, int) {
  // A negative count has to stop here, since the cast to size_t would turn it into a huge size.
  // Zero is accepted and gives an empty line.
  if (!iSurface || iNbPositions < 0) return nullptr;
  try {
    return new KVXPolyCompactSurfaceVertexLine(iSurface, iNbPositions);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

KVXResult KVXPolyCompactSurfaceVertexLine::SetVertex(int iPosition, int iVertex) {
  // The range is tested before the const flag, so a bad position on a const line answers
  // KVX_E_INVALIDARG, not KVX_E_FAIL.
  if (iPosition < 1 || iPosition > GetNbPositions()) return KVX_E_INVALIDARG;
  if (_const) return KVX_E_FAIL;
  _vertices[static_cast<std::size_t>(iPosition - 1)] = iVertex;
  return KVX_S_OK;
}

KVXPolyCompactSurfaceVertexConstLine* KVXPolyCompactSurfaceVertexConstLine::New(KVXIPolySurface* iSurface,
                                                                                const std::vector<int>& iVertices) {
  if (!iSurface) return nullptr;
  try {
    auto* line = new KVXPolyCompactSurfaceVertexConstLine(iSurface, 0);
    // The vertices are assigned directly because SetVertex can neither lengthen the line nor write
    // once _const is set.
    line->_vertices = iVertices;
    line->_const = true;
    return line;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
