/*
 * Finds the smallest squared distance between two element sets by walking both octrees together.
 * Initialize, or AttachDataSets with sets that are already built, must come before Run, which
 * needs both octrees and the pair marks. Run starts a Search at the two roots: pairs are queued
 * under the squared gap between their boxes, Expand replaces one side of a pair by its children or
 * leaf elements, and element pairs go to the subclass for measuring. One falling bound, shared by
 * the main loop and Expand, decides what is still queued.
 */
#include "KVXPolyBodyDistanceMinGeneric.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#include "KVXPolyRunGuard.h"
#include "internal/KVXPolyDistanceNodeQueue.h"

namespace {

// For non-empty boxes at most one of the two differences is positive on an axis, and only when the
// boxes are apart there, so overlap adds nothing. With x ranges [0,1] and [3,4] the differences
// are -4 and 2 and the axis adds 4; a gap of 3 on y would raise the sum to 13. No two points of
// the boxes can be closer than this, so it serves as the lower bound that keys a pair.
double BoxBoxSquareDistance(const KVXMathBox& iBox1, const KVXMathBox& iBox2) {
  double d = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double gap = std::max(iBox1.GetMin()[a] - iBox2.GetMax()[a], iBox2.GetMin()[a] - iBox1.GetMax()[a]);
    if (gap > 0.0) d += gap * gap;
  }
  return d;
}

// Serves only to choose the side Expand splits. A flat box has volume 0 just like an empty one, so
// two flat boxes tie and the second side is split.
double Volume(const KVXMathBox& iBox) {
  if (iBox.IsEmpty()) return 0.0;
  const KVXMathVector d = iBox.GetDiagonal();
  return d.GetX() * d.GetY() * d.GetZ();
}

// Squared diagonal of the box around both inputs. No point of one box lies farther than this from
// a point of the other, which makes it a valid starting bound for the search.
double BoxBoxMaxDistance(const KVXMathBox& iBox1, const KVXMathBox& iBox2) {
  KVXMathBox u = iBox1;
  u.AddInside(iBox2);
  return u.IsEmpty() ? 0.0 : u.GetDiagonal().SquareNorm();
}

// A pair of the dual descent: each side an octree node or an element.
struct PairNode {
  // Squared lower bound of the distance between the two sides. The pointers below are borrowed
  // from the sets and their octrees, so both must stay alive and unchanged during a run.
  double key = 0.0;
  const KVXPolyVoxelOctreeNode* voxel1 = nullptr;
  const KVXPolyVoxelOctreeNode* voxel2 = nullptr;
  const GenericDistanceMinOper_Element* element1 = nullptr;
  const GenericDistanceMinOper_Element* element2 = nullptr;
};

using Queue = KVXPolyDistanceNodeQueue<PairNode>;

}  // namespace

// ---------------------------------------------------------------------------
// Records, sets and marks

GenericDistanceMinOper_Distance::GenericDistanceMinOper_Distance() : _ceilingDistance(GetDefaultCeilingDistance()) {}

double GenericDistanceMinOper_Distance::GetDefaultCeilingDistance() {
  return KVXGetDefaultTolerance().SquareInfinite();
}

GenericDistanceMinOper_DataSet::~GenericDistanceMinOper_DataSet() { GenericDistanceMinOper_DataSet::CleanUp(); }

// Each step divides the count by 8, the number of children of an octree node. A count of 80
// becomes 10 after one step and gives depth 1, while 81 becomes 10.125, needs a second step and
// gives depth 2.
int GenericDistanceMinOper_DataSet::DepthForCount(int iCount) {
  double x = iCount;
  int k = 0;
  while (x > 10.0) {
    x *= 0.125;
    ++k;
  }
  return k > 6 ? 6 : k;
}

