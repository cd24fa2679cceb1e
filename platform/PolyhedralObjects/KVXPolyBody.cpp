/*
 * Makes and owns the faces, edges and vertices of a body, and records on the meshes of the faces
 * which cell a mesh position belongs to. Plain cells come from one allocation helper that also
 * files them in the body's storage. The face edits build on these: they check that face and
 * surface belong together, then write sides and neighbours on the edge and cell marks on the mesh.
 * An edge needs a first side, such as MakeFaceEdge gives it, before FaceAddEdge can add the side
 * of another face.
 */
#include "KVXPolyBody.h"

#include <new>
#include <vector>

#include "KVXPolyCompactMesh.h"
#include "KVXPolySurfaceVertex.h"

struct KVXPolyBody::Storage {
  std::vector<KVXPolyVertex*> vertices;
  std::vector<KVXPolyEdge*> edges;
  std::vector<KVXPolyFace*> faces;
  KVXPolyBodyDefaultAttributes attributes;
};

namespace {
// Turns a number from 1 into a vector index: with three cells, 3 reads slot 2, while 0 and 4 give
// null.
template <class T>
T* CellAt(const std::vector<T*>& iCells, int iIndex) {
  return iIndex >= 1 && iIndex <= static_cast<int>(iCells.size()) ? iCells[static_cast<std::size_t>(iIndex - 1)] : nullptr;
}

// Room first, so that the cell made next is never lost to a failed push.
template <class T, class Make>
KVXResult AddCell(std::vector<T*>& ioCells, T*& oCell, Make&& iMake) {
  oCell = nullptr;
  try {
    ioCells.reserve(ioCells.size() + 1);
    oCell = iMake();
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  // The slot reserved above means this push cannot reallocate, so it can stand outside the try
  // block.
  ioCells.push_back(oCell);
  return KVX_S_OK;
}
}  // namespace

KVXPolyBody::KVXPolyBody() : _s(std::make_unique<Storage>()) {}

KVXPolyBody::~KVXPolyBody() {
  for (KVXPolyFace* f : _s->faces) delete f;
  for (KVXPolyEdge* e : _s->edges) delete e;
  for (KVXPolyVertex* v : _s->vertices) delete v;
}

KVXPolyBody* KVXPolyBody::NewNative() {
  try {
    return new KVXPolyBody();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

KVXResult KVXPolyBody::MakeFace(KVXIPolySurface* iSurface, KVXPolyFace*& oFace) {
  return AddCell(_s->faces, oFace, [&] { return new KVXPolyFace(this, iSurface); });
}

KVXResult KVXPolyBody::MakeEdge(KVXPolyEdge*& oEdge) {
  return AddCell(_s->edges, oEdge, [&] { return new KVXPolyEdge(this); });
}

KVXResult KVXPolyBody::MakeVertex(KVXPolyVertex*& oVertex) {
  return AddCell(_s->vertices, oVertex, [&] { return new KVXPolyVertex(this); });
}

int KVXPolyBody::GetNbCells(int iDimension) const {
  switch (iDimension) {
    case 0: return static_cast<int>(_s->vertices.size());
    case 1: return static_cast<int>(_s->edges.size());
    case 2: return static_cast<int>(_s->faces.size());
    default: return 0;
  }
}

KVXPolyFace* KVXPolyBody::GetFace(int iIndex) const { return CellAt(_s->faces, iIndex); }
KVXPolyEdge* KVXPolyBody::GetEdge(int iIndex) const { return CellAt(_s->edges, iIndex); }
KVXPolyVertex* KVXPolyBody::GetVertex(int iIndex) const { return CellAt(_s->vertices, iIndex); }

KVXPolyBodyAttributes* KVXPolyBody::GetAttributes() const { return &_s->attributes; }

namespace {

// Null both for a face without a surface and for a surface of another kind; callers take null as
// nothing to mark.
KVXPolyCompactMesh* CompactMeshOf(const KVXPolyFace* iFace) {
  return iFace ? dynamic_cast<KVXPolyCompactMesh*>(iFace->GetSurface()) : nullptr;
}

// Compares surface pointers, not contents. A face without a surface matches nothing, so edits
// through a surface vertex or line are refused on it.
bool IsOnFace(const KVXPolyFace* iFace, const KVXIPolySurface* iSurface) {
  return iFace && iSurface && iFace->GetSurface() == iSurface;
}

// Marks the inner positions of a line as lying on the edge.
void MarkEdgeVertices(const KVXPolyFace* iFace, const std::vector<int>& iVertices, KVXPolyEdge* iEdge) {
  KVXPolyCompactMesh* mesh = CompactMeshOf(iFace);
  if (!mesh) return;
  // The two ends are skipped, as they are the places of vertex cells: for positions 7, 3, 9, 5
  // only 3 and 9 get the edge. Testing k + 1 against the size, rather than k against size - 1,
  // keeps an empty list from wrapping round.
  for (std::size_t k = 1; k + 1 < iVertices.size(); ++k) mesh->SetVertexCell(iVertices[k], iEdge);
}

}  // namespace

KVXResult KVXPolyBody::MakeFaceVertex(KVXPolyFace* iFace, const KVXPolySurfaceVertex* iSurfaceVertex,
                                      KVXPolyVertex*& oVertex) {
  oVertex = nullptr;
  if (!iFace || iFace->GetBody() != this || !iSurfaceVertex || !IsOnFace(iFace, iSurfaceVertex->GetSurface()))
    return KVX_E_INVALIDARG;
  KVXPolyVertex* vertex = nullptr;
  const KVXResult made = MakeVertex(vertex);
  if (made < 0) return made;
  // Handed over before the mesh is marked, so the caller still gets the cell, already owned by the
  // body, when the marking fails.
  oVertex = vertex;
  return FaceAddVertex(iFace, vertex, iSurfaceVertex);
}

KVXResult KVXPolyBody::FaceAddVertex(KVXPolyFace* iFace, KVXPolyVertex* iVertex,
                                     const KVXPolySurfaceVertex* iSurfaceVertex) {
  if (!iFace || iFace->GetBody() != this || !iVertex || iVertex->GetBody() != this || !iSurfaceVertex ||
      !IsOnFace(iFace, iSurfaceVertex->GetSurface()))
    return KVX_E_INVALIDARG;
  if (KVXPolyCompactMesh* mesh = CompactMeshOf(iFace)) return mesh->SetVertexCell(iSurfaceVertex->GetVertex(), iVertex);
  return KVX_S_OK;
}

KVXResult KVXPolyBody::MakeFaceEdge(KVXPolyFace* iFace, KVXPolyVertex* iStart, KVXPolyEdge* iPrevious,
                                    KVXPolyVertex* iEnd, KVXPolyEdge* iNext,
                                    const KVXPolyCompactSurfaceVertexLine* iLine, KVXPolyEdge*& oEdge) {
  oEdge = nullptr;
  if (!iFace || iFace->GetBody() != this || !iStart || !iEnd || !iLine || !IsOnFace(iFace, iLine->GetSurface()) ||
      iLine->GetNbPositions() < 2)
    return KVX_E_INVALIDARG;
  KVXPolyEdge* edge = nullptr;
  const KVXResult made = MakeEdge(edge);
  if (made < 0) return made;
  try {
    edge->AddSide(iFace, iLine->GetVertices(), iLine->IsConst());
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  edge->SetEndVertices(iStart, iEnd);
  // The edge is new, so side 1 is the one just added.
  edge->GetSide(1)->SetNeighbourEdges(iPrevious, iNext);
  MarkEdgeVertices(iFace, iLine->GetVertices(), edge);
  oEdge = edge;
  return KVX_S_OK;
}

KVXResult KVXPolyBody::FaceAddEdge(KVXPolyFace* iFace, KVXPolyEdge* iPrevious, KVXPolyEdge* iEdge,
                                   KVXPolyEdge* iNext, const KVXPolyCompactSurfaceVertexLine* iLine) {
  if (!iFace || iFace->GetBody() != this || !iEdge || iEdge->GetBody() != this || !iLine ||
      !IsOnFace(iFace, iLine->GetSurface()) || iEdge->GetNbSides() < 1 ||
      iEdge->GetSide(1)->GetNbPositions() != iLine->GetNbPositions())
    return KVX_E_INVALIDARG;
  std::vector<int> vertices(iLine->GetVertices().rbegin(), iLine->GetVertices().rend());
  try {
    iEdge->AddSide(iFace, vertices, iLine->IsConst());
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  // The new side is the last one. Its list was turned round, so what follows the edge along the
  // face's border precedes it along the stored side; hence the swapped neighbours.
  iEdge->GetSide(iEdge->GetNbSides())->SetNeighbourEdges(iNext, iPrevious);
  MarkEdgeVertices(iFace, vertices, iEdge);
  return KVX_S_OK;
}
