/*
 * Carries curves lying on a mesh through the splitting of the triangles under them. SetCurves has
 * to run before the edit, because the triangle of each step and the two sides of each bar point
 * can only be read while the old triangles exist. Update then turns the split map into a lookup
 * from old triangle to children, and UpdateCurves rebuilds each curve point by point. Bar points
 * and steps through split triangles both rely on ConnectPoints, which walks from one point to
 * another over the bars the children share. Curve and point numbers start at 1 and the std::vector
 * tables at 0, hence the shifts by one.
 */
#include "KVXPolyMeshCurveUpdateOper.h"

#include <algorithm>
#include <utility>

#include "KVXFatalError.h"
#include "KVXGMQOutput.h"
#include "KVXMathLine.h"
#include "KVXMathPlane.h"
#include "KVXPolyMPointClassifierOper.h"

KVXPolyMeshCurveUpdateOper::KVXPolyMeshCurveUpdateOper(const KVXTolerance* iTolerance) : _TolObject(iTolerance) {}

KVXPolyMeshCurveUpdateOper::~KVXPolyMeshCurveUpdateOper() { Reset(); }

void KVXPolyMeshCurveUpdateOper::Reset() {
  _childTriangles.clear();
  _RegularCurveFlags.clear();
  _TrianglePaths.clear();
  _NeighborTrianglesOfEdges.clear();
  // The helpers were built on the mesh, so they are deleted while the reference taken in SetCurves
  // is still held.
  delete _PolyTopo;
  _PolyTopo = nullptr;
  delete _PolyGeom;
  _PolyGeom = nullptr;
  if (_PolyMesh) _PolyMesh->Release();
  _PolyMesh = nullptr;
  _curves.RemoveAll();
}

// Without a tolerance object the distance is a fixed 0.001; ConnectPoints does not come here but
// falls back on the default tolerance object.
double KVXPolyMeshCurveUpdateOper::Distance() const {
  return _TolObject ? _TolObject->GetCheckedConfusionDistance() : 0.001;
}

KVXPolyMPoint KVXPolyMeshCurveUpdateOper::VertexPoint(int iVertex) const {
  KVXPolyMPoint p;
  KVXMathPoint x;
  _PolyMesh->GetVertexPosition(iVertex, x);
  p.SetVertex(iVertex);
  p.SetPosition(x);
  return p;
}

// Null means the triangle was not split. The pointer goes into the map and ends with its entry, so
// it must not be kept past Reset.
const KVXRawCollint* KVXPolyMeshCurveUpdateOper::Children(int iTriangle) const {
  const auto it = _childTriangles.find(iTriangle);
  return it == _childTriangles.end() ? nullptr : &it->second;
}

bool KVXPolyMeshCurveUpdateOper::SetCurves(const KVXListPtrKVXPolyMCurve& iMeshCurves) {
  Reset();
  if (iMeshCurves.Size() == 0) return true;
  // Only the first curve must be non-null, since it supplies the mesh. Null entries further on are
  // accepted and skipped by every later loop.
  KVXPolyMCurve* first = iMeshCurves[1];
  if (!first || !first->GetPolyMesh()) return false;
  for (int i = 2; i <= iMeshCurves.Size(); ++i)
    if (iMeshCurves[i] && iMeshCurves[i]->GetPolyMesh() != first->GetPolyMesh()) return false;
  _curves = iMeshCurves;
  _PolyMesh = first->GetPolyMesh();
  _PolyMesh->AddRef();
  _PolyTopo = new KVXPolyTopoUtil(_PolyMesh);
  _PolyGeom = new KVXPolyGeoUtil(_PolyMesh);
  ComputeNeighborTrianglesOfEdges();
  ComputeTrianglePaths();
  return true;
}

