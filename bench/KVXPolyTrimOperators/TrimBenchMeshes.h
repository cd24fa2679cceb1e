#pragma once
// Meshes and point sets shared by the trim benchmarks.
#include <cmath>
#include <map>

#include "KVXMathBox.h"
#include "KVXMathSetOfPoints.h"
#include "KVXPolyMeshImpl.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace trimbench {

// Ids 1..6 of the trim benchmarks: npm_bunny.off subdivided 2, 3 and 4 times
// (59K, 235K, 940K triangles), then tori of 50K, 200K and 1M triangles.
inline kvxtest::MeshPtr BunnyOrTorus(int iId) {
  if (iId <= 3) {
    const kvxtest::MeshPtr bunny = kvxtest::ReadDataMesh("npm_bunny.off");
    return kvxtest::Subdivided(*bunny, iId + 1);
  }
  const int scale = iId == 4 ? 1 : (iId == 5 ? 2 : 0);
  return scale ? kvxtest::Torus(250 * scale, 100 * scale, 1.0, 0.3) : kvxtest::Torus(1000, 500, 1.0, 0.3);
}

// 1..3 npm_bunny.off subdivided 2, 3 and 4 times (59K, 235K, 940K
// triangles); 4..6 tori of 50K, 200K and 1M triangles; 7..9 three_peaks.off
// (an open terrain, y up) subdivided 2, 3 and 4 times (59K, 235K, 940K).
inline KVXPolyMeshImpl& Mesh(int iId) {
  static std::map<int, kvxtest::MeshPtr> cache;
  kvxtest::MeshPtr& mesh = cache[iId];
  if (!mesh) {
    if (iId <= 6) {
      mesh = BunnyOrTorus(iId);
    } else {
      const kvxtest::MeshPtr terrain = kvxtest::ReadDataMesh("three_peaks.off");
      mesh = kvxtest::Subdivided(*terrain, iId - 5);
    }
  }
  return *mesh;
}

// A closed ring of iCount points: on the torus, around the top of the tube;
// on the bunny (y up), a horizontal circle at 30% of its height; above the
// terrain (a height field over x and z), a horizontal circle to be projected
// down onto it along y (the other points are projected onto the surface). iPhase moves the ring: rings of phases 0, 1,
// 2, ... cross their neighbours.
inline KVXMathSetOfPoints Ring(const KVXIPolyMesh& iMesh, int iId, int iCount, double iPhase = 0.0) {
  KVXMathSetOfPoints set;
  // Circle centre, radius and height: x and y in the horizontal plane, h
  // along the up axis (y for the bunny, z otherwise).
  double cx = 0, cy = 0, h = 0.35, radius = 1.0;
  if (iId <= 3 || iId >= 7) {
    KVXMathBox box;
    iMesh.GetBoundingBox(box);
    const KVXMathPoint& lo = box.GetMin();
    const KVXMathPoint& hi = box.GetMax();
    cx = 0.5 * (lo.GetX() + hi.GetX());
    cy = 0.5 * (lo.GetZ() + hi.GetZ());
    if (iId <= 3) {
      h = lo.GetY() + 0.3 * (hi.GetY() - lo.GetY());
      radius = 0.45 * (hi.GetX() - lo.GetX());
    } else {
      h = hi.GetY() + 1.0;
      radius = 0.3 * (hi.GetX() - lo.GetX());
    }
  }
  cx += 0.02 * radius * iPhase;
  cy += 0.012 * radius * iPhase;
  for (int k = 0; k <= iCount; ++k) {
    const double a = 2.0 * M_PI * (k % iCount) / iCount;
    const double x = cx + radius * std::cos(a), y = cy + radius * std::sin(a);
    set.AddPoint(iId >= 4 && iId <= 6 ? KVXMathPoint(x, y, h) : KVXMathPoint(x, h, y));
  }
  return set;
}

}  // namespace trimbench
