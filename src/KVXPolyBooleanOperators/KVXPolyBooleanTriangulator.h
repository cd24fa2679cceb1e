#pragma once
// The retriangulation of the operands along the intersection segments: its
// working model (the segment set, the map of constructed points and one
// triangle manager per present operand) and the point and segment edits that
// keep the four in step. New mesh points are made in the segment set and at
// once in the map, so that both number them alike.
#include <memory>

#include "KVXMathBox.h"
#include "KVXPolyBooleanMap.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyBooleanTools.h"
#include "KVXPolyBooleanTriangle.h"
#include "KVXPolyBooleanTriangleManager.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyGriddedMeshAndBars.h"
#include "KVXResult.h"

class KVXPolyBooleanTriangulator : public KVXPolyBooleanFeasibleBoxes {
 public:
  // Operand 1 may be null. Nothing is owned.
  KVXPolyBooleanTriangulator(const KVXPolyExactArithmetic& iArithmetic, const KVXPolyGriddedMeshAndBarsConst* iOperand0,
                             const KVXPolyGriddedMeshAndBarsConst* iOperand1, KVXPolyBooleanSegments2* iSegments);
  ~KVXPolyBooleanTriangulator() override;
  KVXPolyBooleanTriangulator(const KVXPolyBooleanTriangulator&) = delete;
  KVXPolyBooleanTriangulator& operator=(const KVXPolyBooleanTriangulator&) = delete;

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

 private:
  const KVXPolyGriddedMeshAndBarsConst* Operand(int k) const { return k == 0 ? _operand0 : _operand1; }

  const KVXPolyExactArithmetic* _arithmetic;
  const KVXPolyGriddedMeshAndBarsConst* _operand0;
  const KVXPolyGriddedMeshAndBarsConst* _operand1;
  KVXPolyBooleanSegments2* _segments;
  KVXPolyBooleanTools _tools;
  std::unique_ptr<KVXPolyBooleanMap> _map;
  std::unique_ptr<KVXPolyBooleanTriangleManager> _managers[2];
  int _current = 0;
};
