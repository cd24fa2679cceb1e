/*
 * Follows a plane through a mesh, triangle by triangle, to link two mesh points. Run settles the
 * trivial cases, then tries RunClosedSection, which walks one closed loop and cuts it at the two
 * points, and falls back on RunWithHoles, which gathers the section pieces starting on each hole
 * curve and hands them to the holes operator. Flood and walk share the visited marks, so each
 * begins with ClearVisited and drops the marks of the one before. A location is a pair of vertex
 * indices throughout: equal for a vertex, different for a bar.
 */
#include "KVXPolyMCurvePlanarSectionOperator.h"

#include <cmath>
#include <limits>
#include <vector>

#include "KVXFatalError.h"
#include "KVXPolyMCurveGroupOper.h"
#include "KVXPolyMCurveUtil.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyPlanarSectionHolesOperator.h"
#include "KVXPolyUtil.h"

// With a null mesh nothing is created and Run stops at its assertions; otherwise the mesh pointer
// and the three helpers are set together, so one non-null mesh stands for all of them.
KVXPolyMCurvePlanarSectionOperator::KVXPolyMCurvePlanarSectionOperator(KVXIPolyMesh* iMesh,
                                                                       const KVXListPtrKVXPolyMCurve& iHoleCurves) {
  if (!iMesh) return;
  _topoUtil = new KVXPolyTopoUtil(iMesh);
  _geomUtil = new KVXPolyGeoUtil(iMesh);
  _planarSectionUtil = new KVXPolyPlanarSectionUtil(iMesh);
  _holeCurves = iHoleCurves;
  // Only a head start for the flood, which pushes three corners per triangle it keeps; the vector
  // can still grow past it.
  _stack.reserve(6 * static_cast<std::size_t>(iMesh->GetNbVertices() > 0 ? iMesh->GetNbVertices() : 0));
  _polyMesh = iMesh;
  _polyMesh->AddRef();
}

KVXPolyMCurvePlanarSectionOperator::~KVXPolyMCurvePlanarSectionOperator() {
  delete _topoUtil;
  delete _geomUtil;
  // This helper is given up with Release, unlike the two deleted above, because it is reference
  // counted.
  if (_planarSectionUtil) _planarSectionUtil->Release();
  if (_polyMesh) _polyMesh->Release();
}

// The plane is stored twice: the section helper measures and intersects with its own, while _plane
// is kept to build the holes operator in RunWithHoles.
void KVXPolyMCurvePlanarSectionOperator::SetPlane(const KVXMathPlane& iPlane) {
  _planeSet = true;
  _plane = iPlane;
  if (_planarSectionUtil) _planarSectionUtil->SetPlane(iPlane);
}

// ---- Visited marks -------------------------------------------------------------------

void KVXPolyMCurvePlanarSectionOperator::ClearVisited() {
  // Sized at use time: trims and booleans leave index gaps and the mesh may
  // have grown since the operator was made.
  const std::size_t size = static_cast<std::size_t>(_polyMesh->GetMaxTriangleIndex()) + 1;
  // The marks only grow. New entries are 0, which no running epoch equals, so they read as
  // unvisited.
  if (_visited.size() < size) _visited.resize(size, 0);
  // When the counter wraps from its largest value to 0, stamps left by early epochs would match
  // again, so all are wiped and counting restarts at 1, keeping 0 for "never visited".
  if (++_epoch == 0) {
    std::fill(_visited.begin(), _visited.end(), 0u);
    _epoch = 1;
  }
}

bool KVXPolyMCurvePlanarSectionOperator::IsVisited(int iTriangle) const {
  return iTriangle >= 0 && static_cast<std::size_t>(iTriangle) < _visited.size() &&
         _visited[static_cast<std::size_t>(iTriangle)] == _epoch;
}

void KVXPolyMCurvePlanarSectionOperator::MarkVisited(int iTriangle) {
  if (iTriangle >= 0 && static_cast<std::size_t>(iTriangle) < _visited.size())
    _visited[static_cast<std::size_t>(iTriangle)] = _epoch;
}

// ---- Flood and walk ----------------------------------------------------------------

