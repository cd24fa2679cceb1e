/*
 * Builds the working model for cutting the operands along their segments, and edits it one point
 * or segment at a time. BuildModel has to run first, because the edits give up without a map. A
 * new point goes into the segment set, then the map, then the triangle manager of its operand, and
 * SplitSegment replaces a segment in the set before the managers follow. Before points are merged
 * or a segment is collapsed, GetFeasibleBox works out how far a map point may move without leaving
 * the bars and triangles it lies on.
 */
#include "KVXPolyBooleanTriangulator.h"

#include <algorithm>

#include "KVXFatalError.h"
#include "KVXGMQOutput.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXPolyRegularizeOper2D.h"
#include "KVXPolyTriangulateOper2D.h"

namespace {

// The operand if its mesh is the segment set's mesh of that index.
const KVXPolyGriddedMeshAndBars* Matching(const KVXPolyGriddedMeshAndBars* iOperand,
                                          const KVXPolyBooleanSegments2* iSegments, int iIndex) {
  // The meshes are compared by address, so an equal copy does not match. The null result makes the
  // operand absent for the whole run.
  if (!iOperand || !iSegments || !iOperand->GetMesh() || iSegments->GetMesh(iIndex) != iOperand->GetMesh())
    return nullptr;
  return iOperand;
}

}  // namespace

KVXPolyBooleanTriangulator::KVXPolyBooleanTriangulator(const KVXPolyGriddedMeshAndBars* iOperand0,
                                                       KVXBucketsOfInt* iSides0,
                                                       const KVXPolyGriddedMeshAndBars* iOperand1,
                                                       KVXBucketsOfInt* iSides1, KVXPolyBooleanSegments2* iSegments,
                                                       KVXPolyMeshPartitionOper* iPartition,
                                                       const KVXPolyExactArithmetic& iArithmetic)
    : _arithmetic(&iArithmetic),
      _operand0(nullptr),
      _operand1(nullptr),
      _segments(iSegments),
      _tools(iArithmetic, nullptr, nullptr),
      _partition(iPartition) {
  const KVXPolyGriddedMeshAndBars* given[2] = {iOperand0, iOperand1};
  KVXBucketsOfInt* sides[2] = {iSides0, iSides1};
  for (int k = 0; k < 2; ++k) {
    _writable[k] = Matching(given[k], iSegments, k);
    // An absent operand gets neither view nor side table, so later code has only to test for null.
    if (!_writable[k]) continue;
    _views[k] = std::make_unique<KVXPolyGriddedMeshAndBarsConst>(*_writable[k]);
    _sides[k] = sides[k];
  }
  _operand0 = _views[0].get();
  _operand1 = _views[1].get();
  // The tools were first set up without operands, since the views they need are made in this body.
  _tools = KVXPolyBooleanTools(iArithmetic, _views[0].get(), _views[1].get());
  MakePlanarOperators();
}

// The regularizer is lent to the triangulation operator as a plain pointer, so whoever replaces it
// must set it there again.
void KVXPolyBooleanTriangulator::MakePlanarOperators() {
  _triangulate2D = std::make_unique<KVXPolyTriangulateOper2D>(*_arithmetic);
  _regularize2D = std::make_unique<KVXPolyRegularizeOper2D>(*_arithmetic);
  _triangulate2D->SetRegularizeOperator(_regularize2D.get());
  _triangulate2D->IgnoreFreeVertices(1);
}

KVXPolyBooleanTriangulator::KVXPolyBooleanTriangulator(const KVXPolyExactArithmetic& iArithmetic,
                                                       const KVXPolyGriddedMeshAndBarsConst* iOperand0,
                                                       const KVXPolyGriddedMeshAndBarsConst* iOperand1,
                                                       KVXPolyBooleanSegments2* iSegments)
    : _arithmetic(&iArithmetic),
      _operand0(iOperand0),
      _operand1(iOperand1),
      _segments(iSegments),
      _tools(iArithmetic, nullptr, nullptr) {
  MakePlanarOperators();
}

KVXRawCollint* KVXPolyBooleanTriangulator::GetNewTriangles(int iMesh, int iSide) {
  if ((iMesh != 0 && iMesh != 1) || (iSide != 1 && iSide != -1)) return nullptr;
  // Side -1 is stored at index 0 and side +1 at index 1.
  return &_newTriangles[iMesh][iSide > 0 ? 1 : 0];
}

KVXRawCollint* KVXPolyBooleanTriangulator::GetNonManifoldBars(int iMesh) {
  if ((iMesh != 0 && iMesh != 1) || _nonManifoldBars[iMesh].Size() == 0) return nullptr;
  return &_nonManifoldBars[iMesh];
}

