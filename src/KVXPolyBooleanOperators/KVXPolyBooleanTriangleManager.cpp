/*
 * Spreads the intersection segments over the triangles of one operand, then keeps three records in
 * step while points and segments are edited: the triangle objects, the point locations in the
 * segment set, and the map. Construction does the spreading. Later edits move a point from inside
 * a triangle to a bar or a corner, or split a segment in two. Triangles changed on the way are
 * noted as touched; CollectTrianglesToUpdate joins them with those of the moved points, and
 * UpdateTriangles takes such a list to join points that coincide. The first failure stays
 * recorded, so it can still be seen after later calls.
 */
#include "KVXPolyBooleanTriangleManager.h"

#include <unordered_set>
#include <utility>

#include "KVXFatalError.h"
#include "KVXGMQOutput.h"

namespace {

// The pair a triangle object takes for a segment end: (v, 0) at a vertex,
// (a, b) on a bar, (0, 0) otherwise.
std::pair<int, int> EndPair(const KVXPolyMPointTopo& iLocation) {
  int a = 0, b = 0;
  if (iLocation.GetType() == KVXPoly::eVertex)
    iLocation.GetVertex(a);
  else if (iLocation.GetType() == KVXPoly::eBar)
    iLocation.GetBar(a, b);
  return {a, b};
}

}  // namespace

// The order in the body matters: DistributeSegments tests both the operand index and the topology
// helper, and does nothing when either is unset. The triangles it makes receive this manager while
// it is still being constructed and read their corners through the operand, so the operand must be
// set by then. A constructor returns no code, so a failed distribution shows only in
// GetFirstFailure.
KVXPolyBooleanTriangleManager::KVXPolyBooleanTriangleManager(const KVXPolyGriddedMeshAndBarsConst* iOperand,
                                                             KVXPolyBooleanSegments2* iSegments,
                                                             KVXPolyBooleanMap* iMap)
    : _operand(iOperand), _segments(iSegments), _map(iMap) {
  if (_map && _operand) _operandIndex = _map->GetMeshIndex(_operand->GetMesh());
  if (_operand) _topo = std::make_unique<KVXPolyMPointTopoUtil>(_operand->GetMesh());
  Fail(DistributeSegments());
}

// The table holds plain pointers and the manager owns the objects, so a pointer obtained from
// GetTriangle must not outlive the manager.
KVXPolyBooleanTriangleManager::~KVXPolyBooleanTriangleManager() {
  for (auto& entry : _triangles) delete entry.second;
}

// Records a code only if it is negative and none was recorded before, and hands its argument back
// unchanged, so callers can write return Fail(rc) and still report their own code.
KVXResult KVXPolyBooleanTriangleManager::Fail(KVXResult iCode) {
  if (iCode < 0 && _failure >= 0) _failure = iCode;
  return iCode;
}

// Mesh points count from 1. An operand index other than 0 or 1, or a number outside the list,
// yields one shared undefined location, so callers can test the type without checking the number
// first.
const KVXPolyMPointTopo& KVXPolyBooleanTriangleManager::Location(int iMeshPoint) const {
  static const KVXPolyMPointTopo undefined;
  if (!_segments || (_operandIndex != 0 && _operandIndex != 1) || iMeshPoint < 1 ||
      iMeshPoint > _segments->GetNbMeshPoints())
    return undefined;
  return _segments->GetMeshPoint(_operandIndex, iMeshPoint);
}

KVXPolyBooleanTriangle* KVXPolyBooleanTriangleManager::GetTriangle(int iTriangle) const {
  KVXPolyBooleanTriangle* const* found = _triangles.Locate(iTriangle);
  return found ? *found : nullptr;
}

KVXPolyBooleanTriangle* KVXPolyBooleanTriangleManager::GetOrCreateTriangle(int iTriangle) {
  if (KVXPolyBooleanTriangle* found = GetTriangle(iTriangle)) return found;
  if (!_operand || !_operand->GetMesh() || !_operand->GetMesh()->IsTriangle(iTriangle)) return nullptr;
  auto* made = new KVXPolyBooleanTriangle(this, iTriangle);
  _triangles.Insert(iTriangle, made);
  // Touching a new triangle puts it in the next update even if none of its points has moved.
  Touch(iTriangle);
  return made;
}

void KVXPolyBooleanTriangleManager::GetTriangles(KVXRawCollint& oTriangles) const {
  for (const auto& entry : _triangles) oTriangles.Append(entry.first);
}