void KVXPolyMeshCurveUpdateOper::ComputeNeighborTrianglesOfEdges() {
  if (!KVX_ASSERT(_PolyMesh && _PolyTopo && _PolyGeom)) return;
  _NeighborTrianglesOfEdges.assign(static_cast<std::size_t>(_curves.Size()), std::vector<int>());
  for (int i = 1; i <= _curves.Size(); ++i) {
    const KVXPolyMCurve* curve = _curves[i];
    if (!curve) continue;
    std::vector<int>& table = _NeighborTrianglesOfEdges[static_cast<std::size_t>(i - 1)];
    const int n = curve->GetNumPoints();
    // Two slots per point, 0 meaning no triangle: point 3 uses slots 4 and 5. Points that are not
    // on a bar keep their zeros.
    table.assign(2 * static_cast<std::size_t>(n), 0);
    for (int j = 1; j <= n; ++j) {
      KVXPolyMPoint p;
      curve->GetMeshPoint(j, p);
      if (p.GetType() != KVXPoly::eBar) continue;
      int a = 0, b = 0;
      p.GetBar(a, b);
      if (!KVX_ASSERT_TEXT(a && b, "noVertex1 && noVertex2")) continue;
      int t1 = 0, t2 = 0;
      if (KVXFailed(_PolyMesh->GetBarTriangles(a, b, t1, t2)) || (!t1 && !t2)) continue;
      int o = 0;
      _PolyTopo->GetBarOrientation(t1 ? t1 : t2, a, b, o);
      // The orientation was asked in one triangle only, t1 when there is one. If t1 runs a to b it
      // goes first; if only t2 exists and runs b to a, it goes second behind a 0. The position in
      // the pair thus tells the direction even on a border bar.
      const bool direct = (t1 != 0 && o > 0) || (t1 == 0 && o < 1);
      table[2 * static_cast<std::size_t>(j) - 2] = direct ? t1 : t2;
      table[2 * static_cast<std::size_t>(j) - 1] = direct ? t2 : t1;
    }
  }
}

void KVXPolyMeshCurveUpdateOper::ComputeTrianglePaths() {
  _TrianglePaths.assign(static_cast<std::size_t>(_curves.Size()), KVXRawCollint());
  _RegularCurveFlags.assign(static_cast<std::size_t>(_curves.Size()), 0);
  for (int i = 1; i <= _curves.Size(); ++i) {
    const KVXPolyMCurve* curve = _curves[i];
    // IsRegular fills the path as it tests, so flag and path come from the same state of the mesh.
    if (curve && curve->IsRegular(&_TrianglePaths[static_cast<std::size_t>(i - 1)]))
      _RegularCurveFlags[static_cast<std::size_t>(i - 1)] = 1;
  }
}

bool KVXPolyMeshCurveUpdateOper::Update(const KVXPolyRefineMap* iMap) {
  if (_curves.Size() == 0 || !iMap) return false;
  KVXRawCollint refined;
  KVXListOfInt* children = nullptr;
  // The children array runs parallel to the triangle list but from 0, children[0] going with
  // refined[1]. It is released here on both ways out, after its lists have been copied into the
  // map.
  iMap->GetTriangles(refined, children);
  if (refined.Size() == 0) {
    delete[] children;
    return true;
  }
  _childTriangles.clear();
  for (int k = 1; k <= refined.Size(); ++k) _childTriangles[refined[k]] = children[k - 1];
  delete[] children;
  const bool result = UpdateCurves();
  Reset();
  return result;
}

