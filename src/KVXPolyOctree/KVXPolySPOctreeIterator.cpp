/*
 * Walks two octrees in lockstep through a pair of paths with equal child numbers, and turns each
 * cube where a tree stops into two ascending lists whose cross product is the output. Reset must
 * come first: it flags the triangles listed by several leaves, places the paths and loads the
 * first cube. From then on the state stands on the pair to hand out next, so NextTrianglePair
 * returns that pair and then looks ahead past pairs already recorded. Null lists mean there is
 * nothing more to hand out, and _walkStatus tells an ordinary end from a failure.
 */
#include "KVXPolySPOctreeIterator.h"

#include <cstdint>
#include <new>
#include <vector>

#include "KVXPolySPOctreeMergeLists.h"

namespace {

// The mask test must come before the leaf read: a slot is a union, so a node pointer read as a
// leaf would be misinterpreted. A null leaf is an empty child and is skipped.
template <class F>
void ForEachLeaf(const KVXPolySPOctreeNode* iNode, F&& iFunction) {
  for (int i = 0; i < 8; ++i) {
    if (iNode->IsChildANode(i))
      ForEachLeaf(iNode->GetChildNode(i), iFunction);
    else if (const KVXPolySPOctreeLeaf* leaf = iNode->GetChildLeaf(i))
      iFunction(*leaf);
  }
}

// Flags the triangles that more than one leaf of the tree lists.
void FlagSharedTriangles(const KVXPolySPOctreeNode* iRoot, std::vector<unsigned char>& oShared) {
  oShared.clear();
  if (!iRoot) return;
  // Leaf lists ascend, so the last entry of a list is its largest and the flags can be sized
  // without reading whole lists.
  int largest = 0;
  ForEachLeaf(iRoot, [&](const KVXPolySPOctreeLeaf& leaf) {
    if (leaf.GetTriangles() && leaf.GetNbTriangles() > 0 && leaf.GetTriangles()[leaf.GetNbTriangles() - 1] > largest)
      largest = leaf.GetTriangles()[leaf.GetNbTriangles() - 1];
  });
  oShared.assign(static_cast<std::size_t>(largest) + 1, 0);
  ForEachLeaf(iRoot, [&](const KVXPolySPOctreeLeaf& leaf) {
    const int* a = leaf.GetTriangles();
    for (int k = 0; a && k < leaf.GetNbTriangles(); ++k) {
      if (a[k] < 0) continue;
      unsigned char& seen = oShared[static_cast<std::size_t>(a[k])];
      // Stopping at 2 keeps the byte from wrapping: a triangle in 256 leaves would otherwise count
      // back to 0 and look unshared.
      if (seen < 2) ++seen;
    }
  });
  for (unsigned char& seen : oShared) seen = seen >= 2;
}

}  // namespace

// The pairs handed out, as an open-addressing set of (first, second) keys.
// Only pairs whose two triangles both stand in several leaves of their trees
// can come again (a triangle in one leaf lies in one visited cube), so only
// those are recorded.
struct KVXPolySPOctreeIterator::ReportedPairs {
  std::vector<unsigned char> firstShared, secondShared;
  std::vector<std::uint64_t> slots;
  std::size_t size = 0;

