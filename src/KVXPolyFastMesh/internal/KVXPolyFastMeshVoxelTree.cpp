#include "KVXPolyFastMeshVoxelTree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "KVXPolyFastMeshTriangleIterator.h"
#include "KVXPolyMeshArrays.h"
#include "KVXTaskParallel.h"

namespace {

// Work on fewer triangles runs on the caller's thread.
constexpr int kParallelTriangles = 100000;
constexpr int kChunk = 8192;

// body(begin, end) over chunks of [0, iCount), on the workers for large counts.
template <class F>
void ForChunks(int iCount, F&& iBody) {
  const int nbChunks = (iCount + kChunk - 1) / kChunk;
  auto chunk = [&](std::int64_t c) {
    const int begin = static_cast<int>(c) * kChunk;
    iBody(begin, std::min(iCount, begin + kChunk));
  };
  if (iCount >= kParallelTriangles)
    KVXTaskParallel::For(nbChunks, chunk);
  else
    for (int c = 0; c < nbChunks; ++c) chunk(c);
}

}  // namespace

KVXPolyFastMeshVoxelTree::KVXPolyFastMeshVoxelTree(const KVXPolyVoxelHybridTree& iBlank, double iPrecision,
                                                   KVXIPolyMesh& iMesh)
    : KVXPolyVoxelHybridTree(iBlank, iPrecision), _mesh(&iMesh) {
  _mesh->AddRef();
  // The walk's copy of the nodes made by the build as it writes them.
  SetKeepDepthFirstNodes(true);
}

KVXPolyFastMeshVoxelTree::~KVXPolyFastMeshVoxelTree() { _mesh->Release(); }

KVXResult KVXPolyFastMeshVoxelTree::GetElementBox(int iTriangle, KVXMathBox& oBox) {
  oBox.SetToEmpty();
  KVXMathPoint p[3];
  const KVXResult r = _mesh->GetTrianglePositions(iTriangle, p);
  if (r < 0) return r;
  Triangle t;
  const KVXResult rv = _mesh->GetTriangle(iTriangle, t.vertices);
  if (rv < 0) return rv;
  for (int k = 0; k < 3; ++k) {
    oBox.AddInside(p[k]);
    p[k].GetCoord(t.corners + 3 * k);
  }
  t.triangle = iTriangle;
  // AddElement appends the element right after this call: the copies follow
  // the tree's order of elements.
  try {
    _added.push_back(t);
  } catch (const std::bad_alloc&) {
    oBox.SetToEmpty();
    return KVX_E_OUTOFMEMORY;
  }
  return r;
}

bool KVXPolyFastMeshVoxelTree::AllocateSlots(int iCount) {
  _slotTriangles.reset();
  if (iCount <= 0) return true;
  bool failed = false;
  _slotTriangles = KVXLargeBlock::New<Triangle>(static_cast<std::size_t>(iCount), failed);
  if (!failed) return true;
  _slotTriangles.reset();
  return false;
}

