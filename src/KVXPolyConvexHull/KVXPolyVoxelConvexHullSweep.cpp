// The voxel sweep: slab by slab, row by row, cell by cell over the grid.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXGMQnull.h"
#include "KVXProgressCallback.h"
#include "KVXVCHInputTreeNode.h"
#include "internal/KVXPolyVoxelConvexHullImp.h"
#include "internal/KVXVCHVoxelElements.h"

namespace {

// The highest 16-bit coordinate, so an axis of n voxels is cut into steps of 65535 / n.
constexpr double kGridUnits = 65535.0;
// Compared with (ny + 1) * (nz + 1): 8191 by 8191 voxels give exactly 2^26 and pass, 8192 by 8192
// do not.
constexpr long long kMaxSlabCells = 1LL << 26;

// Voxel boundary i of an axis cut into n voxels.
unsigned Boundary(int iIndex, double iVoxelSize) { return static_cast<unsigned>(std::floor(iIndex * iVoxelSize)); }

// Tests the triangle's bounding box, not the triangle, so it may say yes to one that misses the
// voxel. Touching counts as meeting: a triangle lying in a shared boundary goes to the voxels on
// both sides.
bool BoxesMeet(const std::uint16_t iRecord[9], const unsigned iLo[3], const unsigned iHi[3]) {
  for (int k = 0; k < 3; ++k) {
    const unsigned a = iRecord[k], b = iRecord[3 + k], c = iRecord[6 + k];
    const unsigned lo = std::min(a, std::min(b, c)), hi = std::max(a, std::max(b, c));
    if (hi < iLo[k] || lo > iHi[k]) return false;
  }
  return true;
}

}  // namespace