void KVXPolyBooleanTriangleManager::InsertTriangles(KVXHTable_D<int>& ioTriangles) const {
  for (const auto& entry : _triangles) ioTriangles.Insert(entry.first);
}

// Each segment is handled in two steps: first the triangles that hold the segment itself, then the
// triangles around any bar on which one of its ends lies. The first failure stops the
// distribution, leaving later segments unassigned.
KVXResult KVXPolyBooleanTriangleManager::DistributeSegments() {
  if (!_segments || !_map || !_topo || (_operandIndex != 0 && _operandIndex != 1)) return KVX_S_OK;
  const KVXIPolyMesh* mesh = _operand->GetMesh();
  KVXRawCollint firsts, seconds;
  _segments->GetSegments(firsts, seconds);
  // These integer lists are 1-based, hence the loops from 1 to Size() inclusive.
  for (int i = 1; i <= firsts.Size(); ++i) {
    const int ends[2] = {firsts[i], seconds[i]};
    const KVXPolyMPointTopo& l1 = Location(ends[0]);
    const KVXPolyMPointTopo& l2 = Location(ends[1]);
    // Ends at exactly the same position make a segment without length, which is not added as a
    // segment. An end inside a triangle is still kept there as a point; an end on a bar is covered
    // by the loop further down.
    if (!(_map->GetMeshPointPosition(ends[0]) == _map->GetMeshPointPosition(ends[1]))) {
      KVXRawCollint triangles;
      _topo->GetTrianglesFromMeshPointSegment(l1, l2, triangles);
      for (int k = 1; k <= triangles.Size(); ++k) {
        const KVXResult rc = AddSegment(triangles[k], ends[0], l1, ends[1], l2);
        if (rc < 0) return rc;
      }
    } else {
      for (int p : ends) {
        int t = 0;
        if (Location(p).GetType() == KVXPoly::eTriangle && Location(p).GetTriangle(t) >= 0) {
          const KVXResult rc = AddTrianglePoint(t, p);
          if (rc < 0) return rc;
        }
      }
    }
    // A triangle across the bar needs the point even when the segment never enters it, or the two
    // sides would cut their common bar differently. If a segment inside triangle 5 ends on the bar
    // shared with triangle 8, only 5 gets the segment, but both get the bar point.
    for (int p : ends) {
      int a = 0, b = 0;
      if (Location(p).GetType() != KVXPoly::eBar || Location(p).GetBar(a, b) < 0) continue;
      KVXRawCollint around;
      mesh->GetTrianglesAroundBar(a, b, around);
      for (int k = 1; k <= around.Size(); ++k) {
        const KVXResult rc = AddBarPoint(around[k], p, a, b);
        if (rc < 0) return rc;
      }
    }
  }
  return KVX_S_OK;
}

// A triangle number below 1 stands for no triangle and succeeds, so a bar with a triangle on one
// side only can pass its 0 straight in. The triangle's answer 0, for a bar that is not its own, is
// not a failure either; only a negative one is.
KVXResult KVXPolyBooleanTriangleManager::AddBarPoint(int iTriangle, int iMeshPoint, int iVertexA, int iVertexB) {
  if (iTriangle < 1) return KVX_S_OK;
  KVXPolyBooleanTriangle* t = GetOrCreateTriangle(iTriangle);
  if (!t || t->AddBarPoint(iMeshPoint, iVertexA, iVertexB) < 0) return Fail(KVX_E_FAIL);
  return KVX_S_OK;
}

KVXResult KVXPolyBooleanTriangleManager::AddBarPointToBarTriangles(int iMeshPoint, int iVertexA, int iVertexB) {
  if (!_operand || !_operand->GetMesh()) return Fail(KVX_E_FAIL);
  int t1 = 0, t2 = 0;
  const KVXResult rc = _operand->GetMesh()->GetBarTriangles(iVertexA, iVertexB, t1, t2);
  if (rc < 0) return Fail(rc);
  const KVXResult first = AddBarPoint(t1, iMeshPoint, iVertexA, iVertexB);
  if (first < 0) return first;
  return AddBarPoint(t2, iMeshPoint, iVertexA, iVertexB);
}

KVXResult KVXPolyBooleanTriangleManager::AddSegment(int iTriangle, int iP1, const KVXPolyMPointTopo& iL1, int iP2,
                                                    const KVXPolyMPointTopo& iL2) {
  KVXPolyBooleanTriangle* t = GetOrCreateTriangle(iTriangle);
  if (!t) return Fail(KVX_E_FAIL);
  const std::pair<int, int> e1 = EndPair(iL1), e2 = EndPair(iL2);
  // A segment missing from its triangle would give wrong sides: the failure
  // is passed on and kept.
  const KVXResult rc = t->AddSegment(iP1, e1.first, e1.second, iP2, e2.first, e2.second);
  return rc < 0 ? Fail(rc) : KVX_S_OK;
}

