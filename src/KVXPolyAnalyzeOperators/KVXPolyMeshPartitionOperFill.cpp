// The cells of a triangle, and the fill of the partition with a whole mesh.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "KVXGMQOutput.h"
#include "KVXPolyMeshArrays.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXPolyTriangleBoxIntersector.h"
#include "KVXTaskParallel.h"
#include "internal/KVXPolyMeshPartitionCell.h"

namespace {

// A whole-mesh fill reads and places triangles and vertices in parallel
// chunks of this many.
constexpr std::size_t kFillChunk = 8192;

}  // namespace

void KVXPolyMeshPartitionOper::CollectTriangleCells(const KVXMathPoint iP[3], const int iCorner[3][3],
                                                    std::vector<CellIndex>& oCells) const {
  oCells.clear();
  int lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::min(iCorner[0][a], std::min(iCorner[1][a], iCorner[2][a]));
    hi[a] = std::max(iCorner[0][a], std::max(iCorner[1][a], iCorner[2][a]));
  }
  if (lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2] && CellIndicesOk(lo[0], lo[1], lo[2])) {
    oCells.push_back({lo[0], lo[1], lo[2]});
    return;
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
  for (int i = lo[0]; i <= hi[0]; ++i)
    for (int j = lo[1]; j <= hi[1]; ++j)
      for (int k = lo[2]; k <= hi[2]; ++k)
        if (GetCellBox(i, j, k, box) && KVXPolyTriangleBoxIntersector::Intersects(iP[0], iP[1], iP[2], box, 1e-6))
          oCells.push_back({i, j, k});
}

void KVXPolyMeshPartitionOper::ReportNoCell(const KVXMathPoint iP[3]) {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  out << "oops -- triangleBoxIntersector failed"
      << "\n";
  const std::streamsize previous = out.precision(17);
  out << "p0: " << iP[0] << "\n";
  out << "p1: " << iP[1] << "\n";
  out << "p2: " << iP[2] << "\n";
  out.precision(previous);
}

