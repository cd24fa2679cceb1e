#pragma once
// Unit normal of the triangle (p0, p1, p2), oriented by the right-hand rule:
// the direction of (p1 - p0) x (p2 - p0). KVX_E_FAIL, with oNormal the zero
// vector, when the triangle has no area (coincident or collinear corners) or a
// coordinate is not finite.
#include "KVXMathPoint.h"
#include "KVXMathVector.h"
#include "KVXResult.h"

KVXResult KVXPolyComputeTriangleNormal(const KVXMathPoint& iP0, const KVXMathPoint& iP1, const KVXMathPoint& iP2,
                                       KVXMathVector& oNormal);
