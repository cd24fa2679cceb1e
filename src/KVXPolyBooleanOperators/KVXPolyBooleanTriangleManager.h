#pragma once
// The intersected triangles of one operand while the retriangulation works:
// one KVXPolyBooleanTriangle per triangle that a segment or segment end
// touches, made on first use, with the points and segments on it. The
// segments are handed out when the manager is made; the first failure of an
// edit is kept (GetFirstFailure) so that a caller never goes on with a
// triangle that misses a segment.
#include <memory>

#include <vector>

#include "KVXHTableOfIntToPtr.h"
#include "KVXHTable_D.h"
#include "KVXHTable_K_D.h"
#include "KVXPolyBooleanMap.h"
#include "KVXPolyBooleanTriangle.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyGriddedMeshAndBars.h"
#include "KVXPolyMPointTopoUtil.h"

class KVXPolyBooleanTriangleManager {
 public:
  // None of the three is owned. The operand index comes from the map.
  KVXPolyBooleanTriangleManager(const KVXPolyGriddedMeshAndBarsConst* iOperand, KVXPolyBooleanSegments2* iSegments,
                                KVXPolyBooleanMap* iMap);
  ~KVXPolyBooleanTriangleManager();
  KVXPolyBooleanTriangleManager(const KVXPolyBooleanTriangleManager&) = delete;
  KVXPolyBooleanTriangleManager& operator=(const KVXPolyBooleanTriangleManager&) = delete;

  // 0, 1, or -1 when the mesh is neither operand of the map.
  int GetMeshIndex() const { return _operandIndex; }
  const KVXPolyGriddedMeshAndBarsConst* GetOperand() const { return _operand; }
  KVXPolyBooleanMap* GetMap() const { return _map; }
  KVXPolyBooleanSegments2* GetSegments() const { return _segments; }
  const KVXPolyMPointTopoUtil* GetTopoUtil() const { return _topo.get(); }
  int GetAccept() const { return _accept; }
  // 0, or the first failure of the distribution or of an edit.
  KVXResult GetFirstFailure() const { return _failure; }

  KVXPolyBooleanTriangle* GetTriangle(int iTriangle) const;
  // Made (and touched) on first use; null for a triangle the mesh lacks.
  KVXPolyBooleanTriangle* GetOrCreateTriangle(int iTriangle);
  void GetTriangles(KVXRawCollint& oTriangles) const;
  void InsertTriangles(KVXHTable_D<int>& ioTriangles) const;
  // The triangles of the moved mesh points, then the touched ones.
  void CollectTrianglesToUpdate(KVXRawCollint& oTriangles) const;
  KVXResult UpdateTriangles(const KVXRawCollint& iTriangles);
  const std::vector<int>& GetTouched() const { return _touched; }
  void ClearTouched() { _touched.clear(); }

  KVXResult AddBarPoint(int iTriangle, int iMeshPoint, int iVertexA, int iVertexB);
  KVXResult AddBarPointToBarTriangles(int iMeshPoint, int iVertexA, int iVertexB);
  KVXResult AddSegment(int iTriangle, int iP1, const KVXPolyMPointTopo& iL1, int iP2, const KVXPolyMPointTopo& iL2);
  KVXResult AddTrianglePoint(int iTriangle, int iMeshPoint);
  KVXResult ReclassifyTrianglePointAsBarPoint(int iMeshPoint, int iVertexA, int iVertexB);
  KVXResult ReclassifyBarPointAsVertexPoint(int iMeshPoint, int iVertex);
  // After (p1, p2) was replaced by (p1, q) and (q, p2) in the segment set.
  KVXResult ReplaceSegment(int iP1, int iP2, int iQ);

  bool IsPointOnSegmentLocation(int iP1, int iP2, int iQ, int& oVertexA, int& oVertexB, int& oTriangle);
  bool IsPointOnBar(int iMeshPoint, int iVertexA, int iVertexB) const;
  bool IsMapPointOnBar(int iMapIndex, int iVertexA, int iVertexB) const;
  int FindMeshPointOnBarOrVertex(int iMapIndex, int iVertexA, int iVertexB) const;
  int FindMeshPointInTriangle(int iMapIndex, int iTriangle) const;

  // The location of a mesh point on this operand (undefined for another mesh).
  const KVXPolyMPointTopo& Location(int iMeshPoint) const;
  void SetAccept(int iAccept) { _accept = iAccept ? 1 : 0; }
  // Accepting by the environment variable (read once per run by the
  // triangulator); each conflict it settles prints a warning line.
  void SetAcceptFromEnvironment(bool iAccept) { _acceptFromEnvironment = iAccept; }
  bool GetAcceptFromEnvironment() const { return _acceptFromEnvironment; }

 private:
  KVXResult DistributeSegments();
  KVXResult UpdateTrianglePoints(KVXPolyBooleanTriangle* ioTriangle);
  KVXResult Fail(KVXResult iCode);
  bool IsInTriangle(const KVXPolyMPointTopo& iLocation, int iTriangle) const;
  void Touch(int iTriangle) { _touched.push_back(iTriangle); }

  int _accept = 0;
  bool _acceptFromEnvironment = false;
  int _operandIndex = -1;
  const KVXPolyGriddedMeshAndBarsConst* _operand;
  std::unique_ptr<KVXPolyMPointTopoUtil> _topo;
  KVXPolyBooleanSegments2* _segments;
  KVXPolyBooleanMap* _map;
  KVXHTable_K_D<int, KVXPolyBooleanTriangle*, KVXHTableOfIntToPtr::Hash> _triangles;
  std::vector<int> _touched;
  KVXResult _failure = KVX_S_OK;
};