KVXResult GenericDistanceMinOper_DataSet::Initialize() {
  if (_count != -1) return KVX_E_FAIL;
  const int count = CountElements();
  if (count < 1) return KVX_E_FAIL;
  try {
    // The null entries let CleanUp delete a half-filled vector when a later element is missing.
    _elements.assign(static_cast<std::size_t>(count), nullptr);
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  // Set before the loop because GetElement and Populate rely on it; CleanUp puts it back to -1.
  _count = count;
  for (int i = 0; i < count; ++i) {
    GenericDistanceMinOper_Element* e = GetNextElt();
    if (!e) {
      CleanUp();
      return KVX_E_FAIL;
    }
    e->InitIndex(i);
    _elements[static_cast<std::size_t>(i)] = e;
  }
  // A failure in here leaves the elements and the count in place, so CleanUp is needed before
  // Initialize can be called again.
  return Populate();
}

KVXResult GenericDistanceMinOper_DataSet::Populate() {
  if (_octree) return KVX_E_FAIL;
  KVXMathBox box;
  if (GetBox(box) < 0) return KVX_E_FAIL;
  _octree = new KVXPolyVoxelOctree(box, DepthForCount(_count));
  const KVXPolyVoxelPartition* partition = _octree->GetVoxelPartition();
  if (!partition) {
    // Finalize runs on the failure paths too once the octree exists; the octree itself stays owned
    // by the set until CleanUp.
    _octree->Finalize();
    return KVX_E_FAIL;
  }
  int added = 0;
  for (int i = 0; i < _count; ++i) {
    if (!GetElement(i)) break;
    std::unique_ptr<KVXPolyVoxelPartitionIterator> it(NewVoxelIterator(i, *partition));
    if (!it) break;
    _octree->AddElement(i, *it);
    ++added;
  }
  _octree->Finalize();
  // The loop stops at the first element that is missing or has no voxel iterator, so a smaller
  // count here means that the octree does not cover the whole set.
  return added == _count && _octree->GetRoot() ? KVX_S_OK : KVX_E_FAIL;
}

void GenericDistanceMinOper_DataSet::ReleaseVoxelTree() {
  delete _octree;
  _octree = nullptr;
}

void GenericDistanceMinOper_DataSet::CleanUp() {
  ReleaseVoxelTree();
  for (GenericDistanceMinOper_Element* e : _elements) delete e;
  _elements.clear();
  _elements.shrink_to_fit();
  _count = -1;
}

const unsigned char GenericDistanceMinOper_Marks::_Corresp[8] = {1, 2, 4, 8, 16, 32, 64, 128};

void GenericDistanceMinOper_Marks::Free::operator()(unsigned char* iBits) const { std::free(iBits); }

// Negative counts, such as the -1 of an uninitialised set, become 0, and then no pair is inside.
// The extra byte covers the remainder of the division: 3 by 5 elements make 15 pairs, 15 / 8
// rounds down to 1, and 2 bytes hold bits 0 to 14.
GenericDistanceMinOper_Marks::GenericDistanceMinOper_Marks(std::int64_t iFirstCount, std::int64_t iSecondCount,
                                                           std::uint64_t iMaxBytes)
    : _m(iFirstCount > 0 ? iFirstCount : 0), _n(iSecondCount > 0 ? iSecondCount : 0) {
  // Pair counts are compared as doubles so that the product cannot overflow.
  const double bytes = std::floor(static_cast<double>(_m) * static_cast<double>(_n) / 8.0) + 1.0;
  if (bytes <= static_cast<double>(iMaxBytes)) {
    // calloc: a large table is mapped zeroed and only the pages written cost.
    _bits.reset(static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(bytes), 1)));
    if (!_bits) throw std::bad_alloc();
  }
}

bool GenericDistanceMinOper_Marks::IsMarked(int iFirst, int iSecond) const {
  if (!Inside(iFirst, iSecond)) return false;
  // Pairs are numbered row by row, and SetMarked must use the same formula. With 5 second
  // elements, pair (2, 3) is bit 13, found in byte 1 under mask 32.
  const std::uint64_t bit = static_cast<std::uint64_t>(_n) * static_cast<std::uint64_t>(iFirst) + static_cast<std::uint64_t>(iSecond);
  if (!_bits) return _pairs.count(bit) != 0;
  return (_bits[bit >> 3] & _Corresp[bit & 7]) != 0;
}

void GenericDistanceMinOper_Marks::SetMarked(int iFirst, int iSecond) {
  if (!Inside(iFirst, iSecond)) return;
  const std::uint64_t bit = static_cast<std::uint64_t>(_n) * static_cast<std::uint64_t>(iFirst) + static_cast<std::uint64_t>(iSecond);
  if (!_bits) {
    if (_pairs.size() < kMaxHashedPairs) _pairs.insert(bit);
    return;
  }
  unsigned char& byte = _bits[bit >> 3];
  // A byte is listed only when it leaves zero, so it appears once however many of its bits are set
  // later.
  if (byte == 0) _setBytes.push_back(bit >> 3);
  byte |= _Corresp[bit & 7];
}