void KVXPolyMCurvePlanarSectionOperator::CollectSectionTriangles(int iTriangle, KVXRawCollint& oTriangles) {
  // Spreads through shared corners rather than shared sides, so the flood also passes places where
  // the section goes through a vertex. An invalid start triangle leaves the list empty.
  oTriangles.Size(0);
  if (!_polyMesh || !_planarSectionUtil || !_polyMesh->IsTriangle(iTriangle)) return;
  ClearVisited();
  _stack.clear();
  int v[3];
  _polyMesh->GetTriangle(iTriangle, v);
  // Only the corners are seeded. The start triangle is then met again around them and tested like
  // the others, so it is listed only if it meets the plane itself.
  _stack.insert(_stack.end(), v, v + 3);
  KVXRawCollint around;
  while (!_stack.empty()) {
    const int vertex = _stack.back();
    _stack.pop_back();
    if (_polyMesh->GetTrianglesAroundVertex(vertex, around) < 0) continue;
    for (int u : around) {
      if (u <= 0 || IsVisited(u)) continue;
      // Marked before the plane test, so that a triangle off the plane is measured once and not
      // again from its other corners.
      MarkVisited(u);
      KVXMathPoint p[3];
      if (_polyMesh->GetTrianglePositions(u, p) < 0) continue;
      const double d1 = _planarSectionUtil->GetSignedDistance(p[0]), d2 = _planarSectionUtil->GetSignedDistance(p[1]),
                   d3 = _planarSectionUtil->GetSignedDistance(p[2]);
      // A product of zero or less means two corners on different sides, or one exactly on the
      // plane: distances 2, 3, -1 qualify through 2 * -1, and 0, 3, 5 through 0 * 3, while 2, 3, 5
      // do not. Only triangles that qualify push their corners, which keeps the flood along the
      // section.
      if (d1 * d2 <= 0 || d1 * d3 <= 0 || d2 * d3 <= 0) {
        oTriangles.Append(u);
        int w[3];
        _polyMesh->GetTriangle(u, w);
        _stack.insert(_stack.end(), w, w + 3);
      }
    }
  }
}

KVXPolyMPoint KVXPolyMCurvePlanarSectionOperator::MakePoint(int iA, int iB, const KVXMathPoint& iPosition) const {
  KVXPolyMPoint p;
  if (iA == iB)
    p.SetVertex(iA);
  else
    p.SetBar(iA, iB);
  p.SetPosition(iPosition);
  return p;
}

// Crosses iTriangle from its bar (iA, iB) and gives the location where the plane leaves it: the
// opposite vertex, or one of the two other sides. With iA at distance 2, iB at -1 and the opposite
// vertex at 4, the exit lies between iB and that vertex.
bool KVXPolyMCurvePlanarSectionOperator::StepFromBar(int iA, int iB, int iTriangle, KVXMathPoint& oPoint, int& oC,
                                                     int& oD) const {
  int o = 0;
  if (_topoUtil->GetOppositeVertex(iTriangle, iA, iB, o) < 0 || !o) return false;
  KVXMathPoint po;
  _polyMesh->GetVertexPosition(o, po);
  // The opposite vertex is tested first because both remaining sides end there; a crossing that
  // close must become one vertex and not a bar point on either side.
  if (std::fabs(_planarSectionUtil->GetSignedDistance(po)) < _tolerance) {
    oPoint = po;
    oC = oD = o;
    return true;
  }
  for (int end : {iA, iB}) {
    int vertex = 0;
    if (_planarSectionUtil->IntersectBar(end, o, oPoint, vertex)) {
      if (vertex) {
        oC = oD = vertex;
      } else {
        oC = end;
        oD = o;
      }
      return true;
    }
  }
  return false;
}

