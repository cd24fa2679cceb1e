// Second stage of KVXPolyMeshGeodesicOperator: the vertex path becomes a
// polyline of points on vertices and bars, straightened pass after pass.
// Its messages are French, in the Windows-1252 code page: an accented letter
// is one byte (\xE9), split off the next literal where a hex digit follows.
#include <algorithm>
#include <cmath>
#include <new>

#include "KVXGMQOutput.h"
#include "KVXMathConstants.h"
#include "KVXMathVector.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyMeshGeodesicOperator.h"
#include "KVXPolyTopoUtil.h"
#include "KVXTolerance.h"

namespace {

// The search's mark of a vertex reached by a jump across a bar.
constexpr unsigned char kJumpedAcrossBar = 4;
constexpr double kMaxBendDegrees = 3.0;
constexpr int kMaxPasses = 2000;
constexpr double kRemovedError = 180.0;

KVXMathVector Unit(KVXMathVector iV) {
  if (iV.Norm() > KVXGetDefaultTolerance().EpsilonForLengthTest()) iV.Normalize();
  return iV;
}

// Where a point stands in the ring of a vertex: a ring position (0 when not
// found) and whether it counts as a vertex point there.
struct RingSide {
  bool onVertex = false;
  int position = 0;
};

double Cross2D(double iAx, double iAy, double iBx, double iBy) { return iAx * iBy - iAy * iBx; }

}  // namespace

KVXPolyPointOnGeodesic* KVXPolyMeshGeodesicOperator::GetPoint(int iPosition) const {
  return static_cast<KVXPolyPointOnGeodesic*>(_PointsOnGeodesic[iPosition]);
}

double KVXPolyMeshGeodesicOperator::GetAngle(double* iU, double* iW) const {
  const double nu = std::sqrt(iU[0] * iU[0] + iU[1] * iU[1] + iU[2] * iU[2]);
  const double nw = std::sqrt(iW[0] * iW[0] + iW[1] * iW[1] + iW[2] * iW[2]);
  // A zero direction has no angle; 0 keeps a NaN out of the angle sums.
  if (nu * nw <= 0.0) return 0.0;
  const double c = (iU[0] * iW[0] + iU[1] * iW[1] + iU[2] * iW[2]) / (nu * nw);
  if (c > 1.0) return 0.0;
  if (c < -1.0) return KVXPI;
  return std::acos(c);
}

int KVXPolyMeshGeodesicOperator::RunComputeGeodesic() {
  if (CreatePointsOnGeodesic() != 0) return 1;
  return CorrectGeodesic();
}

int KVXPolyMeshGeodesicOperator::CreatePointsOnGeodesic() {
  if (!_Mesh) return 1;
  const int n = _ShortestPath.Size();
  if (n == 0) return 0;
  KVXRawCollint triangles;
  for (int i = 1; i <= n; ++i) {
    const int v = _ShortestPath[i];
    KVXMathPoint position;
    _Mesh->GetVertexPosition(v, position);
    KVXPolyPointOnGeodesic* point = new (std::nothrow) KVXPolyPointOnGeodesic(&position);
    if (!point) return 1;
    point->SetVertex(v);
    _PointsOnGeodesic.Append(point);
    if (i == n) return 0;
    const int w = _ShortestPath[i + 1];
    if (!_States || w < 1 || w > _NbVertices || !(_States[w - 1] & kJumpedAcrossBar)) continue;
    int a = 0, b = 0;
    bool found = false;
    if (_Mesh->GetTrianglesAroundVertex(v, triangles) >= 0) {
      for (int t : triangles) {
        int corners[3] = {0, 0, 0};
        if (_Mesh->GetTriangle(t, corners) < 0) continue;
        a = b = 0;
        for (int c : corners)
          if (c != v) (a ? b : a) = c;
        if (!a || !b) continue;
        int t1 = 0, t2 = 0;
        if (_Mesh->GetBarTriangles(a, b, t1, t2) < 0) continue;
        const int across = t1 == t ? t2 : t1;
        if (!across || across == t) continue;
        int far[3] = {0, 0, 0};
        if (_Mesh->GetTriangle(across, far) < 0) continue;
        for (int c : far)
          if (c != a && c != b && c == w) found = true;
        if (found) break;
      }
    }
    if (!found) {
      KVXGMQOutput::GetOut() << "@@@@ Erreur dans la r\xE9" "cup\xE9ration des extr\xE9mit\xE9s de l'edge\n";
      return 1;
    }
    KVXMathPoint pa, pb;
    _Mesh->GetVertexPosition(a, pa);
    _Mesh->GetVertexPosition(b, pb);
    const KVXMathPoint middle = pa + (pb - pa) * 0.5;
    KVXPolyPointOnGeodesic* barPoint = new (std::nothrow) KVXPolyPointOnGeodesic(&middle);
    if (!barPoint) return 1;
    barPoint->SetEdge(a, b);
    _PointsOnGeodesic.Append(barPoint);
  }
  return 0;
}

