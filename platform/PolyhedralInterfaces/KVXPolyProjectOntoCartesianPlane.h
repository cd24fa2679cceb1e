#pragma once
// Projection of 3D points onto the coordinate plane normal to a main axis
// (0 = x, 1 = y, 2 = z). The two kept coordinates follow the axis cyclically:
// axis x gives (y, z), axis y gives (z, x), axis z gives (x, y), so a triangle
// whose normal points along +axis keeps a counter-clockwise orientation.
// Codes 3 to 5 drop the same axis as code - 3 and swap the two kept
// coordinates, so that a triangle whose normal points along -axis comes out
// counter-clockwise (the codes KVXPolyTriangleUtil::ProjectTriangleTo2D gives).
#include "KVXMathPoint.h"
#include "KVXMathPoint2D.h"
#include "KVXMathVector.h"
#include "KVXResult.h"

// KVX_E_INVALIDARG, with oPoint2D left untouched, for a code outside 0 to 5.
KVXResult KVXPolyProjectOntoCartesianPlane(int iAxis, const KVXMathPoint& iPoint, KVXMathPoint2D& oPoint2D);

// The main axis of a direction: the index (0 to 2) of its largest absolute
// coordinate, the first one on a tie; 2 for the zero vector.
int KVXPolyGetMainAxis(const KVXMathVector& iDirection);