// Crosses iTriangle from its corner iV, where the only ways out are the opposite side and its two
// ends. False tells the walk to try another triangle around the vertex.
bool KVXPolyMCurvePlanarSectionOperator::StepFromVertex(int iV, int iTriangle, KVXMathPoint& oPoint, int& oC,
                                                        int& oD) const {
  int c[3];
  if (_polyMesh->GetTriangle(iTriangle, c) < 0) return false;
  const int corner = c[0] == iV ? 0 : (c[1] == iV ? 1 : (c[2] == iV ? 2 : -1));
  int e1 = 0, e2 = 0;
  if (corner < 0 || _topoUtil->GetOppositeBar(iTriangle, corner, e1, e2) < 0) return false;
  KVXMathPoint p1, p2;
  _polyMesh->GetVertexPosition(e1, p1);
  _polyMesh->GetVertexPosition(e2, p2);
  const double d1 = _planarSectionUtil->GetSignedDistance(p1), d2 = _planarSectionUtil->GetSignedDistance(p2);
  // Ends on the plane are settled before the sign test below, since a distance that is almost zero
  // can carry either sign.
  if (std::fabs(d1) < _tolerance) {
    if (std::fabs(d2) < _tolerance && d2 <= d1) {
      oPoint = p2;
      oC = oD = e2;
    } else {
      oPoint = p1;
      oC = oD = e1;
    }
    return true;
  }
  if (std::fabs(d2) < _tolerance) {
    oPoint = p2;
    oC = oD = e2;
    return true;
  }
  // Both ends are clearly off the plane here. Distances 2 and -3 give a crossing inside the side;
  // 2 and 3 mean the plane only touches this triangle at iV.
  if (d1 * d2 <= 0) {
    int vertex = 0;
    if (!_planarSectionUtil->IntersectBar(e1, e2, oPoint, vertex)) return false;
    if (vertex) {
      oC = oD = vertex;
    } else {
      oC = e1;
      oD = e2;
    }
    return true;
  }
  return false;
}

bool KVXPolyMCurvePlanarSectionOperator::WalkSection(int iA, int iB, const KVXMathPoint& iStart,
                                                     KVXPolyMCurve& ioCurve) {
  if (!_polyMesh || !_planarSectionUtil) return false;
  // This also clears the marks of a flood, so a caller must have its triangle list before it
  // starts a walk.
  ClearVisited();
  if (iA >= 1 && iB >= 1) {
    int a = iA, b = iB;
    ioCurve.AppendPoint(MakePoint(a, b, iStart));
    KVXRawCollint around;
    // Each step marks at least the triangle it crosses and takes only unmarked ones, so the walk
    // ends. On a loop the last step lands on the start location again, which closes the curve, and
    // no unmarked triangle is left to go on.
    for (;;) {
      KVXMathPoint point;
      int c = 0, d = 0;
      if (a != b) {
        int t1 = 0, t2 = 0;
        _polyMesh->GetBarTriangles(a, b, t1, t2);
        // The triangle just crossed is marked, so this picks the one on the other side of the bar.
        // At the start both are free and t1 sets the direction of the walk.
        const int t = (t1 && !IsVisited(t1)) ? t1 : ((t2 && !IsVisited(t2)) ? t2 : 0);
        if (!t || !StepFromBar(a, b, t, point, c, d)) break;
        MarkVisited(t);
      } else {
        if (_polyMesh->GetTrianglesAroundVertex(a, around) < 0) break;
        int taken = 0;
        for (int t : around) {
          if (t && !IsVisited(t) && StepFromVertex(a, t, point, c, d)) {
            taken = t;
            break;
          }
        }
        if (!taken) break;
        // The step ran along the bar from a to c, so the section lies on the bar itself. Both
        // triangles beside it are marked; otherwise the walk could step back to a through the
        // second one.
        if (c == d) {
          int t1 = 0, t2 = 0;
          _polyMesh->GetBarTriangles(a, c, t1, t2);
          if (t1) MarkVisited(t1);
          if (t2) MarkVisited(t2);
        }
        MarkVisited(taken);
      }
      a = c;
      b = d;
      ioCurve.AppendPoint(MakePoint(a, b, point));
    }
  }
  return ioCurve.IsRegular();
}

// ---- Boundary starts ---------------------------------------------------------------