bool KVXPolyMeshCurveUpdateOper::UpdateCurves() {
  if (!_PolyMesh || !_PolyTopo || !_PolyGeom) return false;
  if (_childTriangles.empty()) return true;
  // A curve that was not regular has a triangle path shorter than its steps:
  // its steps cannot be matched with the split triangles.
  for (int i = 1; i <= _curves.Size(); ++i)
    if (_curves[i] && !_RegularCurveFlags[static_cast<std::size_t>(i - 1)]) return false;

  bool result = true;
  for (int i = 1; i <= _curves.Size() && result; ++i) {
    KVXPolyMCurve* curve = _curves[i];
    if (!curve) continue;
    const KVXRawCollint& path = _TrianglePaths[static_cast<std::size_t>(i - 1)];
    // The new route is built beside the old curve because j must go on matching the recorded path
    // and bar tables; inserting points in place would shift the numbers.
    KVXPolyMCurve updated(_PolyMesh);
    KVXPolyMPoint prev;
    bool hasPrev = false;
    for (int j = 1; j <= curve->GetNumPoints(); ++j) {
      KVXPolyMPoint p;
      curve->GetMeshPoint(j, p);
      if (!UpdateMeshPoint(p, i, j)) {
        result = false;
        break;
      }
      // The step ending at point j is number j - 1: point 4 ends step 3, recorded in path[3].
      // Point 1 ends no step and is simply appended, as is a point whose step ran through an
      // unsplit triangle.
      const KVXRawCollint* children = j >= 2 && j - 1 <= path.Size() ? Children(path[j - 1]) : nullptr;
      if (hasPrev && children) {
        if (!ConnectPoints(prev, p, *children, updated, false)) {
          result = false;
          break;
        }
      } else {
        updated.AppendPoint(p);
      }
      prev = p;
      hasPrev = true;
    }
    if (result && !updated.IsRegular()) result = false;
    if (result) *curve = updated;
  }
  return result;
}

// Finds which vertex, bar or triangle of the edited mesh now holds the point. The recorded bar
// table is indexed by iCurve and iPoint, so these must be the numbers the point had in SetCurves.
bool KVXPolyMeshCurveUpdateOper::UpdateMeshPoint(KVXPolyMPoint& ioPoint, int iCurve, int iPoint) const {
  if (!KVX_ASSERT(_PolyMesh)) return false;
  const KVXMathPoint position = ioPoint.GetPosition();
  const double d = Distance();
  switch (ioPoint.GetType()) {
    case KVXPoly::eVertex: {
      int v = 0;
      ioPoint.GetVertex(v);
      return _PolyMesh->IsVertex(v);
    }
    case KVXPoly::eBar: {
      int a = 0, b = 0;
      ioPoint.GetBar(a, b);
      if (!_PolyMesh->IsVertex(a) || !_PolyMesh->IsVertex(b)) return false;
      const std::vector<int>& table = _NeighborTrianglesOfEdges[static_cast<std::size_t>(iCurve - 1)];
      const int tA = table[2 * static_cast<std::size_t>(iPoint) - 2],
                tB = table[2 * static_cast<std::size_t>(iPoint) - 1];
      // One side is enough to follow the bar. If that triangle has no children, the bar is taken
      // as still whole and the point stays as it is.
      const int t = tA ? tA : tB;
      if (!t) return false;
      const KVXRawCollint* children = Children(t);
      if (!children) return true;
      // The ends are ordered as the chosen triangle runs the bar: a to b for tA, b to a when only
      // tB exists.
      const KVXPolyMPoint s = VertexPoint(tA ? a : b), e = VertexPoint(tA ? b : a);
      KVXPolyMCurve piece(_PolyMesh);
      // Asking for a vertex path gives the old bar as the chain of vertices that now divides it;
      // two points mean it was not divided.
      if (!ConnectPoints(s, e, *children, piece, true)) return false;
      if (piece.GetNumPoints() <= 2) return true;
      const double toStart = (position - s.GetPosition()).SquareNorm();
      if (toStart <= d * d) {
        ioPoint = s;
        return true;
      }
      // Stops at the first vertex at least as far from s as the point. With vertices at 0, 3, 7
      // and 10 and the point at 5, the squares 9 < 25 <= 49 place it on the bar from 3 to 7.
      for (int k = 2; k <= piece.GetNumPoints(); ++k) {
        KVXPolyMPoint q;
        piece.GetMeshPoint(k, q);
        if (!KVX_ASSERT_TEXT(q.GetType() == KVXPoly::eVertex, "vertexPoint.GetType () == KVXPoly::eVertex"))
          return false;
        if ((q.GetPosition() - s.GetPosition()).SquareNorm() < toStart) continue;
        KVXPolyMPoint before;
        piece.GetMeshPoint(k - 1, before);
        // Within the tolerance of a chain vertex the point becomes that vertex, so no bar point is
        // left almost on top of a bar's end.
        if ((position - before.GetPosition()).SquareNorm() <= d * d) {
          ioPoint = before;
        } else if ((position - q.GetPosition()).SquareNorm() <= d * d) {
          ioPoint = q;
        } else {
          int u = 0, w = 0;
          before.GetVertex(u);
          q.GetVertex(w);
          ioPoint = KVXPolyMPoint();
          ioPoint.SetBar(u, w);
          ioPoint.SetPosition(position);
        }
        return true;
      }
      return false;
    }
    case KVXPoly::eTriangle: {
      int t = 0;
      ioPoint.GetTriangle(t);
      const KVXRawCollint* children = Children(t);
      if (!children) return _PolyMesh->IsTriangle(t);
      const KVXPolyMPointClassifierOper classifier(_TolObject);
      // The first child that accepts the position wins, so for a point on a bar between two
      // children the order of the list decides.
      for (int k = 1; k <= children->Size(); ++k) {
        const int child = (*children)[k];
        if (!KVX_ASSERT_TEXT(child != 0, "noNewTriangle")) return false;
        if (classifier.Classify(_PolyMesh, child, position, ioPoint)) return true;
      }
      return false;
    }
    default:
      return true;
  }
}

