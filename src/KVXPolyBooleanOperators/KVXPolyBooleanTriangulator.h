#pragma once
// The retriangulation of the operands along the intersection segments: its
// working model (the segment set, the map of constructed points and one
// triangle manager per present operand), the point and segment edits that
// keep the four in step, the checks and repairs of one intersected triangle
// and the rebuild of each operand from the pieces of its triangles. New mesh
// points are made in the segment set and at once in the map, so that both
// number them alike.
//
// Run reads the operands' gridded positions as they stand: normalise the
// operands onto the grid first. A failed Run leaves the operands partly
// edited (triangles already replaced stay replaced). Non-manifold bars that
// the rebuild makes are reported (GetNonManifoldBars), never a failure. New
// vertices are made in increasing map index order.
#include <memory>
#include <vector>

#include "KVXBucketsOfInt.h"
#include "KVXHTable_D.h"
#include "KVXMathBox.h"
#include "KVXPolyBooleanMap.h"
#include "KVXPolyBooleanObserver.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyBooleanTools.h"
#include "KVXPolyBooleanTriangle.h"
#include "KVXPolyBooleanTriangleManager.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyGriddedMeshAndBars.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyMeshPartitionOper;
class KVXPolyTriangulateOper2D;
class KVXPolyRegularizeOper2D;

class KVXPolyBooleanTriangulator : public KVXPolyBooleanFeasibleBoxes {
 public:
  // The operands to retriangulate, each with its side table (triangle ->
  // +1 / -1, filled for the new pieces; may be null), the segment set, the
  // mesh partition that follows operand 0's edits (may be null) and the
  // arithmetic of the grid. An operand that is null, or whose mesh is not the
  // segment set's mesh of that index, is absent. Nothing is owned.
  KVXPolyBooleanTriangulator(const KVXPolyGriddedMeshAndBars* iOperand0, KVXBucketsOfInt* iSides0,
                             const KVXPolyGriddedMeshAndBars* iOperand1, KVXBucketsOfInt* iSides1,
                             KVXPolyBooleanSegments2* iSegments, KVXPolyMeshPartitionOper* iPartition,
                             const KVXPolyExactArithmetic& iArithmetic);
  // The model and the edits alone, on read-only operands (Run rebuilds
  // neither). Operand 1 may be null.
  KVXPolyBooleanTriangulator(const KVXPolyExactArithmetic& iArithmetic, const KVXPolyGriddedMeshAndBarsConst* iOperand0,
                             const KVXPolyGriddedMeshAndBarsConst* iOperand1, KVXPolyBooleanSegments2* iSegments);
  ~KVXPolyBooleanTriangulator() override;
  KVXPolyBooleanTriangulator(const KVXPolyBooleanTriangulator&) = delete;
  KVXPolyBooleanTriangulator& operator=(const KVXPolyBooleanTriangulator&) = delete;

  // A face between segments that give it opposite sides keeps side +1
  // instead of failing the run (operands known to cross themselves). The
  // environment variable KVXPolyBooleanAcceptSelfIntersectingOperands set to
  // "1", "true", "yes" or "on" (any case), read once per Run, does the same
  // with a warning line each time it changes a result.
  void SetAcceptSelfIntersectingOperands(int iAccept) { _accept = iAccept ? 1 : 0; }
  int GetAcceptSelfIntersectingOperands() const { return _accept; }
  // Operand 0 or 1 is processed (its points take part in the repairs) but its
  // mesh is not rebuilt; -1 (the default) rebuilds both.
  void SetOperandNotToRebuild(int iOperand) { _notRebuilt = iOperand; }
  int GetOperandNotToRebuild() const { return _notRebuilt; }

  // Replaces every triangle that a segment or segment end touches by its
  // pieces cut along the segments. 0 on success (also with nothing to do),
  // KVX_E_FAIL on failure. The observer (may be null) is told of each
  // operand's rebuild; it is forgotten when Run returns.
  KVXResult Run(KVXPolyBooleanObserver* iObserver);

  // After Run: the new triangles of operand iMesh (0 or 1) with side iSide
  // (+1 or -1); null for other arguments.
  KVXRawCollint* GetNewTriangles(int iMesh, int iSide);
  // After Run: the non-manifold bars left by the rebuild of operand iMesh, as
  // consecutive vertex pairs; null when there is none or iMesh is not 0 or 1.
  KVXRawCollint* GetNonManifoldBars(int iMesh);
  // Passes of the last Run in which a pending set did not shrink.
  int GetIdlePasses() const { return _idlePasses; }
  // Whether a value of the accept variable accepts: "1", "true", "yes" or
  // "on" in any case; false for null.
  static bool IsAcceptedByEnvironment(const char* iValue);

  // Builds the map and the managers; KVX_E_FAIL when the map or a manager
  // met a broken invariant or a segment its triangles could not take.
  KVXResult BuildModel();
  KVXPolyBooleanMap* GetMap() const { return _map.get(); }
  KVXPolyBooleanTriangleManager* GetManager(int iOperand) const { return _managers[iOperand & 1].get(); }
  void SetCurrentOperand(int iOperand) { _current = iOperand; }
  int GetCurrentOperand() const { return _current; }