void GenericDistanceMinOper_Marks::UnmarkAll() {
  // Without a bit table this list is empty, because SetMarked returns before filling it, so the
  // null table is not touched.
  for (const std::uint64_t byte : _setBytes) _bits[byte] = 0;
  _setBytes.clear();
  _pairs.clear();
}

// ---------------------------------------------------------------------------
// The engine

class KVXPolyBodyDistanceMinGeneric::Search {
 public:
  Search(KVXPolyBodyDistanceMinGeneric& iEngine, const GenericDistanceMinOper_DataSet& iFirst,
         const GenericDistanceMinOper_DataSet& iSecond)
      : _engine(iEngine), _first(iFirst), _second(iSecond) {}

  KVXResult Run(const KVXPolyVoxelOctreeNode* iRoot1, const KVXPolyVoxelOctreeNode* iRoot2, double iKey,
                double iBound, std::int64_t& ioEvaluations) {
    PairNode* root = _queue.New();
    root->key = iKey;
    root->voxel1 = iRoot1;
    root->voxel2 = iRoot2;
    // The root goes in directly, without the bound test that Push applies to later pairs.
    KVXResult status = _queue.Add(root);
    double bound = iBound;
    PairNode* node = nullptr;
    while (status >= 0 && _queue.Pop(bound, node) >= 0 && node) {
      if (node->element1 && node->element2) {
        const int i1 = node->element1->GetIndex(), i2 = node->element2->GetIndex();
        // An element can be filed in several leaves, so the same pair may be reached along several
        // paths. It is marked before it is measured, so a pair that yields no record is not tried
        // again either.
        if (_engine._marks->IsMarked(i1, i2)) continue;
        _engine._marks->SetMarked(i1, i2);
        ++ioEvaluations;
        std::unique_ptr<GenericDistanceMinOper_Distance> d(
            _engine.ElementToElementDistance(*node->element1, *node->element2));
        if (!d) continue;
        const long code = _engine.UpdateDistanceIfNeeded(*d);
        // The bound falls only for a record the subclass kept: code 1 means not better, a negative
        // code means failure.
        if (code >= 0 && code != 1 && d->GetCeilingDistance() < bound) bound = d->GetCeilingDistance();
      } else {
        status = Expand(*node, bound);
        // Push cannot return a failure through the leaf callbacks, so it leaves it in _status,
        // which is read after each successful Expand.
        if (status >= 0) status = _status;
      }
    }
    _queue.Clean();
    return status;
  }

 private:
  void Push(double iKey, double iBound, const PairNode& iNode) {
    // Strict test: a pair whose lower bound equals the bound cannot improve on it. Written this
    // way, it also rejects a NaN key.
    if (!(iBound > iKey)) return;
    PairNode* child = _queue.New();
    *child = iNode;
    child->key = iKey;
    // A node the heap cannot take ends the run as out of memory.
    if (_queue.Add(child) < 0) _status = KVX_E_OUTOFMEMORY;
  }

  // Lowers the bound to the smallest upper bound of the element pairs just
  // queued (kept inclusive: the minimum may lie exactly there).
  void LowerBound(double iUpper, double& ioBound) {
    if (!(iUpper < std::numeric_limits<double>::infinity())) return;
    // With an upper bound of 4 the new bound is the next double above 4, so a pair keyed exactly 4
    // still passes the strict test in Push.
    const double limit = std::nextafter(iUpper, std::numeric_limits<double>::infinity());
    if (limit < ioBound) ioBound = limit;
  }

  // The elements filed in a leaf, each once and valid for its set.
  template <class F>
  static void ForLeafElements(const KVXPolyVoxelOctreeNode& iLeaf, const GenericDistanceMinOper_DataSet& iSet, F&& iUse) {
    const int* elements = nullptr;
    int count = 0;
    if (iLeaf.GetElements(elements, count) < 0) return;
    const int size = iSet.SizeOfSet();
    for (int k = 0; k < count; ++k) {
      const int j = elements[k];
      if (j < 0 || j >= size) continue;
      const GenericDistanceMinOper_Element* e = iSet.GetElement(j);
      // Elements without a box are left out here, which is why the callbacks may dereference
      // GetBox without a check.
      if (e && e->GetBox()) iUse(*e);
    }
  }