int KVXPolyMCurvePlanarSectionOperator::FindBoundaryStartTriangle(const KVXRawCollint& iTriangles) {
  int answer = 0;
  KVXRawCollint around;
  // The break below leaves only the loop over the sides, so the last qualifying triangle of the
  // list is the answer, and 0 means there is none.
  for (int t : iTriangles) {
    int v[3];
    if (_polyMesh->GetTriangle(t, v) < 0) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = v[k], b = v[(k + 1) % 3];
      if (!_polyMesh->IsBoundaryBar(a, b)) continue;
      KVXMathPoint pa, pb, point;
      _polyMesh->GetVertexPosition(a, pa);
      _polyMesh->GetVertexPosition(b, pb);
      if (_planarSectionUtil->GetSignedDistance(pa) * _planarSectionUtil->GetSignedDistance(pb) > 0) continue;
      int w = 0;
      if (!_planarSectionUtil->IntersectBar(a, b, point, w)) continue;
      // A crossing inside a free bar is an end of the section. A crossing at a vertex needs a
      // closer look, because the section may pass through the vertex and go on to its other side.
      bool qualifies = w == 0;
      if (!qualifies && _polyMesh->GetTrianglesAroundVertex(w, around) >= 0) {
        int accepted[2] = {0, 0}, count = 0;
        for (int u : around) {
          KVXMathPoint q;
          int c = 0, d = 0;
          if (StepFromVertex(w, u, q, c, d)) {
            if (count < 2) accepted[count] = u;
            ++count;
          }
        }
        // One triangle to step into means the section ends at w. Two neighbouring ones also count
        // as a single way out, as when the section leaves along the bar they share. With more than
        // two, or two apart, w is not taken as an end.
        qualifies = count == 1 || (count == 2 && _topoUtil->IsATriangleNeighborOfTriangle(accepted[0], accepted[1]));
      }
      if (qualifies) {
        answer = t;
        break;
      }
    }
  }
  return answer;
}

bool KVXPolyMCurvePlanarSectionOperator::GetBoundaryPlanePoint(int iTriangle, KVXMathPoint& oPoint, int& oA,
                                                               int& oB) const {
  int v[3];
  if (_polyMesh->GetTriangle(iTriangle, v) < 0) return false;
  // Free vertices on the plane are preferred to bar crossings, so that the walk starts from the
  // vertex itself. The loop has no early exit: with two such corners, the later one is returned.
  bool found = false;
  for (int k = 0; k < 3; ++k) {
    KVXMathPoint p;
    _polyMesh->GetVertexPosition(v[k], p);
    if (_polyMesh->IsBoundaryVertex(v[k]) && std::fabs(_planarSectionUtil->GetSignedDistance(p)) < _tolerance) {
      oPoint = p;
      oA = oB = v[k];
      found = true;
    }
  }
  if (found) return true;
  for (int k = 0; k < 3; ++k) {
    const int a = v[k], b = v[(k + 1) % 3];
    if (!_polyMesh->IsBoundaryBar(a, b)) continue;
    int w = 0;
    if (!_planarSectionUtil->IntersectBar(a, b, oPoint, w)) continue;
    if (w) {
      oA = oB = w;
    } else {
      oA = a;
      oB = b;
    }
    return true;
  }
  return false;
}

// ---- Run -----------------------------------------------------------------------------

void KVXPolyMCurvePlanarSectionOperator::OrientMeshCurve(KVXPolyMCurve* ioCurve, const KVXPolyMPoint& iP0,
                                                         const KVXPolyMPoint& iP1) const {
  KVXPolyMPoint start, end;
  if (!ioCurve->GetStartPoint(start) || !ioCurve->GetEndPoint(end)) return;
  // Reverses only when neither end fits: a curve from p1 to p0 is turned, while one that starts at
  // p0 but ends elsewhere stays as it is.
  if (start != iP0 && end != iP1) ioCurve->Reverse();
}

