#pragma once
// The mesh points of a KVXPolyBooleanSegments2 gathered by position: one map
// point per distinct position (compared in single precision), shared by all
// mesh points there, whatever their operand and location. A map point holds
// the position used for its mesh points and, per operand, the vertex that
// stands for it: -1 none and none wanted, 0 one to be created, > 0 the
// vertex. Map indices start at 1; after Build a map index is the number of
// the first mesh point of its position, other numbers stay unused.
#include <memory>
#include <vector>

#include "KVXLISTV_KVXMathPoint.h"
#include "KVXMapOfFloatsToInt.h"
#include "KVXMapOfIntToInt.h"
#include "KVXMathBox.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyGriddedMeshAndBars.h"
#include "KVXPolyMPointTopoUtil.h"
#include "KVXResult.h"

class KVXPolyBooleanMap;

// Gives the box in which a map point may move without changing the
// retriangulation's decisions (the triangulator answers it).
class KVXPolyBooleanFeasibleBoxes {
 public:
  virtual ~KVXPolyBooleanFeasibleBoxes() = default;
  virtual KVXResult GetFeasibleBox(int iMapIndex, KVXMathBox& oBox) = 0;
};

// The mesh points of each map point grouped by common triangle of one operand.
class KVXPolyBooleanSubMap {
 public:
  KVXPolyBooleanSubMap(int iOperand, const KVXIPolyMesh* iMesh, const KVXPolyBooleanSegments2& iSegments,
                       const KVXPolyBooleanMap& iMap);
  // After mesh points were added to map point m or groups merged into it.
  void Update(int iMapIndex);
  // Group number of a mesh point: negative alone (minus the mesh point),
  // positive a shared group.
  int GetGroupNumber(int iMeshPoint) const { return _numbers[iMeshPoint]; }
  int GetGroupSize(int iMeshPoint) const;
  // From the cursor on, the next mesh point whose group is smaller than its
  // map point's group; 0 when none.
  int NextNonManifoldPoint();
  void ResetCursor() { _cursor = 0; }

 private:
  void Grow();
  void Join(int i, int j);

  int _operand;
  const KVXPolyBooleanSegments2* _segments;
  const KVXPolyBooleanMap* _map;
  std::unique_ptr<KVXPolyMPointTopoUtil> _topo;
  std::vector<int> _numbers;               // per mesh point (index 0 unused)
  std::vector<std::vector<int>> _groups;   // shared groups, from 1
  int _cursor = 0;
};

class KVXPolyBooleanMap {
 public:
  // Builds the map from the segment set's mesh points. Operands may be null;
  // the feasible boxes may be null (Merge then keeps the kept position).
  // None is owned. A broken invariant met while building makes the map
  // unusable (IsValid false).
  KVXPolyBooleanMap(const KVXPolyExactArithmetic& iArithmetic, const KVXPolyGriddedMeshAndBarsConst* iOperand0,
                    const KVXPolyGriddedMeshAndBarsConst* iOperand1, KVXPolyBooleanFeasibleBoxes* iBoxes,
                    KVXPolyBooleanSegments2& iSegments);
  ~KVXPolyBooleanMap();
  KVXPolyBooleanMap(const KVXPolyBooleanMap&) = delete;
  KVXPolyBooleanMap& operator=(const KVXPolyBooleanMap&) = delete;

  bool IsValid() const { return _valid; }

  int GetOrCreateMapIndex(int iMesh, int iVertex);
  int AddMeshPoint(int iMapIndex);
  int AddMeshPointLike(int iMeshPoint) { return AddMeshPoint(GetMapIndex(iMeshPoint)); }
  int AddMeshPointAtVertex(int iMesh, int iVertex, int iInBothMeshes);

  // 1 unchanged, 0 changed (merged or moved), KVX_E_FAIL on a broken invariant.
  KVXResult SetVertex(int iMeshPoint, int iMesh, int iVertex);
  void RequestVertex(int iMesh, int iMapIndex);
  // Creates the requested vertices (entry 0) in operand iOperand's mesh, which
  // must be that operand of the map.
  KVXResult CreateVertices(int iOperand, const KVXPolyGriddedMeshAndBars& iOperandMesh);
  void UpdateSegmentVertices(int iMesh, KVXPolyBooleanSegments2& ioSegments) const;

