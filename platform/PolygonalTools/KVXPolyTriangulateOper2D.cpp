#include "KVXPolyTriangulateOper2D.h"

#include <new>
#include <vector>

#include "KVXPolyExactArithmetic.h"
#include "KVXPolyPolygon2D.h"
#include "KVXPolyRegularizeOper2D.h"
#include "KVXResult.h"

namespace {

// Ear clipping of one simple loop; appends corner triples (positions in the
// loop) in the loop's orientation. False when no ear can be found. Every
// decision is an exact orientation sign of input points.
bool ClipEars(const KVXPolyExactArithmetic& iArithmetic, const std::vector<KVXMathPoint2D>& iPoints,
              std::vector<int>& oTriangles) {
  const int n = static_cast<int>(iPoints.size());
  auto at = [&](int i) -> const KVXMathPoint2D& { return iPoints[static_cast<std::size_t>(i)]; };
  auto turn = [&](int a, int b, int c) { return iArithmetic.Orientation2D(at(a), at(b), at(c)); };
  // The orientation of a simple loop is the turn at its lowest, then
  // leftmost, corner (a convex corner); repeats of that corner are skipped.
  int low = 0;
  for (int i = 1; i < n; ++i)
    if (at(i).GetY() < at(low).GetY() || (at(i).GetY() == at(low).GetY() && at(i).GetX() < at(low).GetX()))
      low = i;
  int before = (low + n - 1) % n, after = (low + 1) % n;
  while (before != low && at(before) == at(low)) before = (before + n - 1) % n;
  while (after != low && at(after) == at(low)) after = (after + 1) % n;
  const int sign = before == low || after == low ? 0 : turn(before, low, after);
  if (sign == 0) return false;
  std::vector<int> prev(static_cast<std::size_t>(n)), next(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    prev[static_cast<std::size_t>(i)] = (i + n - 1) % n;
    next[static_cast<std::size_t>(i)] = (i + 1) % n;
  }
  auto isEar = [&](int i) {
    const int a = prev[static_cast<std::size_t>(i)], c = next[static_cast<std::size_t>(i)];
    if (turn(a, i, c) != sign) return false;
    // No other corner may lie inside the ear or on its closing diagonal; a
    // corner at the same place as one of the ear's is a repeat of it.
    for (int j = next[static_cast<std::size_t>(c)]; j != a; j = next[static_cast<std::size_t>(j)]) {
      const KVXMathPoint2D& p = at(j);
      if (p == at(a) || p == at(i) || p == at(c)) continue;
      if (turn(a, i, j) * sign >= 0 && turn(i, c, j) * sign >= 0 && turn(c, a, j) * sign >= 0) return false;
    }
    return true;
  };
  int remaining = n, current = 0, misses = 0;
  while (remaining > 3) {
    if (isEar(current)) {
      const int a = prev[static_cast<std::size_t>(current)], c = next[static_cast<std::size_t>(current)];
      oTriangles.insert(oTriangles.end(), {a, current, c});
      next[static_cast<std::size_t>(a)] = c;
      prev[static_cast<std::size_t>(c)] = a;
      --remaining;
      current = c;
      misses = 0;
    } else {
      current = next[static_cast<std::size_t>(current)];
      if (++misses > remaining) return false;
    }
  }
  const int a = prev[static_cast<std::size_t>(current)], c = next[static_cast<std::size_t>(current)];
  if (turn(a, current, c) != sign) return false;
  oTriangles.insert(oTriangles.end(), {a, current, c});
  return true;
}

}  // namespace

KVXPolyTriangulateOper2D::KVXPolyTriangulateOper2D(const KVXPolyExactArithmetic& iArithmetic, void*)
    : _arithmetic(&iArithmetic) {}

long KVXPolyTriangulateOper2D::Run(KVXPolyPolygon2D& ioPolygon, void*, void*) {
  (void)_ignoreFreeVertices;
  if (_regularize) {
    const long r = _regularize->Run(ioPolygon);
    if (r < 0) return r;
  }
  try {
    // Faces made here are triangles; only the faces there were at the start
    // need cutting.
    const int slots = ioPolygon.GetFaceSlotCount();
    std::vector<KVXMathPoint2D> points;
    std::vector<int> triangles;
    for (int s = 0; s < slots; ++s) {
      KVXPolyFace2D* face = ioPolygon.GetFaceSlot(s);
      if (!face || face->GetNbVertices() <= 3) continue;
      points.clear();
      triangles.clear();
      for (int i = 0; i < face->GetNbVertices(); ++i) points.push_back(face->GetVertex(i)->GetPosition());
      if (!ClipEars(*_arithmetic, points, triangles)) return KVX_E_FAIL;
      const long long attribute = face->GetAttribute();
      KVXRawCollPV corners(3);
      std::vector<KVXPolyFace2D*> made;
      for (std::size_t t = 0; t < triangles.size(); t += 3) {
        corners.RemoveAll();
        for (std::size_t k = 0; k < 3; ++k) corners.Append(face->GetVertex(triangles[t + k]));
        KVXPolyFace2D* triangle = nullptr;
        const long r = ioPolygon.AddFace(corners, triangle);
        if (r < 0) {
          for (KVXPolyFace2D* f : made) ioPolygon.RemoveFace(f);
          return r;
        }
        triangle->SetAttribute(attribute);
        made.push_back(triangle);
      }
      ioPolygon.RemoveFace(face);
    }
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}
