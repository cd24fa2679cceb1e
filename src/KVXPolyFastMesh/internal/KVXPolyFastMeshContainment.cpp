// Point and mesh classification of the fast mesh.
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "KVXPolyFastMeshImpl.h"
#include "KVXPolyLineLineDistance.h"
#include "KVXPolyRunGuard.h"
#include "KVXPolyTopoUtil.h"

namespace {

// Frees the lists that GroupHitTriangles allocated. The collection holds untyped pointers, so each
// has to be cast back to its list type before delete; emptying the collection alone would leak
// them.
void DeleteGroups(KVXRawCollPV& ioGroups) {
  for (int g = ioGroups.Size(); g >= 1; --g) delete static_cast<KVXListOfInt*>(ioGroups[g]);
  ioGroups.RemoveAll(KVXCollec::FreeAllocation);
}

}  // namespace

// Position and result go together: a failed classification gives PositionError and KVX_E_FAIL,
// while outside, inside and on the mesh all give KVX_S_OK.
KVXResult KVXPolyFastMeshImpl::ClassifyPoint(const KVXMathPoint& iPoint, int& oPosition) const {
  oPosition = PositionError;
  const KVXResult r = KVXPolyGuardedRun("KVXIPolyFastMesh::ClassifyPoint", [&]() -> KVXResult {
    oPosition = ClassifyPointInMesh(iPoint);
    return KVX_S_OK;
  });
  // A run that ends in failure overrides any position stored before it.
  if (r < 0) oPosition = PositionError;
  return oPosition == PositionError ? KVX_E_FAIL : KVX_S_OK;
}

// Works with the tolerance derived from the box's diagonal, not the one the fast mesh was made
// with. A point outside the box enlarged by that tolerance is answered without casting a ray.
int KVXPolyFastMeshImpl::ClassifyPointInMesh(const KVXMathPoint& iPoint) const {
  double tol = 0.0;
  if (GetDerivedTolerance(tol) < 0) return PositionError;
  if (!_box.IsContaining(iPoint, tol)) return PointOutside;
  // Away from the centre, the ray leaves the box by a short way and meets few
  // triangles.
  KVXMathVector d = iPoint - _box.GetCenter();
  // At the centre the difference has no usable direction, so the z axis stands in. Elsewhere, in a
  // box from 0 to 10 on each axis, the point (8, 5, 5) gets direction (1, 0, 0) and leaves after 2
  // units instead of 8. Both branches give a unit vector, which GetBarWindingAngle needs.
  if (d.Norm() < tol)
    d.SetCoord(0.0, 0.0, 1.0);
  else
    d.Normalize();
  return ClassifyPointByRay(iPoint, d, tol);
}

// Decides by parity: an odd number of surface crossings means inside. A ray through a shared bar
// or vertex hits several triangles at one crossing, so hits are first grouped by adjacency and
// each group counts once at most.
int KVXPolyFastMeshImpl::ClassifyPointByRay(const KVXMathPoint& iPoint, const KVXMathVector& iDirection,
                                            double iTolerance) const {
  KVXListValKVXPolyRayTriangleIntersectionResult hits;
  bool onTriangle = false;
  if (CastSegment(iPoint, iDirection, iTolerance, true, hits, onTriangle) < 0) return PositionError;
  // Tested before the hits are counted, because the cast stops at the first triangle the point
  // lies on and the list may then be incomplete.
  if (onTriangle) return PointOnMesh;
  if (hits.Size() == 0) return PointOutside;
  if (hits.Size() == 1) return PointInside;

  KVXRawCollPV groups;
  // A failure can leave groups already built in the collection, so they are freed on this path
  // too.
  if (GroupHitTriangles(hits, groups) < 0) {
    DeleteGroups(groups);
    return PositionError;
  }
  const Line line{iPoint, iDirection};
  int crossed = 0;
  for (int g = 1; g <= groups.Size(); ++g) {
    bool isCrossed = false;
    const KVXListOfInt* group = static_cast<const KVXListOfInt*>(groups[g]);
    if (!group || IsGroupCrossed(*group, line, iTolerance, isCrossed) < 0) {
      DeleteGroups(groups);
      return PositionError;
    }
    if (isCrossed) ++crossed;
  }
  DeleteGroups(groups);
  return (crossed % 2) ? PointInside : PointOutside;
}