KVXPolyBooleanTriangulator::~KVXPolyBooleanTriangulator() {
  // The managers read the map while they go.
  for (auto& m : _managers) m.reset();
  _map.reset();
}

// Managers of an earlier model go before its map because they read it. The new map is then made
// first, since each manager is built on it.
KVXResult KVXPolyBooleanTriangulator::BuildModel() {
  if (!_segments) return KVX_E_FAIL;
  for (auto& m : _managers) m.reset();
  _map = std::make_unique<KVXPolyBooleanMap>(*_arithmetic, _operand0, _operand1, this, *_segments);
  if (!_map->IsValid()) return KVX_E_FAIL;
  for (int k = 0; k < 2; ++k) {
    // An absent operand leaves its manager null, which the edits below test before using it.
    if (!Operand(k) || !Operand(k)->GetMesh()) continue;
    _managers[k] = std::make_unique<KVXPolyBooleanTriangleManager>(Operand(k), _segments, _map.get());
    if (_managers[k]->GetFirstFailure() < 0) return KVX_E_FAIL;
  }
  return KVX_S_OK;
}

// Puts another mesh point of iMeshPoint's map point on bar (a, b). The two additions must stay
// paired and in this order, or the segment set and the map would number later points differently.
// Returns 0 without a model.
int KVXPolyBooleanTriangulator::AddBarPointLike(int iMeshPoint, int iMesh, int iVertexA, int iVertexB) {
  if (!_segments || !_map) return 0;
  const int p = _segments->AddBarPoint(iMesh, iVertexA, iVertexB);
  _map->AddMeshPointLike(iMeshPoint);
  if ((iMesh == 0 || iMesh == 1) && _managers[iMesh])
    _managers[iMesh]->AddBarPointToBarTriangles(p, iVertexA, iVertexB);
  return p;
}

// Works like AddBarPointLike, but the new point joins the map point of a vertex instead of that of
// another mesh point.
int KVXPolyBooleanTriangulator::AddVertexAsBarPoint(int iVertex, int iMesh, int iVertexA, int iVertexB) {
  if (!_segments || !_map) return 0;
  const int p = _segments->AddBarPoint(iMesh, iVertexA, iVertexB);
  _map->AddMeshPointAtVertex(iMesh, iVertex, 0);
  if ((iMesh == 0 || iMesh == 1) && _managers[iMesh])
    _managers[iMesh]->AddBarPointToBarTriangles(p, iVertexA, iVertexB);
  return p;
}

int KVXPolyBooleanTriangulator::AddTrianglePointLike(int iMeshPoint, int iMesh, int iTriangle) {
  if (!_segments || !_map) return 0;
  const int p = _segments->AddTrianglePoint(iMesh, iTriangle);
  _map->AddMeshPointLike(iMeshPoint);
  if ((iMesh == 0 || iMesh == 1) && _managers[iMesh]) _managers[iMesh]->AddTrianglePoint(iTriangle, p);
  return p;
}

// Makes a mesh point at the vertex and cuts the segment there in whichever directions it is held.
// The point is made before the lookup, so it exists even when no segment is found.
KVXResult KVXPolyBooleanTriangulator::AddVertexPointOnSegments(int iP1, int iP2, int iVertex) {
  if (!_segments || !_map) return 1;
  const int q = _segments->AddVertexPoint(_current, iVertex);
  _map->AddMeshPointAtVertex(_current, iVertex, 1);
  const bool forward = _segments->LocateSegment(iP1, iP2);
  const bool backward = _segments->LocateSegment(iP2, iP1);
  if (!forward && !backward) return 1;
  KVXResult rc = 1;
  // Each direction is a segment of its own, and splitting one leaves the other to be split
  // separately. Results 1 and 0 combine to 0, meaning that some split made a point.
  const KVXResult splits[2] = {forward ? SplitSegment(iP1, iP2, q) : 1, backward ? SplitSegment(iP2, iP1, q) : 1};
  for (KVXResult s : splits) {
    if (s < 0) return KVX_E_FAIL;
    if (s == 0) rc = 0;
  }
  return rc;
}

