#pragma once
// Closes the section of a mesh by a plane where holes of the mesh cut it:
// builds a closed loop through p0 and p1 out of section pieces and arcs of the
// hole borders, then cuts it at p0 and p1 into the two result curves. Tried in
// order: one piece closed by one hole arc; rules by how the pieces of one hole
// end (two open pieces bridged along the hole, a single piece closed, internal
// pieces spliced into a bridge, pieces joined around the hole); a grouping of
// those candidates; and last a bounded search that chains pieces and hole arcs
// with backtracking. Holds one reference on the mesh; the mesh is only read.
#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXMathPlane.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyPlanarSectionUtil.h"
#include "KVXPolyRegularizeHoleOperator.h"
#include "KVXRawCollint.h"

class KVXPolyPlanarSectionHolesOperator {
 public:
  KVXPolyPlanarSectionHolesOperator(KVXIPolyMesh* iMesh, const KVXMathPlane& iPlane);
  ~KVXPolyPlanarSectionHolesOperator();
  KVXPolyPlanarSectionHolesOperator(const KVXPolyPlanarSectionHolesOperator&) = delete;
  KVXPolyPlanarSectionHolesOperator& operator=(const KVXPolyPlanarSectionHolesOperator&) = delete;

  // iPieces[i] and iFlags[i] (i from 0 for hole 1) hold the section pieces of
  // hole i + 1 and, per piece, 0 when both its ends lie on that hole, 1
  // otherwise. The arrays hold iHoleCurves.Size() entries and stay the
  // caller's; they must outlive Run.
  void SetInputs(const KVXListPtrKVXPolyMCurve& iHoleCurves, KVXListPtrKVXPolyMCurve* iPieces,
                 KVXRawCollint* iFlags);
  // Fills ioCurve0 and ioCurve1 with the two ways from p0 to p1 around the
  // closed loop found (KVXPolyMCurveUtil::Chop). False, the curves unchanged,
  // when no loop through both points can be built and cut.
  bool Run(const KVXPolyMPoint& iP0, const KVXPolyMPoint& iP1, KVXPolyMCurve* ioCurve0, KVXPolyMCurve* ioCurve1);

  // Appends to oOut the curves of iList joined in pairs by hole arcs that do
  // not cross the plane, and answers whether they end as one closed loop.
  bool JoinPiecesAroundHole(const KVXListPtrKVXPolyMCurve& iList, KVXListPtrKVXPolyMCurve& oOut);
  // Appends to oOut the closed loops of a chain of pieces and hole arcs
  // starting with the first piece through p0. True.
  bool ChainPiecesAlongHoles(const KVXListPtrKVXPolyMCurve& iPieces, KVXListPtrKVXPolyMCurve& oOut,
                             const KVXPolyMPoint& iP0, const KVXPolyMPoint& iP1);

 private:
  KVXPolyMCurve* CloseOnePieceWithHole(int iHole, const KVXPolyMPoint& iP0, const KVXPolyMPoint& iP1);
  KVXPolyMCurve* BridgeTwoOpenPieces(int iHole);
  KVXPolyMCurve* CloseSinglePiece(int iHole);
  KVXPolyMCurve* BridgeWithInternalPieces(int iHole);
  bool FollowHoleToPlane(const KVXPolyMCurve& iLoop, KVXPolyMCurve& oArc) const;
  int CountPlaneCrossings(const KVXPolyMCurve& iCurve) const;
  bool GetPieceEndOnHole(const KVXPolyMCurve& iPiece, const KVXPolyMCurve& iHole, KVXPolyMPoint& oEnd) const;
  static int FindCurveStartingAt(const KVXListPtrKVXPolyMCurve& iCurves, const KVXPolyMPoint& iPoint);
  static bool IsEndPointUsed(const KVXListPtrKVXPolyMCurve& iChain, const KVXPolyMCurve* iArc,
                             const KVXPolyMPoint& iPoint);
  bool Chop(KVXPolyMCurve* iLoop, const KVXPolyMPoint& iP0, const KVXPolyMPoint& iP1, KVXPolyMCurve* ioCurve0,
            KVXPolyMCurve* ioCurve1) const;
  static bool ContainsPoint(KVXPolyMCurve* iCurve, const KVXPolyMPoint& iPoint);

  KVXIPolyMesh* _mesh = nullptr;
  KVXPolyRegularizeHoleOperator* _regularizeHoleOper = nullptr;
  KVXPolyPlanarSectionUtil* _planarSectionUtil = nullptr;
  KVXListPtrKVXPolyMCurve _holeCurves;
  KVXListPtrKVXPolyMCurve* _pieces = nullptr;
  KVXRawCollint* _flags = nullptr;
};