  // The capacity stays a power of two so that probes can wrap with a mask. A hint of 100 asks for
  // 200 slots and gets 256 (64, 128, 256).
  explicit ReportedPairs(int iSizeHint) {
    std::size_t capacity = 64;
    while (capacity < 2u * static_cast<std::size_t>(iSizeHint > 0 ? iSizeHint : 0) && capacity < (1u << 24))
      capacity <<= 1;
    slots.assign(capacity, 0);
  }
  bool MayRepeat(int a, int b) const {
    return a >= 0 && b >= 0 && static_cast<std::size_t>(a) < firstShared.size() &&
           firstShared[static_cast<std::size_t>(a)] && static_cast<std::size_t>(b) < secondShared.size() &&
           secondShared[static_cast<std::size_t>(b)];
  }
  // Triangle numbers are at least 1, so the key 0 marks an empty slot.
  static std::uint64_t Key(int a, int b) {
    // The first triangle fills the high half, so (1, 2) and (2, 1) are different keys. The
    // unsigned 32-bit cast of b keeps a sign extension out of that half.
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
  }
  static std::size_t Hash(std::uint64_t k) {
    // The slot index takes the low bits of the result, so the shifts bring the first triangle,
    // held in the high half, down into them.
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return static_cast<std::size_t>(k);
  }
  bool Contains(std::uint64_t k) const {
    const std::size_t mask = slots.size() - 1;
    // Linear probing stops at the key or at an empty slot. An empty slot exists because Insert
    // keeps the table at most half full; without that this loop might not end.
    for (std::size_t i = Hash(k) & mask;; i = (i + 1) & mask) {
      if (slots[i] == k) return true;
      if (slots[i] == 0) return false;
    }
  }
  // May throw std::bad_alloc when the set grows.
  void Insert(std::uint64_t k) {
    // With 64 slots the 33rd key triggers the growth, since 2 * 33 exceeds 64.
    if (2 * (size + 1) > slots.size()) Grow();
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = Hash(k) & mask;; i = (i + 1) & mask) {
      if (slots[i] == k) return;
      if (slots[i] == 0) {
        slots[i] = k;
        ++size;
        return;
      }
    }
  }
  void Grow() {
    // The new table is allocated before the swap, so the set is still whole if the allocation
    // throws.
    std::vector<std::uint64_t> old(2 * slots.size(), 0);
    old.swap(slots);
    const std::size_t mask = slots.size() - 1;
    // The mask is one bit wider now, so each key may belong in another slot. The keys are
    // distinct, so a free slot is all that has to be found, and size does not change.
    for (std::uint64_t k : old) {
      if (!k) continue;
      std::size_t i = Hash(k) & mask;
      while (slots[i]) i = (i + 1) & mask;
      slots[i] = k;
    }
  }
};

KVXPolySPOctreeIterator::KVXPolySPOctreeIterator(KVXPolySPOctreePartition* iFirst, KVXPolySPOctreePartition* iSecond) {
  _memoryManager = new (std::nothrow) KVXPolySPOctreeMemoryManager();
  if (iFirst && iSecond) SetPartitions(iFirst, iSecond);
}

KVXPolySPOctreeIterator::~KVXPolySPOctreeIterator() {
  _first = _second = nullptr;
  // Gathered arrays go back to the manager, so this has to run before the manager is deleted.
  ResetTriangleArrays();
  delete _reported;
  delete _firstPath;
  delete _secondPath;
  delete _memoryManager;
}

KVXResult KVXPolySPOctreeIterator::SetPartitions(KVXPolySPOctreePartition* iFirst, KVXPolySPOctreePartition* iSecond) {
  if (!iFirst || !iSecond) return KVX_E_FAIL;
  const double(&a)[3][2] = iFirst->GetCube();
  const double(&b)[3][2] = iSecond->GetCube();
  // Child i of one tree covers the same space as child i of the other only if the root cubes are
  // exactly equal, so there is no tolerance. Writing the test as a negated equality also rejects a
  // NaN limit.
  for (int k = 0; k < 3; ++k)
    for (int e = 0; e < 2; ++e)
      if (!(a[k][e] == b[k][e])) return KVX_E_FAIL;
  _first = iFirst;
  _second = iSecond;
  return KVX_S_OK;
}

