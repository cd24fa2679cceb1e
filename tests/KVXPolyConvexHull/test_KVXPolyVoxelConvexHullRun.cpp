#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KVXMathBox.h"
#include "KVXPolyVoxelConvexHull.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"
#include "internal/KVXPolyVoxelConvexHullImp.h"

namespace {

std::unique_ptr<KVXPolyVoxelConvexHullImp> NewImp(const char* iName = nullptr) {
  return std::unique_ptr<KVXPolyVoxelConvexHullImp>(
      dynamic_cast<KVXPolyVoxelConvexHullImp*>(KVXPolyVoxelConvexHull::New(iName)));
}

// Gives every triangle of the meshes to the hull, over their box grown by a
// tenth of its diagonal.
void Feed(KVXPolyVoxelConvexHullImp& ioHull, const std::vector<const KVXIPolyMesh*>& iMeshes, int iNx, int iNy,
          int iNz) {
  KVXMathBox box;
  for (const KVXIPolyMesh* m : iMeshes) {
    KVXMathBox b;
    m->GetBoundingBox(b);
    box.AddInside(b);
  }
  box.Inflate(0.1 * box.GetDiagonal().Norm());
  double l[6];
  box.GetLimits(l[0], l[1], l[2], l[3], l[4], l[5]);
  ioHull.InitVoxelGrid(l[0], l[1], l[2], l[3], l[4], l[5], iNx, iNy, iNz);
  for (const KVXIPolyMesh* m : iMeshes) {
    KVXIPolyMeshTriangleIterator* it = m->GetTriangleIterator();
    for (it->Begin(); !it->End(); ++*it) {
      KVXMathPoint p[3];
      m->GetTrianglePositions(it->Get(), p);
      float xyz[9];
      for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 3; ++k) xyz[3 * v + k] = static_cast<float>(p[v][k]);
      ioHull.AddTriangle(xyz);
    }
    it->Release();
  }
}

}  // namespace

TEST(KVXPolyVoxelConvexHullRun, Explore) {
  kvxtest::CaptureOutput capture;
  for (int n : {1, 2, 4, 8}) {
    SCOPED_TRACE(n);
    kvxtest::MeshPtr sphere = kvxtest::Icosphere(3);
    auto hull = NewImp();
    Feed(*hull, {sphere.get()}, n, n, n);
    kvxtest::MeshPtr out = kvxtest::MakeMesh(std::vector<double>{}, std::vector<int>{});
    EXPECT_EQ(hull->Run(out.get()), 1);
    const kvxtest::MeshStats stats = kvxtest::ComputeStats(*out);
    std::printf("n=%d V=%d T=%d boundary=%d nonmanifold=%d misoriented=%d comps=%d vol=%g\n", n, stats.nbVertices,
                stats.nbTriangles, stats.nbBoundaryBars, stats.nbNonManifoldBars, stats.nbMisorientedBars,
                stats.nbComponents, kvxtest::SignedVolume(*out));
  }
}
