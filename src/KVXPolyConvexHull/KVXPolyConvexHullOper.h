#pragma once
// Exact convex hull of a set of points. The points are snapped onto a grid of
// 65535 steps per axis over their bounding box, the hull of the grid points is
// computed exactly (KVXVCHConvexHull), and its vertices come back in world
// coordinates. Points closer together than one grid step may merge; points on
// a hull face or edge are not vertices.
//
// The two statics are process-wide: concurrent Compute calls are not
// supported.
#include "KVXLISTV_KVXMathPoint.h"
#include "KVXResult.h"

class KVXPolyConvexHullOperObserver;
class KVXechExt;

class KVXPolyConvexHullOper {
 public:
  // Appends the hull vertices of iPoints to oHullPoints (existing entries stay
  // in front) and sets oStep to the length of one grid-cell diagonal. oStep is
  // written as soon as the box is known, also when a later step fails.
  // KVX_E_FAIL, with oHullPoints unchanged, for: no point; a non-finite
  // coordinate; a box extent that is zero, not finite or too small to divide
  // by; fewer than four distinct non-coplanar grid points.
  //
  // The call registers with the platform's record/replay hooks under
  // "KVXPolyConvexHullOper". _Observer, when set, hears the input, the start,
  // the result and the end; at the end the hooks may delete it (when
  // monitoring is off for the class or playback is on), and both statics are
  // cleared: an observer serves one call.
  static KVXResult Compute(const KVXListValKVXMathPoint& iPoints, KVXListValKVXMathPoint& oHullPoints, double& oStep);

  static KVXPolyConvexHullOperObserver* _Observer;
  // The record/replay extension of the running call; set and cleared by Compute.
  static KVXechExt* _QuellarExtension;
};
