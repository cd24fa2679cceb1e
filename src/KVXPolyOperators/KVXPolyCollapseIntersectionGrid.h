#pragma once
// Self-intersection test of bar collapses, companion of KVXPolyBarCollapseOper.
//
// Every triangle of the mesh is filed in a regular grid of cubic cells over
// the mesh's bounding box (in each cell its box touches). For one collapse the
// fan of the bar (the triangles that survive around both ends) is moved to the
// target point; the new fan triangles are tested pairwise and against the mesh
// triangles filed in the cells the new fan touches, with exact predicates
// (KVXPolyTriangleIntersector on a floating KVXPolyExactArithmetic).
//
// The grid follows the collapses it accepts (Check, or Test then
// ApplyLastTest): the fan's triangles are filed anew and the removed triangles
// taken out. Triangles added, or moved otherwise, by other edits are not seen,
// nor is a change of the mesh's box (positions outside it fall in the border
// cells).
//
// A grid that could not be built (no position layer, a cell size that is not
// positive, a box that is not finite, out of memory) refuses every collapse.
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXMathBox.h"
#include "KVXMathPoint.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyTriangleIntersector;

class KVXPolyCollapseIntersectionGrid {
 public:
  // Above this many cells the cells are enlarged (see Initialize).
  static constexpr double MaxNbCells = 40000000.0;

  // iMesh is not owned and must outlive the grid; nothing is built yet.
  KVXPolyCollapseIntersectionGrid(KVXIPolyMesh* iMesh, double iCellSize);
  virtual ~KVXPolyCollapseIntersectionGrid();
  KVXPolyCollapseIntersectionGrid(const KVXPolyCollapseIntersectionGrid&) = delete;
  KVXPolyCollapseIntersectionGrid& operator=(const KVXPolyCollapseIntersectionGrid&) = delete;

  // Lays the cells over the mesh's box and files every triangle. Cells per
  // axis: max(1, ceil(extent / cell size)). When their product exceeds
  // MaxNbCells the cell size is multiplied by the cube root of
  // (product / MaxNbCells) and the counts computed again; rounding may leave
  // the product slightly above the cap, which is accepted, but never twice
  // above it (thin or flat meshes are enlarged again until they fit).
  // Results: 0 when filled; KVX_E_FAIL without a position layer or a triangle
  // iterator, or when a triangle's corners cannot be read; KVX_E_INVALIDARG
  // for a cell size that is not positive or a mesh box that is not finite;
  // KVX_E_OUTOFMEMORY; or the mesh's failure reading its box.
  KVXResult Initialize();
  // The cell counts Initialize lays over a box of the given extents (all
  // finite and non-negative) for a positive cell size; returns the cell size
  // used, enlarged when the cap demands.
  static double ComputeCellCounts(const double iExtent[3], double iCellSize, int oCounts[3]);

  // Whether collapsing the bar (iBar[0] kept, iBar[1] removed) with its ends at
  // iTarget leaves the new fan free of intersections. iFan: the triangles of
  // either end that survive the collapse (each holding exactly one end);
  // iRemoved: the triangles holding both ends. True: the grid now describes
  // the mesh after the collapse. False (also when the fan's triangles cannot
  // be read or the grid was not built): the grid is unchanged.
  bool Check(const int iBar[2], const KVXMathPoint& iTarget, const KVXRawCollint& iFan,
             const KVXRawCollint& iRemoved);
  // Check without the update, for a caller that edits the mesh only after the
  // answer: true leaves the collapse pending until ApplyLastTest (or the next
  // Test or Check, which forgets it).
  bool Test(const int iBar[2], const KVXMathPoint& iTarget, const KVXRawCollint& iFan,
            const KVXRawCollint& iRemoved);
  // Files the pending collapse of the last Test that answered true (the
  // removed triangles need not exist any more); nothing when none is pending.
  void ApplyLastTest();

  // Inspection.
  bool IsBuilt() const { return _built; }
  double GetCellSize() const { return _cellSize; }
  void GetCellCounts(int& oNx, int& oNy, int& oNz) const {
    oNx = _nx, oNy = _ny, oNz = _nz;
  }
  // The cell holding a point (clamped to the grid), -1 when not built.
  int GetCellNumber(const KVXMathPoint& iPoint) const;
  // The cells a box touches (with the margin), in increasing order.
  void GetCellsOfBox(const KVXMathBox& iBox, KVXRawCollint& oCells) const;
  // The triangles filed in a cell, and the room of its block (0 for a cell
  // that never held one).
  void GetCellTriangles(int iCell, KVXRawCollint& oTriangles) const;
  int GetCellCapacity(int iCell) const;

 private:
  struct Range {
    int lo[3], hi[3];
  };
  Range GetRange(const KVXMathBox& iBox) const;
  template <class F>
  void ForEachCell(const Range& iRange, F&& iVisit) const;
  bool AppendToCell(int iCell, int iTriangle);
  void RemoveFromCell(int iCell, int iTriangle);
  // The box and corners of a triangle (and its vertices when asked); false
  // when it cannot be read.
  bool TriangleBox(int iTriangle, KVXMathBox& oBox, KVXMathPoint oCorners[3], int* oVertices = nullptr) const;
  KVXResult Fill();
  void FreeCells();
  bool PrepareFan(const KVXRawCollint& iFan, const KVXRawCollint& iRemoved);
  bool FanIntersectsItself();
  bool IntersectsFan(int iTriangle);
  bool MoveFanTriangle(int i);

  KVXIPolyMesh* _mesh;
  KVXIPolyVertexPositionConstLayer* _positions;
  // One block per cell that ever held a triangle: {capacity, count, triangles}.
  std::vector<int*> _cells;
  double _cellSize;
  int _nx = 1, _ny = 1, _nz = 1;
  int _maxX = 0, _maxY = 0, _maxZ = 0;
  double _inverseCellSize = 0.0;
  double _minus[3] = {0.0, 0.0, 0.0};
  double _margin;
  bool _built = false;

  // Per-check data.
  int _fanSize = 0;
  std::vector<int> _fan;
  // Sorted, without repeats: sets of a few dozen entries, rebuilt per check.
  std::vector<int> _excluded;
  std::vector<int> _visitedCells;
  // Without repeats, in the order the visited cells list them.
  std::vector<int> _candidates;
  std::vector<unsigned> _stamps;  // per triangle: the check that last listed it
  unsigned _stampOfCheck = 0;
  std::vector<KVXMathPoint> _newCorners;  // three per fan triangle
  std::vector<int> _otherVertices;         // two per fan triangle
  KVXMathBox _newFanBox;
  std::vector<KVXMathBox> _oldBoxes;
  std::vector<KVXMathBox> _newBoxes;
  std::vector<std::vector<int>> _newCells;
  std::vector<std::pair<int, KVXMathBox>> _removedBoxes;
  int _bar[2] = {0, 0};
  KVXMathPoint _target;
  bool _pending = false;

  KVXPolyExactArithmetic _arithmetic;
  KVXPolyTriangleIntersector* _intersector;
};