bool KVXPolyMCurvePlanarSectionOperator::RunClosedSection(const KVXPolyMPoint& iP0, const KVXPolyMPoint& iP1,
                                                          KVXPolyMCurve* ioCurve0, KVXPolyMCurve* ioCurve1) {
  const int t = GetMeshPointTriangle(_polyMesh, _topoUtil, iP0);
  KVXRawCollint flood;
  CollectSectionTriangles(t, flood);
  if (flood.Size() == 0) return false;
  KVXPolyMCurve working(_polyMesh);
  bool walked = false;
  KVXMathPoint start;
  int a = 0, b = 0;
  if (_planarSectionUtil->GetTrianglePlanePoint(t, start, a, b)) walked = WalkSection(a, b, start, working);
  // A first walk that stopped short of a loop is dropped and a second one starts from the border.
  // The curve has to be emptied first, because WalkSection appends to what it is given.
  if (!working.IsClosedLoop()) {
    working.RemoveAllPoints();
    walked = false;
    const int s = FindBoundaryStartTriangle(flood);
    if (s && GetBoundaryPlanePoint(s, start, a, b)) walked = WalkSection(a, b, start, working);
  }
  if (!walked || !working.IsClosedLoop()) return false;
  // The cut goes into local curves and is copied only on success, so after a failure RunWithHoles
  // still receives the caller's curves untouched.
  KVXPolyMCurve c0(_polyMesh), c1(_polyMesh);
  const bool chopped = KVXPolyMCurveUtil::Chop(&working, &c0, &c1, iP0, iP1, 1);
  if (chopped) {
    if (c0.GetNumPoints() > 0) *ioCurve0 = c0;
    if (c1.GetNumPoints() > 0) *ioCurve1 = c1;
  }
  return chopped;
}

bool KVXPolyMCurvePlanarSectionOperator::IsMeshPointOnHoleCurve(const KVXPolyMCurve& iHole,
                                                                const KVXPolyMPoint& iPoint) {
  const int n = iHole.GetNumPoints();
  // A point inside a triangle is never on a hole, nor is any point when the curve is not a vertex
  // path.
  if (n < 2 || !iHole.IsAVertexPath()) return false;
  int a = 0, b = 0;
  const KVXPoly::MeshPointType type = iPoint.GetType();
  if (type == KVXPoly::eVertex)
    iPoint.GetVertex(a);
  else if (type == KVXPoly::eBar)
    iPoint.GetBar(a, b);
  else
    return false;
  KVXRawCollint path;
  iHole.GetVertexPath(path);
  for (int i = 1; i < n; ++i) {
    const int u = path[i], v = path[i + 1];
    // Bars match in either direction. On the path 4, 7, 9, 4, vertex 7 and bar (9, 7) are on the
    // hole, and so is bar (4, 9) through the closing step.
    if (type == KVXPoly::eVertex ? (a == u || a == v) : ((a == u && b == v) || (a == v && b == u))) return true;
  }
  return false;
}

bool KVXPolyMCurvePlanarSectionOperator::ComputeHoleSectionPieces(KVXPolyMCurve* iHole,
                                                                  KVXListPtrKVXPolyMCurve& ioPieces,
                                                                  KVXRawCollint& ioFlags) {
  if (!iHole) return false;
  KVXRawCollint path;
  iHole->GetVertexPath(path);
  KVXListPtrKVXPolyMCurve kept;
  // Walks the section from each bar of the hole that the plane crosses. Bars the plane misses and
  // walks that give no regular curve are skipped without failing the hole.
  for (int i = 1; i < path.Size(); ++i) {
    KVXMathPoint start;
    int vertex = 0;
    if (!_planarSectionUtil->IntersectBar(path[i], path[i + 1], start, vertex)) continue;
    KVXPolyMCurve piece(_polyMesh);
    const bool ok = vertex ? WalkSection(vertex, vertex, start, piece) : WalkSection(path[i], path[i + 1], start, piece);
    if (!ok || piece.GetNumPoints() < 1) continue;
    // A piece that leaves the hole and comes back to it is found from both of its ends, the second
    // time with its points in reverse order, so both orders are compared before it is kept.
    KVXPolyMCurve reversed(piece);
    reversed.Reverse();
    bool known = false;
    for (int k = 1; k <= kept.Size() && !known; ++k) known = *kept[k] == piece || *kept[k] == reversed;
    if (!known) kept.Append(new KVXPolyMCurve(piece));
  }
  KVXListPtrKVXPolyMCurve grouped;
  KVXPolyMCurveGroupOper group;
  if (group.Run(kept, grouped) == 0) {
    for (int k = 1; k <= grouped.Size(); ++k) {
      KVXPolyMPoint s, e;
      grouped[k]->GetStartPoint(s);
      grouped[k]->GetEndPoint(e);
      // One flag per grouped piece, in the same order: 0 when both of its ends lie on this hole, 1
      // when at least one lies elsewhere.
      ioFlags.Append(IsMeshPointOnHoleCurve(*iHole, s) && IsMeshPointOnHoleCurve(*iHole, e) ? 0 : 1);
    }
  }
  // Only the ungrouped copies made above are released here; the grouped pieces pass to ioPieces
  // and are released by RunWithHoles.
  KVXPolyUtil::ReleaseObjects(kept);
  ioPieces.Append(grouped);
  return true;
}

