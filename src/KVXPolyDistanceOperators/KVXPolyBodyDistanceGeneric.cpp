/*
 * Finds, for each compared element in turn, the reference elements that may lie nearest and hands
 * their distances to the subclass. Initialize fills both sets, files the reference elements in the
 * octree by number, then groups each leaf's numbers into clusters and blocks with boxes. Run seeds
 * a queue with the octree root for one compared element; Search pops nodes, expands voxels into
 * children or candidate elements, and evaluates the elements that come out. One squared bound,
 * lowered as results arrive, prunes every stage. The marks of the reference set and the queue are
 * shared between elements, so Run clears both for each one.
 */
#include "KVXPolyBodyDistanceGeneric.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "KVXPolyRunGuard.h"
#include "internal/KVXPolyDistanceNodeQueue.h"

// ---------------------------------------------------------------------------
// Data sets and marks

GenericDistanceOper_DataSet::~GenericDistanceOper_DataSet() { GenericDistanceOper_DataSet::CleanUp(); }

KVXResult GenericDistanceOper_DataSet::Initialize() {
  // A _count of -1 is the uninitialised state, so a filled set must go through CleanUp before it
  // can be filled again.
  if (_count != -1) return KVX_E_FAIL;
  const int count = CountElements();
  if (count <= 0) return KVX_E_FAIL;
  try {
    // Every position starts null and _count is still -1 here, so a failed allocation leaves the
    // set uninitialised and CleanUp can delete a partly filled array.
    _elements.assign(static_cast<std::size_t>(count), nullptr);
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  _count = count;
  for (int i = 0; i < count; ++i) _elements[static_cast<std::size_t>(i)] = GetNextElt();
  return KVX_S_OK;
}

void GenericDistanceOper_DataSet::CleanUp() {
  for (GenericDistanceOper_Element* e : _elements) delete e;
  _elements.clear();
  _elements.shrink_to_fit();
  _count = -1;
}

const unsigned char GenericDistanceOper_Marks::_Corresp[8] = {1, 2, 4, 8, 16, 32, 64, 128};

GenericDistanceOper_Marks::GenericDistanceOper_Marks(int iSize)
    : _bits((static_cast<std::size_t>(iSize > 0 ? iSize : 0) + 7) / 8, 0), _size(iSize > 0 ? iSize : 0) {}

// Index 13, for example, is byte 1 and bit 5, so value 32 is set there. A byte's number is
// recorded when its first bit goes in, which keeps _set free of duplicates between two clearings.
void GenericDistanceOper_Marks::SetMarked(int iIndex) {
  if (iIndex < 0 || iIndex >= _size) return;
  unsigned char& byte = _bits[static_cast<std::size_t>(iIndex) >> 3];
  if (byte == 0) _set.push_back(iIndex >> 3);
  byte |= _Corresp[iIndex & 7];
}

void GenericDistanceOper_Marks::UnmarkAll() {
  // Zeroing whole bytes is enough, since a byte holding a set bit was recorded by SetMarked. The
  // cost follows the number of bytes touched, not the size of the set, which matters because Run
  // clears once per compared element.
  for (const int byte : _set) _bits[static_cast<std::size_t>(byte)] = 0;
  _set.clear();
}

GenericDistanceOper_DataSet_ref::~GenericDistanceOper_DataSet_ref() {
  delete _marks;
  _marks = nullptr;
}

GenericDistanceOper_Marks* GenericDistanceOper_DataSet_ref::NewMarks(int iSize) {
  try {
    return new GenericDistanceOper_Marks(iSize);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

KVXResult GenericDistanceOper_DataSet_ref::Initialize() {
  // The base fills the array through GetNextElt, which this class forwards to GetNextEltRef; the
  // downcast in the numbering loop below relies on that.
  const KVXResult code = GenericDistanceOper_DataSet::Initialize();
  if (code < 0) return code;
  delete _marks;
  _marks = NewMarks(_count);
  if (!_marks) {
    // The base has already filled the elements, so they are released here and the set goes back to
    // a _count of -1, from which Initialize can be tried again.
    CleanUp();
    return KVX_E_OUTOFMEMORY;
  }
  for (int i = 0; i < _count; ++i) {
    GenericDistanceOper_Element* e = _elements[static_cast<std::size_t>(i)];
    if (e) static_cast<GenericDistanceOper_Element_ref*>(e)->InitIndex(i);
  }
  return KVX_S_OK;
}

void GenericDistanceOper_DataSet_ref::CleanUp() {
  GenericDistanceOper_DataSet::CleanUp();
  delete _marks;
  _marks = nullptr;
}

// ---------------------------------------------------------------------------
// The engine

namespace {

// A search node: an octree node (voxel) or a single reference element.
struct SearchNode {
  double key = 0.0;
  // A queued node has either voxel or element set; RunElement tests element first and treats the
  // rest as voxels.
  const KVXPolyVoxelOctreeNode* voxel = nullptr;
  const GenericDistanceOper_Element_ref* element = nullptr;
};

using Queue = KVXPolyDistanceNodeQueue<SearchNode>;

// Elements per cluster of a leaf.
constexpr int kClusterSize = 8;

}  // namespace

// Three levels over the elements of a leaf: blocks of up to 8 clusters, clusters of up to 8
// elements, and the element numbers. Clusters and blocks of one leaf are contiguous, so a leaf
// needs just its first and last cluster and its first block.
struct KVXPolyBodyDistanceGeneric::LeafClusters {
  struct Cluster {
    KVXMathBox box;
    int begin;
    int end;
  };
  std::vector<int> first;  // per octree node: its first cluster (leaves only)
  std::vector<int> last;   // per octree node: one past its last cluster
  std::vector<Cluster> clusters;
  std::vector<int> elements;  // cluster by cluster
  // Per leaf, boxes of its clusters kClusterSize by kClusterSize.
  std::vector<int> firstBlock;
  std::vector<KVXMathBox> blocks;
};

class KVXPolyBodyDistanceGeneric::Search {
 public:
  explicit Search(KVXPolyBodyDistanceGeneric& iEngine) : _engine(iEngine) {}

  // The search of one compared element from iBound; 0, or KVX_E_FAIL for missing inputs.
  KVXResult RunElement(const GenericDistanceOper_Element* iElement, double iBound, std::int64_t& ioEvaluations) {
    GenericDistanceOper_DataSet_ref* set = _engine._referenceSet;
    if (!iElement || !set || !_engine._comparedSet) return KVX_E_FAIL;
    double bound = iBound;
    SearchNode* node = nullptr;
    // The current bound is passed at every Pop, so a bound lowered by one evaluation or expansion
    // already applies to the next node.
    while (_queue.Pop(bound, node) >= 0 && node) {
      if (node->element) {
        const GenericDistanceOper_Element_ref* r = node->element;
        // An element that meets several voxels is filed in several leaves and can be queued more
        // than once. The mark is set before the evaluation, so a repeat is skipped even when the
        // first attempt gave no distance.
        if (set->HasMarks()) {
          if (set->IsMarked(r->GetIndex())) continue;
          set->SetMarked(r->GetIndex());
        }
        ++ioEvaluations;
        std::unique_ptr<GenericDistanceOper_Distance> d(_engine.ElementToElementDistance(*iElement, *r));
        if (!d) continue;
        const long code = _engine.UpdateDistanceIfNeeded(iElement, *d);
        // The bound comes down only for a distance the subclass kept (neither 1 nor negative); a
        // rejected or failed record must not prune the elements still queued.
        if (code >= 0 && code != 1 && d->GetDistance() < bound) bound = d->GetDistance();
      } else {
        Expand(*node, *iElement, *set, bound);
      }
    }
    return KVX_S_OK;
  }

  Queue& GetQueue() { return _queue; }

 private:
  // Queues the children of a voxel that lie nearer than the bound. Elements of
  // a leaf are measured twice: a lower bound (key) and an upper bound; those
  // whose key exceeds the smallest upper bound cannot be the nearest, and the
  // bound itself comes down to that upper bound. The leaf's elements are read
  // through its clusters (nearest first), so that whole clusters beyond the
  // bounds are skipped.
  void Expand(const SearchNode& iNode, const GenericDistanceOper_Element& iElement,
              const GenericDistanceOper_DataSet_ref& iSet, double& ioBound) {
    const KVXPolyVoxelOctreeNode* voxel = iNode.voxel;
    if (!voxel) return;
    const KVXPolyVoxelOctreeNode* const* children = nullptr;
    if (voxel->GetChildren(children) >= 0) {
      // The child list ends at the first null or after 8 entries.
      for (int k = 0; k < 8 && children[k]; ++k) {
        const double key = _engine.ElementToBoxDistance(iElement, children[k]->GetBox());
        // The comparison is strict: a child whose lower bound equals the current bound is not
        // queued.
        if (ioBound > key) {
          SearchNode* child = _queue.New();
          child->key = key;
          child->voxel = children[k];
          _queue.Add(child);
        }
      }
      return;
    }
    const int size = iSet.SizeOfSet();
    double upper = std::numeric_limits<double>::infinity();
    _candidates.clear();
    // Shared by both ways of reading a leaf. With keys 1, 4, 9 and upper bounds 6, 5, 12, upper
    // falls to 6, then 5, and the third element is dropped because 9 exceeds 5. Candidates
    // accepted early may be overtaken by a later, smaller upper, hence the second test before
    // queueing.
    auto consider = [&](int j) {
      if (j < 0 || j >= size) return;
      const GenericDistanceOper_Element_ref* r = iSet.GetElementRef(j);
      if (!r || !r->GetBox()) return;
      const double key = _engine.ElementToBoxDistance(iElement, *r->GetBox());
      if (!(ioBound > key) || key > upper) return;
      const double high = _engine.ElementToElementUpperBound(iElement, *r);
      if (high < upper) upper = high;
      _candidates.push_back({key, nullptr, r});
    };
    const LeafClusters* clusters = _engine._clusters;
    const int id = voxel->GetId();
    if (clusters && id >= 0 && id < static_cast<int>(clusters->first.size())) {
      // Clusters in blocks of kClusterSize: the nearest block first, and in
      // each block the nearest cluster first, so that the upper bound comes
      // down at once and farther blocks and clusters are skipped whole.
      const int first = clusters->first[static_cast<std::size_t>(id)];
      const int last = clusters->last[static_cast<std::size_t>(id)];
      auto clusterKey = [&](int c) {
        return _engine.ElementToBoxDistance(iElement, clusters->clusters[static_cast<std::size_t>(c)].box);
      };
      auto visitCluster = [&](int c) {
        const LeafClusters::Cluster& cluster = clusters->clusters[static_cast<std::size_t>(c)];
        for (int k = cluster.begin; k < cluster.end; ++k) consider(clusters->elements[static_cast<std::size_t>(k)]);
      };
      // Visits the items [iBegin, iEnd) of keys iKey: the nearest one first, then those not beyond the bounds.
      auto visitNearestFirst = [&](int iBegin, int iEnd, auto&& iKey, auto&& iVisit) {
        // The buffer holds 64 keys. Callers must pass no more than that, since items past it would
        // be ignored: blocks come in rounds of 64 and clusters in groups of 8.
        double keys[kClusterSize * kClusterSize];
        const int n = std::min(iEnd - iBegin, kClusterSize * kClusterSize);
        int nearest = -1;
        for (int i = 0; i < n; ++i) {
          keys[i] = iKey(iBegin + i);
          if (nearest < 0 || keys[i] < keys[nearest]) nearest = i;
        }
        // When even the smallest key is beyond a bound, no other item of the range can pass, so
        // the whole range is dropped.
        if (nearest < 0 || !(ioBound > keys[nearest]) || keys[nearest] > upper) return;
        iVisit(iBegin + nearest);
        // upper is read afresh for each item, so what the earlier visits found can exclude the
        // items that follow.
        for (int i = 0; i < n; ++i)
          if (i != nearest && ioBound > keys[i] && !(keys[i] > upper)) iVisit(iBegin + i);
      };
      // Rounds up: 20 clusters give (20 + 7) / 8 = 3 blocks, covering 8, 8 and 4 clusters. This
      // must agree with the number of blocks BuildLeafClusters stored for the leaf.
      const int nbBlocks = (last - first + kClusterSize - 1) / kClusterSize;
      for (int b0 = 0; b0 < nbBlocks; b0 += kClusterSize * kClusterSize) {
        const int b1 = std::min(nbBlocks, b0 + kClusterSize * kClusterSize);
        visitNearestFirst(
            b0, b1,
            [&](int b) {
              const std::size_t block = static_cast<std::size_t>(clusters->firstBlock[static_cast<std::size_t>(id)] + b);
              return _engine.ElementToBoxDistance(iElement, clusters->blocks[block]);
            },
            [&](int b) {
              // Block b covers the clusters from first + 8b, cut off at last; in a leaf of 20
              // clusters, block 2 covers offsets 16 to 19.
              const int c0 = first + b * kClusterSize;
              visitNearestFirst(c0, std::min(last, c0 + kClusterSize), clusterKey, visitCluster);
            });
      }
    } else {
      // Without cluster data for this node, its elements are read directly in their stored order,
      // under the same tests.
      const int* elements = nullptr;
      int count = 0;
      if (voxel->GetElements(elements, count) < 0) return;
      for (int k = 0; k < count; ++k) consider(elements[k]);
    }
    // Keys equal to the upper bound stay: the nearest element may lie there.
    if (upper < std::numeric_limits<double>::infinity()) {
      // The pruning tests are strict, so the bound is set to the next double above upper. With
      // upper itself as the bound, an element whose key equals it would be lost, and so could the
      // answer.
      const double limit = std::nextafter(upper, std::numeric_limits<double>::infinity());
      if (limit < ioBound) ioBound = limit;
    }
    for (const SearchNode& c : _candidates) {
      // Filters the candidates again with the final bound, which reflects the smallest upper bound
      // of the whole leaf.
      if (!(ioBound > c.key)) continue;
      SearchNode* child = _queue.New();
      *child = c;
      _queue.Add(child);
    }
  }

  KVXPolyBodyDistanceGeneric& _engine;
  Queue _queue;
  std::vector<SearchNode> _candidates;
};

KVXPolyBodyDistanceGeneric::KVXPolyBodyDistanceGeneric(const KVXTolerance& iTolerance)
    : _tolerance(iTolerance.GetCheckedConfusionDistance()) {}

KVXPolyBodyDistanceGeneric::~KVXPolyBodyDistanceGeneric() {
  ReleaseDataSets();
  ReleaseVoxelTree();
}

// With this default, upper stays infinite in Expand: the leaf bound is not lowered and every
// candidate nearer than the current bound is queued.
double KVXPolyBodyDistanceGeneric::ElementToElementUpperBound(const GenericDistanceOper_Element&,
                                                              const GenericDistanceOper_Element_ref&) const {
  return std::numeric_limits<double>::infinity();
}

// Each level divides the count by 8 until at most 5 remain, and the result is held between 2 and
// 4. For 1000 elements: 125, 15.625, then 1.95, which gives depth 3.
int KVXPolyBodyDistanceGeneric::DepthForCount(int iCount) {
  double x = iCount * 0.125;
  int k = 1;
  while (x > 5.0) {
    x *= 0.125;
    ++k;
  }
  return k < 2 ? 2 : (k > 4 ? 4 : k);
}

// Two points inside the union cannot be farther apart than its diagonal. Boxes from (0,0,0) to
// (1,1,1) and from (2,0,0) to (3,1,1) give 9 + 1 + 1 = 11. An empty union gives 0.
double KVXPolyBodyDistanceGeneric::BoxBoxMaxDistance(const KVXMathBox& iBox1, const KVXMathBox& iBox2) {
  KVXMathBox u = iBox1;
  u.AddInside(iBox2);
  if (u.IsEmpty()) return 0.0;
  return u.GetDiagonal().SquareNorm();
}

KVXResult KVXPolyBodyDistanceGeneric::Initialize() {
  if (!_comparedSet || !_referenceSet) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyBodyDistanceGeneric::Initialize", [&]() -> KVXResult {
    KVXResult code = _comparedSet->Initialize();
    if (code < 0) return code;
    code = _referenceSet->Initialize();
    if (code < 0) return code;
    return Populate();
  });
}

KVXResult KVXPolyBodyDistanceGeneric::Populate() {
  if (!_comparedSet || !_referenceSet || _octree || _referenceSet->SizeOfSet() < 1) return KVX_E_FAIL;
  KVXMathBox box;
  const KVXResult boxCode = _referenceSet->GetBox(box);
  if (boxCode < 0) return boxCode;
  const int n = _referenceSet->SizeOfSet();
  // The member owns the octree from here on, so the early returns below leave it to
  // ReleaseVoxelTree. Its presence also makes a second Populate fail.
  _octree = new KVXPolyVoxelOctree(box, DepthForCount(n));
  const KVXPolyVoxelPartition& partition = *_octree->GetVoxelPartition();
  for (int i = 0; i < n; ++i) {
    if (!_referenceSet->GetElement(i)) return KVX_E_FAIL;
    std::unique_ptr<KVXPolyVoxelPartitionIterator> it(_referenceSet->NewVoxelIterator(i, partition));
    if (!it) return KVX_E_FAIL;
    // The octree stores the element's position in the set, not a pointer, so leaf contents are
    // resolved through GetElementRef later.
    _octree->AddElement(i, *it);
  }
  const KVXResult code = _octree->Finalize();
  // Clusters are built from the leaves' element lists, so they come after a successful Finalize.
  if (code >= 0) BuildLeafClusters();
  return code;
}

void KVXPolyBodyDistanceGeneric::BuildLeafClusters() {
  delete _clusters;
  _clusters = nullptr;
  if (!_octree || !_referenceSet) return;
  // Held locally until complete: if an allocation throws midway, the partial data is freed and
  // _clusters stays null.
  auto clusters = std::make_unique<LeafClusters>();
  const int nbNodes = _octree->GetNbNodes();
  clusters->first.assign(static_cast<std::size_t>(nbNodes), 0);
  clusters->last.assign(static_cast<std::size_t>(nbNodes), 0);
  clusters->firstBlock.assign(static_cast<std::size_t>(nbNodes), 0);
  std::vector<std::pair<std::uint32_t, int>> order;
  for (int id = 0; id < nbNodes; ++id) {
    const KVXPolyVoxelOctreeNode* node = _octree->GetNode(id);
    const int* elements = nullptr;
    int count = 0;
    // Gives every node an empty range first, so inner nodes, which are skipped just below, are
    // left with no clusters.
    clusters->first[static_cast<std::size_t>(id)] = clusters->last[static_cast<std::size_t>(id)] =
        static_cast<int>(clusters->clusters.size());
    if (!node || node->GetElements(elements, count) < 0) continue;
    // Neighbours in space become neighbours in the list: Morton order of the box centres in the leaf.
    const KVXMathBox& leaf = node->GetBox();
    order.clear();
    for (int k = 0; k < count; ++k) {
      const GenericDistanceOper_Element_ref* r = _referenceSet->GetElementRef(elements[k]);
      // Elements without a usable box get no cluster, so a search through the clusters does not
      // reach them.
      if (!r || !r->GetBox() || r->GetBox()->IsEmpty()) continue;
      const KVXMathPoint c = r->GetBox()->GetCenter();
      std::uint32_t q[3] = {0, 0, 0};
      for (int a = 0; a < 3; ++a) {
        const double lo = leaf.GetMin()[a], width = leaf.GetMax()[a] - lo;
        const double t = width > 0.0 ? (c[a] - lo) / width : 0.0;
        // Maps the centre to a cell from 0 to 1023 on each axis: halfway across the leaf, 0.5 *
        // 1023 = 511.5 becomes 511. The clamp is needed because an element that only partly
        // overlaps the leaf may have its centre outside it; a flat axis gives 0.
        q[a] = static_cast<std::uint32_t>(std::clamp(t, 0.0, 1.0) * 1023.0);
      }
      order.emplace_back(KVXPolyVoxelPartition::MortonCode(q[0], q[1], q[2]), elements[k]);
    }
    // Pairs compare by Morton code, then by element number, so equal codes still give a repeatable
    // order.
    std::sort(order.begin(), order.end());
    for (std::size_t k = 0; k < order.size(); k += kClusterSize) {
      // end is a placeholder until the cluster's elements are appended; a leaf of 20 elements
      // yields clusters of 8, 8 and 4.
      LeafClusters::Cluster cluster{KVXMathBox(), static_cast<int>(clusters->elements.size()), 0};
      for (std::size_t m = k; m < std::min(order.size(), k + kClusterSize); ++m) {
        clusters->elements.push_back(order[m].second);
        cluster.box.AddInside(*_referenceSet->GetElementRef(order[m].second)->GetBox());
      }
      cluster.end = static_cast<int>(clusters->elements.size());
      clusters->clusters.push_back(cluster);
    }
    clusters->last[static_cast<std::size_t>(id)] = static_cast<int>(clusters->clusters.size());
    clusters->firstBlock[static_cast<std::size_t>(id)] = static_cast<int>(clusters->blocks.size());
    // Steps from the leaf's own first cluster, so a block does not mix clusters of two leaves.
    // Expand relies on this when it turns a block number back into a cluster range.
    for (int c = clusters->first[static_cast<std::size_t>(id)]; c < clusters->last[static_cast<std::size_t>(id)];
         c += kClusterSize) {
      KVXMathBox block;
      for (int m = c; m < std::min(c + kClusterSize, clusters->last[static_cast<std::size_t>(id)]); ++m)
        block.AddInside(clusters->clusters[static_cast<std::size_t>(m)].box);
      clusters->blocks.push_back(block);
    }
  }
  _clusters = clusters.release();
}

KVXResult KVXPolyBodyDistanceGeneric::Run() {
  if (!_octree || !_comparedSet || !_referenceSet) return KVX_E_FAIL;
  // Restarted here so that the count covers a single Run, summed over all compared elements.
  _nbEvaluations = 0;
  return KVXPolyGuardedRun("KVXPolyBodyDistanceGeneric::Run", [&]() -> KVXResult {
    KVXMathBox box1, box2;
    KVXResult status = _comparedSet->GetBox(box1);
    if (status >= 0) status = _referenceSet->GetBox(box2);
    if (status < 0) return status;
    const KVXPolyVoxelOctreeNode* root = _octree->GetRoot();
    if (!root) return KVX_E_FAIL;
    Search search(*this);
    // Every compared element starts from this same bound; what one element's search lowered is not
    // carried to the next, whose nearest distance may be larger.
    const double bound0 = BoxBoxMaxDistance(box1, box2);
    const int count = _comparedSet->SizeOfSet();
    for (int i = 0; i < count && status >= 0; ++i) {
      const GenericDistanceOper_Element* element = _comparedSet->GetElement(i);
      // Marks left from the previous compared element would make this one skip reference elements
      // it has not evaluated.
      _referenceSet->UnmarkAll();
      if (element) {
        SearchNode* node = search.GetQueue().New();
        node->key = ElementToBoxDistance(*element, box2);
        node->voxel = root;
        search.GetQueue().Add(node);
      }
      // A null compared element queues nothing, but RunElement still returns KVX_E_FAIL for it,
      // which ends the loop.
      status = search.RunElement(element, bound0, _nbEvaluations);
      // The search can stop with nodes still queued; their keys were measured from this element
      // and mean nothing for the next.
      search.GetQueue().Clean();
    }
    return status;
  });
}

void KVXPolyBodyDistanceGeneric::Reboot() {
  ReleaseDataSets();
  ReleaseVoxelTree();
}

// CleanUp runs while each set is still a complete object, so a subclass override takes part, which
// it could not do from the base destructor. Nulling the pointers makes a repeated call harmless.
void KVXPolyBodyDistanceGeneric::ReleaseDataSets() {
  if (_comparedSet) _comparedSet->CleanUp();
  if (_referenceSet) _referenceSet->CleanUp();
  delete _comparedSet;
  delete _referenceSet;
  _comparedSet = nullptr;
  _referenceSet = nullptr;
}

// The clusters are indexed by this octree's node ids, so the two are dropped together; clusters
// kept beside a new octree would describe the wrong leaves.
void KVXPolyBodyDistanceGeneric::ReleaseVoxelTree() {
  delete _clusters;
  _clusters = nullptr;
  delete _octree;
  _octree = nullptr;
}