KVXResult KVXPolyFastMeshVoxelTree::AddMeshTriangles() {
  const KVXPolyMeshImpl* concrete = KVXPolyMeshArrays::Concrete(*_mesh);
  if (!concrete || GetNbElements() > 0) return KVX_S_FALSE;
  const KVXPolyMeshArrays arrays(*concrete);
  try {
    // The triangles in increasing order (the iterator's), each with three
    // vertices that are ones. On one thread in one pass, listed as they are
    // checked; on the workers counted per chunk of indices, then listed at
    // their places.
    const int maxTriangle = arrays.MaxTriangle();
    ResizedUnset<int> triangles;
    auto usable = [&arrays](int t) {
      const int* v = arrays.Triangle(t);
      return arrays.IsVertex(v[0]) && arrays.IsVertex(v[1]) && arrays.IsVertex(v[2]);
    };
    if (maxTriangle < kParallelTriangles || KVXTaskParallel::GetConcurrency() <= 1) {
      triangles.resize(static_cast<std::size_t>(std::max(maxTriangle, 0)));
      std::size_t nbTriangles = 0;
      for (int t = 1; t <= maxTriangle; ++t) {
        if (!arrays.IsTriangle(t)) continue;
        if (!usable(t)) return KVX_S_FALSE;
        triangles[nbTriangles++] = t;
      }
      triangles.resize(nbTriangles);
    } else {
      struct ChunkInfo {
        int nbTriangles = 0;
        int offset = 0;
        bool usable = true;
      };
      std::vector<ChunkInfo> info(static_cast<std::size_t>((maxTriangle + kChunk - 1) / kChunk));
      ForChunks(maxTriangle, [&](int iBegin, int iEnd) {
        ChunkInfo& ci = info[static_cast<std::size_t>(iBegin / kChunk)];
        for (int t = iBegin + 1; t <= iEnd; ++t) {
          if (!arrays.IsTriangle(t)) continue;
          if (!usable(t)) ci.usable = false;
          ++ci.nbTriangles;
        }
      });
      int nbTriangles = 0;
      for (ChunkInfo& ci : info) {
        if (!ci.usable) return KVX_S_FALSE;
        ci.offset = nbTriangles;
        nbTriangles += ci.nbTriangles;
      }
      triangles.resize(static_cast<std::size_t>(nbTriangles));
      ForChunks(maxTriangle, [&](int iBegin, int iEnd) {
        int k = info[static_cast<std::size_t>(iBegin / kChunk)].offset;
        for (int t = iBegin + 1; t <= iEnd; ++t)
          if (arrays.IsTriangle(t)) triangles[static_cast<std::size_t>(k++)] = t;
      });
    }
    const KVXResult r = AddTriangles(static_cast<int>(triangles.size()), triangles.data(), arrays.Triangle(1),
                                     arrays.Position(1));
    if (r < 0) return r;
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  _fromArrays = true;
  return KVX_S_OK;
}

KVXResult KVXPolyFastMeshVoxelTree::FinishBuild() {
  if (_fromArrays) {
    // The records AddElement would have kept, read in leaf order.
    const KVXPolyMeshImpl* concrete = KVXPolyMeshArrays::Concrete(*_mesh);
    if (!concrete) return KVX_E_UNEXPECTED;
    const KVXPolyMeshArrays arrays(*concrete);
    const int n = GetNbSlots();
    if (!AllocateSlots(n)) return KVX_E_OUTOFMEMORY;
    try {
      ForChunks(n, [&](int iBegin, int iEnd) {
        // Slot order is not the mesh's. The chunk's triangles first, in a
        // loop of loads that do not wait on each other; then the triangle of
        // a slot some slots ahead, then its corners' positions, are loaded
        // while the slots before it are copied, rather than each waiting on
        // the one before.
        int triangles[kChunk];
        for (int s = iBegin; s < iEnd; ++s) triangles[s - iBegin] = GetSlotElement(s);
        constexpr int kAhead = 16;
        for (int s = iBegin; s < iEnd; ++s) {
          if (s + 2 * kAhead < iEnd) __builtin_prefetch(arrays.Triangle(triangles[s + 2 * kAhead - iBegin]));
          if (s + kAhead < iEnd) {
            const int* ahead = arrays.Triangle(triangles[s + kAhead - iBegin]);
            for (int k = 0; k < 3; ++k) __builtin_prefetch(arrays.Position(ahead[k]));
          }
          const int t = triangles[s - iBegin];
          const int* v = arrays.Triangle(t);
          Triangle& tri = _slotTriangles[static_cast<std::size_t>(s)];
          tri.triangle = t;
          for (int k = 0; k < 3; ++k) {
            tri.vertices[k] = v[k];
            const double* p = arrays.Position(v[k]);
            tri.corners[3 * k] = p[0];
            tri.corners[3 * k + 1] = p[1];
            tri.corners[3 * k + 2] = p[2];
          }
        }
      });
    } catch (const std::bad_alloc&) {
      AllocateSlots(0);
      return KVX_E_OUTOFMEMORY;
    }
    return KVX_S_OK;
  }
  const int n = GetNbSlots();
  if (!AllocateSlots(n)) return KVX_E_OUTOFMEMORY;
  for (int s = 0; s < n; ++s) {
    const int added = GetSlotAddIndex(s);
    if (added < 0 || added >= static_cast<int>(_added.size())) {
      AllocateSlots(0);
      return KVX_E_UNEXPECTED;
    }
    _slotTriangles[static_cast<std::size_t>(s)] = _added[static_cast<std::size_t>(added)];
  }
  std::vector<Triangle>().swap(_added);
  return KVX_S_OK;
}

void KVXPolyFastMeshVoxelTree::MakeWalkNodes() {
  bool failed = false;
  NodeArray nodes = TakeDepthFirstNodes(failed);
  _walkNodes.swap(nodes);
}

KVXIPolyMeshTriangleIterator* KVXPolyFastMeshVoxelTree::NewSegmentTriangleIterator(const Segment& iSegment,
                                                                                  double iTolerance) const {
  FilteredIterator* filtered = GetSegmentFilteredIterator(iSegment, iTolerance);
  if (!filtered) return nullptr;
  KVXIPolyMeshTriangleIterator* it = new (std::nothrow) KVXPolyFastMeshTriangleIterator(filtered);
  if (!it) delete filtered;
  return it;
}
