#pragma once
// Turns a sparse curve on a mesh (vertex, bar and triangle points, consecutive
// ones possibly far apart) into regular curves, in which every two
// consecutive points share a triangle. Each pair of consecutive points is
// joined directly when they share a triangle, along a hole border when both
// lie on one, and otherwise along the section of the mesh by a plane through
// both points: first the plane spanned by the direction between them and
// their averaged normal, then, when that gives no path, the plane spanned by
// the direction and its cross product with the summed normals. Of the two
// ways a section or a border gives, the one that ends at the second point is
// kept, else the shorter one.
//
// The connected components of the mesh are computed once, when the operator
// is made; the mesh is only read and must not change while the operator
// lives.
#include <memory>

#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXMathPlane.h"
#include "KVXPolyAttributeDomains.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMCurvePlanarSectionOperator.h"
#include "KVXPolyMPoint.h"
#include "KVXPolyMeshComponentOper.h"
#include "KVXPolyTopoUtil.h"

class KVXPolyMCurveMergeIndex;

class KVXPolyRegularizeOperator {
 public:
  // iHoleCurves: the closed border curves of the mesh (KVXPolyHolesExtractOperator);
  // the pointers are copied, the curves must outlive the operator. Holds one
  // reference on the mesh. With a null mesh every run fails.
  KVXPolyRegularizeOperator(KVXIPolyMesh* iMesh, const KVXListPtrKVXPolyMCurve& iHoleCurves);
  ~KVXPolyRegularizeOperator();
  KVXPolyRegularizeOperator(const KVXPolyRegularizeOperator&) = delete;
  KVXPolyRegularizeOperator& operator=(const KVXPolyRegularizeOperator&) = delete;

  // Removes consecutive duplicates from ioCurve, then joins its points. On
  // success appends the regular curves made (none for a curve of fewer than
  // two distinct points) to oCurves, which then holds one reference on each.
  // False for a null curve or mesh, two consecutive points on different
  // connected components, a pair that no path joins, or a result that is not
  // regular; the curves of the earlier pairs then stay with the operator
  // (released by its destructor) and oCurves is unchanged.
  bool Run(KVXPolyMCurve* ioCurve, KVXListPtrKVXPolyMCurve& oCurves);

  // Joins iP to iQ and adds the chosen path to the curves built so far (a new
  // curve when iStarted is false, else continuing the last one). False when
  // no path was found.
  bool JoinMeshPoints(const KVXPolyMPoint& iP, const KVXPolyMPoint& iQ, bool iStarted);
  // Chooses between the candidate paths iA and iB (see the class comment),
  // splits it where it leaves iPlane and adds the in-plane pieces. -1 when
  // both are empty, else 0 for iA and 1 for iB.
  int AppendChosenPath(KVXPolyMCurve* iA, KVXPolyMCurve* iB, const KVXPolyMPoint& iQ, bool iStarted,
                       const KVXMathPlane& iPlane);
  // Whether iCurve runs from iP to iQ or from iQ to iP.
  static bool ConnectsPoints(const KVXPolyMCurve& iCurve, const KVXPolyMPoint& iP, const KVXPolyMPoint& iQ);
  // The connected component of the mesh holding the point, 0 when none.
  int GetShell(const KVXPolyMPoint& iPoint) const;

  // The curves built so far (one reference each, held by the operator until
  // Run hands them out).
  const KVXListPtrKVXPolyMCurve& GetResultCurves() const { return _resultCurves; }

 private:
  KVXIPolyMesh* _mesh = nullptr;
  KVXPolyMCurvePlanarSectionOperator* _planarSectionOper = nullptr;
  KVXPolyGeoUtil* _geomUtil = nullptr;
  KVXPolyTopoUtil* _topoUtil = nullptr;
  KVXPolyMeshComponentOper* _componentSplitOper = nullptr;
  KVXPolyAttributeDomains* _shells = nullptr;
  KVXListPtrKVXPolyMCurve _resultCurves;
  // Places each new piece on the last result curve without scanning it.
  std::unique_ptr<KVXPolyMCurveMergeIndex> _mergeIndex;
};
