/*
 * Builds a bounding-box tree whose child nodes come out of blocks held by the root, and lists a
 * leaf's triangles the first time they are asked for. Edits relink nodes or objects and then stamp
 * the root with a fresh revision number. GetLeafTriangles publishes its array through an atomic
 * pointer, which AddObject clears so that the next reader lists again.
 */
#include "KVXBVHNodeConst.h"

#include <algorithm>

#include "KVXIPolyMesh.h"
#include "KVXIPolySurfaceIterators.h"

static_assert(sizeof(KVXMathBox) + 2 * sizeof(void*) <= 64, "a walk reads one cache line per node");

// Nodes in blocks of growing size; a node never moves once handed out.
struct KVXBVHNodeConst::Blocks {
  std::vector<std::unique_ptr<KVXBVHNodeConst[]>> blocks;
  std::size_t used = 0;
  std::size_t size = 0;

  KVXBVHNodeConst& Next() {
    if (used == size) {
      // Sizes run 16, 32, 64 and so on up to 8192, so the seventeenth node opens a block of 32.
      // Existing blocks are never resized, which keeps the node links valid.
      const std::size_t next = size == 0 ? 16 : std::min<std::size_t>(2 * size, 8192);
      blocks.push_back(std::make_unique<KVXBVHNodeConst[]>(next));
      size = next;
      used = 0;
    }
    return blocks.back()[used++];
  }
};

KVXBVHNodeConst::KVXBVHNodeConst() : _root(this), _revision(NextRevision()) {}

KVXBVHNodeConst::KVXBVHNodeConst(const KVXMathBox& iVolume)
    : _volume(iVolume), _root(this), _revision(NextRevision()) {}

KVXBVHNodeConst::~KVXBVHNodeConst() { delete[] _leafTriangles.load(std::memory_order_relaxed); }

std::uint64_t KVXBVHNodeConst::NextRevision() {
  // Numbers start at 1. Relaxed order is enough because only uniqueness matters, not the ordering
  // of other memory.
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void KVXBVHNodeConst::SetBoundingVolume(const KVXMathBox& iVolume) {
  _volume = iVolume;
  Revise();
}

KVXBVHNodeConst& KVXBVHNodeConst::AddChild(const KVXMathBox& iVolume) {
  std::unique_ptr<Blocks>& blocks = _root->_blocks;
  if (!blocks) blocks = std::make_unique<Blocks>();
  KVXBVHNodeConst& child = blocks->Next();
  child._volume = iVolume;
  child._root = _root;
  if (_lastChild)
    _lastChild->_nextSibling = &child;
  else
    _firstChild = &child;
  _lastChild = &child;
  ++_nbChildren;
  Revise();
  return child;
}

void KVXBVHNodeConst::AddObject(const KVXIPolySurface* iSurface) {
  if (_nbObjects == 0)
    _firstObject = iSurface;
  else {
    if (!_moreObjects) _moreObjects = std::make_unique<std::vector<const KVXIPolySurface*>>();
    _moreObjects->push_back(iSurface);
  }
  ++_nbObjects;
  ForgetLeafTriangles();
  Revise();
}

// Ranges handed out earlier point into the deleted array and dangle after this.
void KVXBVHNodeConst::ForgetLeafTriangles() { delete[] _leafTriangles.exchange(nullptr, std::memory_order_acq_rel); }

KVXBVHNodeConst::TriangleRange KVXBVHNodeConst::GetLeafTriangles() const {
  int* listed = _leafTriangles.load(std::memory_order_acquire);
  if (!listed) {
    std::vector<int> triangles;
    for (int i = 0; i < GetNbObjects(); ++i) {
      const KVXIPolySurface* surface = GetObject(i);
      const KVXIPolyMesh* mesh = surface ? surface->CastToPolyMesh() : nullptr;
      KVXIPolyMeshTriangleIterator* iterator = mesh ? mesh->GetTriangleIterator() : nullptr;
      if (!iterator) continue;
      try {
        for (iterator->Begin(); !iterator->End(); ++*iterator) triangles.push_back(iterator->Get());
      } catch (...) {
        iterator->Release();
        throw;
      }
      iterator->Release();
    }
    // The extra slot holds the length, so an empty leaf still gets a non-null array and is not
    // listed again.
    std::unique_ptr<int[]> mine(new int[triangles.size() + 1]);
    mine[0] = static_cast<int>(triangles.size());
    std::copy(triangles.begin(), triangles.end(), mine.get() + 1);
    // Of readers listing at once, the first to finish keeps its list.
    int* expected = nullptr;
    // On failure expected receives the winner's array, and mine frees the losing one on leaving
    // the scope.
    if (_leafTriangles.compare_exchange_strong(expected, mine.get(), std::memory_order_acq_rel,
                                               std::memory_order_acquire)) {
      listed = mine.release();
    } else {
      listed = expected;
    }
  }
  // Triangles 7 and 9 are stored as 2, 7, 9; the range runs from offset 1 to offset 3.
  return {listed + 1, listed + 1 + listed[0]};
}
