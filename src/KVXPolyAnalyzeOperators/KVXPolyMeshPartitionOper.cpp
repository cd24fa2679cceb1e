#include "KVXPolyMeshPartitionOper.h"

#include <new>

#include "KVXFatalError.h"
#include "KVXGMQOutput.h"
#include "KVXPolyTriangleBoxIntersector.h"

struct KVXPolyMeshPartitionOper::Cell {
  KVXRawCollint triangles[2];
  // Storage position: a triangle's cells are kept in this order, which lets
  // the one-mesh enumeration find the first cell two triangles share.
  int linear = 0;
};

KVXPolyMeshPartitionOper::KVXPolyMeshPartitionOper(int iNx, int iNy, int iNz)
    : KVXPolyBaseSpatialPartitionOper(iNx, iNy, iNz) {}

KVXPolyMeshPartitionOper::~KVXPolyMeshPartitionOper() {
  for (int m = 0; m < 2; ++m) ClearSlot(m);
  CleanupCells();
}

void KVXPolyMeshPartitionOper::ClearSlot(int iIndex) {
  _meshes[iIndex] = nullptr;
  _positions[iIndex] = nullptr;
  delete _triangleSets[iIndex];
  _triangleSets[iIndex] = nullptr;
  if (std::vector<CellList*>* map = _cellMaps[iIndex]) {
    for (CellList* list : *map) delete list;
    delete map;
  }
  _cellMaps[iIndex] = nullptr;
}

bool KVXPolyMeshPartitionOper::CleanupCell(void* ioCell) {
  if (!ioCell) return false;
  delete static_cast<Cell*>(ioCell);
  return true;
}

int KVXPolyMeshPartitionOper::GetPolyMeshIndex(const KVXIPolyMesh* iMesh) const {
  if (!iMesh) return -1;
  if (iMesh == _meshes[0]) return 0;
  if (iMesh == _meshes[1]) return 1;
  return -1;
}

KVXSetOfInt* KVXPolyMeshPartitionOper::GetTriangleSet(const KVXIPolyMesh* iMesh) const {
  const int m = GetPolyMeshIndex(iMesh);
  return m < 0 ? nullptr : _triangleSets[m];
}

std::vector<KVXPolyMeshPartitionOper::CellList*>* KVXPolyMeshPartitionOper::GetTriangleCellMap(
    const KVXIPolyMesh* iMesh) const {
  const int m = GetPolyMeshIndex(iMesh);
  return m < 0 ? nullptr : _cellMaps[m];
}

void KVXPolyMeshPartitionOper::InvalidateTrianglePairs() {
  _trianglePairs0.Size(0);
  _trianglePairs1.Size(0);
  _pairPosition = 0;
}

void KVXPolyMeshPartitionOper::SetupMesh(int iIndex, const KVXIPolyMesh* iMesh,
                                         const KVXPolyGriddedPositionsConst* iPositions) {
  _meshes[iIndex] = iMesh;
  _positions[iIndex] = iPositions;
  _triangleSets[iIndex] = new KVXSetOfInt(iMesh->GetNbTriangles() + 1);
  _cellMaps[iIndex] = new std::vector<CellList*>(static_cast<std::size_t>(iMesh->GetMaxTriangleIndex()) + 1, nullptr);
}

KVXResult KVXPolyMeshPartitionOper::AddMesh(const KVXIPolyMesh* iMesh, const KVXPolyGriddedPositionsConst* iPositions) {
  if (!iMesh || !BoxSet()) return KVX_E_FAIL;
  if (TooManyCells()) return KVX_E_OUTOFMEMORY;
  KVXMathBox box;
  if (iMesh->GetBoundingBox(box) < 0) return KVX_E_FAIL;
  if (iPositions && !box.IsEmpty()) {
    double x0, x1, y0, y1, z0, z1;
    box.GetLimits(x0, x1, y0, y1, z0, z1);
    const KVXPolyExactArithmetic& arithmetic = iPositions->GetExactArithmetic();
    arithmetic.Grid(x0);
    arithmetic.Grid(x1);
    arithmetic.Grid(y0);
    arithmetic.Grid(y1);
    arithmetic.Grid(z0);
    arithmetic.Grid(z1);
    box.SetLimits(KVXMathPoint(x0, y0, z0), KVXMathPoint(x1, y1, z1));
  }
  if (!IsContaining(box)) return KVX_E_FAIL;
  if (iMesh == _meshes[0] || iMesh == _meshes[1]) return KVX_E_FAIL;  // its triangles would be listed twice
  int slot;
  if (_meshes[0]) {
    if (_meshes[1]) return KVX_E_FAIL;
    slot = 1;
  } else {
    slot = 0;
  }
  KVXRawCollint triangles;
  if (iMesh->GetTriangles(triangles) < 0) return KVX_E_FAIL;
  SetupMesh(slot, iMesh, iPositions);
  for (int n = 1; n <= triangles.Size(); ++n) AddTriangle(iMesh, triangles[n]);
  InvalidateTrianglePairs();
  return 0;
}