int KVXPolyMeshGeodesicOperator::CorrectGeodesic() {
  if (_StartVertex == _EndVertex) return 0;
  if (_PointsOnGeodesic.Size() < 2) return 1;
  if (_PointsOnGeodesic.Size() == 2) return 0;
  int passes = 0;
  double maxError = 0.0;
  KVXRawCollPV newPoints;
  do {
    ++passes;
    maxError = 0.0;
    for (int i = 2; i < _PointsOnGeodesic.Size(); ++i) {
      KVXPolyPointOnGeodesic* point = GetPoint(i);
      if (!point) continue;
      double error = 0.0;
      if (point->IsOnEdge()) {
        if (CorrectPointOnEdge(point, i, &error) != 0) return 1;
      } else {
        newPoints.RemoveAll();
        if (CorrectPointOnVertex(point, i, newPoints, &error) != 0) {
          for (void* p : newPoints) delete static_cast<KVXPolyPointOnGeodesic*>(p);
          return 1;
        }
        const int m = newPoints.Size();
        if (m > 0) {
          // One block move of the tail instead of one shift per new point.
          const int old = _PointsOnGeodesic.Size();
          _PointsOnGeodesic.Size(old + m);
          void** data = _PointsOnGeodesic.Data();
          std::move_backward(data + i, data + old, data + old + m);
          for (int k = 0; k < m; ++k) data[i + k] = newPoints[k + 1];
          i += m;
        }
      }
      maxError = std::max(maxError, error);
    }
    int kept = 0;
    for (void* p : _PointsOnGeodesic)
      if (p) _PointsOnGeodesic[++kept] = p;
    _PointsOnGeodesic.Size(kept);
    if (_Verbose) KVXGMQOutput::GetOut() << "Erreur max = " << maxError << "\n";
  } while (maxError >= kMaxBendDegrees && passes < kMaxPasses);
  if (_Verbose) {
    KVXGMQOutput::GetOut() << "Erreur max = " << maxError << "\n";
    KVXGMQOutput::GetOut() << "Nbre de boucles: " << passes << "\n";
  }
  return 0;
}

