/*
 * Closes one hole by adding triangles between its border vertices. Run checks the closed list and
 * sends three vertices to a direct AddTriangle, more to FillHole, which goes from 3D points to a
 * fitted plane, normalised 2D points, a simplicity check and a planar triangulation, then back to
 * mesh vertices through the hole's own numbering. Both ways ask GetOrientation how the
 * neighbouring triangle runs along the first bar, and wind the new triangles against it. FillHole
 * writes to the mesh only in its last loop, so that a failure in an earlier step leaves the mesh
 * as it was.
 */
#include "KVXPolyFillHoleOper.h"

#include <array>
#include <memory>
#include <vector>

#include "KVXMathBox2D.h"
#include "KVXMathPlane.h"
#include "KVXMathPoint2D.h"
#include "KVXPolyCheckOper2D.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyFillHoleOperObserver.h"
#include "KVXPolyFitPlaneToPointsOper.h"
#include "KVXPolyNormalizeUtils.h"
#include "KVXPolyPolygon2D.h"
#include "KVXPolyPolygonTools2D.h"
#include "KVXPolyQuellarHook.h"
#include "KVXPolyRunGuard.h"
#include "KVXPolyTriangulateOper2D.h"
#include "KVXRawCollPV.h"

KVXPolyFillHoleOper::KVXPolyFillHoleOper() {
  KVXPolyQuellarHook::Construct(KVXPolyQuellarHook::FillHoleName(), this, _extension);
  // Only a replayed behaviour can have set an observer by now.
  if (_observer) _observer->ReactToConstruction();
}

KVXPolyFillHoleOper::~KVXPolyFillHoleOper() {
  if (_observer) _observer->ReactToDestruction();
  KVXPolyQuellarHook::Destruct(KVXPolyQuellarHook::FillHoleName(), _observer, _extension);
}

KVXResult KVXPolyFillHoleOper::Run(const KVXRawCollint& iHole) {
  if (_observer) {
    if (_polyMesh) _observer->ReactToSetInputMesh(*_polyMesh);
    _observer->ReactToSetHole(iHole);
    _observer->ReactToRunStart();
  }
  KVXResult result = KVX_E_FAIL;
  // Five entries make a hole of n = 4. An empty list gives n = -1, and the Size() >= 2 test stands
  // before the indexing so that such a list is refused without reading an entry.
  const int n = iHole.Size() - 1;
  if (_polyMesh && iHole.Size() >= 2 && iHole[iHole.Size()] == iHole[1] && n >= 3) {
    result = KVXPolyGuardedRun("KVXPolyFillHoleOper::Run",
                               [&]() { return n == 3 ? FillHoleWithOneTriangle(iHole) : FillHole(iHole); });
  }
  if (_observer) {
    if (_polyMesh) _observer->ReactToSetOutputMesh(*_polyMesh);
    _observer->ReactToRunEnd();
  }
  return result;
}

int KVXPolyFillHoleOper::GetOrientation(int iFirst, int iSecond) const {
  if (!_polyMesh) return 0;
  int t1 = 0, t2 = 0;
  if (KVXFailed(_polyMesh->GetBarTriangles(iFirst, iSecond, t1, t2))) return 0;
  // True when both sides or neither side of the bar has a triangle: then there is no single
  // neighbour to take a direction from.
  if ((t1 != 0) == (t2 != 0)) return 0;
  int v[3];
  if (KVXFailed(_polyMesh->GetTriangle(t1 ? t1 : t2, v))) return 0;
  // The corners are read as a cycle, so the bar may wrap round: for v = {7, 4, 9}, the bar 9 to 7
  // is found at j = 2 and gives 1, the bar 7 to 9 gives -1.
  for (int j = 0; j < 3; ++j) {
    if (v[j] == iFirst && v[(j + 1) % 3] == iSecond) return 1;
    if (v[j] == iSecond && v[(j + 1) % 3] == iFirst) return -1;
  }
  return 0;
}

KVXResult KVXPolyFillHoleOper::FillHoleWithOneTriangle(const KVXRawCollint& iHole) {
  if (!_polyMesh) return KVX_E_FAIL;
  const int a = iHole[1], b = iHole[2], c = iHole[3];
  if (a == b || b == c || a == c) return KVX_E_FAIL;
  for (int v : {a, b, c})
    if (!_polyMesh->IsVertex(v)) return KVX_E_FAIL;
  const int o = GetOrientation(a, b);
  if (o == 0) return KVX_E_FAIL;
  int triangle = 0;
  // When the neighbour runs a to b, the order a, c, b makes the new triangle run b to a, as two
  // consistently oriented triangles do on a shared bar.
  return o == 1 ? _polyMesh->AddTriangle(a, c, b, triangle) : _polyMesh->AddTriangle(a, b, c, triangle);
}