// Splits the hit triangles into sets connected through shared bars. The caller owns the lists in
// oGroups, also after a failure. The order of the hits does not matter.
KVXResult KVXPolyFastMeshImpl::GroupHitTriangles(const KVXListValKVXPolyRayTriangleIntersectionResult& iHits,
                                                 KVXRawCollPV& oGroups) const {
  const int n = iHits.Size();
  if (n == 0) return KVX_S_OK;
  {
    KVXListOfInt* first = new (std::nothrow) KVXListOfInt();
    if (!first) return KVX_E_OUTOFMEMORY;
    first->Append(iHits[1].triangle);
    oGroups.Append(first);
  }
  std::vector<int> adjacent;
  // A triangle may touch several groups and then joins them. With hits 5, 9, 6, where 6 neighbours
  // both others, the groups go from {5} and {9} to the single {5, 6, 9}.
  for (int h = 2; h <= n; ++h) {
    const int t = iHits[h].triangle;
    adjacent.clear();
    for (int g = 1; g <= oGroups.Size(); ++g) {
      const KVXListOfInt* group = static_cast<const KVXListOfInt*>(oGroups[g]);
      if (!group) return KVX_E_FAIL;
      for (int i = 1; i <= group->Size(); ++i) {
        int nb[3] = {0, 0, 0};
        if (_mesh->GetTriangleNeighbors((*group)[i], nb) < 0) continue;
        if (nb[0] == t || nb[1] == t || nb[2] == t) {
          adjacent.push_back(g);
          break;
        }
      }
    }
    if (adjacent.empty()) {
      KVXListOfInt* group = new (std::nothrow) KVXListOfInt();
      if (!group) return KVX_E_OUTOFMEMORY;
      group->Append(t);
      oGroups.Append(group);
      continue;
    }
    // The positions in adjacent are ascending, so the group kept is the lowest one and the
    // removals below do not shift it.
    KVXListOfInt* target = static_cast<KVXListOfInt*>(oGroups[adjacent[0]]);
    target->Append(t);
    for (std::size_t k = 1; k < adjacent.size(); ++k) target->Append(*static_cast<KVXListOfInt*>(oGroups[adjacent[k]]));
    // Removed from the back so that the positions still to remove stay valid.
    for (std::size_t k = adjacent.size(); k-- > 1;) {
      delete static_cast<KVXListOfInt*>(oGroups[adjacent[k]]);
      oGroups.RemovePosition(adjacent[k]);
    }
  }
  return KVX_S_OK;
}

// Gives the triangle across bar iA-iB from iTriangle. It fails for a bar with one side free, or
// when iTriangle is not on the bar, so the border walk needs a closed surface around the group.
KVXResult KVXPolyFastMeshImpl::GetOtherBarTriangle(int iA, int iB, int iTriangle, int& oOther) const {
  oOther = 0;
  int t1 = 0, t2 = 0;
  if (_mesh->GetBarTriangles(iA, iB, t1, t2) < 0) return KVX_E_FAIL;
  if (t1 == 0 || t2 == 0 || t1 == t2 || (t1 != iTriangle && t2 != iTriangle)) return KVX_E_FAIL;
  // The two sides found do not tell a bar of three or more triangles apart.
  if (_mesh->GetNbTrianglesAroundBar(iA, iB) != 2) return KVX_E_FAIL;
  oOther = t1 == iTriangle ? t2 : t1;
  return KVX_S_OK;
}

// Finds a bar with a group triangle on one side and a triangle outside the group on the other. The
// bar keeps the direction it has in its triangle, which sets the sense of the whole walk. If no
// such bar exists, oBar stays as default-built and the result is still KVX_S_OK.
KVXResult KVXPolyFastMeshImpl::FindFirstBorderBar(const KVXListOfInt& iGroup, BorderBar& oBar) const {
  oBar = BorderBar();
  for (int i = 1; i <= iGroup.Size(); ++i) {
    const int t = iGroup[i];
    int v[3] = {0, 0, 0};
    if (_mesh->GetTriangle(t, v) < 0) return KVX_E_FAIL;
    for (int k = 0; k < 3; ++k) {
      const int a = v[k], b = v[(k + 1) % 3];
      int other = 0;
      if (GetOtherBarTriangle(a, b, t, other) < 0) return KVX_E_FAIL;
      if (!iGroup.Locate(other)) {
        oBar.start = a;
        oBar.end = b;
        oBar.triangle = t;
        oBar.mesh = _mesh;
        return KVX_S_OK;
      }
    }
  }
  return KVX_S_OK;
}