int KVXPolyMeshGeodesicOperator::CorrectPointOnEdge(KVXPolyPointOnGeodesic* iPoint, int iPosition, double* oError) {
  if (!iPoint || !_Mesh || !_TopoUtil) return 1;
  KVXPolyPointOnGeodesic* prev = nullptr;
  KVXPolyPointOnGeodesic* next = nullptr;
  for (int j = iPosition - 1; j >= 1 && !prev; --j) prev = GetPoint(j);
  for (int j = iPosition + 1; j <= _PointsOnGeodesic.Size() && !next; ++j) next = GetPoint(j);
  if (!prev || !next) return 1;
  int a = 0, b = 0;
  if (!iPoint->GetEdge(a, b)) return 1;
  int t1 = 0, t2 = 0;
  _Mesh->GetBarTriangles(a, b, t1, t2);
  // A free bar has one of its two sides missing, whichever way it runs.
  if (!t1 || !t2) {
    KVXGMQOutput::GetOut() << "@@@@ Attention: on a une edge libre, ce n'est pas g\xE9r\xE9\n";
    return 1;
  }
  int c1 = 0, c2 = 0;
  if (_TopoUtil->GetOppositeVertex(t1, a, b, c1) != 0 || _TopoUtil->GetOppositeVertex(t2, a, b, c2) != 0) return 1;
  auto side = [&](const KVXPolyPointOnGeodesic* q) { return q->TouchesVertex(c1) ? 1 : (q->TouchesVertex(c2) ? 2 : 0); };
  const int prevSide = side(prev);
  const int nextSide = side(next);
  if ((prevSide != 1 && nextSide != 1) || (prevSide != 2 && nextSide != 2)) {
    // The path does not cross the bar from one triangle to the other.
    _PointsOnGeodesic[iPosition] = nullptr;
    delete iPoint;
    if (oError) *oError = kRemovedError;
    return 0;
  }
  KVXMathPoint pa, pb, pc1, pc2;
  _Mesh->GetVertexPosition(a, pa);
  _Mesh->GetVertexPosition(b, pb);
  _Mesh->GetVertexPosition(c1, pc1);
  _Mesh->GetVertexPosition(c2, pc2);
  const KVXMathVector e = Unit(pb - pa);
  const KVXMathVector across = pc2 - pc1;
  const KVXMathVector n = Unit(across - e * across.Dot(e));
  const KVXMathPoint p = *iPoint->GetPosition();
  const KVXMathPoint pPrev = *prev->GetPosition();
  const KVXMathPoint pNext = *next->GetPosition();
  if (oError) {
    auto angle = [this](KVXMathVector u, KVXMathVector w) {
      double du[3] = {u.GetX(), u.GetY(), u.GetZ()};
      double dw[3] = {w.GetX(), w.GetY(), w.GetZ()};
      return GetAngle(du, dw);
    };
    const double alphaA = angle(pPrev - p, pa - p) + angle(pa - p, pNext - p);
    const double alphaB = angle(pPrev - p, pb - p) + angle(pb - p, pNext - p);
    *oError = std::abs(alphaA - alphaB) * 180.0 / KVXPI;
  }
  // In the plane of e and n, with a at the origin: the bar runs along the
  // first axis, prev and next lie on either side of it.
  const KVXMathVector ab = pb - pa;
  const double bx = ab.Dot(e), by = ab.Dot(n);
  const double px = (pPrev - pa).Dot(e), py = (pPrev - pa).Dot(n);
  const double dx = (pNext - pa).Dot(e) - px, dy = (pNext - pa).Dot(n) - py;
  const double denominator = Cross2D(bx, by, dx, dy);
  // The line through prev and next runs along the bar: no crossing to move to.
  if (std::abs(denominator) <= 1e-12 * std::sqrt((bx * bx + by * by) * (dx * dx + dy * dy))) return 0;
  const double t = Cross2D(px, py, dx, dy) / denominator;
  if (t < 0.01) {
    iPoint->SetVertex(a);
    iPoint->SetPosition(&pa);
  } else if (t > 0.99) {
    iPoint->SetVertex(b);
    iPoint->SetPosition(&pb);
  } else {
    const KVXMathPoint moved = pa + ab * t;
    iPoint->SetPosition(&moved);
  }
  return 0;
}

int KVXPolyMeshGeodesicOperator::GetOneRing(int iVertex, KVXRawCollint& oRingVertices, KVXRawCollint& oRingTriangles,
                                            unsigned char& oFlag) {
  if (!_Mesh || !_TopoUtil) return 1;
  oRingVertices.RemoveAll();
  oRingTriangles.RemoveAll();
  oFlag = 0;
  KVXRawCollint triangles;
  if (_Mesh->GetTrianglesAroundVertex(iVertex, triangles) < 0 || triangles.Size() == 0) return 1;
  const int n = triangles.Size();
  int f = triangles[1];
  int corners[3] = {0, 0, 0};
  if (_Mesh->GetTriangle(f, corners) < 0) return 1;
  int u = 0;
  for (int c : corners)
    if (!u && c != iVertex) u = c;
  if (!u) return 1;
  oRingVertices.Append(u);
  oRingTriangles.Append(f);
  auto across = [&](int iFrom, int iOther) {
    int t1 = 0, t2 = 0;
    if (_Mesh->GetBarTriangles(iVertex, iOther, t1, t2) < 0) return 0;
    const int t = t1 == iFrom ? t2 : t1;
    return t == iFrom ? 0 : t;
  };
  for (int k = 1; k < n; ++k) {
    const int g = across(f, u);
    if (!g) {
      KVXGMQOutput::GetOut() << "@@@@ Le vertex est sur un bord libre, pas g\xE9r\xE9\n";
      return 1;
    }
    f = g;
    if (_TopoUtil->GetOppositeVertex(f, iVertex, u, u) != 0) return 1;
    oRingVertices.Append(u);
    oRingTriangles.Append(f);
  }
  // A fan walked from one free end to the other has as many triangles as a
  // closed ring but does not close: its last bar is free.
  if (!across(f, u)) {
    KVXGMQOutput::GetOut() << "@@@@ Le vertex est sur un bord libre, pas g\xE9r\xE9\n";
    return 1;
  }
  return 0;
}