// Writes the pieces of every voxel to iOutput, then joins their ids and returns the number of
// components, 0 on failure. It uses up the input records, so a second sweep without new input
// finds no tree and returns 0. After a stop the count covers just the part swept, and the caller
// must look at oStopped first.
int KVXPolyVoxelConvexHullImp::Sweep(KVXVCHOutputPolygon* iOutput, bool& oStopped) {
  oStopped = false;
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  out << "KVXPolyVoxelConvexHullImp::Sweep "
      << "\n";
  // The writer has to be closed before the same stream is read back.
  if (_inputStream) _streams.Close(_inputStream);
  _inputStream = nullptr;
  const bool oneVoxel = _nx == 1 && _ny == 1 && _nz == 1;
  std::unique_ptr<KVXVCHInputTreeNode> tree;
  if (_inputWritten && oneVoxel) {
    // The one cell takes every record, and its hull does not depend on the
    // order of its points: a single leaf in memory answers it as the whole
    // tree would, without distributing the records first.
    const std::string name = StreamName("_IF");
    std::vector<std::uint16_t> records;
    if (KVXVCHInputTreeNode::ReadRecords(&_streams, name, records)) {
      tree.reset(new (std::nothrow)
                     KVXVCHInputTreeNode(&_streams, std::move(records), KVXVCHInputTreeNode::FullBox(), 0, 0));
      if (_streams.Delete(name.c_str()) != 0)
        out << "KVXVCHInputTreeNode::KVXVCHInputTreeNode pb au delete de " << name << "\n";
    }
    // Cleared even if the records could not be read; the missing tree then ends the sweep below.
    _inputWritten = false;
  } else if (_inputWritten) {
    tree.reset(new (std::nothrow)
                   KVXVCHInputTreeNode(&_streams, StreamName("_IF"), KVXVCHInputTreeNode::FullBox(), 7, 3, 0));
    // The tree has taken the records over and deleted their stream.
    _inputWritten = false;
  }
  // Also catches a hull that never received input and a tree that could not be allocated.
  if (!tree || tree->HasFailed()) return 0;
  out << "KVXPolyVoxelConvexHullImp::Sweep : KVXVCHInputTreeNode is initialized"
      << "\n";
  if (_nx <= 0 || _ny <= 0 || _nz <= 0) return 0;

  const int nx = _nx, ny = _ny, nz = _nz;
  // The shared buffers hold one slab of faces and edges: a slab of more than
  // kMaxSlabCells cells would not fit in memory.
  if (static_cast<long long>(ny + 1) * static_cast<long long>(nz + 1) > kMaxSlabCells) {
    out << "KVXPolyVoxelConvexHullImp::Sweep : too many voxels in one slab (" << ny << " x " << nz << ")\n";
    return 0;
  }
  // Voxel sizes may be fractional, but Boundary rounds down, so neighbours share the same whole
  // boundary: two voxels give size 32767.5 and boundaries 0, 32767 and 65535.
  const double vx = kGridUnits / nx, vy = kGridUnits / ny, vz = kGridUnits / nz;
  const auto nyz = static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
  using EdgePtr = std::unique_ptr<KVXVCHEdgeV>;
  using FacePtr = std::unique_ptr<KVXVCHFaceV>;
  // These buffers carry finished sides to the neighbours that share them: xFaces to the next slab,
  // yFaces to the next row, zFace to the next cell. Entries on the lower border of the grid stay
  // null, so AddEdge and AddFace must accept null.
  std::vector<FacePtr> xFaces(nyz);
  std::vector<EdgePtr> zEdges(static_cast<std::size_t>(ny + 1) * static_cast<std::size_t>(nz));
  std::vector<EdgePtr> yEdges(static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz + 1));
  std::vector<FacePtr> yFaces(static_cast<std::size_t>(nz));
  std::vector<EdgePtr> xEdges(static_cast<std::size_t>(nz + 1));
  FacePtr zFace;
  bool failed = false;

  for (int ix = 0; ix < nx && !oStopped && !failed; ++ix) {
    out << "KVXPolyVoxelConvexHullImp::Sweep main loop : iVx = " << ix << "\n";
    const unsigned x0 = Boundary(ix, vx), x1 = Boundary(ix + 1, vx);
    tree->Prune(static_cast<int>(x0), -1);
    // Left in place, the last row of the previous slab would be taken for the lower neighbour of
    // this slab's first row.
    for (FacePtr& f : yFaces) f.reset();
    for (EdgePtr& e : xEdges) e.reset();
    for (int iy = 0; iy < ny && !failed; ++iy) {
      // Rows are counted from 1 over the whole grid: with ny = 4, ix = 1 and iy = 2 this reports
      // 7. A zero answer stops the sweep.
      if (_progress && !_progress->SetProgress(static_cast<double>(ny) * ix + iy + 1, _progressTotal)) {
        oStopped = true;
        break;
      }
      const unsigned y0 = Boundary(iy, vy), y1 = Boundary(iy + 1, vy);
      // The first cell of a row has no lower neighbour along z.
      zFace.reset();
      for (int iz = 0; iz < nz; ++iz) {
        const unsigned z0 = Boundary(iz, vz), z1 = Boundary(iz + 1, vz);
        // A cell makes only the three edges and three faces on its upper sides; the lower ones
        // were made by cells visited earlier. This way each shared side is computed and written
        // once.
        EdgePtr ez(new KVXVCHEdgeV(*this, 2, x1, y1, z0, z1));
        EdgePtr ex(new KVXVCHEdgeV(*this, 0, y1, z1, x0, x1));
        EdgePtr ey(new KVXVCHEdgeV(*this, 1, z1, x1, y0, y1));
        FacePtr fx(new KVXVCHFaceV(*this, 0, x1, y0, y1, z0, z1));
        FacePtr fy(new KVXVCHFaceV(*this, 1, y1, z0, z1, x0, x1));
        FacePtr fz(new KVXVCHFaceV(*this, 2, z1, x0, x1, y0, y1));
        KVXVCHCellV cell(*this, x0, x1, y0, y1, z0, z1);

        std::unique_ptr<KVXVCHInputTreeIterator> it(tree->Query(static_cast<int>(x0), static_cast<int>(x1),
                                                                static_cast<int>(y0), static_cast<int>(y1),
                                                                static_cast<int>(z0), static_cast<int>(z1)));
        if (!it) {
          KVXGMQnull(__FILE__, __LINE__);
          failed = true;
          break;
        }
        const unsigned lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
        while (const std::uint16_t* record = it->Next()) {
          // A single voxel has no neighbour to be glued to, so its edges and faces get no
          // triangles and the cell hull is taken from the points alone.
          if (oneVoxel) {
            cell.AddTriangle(record);
            continue;
          }
          if (!BoxesMeet(record, lo, hi)) continue;
          ez->AddTriangle(record);
          ex->AddTriangle(record);
          ey->AddTriangle(record);
          fx->AddTriangle(record);
          fy->AddTriangle(record);
          fz->AddTriangle(record);
          cell.AddTriangle(record);
        }
        // Records that could not be read make every later answer wrong.
        if (it->HasFailed()) {
          out << "KVXPolyVoxelConvexHullImp::Sweep : records of the input tree cannot be read"
              << "\n";
          failed = true;
          break;
        }

        // Edges must be finished before the faces that use them. One without a crossing becomes
        // null, which is also what later cells will find in the buffer.
        for (EdgePtr* e : {&ez, &ex, &ey}) {
          (*e)->Finish();
          if ((*e)->HasCrossing())
            (*e)->Write(iOutput);
          else
            e->reset();
        }
        // With nz = 3, iy = 1 and iz = 2: zi is 5, zUpper 8 and yi 6.
        const std::size_t zi = static_cast<std::size_t>(iy) * nz + iz;
        const std::size_t zUpper = static_cast<std::size_t>(iy + 1) * nz + iz;
        const std::size_t yi = static_cast<std::size_t>(iy) * (nz + 1) + iz;
        fx->AddEdge(zEdges[zi].get());
        fx->AddEdge(yEdges[yi].get());
        fx->AddEdge(ey.get());
        fx->AddEdge(ez.get());
        // At this point zEdges[zUpper] still holds the edge of the previous slab, at x0. In the
        // same way, xEdges[iz + 1] below is still the previous row's, while xEdges[iz] was already
        // replaced by the previous cell of this row.
        fy->AddEdge(zEdges[zUpper].get());
        fy->AddEdge(xEdges[static_cast<std::size_t>(iz)].get());
        fy->AddEdge(ez.get());
        fy->AddEdge(ex.get());
        fz->AddEdge(yEdges[yi + 1].get());
        fz->AddEdge(xEdges[static_cast<std::size_t>(iz) + 1].get());
        fz->AddEdge(ey.get());
        fz->AddEdge(ex.get());
        // A face with fewer than three points has no area, so neither this cell nor the next one
        // gets it.
        for (FacePtr* f : {&fx, &fy, &fz}) {
          (*f)->ComputeCH();
          if ((*f)->GetNbPoints() < 3)
            f->reset();
          else
            (*f)->Write(iOutput);
        }

        // Lower and upper face for each axis, the lower ones coming from the buffers.
        cell.AddFace(zFace.get());
        cell.AddFace(fz.get());
        cell.AddFace(yFaces[static_cast<std::size_t>(iz)].get());
        cell.AddFace(fy.get());
        cell.AddFace(xFaces[zi].get());
        cell.AddFace(fx.get());
        if (cell.ComputeHull()) cell.Write(iOutput);

        // The moves destroy the older sides in these slots, so they must come after the last use
        // of those by this cell's faces and hull.
        zFace = std::move(fz);
        yFaces[static_cast<std::size_t>(iz)] = std::move(fy);
        xFaces[zi] = std::move(fx);
        yEdges[yi + 1] = std::move(ey);
        xEdges[static_cast<std::size_t>(iz) + 1] = std::move(ex);
        zEdges[zUpper] = std::move(ez);
      }
      tree->Prune(static_cast<int>(x1), static_cast<int>(y0));
    }
  }
  tree.reset();
  // Links gathered before the failure must not be carried into a later run.
  if (failed) {
    _pairs.clear();
    return 0;
  }
  BuildComponents();
  return static_cast<int>(_firstIds.size());
}