  KVXResult Merge(int iKept, int iRemoved);
  // 1 consistent from the start, 0 reconciled, KVX_E_FAIL.
  KVXResult ReconcilePoints(int iMapIndex0, int iMapIndex1, int iDx, int iDy, int iDz);

  int GetMapIndex(int iMeshPoint) const { return _mapIndex[iMeshPoint]; }
  const KVXMathPoint& GetPosition(int iMapIndex) const { return _positions[iMapIndex]; }
  const KVXMathPoint& GetMeshPointPosition(int iMeshPoint) const { return _positions[GetMapIndex(iMeshPoint)]; }
  void ProjectMeshPoint(int iMeshPoint, int iAxis, KVXMathPoint2D& oPoint) const;
  const std::vector<int>& GetGroup(int iMapIndex) const { return _groups[iMapIndex]; }
  int GetGroupSize(int iMapIndex) const { return static_cast<int>(_groups[iMapIndex].size()); }
  int GetNbMapPoints() const { return _positions.Size(); }
  int GetNbMeshPoints() const { return static_cast<int>(_mapIndex.size()) - 1; }
  int GetVertex(int iMesh, int iMapIndex) const { return _vertices[iMesh & 1][iMapIndex]; }
  // Map index of a vertex of operand iMesh; 0 when none.
  int GetMapIndexOfVertex(int iMesh, int iVertex) const;
  // 0, 1 or -1.
  int GetMeshIndex(const KVXIPolyMesh* iMesh) const;
  KVXPolyBooleanSubMap* GetSubMap(int iOperand) const { return _subMaps[iOperand & 1].get(); }
  const std::vector<int>& GetMovedMeshPoints() const { return _moved; }
  void ClearMovedMeshPoints() { _moved.clear(); }
  void SetMark(int iMapIndex, int iMark);
  int GetMark(int iMapIndex) const { return _marks[iMapIndex]; }
  void ClearMarks();
  int GetSlot(int iMesh, int iMeshPoint) const { return _slots[iMesh & 1][iMeshPoint]; }
  void SetSlot(int iMesh, int iMeshPoint, int iSlot) { _slots[iMesh & 1][iMeshPoint] = iSlot; }

  int FindMeshPointOnBar(int iMapIndex, int iMesh, int iVertexA, int iVertexB) const;
  bool FindSegmentBetween(int iMapIndexA, int iMapIndexB, int& oA, int& oB) const;

  const KVXPolyBooleanSegments2& GetSegments() const { return *_segments; }

 private:
  KVXResult Build();
  const KVXPolyGriddedMeshAndBarsConst* Operand(int iMesh) const { return iMesh == 0 ? _op0 : _op1; }
  int NewMapPoint(const KVXMathPoint& iPosition);
  void AppendMoved(int iMapIndex);
  void UpdateSubMaps(int iMapIndex);

  const KVXPolyExactArithmetic* _arithmetic;
  const KVXPolyGriddedMeshAndBarsConst* _op0;
  const KVXPolyGriddedMeshAndBarsConst* _op1;
  KVXPolyBooleanFeasibleBoxes* _boxes;
  KVXPolyBooleanSegments2* _segments;
  bool _valid = true;

  KVXListValKVXMathPoint _positions;     // per map index, from 1
  std::vector<int> _vertices[2];         // per map index
  std::vector<int> _marks;               // per map index
  std::vector<int> _marked;
  std::vector<std::vector<int>> _groups; // per map index
  std::vector<int> _mapIndex;            // per mesh point
  std::vector<int> _slots[2];            // per mesh point
  std::unique_ptr<KVXMapOfIntToInt> _vertexMaps[2];
  std::vector<int> _moved;
  std::unique_ptr<KVXPolyBooleanSubMap> _subMaps[2];
};