  // Replaces one pair by finer ones. Two voxels split into voxel pairs, or into voxel-element
  // pairs once the split side is a leaf; an element against a voxel goes down that octree until a
  // leaf gives element pairs.
  KVXResult Expand(const PairNode& iNode, double& ioBound) {
    const KVXPolyVoxelOctreeNode* const* children = nullptr;
    if (iNode.voxel1 && iNode.voxel2) {
      const KVXMathBox& box1 = iNode.voxel1->GetBox();
      const KVXMathBox& box2 = iNode.voxel2->GetBox();
      // Boxes of volume 8 and 4 split the first side; equal volumes split the second.
      const bool splitSecond = Volume(box1) <= Volume(box2);
      const KVXPolyVoxelOctreeNode* split = splitSecond ? iNode.voxel2 : iNode.voxel1;
      const KVXMathBox& kept = splitSecond ? box1 : box2;
      if (split->GetChildren(children) >= 0) {
        // The child list ends at the first null entry or after eight children.
        for (int k = 0; k < 8 && children[k]; ++k) {
          PairNode n;
          n.voxel1 = splitSecond ? iNode.voxel1 : children[k];
          n.voxel2 = splitSecond ? children[k] : iNode.voxel2;
          Push(BoxBoxSquareDistance(kept, children[k]->GetBox()), ioBound, n);
        }
      } else {
        ForLeafElements(*split, splitSecond ? _second : _first, [&](const GenericDistanceMinOper_Element& e) {
          PairNode n;
          if (splitSecond) {
            n.voxel1 = iNode.voxel1;
            n.element2 = &e;
          } else {
            n.element1 = &e;
            n.voxel2 = iNode.voxel2;
          }
          Push(BoxBoxSquareDistance(kept, *e.GetBox()), ioBound, n);
        });
      }
      return KVX_S_OK;
    }
    // One side an element: split the octree node against the element's box.
    const bool elementFirst = iNode.element1 != nullptr;
    const GenericDistanceMinOper_Element* element = elementFirst ? iNode.element1 : iNode.element2;
    const KVXPolyVoxelOctreeNode* voxel = elementFirst ? iNode.voxel2 : iNode.voxel1;
    if (!element || !voxel || !element->GetBox()) return KVX_E_FAIL;
    const KVXMathBox& box = *element->GetBox();
    if (voxel->GetChildren(children) >= 0) {
      for (int k = 0; k < 8 && children[k]; ++k) {
        PairNode n;
        n.element1 = iNode.element1;
        n.element2 = iNode.element2;
        (elementFirst ? n.voxel2 : n.voxel1) = children[k];
        Push(BoxBoxSquareDistance(box, children[k]->GetBox()), ioBound, n);
      }
      return KVX_S_OK;
    }
    double upper = std::numeric_limits<double>::infinity();
    // Leaf elements are gathered first and queued afterwards, so that the tightest upper bound of
    // the whole leaf applies to each of them. If key 5 with upper bound 9 is met before key 1 with
    // upper bound 4, both are gathered, but the bound then drops to just above 4 and only key 1 is
    // queued.
    _candidates.clear();
    ForLeafElements(*voxel, elementFirst ? _second : _first, [&](const GenericDistanceMinOper_Element& e) {
      const double key = BoxBoxSquareDistance(box, *e.GetBox());
      if (!(ioBound > key) || key > upper) return;
      PairNode n;
      // Elements go back to first-set, second-set order whichever side was split, since the
      // subclass calls and the marks depend on that order.
      n.element1 = elementFirst ? element : &e;
      n.element2 = elementFirst ? &e : element;
      n.key = key;
      const double high = _engine.ElementToElementUpperBound(*n.element1, *n.element2);
      if (high < upper) upper = high;
      _candidates.push_back(n);
    });
    LowerBound(upper, ioBound);
    for (const PairNode& c : _candidates) Push(c.key, ioBound, c);
    return KVX_S_OK;
  }

  KVXPolyBodyDistanceMinGeneric& _engine;
  const GenericDistanceMinOper_DataSet& _first;
  const GenericDistanceMinOper_DataSet& _second;
  Queue _queue;
  std::vector<PairNode> _candidates;
  KVXResult _status = KVX_S_OK;
};

