/*
 * Measures how much edge collapses change the area of each face mesh and refuses those that would
 * change it too much. A hash table keyed by mesh pointer holds one heap-allocated record per mesh,
 * which Init creates with the area of the whole mesh. Around a collapse the order is
 * IsCollapseAcceptable, BeforeCollapse, the collapse itself, then AfterCollapse, whose result
 * feeds the drift that the next acceptance test reads. The overloads taking an edge translate the
 * vertices to every listed side through GatherEdgeVertices and run the single-mesh version there.
 */
#include "KVXPolyDecimationAreaObserver.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "KVXIPolySurfaceIterators.h"

namespace {

double TriangleArea(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c) {
  // Half the length of the cross product of two sides: for (0,0,0), (3,0,0), (0,4,0) the product
  // has length 12, so the area is 6. Collinear or coincident corners give 0.
  return 0.5 * (b - a).Cross(c - a).Norm();
}

double TriangleArea(const KVXIPolyMesh* iMesh, int iTriangle) {
  KVXMathPoint p[3];
  if (iMesh->GetTrianglePositions(iTriangle, p) != KVX_S_OK) return 0.0;
  return TriangleArea(p[0], p[1], p[2]);
}

// The triangles around a and b, each once.
void TrianglesAroundBar(const KVXIPolyMesh* iMesh, int a, int b, KVXRawCollint& oTriangles) {
  // The triangles that hold both a and b come back from both queries, so the joined list is sorted
  // and stripped of duplicates: 4, 7, 9 and 7, 9, 12 become 4, 7, 9, 12. Without this their area
  // would count twice.
  KVXRawCollint aroundB;
  if (iMesh->GetTrianglesAroundVertex(a, oTriangles) != KVX_S_OK) oTriangles.RemoveAll();
  if (iMesh->GetTrianglesAroundVertex(b, aroundB) == KVX_S_OK) oTriangles.Append(aroundB);
  // The list is indexed from 1, so its first element is [1]; an empty list has no element to point
  // at.
  int* first = oTriangles.Size() > 0 ? &oTriangles[1] : nullptr;
  if (!first) return;
  std::sort(first, first + oTriangles.Size());
  oTriangles.Size(static_cast<int>(std::unique(first, first + oTriangles.Size()) - first));
}

double SumOfAreas(const KVXIPolyMesh* iMesh, const KVXRawCollint& iTriangles) {
  double sum = 0.0;
  for (int i = 1; i <= iTriangles.Size(); ++i) sum += TriangleArea(iMesh, iTriangles[i]);
  return sum;
}

}  // namespace

KVXPolyDecimationAreaObserver::KVXPolyDecimationAreaObserver() = default;

// The table stores bare pointers to records this object owns, so they are deleted while the table
// can still list them.
KVXPolyDecimationAreaObserver::~KVXPolyDecimationAreaObserver() {
  if (!_table) return;
  for (auto& entry : *_table) delete entry.second;
  _table->RemoveAll();
  delete _table;
}

KVXResult KVXPolyDecimationAreaObserver::Init(KVXPolyBody* iBody) {
  _body = iBody;
  // The table survives from one Init to the next, which is why records of earlier bodies stay
  // available.
  if (!_table) _table = new (std::nothrow) KVXHTable_K_D<const KVXIPolyMesh*, AreaRecord*>(0);
  if (!_body || !_table) return KVX_E_FAIL;
  const int nbFaces = _body->GetNbFaces();
  for (int f = 1; f <= nbFaces; ++f) {
    const KVXPolyFace* face = _body->GetFace(f);
    KVXIPolySurface* surface = face ? face->GetSurface() : nullptr;
    const KVXIPolyMesh* mesh = surface ? surface->CastToPolyMesh() : nullptr;
    // A mesh skipped here gets no record in this pass; unless an earlier Init gave it one, later
    // collapses on it are refused.
    if (!mesh || mesh->GetNbTriangles() <= 0) continue;
    KVXIPolyMeshTriangleIterator* it = mesh->GetTriangleIterator();
    if (!it) continue;
    double area = 0.0;
    for (it->Begin(); !it->End(); ++*it) area += TriangleArea(mesh, it->Get());
    it->Release();

    // A mesh met before, in this body or an earlier one, reuses its record, so the table never
    // holds two for one mesh.
    AreaRecord* record = FindRecord(mesh);
    if (!record) {
      record = new (std::nothrow) AreaRecord();
      if (!record) return KVX_E_FAIL;
      try {
        _table->Insert(mesh, record);
      } catch (const std::bad_alloc&) {
        // The insertion failed, so the table does not own the record yet and it must be freed
        // here. Faces registered before this one keep theirs.
        delete record;
        return KVX_E_FAIL;
      }
    }
    record->drift = 0.0;
    record->referenceArea = area;
  }
  return KVX_S_OK;
}

