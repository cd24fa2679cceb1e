/*
 * Sorts the triangles of up to two meshes into grid cells and turns shared cells into candidate
 * triangle pairs. The link is kept in both directions: a cell lists its triangles per mesh slot,
 * and a triangle owns a run of cell references in its slot's array. Adding and removing a triangle
 * change both sides together, and the pair enumerations rely on their agreement. AddMesh has to
 * fill a slot before triangle edits have any effect. The one-mesh and two-mesh enumerations share
 * a single pair list and position, so starting one discards the other.
 */
#include "KVXPolyMeshPartitionOper.h"

#include <algorithm>
#include <new>

#include "KVXFatalError.h"
#include "internal/KVXPolyMeshPartitionCell.h"

namespace {

// Cell records come in chunks that double up to this many.
constexpr int kLargestChunk = 4096;

}  // namespace

KVXPolyMeshPartitionOper::KVXPolyMeshPartitionOper(int iNx, int iNy, int iNz)
    : KVXPolyBaseSpatialPartitionOper(iNx, iNy, iNz) {}

// CleanupCells runs here because a virtual call made from it still reaches this class's
// CleanupCell, which it would not from the base destructor. The chunks go last, so the records
// still exist while the grid lets go of them.
KVXPolyMeshPartitionOper::~KVXPolyMeshPartitionOper() {
  for (int m = 0; m < 2; ++m) ClearSlot(m);
  CleanupCells();
  for (Cell* chunk : _cellChunks) delete[] chunk;
}

// Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
// The cells' own triangle lists are not touched, so RemoveMesh has to take the triangles out of
// them before it calls this.
void KVXPolyMeshPartitionOper::ClearSlot(int iIndex) {
  _meshes[iIndex] = nullptr;
  _positions[iIndex] = nullptr;
  std::vector<TriangleCells>().swap(_triangleCells[iIndex]);
  std::vector<Cell*>().swap(_cellReferences[iIndex]);
  _liveReferences[iIndex] = 0;
}

bool KVXPolyMeshPartitionOper::CleanupCell(void* ioCell) {
  // The records belong to the chunks, freed with the partition.
  return ioCell != nullptr;
}

// A free slot holds null, so without the first test a null mesh would match it and be taken for an
// added one.
int KVXPolyMeshPartitionOper::GetPolyMeshIndex(const KVXIPolyMesh* iMesh) const {
  if (!iMesh) return -1;
  if (iMesh == _meshes[0]) return 0;
  if (iMesh == _meshes[1]) return 1;
  return -1;
}

// Pair positions count from 1, which leaves 0 free to mean that nothing is computed;
// GetNextTrianglePair recomputes on that value.
void KVXPolyMeshPartitionOper::InvalidateTrianglePairs() {
  _trianglePairs0.Size(0);
  _trianglePairs1.Size(0);
  _pairPosition = 0;
}

void KVXPolyMeshPartitionOper::SetupMesh(int iIndex, const KVXIPolyMesh* iMesh,
                                         const KVXPolyGriddedPositionsConst* iPositions) {
  _meshes[iIndex] = iMesh;
  _positions[iIndex] = iPositions;
  // Triangle indices serve directly as subscripts, hence the extra entry: a largest index of 5
  // gives 6 entries, and a mesh without triangles still gets one.
  _triangleCells[iIndex].assign(static_cast<std::size_t>(std::max(iMesh->GetMaxTriangleIndex(), 0)) + 1,
                                TriangleCells{});
  _cellReferences[iIndex].clear();
  _liveReferences[iIndex] = 0;
}

// The table grows for triangles created after the mesh was added. The index must not be negative,
// since the cast would turn it into a huge size; AddTriangle lets only indices from 1 on get this
// far. The returned reference holds until the table next grows.
KVXPolyMeshPartitionOper::TriangleCells& KVXPolyMeshPartitionOper::EntryOf(int iIndex, int iTriangle) {
  std::vector<TriangleCells>& entries = _triangleCells[iIndex];
  if (static_cast<std::size_t>(iTriangle) >= entries.size())
    entries.resize(static_cast<std::size_t>(iTriangle) + 1, TriangleCells{});
  return entries[static_cast<std::size_t>(iTriangle)];
}

