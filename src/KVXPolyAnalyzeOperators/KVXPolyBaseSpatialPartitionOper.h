#pragma once
// Regular grid of nx by ny by nz cells over an axis-aligned box. Each cell
// holds an untyped pointer to a record that a derived class creates, fills
// and destroys; the base fixes how points, neighbourhoods and segments map to
// cells. Not an operator despite its name.
//
// Cell (i, j, k) is stored at (i * ny + j) * nz + k (k fastest) and covers
// low + (i sx, j sy, k sz) to that corner plus (sx, sy, sz), the cell sizes
// being the box's extents divided by the counts.
//
// A derived class must call CleanupCells in its own destructor: the base
// destructor only checks that it was done ("AssertionFailed:_cells == NULL").
#include "KVXGMQOutput.h"
#include "KVXMathBox.h"
#include "KVXMathPoint.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"

class KVXPolyBaseSpatialPartitionOper {
 public:
  // The cell array (all empty) is allocated when all three counts are above
  // 0; otherwise the grid has no cells at all. Nor has it when the count of
  // cells exceeds the int range or half the machine's memory, or the
  // allocation fails (TooManyCells). The box starts empty.
  KVXPolyBaseSpatialPartitionOper(int iNx, int iNy, int iNz);
  virtual ~KVXPolyBaseSpatialPartitionOper();
  KVXPolyBaseSpatialPartitionOper(const KVXPolyBaseSpatialPartitionOper&) = delete;
  KVXPolyBaseSpatialPartitionOper& operator=(const KVXPolyBaseSpatialPartitionOper&) = delete;

  // Gives the grid its geometry; an empty box is ignored. Call it before
  // anything is added: existing records are not moved.
  void SetBox(const KVXMathBox& iBox);

  // Writes "KVXPolyBaseSpatialPartitionOper::Print", the counts, then for
  // each non-empty cell in storage order "cell: i\tj\tk" and its record
  // (PrintCell).
  void Print(KVXGMQOutput& ioOut) const;

 protected:
  // Destroys one record; the base destroys nothing and answers false.
  virtual bool CleanupCell(void* ioCell);
  // Prints one record; the base prints nothing.
  virtual void PrintCell(KVXGMQOutput& ioOut, void* iCell) const;

  bool BoxSet() const { return !_box.IsEmpty(); }
  // Counts above 0 that got no cell array: the grid was too large.
  bool TooManyCells() const { return _nx > 0 && _ny > 0 && _nz > 0 && !_cells; }
  // Whether the grid's box holds the given box.
  bool IsContaining(const KVXMathBox& iBox) const { return _box.IsContaining(iBox); }
  void GetSize(int& oNx, int& oNy, int& oNz) const {
    oNx = _nx;
    oNy = _ny;
    oNz = _nz;
  }
  bool CellIndicesOk(int i, int j, int k) const { return i >= 0 && i < _nx && j >= 0 && j < _ny && k >= 0 && k < _nz; }
  // The record of a cell; null out of range, without cells, or for an empty cell.
  void* FindCell(int i, int j, int k) const {
    if (!_cells || !CellIndicesOk(i, j, k)) return nullptr;
    return _cells[LinearIndex(i, j, k)];
  }
  // Stores a record; nothing out of range or without cells.
  void SetCell(int i, int j, int k, void* iRecord) {
    if (_cells && CellIndicesOk(i, j, k)) _cells[LinearIndex(i, j, k)] = iRecord;
  }
  // Cell of a point: floor((p - low) / size) per axis, an index equal to the
  // count clamped to the last cell. True when no index is negative; indices
  // beyond the last cell are returned as they are (they name no cell).
  bool GetCellFromPoint(const KVXMathPoint& iPoint, int& oI, int& oJ, int& oK) const;
  // The cell's box; false (box untouched) out of range.
  bool GetCellBox(int i, int j, int k, KVXMathBox& oBox) const;
  // Appends the indices of every non-empty cell in storage order.
  void GetCells(KVXRawCollint& oIs, KVXRawCollint& oJs, KVXRawCollint& oKs) const;
  // Appends the records of the non-empty cells that meet the cube of
  // half-side iRadius around the point, clipped to the grid's box; nothing
  // when the point lies below the low corner on some axis. Records are not
  // filtered by distance.
  void GetCells(const KVXMathPoint& iPoint, double iRadius, KVXRawCollPV& oRecords) const;
  // Appends the cells the segment pq crosses: the one cell when both ends
  // lie in it, otherwise every in-range cell of the ends' index box whose box
  // the segment meets, in storage order. Nothing without cells.
  void GetBarCellsFromPoints(const KVXMathPoint& iP, const KVXMathPoint& iQ, KVXRawCollint& oIs, KVXRawCollint& oJs,
                             KVXRawCollint& oKs) const;
  // Calls iVisit(record) for the record of every non-empty cell, in storage order.
  template <class Visit>
  void ForEachRecord(const Visit& iVisit) const {
    if (!_cells) return;
    const long long n = static_cast<long long>(_nx) * _ny * _nz;
    for (long long c = 0; c < n; ++c)
      if (_cells[c]) iVisit(_cells[c]);
  }
  // CleanupCell on every record in storage order, then frees the cell array.
  void CleanupCells();

  int LinearIndex(int i, int j, int k) const { return (i * _ny + j) * _nz + k; }

 private:
  int AxisIndex(double iValue, int iAxis) const;

  int _nx, _ny, _nz;
  KVXMathBox _box;
  double _low[3] = {0, 0, 0};
  double _high[3] = {0, 0, 0};
  double _extent[3] = {0, 0, 0};
  double _cellSize[3] = {0, 0, 0};
  void** _cells = nullptr;
};
