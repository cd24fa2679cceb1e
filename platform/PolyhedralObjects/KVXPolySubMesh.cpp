/*
 * Copies chosen triangles of a parent mesh into this one while keeping number maps in both
 * directions. AddParentTriangle passes each corner through GetOwnVertex, which makes a vertex the
 * first time a parent vertex is met and returns the same one afterwards, so neighbouring triangles
 * stay joined. In the maps 0 means none, which works because valid numbers start at 1.
 */
#include "KVXPolySubMesh.h"

#include <algorithm>
#include <new>

KVXPolySubMesh::KVXPolySubMesh(KVXIPolyMesh& iParent) : _parent(&iParent) { _parent->AddRef(); }

KVXPolySubMesh::~KVXPolySubMesh() { _parent->Release(); }

KVXPolySubMesh* KVXPolySubMesh::New(KVXIPolyMesh& iParent) { return new (std::nothrow) KVXPolySubMesh(iParent); }

KVXResult KVXPolySubMesh::GetOwnVertex(int iParentVertex, int& oVertex) {
  if (iParentVertex <= 0) return KVX_E_INVALIDARG;
  const auto slot = static_cast<std::size_t>(iParentVertex);
  if (slot >= _vertexOfParent.size()) {
    // Grows straight to the parent's largest index rather than slot by slot: for slot 5 and a
    // largest index of 100 the table gets 101 entries, entry 0 being unused.
    const int max = _parent->GetMaxVertexIndex();
    _vertexOfParent.resize(std::max(slot, static_cast<std::size_t>(max > 0 ? max : 0)) + 1, 0);
  }
  if (_vertexOfParent[slot]) {
    oVertex = _vertexOfParent[slot];
    return KVX_S_OK;
  }
  KVXMathPoint position;
  KVXResult r = _parent->GetVertexPosition(iParentVertex, position);
  if (r < 0) return r;
  r = AddVertex(position, oVertex);
  if (r < 0) return r;
  // Recorded only once the vertex exists, so a failed call leaves the slot at 0 and can be
  // repeated.
  _vertexOfParent[slot] = oVertex;
  if (static_cast<std::size_t>(oVertex) >= _parentVertices.size())
    _parentVertices.resize(static_cast<std::size_t>(oVertex) + 1, 0);
  _parentVertices[static_cast<std::size_t>(oVertex)] = iParentVertex;
  return KVX_S_OK;
}

KVXResult KVXPolySubMesh::AddParentTriangle(int iParentTriangle) {
  if (!_parent->IsTriangle(iParentTriangle)) return KVX_E_INVALIDARG;
  if (_triangleOfParent.Contains(iParentTriangle)) return KVX_S_FALSE;
  int v[3];
  KVXResult r = _parent->GetTriangle(iParentTriangle, v);
  if (r < 0) return r;
  int own[3];
  // Corners keep the parent's order, and with it the orientation. If a later step fails, the
  // vertices already made stay in the maps and a repeated call reuses them.
  for (int k = 0; k < 3; ++k) {
    r = GetOwnVertex(v[k], own[k]);
    if (r < 0) return r;
  }
  int triangle = 0;
  r = AddTriangleWithTag(own[0], own[1], own[2], _parent->GetTriangleTag(iParentTriangle), triangle);
  if (r < 0) return r;
  _triangleOfParent.Insert(iParentTriangle, triangle);
  if (static_cast<std::size_t>(triangle) >= _parentTriangles.size())
    _parentTriangles.resize(static_cast<std::size_t>(triangle) + 1, 0);
  _parentTriangles[static_cast<std::size_t>(triangle)] = iParentTriangle;
  return KVX_S_OK;
}

int KVXPolySubMesh::GetParentTriangle(int iTriangle) const {
  // Own numbers beyond the array were never recorded here; gaps inside it were filled with 0, so
  // both cases answer 0.
  if (iTriangle <= 0 || static_cast<std::size_t>(iTriangle) >= _parentTriangles.size()) return 0;
  return _parentTriangles[static_cast<std::size_t>(iTriangle)];
}

int KVXPolySubMesh::GetParentVertex(int iVertex) const {
  if (iVertex <= 0 || static_cast<std::size_t>(iVertex) >= _parentVertices.size()) return 0;
  return _parentVertices[static_cast<std::size_t>(iVertex)];
}