KVXResult KVXPolyFillHoleOper::FillHole(const KVXRawCollint& iHole) {
  if (!_polyMesh) return KVX_E_FAIL;
  const int n = iHole.Size() - 1;
  std::vector<KVXMathPoint> points(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    if (!_polyMesh->IsVertex(iHole[k + 1]) ||
        KVXFailed(_polyMesh->GetVertexPosition(iHole[k + 1], points[static_cast<std::size_t>(k)])))
      return KVX_E_FAIL;
  }

  // The polygon in its plane: the rotation with rows u, v, u x v, first two coordinates kept.
  KVXMathPlane plane;
  const KVXResult fit = KVXPolyFitPlaneToPointsOper::Fit(points.data(), n, plane);
  if (KVXFailed(fit)) return fit;
  KVXMathDirection u, v;
  plane.GetDirections(u, v);
  std::vector<KVXMathPoint2D> flat(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const KVXMathPoint& p = points[static_cast<std::size_t>(k)];
    flat[static_cast<std::size_t>(k)] = KVXMathPoint2D(u.GetX() * p.GetX() + u.GetY() * p.GetY() + u.GetZ() * p.GetZ(),
                                                       v.GetX() * p.GetX() + v.GetY() * p.GetY() + v.GetZ() * p.GetZ());
  }
  KVXMathBox2D box;
  KVXPolyExactArithmetic* raw = nullptr;
  // On failure the arithmetic may already exist and no smart pointer holds it yet, hence the
  // explicit delete.
  if (KVXFailed(KVXPolyNormalizeUtils::NormalizePoints(flat.data(), n, box, raw)) || !raw) {
    delete raw;
    return KVX_E_FAIL;
  }
  const std::unique_ptr<KVXPolyExactArithmetic> arithmetic(raw);

  // The border must be a simple loop in the plane.
  std::vector<int> pairs(static_cast<std::size_t>(2 * n));
  // The border as index pairs, the last closing the loop: n = 4 gives 0 1, 1 2, 2 3, 3 0.
  for (int k = 0; k < n; ++k) {
    pairs[static_cast<std::size_t>(2 * k)] = k;
    pairs[static_cast<std::size_t>(2 * k + 1)] = (k + 1) % n;
  }
  int code = 0, s1 = -1, e1 = -1, s2 = -1, e2 = -1, closest = -1;
  const KVXPolyCheckOper2D check(*arithmetic);
  // A negative return means that the check itself failed, a non-zero code that it found the border
  // unfit; either one ends the filling.
  if (check.Run(flat.data(), n, pairs.data(), n, code, s1, e1, s2, e2, closest) < 0 || code != 0) return KVX_E_FAIL;

  KVXPolyPolygon2D polygon;
  KVXRawCollPV corners;
  for (int k = 0; k < n; ++k) {
    KVXPolyVertex2D* vertex = nullptr;
    if (polygon.AddVertex(flat[static_cast<std::size_t>(k)], vertex) < 0 || !vertex) return KVX_E_FAIL;
    corners.Append(vertex);
  }
  KVXPolyFace2D* face = nullptr;
  if (polygon.AddFace(corners, face) < 0 || !face) return KVX_E_FAIL;
  KVXPolyTriangulateOper2D triangulator(*arithmetic);
  if (triangulator.Run(polygon) < 0) return KVX_E_FAIL;

  // The triangles as hole entries (polygon vertex k is hole entry k).
  std::vector<std::array<int, 3>> triangles;
  KVXPolyFaceIter2D faces(polygon);
  for (KVXPolyFace2D* f = faces.Next(); f; f = faces.Next()) {
    KVXPolyVertex2D* tv[3] = {nullptr, nullptr, nullptr};
    if (KVXPolyPolygonTools2D::GetTriangularFace(f, tv) < 0) return KVX_E_FAIL;
    std::array<int, 3> t{};
    for (int j = 0; j < 3; ++j) {
      t[static_cast<std::size_t>(j)] = KVXPolyPolygon2D::GetVertexIndex(tv[j]);
      // Indices are 1-based like the entries of iHole. One outside 1 to n has no border vertex to
      // stand for it, and would read iHole out of range below.
      if (t[static_cast<std::size_t>(j)] < 1 || t[static_cast<std::size_t>(j)] > n) return KVX_E_FAIL;
    }
    triangles.push_back(t);
  }
  // A simple polygon of n corners splits into n - 2 triangles, so a hexagon must give 4; another
  // count would leave a gap or an overlap.
  if (static_cast<int>(triangles.size()) != n - 2) return KVX_E_FAIL;

  const int o = GetOrientation(iHole[1], iHole[2]);
  int tFirst = 0;
  // Finds which way the triangulation runs the first bar, entries 1 and 2: tFirst is 1 for 1 to 2,
  // and -1 for 2 to 1.
  for (const std::array<int, 3>& t : triangles) {
    for (int j = 0; j < 3 && !tFirst; ++j) {
      if (t[static_cast<std::size_t>(j)] == 1 && t[static_cast<std::size_t>((j + 1) % 3)] == 2) tFirst = 1;
      if (t[static_cast<std::size_t>(j)] == 2 && t[static_cast<std::size_t>((j + 1) % 3)] == 1) tFirst = -1;
    }
    if (tFirst) break;
  }
  // Equal directions give a product of 1 and all triangles are reversed, for example tFirst = -1
  // with o = -1. When o is 0 the product is 0 and the triangulation's own order stands.
  const bool reverse = tFirst * o >= 1;
  for (const std::array<int, 3>& t : triangles) {
    const int a = iHole[t[0]], b = iHole[t[1]], c = iHole[t[2]];
    int added = 0;
    const KVXResult r = reverse ? _polyMesh->AddTriangle(a, c, b, added) : _polyMesh->AddTriangle(a, b, c, added);
    if (KVXFailed(r)) return r;
  }
  return KVX_S_OK;
}