// Continues the border from the end b of iBar, so that each bar starts where the previous one
// ended. In triangle (a, b, x) the candidate is b-x; if the triangle across it is in the group,
// the walk moves into that one and tries its other bar at b, until the far side is outside the
// group.
KVXResult KVXPolyFastMeshImpl::FindNextBorderBar(const BorderBar& iBar, const KVXListOfInt& iGroup,
                                                 BorderBar& oNext) const {
  if (!iBar.mesh) return KVX_E_FAIL;
  const int a = iBar.start, b = iBar.end;
  int v[3] = {0, 0, 0};
  if (_mesh->GetTriangle(iBar.triangle, v) < 0) return KVX_E_FAIL;
  int x = KVXPolyTopoUtil::GetOppositeVertex(v, a, b);
  int current = iBar.triangle;
  int across = 0;
  if (GetOtherBarTriangle(b, x, current, across) < 0) return KVX_E_FAIL;
  if (!iGroup.Locate(across)) {
    oNext = BorderBar{b, x, current, _mesh};
    return KVX_S_OK;
  }
  // Turn around the pivot b through the group's triangles.
  KVXRawCollint around;
  if (_mesh->GetTrianglesAroundVertex(b, around) < 0) return KVX_E_FAIL;
  // The turn can visit no more triangles than surround b, so this limit ends it even on
  // inconsistent adjacency.
  const int bound = around.Size() + 1;
  for (int step = 1;; ++step) {
    const int u = across;
    if (_mesh->GetTriangle(u, v) < 0) return KVX_E_FAIL;
    const int y = KVXPolyTopoUtil::GetOppositeVertex(v, x, b);
    if (GetOtherBarTriangle(b, y, u, across) < 0) return KVX_E_FAIL;
    if (!iGroup.Locate(across)) {
      oNext = BorderBar{b, y, u, _mesh};
      return KVX_S_OK;
    }
    // Being back at a, or at the limit, means that the turn found no border bar to leave by.
    if (y == a || step >= bound) return KVX_E_FAIL;
    x = y;
  }
}

// Tells a real crossing from a ray that merely touches a fold, by adding the signed angles under
// which the group's border is seen around the line.
KVXResult KVXPolyFastMeshImpl::IsGroupCrossed(const KVXListOfInt& iGroup, const Line& iLine, double iTolerance,
                                              bool& oCrossed) const {
  oCrossed = false;
  const int n = iGroup.Size();
  if (n == 0) return KVX_E_FAIL;
  // A lone triangle has no neighbour among the hits, so its hit counts as a crossing without a
  // border walk.
  if (n == 1) {
    oCrossed = true;
    return KVX_S_OK;
  }
  BorderBar first;
  KVXResult r = FindFirstBorderBar(iGroup, first);
  if (r < 0) return r;
  std::vector<BorderBar> bars;
  bars.push_back(first);
  BorderBar current = first;
  // A group of n triangles has 3n directed bars at most, which bounds the walk.
  for (int k = 0; k < 3 * n + 1; ++k) {
    BorderBar next;
    r = FindNextBorderBar(current, iGroup, next);
    if (r < 0) return r;
    // The first bar is not stored again, so its angle enters the sum once.
    if (next == first) break;
    bars.push_back(next);
    current = next;
  }
  double sum = 0.0;
  for (const BorderBar& bar : bars) {
    double angle = 0.0;
    r = GetBarWindingAngle(bar, iLine, iTolerance, angle);
    if (r < 0) return r;
    sum += angle;
  }
  // A border around the line adds up to 2 pi in either sense, one beside it to 0; pi separates the
  // two despite rounding. Four bars of pi/2 each give 2 pi, crossed; pi/3 out and pi/3 back give
  // 0, not crossed.
  oCrossed = std::fabs(sum) > std::numbers::pi;
  return KVX_S_OK;
}

// Signed angle from the bar's start to its end as seen along the line. Failure here makes the
// whole point classification fail.
KVXResult KVXPolyFastMeshImpl::GetBarWindingAngle(const BorderBar& iBar, const Line& iLine, double iTolerance,
                                                  double& oAngle) const {
  KVXMathPoint pa, pb;
  KVXResult r = _mesh->GetVertexPosition(iBar.start, pa);
  if (r < 0) return r;
  r = _mesh->GetVertexPosition(iBar.end, pb);
  if (r < 0) return r;
  double distance = 0.0;
  const int code = KVXPolyLineLineDistance(iLine.point, iLine.direction, pa, pb - pa, distance);
  if (code == 1) {
    if (distance < iTolerance && pa.DistanceTo(pb) < iTolerance) return KVX_E_FAIL;
  } else if (code != 0) {
    return KVX_E_FAIL;
  }
  const KVXMathVector& d = iLine.direction;
  // Removes the component along the line, leaving the offset perpendicular to it. This holds for a
  // unit direction.
  auto offLine = [&](const KVXMathPoint& p) {
    const KVXMathVector w = p - iLine.point;
    return w - d * w.Dot(d);
  };
  const KVXMathVector va = offLine(pa), vb = offLine(pb);
  // An end on the line has no direction around it, so no angle can be given.
  if (va.Norm() < iTolerance || vb.Norm() < iTolerance) return KVX_E_FAIL;
  // Reduced to the range from -pi to pi, so that a bar counts by its shorter turn: 3 pi/2 becomes
  // -pi/2.
  double angle = va.GetAngleTo(vb, d);
  while (angle > std::numbers::pi) angle -= 2.0 * std::numbers::pi;
  while (angle < -std::numbers::pi) angle += 2.0 * std::numbers::pi;
  oAngle = angle;
  return KVX_S_OK;
}