// Goes straight from iP1 to iP2 when one triangle holds both, and otherwise hops over the shared
// bars in the order the line meets them. The piece is built aside and joined to ioCurve only after
// the last check, so a failure leaves ioCurve as it was.
bool KVXPolyMeshCurveUpdateOper::ConnectPoints(const KVXPolyMPoint& iP1, const KVXPolyMPoint& iP2,
                                               const KVXRawCollint& iTriangles, KVXPolyMCurve& ioCurve,
                                               bool iRequireVertexPath) const {
  if (!KVX_ASSERT(_PolyMesh && _PolyTopo && _PolyGeom)) return false;
  if (iP1 == iP2) return true;
  const KVXTolerance& tolerance = _TolObject ? *_TolObject : KVXGetDefaultTolerance();
  const double d = tolerance.GetCheckedConfusionDistance();
  KVXPolyMCurve piece(ioCurve.GetPolyMesh());
  piece.AppendPoint(iP1);
  std::vector<std::pair<int, int>> bars;
  // With a common triangle the bar list stays empty and the piece is one direct step. It also
  // stays empty when the triangles share no bar; the regularity check at the end then decides.
  if (GetCommonTriangle(_PolyMesh, _PolyTopo, iP1, iP2) == 0) {
    for (int i = 1; i <= iTriangles.Size(); ++i)
      for (int j = i + 1; j <= iTriangles.Size(); ++j) {
        int a = 0, b = 0;
        if (KVXSucceeded(_PolyMesh->GetSharedBar(iTriangles[i], iTriangles[j], a, b))) bars.emplace_back(a, b);
      }
  }
  if (bars.empty()) {
    piece.AppendPoint(iP2);
  } else {
    const int first = iTriangles[1];
    if (!KVX_ASSERT_TEXT(first != 0, "noTriangle")) return false;
    KVXMathVector normal;
    // The normal of the first triangle serves for every bar, which supposes that iTriangles lie in
    // one plane, as the children of one flat triangle do.
    _PolyGeom->GetTriangleNormal(first, normal);
    const KVXMathPoint p1 = iP1.GetPosition(), p2 = iP2.GetPosition();
    // Written as a negated comparison so that a NaN length is refused along with a zero one.
    if (!((p2 - p1).SquareNorm() > 0.0)) return false;
    const KVXMathLine line(p1, p2 - p1);
    struct Crossing {
      double s;
      int a, b;
      KVXMathPoint A, B;
    };
    std::vector<Crossing> crossings;
    for (const std::pair<int, int>& bar : bars) {
      Crossing c{0.0, bar.first, bar.second, {}, {}};
      _PolyMesh->GetVertexPosition(c.a, c.A);
      _PolyMesh->GetVertexPosition(c.b, c.B);
      // The plane stands on the bar along the normal, so the hit is with the bar's whole line.
      // Whether it falls between the bar's ends is settled later, by Classify.
      const KVXMathPlane plane(c.A, c.B - c.A, normal);
      KVXMathPoint hit;
      if (KVXMathLine::Intersect(line, plane, c.s, hit, tolerance.EpsilonForAngleTest()) > 0) crossings.push_back(c);
    }
    // A bar holding p1 or p2 is crossed there, whatever the rounding of the
    // plane intersection gives.
    auto holds = [](const KVXPolyMPoint& iP, const Crossing& iC) {
      int a = 0, b = 0;
      if (iP.GetType() != KVXPoly::eBar || KVXFailed(iP.GetBar(a, b))) return false;
      return (a == iC.a && b == iC.b) || (a == iC.b && b == iC.a);
    };
    for (Crossing& c : crossings) {
      if (holds(iP1, c))
        c.s = 0.0;
      else if (holds(iP2, c))
        c.s = 1.0;
    }
    // Equal parameters keep the order in which the bars were collected, so the route does not vary
    // from run to run.
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const Crossing& x, const Crossing& y) { return x.s < y.s; });
    const double length = (p2 - p1).Norm();
    if (!KVX_ASSERT_TEXT(length > tolerance.EpsilonForLengthTest(), "distAB > _TolObject->EpsilonForLengthTest()"))
      return false;
    // The tolerance as a parameter on the line, where p1 is 0 and p2 is 1: a distance of 0.001 on
    // a step of length 0.1 gives 0.01, admitting crossings between -0.01 and 1.01.
    const double eps = d / length;
    // Of the crossings the tolerance keeps behind p1, only the nearest one can
    // be the bar by which the step leaves p1's triangle: the others (a fan of
    // thin triangles around a vertex the step passes by) would walk the piece
    // back from p1 and forth again.
    std::size_t from = 0;
    // With eps 0.01 and crossings at -0.004, -0.001 and 0.3, from becomes 1. It stays 0 when none
    // lies in that band.
    for (std::size_t k = 0; k < crossings.size(); ++k)
      if (crossings[k].s > -eps && crossings[k].s <= 0.0) from = k;
    KVXPolyMPoint last = iP1;
    const KVXPolyMPointClassifierOper classifier(_TolObject);
    for (std::size_t k = from; k < crossings.size(); ++k) {
      const Crossing& c = crossings[k];
      // Done once the step can end in one triangle: crossings kept by the
      // tolerance at the far end, or misordered where the step runs nearly
      // along thin triangles, would walk past the end and come back.
      if (GetCommonTriangle(_PolyMesh, _PolyTopo, last, iP2) != 0) break;
      if (!(c.s > -eps && c.s < 1.0 + eps)) continue;
      // A bar that shares no triangle with the last point cannot be reached in one regular step.
      if (GetCommonTriangleWithBar(_PolyMesh, _PolyTopo, last, c.a, c.b) == 0) continue;
      const double da = (c.A - line.Projection(c.A)).SquareNorm(), db = (c.B - line.Projection(c.B)).SquareNorm();
      // A bar end counts as near only beside the step itself: an end close to
      // the line but behind p1 or past p2 (where the step runs along a bar)
      // would send the piece back over that bar.
      auto withinStep = [&](const KVXMathPoint& iX) {
        const double t = (iX - p1).Dot(p2 - p1) / (length * length);
        return t > -eps && t < 1.0 + eps;
      };
      const bool nearA = da < d * d && withinStep(c.A), nearB = db < d * d && withinStep(c.B);
      KVXPolyMPoint q;
      // With both ends near, the one closer to the line is taken, and B on a tie.
      if (nearA && (!nearB || db > da)) {
        q = VertexPoint(c.a);
      } else if (nearB) {
        q = VertexPoint(c.b);
      } else if (!classifier.Classify(_PolyMesh, c.a, c.b, line.EvalPoint(c.s), q)) {
        continue;
      }
      // Several bars of a fan can lead to the same vertex, which must enter the piece once.
      if (q != last) {
        piece.AppendPoint(q);
        last = q;
      }
    }
    if (iP2 != last) piece.AppendPoint(iP2);
  }
  if (!piece.IsRegular() || (iRequireVertexPath && !piece.IsAVertexPath())) return false;
  ioCurve.Append(piece);
  return true;
}
