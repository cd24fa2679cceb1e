#pragma once
// The triangles of one or two meshes sorted into a regular grid: a triangle
// is listed in every cell whose box it meets. Enumerates the pairs of
// triangles that share a cell, either within one mesh (each unordered pair
// once) or one triangle of each mesh (once per shared cell), and follows
// triangle edits one by one. Positions may come from gridded positions so
// that the cells agree with snapped geometry.
//
// Use: construct with the counts, SetBox, AddMesh once or twice, then any mix
// of pair iteration and triangle edits. Every edit empties the pair list; the
// next GetNextTrianglePair recomputes the two-mesh pairs unless the caller
// resets the iterator first, so a one-mesh iteration must start with
// ResetTrianglePairIterator(mesh) after the last edit.
//
// Meshes and positions are not owned and no reference is taken: they must
// outlive their presence in the partition. Triangles are edited only for
// added meshes (another mesh is a broken precondition,
// "AssertionFailed:index == 0 || index == 1").
#include <cstddef>
#include <vector>

#include "KVXBucketsOfInt.h"
#include "KVXIPolyMesh.h"
#include "KVXPolyBaseSpatialPartitionOper.h"
#include "KVXPolyGriddedPositions.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"
#include "KVXSetOfInt.h"

class KVXPolyMeshPartitionOper : public KVXPolyBaseSpatialPartitionOper {
 public:
  KVXPolyMeshPartitionOper(int iNx, int iNy, int iNz);
  ~KVXPolyMeshPartitionOper() override;

  // Adds a mesh (with its gridded positions, or null to read the mesh's) and
  // sorts all its triangles into cells. The mesh's bounding box, snapped to
  // the positions' grid when given, must lie in the grid's box. KVX_E_FAIL for
  // a null mesh, an unset grid box, a mesh outside the box, or when two meshes
  // are already in (both slots are then as they were); KVX_E_OUTOFMEMORY
  // (nothing added) when the grid got no cells because it was too large; 0
  // otherwise. The mesh and the positions are read from several threads.
  KVXResult AddMesh(const KVXIPolyMesh* iMesh, const KVXPolyGriddedPositionsConst* iPositions);
  // Removes every triangle of the mesh and frees its slot. KVX_E_FAIL for a
  // null mesh or one that was not added.
  KVXResult RemoveMesh(const KVXIPolyMesh* iMesh);

  // Triangle edits of an added mesh. A triangle that meets no cell is kept in
  // the mesh's triangle set without cells, and "oops -- triangleBoxIntersector
  // failed" with its corners is written to the diagnostic stream. A triangle
  // added again without being removed first takes its cells anew. False only
  // for a null mesh (AddTriangles and ReplaceTriangle stop at the first false).
  bool AddTriangle(const KVXIPolyMesh* iMesh, int iTriangle);
  bool AddTriangles(const KVXIPolyMesh* iMesh, const KVXRawCollint& iTriangles);
  bool RemoveTriangle(const KVXIPolyMesh* iMesh, int iTriangle);
  bool RemoveTriangles(const KVXIPolyMesh* iMesh, const KVXRawCollint& iTriangles);
  // Removes iOld, then adds the new triangles in order.
  bool ReplaceTriangle(const KVXIPolyMesh* iMesh, int iOld, const KVXRawCollint& iNewTriangles);
  // For each index t up to the renumbering's largest one with a value above
  // 0, in increasing t: removes triangle t and adds the value as a triangle.
  // Always false (the answer carries nothing).
  bool UpdateTriangleIndices(const KVXIPolyMesh* iMesh, const KVXBucketsOfInt& iRenumbering);

  // Computes the two-mesh pairs (a of mesh 0, b of mesh 1, for each cell in
  // storage order, once per shared cell) and places the iterator on the
  // first. False when there is none.
  bool ResetTrianglePairIterator();
  // Computes the pairs of one added mesh: each unordered pair of distinct
  // triangles that share a cell once, smaller index first, at the first
  // shared cell in storage order. False for a mesh not added or no pair.
  bool ResetTrianglePairIterator(const KVXIPolyMesh* iMesh);
  // The next pair; when nothing was computed since the last edit, first
  // computes the two-mesh pairs. False past the last pair.
  bool GetNextTrianglePair(int& oFirst, int& oSecond);

  // Replaces oTriangles with the triangles of mesh iMeshIndex (0 or 1) in the
  // cell. False out of range, for another index, or for an empty cell.
  bool GetTriangles(int iMeshIndex, int i, int j, int k, KVXRawCollint& oTriangles) const;

  // Not provided: always false, nothing touched.
  bool GetTrianglePairsFromDistance(double iDistance, KVXRawCollint& oFirsts, KVXRawCollint& oSeconds) const;

 protected:
  bool CleanupCell(void* ioCell) override;

  struct Cell;

 public:
  // The cells that hold triangles of both meshes, in storage order, for
  // operators that test the two-mesh pairs in blocks of cells instead of
  // through the pair list: ResetTrianglePairIterator() lists, cell after
  // cell, (a, b) for a of Triangles(n, 0) and then b of Triangles(n, 1). The
  // partition must not be edited while the view is used; reads from several
  // threads at once are safe.
  class TwoMeshCells {
   public:
    explicit TwoMeshCells(const KVXPolyMeshPartitionOper& iPartition);
    int Size() const { return static_cast<int>(_cells.size()); }
    // The triangles of mesh iMesh (0 or 1) in cell iCell (0 to Size() - 1).
    const KVXRawCollint& Triangles(int iCell, int iMesh) const;
    // Whether cell iCell is the first one, in storage order, that holds both
    // triangle iFirst of mesh 0 and triangle iSecond of mesh 1: the pair's
    // first place in the pair list.
    bool IsFirstSharedCell(int iCell, int iFirst, int iSecond) const;

