#include "KVXPolyPolygon2D.h"

#include <new>

#include "KVXResult.h"

KVXPolyPolygon2D::KVXPolyPolygon2D() = default;
KVXPolyPolygon2D::~KVXPolyPolygon2D() = default;

long KVXPolyPolygon2D::AddVertex(const KVXMathPoint2D& iPoint, KVXPolyVertex2D*& oVertex) {
  oVertex = nullptr;
  try {
    _vertices.push_back(std::unique_ptr<KVXPolyVertex2D>(new KVXPolyVertex2D(iPoint, GetNbVertices() + 1)));
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  oVertex = _vertices.back().get();
  return KVX_S_OK;
}

long KVXPolyPolygon2D::AddFace(const KVXRawCollPV& iVertices, KVXPolyFace2D*& oFace) {
  oFace = nullptr;
  if (iVertices.Size() < 3) return KVX_E_INVALIDARG;
  for (void* p : iVertices) {
    auto* v = static_cast<KVXPolyVertex2D*>(p);
    if (!v || GetVertex(v->_index) != v) return KVX_E_INVALIDARG;
  }
  try {
    auto face = std::make_unique<KVXPolyFace2D>();
    face->_vertices.reserve(static_cast<std::size_t>(iVertices.Size()));
    for (void* p : iVertices) face->_vertices.push_back(static_cast<KVXPolyVertex2D*>(p));
    face->_slot = GetFaceSlotCount();
    _faces.push_back(std::move(face));
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  ++_nbFaces;
  oFace = _faces.back().get();
  return KVX_S_OK;
}

long KVXPolyPolygon2D::RemoveFace(KVXPolyFace2D* iFace) {
  if (!iFace || iFace->_removed || GetFaceSlot(iFace->_slot) != iFace) return KVX_E_INVALIDARG;
  iFace->_removed = true;
  --_nbFaces;
  return KVX_S_OK;
}

KVXPolyFace2D* KVXPolyPolygon2D::GetFaceSlot(int i) const {
  if (i < 0 || i >= GetFaceSlotCount()) return nullptr;
  KVXPolyFace2D* f = _faces[static_cast<std::size_t>(i)].get();
  return f->_removed ? nullptr : f;
}

KVXPolyFace2D* KVXPolyFaceIter2D::Next() {
  (void)_boundedOnly;
  while (_slot < _polygon->GetFaceSlotCount()) {
    KVXPolyFace2D* f = _polygon->GetFaceSlot(_slot++);
    if (f) return f;
  }
  return nullptr;
}