KVXPolyDecimationAreaObserver::AreaRecord* KVXPolyDecimationAreaObserver::FindRecord(
    const KVXIPolyMesh* iMesh) const {
  if (!_table || !iMesh) return nullptr;
  // Locate gives the address of the stored pointer, hence the second dereference.
  AreaRecord* const* found = _table->Locate(iMesh);
  return found ? *found : nullptr;
}

const KVXPolyDecimationAreaObserver::AreaRecord* KVXPolyDecimationAreaObserver::GetRecord(
    const KVXIPolyMesh* iMesh) const {
  return FindRecord(iMesh);
}

double KVXPolyDecimationAreaObserver::AreaChange(const KVXIPolyMesh* iMesh, int iV1, int iV2,
                                                 const KVXMathPoint& iPoint) const {
  if (!iMesh) return 0.0;
  KVXRawCollint triangles;
  TrianglesAroundBar(iMesh, iV1, iV2, triangles);
  double before = 0.0, after = 0.0;
  for (int i = 1; i <= triangles.Size(); ++i) {
    int v[3];
    if (iMesh->GetTriangle(triangles[i], v) != KVX_S_OK) continue;
    // The old area counts even when the triangle is about to vanish, so a vanishing triangle
    // lowers the result by its whole area.
    before += TriangleArea(iMesh, triangles[i]);
    int moved = 0;
    KVXMathPoint p[3];
    bool readable = true;
    for (int k = 0; k < 3; ++k) {
      if (v[k] == iV1 || v[k] == iV2) {
        p[k] = iPoint;
        ++moved;
      } else if (iMesh->GetVertexPosition(v[k], p[k]) != KVX_S_OK) {
        readable = false;
      }
    }
    // With two corners on iPoint the triangle has collapsed to a segment and adds nothing. For
    // example, a vanishing triangle of area 2 and a neighbour growing from 3 to 4 give 4 - 5 = -1.
    if (readable && moved < 2) after += TriangleArea(p[0], p[1], p[2]);
  }
  return after - before;
}

bool KVXPolyDecimationAreaObserver::IsCollapseAcceptable(const KVXIPolyMesh* iMesh, int iV1, int iV2,
                                                         const KVXMathPoint& iPoint) const {
  const AreaRecord* record = FindRecord(iMesh);
  if (!record || record->referenceArea == 0.0) return false;
  // Written so that a NaN ratio refuses.
  const double ratio = (AreaChange(iMesh, iV1, iV2, iPoint) + record->drift) / record->referenceArea;
  // The bound is strict and applies to the signed total, so opposite changes cancel: with a
  // reference area of 100 and a drift of 6, a change of 3 gives 0.09 and passes, a change of 5
  // gives 0.11 and is refused, and a change of -8 gives -0.02 and passes.
  return std::fabs(ratio) < 0.1;
}

bool KVXPolyDecimationAreaObserver::IsCollapseAcceptable(const KVXIPolyMesh* iMesh, int iV1, int iV2,
                                                         const KVXMathPoint& iPoint,
                                                         const KVXPolyEdge* iEdge) const {
  if (!iEdge) return IsCollapseAcceptable(iMesh, iV1, iV2, iPoint);
  KVXRawCollPV meshes, meshesB;
  KVXRawCollint firsts, seconds;
  GatherEdgeVertices(iMesh, iV1, iEdge, meshes, firsts);
  GatherEdgeVertices(iMesh, iV2, iEdge, meshesB, seconds);
  // The results of the two gatherings are not tested because a failed one leaves its lists empty.
  // If only one vertex has a position on the edge, the lengths differ and the collapse is refused.
  // The list meshesB needs no check: which sides are listed depends on the edge alone.
  if (meshes.Size() != firsts.Size() || meshes.Size() != seconds.Size()) return false;
  for (int i = 1; i <= meshes.Size(); ++i) {
    const KVXIPolyMesh* mesh = static_cast<const KVXIPolyMesh*>(meshes[i]);
    if (!mesh || !IsCollapseAcceptable(mesh, firsts[i], seconds[i], iPoint)) return false;
  }
  return true;
}

KVXResult KVXPolyDecimationAreaObserver::BeforeCollapse(const KVXIPolyMesh* iMesh, int iV1, int iV2) {
  AreaRecord* record = FindRecord(iMesh);
  if (!record) return KVX_E_FAIL;
  KVXRawCollint triangles;
  TrianglesAroundBar(iMesh, iV1, iV2, triangles);
  // Must run while both vertices still have their triangles; AfterCollapse subtracts this value.
  record->areaBefore = SumOfAreas(iMesh, triangles);
  return KVX_S_OK;
}