KVXResult KVXPolySPOctreeIterator::GetTriangles(const KVXPolySPOctreeNode* iNode, KVXPolySPOctreeMemoryManager* iManager,
                                                int* oOutput) {
  if (!iManager || !iNode || !oOutput) return KVX_S_OK;
  KVXResult code = KVX_S_OK;
  const int* lists[8] = {};
  int counts[8] = {};
  // Arrays taken from the manager for node children. Leaf lists are borrowed from their leaves and
  // must not be given back, so they are not entered here.
  int* made[8] = {};
  // The tree is at most 15 levels deep, so the recursion is bounded.
  for (int i = 0; i < 8 && KVXSucceeded(code); ++i) {
    if (iNode->IsChildANode(i)) {
      const KVXPolySPOctreeNode* child = iNode->GetChildNode(i);
      const int c = child->GetNbTriangles();
      // A count of 0 would make NewTriangleBuffer return null, which would be taken for a failure
      // below.
      if (c == 0) continue;
      int* array = iManager->NewTriangleBuffer(c);
      if (!array) {
        code = KVX_E_FAIL;
        break;
      }
      // Entered before the recursion, so the array is given back even when the gathering below it
      // fails.
      made[i] = array;
      code = GetTriangles(child, iManager, array);
      lists[i] = array;
      counts[i] = c;
    } else if (const KVXPolySPOctreeLeaf* leaf = iNode->GetChildLeaf(i)) {
      lists[i] = leaf->GetTriangles();
      counts[i] = leaf->GetNbTriangles();
    }
  }
  if (KVXSucceeded(code)) {
    const int n = iNode->GetNbTriangles();
    // A triangle listed by several children counts once: children {1, 4} and {4, 9} give {1, 4,
    // 9}, so the node's count must be 3, not 4. The caller sized oOutput by that count.
    if (KVXPolySPOctreeMergeLists(lists, counts, oOutput, n) != n) code = KVX_E_FAIL;
  }
  for (int i = 0; i < 8; ++i)
    if (made[i]) iManager->DeleteTriangleBuffer(made[i], counts[i]);
  return code;
}

KVXResult KVXPolySPOctreeIterator::FetchTriangles(const KVXPolySPOctreeLeaf* iLeaf, int*& oTriangles) {
  if (!iLeaf) return KVX_E_FAIL;
  oTriangles = iLeaf->GetTriangles();
  return KVX_S_OK;
}

KVXResult KVXPolySPOctreeIterator::FetchTriangles(const KVXPolySPOctreeNode* iNode, int iCount, int*& oTriangles) {
  oTriangles = nullptr;
  if (!_memoryManager || !iNode) return KVX_E_FAIL;
  oTriangles = _memoryManager->NewTriangleBuffer(iCount);
  if (!oTriangles) return KVX_E_FAIL;
  // On failure oTriangles still points to the new array, so the caller has to keep it and give it
  // back.
  return GetTriangles(iNode, _memoryManager, oTriangles);
}

void KVXPolySPOctreeIterator::ResetTriangleArrays() {
  _firstList = _secondList = nullptr;
  _firstCount = _secondCount = 0;
  _firstPosition = _secondPosition = 0;
  // The fetched pointers are kept apart from the lists because a list may be a leaf's own array,
  // which must stay with its tree. The fetched counts select the size class the arrays return to.
  if (_memoryManager) {
    _memoryManager->DeleteTriangleBuffer(_firstFetched, _firstFetchedCount);
    _memoryManager->DeleteTriangleBuffer(_secondFetched, _secondFetchedCount);
  }
  _firstFetched = _secondFetched = nullptr;
  _firstFetchedCount = _secondFetchedCount = 0;
}

namespace {

// Descends both paths while both stand on a node; the paths keep one depth.
void DescendBoth(KVXPolySPOctreePath& ioFirst, KVXPolySPOctreePath& ioSecond) {
  while (ioFirst.EndsAtNode() && ioSecond.EndsAtNode()) {
    if (KVXFailed(ioFirst.PushChild(0))) return;
    // If only the first path could go down, it is taken back up, since the two paths must keep the
    // same depth and child numbers.
    if (KVXFailed(ioSecond.PushChild(0))) {
      ioFirst.PopChild();
      return;
    }
  }
}

}  // namespace