KVXResult KVXPolyBooleanTriangleManager::AddTrianglePoint(int iTriangle, int iMeshPoint) {
  KVXPolyBooleanTriangle* t = GetOrCreateTriangle(iTriangle);
  if (!t) return Fail(KVX_E_FAIL);
  t->AddTrianglePoint(iMeshPoint);
  return KVX_S_OK;
}

// Each triangle is listed once, at its first mention: moved points on the bar of 4 and 7, then
// touched 7, 9, 7, give 4, 7, 9. A moved point located at a vertex adds nothing. The touched list
// is left as it is; emptying it is up to the caller, through ClearTouched.
void KVXPolyBooleanTriangleManager::CollectTrianglesToUpdate(KVXRawCollint& oTriangles) const {
  oTriangles.RemoveAll();
  std::unordered_set<int> listed;
  auto add = [&](int t) {
    if (t > 0 && listed.insert(t).second) oTriangles.Append(t);
  };
  if (_map && _operand && _operand->GetMesh()) {
    for (int p : _map->GetMovedMeshPoints()) {
      const KVXPolyMPointTopo& l = Location(p);
      int a = 0, b = 0, t = 0;
      if (l.GetType() == KVXPoly::eBar && l.GetBar(a, b) >= 0) {
        KVXRawCollint around;
        _operand->GetMesh()->GetTrianglesAroundBar(a, b, around);
        for (int k = 1; k <= around.Size(); ++k) add(around[k]);
      } else if (l.GetType() == KVXPoly::eTriangle && l.GetTriangle(t) >= 0) {
        add(t);
      }
    }
  }
  for (int t : _touched) add(t);
}

// Stops at the first failure, so the triangles after it are not updated. A listed triangle that
// has no object counts as a failure.
KVXResult KVXPolyBooleanTriangleManager::UpdateTriangles(const KVXRawCollint& iTriangles) {
  for (int i = 1; i <= iTriangles.Size(); ++i) {
    KVXPolyBooleanTriangle* t = GetTriangle(iTriangles[i]);
    const KVXResult rc = t ? UpdateTrianglePoints(t) : KVX_E_FAIL;
    if (rc < 0) {
      KVXGMQOutput::GetOut() << "** Update of triangle points failed: Mesh " << _operandIndex << ", Triangle "
                             << iTriangles[i] << " **" << "\n";
      return Fail(rc);
    }
  }
  return KVX_S_OK;
}