KVXResult KVXPolyDecimationAreaObserver::BeforeCollapse(const KVXIPolyMesh* iMesh, int iV1, int iV2,
                                                        const KVXPolyEdge* iEdge) {
  if (!iEdge) return BeforeCollapse(iMesh, iV1, iV2);
  KVXRawCollPV meshes, meshesB;
  KVXRawCollint firsts, seconds;
  GatherEdgeVertices(iMesh, iV1, iEdge, meshes, firsts);
  GatherEdgeVertices(iMesh, iV2, iEdge, meshesB, seconds);
  if (meshes.Size() != firsts.Size() || meshes.Size() != seconds.Size()) return KVX_E_FAIL;
  // Stops at the first failure; sides already handled keep their new areaBefore.
  for (int i = 1; i <= meshes.Size(); ++i) {
    const KVXIPolyMesh* mesh = static_cast<const KVXIPolyMesh*>(meshes[i]);
    const KVXResult r = mesh ? BeforeCollapse(mesh, firsts[i], seconds[i]) : KVX_E_FAIL;
    if (r != KVX_S_OK) return r;
  }
  return KVX_S_OK;
}

KVXResult KVXPolyDecimationAreaObserver::AfterCollapse(const KVXIPolyMesh* iMesh, int iKept) {
  AreaRecord* record = FindRecord(iMesh);
  if (!record) return KVX_E_FAIL;
  KVXRawCollint triangles;
  // A failed query counts as no triangles, so the whole areaBefore is then taken off the drift.
  if (iMesh->GetTrianglesAroundVertex(iKept, triangles) != KVX_S_OK) triangles.RemoveAll();
  record->areaAfter = SumOfAreas(iMesh, triangles);
  // Each call adds a difference against the latest areaBefore, so it needs its own BeforeCollapse:
  // 12 before and 11.5 after move the drift by -0.5, and a repeated call would move it again.
  record->drift += record->areaAfter - record->areaBefore;
  return KVX_S_OK;
}

KVXResult KVXPolyDecimationAreaObserver::AfterCollapse(const KVXIPolyMesh* iMesh, int iKept,
                                                       const KVXPolyEdge* iEdge) {
  if (!iEdge) return AfterCollapse(iMesh, iKept);
  KVXRawCollPV meshes;
  KVXRawCollint kept;
  // The position is looked up afresh, so iKept must be the vertex the edge's sides hold after the
  // collapse.
  GatherEdgeVertices(iMesh, iKept, iEdge, meshes, kept);
  if (meshes.Size() != kept.Size()) return KVX_E_FAIL;
  for (int i = 1; i <= meshes.Size(); ++i) {
    const KVXIPolyMesh* mesh = static_cast<const KVXIPolyMesh*>(meshes[i]);
    const KVXResult r = mesh ? AfterCollapse(mesh, kept[i]) : KVX_E_FAIL;
    if (r != KVX_S_OK) return r;
  }
  return KVX_S_OK;
}

KVXResult KVXPolyDecimationAreaObserver::GatherEdgeVertices(const KVXIPolyMesh* iMesh, int iVertex,
                                                            const KVXPolyEdge* iEdge, KVXRawCollPV& oMeshes,
                                                            KVXRawCollint& oVertices) const {
  oMeshes.RemoveAll(KVXCollec::FreeAllocation);
  oVertices.RemoveAll(KVXCollec::FreeAllocation);
  if (!iEdge || iEdge->GetNbSides() == 0) return KVX_E_FAIL;
  // Positions count from 1, so 0 means not found. The same position on each side names the
  // matching vertex: if vertex 17 is third on the side of iMesh, the third vertex of every other
  // listed side is taken, whatever its index there.
  int position = 0;
  for (int s = 1; s <= iEdge->GetNbSides(); ++s) {
    const KVXPolyEdgeSide* side = iEdge->GetSide(s);
    if (!side->IsOnMesh(iMesh)) continue;
    for (int k = 1; k <= side->GetNbPositions(); ++k)
      if (side->GetVertex(k) == iVertex) position = k;
  }
  if (position == 0) return KVX_E_FAIL;
  for (int s = 1; s <= iEdge->GetNbSides(); ++s) {
    const KVXPolyEdgeSide* side = iEdge->GetSide(s);
    if (!side->HasVertexLine()) continue;
    // The mesh is appended before the position is tested, so a line that is too short makes the
    // lists unequal, which the callers detect by comparing sizes.
    oMeshes.Append(side->GetSurface()->CastToPolyMesh());
    if (position <= side->GetNbPositions()) oVertices.Append(side->GetVertex(position));
  }
  return KVX_S_OK;
}