bool KVXPolySPOctreeIterator::FirstPathPair(KVXPolySPOctreePath& ioFirst, KVXPolySPOctreePath& ioSecond) {
  ioFirst.Clear();
  ioSecond.Clear();
  ioFirst.PushChild(0);
  ioSecond.PushChild(0);
  DescendBoth(ioFirst, ioSecond);
  return true;
}

bool KVXPolySPOctreeIterator::NextPathPair(KVXPolySPOctreePath& ioFirst, KVXPolySPOctreePath& ioSecond) {
  // Works like an odometer with digits 0 to 7. From path 0, 3, 7 the last digit is spent, so it is
  // popped and 3 becomes 4, giving 0, 4 before the descent; from 7, 7 nothing is left. Reading the
  // first path is enough because both hold the same child numbers.
  int k = ioFirst.GetDepth() > 0 ? ioFirst.GetLastChildNumber() : 0;
  while (k == 7) {
    if (ioFirst.GetDepth() < 2) return false;
    ioFirst.PopChild();
    ioSecond.PopChild();
    k = ioFirst.GetLastChildNumber();
  }
  ioFirst.PopChild();
  ioSecond.PopChild();
  ioFirst.PushChild(k + 1);
  ioSecond.PushChild(k + 1);
  DescendBoth(ioFirst, ioSecond);
  return true;
}

int KVXPolySPOctreeIterator::GetNbTriangles(const KVXPolySPOctreePath* iPath, KVXPolySPOctreeNode*& oNode,
                                            KVXPolySPOctreeLeaf*& oLeaf) {
  oNode = nullptr;
  oLeaf = nullptr;
  if (!iPath || iPath->GetDepth() == 0 || !iPath->GetLastNode()) return 0;
  if (KVXPolySPOctreeNode* node = iPath->GetCurrentNode()) {
    oNode = node;
    return node->GetNbTriangles();
  }
  oLeaf = iPath->GetCurrentLeaf();
  return oLeaf ? oLeaf->GetNbTriangles() : 0;
}

bool KVXPolySPOctreeIterator::LoadCellPair() {
  KVXPolySPOctreeNode *firstNode = nullptr, *secondNode = nullptr;
  KVXPolySPOctreeLeaf *firstLeaf = nullptr, *secondLeaf = nullptr;
  int firstCount = 0, secondCount = 0;
  for (;;) {
    firstCount = GetNbTriangles(_firstPath, firstNode, firstLeaf);
    secondCount = GetNbTriangles(_secondPath, secondNode, secondLeaf);
    // A cube that is empty on either side has an empty cross product and is passed over.
    if (firstCount > 0 && secondCount > 0) break;
    if (!NextPathPair(*_firstPath, *_secondPath)) return false;
  }
  // Gathered lists are checked: a failed gathering would hand out whatever
  // the array held.
  KVXResult r = KVX_S_OK;
  int* list = nullptr;
  if (firstNode) {
    r = FetchTriangles(firstNode, firstCount, list);
    // Recorded before the result is checked, so that ResetTriangleArrays can give back an array
    // whose filling failed.
    _firstFetched = list;
    _firstFetchedCount = firstCount;
  } else {
    r = FetchTriangles(firstLeaf, list);
  }
  _firstList = list;
  _firstCount = firstCount;
  if (KVXSucceeded(r)) {
    list = nullptr;
    if (secondNode) {
      r = FetchTriangles(secondNode, secondCount, list);
      _secondFetched = list;
      _secondFetchedCount = secondCount;
    } else {
      r = FetchTriangles(secondLeaf, list);
    }
    _secondList = list;
    _secondCount = secondCount;
  }
  if (KVXFailed(r)) {
    // Clearing the lists is what ends the walk: NextTrianglePair returns false once they are null.
    ResetTriangleArrays();
    _walkStatus = r;
    return false;
  }
  _firstPosition = _secondPosition = 0;
  return true;
}