void KVXPolyMeshPartitionOper::FillSlot(int iIndex, const KVXRawCollint& iTriangles) {
  const KVXIPolyMesh* mesh = _meshes[iIndex];
  const int count = iTriangles.Size();
  const int* triangles = iTriangles.Data();
  // A list with repeats or indices below 1 takes the path of single additions,
  // whose removal of a repeated triangle decides its place in the cells.
  for (int n = 0; n < count; ++n)
    if (triangles[n] < 1 || (n > 0 && triangles[n] <= triangles[n - 1])) {
      for (int r = 0; r < count; ++r) AddTriangle(mesh, triangles[r]);
      return;
    }

  std::optional<KVXPolyMeshArrays> arrays;
  if (const KVXPolyMeshImpl* concrete = KVXPolyMeshArrays::Concrete(*mesh)) arrays.emplace(*concrete);

  // The triangles' vertices (0 where the mesh gives none), read in parallel.
  const std::size_t nbTriangles = static_cast<std::size_t>(count);
  std::vector<int> vertices(3 * nbTriangles, 0);
  const std::int64_t nbChunks = static_cast<std::int64_t>((nbTriangles + kFillChunk - 1) / kFillChunk);
  auto chunkRange = [nbTriangles](std::int64_t iChunk, std::size_t& oBegin, std::size_t& oEnd) {
    oBegin = static_cast<std::size_t>(iChunk) * kFillChunk;
    oEnd = std::min(nbTriangles, oBegin + kFillChunk);
  };
  KVXTaskParallel::For(nbChunks, [&](std::int64_t iChunk) {
    std::size_t begin, end;
    chunkRange(iChunk, begin, end);
    for (std::size_t n = begin; n < end; ++n) {
      int* v = vertices.data() + 3 * n;
      if (arrays) {
        if (arrays->IsTriangle(triangles[n]))
          std::copy(arrays->Triangle(triangles[n]), arrays->Triangle(triangles[n]) + 3, v);
      } else if (mesh->GetTriangle(triangles[n], v) < 0) {
        v[0] = v[1] = v[2] = 0;
      }
    }
  });

  // Each vertex of the mesh is read and placed in its cell once; a triangle
  // corner the mesh does not list as a vertex is read where it is used.
  struct Corner {
    KVXMathPoint position;
    int cell[3] = {0, 0, 0};
    // 0 not read, 1 read, -1 its position is unknown.
    signed char state = 0;
  };
  std::vector<Corner> corners(static_cast<std::size_t>(std::max(mesh->GetMaxVertexIndex(), 0)) + 1);
  auto place = [&](int iVertex, Corner& ioCorner) {
    ioCorner.state = GetVertexPosition(mesh, iVertex, ioCorner.position) < 0 ? -1 : 1;
    if (ioCorner.state > 0) GetCellFromPoint(ioCorner.position, ioCorner.cell[0], ioCorner.cell[1], ioCorner.cell[2]);
  };
  const std::int64_t nbVertexChunks = static_cast<std::int64_t>((corners.size() + kFillChunk - 1) / kFillChunk);
  KVXTaskParallel::For(nbVertexChunks, [&](std::int64_t iChunk) {
    const std::size_t begin = static_cast<std::size_t>(iChunk) * kFillChunk;
    const std::size_t end = std::min(corners.size(), begin + kFillChunk);
    for (std::size_t v = std::max<std::size_t>(begin, 1); v < end; ++v) {
      const int vertex = static_cast<int>(v);
      if (arrays ? arrays->IsVertex(vertex) : mesh->IsVertex(vertex)) place(vertex, corners[v]);
    }
  });
  // The corners of triangle n; false when a position is unknown.
  auto cornersOf = [&](std::size_t n, KVXMathPoint oP[3], int oCells[3][3]) {
    const int* v = vertices.data() + 3 * n;
    for (int c = 0; c < 3; ++c) {
      Corner read;
      const bool inTable = v[c] >= 0 && static_cast<std::size_t>(v[c]) < corners.size() &&
                           corners[static_cast<std::size_t>(v[c])].state != 0;
      if (!inTable) place(v[c], read);
      const Corner& k = inTable ? corners[static_cast<std::size_t>(v[c])] : read;
      if (k.state != 1) return false;
      oP[c] = k.position;
      std::copy(k.cell, k.cell + 3, oCells[c]);
    }
    return true;
  };

  // Each triangle's cells, in parallel by chunk of the list: per triangle the
  // end of its cells in the chunk's array, or a code below 0.
  constexpr int kNotListed = -1, kNoCell = -2;
  struct Chunk {
    std::vector<CellIndex> cells;
    std::vector<int> ends;
  };
  std::vector<Chunk> chunks(static_cast<std::size_t>(nbChunks));
  KVXTaskParallel::For(nbChunks, [&](std::int64_t iChunk) {
    std::size_t begin, end;
    chunkRange(iChunk, begin, end);
    Chunk& chunk = chunks[static_cast<std::size_t>(iChunk)];
    chunk.ends.resize(end - begin);
    std::vector<CellIndex> found;
    for (std::size_t n = begin; n < end; ++n) {
      int& code = chunk.ends[n - begin];
      const int* v = vertices.data() + 3 * n;
      KVXMathPoint p[3];
      int cells[3][3];
      if ((v[0] == 0 && v[1] == 0 && v[2] == 0) || !cornersOf(n, p, cells)) {
        code = kNotListed;
        continue;
      }
      CollectTriangleCells(p, cells, found);
      chunk.cells.insert(chunk.cells.end(), found.begin(), found.end());
      code = found.empty() ? kNoCell : static_cast<int>(chunk.cells.size());
    }
  });

  // Placement in three steps, which give what adding the triangles in the
  // order of the list gives: each chunk's distinct cells, in the order the
  // chunk first meets them (in parallel); per chunk in order, each distinct
  // cell's record and where the chunk's triangles start among the cell's new
  // ones (serial, once per cell and chunk, not per reference), and each
  // cell's list sized once; then the triangles' references and their places
  // in the lists (in parallel, each place written by one chunk only).
  struct Placement {
    // The chunk's distinct cells: storage index and count of references, the
    // record, and the place among the cell's new triangles of the chunk's
    // next one.
    std::vector<std::pair<int, int>> runs;
    std::vector<Cell*> records;
    std::vector<int> next;
    // Per reference of the chunk, its distinct cell.
    std::vector<int> run;
    std::size_t firstReference = 0;
  };
  std::vector<Placement> placements(static_cast<std::size_t>(nbChunks));
  int nx, ny, nz;
  GetSize(nx, ny, nz);
  KVXTaskParallel::For(nbChunks, [&](std::int64_t iChunk) {
    const Chunk& chunk = chunks[static_cast<std::size_t>(iChunk)];
    Placement& placement = placements[static_cast<std::size_t>(iChunk)];
    const std::size_t n = chunk.cells.size();
    // Open addressing on the storage index: slot -> distinct cell, -1 empty.
    std::size_t size = 16;
    while (size < 2 * n) size *= 2;
    std::vector<int> table(size, -1);
    placement.run.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      const CellIndex& index = chunk.cells[k];
      const int linear = LinearIndex(index.i, index.j, index.k);
      std::size_t slot = (static_cast<std::uint32_t>(linear) * 2654435761u) & (size - 1);
      while (table[slot] >= 0 && placement.runs[static_cast<std::size_t>(table[slot])].first != linear)
        slot = (slot + 1) & (size - 1);
      if (table[slot] < 0) {
        table[slot] = static_cast<int>(placement.runs.size());
        placement.runs.push_back({linear, 0});
      }
      ++placement.runs[static_cast<std::size_t>(table[slot])].second;
      placement.run[k] = table[slot];
    }
  });

  std::vector<Cell*>& references = _cellReferences[iIndex];
  std::vector<Cell*> touched;
  std::size_t nbReferences = references.size();
  for (Placement& placement : placements) {
    placement.firstReference = nbReferences;
    placement.records.resize(placement.runs.size());
    placement.next.resize(placement.runs.size());
    for (std::size_t r = 0; r < placement.runs.size(); ++r) {
      const int linear = placement.runs[r].first;
      const CellIndex index{linear / (ny * nz), linear / nz % ny, linear % nz};
      Cell* cell = GetOrMakeCell(index);
      if (cell->pending == 0) touched.push_back(cell);
      placement.records[r] = cell;
      placement.next[r] = cell->pending;
      cell->pending += placement.runs[r].second;
      nbReferences += static_cast<std::size_t>(placement.runs[r].second);
    }
  }
  // From here to the end of the fill, a touched cell's pending count is where
  // its new triangles start in its list.
  for (Cell* cell : touched) {
    KVXRawCollint& list = cell->triangles[iIndex];
    const int start = list.Size();
    list.Size(start + cell->pending);
    cell->pending = start;
  }
  references.resize(nbReferences);
  // Triangles of the list beyond the entries' end get entries (the list is
  // increasing: its last triangle is its largest).
  if (count > 0) EntryOf(iIndex, triangles[count - 1]);
  std::vector<TriangleCells>& entries = _triangleCells[iIndex];
  KVXTaskParallel::For(nbChunks, [&](std::int64_t iChunk) {
    std::size_t begin, end;
    chunkRange(iChunk, begin, end);
    const Chunk& chunk = chunks[static_cast<std::size_t>(iChunk)];
    Placement& placement = placements[static_cast<std::size_t>(iChunk)];
    int from = 0;
    for (std::size_t n = begin; n < end; ++n) {
      const int code = chunk.ends[n - begin];
      if (code < 0) continue;
      const int t = triangles[n];
      TriangleCells& entry = entries[static_cast<std::size_t>(t)];
      entry.first = static_cast<int>(placement.firstReference) + from;
      entry.count = code - from;
      for (int k = from; k < code; ++k) {
        const std::size_t r = static_cast<std::size_t>(placement.run[static_cast<std::size_t>(k)]);
        Cell* cell = placement.records[r];
        references[placement.firstReference + static_cast<std::size_t>(k)] = cell;
        cell->triangles[iIndex].Data()[cell->pending + placement.next[r]++] = t;
      }
      from = code;
    }
  });
  for (Cell* cell : touched) cell->pending = 0;
  // The triangles that meet no cell are reported in the order of the list.
  for (std::int64_t c = 0; c < nbChunks; ++c) {
    std::size_t begin, end;
    chunkRange(c, begin, end);
    const Chunk& chunk = chunks[static_cast<std::size_t>(c)];
    if (std::find(chunk.ends.begin(), chunk.ends.end(), kNoCell) == chunk.ends.end()) continue;
    for (std::size_t n = begin; n < end; ++n) {
      if (chunk.ends[n - begin] != kNoCell) continue;
      KVXMathPoint p[3];
      int cells[3][3];
      cornersOf(n, p, cells);
      ReportNoCell(p);
    }
  }
  _liveReferences[iIndex] = nbReferences;
}