// Returns 1 when the vertices of both lie on each other's surface, 2 for iA inside iB, 3 for iB
// inside iA, 4 when a vertex of iB is outside iA, and 0 on failure. The first vertex off the other
// surface decides, which relies on the surfaces not crossing.
int KVXPolyFastMeshImpl::ClassifyMeshVertices(const KVXPolyFastMeshImpl& iA, const KVXPolyFastMeshImpl& iB) {
  int c = 0;
  bool noted = false;
  // Classifies the vertices of iOf against iAgainst. Returns the position
  // code that ended the pass (1 or 3), 0 on failure, -1 when the vertices ran out.
  auto pass = [&noted](const KVXPolyFastMeshImpl& iAgainst, const KVXPolyFastMeshImpl& iOf) {
    KVXIPolySurfaceVertexIterator* it = iOf._mesh->GetVertexIterator();
    if (!it) return 0;
    int ended = -1;
    for (it->Begin(); !it->End(); ++*it) {
      KVXMathPoint p;
      if (iOf._mesh->GetVertexPosition(it->Get(), p) < 0) {
        ended = 0;
        break;
      }
      const int code = iAgainst.ClassifyPointInMesh(p);
      if (code == PointOnMesh) {
        noted = true;
        continue;
      }
      ended = code;  // inside, outside or failure
      break;
    }
    it->Release();
    return ended;
  };

  const int first = pass(iA, iB);
  if (first == PointInside) return 3;
  if (first == PointOutside) return 4;
  if (first == PositionError) return 0;
  c = noted ? 1 : 0;
  // Reached when no vertex of iB was off iA's surface, so iA's vertices have to decide. One of
  // them outside iB means that iB is the inner mesh, hence 3.
  const int second = pass(iB, iA);
  if (second == PointInside) return 2;
  if (second == PointOutside) return 3;
  if (second == PositionError) return c;
  if (c == 0 && noted) c = 1;
  return c;
}

// Both flags true means coincident, both false with KVX_S_OK means that a vertex of iOther is
// outside this mesh. The other mesh must be of this same implementation, since its vertices and
// box are read directly.
KVXResult KVXPolyFastMeshImpl::ClassifyMesh(const KVXIPolyFastMesh& iOther, bool& oOtherInsideThis,
                                            bool& oThisInsideOther) const {
  oOtherInsideThis = oThisInsideOther = false;
  const KVXPolyFastMeshImpl* other = dynamic_cast<const KVXPolyFastMeshImpl*>(&iOther);
  if (!other) return KVX_E_FAIL;
  int c = 0;
  const KVXResult r = KVXPolyGuardedRun("KVXIPolyFastMesh::ClassifyMesh", [&]() -> KVXResult {
    c = ClassifyMeshVertices(*this, *other);
    return KVX_S_OK;
  });
  if (r < 0 || c == 0) return KVX_E_FAIL;
  oOtherInsideThis = (c == 1 || c == 3);
  oThisInsideOther = (c == 1 || c == 2);
  return KVX_S_OK;
}

KVXIPolyFastMesh::Mesh1Mesh2Containment KVXIPolyFastMesh::FindContainment(const KVXIPolyFastMesh& iMesh1,
                                                                          const KVXIPolyFastMesh& iMesh2) {
  bool a = false, b = false;
  if (iMesh1.ClassifyMesh(iMesh2, a, b) < 0) return ContainmentError;
  if (a && b) return MeshesCoincide;
  if (a) return Mesh2InsideMesh1;
  if (b) return Mesh1InsideMesh2;
  // Neither flag set does not yet mean apart: if mesh 1 lies within mesh 2, the first query sees a
  // vertex of mesh 2 outside mesh 1 and stops. The swapped query then finds mesh 1's vertex inside
  // mesh 2 and sets c, so c and d read the other way round from a and b.
  bool c = false, d = false;
  if (iMesh2.ClassifyMesh(iMesh1, c, d) < 0) return ContainmentError;
  if (c && d) return MeshesCoincide;
  if (c) return Mesh1InsideMesh2;
  if (d) return Mesh2InsideMesh1;
  return MeshesApart;
}