KVXResult KVXPolySPOctreeIterator::Reset() {
  // Old arrays are given back and the old record dropped before the checks, so a Reset that fails
  // leaves no earlier walk to continue.
  ResetTriangleArrays();
  delete _reported;
  _reported = nullptr;
  _walkStatus = KVX_S_OK;
  if (!_first || !_second) return KVX_E_FAIL;
  const int n = _first->GetNbTriangles() > _second->GetNbTriangles() ? _first->GetNbTriangles()
                                                                      : _second->GetNbTriangles();
  if (n == 0) return KVX_E_FAIL;
  // The paths follow the partitions' current roots, which a partition only
  // gets once its mesh is set.
  if (!_firstPath || _firstPath->GetRoot() != _first->GetRootNode()) {
    // A path is reused as long as its root is the partition's current one; FirstPathPair clears it
    // anyway.
    delete _firstPath;
    _firstPath = new (std::nothrow) KVXPolySPOctreePath(_first->GetRootNode());
  }
  if (!_secondPath || _secondPath->GetRoot() != _second->GetRootNode()) {
    delete _secondPath;
    _secondPath = new (std::nothrow) KVXPolySPOctreePath(_second->GetRootNode());
  }
  try {
    _reported = new ReportedPairs(n);
    FlagSharedTriangles(_first->GetRootNode(), _reported->firstShared);
    FlagSharedTriangles(_second->GetRootNode(), _reported->secondShared);
  } catch (...) {
    delete _reported;
    _reported = nullptr;
    return KVX_E_OUTOFMEMORY;
  }
  if (!_firstPath || !_secondPath || !_memoryManager) return KVX_E_FAIL;
  if (!_first->GetRootNode() || !_second->GetRootNode()) return KVX_S_OK;
  FirstPathPair(*_firstPath, *_secondPath);
  // The returned bool is not needed: false can mean no cube with triangles on both sides or a
  // failure, and _walkStatus separates the two.
  LoadCellPair();
  return _walkStatus;
}

bool KVXPolySPOctreeIterator::IsReported(int iFirst, int iSecond) const {
  // The flag test spares the hash lookup for pairs that are never recorded.
  return _reported->MayRepeat(iFirst, iSecond) && _reported->Contains(ReportedPairs::Key(iFirst, iSecond));
}

void KVXPolySPOctreeIterator::Advance() {
  // The second list is the inner loop: with 2 and 3 triangles the positions run (0,0), (0,1),
  // (0,2), (1,0), (1,1), (1,2), and the next step leaves the cube.
  if (++_secondPosition < _secondCount) return;
  _secondPosition = 0;
  if (++_firstPosition < _firstCount) return;
  // Must precede the loading of the next cube, which overwrites the fetched pointers. It also
  // leaves the lists null when no cube follows.
  ResetTriangleArrays();
  if (NextPathPair(*_firstPath, *_secondPath)) LoadCellPair();
}

bool KVXPolySPOctreeIterator::NextTrianglePair(int& oFirst, int& oSecond) {
  oFirst = oSecond = 0;
  if (!_reported || !_firstPath || !_secondPath || !_firstList || !_secondList) return false;
  if (_firstPosition >= _firstCount || _secondPosition >= _secondCount) return false;
  const int first = _firstList[_firstPosition];
  const int second = _secondList[_secondPosition];
  try {
    // The current pair is known to be new, because the loop below stopped on it or it is the first
    // of the walk. It is recorded before the look-ahead so that the same pair in a later cube is
    // recognised.
    if (_reported->MayRepeat(first, second)) _reported->Insert(ReportedPairs::Key(first, second));
  } catch (...) {
    // Without the record the walk could repeat pairs: it ends here.
    ResetTriangleArrays();
    _walkStatus = KVX_E_OUTOFMEMORY;
    return false;
  }
  oFirst = first;
  oSecond = second;
  // Leaves the current pair, then passes over the recorded ones. If loading a later cube fails
  // here, the pair already copied out is still returned and the next call returns false.
  do {
    Advance();
  } while (_firstList && _secondList && _firstPosition < _firstCount && _secondPosition < _secondCount &&
           IsReported(_firstList[_firstPosition], _secondList[_secondPosition]));
  return true;
}
