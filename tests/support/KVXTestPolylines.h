#pragma once
// Generated 3D polylines for the curve networks: gently turning random
// polylines and a grid of straight lines, as point sets.
#include <vector>

#include "KVXIPolyMesh.h"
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
// iCount closed rings (last point repeating the first) of iPoints points, of
// radius iRadius in the plane z = iHeight, ring k centred at k * (0.02, 0.012)
// * iRadius: each ring crosses every other one twice, neighbours at shallow
// angles. Over the default torus (major radius 1, tube 0.3) with a height a
// little above 0.3, they project onto the top of its tube.
std::vector<KVXMathSetOfPoints> CrossingRings(int iCount, int iPoints, double iRadius = 1.0, double iHeight = 0.35);
// The same rings laid horizontally (y up) across a mesh standing on y, such
// as the bunny of tests/data: at 30% of its height, of radius 0.45 of its x
// extent, centred over its box and shifted by k * (0.02, 0.012) * radius in x
// and z.
std::vector<KVXMathSetOfPoints> CrossingRingsAcross(const KVXIPolyMesh& iMesh, int iCount, int iPoints);

}  // namespace kvxtest
