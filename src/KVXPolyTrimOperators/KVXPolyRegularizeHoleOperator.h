#pragma once
// Joins two mesh points of a free border of a mesh by walking along that
// border both ways, giving two regular candidate curves, and gives the whole
// border loop through one border point. Points are vertex or bar points on
// the border. Holds one reference on the mesh; the mesh is only read.
//
// Every walk is bounded by the number of bars of the mesh, so a border
// through a non-manifold vertex that never comes back to its start ends the
// walk with false rather than looping.
#include "KVXIPolyMesh.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPoint.h"
#include "KVXPolyTopoUtil.h"
#include "KVXRawCollint.h"

class KVXPolyRegularizeHoleOperator {
 public:
  explicit KVXPolyRegularizeHoleOperator(KVXIPolyMesh* iMesh);
  ~KVXPolyRegularizeHoleOperator();
  KVXPolyRegularizeHoleOperator(const KVXPolyRegularizeHoleOperator&) = delete;
  KVXPolyRegularizeHoleOperator& operator=(const KVXPolyRegularizeHoleOperator&) = delete;

  // The two border paths from iP to iQ: oCurve0 leaves iP one way and oCurve1
  // the other way (for a vertex P, oCurve0 leaves it away from its first
  // border neighbour, oCurve1 towards it; for a bar point P both start with
  // P, oCurve0 through the bar's first end, oCurve1 through its second). Each
  // ends at iQ. False, the curves untouched, when a curve or the mesh is null,
  // P or Q is not on the border, or a walk does not reach Q (Q on another
  // border).
  bool Run(const KVXPolyMPoint& iP, const KVXPolyMPoint& iQ, KVXPolyMCurve* oCurve0, KVXPolyMCurve* oCurve1);
  // Appends to oCurve the closed border loop through iP (starting and ending
  // at iP). False when the curve is null, P is not on the border, or the walk
  // does not come back.
  bool GetHoleLoop(const KVXPolyMPoint& iP, KVXPolyMCurve* oCurve);
  // Replaces oVertices by the border walk from iStart, leaving it away from
  // iOther, up to the first end of iTarget (its vertex, or either end of its
  // bar). False when the walk comes back to iStart or stops first.
  bool WalkHole(int iStart, int iOther, const KVXPolyMPoint& iTarget, KVXRawCollint& oVertices);

 private:
  // The most border steps a walk may take.
  int WalkLimit() const;
  KVXPolyMPoint VertexPoint(int iVertex) const;

  KVXIPolyMesh* _polyMesh = nullptr;
  KVXPolyTopoUtil* _topoUtil = nullptr;
};