const KVXPolyMeshPartitionOper::Cell* const* KVXPolyMeshPartitionOper::CellsOf(int iIndex, int iTriangle,
                                                                               int& oCount) const {
  oCount = 0;
  const std::vector<TriangleCells>& entries = _triangleCells[iIndex];
  if (iTriangle < 0 || static_cast<std::size_t>(iTriangle) >= entries.size()) return nullptr;
  const TriangleCells& entry = entries[static_cast<std::size_t>(iTriangle)];
  if (entry.count == 0) return nullptr;
  oCount = entry.count;
  // This points into the reference array itself, so an Attach or a compaction in this slot can
  // leave it dangling.
  return _cellReferences[iIndex].data() + entry.first;
}

KVXPolyMeshPartitionOper::Cell* KVXPolyMeshPartitionOper::GetOrMakeCell(const CellIndex& iIndex) {
  if (Cell* cell = static_cast<Cell*>(FindCell(iIndex.i, iIndex.j, iIndex.k))) return cell;
  if (_cellChunks.empty() || _chunkUsed == _chunkSize) {
    // Chunks hold 64, 128, 256 and so on up to 4096 records. A full chunk is never resized, since
    // the grid and the reference arrays hold pointers to its records.
    _chunkSize = _cellChunks.empty() ? 64 : std::min(2 * _chunkSize, kLargestChunk);
    _cellChunks.push_back(new Cell[static_cast<std::size_t>(_chunkSize)]);
    _chunkUsed = 0;
  }
  Cell* cell = _cellChunks.back() + _chunkUsed++;
  // IsFirstShared compares cells by this value, so it must be set before the record appears in a
  // triangle's run.
  cell->linear = LinearIndex(iIndex.i, iIndex.j, iIndex.k);
  SetCell(iIndex.i, iIndex.j, iIndex.k, cell);
  return cell;
}

void KVXPolyMeshPartitionOper::CompactReferences(int iIndex) {
  std::vector<Cell*>& references = _cellReferences[iIndex];
  const std::size_t live = _liveReferences[iIndex];
  // With 100 live references nothing happens until the array holds more than 2 * 100 + 1024 =
  // 1224. The constant spares small meshes frequent repacking, and the factor spreads the cost of
  // a copy over many removals.
  if (references.size() <= 2 * live + 1024) return;
  std::vector<Cell*> packed;
  packed.reserve(live);
  for (TriangleCells& entry : _triangleCells[iIndex]) {
    if (entry.count == 0) continue;
    // The run's new start is the packed size before its references are appended. Runs are copied
    // whole, so each keeps its cells in storage order, while the runs themselves end up in order
    // of triangle index.
    const int first = static_cast<int>(packed.size());
    packed.insert(packed.end(), references.begin() + entry.first, references.begin() + entry.first + entry.count);
    entry.first = first;
  }
  references.swap(packed);
}

// Compaction comes first because it shortens the array and moves the runs; only afterwards is the
// array's end the right start for the new run. The old entry is overwritten without a look at its
// cells, so a triangle that is still listed must be removed beforehand, as AddTriangle does.
// iCells must be in storage order, because IsFirstShared merges the runs on that assumption.
void KVXPolyMeshPartitionOper::Attach(int iIndex, int iTriangle, const std::vector<CellIndex>& iCells) {
  CompactReferences(iIndex);
  std::vector<Cell*>& references = _cellReferences[iIndex];
  TriangleCells& entry = EntryOf(iIndex, iTriangle);
  entry.first = static_cast<int>(references.size());
  entry.count = static_cast<int>(iCells.size());
  for (const CellIndex& index : iCells) {
    Cell* cell = GetOrMakeCell(index);
    cell->triangles[iIndex].Append(iTriangle);
    references.push_back(cell);
  }
  _liveReferences[iIndex] += iCells.size();
}