// Finds points of the triangle that share a projected position and joins their map points. The
// seen list starts with the three corners, whose map index 0 means none known yet, and grows by
// each new position. If a point with map index 12 falls on corner 1, that corner takes 12; a later
// point there with map index 15 causes Merge(12, 15).
KVXResult KVXPolyBooleanTriangleManager::UpdateTrianglePoints(KVXPolyBooleanTriangle* ioTriangle) {
  if (!ioTriangle || !_map || !_segments || (_operandIndex != 0 && _operandIndex != 1)) return KVX_E_FAIL;
  struct Seen {
    KVXMathPoint2D at;
    int mapIndex;
  };
  std::vector<Seen> seen;
  for (int k = 0; k < 3; ++k) seen.push_back({ioTriangle->GetPoint2D(k), 0});
  KVXResult rc = KVX_S_OK;
  const int n = ioTriangle->GetNbPolygonPoints();
  for (int i = 1; i <= n && rc >= 0; ++i) {
    const int p = ioTriangle->GetMeshPoint(i);
    KVXMathPoint2D x;
    _map->ProjectMeshPoint(p, ioTriangle->GetProjectionCode(), x);
    int mp = _map->GetMapIndex(p);
    const KVXPolyMPointTopo& l = Location(p);
    int pv = 0;
    if (l.GetType() == KVXPoly::eVertex) l.GetVertex(pv);
    // The search runs from the front, where the corners are, so a point on a corner is matched
    // with the corner; an index below 3 therefore means a corner.
    std::size_t e = 0;
    while (e < seen.size() && !(seen[e].at == x)) ++e;
    if (e == seen.size()) {
      seen.push_back({x, mp});
      continue;
    }
    // A point on a corner has to be known as that vertex. One not yet located at a vertex is
    // converted; one located at a different vertex is a contradiction and fails.
    if (e < 3) {
      const int w = ioTriangle->GetVertex(static_cast<int>(e));
      if (pv == 0) {
        int a = 0, b = 0, t = 0;
        if (l.GetType() == KVXPoly::eBar && l.GetBar(a, b) >= 0) {
          // If the corner ends the point's own bar, the point becomes a vertex point in the
          // triangles, the map and the segment set. If the bar does not reach this corner, only
          // the map learns the vertex and the location stays on the bar.
          rc = (w == a || w == b) ? ReclassifyBarPointAsVertexPoint(p, w) : _map->SetVertex(p, _operandIndex, w);
        } else if (l.GetType() == KVXPoly::eTriangle && l.GetTriangle(t) >= 0) {
          KVXPolyBooleanTriangle* object = GetTriangle(t);
          if (!object) return KVX_E_FAIL;
          rc = object->ReclassifyTrianglePointAsVertexPoint(p);
          if (rc >= 0) {
            _segments->SetVertex(_operandIndex, p, w);
            // The map may already tie this map point to a vertex of the operand: 0 is filled in,
            // the same vertex is accepted, anything else fails.
            const int entry = _map->GetVertex(_operandIndex, _map->GetMapIndex(p));
            if (entry == 0)
              rc = _map->SetVertex(p, _operandIndex, w);
            else if (entry != w)
              rc = KVX_E_FAIL;
          }
        }
        // Read again because the calls above work on the map and may have changed the point's map
        // index.
        mp = _map->GetMapIndex(p);
      } else if (pv != w) {
        rc = KVX_E_FAIL;
      }
    }
    if (rc >= 0 && seen[e].mapIndex != mp) {
      if (seen[e].mapIndex == 0)
        seen[e].mapIndex = mp;
      else
        rc = _map->Merge(seen[e].mapIndex, mp);
    }
  }
  return rc;
}

// Works from the owner outwards: the triangle that held the point, then its location in the
// segment set, then the other triangles around the bar, and last the segments that now run along
// the bar. If the owner refuses, the location is still unchanged.
KVXResult KVXPolyBooleanTriangleManager::ReclassifyTrianglePointAsBarPoint(int iMeshPoint, int iVertexA,
                                                                          int iVertexB) {
  const KVXPolyMPointTopo& l = Location(iMeshPoint);
  int t = 0;
  if (l.GetType() != KVXPoly::eTriangle || l.GetTriangle(t) < 0) return Fail(KVX_E_FAIL);
  KVXPolyBooleanTriangle* object = GetTriangle(t);
  if (!object || !_topo || !_segments || !_map) return Fail(KVX_E_FAIL);
  const KVXResult rc = object->ReclassifyTrianglePointAsBarPoint(iMeshPoint, iVertexA, iVertexB);
  if (rc < 0) return Fail(rc);
  _segments->SetBar(_operandIndex, iMeshPoint, iVertexA, iVertexB);
  Touch(t);
  KVXRawCollint around;
  _operand->GetMesh()->GetTrianglesAroundBar(iVertexA, iVertexB, around);
  for (int k = 1; k <= around.Size(); ++k) {
    if (around[k] == t) continue;
    const KVXResult added = AddBarPoint(around[k], iMeshPoint, iVertexA, iVertexB);
    if (added < 0) return added;
    Touch(around[k]);
  }
  KVXRawCollint ends;
  object->GetSegmentEnds(iMeshPoint, ends, false);
  // Read after SetBar on purpose: the test for a segment on a bar needs the new location.
  const KVXPolyMPointTopo& lp = Location(iMeshPoint);
  for (int i = 1; i <= ends.Size(); ++i) {
    const int q = ends[i];
    // Ends that share a map point have no length between them, so there is no segment to pass on.
    if (_map->GetMapIndex(q) == _map->GetMapIndex(iMeshPoint)) continue;
    int a = 0, b = 0;
    if (!_topo->IsSegmentOnBar(lp, Location(q), a, b)) continue;
    // The direction decides which side of a segment gets +1 and which -1, so the neighbours must
    // receive it as the segment set stores it. If p moves from inside triangle 5 to the bar shared
    // with 8, where q already lies, 8 now needs p-q or q-p, whichever is stored.
    const bool forward = _segments->LocateSegment(iMeshPoint, q);
    for (int k = 1; k <= around.Size(); ++k) {
      if (around[k] == t) continue;
      const KVXResult added = forward ? AddSegment(around[k], iMeshPoint, lp, q, Location(q))
                                      : AddSegment(around[k], q, Location(q), iMeshPoint, lp);
      if (added < 0) return added;
    }
  }
  return KVX_S_OK;
}

