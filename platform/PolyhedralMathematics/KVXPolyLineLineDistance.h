#pragma once
// Shortest distance between two lines of space, each given by a point and a
// direction (any length). The returned code says how the distance was found:
//   0  the lines are not parallel: the distance between their closest points;
//   1  the lines are parallel, or the second direction is zero (too short to
//      tell against iEpsilon): the distance from P2 to the first line;
//   2  the first direction is zero, or an input is not finite: oDistance is 0.
// Two directions count as parallel when the sine of their angle is below
// iEpsilon (a dimensionless epsilon; the default suits doubles). On code 0
// the optional parameters give the closest points P1 + s D1 and P2 + t D2.
#include "KVXMathPoint.h"
#include "KVXMathVector.h"

int KVXPolyLineLineDistance(const KVXMathPoint& iP1, const KVXMathVector& iD1, const KVXMathPoint& iP2,
                            const KVXMathVector& iD2, double& oDistance, double iEpsilon = 1e-12,
                            double* oParameter1 = nullptr, double* oParameter2 = nullptr);