KVXResult KVXPolyMeshPartitionOper::AddMesh(const KVXIPolyMesh* iMesh, const KVXPolyGriddedPositionsConst* iPositions) {
  if (!iMesh || !BoxSet()) return KVX_E_FAIL;
  if (TooManyCells()) return KVX_E_OUTOFMEMORY;
  KVXMathBox box;
  if (iMesh->GetBoundingBox(box) < 0) return KVX_E_FAIL;
  // The cells are later computed from the snapped positions, and snapping can carry a limit past
  // the raw box, so the containment test uses snapped limits. An empty box has no limits worth
  // snapping.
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
  // The lowest free slot is taken, so slots do not follow the order of addition: when the first
  // mesh is removed and the second stays, the next mesh added becomes slot 0 and supplies the
  // first triangle of each two-mesh pair.
  if (_meshes[0]) {
    if (_meshes[1]) return KVX_E_FAIL;
    slot = 1;
  } else {
    slot = 0;
  }
  KVXRawCollint triangles;
  // The list is read before SetupMesh, so a failed read leaves the slot free.
  if (iMesh->GetTriangles(triangles) < 0) return KVX_E_FAIL;
  SetupMesh(slot, iMesh, iPositions);
  FillSlot(slot, triangles);
  InvalidateTrianglePairs();
  return 0;
}

// The slot is cleared last because RemoveTriangle finds it through the mesh pointer. A failed read
// of the triangle list is tolerated, since the sweep over the entries removes whatever is still
// listed.
KVXResult KVXPolyMeshPartitionOper::RemoveMesh(const KVXIPolyMesh* iMesh) {
  const int m = GetPolyMeshIndex(iMesh);
  if (m < 0) return KVX_E_FAIL;
  KVXRawCollint triangles;
  if (iMesh->GetTriangles(triangles) >= 0) RemoveTriangles(iMesh, triangles);
  // Triangles the mesh no longer lists (edited since they were added) must
  // leave the cells too, or a mesh later put into this slot would inherit them.
  const std::vector<TriangleCells>& entries = _triangleCells[m];
  // RemoveTriangle only zeroes an entry's count and never resizes the table, so the loop may go on
  // using the reference to it.
  for (std::size_t t = 0; t < entries.size(); ++t)
    if (entries[t].count > 0) RemoveTriangle(iMesh, static_cast<int>(t));
  ClearSlot(m);
  InvalidateTrianglePairs();
  return 0;
}

KVXResult KVXPolyMeshPartitionOper::GetVertexPosition(const KVXIPolyMesh* iMesh, int iVertex,
                                                      KVXMathPoint& oPosition) const {
  if (!iMesh) return KVX_E_FAIL;
  const int m = GetPolyMeshIndex(iMesh);
  // Gridded positions take precedence; a mesh added without them, or not added at all, is read
  // directly.
  if (m >= 0 && _positions[m]) return _positions[m]->Get(iVertex, oPosition);
  return iMesh->GetVertexPosition(iVertex, oPosition);
}

bool KVXPolyMeshPartitionOper::AddTriangle(const KVXIPolyMesh* iMesh, int iTriangle) {
  if (!iMesh) return false;
  InvalidateTrianglePairs();
  const int index = GetPolyMeshIndex(iMesh);
  if (!KVX_ASSERT(index == 0 || index == 1)) return true;
  const int m = index;
  int listed = 0;
  CellsOf(m, iTriangle, listed);
  // The old cells are dropped before the mesh is read, so a triangle that can no longer be read
  // ends up in no cell rather than in outdated ones.
  if (listed > 0) RemoveTriangle(iMesh, iTriangle);  // listed twice its cells would pair it with itself
  int v[3];
  KVXMathPoint p[3];
  if (iMesh->GetTriangle(iTriangle, v) < 0) return true;
  for (int c = 0; c < 3; ++c)
    if (GetVertexPosition(iMesh, v[c], p[c]) < 0) return true;
  int corner[3][3];
  for (int c = 0; c < 3; ++c) GetCellFromPoint(p[c], corner[c][0], corner[c][1], corner[c][2]);
  std::vector<CellIndex> cells;
  CollectTriangleCells(p, corner, cells);
  if (cells.empty()) ReportNoCell(p);
  // Triangle indices start at 1; a smaller one must not reach EntryOf, which uses it as a
  // subscript.
  if (cells.empty() || iTriangle < 1) return true;
  Attach(m, iTriangle, cells);
  return true;
}

