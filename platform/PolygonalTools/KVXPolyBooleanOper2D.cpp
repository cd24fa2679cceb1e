/*
 * Feeds vertices and bars into a caller's polygon, then resolves them into faces and remembers the
 * face on the left of each directed bar. Set comes first: without a polygon, AddVertex, AddBar and
 * Run refuse to work. Set and Run both empty the face map, which Run then fills and GetFace reads,
 * so faces are to be asked for after the last Run.
 */
#include "KVXPolyBooleanOper2D.h"

#include <new>
#include <vector>

#include "KVXResult.h"
#include "internal/KVXPolyArrangement2D.h"

using KVXPolyArrangement2D::HalfEdgeKey;

KVXPolyBooleanOper2D::KVXPolyBooleanOper2D(const KVXPolyExactArithmetic& iArithmetic, void*, void*)
    : _arithmetic(&iArithmetic), _faces(std::make_unique<KVXPolyArrangement2D::FaceMap>()) {}

KVXPolyBooleanOper2D::~KVXPolyBooleanOper2D() {
  // The polygon is used here although it is not owned, so it must outlive the operator when Set
  // was given an observer.
  if (_polygon && _observer) _polygon->UnregisterObserver(_observer);
}

long KVXPolyBooleanOper2D::Set(KVXPolyPolygon2D* iPolygon, int iOperand, KVXPolyPolygonObserver2D* iObserver) {
  if (!iPolygon || iOperand != 0) return KVX_E_INVALIDARG;
  if (_polygon && _observer) _polygon->UnregisterObserver(_observer);
  _polygon = iPolygon;
  _observer = nullptr;
  _faces->RemoveAll();
  if (iObserver) {
    const long rc = _polygon->RegisterObserver(iObserver);
    if (rc < 0) return rc;
    // Kept only once registration succeeded, so a refused observer is not unregistered later.
    _observer = iObserver;
  }
  return KVX_S_OK;
}

long KVXPolyBooleanOper2D::AddVertex(int iOperand, const KVXMathPoint2D& iPoint, KVXPolyVertex2D*& oVertex) {
  oVertex = nullptr;
  if (!_polygon) return KVX_E_FAIL;
  if (iOperand != 0) return KVX_E_INVALIDARG;
  return _polygon->AddVertex(iPoint, oVertex);
}

long KVXPolyBooleanOper2D::AddBar(int iOperand, KVXPolyVertex2D* iStart, KVXPolyVertex2D* iEnd, KVXPolyBar2D*& oBar,
                                  int iKind) {
  oBar = nullptr;
  if (!_polygon) return KVX_E_FAIL;
  if (iOperand != 0) return KVX_E_INVALIDARG;
  return _polygon->AddBar(iStart, iEnd, oBar, iKind);
}

long KVXPolyBooleanOper2D::Run(int iOperation, KVXPolyPolygonObserver2D* iObserver) {
  if (iOperation != Resolve && iOperation != MergeRegions) return KVX_E_INVALIDARG;
  if (!_polygon) return KVX_E_FAIL;
  _faces->RemoveAll();
  // A refused observer does not stop the run; the flag only keeps the end from unregistering it.
  const bool registered = iObserver && _polygon->RegisterObserver(iObserver) >= 0;
  long rc = KVXPolyArrangement2D::Resolve(*_polygon, *_arithmetic, true);
  if (rc >= 0) rc = KVXPolyArrangement2D::BuildFaces(*_polygon, *_arithmetic, *_faces);
  if (rc >= 0 && iOperation == MergeRegions) {
    try {
      // Bars are collected first and removed after the walk, so the iterator and the face map stay
      // valid while bars are tested.
      std::vector<KVXPolyBar2D*> merged;
      KVXPolyBarIter2D it(*_polygon);
      for (KVXPolyBar2D* b = it.Next(); b; b = it.Next()) {
        if (b->GetKind() != 1) continue;
        const int s = KVXPolyPolygon2D::GetVertexIndex(b->GetStartVertex());
        const int e = KVXPolyPolygon2D::GetVertexIndex(b->GetEndVertex());
        const KVXPolyFace2D* left = GetFace(s, e);
        const KVXPolyFace2D* right = GetFace(e, s);
        if (left && right && !KVXPolyPolygon2D::IsHoleFace(left) && !KVXPolyPolygon2D::IsHoleFace(right))
          merged.push_back(b);
      }
      for (KVXPolyBar2D* b : merged) _polygon->RemoveBar(b);
      if (!merged.empty()) rc = KVXPolyArrangement2D::BuildFaces(*_polygon, *_arithmetic, *_faces);
    } catch (const std::bad_alloc&) {
      rc = KVX_E_OUTOFMEMORY;
    }
  }
  // Errors are carried in rc instead of returned early, so this is reached after a failed step
  // too.
  if (registered) _polygon->UnregisterObserver(iObserver);
  return rc;
}

KVXPolyFace2D* KVXPolyBooleanOper2D::GetFace(int iStart, int iEnd) const {
  KVXPolyFace2D* const* f = _faces->Locate(HalfEdgeKey(iStart, iEnd));
  return f ? *f : nullptr;
}