KVXPolyBodyDistanceMinGeneric::KVXPolyBodyDistanceMinGeneric(const KVXTolerance& iTolerance)
    : _toleranceValue(iTolerance.GetCheckedConfusionDistance()), _tolerance(iTolerance) {}

KVXPolyBodyDistanceMinGeneric::~KVXPolyBodyDistanceMinGeneric() { ReleaseDataSets(); }

// With this default LowerBound does nothing, and only measured distances tighten the search.
double KVXPolyBodyDistanceMinGeneric::ElementToElementUpperBound(const GenericDistanceMinOper_Element&,
                                                                 const GenericDistanceMinOper_Element&) const {
  return std::numeric_limits<double>::infinity();
}

KVXResult KVXPolyBodyDistanceMinGeneric::Initialize() {
  if (!_firstSet || !_secondSet) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyBodyDistanceMinGeneric::Initialize", [&]() -> KVXResult {
    KVXResult code = _firstSet->Initialize();
    if (code < 0) return code;
    code = _secondSet->Initialize();
    if (code < 0) return code;
    delete _marks;
    // Cleared before the allocation, so that if it throws, the destructor does not delete the old
    // marks twice.
    _marks = nullptr;
    _marks = new GenericDistanceMinOper_Marks(_firstSet->SizeOfSet(), _secondSet->SizeOfSet());
    return KVX_S_OK;
  });
}

KVXResult KVXPolyBodyDistanceMinGeneric::Run() {
  if (!_firstSet || !_secondSet || !_marks) return KVX_E_FAIL;
  _nbEvaluations = 0;
  return KVXPolyGuardedRun("KVXPolyBodyDistanceMinGeneric::Run", [&]() -> KVXResult {
    KVXMathBox box1, box2;
    KVXResult status = _firstSet->GetBox(box1);
    if (status >= 0) status = _secondSet->GetBox(box2);
    if (status < 0) return status;
    // Marks left from an earlier run would make this one skip those pairs.
    _marks->UnmarkAll();
    const KVXPolyVoxelOctree* tree1 = _firstSet->GetTree();
    const KVXPolyVoxelOctree* tree2 = _secondSet->GetTree();
    if (!tree1 || !tree2 || !tree1->GetRoot() || !tree2->GetRoot()) return KVX_E_FAIL;
    Search search(*this, *_firstSet, *_secondSet);
    return search.Run(tree1->GetRoot(), tree2->GetRoot(), BoxBoxSquareDistance(box1, box2),
                      BoxBoxMaxDistance(box1, box2), _nbEvaluations);
  });
}

void KVXPolyBodyDistanceMinGeneric::Reboot() { ReleaseDataSets(); }

// Pointers are cleared after release, so a second call does nothing.
void KVXPolyBodyDistanceMinGeneric::ReleaseDataSets() {
  if (_firstSet) _firstSet->Release();
  if (_secondSet) _secondSet->Release();
  _firstSet = nullptr;
  _secondSet = nullptr;
  delete _marks;
  _marks = nullptr;
}

long KVXPolyBodyDistanceMinGeneric::DetachDataSets(GenericDistanceMinOper_DataSet*& oFirst,
                                                   GenericDistanceMinOper_DataSet*& oSecond) {
  // Both outputs are cleared before the check, so a failed call leaves no stale pointers. After
  // success the caller must Release each set.
  oFirst = nullptr;
  oSecond = nullptr;
  if (!_firstSet || !_secondSet) return KVX_E_FAIL;
  _firstSet->AddRef();
  _secondSet->AddRef();
  oFirst = _firstSet;
  oSecond = _secondSet;
  return KVX_S_OK;
}

long KVXPolyBodyDistanceMinGeneric::AttachDataSets(GenericDistanceMinOper_DataSet* iFirst,
                                                   GenericDistanceMinOper_DataSet* iSecond) {
  if (!iFirst || !iSecond) return KVX_E_FAIL;
  // References first: the sets may be the ones this engine holds.
  iFirst->AddRef();
  iSecond->AddRef();
  Reboot();
  _firstSet = iFirst;
  _secondSet = iSecond;
  try {
    _marks = new GenericDistanceMinOper_Marks(iFirst->SizeOfSet(), iSecond->SizeOfSet());
  } catch (const std::bad_alloc&) {
    _marks = nullptr;
    // The new sets stay attached here, but Run refuses to start while the marks are null.
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}
