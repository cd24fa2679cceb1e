/*
 * Maps points, cubes and segments to the cells of a regular grid whose records are untyped
 * pointers. The constructor fixes the counts and allocates the array, and SetBox then supplies the
 * corners and cell sizes that the geometric lookups depend on. Coordinates go through AxisIndex
 * one axis at a time, and the searches turn the resulting indices into a clipped index box to loop
 * over. Records are released through the virtual CleanupCell, so CleanupCells has to run while the
 * derived class is still alive.
 */
#include "KVXPolyBaseSpatialPartitionOper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include <unistd.h>

#include "KVXFatalError.h"

namespace {

// Cell limit from half the physical memory over the size of a pointer: 1,000,000 pages of 4096
// bytes and 8-byte pointers allow 256,000,000 cells. Without figures from the system, no limit
// applies here.
long long MaxCellCount() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0)
    return static_cast<long long>(pages) / 2 * pageSize / static_cast<long long>(sizeof(void*));
#endif
  return std::numeric_limits<long long>::max();
}

}  // namespace

KVXPolyBaseSpatialPartitionOper::KVXPolyBaseSpatialPartitionOper(int iNx, int iNy, int iNz)
    : _nx(iNx), _ny(iNy), _nz(iNz) {
  if (_nx > 0 && _ny > 0 && _nz > 0) {
    // Widened before multiplying: 2000 cells on each axis make 8,000,000,000, which an int cannot
    // hold.
    const long long n = static_cast<long long>(_nx) * _ny * _nz;
    // Linear indices are ints; a grid beyond that has no cells rather than
    // wrapped ones. The array is cleared at once, so it must also fit in half
    // the machine's memory: the system would otherwise grant it and then fail
    // while it is written.
    if (n <= std::numeric_limits<int>::max() && n <= MaxCellCount())
      _cells = new (std::nothrow) void*[static_cast<std::size_t>(n)]();
  }
}

KVXPolyBaseSpatialPartitionOper::~KVXPolyBaseSpatialPartitionOper() {
  // A call to CleanupCell from here would reach the base version, because the derived part is
  // already gone. Only the array can still be freed, not the records in it.
  if (_cells) {
    KVXFatalError("AssertionFailed:_cells == NULL", nullptr, nullptr, nullptr, __FILE__, __LINE__);
    delete[] _cells;
  }
}

void KVXPolyBaseSpatialPartitionOper::SetBox(const KVXMathBox& iBox) {
  if (iBox.IsEmpty()) return;
  _box = iBox;
  const int counts[3] = {_nx, _ny, _nz};
  for (int a = 0; a < 3; ++a) {
    _low[a] = iBox.GetMin()[a];
    _high[a] = iBox.GetMax()[a];
    _extent[a] = _high[a] - _low[a];
    // An extent of 10 over 4 cells gives a size of 2.5. A count of 0 or less gets size 0 instead
    // of a division by zero.
    _cellSize[a] = counts[a] > 0 ? _extent[a] / counts[a] : 0.0;
  }
}

bool KVXPolyBaseSpatialPartitionOper::CleanupCell(void*) { return false; }

void KVXPolyBaseSpatialPartitionOper::PrintCell(KVXGMQOutput&, void*) const {}

void KVXPolyBaseSpatialPartitionOper::Print(KVXGMQOutput& ioOut) const {
  ioOut << "KVXPolyBaseSpatialPartitionOper::Print" << "\n";
  ioOut << "size: " << _nx << " " << _ny << " " << _nz << "\n";
  if (!_cells) return;
  for (int i = 0; i < _nx; ++i)
    for (int j = 0; j < _ny; ++j)
      for (int k = 0; k < _nz; ++k) {
        void* cell = _cells[LinearIndex(i, j, k)];
        if (!cell) continue;
        ioOut << "cell: " << i << "\t" << j << "\t" << k << "\n";
        PrintCell(ioOut, cell);
      }
}

// Index of a coordinate along one axis: -1 when below the box, possibly above the last cell when
// beyond it. Callers must check or clip the result before using it to address a cell.
int KVXPolyBaseSpatialPartitionOper::AxisIndex(double iValue, int iAxis) const {
  const int count = iAxis == 0 ? _nx : (iAxis == 1 ? _ny : _nz);
  const double t = std::floor((iValue - _low[iAxis]) / _cellSize[iAxis]);
  // A flat axis (size 0) or a non-finite coordinate gives no usable quotient:
  // put it in the first cell when on the box, below it otherwise.
  if (!(t == t)) return iValue >= _low[iAxis] && iValue <= _high[iAxis] ? 0 : -1;
  // Far points would overflow the conversion; anything beyond the grid is as good.
  const double clamped = std::clamp(t, -1.0, static_cast<double>(count) + 1.0);
  int index = static_cast<int>(clamped);
  // The high face belongs to the last cell: with low 0, size 2.5 and 4 cells, 10 gives 4 and
  // becomes 3. The clamp above stops at count + 1, so a far value such as 30 ends as 5 and is not
  // folded into the last cell.
  if (index == count) index = count - 1;
  return index;
}

