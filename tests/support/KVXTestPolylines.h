#pragma once
// Generated 3D polylines for the curve networks: gently turning random
// polylines and a grid of straight lines, as point sets.
#include <vector>

#include "KVXMathSetOfPoints.h"

namespace kvxtest {

// iCount polylines of iPoints points in the plane z = 0, each starting at a
// random point of [0, iExtent]^2 and turning slowly, iStep between points.
std::vector<KVXMathSetOfPoints> RandomPolylines(int iCount, int iPoints, unsigned iSeed, double iExtent = 10,
                                                double iStep = 0.3);
// iCount lines, half along x and half along y, iSpacing apart, iPoints points
// each over [0, iLength]: a grid-like network whose every crossing is inside
// two segments.
std::vector<KVXMathSetOfPoints> GridPolylines(int iCount, int iPoints, double iSpacing, double iLength);

}  // namespace kvxtest
