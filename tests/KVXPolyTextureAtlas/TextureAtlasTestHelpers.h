#pragma once
// Small fixtures of the texture chart, packing and atlas tests.
#include <gtest/gtest.h>

#include "KVXIPolyMesh.h"
#include "KVXPolySurfaceVertexTextureChart.h"
#include "KVXTestMeshes.h"

namespace texturetest {

// Writes each vertex's (x, y) as its coordinates, with u along x and v along y.
template <class Chart>
void ProjectOnXY(Chart& ioChart, const KVXIPolyMesh& iMesh) {
  const KVXMathVector ux(1, 0, 0), vy(0, 1, 0);
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    if (!iMesh.IsVertex(v)) continue;
    KVXMathPoint p;
    ASSERT_GE(iMesh.GetVertexPosition(v, p), 0);
    ASSERT_EQ(ioChart.AddTextureCoordinate(v, p.GetX(), p.GetY(), ux, vy), KVX_S_OK);
  }
}

// A flat rectangle [0, iW] x [0, iH] at z = 0, two triangles, normal +z.
inline kvxtest::MeshPtr Rectangle(double iW, double iH) {
  return kvxtest::MakeMesh(std::vector<double>{0, 0, 0, iW, 0, 0, iW, iH, 0, 0, iH, 0},
                           std::vector<int>{1, 2, 3, 1, 3, 4});
}

}  // namespace texturetest