  int AddBarPointLike(int iMeshPoint, int iMesh, int iVertexA, int iVertexB);
  int AddVertexAsBarPoint(int iVertex, int iMesh, int iVertexA, int iVertexB);
  int AddTrianglePointLike(int iMeshPoint, int iMesh, int iTriangle);
  // 1 when no segment (p1, p2) or (p2, p1) was held, else the split results
  // anded; KVX_E_FAIL when a split met a broken invariant.
  KVXResult AddVertexPointOnSegments(int iP1, int iP2, int iVertex);
  // 1 when q or an existing mesh point was used, 0 when one was made,
  // KVX_E_FAIL on a broken invariant (the segment is then left as it was).
  KVXResult SplitSegment(int iP1, int iP2, int iQ);
  // Kind 1: the candidate may move onto p; kind 2: p may move onto it.
  bool FindMergeCandidate(const KVXPolyBooleanTriangle& iTriangle, int iVertexA, int iVertexB, int iMeshPoint,
                          int& oCandidate, int& oKind);
  KVXResult MergeMapPoints(int iMeshPoint, int iCandidate, int iKind);
  // 0, 1 (no model, or a vertex: its position alone), or KVX_E_FAIL.
  KVXResult GetFeasibleBox(int iMapIndex, KVXMathBox& oBox) override;
  bool CanCollapseSegment(int iMapIndexA, int iMapIndexB);

  // Checks one intersected triangle of the current operand (taking it out of
  // the pending set) and repairs what the rounding of its points broke:
  // negative on failure, 0 after a repair (the touched triangles are queued
  // again), 1 when triangle points were reclassified as bar points.
  KVXResult ProcessTriangle(int iTriangle);

 private:
  void MakePlanarOperators();
  KVXPolyBooleanTriangleManager* CurrentManager() const;
  KVXMathPoint2D Point2D(int iMeshPoint) const;
  int Orientation(const KVXMathPoint2D& a, const KVXMathPoint2D& b, const KVXMathPoint2D& c) const;
  // Merges the point with a candidate on bar (a, b) or puts it also on that
  // bar; 0, or KVX_E_FAIL.
  KVXResult MergeOrPutOnBar(int iMeshPoint, int iVertexA, int iVertexB);
  // The point's map point must stand for vertex v (given it when it has none).
  KVXResult RequireVertex(int iMeshPoint, int iVertex, const char* iText);
  KVXResult ReclassifyTrianglePoints();
  KVXResult ProcessCorner(int k);
  KVXResult CheckIncomingBar(int k, bool& oHandled);
  KVXResult CheckOutgoingBar(int k, bool& oHandled);
  // Places are 1-based in the outgoing list L and the incoming list M of
  // corner k; place 0 in M stands for the previous corner, size(L) + 1 in L
  // for the next one.
  KVXResult ResolveCoincidence(int k, int iPosL, int iPosM);
  KVXResult SplitSegmentsAtCorner(int k, int iMeshPoint, bool iOutgoing);
  KVXResult ProcessIntersectingSegments();

  // The triangles to update per manager (touched marks cleared).
  void CollectUpdates(KVXRawCollint oTriangles[2]);
  // Updates the triangle points until nothing moves; with iQueue the updated
  // triangles go back to their pending sets.
  KVXResult SettleUpdates(bool iQueue);
  KVXResult ProcessTriangles();
  KVXResult RefineOperand(int iMesh);
  KVXResult ReplaceTriangles(int iMesh, const KVXRawCollint& iTriangles);
  KVXResult SplitOperandBars(int iMesh, const KVXRawCollint& iTriangles);
  KVXResult RemoveNewNonManifoldBars(int iMesh);
  const KVXPolyGriddedMeshAndBarsConst* Operand(int k) const { return k == 0 ? _operand0 : _operand1; }

  const KVXPolyExactArithmetic* _arithmetic;
  const KVXPolyGriddedMeshAndBarsConst* _operand0;
  const KVXPolyGriddedMeshAndBarsConst* _operand1;
  KVXPolyBooleanSegments2* _segments;
  KVXPolyBooleanTools _tools;
  std::unique_ptr<KVXPolyBooleanMap> _map;
  std::unique_ptr<KVXPolyBooleanTriangleManager> _managers[2];
  int _current = 0;

  // The writable operands (null for the model-only form), their read-only
  // views, side tables and the partition of operand 0.
  const KVXPolyGriddedMeshAndBars* _writable[2] = {nullptr, nullptr};
  std::unique_ptr<KVXPolyGriddedMeshAndBarsConst> _views[2];
  KVXBucketsOfInt* _sides[2] = {nullptr, nullptr};
  KVXPolyMeshPartitionOper* _partition = nullptr;
  KVXPolyBooleanObserver* _observer = nullptr;
  int _accept = 0;
  int _notRebuilt = -1;
  int _idlePasses = 0;
  int _idleCount[2] = {0, 0};
  int _smallestPending[2] = {0, 0};
  std::unique_ptr<KVXPolyTriangulateOper2D> _triangulate2D;
  std::unique_ptr<KVXPolyRegularizeOper2D> _regularize2D;
  KVXRawCollint _newTriangles[2][2];  // [operand][side -1, +1]
  KVXRawCollint _nonManifoldBars[2];
  std::unique_ptr<KVXHTable_D<int>> _pending[2];
  // The triangle being checked: its object, projected corners and the mesh
  // points of its three bars.
  KVXPolyBooleanTriangle* _object = nullptr;
  KVXMathPoint2D _corners2D[3];
  std::vector<int> _work[3];
};