// Replaces (p1, p2) by (p1, s) and (s, p2), where s is q or another mesh point of q's map point
// that lies where the segment lies on both operands.
KVXResult KVXPolyBooleanTriangulator::SplitSegment(int iP1, int iP2, int iQ) {
  if (!_segments || !_map) return KVX_E_FAIL;
  if (!KVX_ASSERT_TEXT(_segments->LocateSegment(iP1, iP2), "_Segments->LocateSegment (iPoint0, iPoint1)"))
    return KVX_E_FAIL;
  const int m = _map->GetMapIndex(iQ);
  KVXResult rc = 1;
  int s = iQ;
  for (int k = 0; k < 2; ++k) {
    KVXPolyBooleanTriangleManager* manager = _managers[k].get();
    if (!manager) continue;
    KVXPolyBooleanTriangleManager* other = _managers[1 - k].get();
    int a = 0, b = 0, t = 0;
    // True means that q already fits this operand. Otherwise the call says where the segment runs:
    // bar (a, b), or triangle t when a is 0.
    if (manager->IsPointOnSegmentLocation(iP1, iP2, iQ, a, b, t)) continue;
    // q lies elsewhere on this operand: use or make a mesh point of q's map
    // point where the segment lies, agreeing with the other operand.
    auto agrees = [&](int x) {
      int oa = 0, ob = 0, ot = 0;
      return x != 0 && (!other || other->IsPointOnSegmentLocation(iP1, iP2, x, oa, ob, ot));
    };
    if (a != 0) {
      const int x = manager->FindMeshPointOnBarOrVertex(m, a, b);
      // An existing point is reused only if it also fits the other operand; otherwise correcting
      // one operand would break the other.
      if (agrees(x)) {
        s = x;
      } else {
        s = AddBarPointLike(iQ, k, a, b);
        rc = 0;
      }
    } else if (t != 0) {
      const int x = manager->FindMeshPointInTriangle(m, t);
      if (agrees(x)) {
        s = x;
      } else {
        s = AddTrianglePointLike(iQ, k, t);
        rc = 0;
      }
    } else {
      // The manager reported the broken invariant already.
      return KVX_E_FAIL;
    }
    // Only one operand's location is corrected, so s is replaced at most once.
    break;
  }
  if (s == 0) return KVX_E_FAIL;
  // The edits start only when s is known, so the failures above leave the segment untouched. The
  // set changes first and the managers follow.
  _segments->RemoveSegment(iP1, iP2);
  _segments->AddSegment(iP1, s);
  _segments->AddSegment(s, iP2);
  for (auto& manager : _managers)
    if (manager && manager->ReplaceSegment(iP1, iP2, s) < 0) return KVX_E_FAIL;
  return rc;
}

// Looks along one bar of the triangle for a point that is close enough to merge and for which one
// of the two may move onto the other. The first match in bar order wins, and kind 1 is tried
// before kind 2.
bool KVXPolyBooleanTriangulator::FindMergeCandidate(const KVXPolyBooleanTriangle& iTriangle, int iVertexA,
                                                    int iVertexB, int iMeshPoint, int& oCandidate, int& oKind) {
  oCandidate = 0;
  oKind = 0;
  const int k = iTriangle.GetBarIndex(iVertexA, iVertexB);
  if (k < 0 || !_map) return false;
  const KVXMathPoint p = _map->GetMeshPointPosition(iMeshPoint);
  KVXMathBox boxP;
  const bool okP = GetFeasibleBox(_map->GetMapIndex(iMeshPoint), boxP) == 0;
  for (int n : iTriangle.GetBarPoints(k)) {
    const int q = iTriangle.GetMeshPoint(n);
    // p itself, or a point already merged with it, is no candidate.
    if (_map->GetMapIndex(q) == _map->GetMapIndex(iMeshPoint)) continue;
    const KVXMathPoint& pq = _map->GetMeshPointPosition(q);
    if (!_tools.ArePointsWithinMergingDistance(p, pq)) continue;
    KVXMathBox boxQ;
    // Result 1 is allowed here: a candidate at a vertex has a box of just its own position, so it
    // passes only if p is exactly there. For kind 2 the box of p must have result 0, so a p at a
    // vertex is never moved.
    if (GetFeasibleBox(_map->GetMapIndex(q), boxQ) >= 0 && boxQ.IsContaining(p, 0.0)) {
      oCandidate = q;
      oKind = 1;
    } else if (okP && boxP.IsContaining(pq, 0.0)) {
      oCandidate = q;
      oKind = 2;
    }
    if (oCandidate) break;
  }
  // This is only reported; the candidate is still returned.
  if (oCandidate && !iTriangle.AreConsistentOnBar(p, _map->GetMeshPointPosition(oCandidate), k))
    KVXGMQOutput::GetOut() << "Points don't have consistent position." << "\n";
  return oCandidate != 0;
}