KVXResult KVXPolyMeshPartitionOper::RemoveMesh(const KVXIPolyMesh* iMesh) {
  const int m = GetPolyMeshIndex(iMesh);
  if (m < 0) return KVX_E_FAIL;
  KVXRawCollint triangles;
  if (iMesh->GetTriangles(triangles) >= 0) RemoveTriangles(iMesh, triangles);
  // Triangles the mesh no longer lists (edited since they were added) must
  // leave the cells too, or a mesh later put into this slot would inherit them.
  std::vector<CellList*>& map = *_cellMaps[m];
  for (std::size_t t = 0; t < map.size(); ++t)
    if (map[t]) RemoveTriangle(iMesh, static_cast<int>(t));
  ClearSlot(m);
  InvalidateTrianglePairs();
  return 0;
}

KVXResult KVXPolyMeshPartitionOper::GetVertexPosition(const KVXIPolyMesh* iMesh, int iVertex,
                                                      KVXMathPoint& oPosition) const {
  if (!iMesh) return KVX_E_FAIL;
  const int m = GetPolyMeshIndex(iMesh);
  if (m >= 0 && _positions[m]) return _positions[m]->Get(iVertex, oPosition);
  return iMesh->GetVertexPosition(iVertex, oPosition);
}

bool KVXPolyMeshPartitionOper::GetTriangleCells(const KVXMathPoint& iP0, const KVXMathPoint& iP1,
                                                const KVXMathPoint& iP2, KVXRawCollint& oIs, KVXRawCollint& oJs,
                                                KVXRawCollint& oKs) const {
  int c[3][3];
  GetCellFromPoint(iP0, c[0][0], c[0][1], c[0][2]);
  GetCellFromPoint(iP1, c[1][0], c[1][1], c[1][2]);
  GetCellFromPoint(iP2, c[2][0], c[2][1], c[2][2]);
  int lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::min(c[0][a], std::min(c[1][a], c[2][a]));
    hi[a] = std::max(c[0][a], std::max(c[1][a], c[2][a]));
  }
  if (lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2] && CellIndicesOk(lo[0], lo[1], lo[2])) {
    oIs.Append(lo[0]);
    oJs.Append(lo[1]);
    oKs.Append(lo[2]);
    return true;
  }
  // Cells outside the grid have no box and cannot be kept: clip the index box.
  int nx, ny, nz;
  GetSize(nx, ny, nz);
  const int counts[3] = {nx, ny, nz};
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::max(lo[a], 0);
    hi[a] = std::min(hi[a], counts[a] - 1);
  }
  KVXMathBox box;
  bool found = false;
  for (int i = lo[0]; i <= hi[0]; ++i)
    for (int j = lo[1]; j <= hi[1]; ++j)
      for (int k = lo[2]; k <= hi[2]; ++k)
        if (GetCellBox(i, j, k, box) && KVXPolyTriangleBoxIntersector::Intersects(iP0, iP1, iP2, box, 1e-6)) {
          oIs.Append(i);
          oJs.Append(j);
          oKs.Append(k);
          found = true;
        }
  if (!found) {
    KVXGMQOutput& out = KVXGMQOutput::GetOut();
    out << "oops -- triangleBoxIntersector failed" << "\n";
    const std::streamsize previous = out.precision(17);
    out << "p0: " << iP0 << "\n";
    out << "p1: " << iP1 << "\n";
    out << "p2: " << iP2 << "\n";
    out.precision(previous);
  }
  return found;
}