bool KVXPolyMeshPartitionOper::AddTriangles(const KVXIPolyMesh* iMesh, const KVXRawCollint& iTriangles) {
  for (int n = 1; n <= iTriangles.Size(); ++n)
    if (!AddTriangle(iMesh, iTriangles[n])) return false;
  return true;
}

// A triangle that is unknown or already removed counts as success: its index lies beyond the
// table, or its count is 0 and the loop does nothing.
bool KVXPolyMeshPartitionOper::RemoveTriangle(const KVXIPolyMesh* iMesh, int iTriangle) {
  if (!iMesh) return false;
  InvalidateTrianglePairs();
  const int m = GetPolyMeshIndex(iMesh);
  if (m < 0) return true;
  if (iTriangle < 0 || static_cast<std::size_t>(iTriangle) >= _triangleCells[m].size()) return true;
  TriangleCells& entry = _triangleCells[m][static_cast<std::size_t>(iTriangle)];
  Cell* const* cells = _cellReferences[m].data() + entry.first;
  for (int c = 0; c < entry.count; ++c) cells[c]->triangles[m].RemoveValue(iTriangle);
  _liveReferences[m] -= static_cast<std::size_t>(entry.count);
  // Only the count is reset. The stale references stay in the array, no longer counted as live,
  // until CompactReferences drops them.
  entry.count = 0;
  return true;
}

bool KVXPolyMeshPartitionOper::RemoveTriangles(const KVXIPolyMesh* iMesh, const KVXRawCollint& iTriangles) {
  if (!iMesh) return false;
  for (int n = 1; n <= iTriangles.Size(); ++n) RemoveTriangle(iMesh, iTriangles[n]);
  return true;
}

// Removing first lets iNew contain iOld: replacing 7 by 7 and 12 leaves 7 listed in the cells of
// its new shape.
bool KVXPolyMeshPartitionOper::ReplaceTriangle(const KVXIPolyMesh* iMesh, int iOld, const KVXRawCollint& iNew) {
  if (!RemoveTriangle(iMesh, iOld)) return false;
  return AddTriangles(iMesh, iNew);
}

// AddTriangle reads the mesh at the new index, so the mesh must already carry the new numbering.
// With 3 -> 2 and 5 -> 3, step 3 takes triangle 3 out and lists 2, then step 5 takes 5 out and
// lists 3 again.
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

// The size test is needed because a cell keeps its record after its last triangle is removed, and
// a record may hold triangles of the other mesh only.
void KVXPolyMeshPartitionOper::GetCellsOneMesh(int iIndex, std::vector<const Cell*>& oCells) const {
  ForEachRecord([&](void* iRecord) {
    const Cell* cell = static_cast<const Cell*>(iRecord);
    if (cell->triangles[iIndex].Size() > 0) oCells.push_back(cell);
  });
}

void KVXPolyMeshPartitionOper::GetCellsTwoMeshes(std::vector<const Cell*>& oCells) const {
  ForEachRecord([&](void* iRecord) {
    const Cell* cell = static_cast<const Cell*>(iRecord);
    if (cell->triangles[0].Size() > 0 && cell->triangles[1].Size() > 0) oCells.push_back(cell);
  });
}