// The map point that stays where it is comes first: p for kind 1, the candidate otherwise. Merging
// a map point with itself is refused as a broken invariant.
KVXResult KVXPolyBooleanTriangulator::MergeMapPoints(int iMeshPoint, int iCandidate, int iKind) {
  if (!_map) return KVX_E_FAIL;
  const int mp = _map->GetMapIndex(iMeshPoint), mc = _map->GetMapIndex(iCandidate);
  if (!KVX_ASSERT_TEXT(mp != mc, "0")) return KVX_E_FAIL;
  if (iKind == 1)
    _map->Merge(mp, mc);
  else
    _map->Merge(mc, mp);
  return 0;
}

// Intersects the boxes of all the places where the mesh points of this map point lie, on both
// operands. On failure the box must not be relied on, since it can be empty or cover only some of
// the places.
KVXResult KVXPolyBooleanTriangulator::GetFeasibleBox(int iMapIndex, KVXMathBox& oBox) {
  oBox.SetToEmpty();
  if (!_map || !_segments) return 1;
  // A map point that stands for a vertex cannot move, so its box is that single position.
  for (int k = 0; k < 2; ++k)
    if (Operand(k) && _map->GetVertex(k, iMapIndex) > 0) {
      oBox.AddInside(_map->GetPosition(iMapIndex));
      return 1;
    }
  bool failed = false;
  for (int k = 0; k < 2; ++k) {
    const KVXPolyGriddedMeshAndBarsConst* op = Operand(k);
    KVXPolyBooleanTriangleManager* manager = _managers[k].get();
    if (!op || !op->GetMesh() || !op->GetVertexPositions() || !manager) continue;
    for (int p : _map->GetGroup(iMapIndex)) {
      const KVXPolyMPointTopo& l = manager->Location(p);
      KVXMathBox local;
      int a = 0, b = 0, t = 0;
      switch (l.GetType()) {
        case KVXPoly::eVertex:
          // Map points with a vertex have returned above, so a member located at a vertex
          // contradicts the map.
          failed = true;
          break;
        case KVXPoly::eBar: {
          l.GetBar(a, b);
          int t1 = 0, t2 = 0;
          op->GetMesh()->GetBarTriangles(a, b, t1, t2);
          // On a bar the neighbours of the point set the limits, read from one of the bar's
          // triangles. If the manager has no object for it, local stays empty and sets no limit.
          if (const KVXPolyBooleanTriangle* object = manager->GetTriangle(t1))
            object->GetNeighbourBox(object->GetBarIndex(a, b), iMapIndex, local);
          break;
        }
        case KVXPoly::eTriangle: {
          l.GetTriangle(t);
          int v[3];
          if (op->GetMesh()->GetTriangle(t, v) >= 0)
            for (int c : v) {
              KVXMathPoint x;
              if (op->GetVertexPositions()->Get(c, x) >= 0) local.AddInside(x);
            }
          break;
        }
        default:
          break;
      }
      // An empty box here means no information, not that no position is allowed.
      if (local.IsEmpty()) continue;
      if (oBox.IsEmpty()) {
        oBox = local;
        continue;
      }
      // Two places with no common position make the whole result a failure. The box is emptied and
      // may be filled again by later members, but failed stays set.
      if (!oBox.IsIntersecting(local)) {
        oBox.SetToEmpty();
        failed = true;
        continue;
      }
      KVXMathPoint lo, hi;
      // The overlap is taken axis by axis: limits 0 to 4 and 2 to 6 leave 2 to 4.
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::max(oBox.GetMin()[i], local.GetMin()[i]);
        hi[i] = std::min(oBox.GetMax()[i], local.GetMax()[i]);
      }
      oBox.SetLimits(lo, hi);
    }
  }
  return failed ? KVX_E_FAIL : 0;
}

// Asks whether B may move onto A, so swapping the arguments can change the answer. The two map
// points must be joined by a segment in either direction, unless they are already the same.
bool KVXPolyBooleanTriangulator::CanCollapseSegment(int iMapIndexA, int iMapIndexB) {
  if (iMapIndexA == iMapIndexB) return true;
  if (!_map || !_segments) return false;
  for (int a : _map->GetGroup(iMapIndexA))
    for (int b : _map->GetGroup(iMapIndexB))
      if (_segments->LocateSegment(a, b) || _segments->LocateSegment(b, a)) {
        KVXMathBox box;
        // Only result 0 counts, so a B that stands for a vertex is never collapsed, even though
        // its box is not empty.
        if (GetFeasibleBox(iMapIndexB, box) == 0 && box.IsContaining(_map->GetMeshPointPosition(a))) return true;
      }
  return false;
}
