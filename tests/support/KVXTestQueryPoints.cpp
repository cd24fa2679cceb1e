/*
 * Draws reproducible point sets from a mesh, each call seeding its own generator. One function
 * picks triangles by a running sum of areas and scatters points around them; the other fills an
 * enlarged bounding box. Changing the number or order of draws changes the set a seed gives.
 */
#include "KVXTestQueryPoints.h"

#include <algorithm>
#include <cstddef>
#include <random>

#include "KVXMathBox.h"
#include "KVXRawCollint.h"

namespace kvxtest {

std::vector<KVXMathPoint> NoisyPointsNearSurface(const KVXIPolyMesh& iMesh, int iCount, double iNoise, unsigned iSeed) {
  std::mt19937 rng(iSeed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  std::normal_distribution<double> noise(0.0, iNoise * box.GetDiagonal().Norm());
  KVXRawCollint triangles;
  iMesh.GetTriangles(triangles);
  std::vector<double> cumulated;
  cumulated.reserve(static_cast<std::size_t>(triangles.Size()));
  double total = 0.0;
  for (const int t : triangles) {
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(t, p);
    total += 0.5 * ((p[1] - p[0]) ^ (p[2] - p[0])).Norm();
    cumulated.push_back(total);
  }
  std::vector<KVXMathPoint> points;
  // The negated test also returns empty for a NaN total.
  if (cumulated.empty() || !(total > 0.0)) return points;
  points.reserve(static_cast<std::size_t>(iCount));
  for (int i = 0; i < iCount; ++i) {
    // The first running sum not below the draw picks the triangle: areas 1 and 3 give sums 1 and
    // 4, so a draw of 2 lands on index 1. The list counts from 1, hence index + 1 below.
    const auto at = std::lower_bound(cumulated.begin(), cumulated.end(), u(rng) * total);
    const int index = static_cast<int>(std::min<std::ptrdiff_t>(at - cumulated.begin(), triangles.Size() - 1));
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(triangles[index + 1], p);
    double a = u(rng), b = u(rng);
    // Folds the far half of the parallelogram back into the triangle: (0.8, 0.7) becomes (0.2,
    // 0.3).
    if (a + b > 1) a = 1 - a, b = 1 - b;
    const double dx = noise(rng), dy = noise(rng), dz = noise(rng);
    points.push_back(p[0] + (p[1] - p[0]) * a + (p[2] - p[0]) * b + KVXMathVector(dx, dy, dz));
  }
  return points;
}

std::vector<KVXMathPoint> PointsInBox(const KVXIPolyMesh& iMesh, int iCount, double iMargin, unsigned iSeed) {
  std::mt19937 rng(iSeed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  const KVXMathVector diagonal = box.GetDiagonal();
  const KVXMathPoint low = box.GetMin() - diagonal * iMargin;
  // A margin of 0.1 starts 0.1 diagonal below the minimum and spans 1.2 diagonals.
  const KVXMathVector extent = diagonal * (1.0 + 2.0 * iMargin);
  std::vector<KVXMathPoint> points;
  points.reserve(static_cast<std::size_t>(std::max(iCount, 0)));
  for (int i = 0; i < iCount; ++i) {
    const double x = u(rng), y = u(rng), z = u(rng);
    points.push_back({low.GetX() + x * extent.GetX(), low.GetY() + y * extent.GetY(), low.GetZ() + z * extent.GetZ()});
  }
  return points;
}

}  // namespace kvxtest