bool KVXPolyMCurvePlanarSectionOperator::RunWithHoles(const KVXPolyMPoint& iP0, const KVXPolyMPoint& iP1,
                                                      KVXPolyMCurve* ioCurve0, KVXPolyMCurve* ioCurve1) {
  const int n = _holeCurves.Size();
  // Slot i - 1 belongs to hole i. A null hole leaves its slot empty instead of shifting the rest,
  // because the holes operator receives these arrays next to _holeCurves.
  std::vector<KVXListPtrKVXPolyMCurve> pieces(static_cast<std::size_t>(n));
  std::vector<KVXRawCollint> flags(static_cast<std::size_t>(n));
  int total = 0;
  for (int i = 1; i <= n; ++i) {
    if (!_holeCurves[i]) continue;
    ComputeHoleSectionPieces(_holeCurves[i], pieces[static_cast<std::size_t>(i - 1)],
                             flags[static_cast<std::size_t>(i - 1)]);
    total += pieces[static_cast<std::size_t>(i - 1)].Size();
  }
  bool result = true;
  if (total > 0) {
    KVXPolyPlanarSectionHolesOperator holes(_polyMesh, _plane);
    holes.SetInputs(_holeCurves, pieces.data(), flags.data());
    result = holes.Run(iP0, iP1, ioCurve0, ioCurve1);
  }
  // The holes operator was given these lists by address, so they may be released only after its
  // Run has returned.
  for (KVXListPtrKVXPolyMCurve& list : pieces) KVXPolyUtil::ReleaseObjects(list);
  return result;
}

bool KVXPolyMCurvePlanarSectionOperator::Run(const KVXPolyMPoint& iP0, const KVXPolyMPoint& iP1,
                                             KVXPolyMCurve* ioCurve0, KVXPolyMCurve* ioCurve1) {
  if (!KVX_ASSERT(_polyMesh) || !KVX_ASSERT(_topoUtil) || !KVX_ASSERT(_geomUtil) ||
      !KVX_ASSERT(_planarSectionUtil))
    return false;
  if (!KVX_ASSERT_TEXT(ioCurve0, "meshCurve0") || !KVX_ASSERT_TEXT(ioCurve1, "meshCurve1")) return false;
  // The plane is required even for the two short cases below, which do not use it.
  if (!_planeSet) return false;
  if (iP0 == iP1) {
    ioCurve0->AppendPoint(iP0);
    return true;
  }
  if (GetCommonTriangle(_polyMesh, _topoUtil, iP0, iP1)) {
    ioCurve0->AppendPoint(iP0);
    ioCurve0->AppendPoint(iP1);
    return true;
  }
  // The holes are tried only when no closed section was found and cut. Both ways may leave a curve
  // running from p1 to p0, hence the orientation that follows.
  if (!RunClosedSection(iP0, iP1, ioCurve0, ioCurve1) && !RunWithHoles(iP0, iP1, ioCurve0, ioCurve1)) return false;
  OrientMeshCurve(ioCurve0, iP0, iP1);
  OrientMeshCurve(ioCurve1, iP0, iP1);
  return true;
}
