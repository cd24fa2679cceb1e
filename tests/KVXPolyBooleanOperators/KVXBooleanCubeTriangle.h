#pragma once

#include <memory>

#include "KVXBooleanTwoCubes.h"
#include "KVXPolyBooleanTriangulator.h"
#include "KVXTestMeshPoints.h"

namespace kvxtest {

// Triangle 1 of the first of the two cubes with its corners, and points on it
// given by barycentric weights of those corners; every point added also lies
// in triangle 1 of the second cube.
struct BooleanCubeTriangle : BooleanTwoCubes {
  BooleanCubeTriangle() {
    cube0->GetTriangle(1, v);
    for (int k = 0; k < 3; ++k) positions0.Get(v[k], corner[k]);
  }
  KVXMathPoint Mix(double a, double b, double c) const {
    KVXMathPoint p;
    for (int i = 0; i < 3; ++i) p[i] = a * corner[0][i] + b * corner[1][i] + c * corner[2][i];
    return p;
  }
  int Add(const KVXPolyMPointTopo& iOn0, const KVXMathPoint& iAt) {
    return segments->AddPoint(iOn0, InTriangle(1), iAt);
  }
  // A triangulator over the two operands and the segment set, its model not
  // built yet.
  std::unique_ptr<KVXPolyBooleanTriangulator> NewTriangulator() {
    return std::make_unique<KVXPolyBooleanTriangulator>(*arithmetic, &operand0, &operand1, segments.get());
  }

  int v[3] = {0, 0, 0};
  KVXMathPoint corner[3];
};

}  // namespace kvxtest