// Gives each id the smallest id it is connected to, by a search over _pairs. With five ids and the
// pairs (0,3) and (1,2), the representatives are 0, 1, 1, 0, 4 and _firstIds ends as {4, 1, 0}.
void KVXPolyVoxelConvexHullImp::BuildComponents() {
  const int n = _nbCCId;
  _representative.assign(static_cast<std::size_t>(n), -1);
  _firstIds.clear();
  // Neighbour lists in one array, from the pairs with both ids in range.
  std::vector<int> start(static_cast<std::size_t>(n) + 1, 0);
  for (const auto& [a, b] : _pairs)
    if (a >= 0 && a < n && b >= 0 && b < n)
      ++start[static_cast<std::size_t>(a) + 1], ++start[static_cast<std::size_t>(b) + 1];
  // Running sums turn the counts into offsets: the neighbours of i lie from start[i] up to but not
  // including start[i + 1]. The pairs (0,3) and (1,2) over five ids give 0, 1, 2, 3, 4, 4.
  for (int i = 0; i < n; ++i) start[static_cast<std::size_t>(i) + 1] += start[static_cast<std::size_t>(i)];
  // Write positions that move as the lists fill; start itself must stay unchanged for the search.
  std::vector<int> next(start.begin(), start.end() - 1);
  std::vector<int> neighbours(static_cast<std::size_t>(start.back()));
  for (const auto& [a, b] : _pairs) {
    if (!(a >= 0 && a < n && b >= 0 && b < n)) continue;
    neighbours[static_cast<std::size_t>(next[static_cast<std::size_t>(a)]++)] = b;
    neighbours[static_cast<std::size_t>(next[static_cast<std::size_t>(b)]++)] = a;
  }
  // Swapping with an empty vector gives the memory back, which clear would not do, and leaves no
  // pairs for the next run.
  std::vector<std::pair<int, int>>().swap(_pairs);
  std::vector<int> stack;
  // Ascending order is what makes the first unlabelled id of a component its smallest.
  for (int id = 0; id < n; ++id) {
    if (_representative[static_cast<std::size_t>(id)] != -1) continue;
    _representative[static_cast<std::size_t>(id)] = id;
    _firstIds.push_back(id);
    stack.assign(1, id);
    while (!stack.empty()) {
      const int cur = stack.back();
      stack.pop_back();
      for (int k = start[static_cast<std::size_t>(cur)]; k < start[static_cast<std::size_t>(cur) + 1]; ++k) {
        const int m = neighbours[static_cast<std::size_t>(k)];
        if (_representative[static_cast<std::size_t>(m)] != -1) continue;
        // Labelled when pushed, not when popped, so no id enters the stack twice.
        _representative[static_cast<std::size_t>(m)] = id;
        stack.push_back(m);
      }
    }
  }
  // Each new representative goes in front.
  std::reverse(_firstIds.begin(), _firstIds.end());
}