bool KVXPolyMeshPartitionOper::AddTriangle(const KVXIPolyMesh* iMesh, int iTriangle) {
  if (!iMesh) return false;
  InvalidateTrianglePairs();
  const int index = GetPolyMeshIndex(iMesh);
  if (!KVX_ASSERT(index == 0 || index == 1)) return true;
  const int m = index;
  std::vector<CellList*>& map = *_cellMaps[m];
  if (iTriangle >= 0 && static_cast<std::size_t>(iTriangle) < map.size() && map[static_cast<std::size_t>(iTriangle)])
    RemoveTriangle(iMesh, iTriangle);  // listed twice its cells would pair it with itself
  _triangleSets[m]->Insert(iTriangle);
  int v[3];
  KVXMathPoint p[3];
  if (iMesh->GetTriangle(iTriangle, v) < 0) return true;
  for (int c = 0; c < 3; ++c)
    if (GetVertexPosition(iMesh, v[c], p[c]) < 0) return true;
  KVXRawCollint is, js, ks;
  GetTriangleCells(p[0], p[1], p[2], is, js, ks);
  const int numCells = is.Size();
  if (!KVX_ASSERT_TEXT(numCells == js.Size() && numCells == ks.Size(),
                       "numCells == cellsY.Size() && numCells == cellsZ.Size()") ||
      numCells == 0 || iTriangle < 1)
    return true;
  CellList* cells = new CellList;
  cells->reserve(static_cast<std::size_t>(numCells));
  for (int n = 1; n <= numCells; ++n) {
    Cell* cell = static_cast<Cell*>(FindCell(is[n], js[n], ks[n]));
    if (!cell) {
      cell = new Cell;
      cell->linear = LinearIndex(is[n], js[n], ks[n]);
      SetCell(is[n], js[n], ks[n], cell);
    }
    cell->triangles[m].Append(iTriangle);
    cells->push_back(cell);
  }
  if (static_cast<std::size_t>(iTriangle) >= map.size()) map.resize(static_cast<std::size_t>(iTriangle) + 1, nullptr);
  map[static_cast<std::size_t>(iTriangle)] = cells;
  return true;
}

bool KVXPolyMeshPartitionOper::AddTriangles(const KVXIPolyMesh* iMesh, const KVXRawCollint& iTriangles) {
  for (int n = 1; n <= iTriangles.Size(); ++n)
    if (!AddTriangle(iMesh, iTriangles[n])) return false;
  return true;
}

bool KVXPolyMeshPartitionOper::RemoveTriangle(const KVXIPolyMesh* iMesh, int iTriangle) {
  if (!iMesh) return false;
  InvalidateTrianglePairs();
  const int m = GetPolyMeshIndex(iMesh);
  if (m < 0) return true;
  _triangleSets[m]->Remove(iTriangle);
  std::vector<CellList*>& map = *_cellMaps[m];
  if (iTriangle < 0 || static_cast<std::size_t>(iTriangle) >= map.size()) return true;
  CellList*& cells = map[static_cast<std::size_t>(iTriangle)];
  if (!cells) return true;
  for (Cell* cell : *cells) cell->triangles[m].RemoveValue(iTriangle);
  delete cells;
  cells = nullptr;
  return true;
}

bool KVXPolyMeshPartitionOper::RemoveTriangles(const KVXIPolyMesh* iMesh, const KVXRawCollint& iTriangles) {
  if (!iMesh) return false;
  for (int n = 1; n <= iTriangles.Size(); ++n) RemoveTriangle(iMesh, iTriangles[n]);
  return true;
}

bool KVXPolyMeshPartitionOper::ReplaceTriangle(const KVXIPolyMesh* iMesh, int iOld, const KVXRawCollint& iNew) {
  if (!RemoveTriangle(iMesh, iOld)) return false;
  return AddTriangles(iMesh, iNew);
}

bool KVXPolyMeshPartitionOper::UpdateTriangleIndices(const KVXIPolyMesh* iMesh, const KVXBucketsOfInt& iRenumbering) {
  const int last = iRenumbering.GetMaxIndex();
  for (int t = 1; t <= last; ++t) {
    const int value = iRenumbering.Get(t);
    if (value <= 0) continue;
    RemoveTriangle(iMesh, t);
    AddTriangle(iMesh, value);
  }
  return false;
}

void KVXPolyMeshPartitionOper::GetCellsOneMesh(int iIndex, KVXRawCollPV& oCells) const {
  KVXRawCollint is, js, ks;
  GetCells(is, js, ks);
  for (int n = 1; n <= is.Size(); ++n) {
    Cell* cell = static_cast<Cell*>(FindCell(is[n], js[n], ks[n]));
    if (cell->triangles[iIndex].Size() > 0) oCells.Append(cell);
  }
}

void KVXPolyMeshPartitionOper::GetCellsTwoMeshes(KVXRawCollPV& oCells) const {
  KVXRawCollint is, js, ks;
  GetCells(is, js, ks);
  for (int n = 1; n <= is.Size(); ++n) {
    Cell* cell = static_cast<Cell*>(FindCell(is[n], js[n], ks[n]));
    if (cell->triangles[0].Size() > 0 && cell->triangles[1].Size() > 0) oCells.Append(cell);
  }
}