   private:
    const KVXPolyMeshPartitionOper* _partition;
    std::vector<const Cell*> _cells;
  };

 protected:
  // The one-mesh pairs cell by cell, in the order ResetTrianglePairIterator
  // lists them, without the list: an operator that tests pairs as they come
  // holds one cell's triangles at a time instead of every pair. At each cell
  // the pairs are (Triangles()[x], Triangles()[y]) for x then y from 1 to the
  // size, first < second, that IsListedHere accepts. The partition must not be
  // edited while walked.
  class OneMeshPairWalk {
   public:
    // An empty walk for a mesh that was not added.
    OneMeshPairWalk(const KVXPolyMeshPartitionOper& iPartition, const KVXIPolyMesh* iMesh);
    // Moves to the next cell holding triangles of the mesh; false past the last.
    bool NextCell();
    const KVXRawCollint& Triangles() const;
    // Whether the current cell is the first one, in storage order, holding
    // both triangles (two of its own).
    bool IsListedHere(int iFirst, int iSecond) const;

    // The same cells by position, for walks split between threads: the number
    // of cells, the triangles of cell i (1 to CellCount()) and IsListedHere at
    // cell i. They only read, so several threads may call them at once.
    int CellCount() const { return static_cast<int>(_cells.size()); }
    const KVXRawCollint& TrianglesOfCell(int i) const;
    bool IsListedAt(int i, int iFirst, int iSecond) const;

    // A triangle's cells, looked up once for the many pairs it is tested in:
    // IsListedAt(i, Run(a), Run(b)) answers IsListedAt(i, a, b).
    struct CellRun {
      const Cell* const* cells = nullptr;
      int count = 0;
    };
    CellRun Run(int iTriangle) const;
    bool IsListedAt(int i, const CellRun& iFirst, const CellRun& iSecond) const;

   private:
    const KVXPolyMeshPartitionOper* _partition = nullptr;
    int _mesh = -1;
    std::vector<const Cell*> _cells;
    std::size_t _next = 0;
    const Cell* _cell = nullptr;
  };
  friend class KVXPolySelfIntersectOper;

  void SetupMesh(int iIndex, const KVXIPolyMesh* iMesh, const KVXPolyGriddedPositionsConst* iPositions);
  KVXResult GetVertexPosition(const KVXIPolyMesh* iMesh, int iVertex, KVXMathPoint& oPosition) const;
  void GetCellsOneMesh(int iIndex, std::vector<const Cell*>& oCells) const;
  void GetCellsTwoMeshes(std::vector<const Cell*>& oCells) const;
  bool GetTrianglePairs();
  bool GetTrianglePairs(const KVXIPolyMesh* iMesh);
  int GetPolyMeshIndex(const KVXIPolyMesh* iMesh) const;
  void InvalidateTrianglePairs();

 private:
  // A cell of the grid by its indices.
  struct CellIndex {
    int i, j, k;
  };
  // Where a triangle's cells are listed: count references from first on in
  // its mesh's reference array, in storage order; count 0 for none.
  struct TriangleCells {
    int first = 0;
    int count = 0;
  };

  void ClearSlot(int iIndex);
  // Sorts the listed triangles of a mesh just put into slot iIndex into their
  // cells, as AddTriangle one after the other would, with each vertex read
  // once and each cell's list sized once; the reads, the triangles' cells and
  // their places in the cells' lists in parallel, the cell records serially
  // once per chunk of the list that meets them.
  void FillSlot(int iIndex, const KVXRawCollint& iTriangles);
  // The cells the triangle with corners iP and corner cells iCorner meets,
  // in storage order.
  void CollectTriangleCells(const KVXMathPoint iP[3], const int iCorner[3][3], std::vector<CellIndex>& oCells) const;
  // The diagnostic of a triangle that meets no cell.
  static void ReportNoCell(const KVXMathPoint iP[3]);
  Cell* GetOrMakeCell(const CellIndex& iIndex);
  TriangleCells& EntryOf(int iIndex, int iTriangle);
  // The references of a triangle's cells; (null, 0) when it has none.
  const Cell* const* CellsOf(int iIndex, int iTriangle, int& oCount) const;
  // Lists the triangle in the cells and records them, in storage order.
  void Attach(int iIndex, int iTriangle, const std::vector<CellIndex>& iCells);
  // Drops the references of removed triangles once they outnumber the live ones.
  void CompactReferences(int iIndex);
  // Whether the two reference runs share a cell and their first shared one,
  // in storage order, is iCell; true when either run has one cell at most.
  static bool IsFirstShared(const Cell* const* iA, int iNa, const Cell* const* iB, int iNb, const Cell* iCell);

  const KVXIPolyMesh* _meshes[2] = {nullptr, nullptr};
  const KVXPolyGriddedPositionsConst* _positions[2] = {nullptr, nullptr};
  // Per mesh, indexed by triangle, and the references they point into (a
  // removed triangle leaves its references until the array is compacted).
  std::vector<TriangleCells> _triangleCells[2];
  std::vector<Cell*> _cellReferences[2];
  std::size_t _liveReferences[2] = {0, 0};
  // Cell records, allocated in chunks and freed with the partition.
  std::vector<Cell*> _cellChunks;
  int _chunkSize = 0;
  int _chunkUsed = 0;
  KVXRawCollint _trianglePairs0;
  KVXRawCollint _trianglePairs1;
  int _pairPosition = 0;
};
