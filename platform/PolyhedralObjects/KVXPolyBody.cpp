#include "KVXPolyBody.h"

#include <new>
#include <vector>

struct KVXPolyBody::Storage {
  std::vector<KVXPolyVertex*> vertices;
  std::vector<KVXPolyEdge*> edges;
  std::vector<KVXPolyFace*> faces;
};

namespace {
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