bool KVXPolyMeshPartitionOper::GetTrianglePairs() {
  InvalidateTrianglePairs();
  KVXRawCollPV cells;
  GetCellsTwoMeshes(cells);
  for (int c = 1; c <= cells.Size(); ++c) {
    const Cell* cell = static_cast<const Cell*>(cells[c]);
    const KVXRawCollint& first = cell->triangles[0];
    const KVXRawCollint& second = cell->triangles[1];
    for (int a = 1; a <= first.Size(); ++a)
      for (int b = 1; b <= second.Size(); ++b) {
        _trianglePairs0.Append(first[a]);
        _trianglePairs1.Append(second[b]);
      }
  }
  return _trianglePairs0.Size() > 0;
}

KVXPolyMeshPartitionOper::OneMeshPairWalk::OneMeshPairWalk(const KVXPolyMeshPartitionOper& iPartition,
                                                           const KVXIPolyMesh* iMesh) {
  const int m = iPartition.GetPolyMeshIndex(iMesh);
  if (m < 0) return;
  _mesh = m;
  _map = iPartition._cellMaps[m];
  iPartition.GetCellsOneMesh(m, _cells);
}

bool KVXPolyMeshPartitionOper::OneMeshPairWalk::NextCell() {
  if (_next >= _cells.Size()) {
    _cell = nullptr;
    return false;
  }
  _cell = static_cast<const Cell*>(_cells[++_next]);
  return true;
}

const KVXRawCollint& KVXPolyMeshPartitionOper::OneMeshPairWalk::Triangles() const {
  static const KVXRawCollint none;
  return _cell ? _cell->triangles[_mesh] : none;
}

bool KVXPolyMeshPartitionOper::OneMeshPairWalk::IsListedHere(int iFirst, int iSecond) const {
  // Each triangle's cells are kept in storage order and are few, so merging
  // the two lists finds the first shared cell without a table of partners.
  const CellList& a = *(*_map)[static_cast<std::size_t>(iFirst)];
  const CellList& b = *(*_map)[static_cast<std::size_t>(iSecond)];
  if (a.size() <= 1 || b.size() <= 1) return true;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i]->linear == b[j]->linear) return a[i] == _cell;
    if (a[i]->linear < b[j]->linear)
      ++i;
    else
      ++j;
  }
  return false;
}

bool KVXPolyMeshPartitionOper::GetTrianglePairs(const KVXIPolyMesh* iMesh) {
  InvalidateTrianglePairs();
  OneMeshPairWalk walk(*this, iMesh);
  while (walk.NextCell()) {
    const KVXRawCollint& list = walk.Triangles();
    const int n = list.Size();
    for (int x = 1; x <= n; ++x) {
      const int a = list[x];
      for (int y = 1; y <= n; ++y) {
        const int b = list[y];
        if (a >= b || !walk.IsListedHere(a, b)) continue;
        _trianglePairs0.Append(a);
        _trianglePairs1.Append(b);
      }
    }
  }
  return _trianglePairs0.Size() > 0;
}

bool KVXPolyMeshPartitionOper::ResetTrianglePairIterator() {
  const bool found = GetTrianglePairs();
  _pairPosition = 1;
  return found;
}

bool KVXPolyMeshPartitionOper::ResetTrianglePairIterator(const KVXIPolyMesh* iMesh) {
  const bool found = GetTrianglePairs(iMesh);
  _pairPosition = 1;
  return found;
}

bool KVXPolyMeshPartitionOper::GetNextTrianglePair(int& oFirst, int& oSecond) {
  if (_pairPosition == 0) ResetTrianglePairIterator();
  const int numTrianglePairs = _trianglePairs0.Size();
  if (!KVX_ASSERT(numTrianglePairs == _trianglePairs1.Size())) return false;
  if (numTrianglePairs == 0 || _pairPosition < 1 || _pairPosition > numTrianglePairs) return false;
  oFirst = _trianglePairs0[_pairPosition];
  oSecond = _trianglePairs1[_pairPosition];
  ++_pairPosition;
  return true;
}

bool KVXPolyMeshPartitionOper::GetTriangles(int iMeshIndex, int i, int j, int k, KVXRawCollint& oTriangles) const {
  if (iMeshIndex != 0 && iMeshIndex != 1) return false;
  const Cell* cell = static_cast<const Cell*>(FindCell(i, j, k));
  if (!cell) return false;
  oTriangles = cell->triangles[iMeshIndex];
  return true;
}

bool KVXPolyMeshPartitionOper::GetTrianglePairsFromDistance(double, KVXRawCollint&, KVXRawCollint&) const {
  return false;
}