// Requires an object for every triangle around the bar. The location is written last, once the map
// agrees on the vertex; on a conflict it still names the bar, though the triangles have been told
// of the change.
KVXResult KVXPolyBooleanTriangleManager::ReclassifyBarPointAsVertexPoint(int iMeshPoint, int iVertex) {
  const KVXPolyMPointTopo& l = Location(iMeshPoint);
  int a = 0, b = 0;
  if (l.GetType() != KVXPoly::eBar || l.GetBar(a, b) < 0 || !_map) return Fail(KVX_E_FAIL);
  KVXRawCollint around;
  _operand->GetMesh()->GetTrianglesAroundBar(a, b, around);
  for (int k = 1; k <= around.Size(); ++k) {
    KVXPolyBooleanTriangle* object = GetTriangle(around[k]);
    if (!object) return Fail(KVX_E_FAIL);
    object->ReclassifyBarPointAsVertexPoint(iMeshPoint);
    Touch(around[k]);
  }
  const int entry = _map->GetVertex(_operandIndex, _map->GetMapIndex(iMeshPoint));
  if (entry == 0) {
    if (_map->SetVertex(iMeshPoint, _operandIndex, iVertex) < 0) return Fail(KVX_E_FAIL);
  } else if (entry != iVertex) {
    return Fail(KVX_E_FAIL);
  }
  _segments->SetVertex(_operandIndex, iMeshPoint, iVertex);
  return KVX_S_OK;
}

// Gives q a location if it has none on this operand, removes the old segment from its triangles,
// then adds the two halves. A location q already has is kept.
KVXResult KVXPolyBooleanTriangleManager::ReplaceSegment(int iP1, int iP2, int iQ) {
  if (!_map || !_segments || !_topo || (_operandIndex != 0 && _operandIndex != 1)) return Fail(KVX_E_FAIL);
  // Copies, not references, so that setting the location of q below cannot affect the ends used to
  // find the old segment's triangles.
  const KVXPolyMPointTopo l1 = Location(iP1), l2 = Location(iP2);
  if (Location(iQ).GetType() == KVXPoly::eUndefined) {
    const int m = _map->GetMapIndex(iQ);
    // A negative entry is treated as not settled yet: the vertex is requested and the entry read
    // again. Only a positive one places q at a vertex.
    if (_map->GetVertex(_operandIndex, m) < 0) _map->RequestVertex(_operandIndex, m);
    const int entry = _map->GetVertex(_operandIndex, m);
    int a = 0, b = 0;
    if (entry > 0) {
      // The narrowest place wins: vertex, then bar, then triangle. On a segment along bar (3, 9),
      // a q without a vertex becomes a point of that bar, and all triangles around it receive the
      // point.
      _segments->SetVertex(_operandIndex, iQ, entry);
    } else if (_topo->IsSegmentOnBar(l1, l2, a, b)) {
      _segments->SetBar(_operandIndex, iQ, a, b);
      KVXRawCollint around;
      _operand->GetMesh()->GetTrianglesAroundBar(a, b, around);
      for (int k = 1; k <= around.Size(); ++k) {
        const KVXResult rc = AddBarPoint(around[k], iQ, a, b);
        if (rc < 0) return rc;
        Touch(around[k]);
      }
    } else {
      int t = 0;
      _topo->GetTriangleFromMeshPointSegment(l1, l2, t);
      if (t == 0) return Fail(KVX_E_FAIL);
      _segments->SetTriangle(_operandIndex, iQ, t);
      Touch(t);
    }
  }
  KVXRawCollint holders;
  _topo->GetTrianglesFromMeshPointSegment(l1, l2, holders);
  for (int k = 1; k <= holders.Size(); ++k)
    if (KVXPolyBooleanTriangle* object = GetTriangle(holders[k])) object->RemoveSegment(iP1, iP2);
  // The halves keep the direction of the whole, so the sides do not change: (4, 9) split at 12
  // gives (4, 12) and (12, 9). Their triangles are looked up anew from the location of q, and
  // those without an object are skipped, not created.
  const std::pair<int, int> halves[2] = {{iP1, iQ}, {iQ, iP2}};
  for (const auto& half : halves) {
    const KVXPolyMPointTopo la = Location(half.first), lb = Location(half.second);
    holders.RemoveAll();
    _topo->GetTrianglesFromMeshPointSegment(la, lb, holders);
    for (int k = 1; k <= holders.Size(); ++k) {
      if (!GetTriangle(holders[k])) continue;
      const KVXResult rc = AddSegment(holders[k], half.first, la, half.second, lb);
      if (rc < 0) return rc;
    }
  }
  return KVX_S_OK;
}

