/*
 * Projects a 3D polygon into its plane, scales and normalises the 2D points, rejects contact
 * between sides, then has the polygon tools split one face into triangles. Triangulate drives
 * these steps, and a negative code from one makes it skip the rest. ConstructPolygonAndTriangulate
 * leaves in _vertexPoint the table from polygon vertices back to input indices, which Triangulate
 * reads right afterwards, so both must work on the same points.
 */
#include "KVXPolyTriangulateOperator.h"

#include <algorithm>
#include <new>

#include "KVXMathBox2D.h"
#include "KVXPolyNormalizeUtils.h"
#include "KVXPolyPolygonTools2D.h"
#include "KVXPolyRegularizeOper2D.h"
#include "KVXPolyTriangulateOper2D.h"
#include "KVXRawCollPV.h"
#include "KVXResult.h"

KVXPolyTriangulateOperator::KVXPolyTriangulateOperator(const KVXTolerance* iTolerance) : _tolerance(iTolerance) {
  // The scale is read once, so a later change to the tolerance does not reach this object.
  if (_tolerance) _scale = _tolerance->GetCheckedScale();
}

void KVXPolyTriangulateOperator::ScalePoints2D(std::vector<KVXMathPoint2D>& ioPoints) {
  _lastPointScale = 1.0;
  if (ioPoints.empty()) return;
  double minX = ioPoints[0].GetX(), maxX = minX, minY = ioPoints[0].GetY(), maxY = minY;
  for (const KVXMathPoint2D& p : ioPoints) {
    minX = std::min(minX, p.GetX());
    maxX = std::max(maxX, p.GetX());
    minY = std::min(minY, p.GetY());
    maxY = std::max(maxY, p.GetY());
  }
  const double m = std::min(maxX - minX, maxY - minY);
  // The negated test also turns away a NaN m, and m = 0 (points on an axis-parallel line), which
  // would divide by zero below. A box of 2 by 50 gives m = 2 and a factor of 5, so it becomes 10
  // by 250.
  if (!(m > 0.0 && m < 10.0)) return;
  _lastPointScale = 10.0 / m;
  for (KVXMathPoint2D& p : ioPoints) p.SetCoord(p.GetX() * _lastPointScale, p.GetY() * _lastPointScale);
}

bool KVXPolyTriangulateOperator::Triangulate(const KVXMathSetOfPoints& iPoints, const KVXMathPlane& iPlane,
                                             KVXRawCollint& oTriangles) {
  const int n = iPoints.GetNumberOfPoints();
  _lastOwnArithmetic = false;
  _lastPointScale = 1.0;
  if (n < 3) return false;
  // The plane's frame: coordinates along its two directions, from its origin.
  const KVXMathPoint& origin = iPlane.GetOrigin();
  const KVXMathVector u = iPlane.GetFirstDirection(), v = iPlane.GetSecondDirection();
  std::vector<KVXMathPoint2D> points;
  try {
    points.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int i = 0; i < n; ++i) {
    // Only the components along u and v are kept, so a point slightly off the plane is projected
    // onto it.
    const KVXMathVector d = iPoints.GetPoint(i) - origin;
    points[static_cast<std::size_t>(i)].SetCoord(d.Dot(u), d.Dot(v));
  }
  ScalePoints2D(points);

  // Stays null when the scale is 1, leaving NormalizePoints to supply the arithmetic; if it is
  // still null afterwards, CheckSelfIntersections fails. Whichever object is held at the end is
  // deleted once, after the faces are read.
  KVXPolyExactArithmetic* arithmetic = nullptr;
  if (_scale != 1.0) {
    arithmetic = new KVXPolyExactArithmetic(KVXPolyExactArithmetic::FloatingMode);
    _lastOwnArithmetic = true;
  }
  KVXMathBox2D box;
  long rc = KVXPolyNormalizeUtils::NormalizePoints(points.data(), n, box, arithmetic);
  // Runs after normalisation because snapping can bring sides into contact, and the snapped
  // coordinates are the ones triangulated.
  if (rc >= 0) rc = CheckSelfIntersections(arithmetic, points.data(), n);

  KVXPolyPolygon2D polygon;
  int appended = 0;
  if (rc >= 0) rc = ConstructPolygonAndTriangulate(arithmetic, points.data(), n, polygon);
  // A polygon without area (all its points on one line) has no triangulation:
  // its one face would come out as a flat triangle.
  if (rc >= 0 && polygon.GetOrientation() == KVXPolyPolygon2D::OrientationUnknown) rc = KVX_E_FAIL;
  if (rc >= 0) {
    KVXPolyFaceIter2D faces(polygon, 1);
    for (KVXPolyFace2D* face = faces.Next(); face && rc >= 0; face = faces.Next()) {
      KVXPolyVertex2D* corners[3] = {nullptr, nullptr, nullptr};
      rc = KVXPolyPolygonTools2D::GetTriangularFace(face, corners);
      if (rc < 0) break;
      for (KVXPolyVertex2D* corner : corners) {
        // Relies on AddVertex numbering vertices from 1 in insertion order. With four points where
        // point 2 equals point 0, _vertexPoint is {0, 1, 3}, so vertex number 3 gives back point
        // index 3.
        const int number = KVXPolyPolygon2D::GetVertexIndex(corner);
        oTriangles.Append(number >= 1 && number <= static_cast<int>(_vertexPoint.size())
                              ? _vertexPoint[static_cast<std::size_t>(number - 1)]
                              : number - 1);
      }
      ++appended;
    }
  }
  delete arithmetic;
  return rc >= 0 && appended == n - 2;
}