bool KVXPolyMeshPartitionOper::GetTrianglePairs() {
  InvalidateTrianglePairs();
  std::vector<const Cell*> cells;
  GetCellsTwoMeshes(cells);
  // The pairs are counted before they are listed, so each list is sized once: cells with 3 by 4
  // and 2 by 5 triangles need 12 + 10 = 22 places. The sum is kept in size_t and capped at the
  // largest int, because the products can exceed what Reserve's argument holds.
  std::size_t total = 0;
  for (const Cell* cell : cells)
    total += static_cast<std::size_t>(cell->triangles[0].Size()) * static_cast<std::size_t>(cell->triangles[1].Size());
  _trianglePairs0.Reserve(static_cast<int>(std::min<std::size_t>(total, 0x7fffffff)));
  _trianglePairs1.Reserve(static_cast<int>(std::min<std::size_t>(total, 0x7fffffff)));
  for (const Cell* cell : cells) {
    const KVXRawCollint& first = cell->triangles[0];
    const KVXRawCollint& second = cell->triangles[1];
    const int* a = first.Data();
    const int* b = second.Data();
    for (int x = 0; x < first.Size(); ++x)
      for (int y = 0; y < second.Size(); ++y) {
        _trianglePairs0.Append(a[x]);
        _trianglePairs1.Append(b[y]);
      }
  }
  return _trianglePairs0.Size() > 0;
}

// Both triangles must be listed in iCell. That is what justifies the early answer: a run of a
// single cell can only be iCell, which is then the only cell the two share.
bool KVXPolyMeshPartitionOper::IsFirstShared(const Cell* const* iA, int iNa, const Cell* const* iB, int iNb,
                                             const Cell* iCell) {
  // Each triangle's cells are kept in storage order and are few, so merging
  // the two runs finds the first shared cell without a table of partners.
  if (iNa <= 1 || iNb <= 1) return true;
  // For runs with linear indices 4, 9, 12 and 7, 9, 12 the merge steps past 4, then past 7, and
  // meets at 9. The answer is true for cell 9 and false for cell 12, so the pair is reported once.
  int i = 0, j = 0;
  while (i < iNa && j < iNb) {
    if (iA[i]->linear == iB[j]->linear) return iA[i] == iCell;
    if (iA[i]->linear < iB[j]->linear)
      ++i;
    else
      ++j;
  }
  return false;
}

// For a mesh that was not added the members keep their defaults: the cell list is empty, NextCell
// answers false at once and the lookups return at their null check.
KVXPolyMeshPartitionOper::OneMeshPairWalk::OneMeshPairWalk(const KVXPolyMeshPartitionOper& iPartition,
                                                           const KVXIPolyMesh* iMesh) {
  const int m = iPartition.GetPolyMeshIndex(iMesh);
  if (m < 0) return;
  _partition = &iPartition;
  _mesh = m;
  iPartition.GetCellsOneMesh(m, _cells);
}

bool KVXPolyMeshPartitionOper::OneMeshPairWalk::NextCell() {
  if (_next >= _cells.size()) {
    _cell = nullptr;
    return false;
  }
  _cell = _cells[_next++];
  return true;
}

const KVXRawCollint& KVXPolyMeshPartitionOper::OneMeshPairWalk::Triangles() const {
  // A shared empty list lets the method return a reference even before the first NextCell or after
  // the last.
  static const KVXRawCollint none;
  return _cell ? _cell->triangles[_mesh] : none;
}

bool KVXPolyMeshPartitionOper::OneMeshPairWalk::IsListedHere(int iFirst, int iSecond) const {
  if (!_partition) return false;
  int na = 0, nb = 0;
  const Cell* const* a = _partition->CellsOf(_mesh, iFirst, na);
  const Cell* const* b = _partition->CellsOf(_mesh, iSecond, nb);
  return IsFirstShared(a, na, b, nb, _cell);
}

const KVXRawCollint& KVXPolyMeshPartitionOper::OneMeshPairWalk::TrianglesOfCell(int i) const {
  static const KVXRawCollint none;
  if (i < 1 || i > CellCount()) return none;
  // Positions start at 1 here, while the vector starts at 0.
  return _cells[static_cast<std::size_t>(i - 1)]->triangles[_mesh];
}

bool KVXPolyMeshPartitionOper::OneMeshPairWalk::IsListedAt(int i, int iFirst, int iSecond) const {
  if (!_partition || i < 1 || i > CellCount()) return false;
  int na = 0, nb = 0;
  const Cell* const* a = _partition->CellsOf(_mesh, iFirst, na);
  const Cell* const* b = _partition->CellsOf(_mesh, iSecond, nb);
  return IsFirstShared(a, na, b, nb, _cells[static_cast<std::size_t>(i - 1)]);
}