bool KVXPolyBaseSpatialPartitionOper::GetCellFromPoint(const KVXMathPoint& iPoint, int& oI, int& oJ, int& oK) const {
  oI = AxisIndex(iPoint.GetX(), 0);
  oJ = AxisIndex(iPoint.GetY(), 1);
  oK = AxisIndex(iPoint.GetZ(), 2);
  return oI >= 0 && oJ >= 0 && oK >= 0;
}

bool KVXPolyBaseSpatialPartitionOper::GetCellBox(int i, int j, int k, KVXMathBox& oBox) const {
  if (!CellIndicesOk(i, j, k)) return false;
  const int idx[3] = {i, j, k};
  KVXMathPoint lo, hi;
  for (int a = 0; a < 3; ++a) {
    lo[a] = _low[a] + idx[a] * _cellSize[a];
    hi[a] = lo[a] + _cellSize[a];
  }
  oBox.SetLimits(lo, hi);
  return true;
}

void KVXPolyBaseSpatialPartitionOper::GetCells(KVXRawCollint& oIs, KVXRawCollint& oJs, KVXRawCollint& oKs) const {
  if (!_cells) return;
  for (int i = 0; i < _nx; ++i)
    for (int j = 0; j < _ny; ++j)
      for (int k = 0; k < _nz; ++k)
        if (_cells[LinearIndex(i, j, k)]) {
          oIs.Append(i);
          oJs.Append(j);
          oKs.Append(k);
        }
}

void KVXPolyBaseSpatialPartitionOper::GetCells(const KVXMathPoint& iPoint, double iRadius,
                                               KVXRawCollPV& oRecords) const {
  // Before SetBox the cell sizes are 0, so no index could be worked out.
  if (!_cells || !BoxSet()) return;
  int ci, cj, ck;
  if (!GetCellFromPoint(iPoint, ci, cj, ck)) return;
  int first[3], last[3];
  for (int a = 0; a < 3; ++a) {
    // The cube is cut to the box before it is turned into indices. On an axis from 0 to 10 with 4
    // cells, a point at 6 with radius 2 spans 4 to 8, hence cells 1 to 3.
    first[a] = AxisIndex(std::max(_low[a], iPoint[a] - iRadius), a);
    last[a] = AxisIndex(std::min(_high[a], iPoint[a] + iRadius), a);
  }
  const int counts[3] = {_nx, _ny, _nz};
  for (int a = 0; a < 3; ++a) {
    // Keeps every index in the loops within the array; where first ends up above last, the loop on
    // that axis does not run.
    first[a] = std::max(first[a], 0);
    last[a] = std::min(last[a], counts[a] - 1);
  }
  for (int i = first[0]; i <= last[0]; ++i)
    for (int j = first[1]; j <= last[1]; ++j)
      for (int k = first[2]; k <= last[2]; ++k)
        if (void* cell = _cells[LinearIndex(i, j, k)]) oRecords.Append(cell);
}

void KVXPolyBaseSpatialPartitionOper::GetBarCellsFromPoints(const KVXMathPoint& iP, const KVXMathPoint& iQ,
                                                            KVXRawCollint& oIs, KVXRawCollint& oJs,
                                                            KVXRawCollint& oKs) const {
  if (!_cells) return;
  int a[3], b[3];
  // The answers are ignored because an end below the grid still gives indices that the clipping
  // further down can use.
  GetCellFromPoint(iP, a[0], a[1], a[2]);
  GetCellFromPoint(iQ, b[0], b[1], b[2]);
  if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) {
    oIs.Append(a[0]);
    oJs.Append(a[1]);
    oKs.Append(a[2]);
    return;
  }
  // Only in-range cells can be appended, so clip the index box to the grid
  // (a segment far outside would otherwise loop over empty index ranges).
  const int counts[3] = {_nx, _ny, _nz};
  int lo[3], hi[3];
  for (int d = 0; d < 3; ++d) {
    // Ends in cells (1, 1, 0) and (3, 2, 0) give 3 x 2 x 1 = 6 candidate cells, each then tested
    // against the segment.
    lo[d] = std::max(std::min(a[d], b[d]), 0);
    hi[d] = std::min(std::max(a[d], b[d]), counts[d] - 1);
  }
  KVXMathBox box;
  for (int i = lo[0]; i <= hi[0]; ++i)
    for (int j = lo[1]; j <= hi[1]; ++j)
      for (int k = lo[2]; k <= hi[2]; ++k)
        if (GetCellBox(i, j, k, box) && box.IsIntersecting(iP, iQ)) {
          oIs.Append(i);
          oJs.Append(j);
          oKs.Append(k);
        }
}

void KVXPolyBaseSpatialPartitionOper::CleanupCells() {
  if (!_cells) return;
  // The product cannot overflow: the constructor allocates an array only when the count fits an
  // int.
  const int n = _nx * _ny * _nz;
  for (int c = 0; c < n; ++c)
    if (_cells[c]) {
      CleanupCell(_cells[c]);
      _cells[c] = nullptr;
    }
  delete[] _cells;
  // Marks the grid as having no cells, which the destructor checks; a second call then returns at
  // once.
  _cells = nullptr;
}
