/*
 * Builds sets of polylines for tests, each as points in drawing order: arcs at random places, a
 * lattice of straight lines, and rings that overlap. The first three generators work in a plane of
 * constant z; the last lays rings from the third across a mesh's bounding box. Nothing is kept
 * between calls.
 */
#include "KVXTestPolylines.h"

#include <cmath>
#include <random>

#include "KVXMathBox.h"

namespace kvxtest {

std::vector<KVXMathSetOfPoints> RandomPolylines(int iCount, int iPoints, unsigned iSeed, double iExtent,
                                                double iStep) {
  std::mt19937 rng(iSeed);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<KVXMathSetOfPoints> sets;
  sets.reserve(static_cast<std::size_t>(iCount));
  for (int k = 0; k < iCount; ++k) {
    KVXMathSetOfPoints set;
    // Drawn one after the other: the order of a call's arguments is the compiler's.
    const double x = iExtent * u(rng);
    const double y = iExtent * u(rng);
    KVXMathPoint p(x, y, 0);
    // The start heading is in radians, so 0 to 10 covers the full turn.
    const double angle = 10 * u(rng);
    for (int i = 0; i < iPoints; ++i) {
      set.AddPoint(p);
      // Turning 0.05 radian per point bends the line into an arc of radius about 20 iStep, which
      // comes back round after about 126 points and may leave the iExtent square.
      const double a = angle + 0.05 * i;
      p = KVXMathPoint(p.GetX() + iStep * std::cos(a), p.GetY() + iStep * std::sin(a), 0);
    }
    sets.push_back(set);
  }
  return sets;
}

std::vector<KVXMathSetOfPoints> GridPolylines(int iCount, int iPoints, double iSpacing, double iLength) {
  std::vector<KVXMathSetOfPoints> sets;
  sets.reserve(static_cast<std::size_t>(iCount));
  for (int k = 0; k < iCount; ++k) {
    KVXMathSetOfPoints set;
    // Offset by a third of the spacing so that no crossing falls on a point.
    const double offset = (k / 2 + 0.5) * iSpacing + iSpacing / 3;
    for (int i = 0; i < iPoints; ++i) {
      const double t = iLength * i / (iPoints > 1 ? iPoints - 1 : 1);
      set.AddPoint(k % 2 ? KVXMathPoint(offset, t, 0) : KVXMathPoint(t, offset, 0));
    }
    sets.push_back(set);
  }
  return sets;
}

std::vector<KVXMathSetOfPoints> CrossingRings(int iCount, int iPoints, double iRadius, double iHeight) {
  std::vector<KVXMathSetOfPoints> sets;
  sets.reserve(static_cast<std::size_t>(iCount));
  for (int k = 0; k < iCount; ++k) {
    KVXMathSetOfPoints set;
    const double cx = 0.02 * iRadius * k, cy = 0.012 * iRadius * k;
    for (int i = 0; i <= iPoints; ++i) {
      // The modulo makes the last point repeat the first exactly, closing the ring with iPoints +
      // 1 points; iPoints must be at least 1.
      const double a = 2.0 * M_PI * (i % iPoints) / iPoints;
      set.AddPoint(KVXMathPoint(cx + iRadius * std::cos(a), cy + iRadius * std::sin(a), iHeight));
    }
    sets.push_back(set);
  }
  return sets;
}

std::vector<KVXMathSetOfPoints> CrossingRingsAcross(const KVXIPolyMesh& iMesh, int iCount, int iPoints) {
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  const KVXMathPoint& lo = box.GetMin();
  const KVXMathPoint& hi = box.GetMax();
  const double radius = 0.45 * (hi.GetX() - lo.GetX());
  const double height = lo.GetY() + 0.3 * (hi.GetY() - lo.GetY());
  const double cx = 0.5 * (lo.GetX() + hi.GetX()), cz = 0.5 * (lo.GetZ() + hi.GetZ());
  std::vector<KVXMathSetOfPoints> sets = CrossingRings(iCount, iPoints, radius, height);
  for (KVXMathSetOfPoints& set : sets)
    for (int i = 0; i < set.GetNumberOfPoints(); ++i) {
      const KVXMathPoint p = set.GetPoint(i);
      // Swaps y and z, so the ring lies in the plane y = height.
      set.SetPoint(KVXMathPoint(cx + p.GetX(), p.GetZ(), cz + p.GetY()), i);
    }
  return sets;
}

}  // namespace kvxtest