long KVXPolyTriangulateOperator::ConstructPolygonAndTriangulate(const KVXPolyExactArithmetic* iArithmetic,
                                                                const KVXMathPoint2D* iPoints, int iCount,
                                                                KVXPolyPolygon2D& ioPolygon) {
  _vertexPoint.clear();
  if (!iArithmetic || !iPoints || iCount < 1) return KVX_E_FAIL;
  const KVXPolyExactArithmetic& arithmetic = *iArithmetic;
  // Each point's representative: the first point of equal coordinates.
  std::vector<int> representative(static_cast<std::size_t>(iCount));
  for (int i = 0; i < iCount; ++i) representative[static_cast<std::size_t>(i)] = i;
  for (int i = 0; i < iCount; ++i) {
    if (representative[static_cast<std::size_t>(i)] != i) continue;
    for (int j = i + 1; j < iCount; ++j)
      if (representative[static_cast<std::size_t>(j)] == j && arithmetic.CompareLeftRight(iPoints[i], iPoints[j]) == 0)
        representative[static_cast<std::size_t>(j)] = i;
  }
  // A turn of 0 leaves the orientation as it was; for a new polygon that is the unknown state
  // which Triangulate then reports as failure.
  if (ioPolygon.GetOrientation() != KVXPolyPolygon2D::OrientationCCW) {
    const int turn = KVXPolyArePointsTurningCCW(arithmetic, iPoints, iCount);
    if (turn == 1)
      ioPolygon.SetOrientation(KVXPolyPolygon2D::OrientationCCW);
    else if (turn == -1)
      ioPolygon.SetOrientation(KVXPolyPolygon2D::OrientationCW);
  }
  std::vector<KVXPolyVertex2D*> vertexOf(static_cast<std::size_t>(iCount), nullptr);
  KVXRawCollPV loop;
  for (int i = 0; i < iCount; ++i) {
    const int r = representative[static_cast<std::size_t>(i)];
    if (r == i) {
      KVXPolyVertex2D* vertex = nullptr;
      const long rc = ioPolygon.AddVertex(iPoints[i], vertex);
      if (rc < 0) return rc;
      vertexOf[static_cast<std::size_t>(i)] = vertex;
      _vertexPoint.push_back(i);
    } else {
      // A representative has a lower index than its duplicates, so its vertex already exists. The
      // loop still gets one entry per input point, repeats included.
      vertexOf[static_cast<std::size_t>(i)] = vertexOf[static_cast<std::size_t>(r)];
    }
    loop.Append(vertexOf[static_cast<std::size_t>(i)]);
  }
  KVXPolyFace2D* face = nullptr;
  long rc = ioPolygon.AddFace(loop, face);
  if (rc < 0) return rc;
  KVXPolyRegularizeOper2D regularize(arithmetic);
  KVXPolyTriangulateOper2D triangulate(arithmetic, nullptr);
  triangulate.SetRegularizeOperator(&regularize);
  return triangulate.Run(ioPolygon, nullptr, nullptr);
}

long KVXPolyTriangulateOperator::CheckSelfIntersections(const KVXPolyExactArithmetic* iArithmetic,
                                                        const KVXMathPoint2D* iPoints, int iCount) {
  if (!iArithmetic || !iPoints || iCount < 1) return KVX_E_FAIL;
  const KVXPolyExactArithmetic& arithmetic = *iArithmetic;
  // Zero counts as neither side, so a point lying exactly on a line goes on to the later tests.
  auto sameSide = [](int s1, int s2) { return (s1 > 0 && s2 > 0) || (s1 < 0 && s2 < 0); };
  for (int i = 0; i < iCount; ++i) {
    const KVXMathPoint2D& a = iPoints[i];
    const KVXMathPoint2D& b = iPoints[(i + 1) % iCount];
    for (int j = i + 1; j < iCount; ++j) {
      const KVXMathPoint2D& c = iPoints[j];
      const KVXMathPoint2D& d = iPoints[(j + 1) % iCount];
      const int sc = arithmetic.Orientation2D(a, b, c), sd = arithmetic.Orientation2D(a, b, d);
      if (sameSide(sc, sd)) continue;
      const int sa = arithmetic.Orientation2D(c, d, a), sb = arithmetic.Orientation2D(c, d, b);
      if (sameSide(sa, sb)) continue;
      // With four zero orientations only the extents can separate the sides: (0,0)-(4,0) and
      // (6,0)-(9,0) are apart since 4 < 6. The longer axis of a-b is the key, as a vertical side
      // would have a single x.
      if (sc == 0 && sd == 0 && sa == 0 && sb == 0) {
        // Sides on one line meet only where their extents along it overlap.
        const bool alongX = std::max(a.GetX(), b.GetX()) - std::min(a.GetX(), b.GetX()) >=
                            std::max(a.GetY(), b.GetY()) - std::min(a.GetY(), b.GetY());
        const auto key = [alongX](const KVXMathPoint2D& p) { return alongX ? p.GetX() : p.GetY(); };
        if (std::max(key(a), key(b)) < std::min(key(c), key(d)) || std::max(key(c), key(d)) < std::min(key(a), key(b)))
          continue;
      }
      // Neighbouring sides share an end and must pass: b is c when j = i + 1, and a is d for the
      // first side with the last. Repeated points pass the same way.
      if (a == c || a == d || b == c || b == d) continue;
      return KVX_E_FAIL;
    }
  }
  return 0;
}