// Decided from the location alone, without coordinates. The boundary counts as inside: a corner,
// or a bar whose two ends are both corners. Vertex 0 matches no corner, and an undefined location
// is never inside.
bool KVXPolyBooleanTriangleManager::IsInTriangle(const KVXPolyMPointTopo& iLocation, int iTriangle) const {
  int v[3] = {0, 0, 0};
  if (!_operand || !_operand->GetMesh() || _operand->GetMesh()->GetTriangle(iTriangle, v) < 0) return false;
  auto corner = [&](int x) { return x != 0 && (x == v[0] || x == v[1] || x == v[2]); };
  int a = 0, b = 0;
  switch (iLocation.GetType()) {
    case KVXPoly::eVertex:
      iLocation.GetVertex(a);
      return corner(a);
    case KVXPoly::eBar:
      iLocation.GetBar(a, b);
      return corner(a) && corner(b);
    case KVXPoly::eTriangle:
      iLocation.GetTriangle(a);
      return a == iTriangle;
    default:
      return false;
  }
}

// A q without a location on this operand is accepted with all outputs 0, since nothing contradicts
// it yet. The bar is tried before the triangle because a segment on a bar also lies in the
// adjacent triangles, and the bar is the stricter test for q.
bool KVXPolyBooleanTriangleManager::IsPointOnSegmentLocation(int iP1, int iP2, int iQ, int& oVertexA, int& oVertexB,
                                                             int& oTriangle) {
  oVertexA = oVertexB = oTriangle = 0;
  const KVXPolyMPointTopo& lq = Location(iQ);
  if (lq.GetType() == KVXPoly::eUndefined) return true;
  if (!_topo) return false;
  const KVXPolyMPointTopo& l1 = Location(iP1);
  const KVXPolyMPointTopo& l2 = Location(iP2);
  if (_topo->IsSegmentOnBar(l1, l2, oVertexA, oVertexB))
    return KVXPolyMPointTopoUtil::IsMeshPointOnBar(lq, oVertexA, oVertexB);
  if (_topo->IsSegmentOnTriangle(l1, l2, oTriangle)) return IsInTriangle(lq, oTriangle);
  // The segment lies neither on a bar nor in a triangle of this operand.
  KVX_ASSERT_TEXT(false, "0");
  Fail(KVX_E_FAIL);
  return false;
}

bool KVXPolyBooleanTriangleManager::IsPointOnBar(int iMeshPoint, int iVertexA, int iVertexB) const {
  return KVXPolyMPointTopoUtil::IsMeshPointOnBar(Location(iMeshPoint), iVertexA, iVertexB);
}

bool KVXPolyBooleanTriangleManager::IsMapPointOnBar(int iMapIndex, int iVertexA, int iVertexB) const {
  if (!_map) return false;
  // A map point without mesh points has no location to test, so its vertex on this operand
  // decides; 0 and negative entries mean no match. Otherwise only the locations of its mesh points
  // count.
  if (_map->GetGroup(iMapIndex).empty()) {
    const int v = (_operandIndex == 0 || _operandIndex == 1) ? _map->GetVertex(_operandIndex, iMapIndex) : 0;
    return v > 0 && (v == iVertexA || v == iVertexB);
  }
  return FindMeshPointOnBarOrVertex(iMapIndex, iVertexA, iVertexB) != 0;
}

// Gives the first match in the group's order; 0 can mean none because mesh points count from 1.
int KVXPolyBooleanTriangleManager::FindMeshPointOnBarOrVertex(int iMapIndex, int iVertexA, int iVertexB) const {
  if (!_map) return 0;
  for (int p : _map->GetGroup(iMapIndex))
    if (IsPointOnBar(p, iVertexA, iVertexB)) return p;
  return 0;
}

// Points on the triangle's bars and corners qualify too, as in IsInTriangle.
int KVXPolyBooleanTriangleManager::FindMeshPointInTriangle(int iMapIndex, int iTriangle) const {
  if (!_map) return 0;
  for (int p : _map->GetGroup(iMapIndex))
    if (IsInTriangle(Location(p), iTriangle)) return p;
  return 0;
}
