/*
 * Sorts the vertices and bars of a mesh into the cells of a grid, then answers which of them lie
 * within a radius of a given vertex. AddVerticesAndBars needs the box set beforehand; it keeps the
 * lists and files each vertex under one cell and each bar under the cells it crosses. The queries
 * gather the cells around the vertex through the base class and measure their contents one by one.
 * Positions are read from the mesh at query time, so the mesh stays referenced for as long as this
 * object uses it.
 */
#include "KVXPolySpatialPartitionOper.h"

#include <cmath>

#include "KVXFatalError.h"
#include "KVXMathConstants.h"
#include "KVXPolyFinitePositions.h"
#include "KVXPolySort.h"

// Vertices are held by their mesh number, bars by their place in _barVertices0 and _barVertices1,
// counted from 1.
struct KVXPolySpatialPartitionOper::Cell {
  KVXRawCollint vertices;
  KVXRawCollint bars;
};

namespace {

// Both measured without overflow or underflow at extreme scales.
double Distance(const KVXMathPoint& a, const KVXMathPoint& b) { return KVXPolyRobustDistance(a, b); }

// Distance from p to the infinite line through a and b (a != b).
double DistanceToLine(const KVXMathPoint& iP, const KVXMathPoint& iA, const KVXMathPoint& iB) {
  // The three points are rescaled together on local copies and the result is multiplied back by
  // scale. The distance is the length of the cross product over the length of the bar: for a = (0,
  // 0, 0), b = (2, 0, 0), p = (1, 3, 0) it is 6 / 2 = 3.
  KVXMathPoint corners[3] = {iA, iB, iP};
  const double scale = KVXPolyRescaleIfExtreme(corners);
  const KVXMathPoint &a = corners[0], &b = corners[1], &p = corners[2];
  double d[3], w[3];
  for (int i = 0; i < 3; ++i) {
    d[i] = b[i] - a[i];
    w[i] = p[i] - a[i];
  }
  const double cx = d[1] * w[2] - d[2] * w[1], cy = d[2] * w[0] - d[0] * w[2], cz = d[0] * w[1] - d[1] * w[0];
  return scale * (std::sqrt(cx * cx + cy * cy + cz * cz) / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
}

}  // namespace

KVXPolySpatialPartitionOper::KVXPolySpatialPartitionOper(int iNx, int iNy, int iNz)
    : KVXPolyBaseSpatialPartitionOper(iNx, iNy, iNz) {}

KVXPolySpatialPartitionOper::~KVXPolySpatialPartitionOper() {
  if (_mesh) _mesh->Release();
  _mesh = nullptr;
  CleanupCells();
}

bool KVXPolySpatialPartitionOper::CleanupCell(void* ioCell) {
  if (!ioCell) return false;
  // The cast back to Cell is needed for the destructors of the two lists to run; deleting through
  // a void pointer would not call them.
  delete static_cast<Cell*>(ioCell);
  return true;
}

void KVXPolySpatialPartitionOper::PrintCell(KVXGMQOutput& ioOut, void* iCell) const {
  if (!iCell) return;
  const Cell* cell = static_cast<const Cell*>(iCell);
  ioOut << "\tnumVertices: " << cell->vertices.Size() << "\n";
  ioOut << "\tnumBars:     " << cell->bars.Size() << "\n";
}

// Null when the indices are outside the grid or the new record could not be stored, so callers
// must test the result.
KVXPolySpatialPartitionOper::Cell* KVXPolySpatialPartitionOper::FindOrCreateCell(int i, int j, int k) {
  if (!CellIndicesOk(i, j, k)) return nullptr;
  Cell* cell = static_cast<Cell*>(FindCell(i, j, k));
  if (!cell) {
    cell = new Cell;
    SetCell(i, j, k, cell);
    // Without a cell array SetCell keeps nothing: do not leak the record.
    if (FindCell(i, j, k) != cell) {
      delete cell;
      return nullptr;
    }
  }
  return cell;
}

bool KVXPolySpatialPartitionOper::AddVerticesAndBars(KVXIPolyMesh* iMesh, const KVXRawCollint& iVertices,
                                                     const KVXRawCollint& iFirstEnds,
                                                     const KVXRawCollint& iSecondEnds) {
  // The new reference is taken before the old one is dropped: when the same mesh is given again,
  // its count cannot fall to zero in between.
  if (iMesh) iMesh->AddRef();
  if (_mesh) _mesh->Release();
  _mesh = iMesh;
  if (!_mesh) return false;
  if (!BoxSet() || TooManyCells()) return false;
  _vertices = iVertices;
  _numVertices = _vertices.Size();
  _barVertices0 = iFirstEnds;
  _numBars = _barVertices0.Size();
  _barVertices1 = iSecondEnds;
  if (!KVX_ASSERT(_barVertices1.Size() == _numBars)) {
    // Bars past the shorter list have no second end: keep only complete ones.
    if (_barVertices1.Size() < _numBars) _numBars = _barVertices1.Size();
  }
  if (!BuildVertices()) return false;
  return BuildBars();
}

bool KVXPolySpatialPartitionOper::BuildVertices() {
  if (!_mesh) return false;
  // The result of AddVertex is not looked at: a number that is no vertex of the mesh is passed
  // over and the build goes on.
  for (int n = 1; n <= _numVertices; ++n) AddVertex(_vertices[n]);
  return true;
}

bool KVXPolySpatialPartitionOper::BuildBars() {
  if (!_mesh) return false;
  for (int b = 1; b <= _numBars; ++b) AddBar(b, _barVertices0[b], _barVertices1[b]);
  return true;
}

bool KVXPolySpatialPartitionOper::AddVertex(int iVertex) {
  if (!_mesh || !_mesh->IsVertex(iVertex)) return false;
  KVXMathPoint p;
  if (_mesh->GetVertexPosition(iVertex, p) < 0) return false;
  int i, j, k;
  GetCellFromPoint(p, i, j, k);
  // A point without a usable cell is left out, and the answer is still true.
  if (Cell* cell = FindOrCreateCell(i, j, k)) cell->vertices.Append(iVertex);
  return true;
}

void KVXPolySpatialPartitionOper::GetBarCells(int iVertex1, int iVertex2, KVXRawCollint& oIs, KVXRawCollint& oJs,
                                              KVXRawCollint& oKs) const {
  // On an early return the output lists are left untouched; AddBar passes empty ones, so such a
  // bar enters no cell.
  if (!_mesh) return;
  KVXMathPoint a, b;
  if (_mesh->GetVertexPosition(iVertex1, a) < 0 || _mesh->GetVertexPosition(iVertex2, b) < 0) return;
  GetBarCellsFromPoints(a, b, oIs, oJs, oKs);
}

bool KVXPolySpatialPartitionOper::AddBar(int iBar, int iVertex1, int iVertex2) {
  KVXRawCollint is, js, ks;
  GetBarCells(iVertex1, iVertex2, is, js, ks);
  const int numCells = is.Size();
  if (!KVX_ASSERT_TEXT(numCells == js.Size() && numCells == ks.Size(),
                       "numCells == cellsY.Size() && numCells == cellsZ.Size()"))
    return true;
  // Entry c of the three lists together names one cell. A bar crossing several cells is recorded
  // in each, which is why GetBars has to remove duplicates.
  for (int c = 1; c <= numCells; ++c)
    if (Cell* cell = FindOrCreateCell(is[c], js[c], ks[c])) cell->bars.Append(iBar);
  return true;
}

bool KVXPolySpatialPartitionOper::GetVertices(int iVertex, double iRadius, KVXRawCollint& oVertices) const {
  if (!_mesh || !_mesh->IsVertex(iVertex)) return false;
  KVXMathPoint p;
  if (_mesh->GetVertexPosition(iVertex, p) < 0) return false;
  KVXRawCollPV records;
  GetCells(p, iRadius, records);
  KVXMathPoint q;
  for (int r = 1; r <= records.Size(); ++r) {
    const Cell* cell = static_cast<const Cell*>(records[r]);
    for (int n = 1; n <= cell->vertices.Size(); ++n) {
      const int v = cell->vertices[n];
      if (v == iVertex || _mesh->GetVertexPosition(v, q) < 0) continue;
      // The cells only narrow the search; this test decides. It is strict, so a vertex exactly at
      // iRadius is left out, and a radius of 0 finds nothing. Matches are appended to what
      // oVertices already holds.
      if (Distance(p, q) < iRadius) oVertices.Append(v);
    }
  }
  return true;
}

bool KVXPolySpatialPartitionOper::GetBars(int iVertex, double iRadius, KVXRawCollint& oFirstEnds,
                                          KVXRawCollint& oSecondEnds) const {
  if (!_mesh || !_mesh->IsVertex(iVertex)) return false;
  KVXMathPoint p;
  if (_mesh->GetVertexPosition(iVertex, p) < 0) return false;
  KVXRawCollPV records;
  GetCells(p, iRadius, records);
  KVXRawCollint candidates;
  KVXMathPoint a, b;
  for (int r = 1; r <= records.Size(); ++r) {
    const Cell* cell = static_cast<const Cell*>(records[r]);
    for (int n = 1; n <= cell->bars.Size(); ++n) {
      const int bar = cell->bars[n];
      if (bar < 1 || bar > _numBars) continue;
      if (_mesh->GetVertexPosition(_barVertices0[bar], a) < 0 || _mesh->GetVertexPosition(_barVertices1[bar], b) < 0)
        continue;
      // The length test comes first because DistanceToLine divides by the bar's length. Unlike in
      // GetVertices, a distance equal to iRadius counts.
      if (Distance(a, b) > KVXEpsilon && DistanceToLine(p, a, b) <= iRadius) candidates.Append(bar);
    }
  }
  // Sorting brings the repeats of a bar together, so comparing with the previous one is enough: 7,
  // 3, 7 becomes 3, 7, 7 and gives bars 3 and 7. Starting from 0 works because candidates are at
  // least 1.
  KVXPolyHeapSort(candidates);
  int previous = 0;
  for (int n = 1; n <= candidates.Size(); ++n) {
    const int bar = candidates[n];
    if (bar == previous) continue;
    previous = bar;
    oFirstEnds.Append(_barVertices0[bar]);
    oSecondEnds.Append(_barVertices1[bar]);
  }
  return true;
}