int KVXPolyMeshGeodesicOperator::CorrectPointOnVertex(KVXPolyPointOnGeodesic* iPoint, int iPosition,
                                                      KVXRawCollPV& oNewPoints, double* oError) {
  if (!iPoint || !_Mesh || !_GeoUtil || !iPoint->IsOnVertex()) return 1;
  int v = 0;
  iPoint->GetVertex(v);
  KVXRawCollint ring, ringTriangles;
  unsigned char flag = 0;
  if (GetOneRing(v, ring, ringTriangles, flag) != 0) return 1;
  const int n = ring.Size();

  auto removePoint = [&]() {
    _PointsOnGeodesic[iPosition] = nullptr;
    delete iPoint;
    if (oError) *oError = kRemovedError;
    return 0;
  };
  // Points on v or on its spokes before and after the point are dropped. The
  // extremities are never dropped: when one of them lies on v the point is a
  // repeat of it.
  const int last = _PointsOnGeodesic.Size();
  KVXPolyPointOnGeodesic* prev = nullptr;
  KVXPolyPointOnGeodesic* next = nullptr;
  for (int j = iPosition - 1; j >= 1 && !prev; --j) {
    KVXPolyPointOnGeodesic* q = GetPoint(j);
    if (!q) continue;
    if (!q->TouchesVertex(v)) {
      prev = q;
    } else {
      if (j == 1) return removePoint();
      _PointsOnGeodesic[j] = nullptr;
      delete q;
    }
  }
  for (int j = iPosition + 1; j <= last && !next; ++j) {
    KVXPolyPointOnGeodesic* q = GetPoint(j);
    if (!q) continue;
    if (!q->TouchesVertex(v)) {
      next = q;
    } else {
      if (j == last) return removePoint();
      _PointsOnGeodesic[j] = nullptr;
      delete q;
    }
  }
  if (!prev || !next) return 1;

  auto ringPosition = [&](int w) {
    for (int k = 1; k <= n; ++k)
      if (ring[k] == w) return k;
    return 0;
  };
  auto locate = [&](const KVXPolyPointOnGeodesic* q) {
    RingSide s;
    int x = 0, y = 0;
    if (q->GetVertex(x)) {
      s.position = ringPosition(x);
      s.onVertex = s.position != 0;
    } else {
      q->GetEdge(x, y);
      const int kx = ringPosition(x), ky = ringPosition(y);
      if (kx && ky) s.position = (std::min(kx, ky) == 1 && std::max(kx, ky) == n) ? n : std::min(kx, ky);
    }
    if (!s.position) KVXGMQOutput::GetOut() << "@@@@@ Erreur: pb d'indice\n";
    return s;
  };
  const RingSide sPrev = locate(prev);
  const RingSide sNext = locate(next);

  // Pairs that do not bend the path at v.
  int pv = 0, na = 0, nb = 0, nv = 0, pa = 0, pb = 0;
  const bool prevVertex = prev->GetVertex(pv);
  const bool nextVertex = next->GetVertex(nv);
  next->GetEdge(na, nb);
  prev->GetEdge(pa, pb);
  if (prev->IsOnEdge() && next->IsOnEdge() && sPrev.position == sNext.position) return removePoint();
  if (prevVertex && next->IsOnEdge() && (pv == na || pv == nb)) return removePoint();
  if (nextVertex && prev->IsOnEdge() && (nv == pa || nv == pb)) return removePoint();
  if (sPrev.onVertex && sNext.onVertex) {
    const int d = std::abs(sPrev.position - sNext.position);
    // Cyclic neighbours (n follows 1), or the same ring vertex on both sides.
    if (d <= 1 || d == n - 1) return removePoint();
  }

  auto successor = [n](int k) { return k % n + 1; };
  auto walk = [&](const RingSide& iFrom, const RingSide& iTo, KVXRawCollint& oList) {
    oList.RemoveAll();
    if (iFrom.onVertex) oList.Append(iFrom.position);
    int k = iFrom.position;
    // Bounded by the ring's size: a target that is not on the ring is never met.
    for (int steps = 0; steps < n; ++steps) {
      k = successor(k);
      oList.Append(k);
      if (k == iTo.position) break;
    }
  };
  KVXRawCollint l1, l2;
  walk(sPrev, sNext, l1);
  walk(sNext, sPrev, l2);

  KVXMathPoint pV;
  _Mesh->GetVertexPosition(v, pV);
  auto ringDirection = [&](int k) {
    KVXMathPoint q;
    _Mesh->GetVertexPosition(ring[k], q);
    return q - pV;
  };
  auto angle = [this](KVXMathVector u, KVXMathVector w) {
    double du[3] = {u.GetX(), u.GetY(), u.GetZ()};
    double dw[3] = {w.GetX(), w.GetY(), w.GetZ()};
    return GetAngle(du, dw);
  };
  const KVXMathVector dPrev = *prev->GetPosition() - pV;
  const KVXMathVector dNext = *next->GetPosition() - pV;
  auto sideAngle = [&](const KVXRawCollint& iList, const RingSide& iFirst, const KVXMathVector& iFirstDir,
                       const RingSide& iLast, const KVXMathVector& iLastDir) {
    double theta = 0.0;
    for (int i = 1; i < iList.Size(); ++i) theta += angle(ringDirection(iList[i]), ringDirection(iList[i + 1]));
    if (iList.Size() > 0) {
      if (!iFirst.onVertex) theta += angle(iFirstDir, ringDirection(iList[1]));
      if (!iLast.onVertex) theta += angle(iLastDir, ringDirection(iList[iList.Size()]));
    }
    return theta;
  };
  const double theta1 = sideAngle(l1, sPrev, dPrev, sNext, dNext);
  const double theta2 = sideAngle(l2, sNext, dNext, sPrev, dPrev);
  const double total = theta1 + theta2;
  if (total > 7.0) KVXGMQOutput::GetOut() << "@@@@@ Erreur Theta > 2*PI, Theta = " << total << "\n";
  const double deficit = KVX2PI - total;
  const bool flat = std::abs(deficit) < 0.1;
  const bool cone = deficit >= 0.1;
  const bool saddle = !flat && !cone;
  if (oError) {
    if (flat)
      *oError = std::abs(theta1 - theta2) * 180.0 / KVXPI;
    else if (cone)
      *oError = 180.0;
    else
      *oError = (theta1 <= KVXPI || theta2 <= KVXPI) ? 180.0 : 0.0;
  }
  if (saddle && theta1 > KVXPI && theta2 > KVXPI) return 0;
  if (std::abs(theta1 - theta2) < 0.05) return 0;

  // Replacement by the crossings of the line prev-next with the spokes of the
  // smaller side, in the plane through v perpendicular to its normal.
  KVXMathVector normal;
  if (_GeoUtil->GetVertexNormal(v, normal, 0) != 0) return 1;
  normal = Unit(normal);
  const KVXMathVector axis = std::abs(normal.GetX()) < 0.6 ? KVXMathVector(1, 0, 0) : KVXMathVector(0, 1, 0);
  const KVXMathVector xAxis = Unit(axis - normal * axis.Dot(normal));
  const KVXMathVector yAxis = normal.Cross(xAxis);
  const double ax = dPrev.Dot(xAxis), ay = dPrev.Dot(yAxis);
  const double dx = dNext.Dot(xAxis) - ax, dy = dNext.Dot(yAxis) - ay;

  KVXRawCollint spokes;
  if (theta2 <= theta1) {
    for (int i = l2.Size(); i >= 1; --i) spokes.Append(l2[i]);
  } else {
    spokes = l1;
  }
  const int first = sPrev.onVertex ? 2 : 1;
  const int lastSpoke = sNext.onVertex ? spokes.Size() - 1 : spokes.Size();
  for (int i = first; i <= lastSpoke; ++i) {
    const int u = ring[spokes[i]];
    KVXMathPoint pU;
    _Mesh->GetVertexPosition(u, pU);
    const KVXMathVector du = pU - pV;
    const double ux = du.Dot(xAxis), uy = du.Dot(yAxis);
    const double denominator = Cross2D(ux, uy, dx, dy);
    // A spoke along the line is not crossed inside: the path goes by its far end.
    double t = 1.0;
    if (std::abs(denominator) > 1e-12 * std::sqrt((ux * ux + uy * uy) * (dx * dx + dy * dy)))
      t = Cross2D(ax, ay, dx, dy) / denominator;
    KVXPolyPointOnGeodesic* created = nullptr;
    if (t < 0.01) {
      created = new (std::nothrow) KVXPolyPointOnGeodesic(&pV);
      if (created) created->SetVertex(v);
    } else if (t > 0.99) {
      created = new (std::nothrow) KVXPolyPointOnGeodesic(&pU);
      if (created) created->SetVertex(u);
    } else {
      const KVXMathPoint crossing = pV + du * t;
      created = new (std::nothrow) KVXPolyPointOnGeodesic(&crossing);
      if (created) created->SetEdge(u, v);
    }
    if (!created) return 1;
    oNewPoints.Append(created);
  }
  _PointsOnGeodesic[iPosition] = nullptr;
  delete iPoint;
  return 0;
}