// The run points into the partition's reference array, so it must be looked up again after an edit
// of the partition.
KVXPolyMeshPartitionOper::OneMeshPairWalk::CellRun KVXPolyMeshPartitionOper::OneMeshPairWalk::Run(
    int iTriangle) const {
  CellRun run;
  if (_partition) run.cells = _partition->CellsOf(_mesh, iTriangle, run.count);
  return run;
}

bool KVXPolyMeshPartitionOper::OneMeshPairWalk::IsListedAt(int i, const CellRun& iFirst,
                                                           const CellRun& iSecond) const {
  if (!_partition || i < 1 || i > CellCount()) return false;
  return IsFirstShared(iFirst.cells, iFirst.count, iSecond.cells, iSecond.count,
                       _cells[static_cast<std::size_t>(i - 1)]);
}

KVXPolyMeshPartitionOper::TwoMeshCells::TwoMeshCells(const KVXPolyMeshPartitionOper& iPartition)
    : _partition(&iPartition) {
  // The cells are gathered once, at construction; cells filled later do not appear in the view.
  iPartition.GetCellsTwoMeshes(_cells);
}

const KVXRawCollint& KVXPolyMeshPartitionOper::TwoMeshCells::Triangles(int iCell, int iMesh) const {
  static const KVXRawCollint none;
  // Cells count from 0 in this view, unlike the positions of OneMeshPairWalk, which start at 1.
  if (iCell < 0 || iCell >= Size() || (iMesh != 0 && iMesh != 1)) return none;
  return _cells[static_cast<std::size_t>(iCell)]->triangles[iMesh];
}

bool KVXPolyMeshPartitionOper::TwoMeshCells::IsFirstSharedCell(int iCell, int iFirst, int iSecond) const {
  if (iCell < 0 || iCell >= Size()) return false;
  int na = 0, nb = 0;
  const Cell* const* a = _partition->CellsOf(0, iFirst, na);
  const Cell* const* b = _partition->CellsOf(1, iSecond, nb);
  return IsFirstShared(a, na, b, nb, _cells[static_cast<std::size_t>(iCell)]);
}

bool KVXPolyMeshPartitionOper::GetTrianglePairs(const KVXIPolyMesh* iMesh) {
  InvalidateTrianglePairs();
  OneMeshPairWalk walk(*this, iMesh);
  while (walk.NextCell()) {
    const KVXRawCollint& list = walk.Triangles();
    const int n = list.Size();
    const int* t = list.Data();
    for (int x = 0; x < n; ++x) {
      const int a = t[x];
      for (int y = 0; y < n; ++y) {
        const int b = t[y];
        // The comparison drops a triangle paired with itself and one of the two orders: a cell
        // listing 8 and 3 gives only (3, 8). It also comes first because it is much cheaper than
        // merging the runs, which then rejects pairs already listed at an earlier cell.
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
  // The position becomes 1 even when no pair was found, so GetNextTrianglePair answers false
  // instead of computing again.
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
  // Past the last pair the position stays at the size plus 1, so further calls keep answering
  // false, without a new computation and with the outputs untouched, until an edit or a reset.
  if (numTrianglePairs == 0 || _pairPosition < 1 || _pairPosition > numTrianglePairs) return false;
  oFirst = _trianglePairs0[_pairPosition];
  oSecond = _trianglePairs1[_pairPosition];
  ++_pairPosition;
  return true;
}

bool KVXPolyMeshPartitionOper::GetTriangles(int iMeshIndex, int i, int j, int k, KVXRawCollint& oTriangles) const {
  if (iMeshIndex != 0 && iMeshIndex != 1) return false;
  const Cell* cell = static_cast<const Cell*>(FindCell(i, j, k));
  // What counts is whether the cell has a record. One that holds only the other mesh's triangles,
  // or whose triangles were all removed, answers true with an empty list.
  if (!cell) return false;
  oTriangles = cell->triangles[iMeshIndex];
  return true;
}

bool KVXPolyMeshPartitionOper::GetTrianglePairsFromDistance(double, KVXRawCollint&, KVXRawCollint&) const {
  return false;
}
