/*
 * Cuts a box into a regular grid of voxels, files integer elements under the voxels they touch,
 * and turns the filled voxels into a sparse octree. The partition maps between coordinates, voxel
 * indices and boxes; the two iterators use it to enumerate the voxels under a box or a triangle.
 * AddElement drains such an iterator into packed entries, and Finalize, which succeeds once, sorts
 * them and builds the nodes bottom up. Elements must therefore be added before Finalize.
 */
#include "KVXPolyVoxelOctree.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "KVXPolyTriangleBoxIntersector.h"

namespace {

// The x coordinate of a Morton code (shift the code right by 1 or 2 for y or z).
std::uint32_t Compact(std::uint32_t v) {
  // Keeps every third bit, then halves the gaps step by step until the ten bits are adjacent,
  // undoing the spread in MortonCode.
  v &= 0x09249249u;
  v = (v | (v >> 2)) & 0x030C30C3u;
  v = (v | (v >> 4)) & 0x0300F00Fu;
  v = (v | (v >> 8)) & 0x030000FFu;
  v = (v | (v >> 16)) & 0x3FFu;
  return v;
}

}  // namespace

// Interleaves the bits with x lowest, so dropping three bits gives the code of the enclosing block
// one level up. For (3, 1, 0) the code is 9 | 2 = 11, and 11 >> 3 = 1 is block (1, 0, 0). Only ten
// bits per axis survive, so coordinates above 1023 would collide.
std::uint32_t KVXPolyVoxelPartition::MortonCode(std::uint32_t iX, std::uint32_t iY, std::uint32_t iZ) {
  auto spread = [](std::uint32_t v) {
    v &= 0x3FFu;
    v = (v | (v << 16)) & 0x030000FFu;
    v = (v | (v << 8)) & 0x0300F00Fu;
    v = (v | (v << 4)) & 0x030C30C3u;
    v = (v | (v << 2)) & 0x09249249u;
    return v;
  };
  return spread(iX) | (spread(iY) << 1) | (spread(iZ) << 2);
}

// _n is computed from _depth, so _depth has to be declared before it in the class.
KVXPolyVoxelPartition::KVXPolyVoxelPartition(const KVXMathBox& iBox, int iDepth)
    : _box(iBox), _depth(std::clamp(iDepth, 0, kMaxDepth)), _n(1 << _depth) {
  for (int a = 0; a < 3; ++a) {
    _cuts[a].resize(static_cast<std::size_t>(_n) + 1);
    const double lo = iBox.IsEmpty() ? 0.0 : iBox.GetMin()[a];
    const double hi = iBox.IsEmpty() ? 0.0 : iBox.GetMax()[a];
    for (int k = 0; k <= _n; ++k) _cuts[a][k] = lo + (hi - lo) * (static_cast<double>(k) / _n);
    // Rounding in the interpolation could miss the bounds by a hair, so both end cuts are set
    // exactly.
    _cuts[a][0] = lo;
    _cuts[a][_n] = hi;
  }
}

// x varies fastest, then y, then z. With _n = 4, voxel 27 gives x = 3, y = 6 % 4 = 2 and z = 27 /
// 16 = 1.
void KVXPolyVoxelPartition::GetVoxelCoordinates(int iVoxel, int& oX, int& oY, int& oZ) const {
  oX = iVoxel % _n;
  oY = (iVoxel / _n) % _n;
  oZ = iVoxel / (_n * _n);
}

// A block spans 1 << iShift voxels per axis: shift 0 is one voxel, shift _depth the whole box.
// Corners are read from the shared cuts, so neighbouring boxes and parent blocks meet at identical
// coordinates.
KVXMathBox KVXPolyVoxelPartition::GetBlockBox(int iX, int iY, int iZ, int iShift) const {
  const int c[3] = {iX << iShift, iY << iShift, iZ << iShift};
  const int w = 1 << iShift;
  return KVXMathBox(KVXMathPoint(_cuts[0][c[0]], _cuts[1][c[1]], _cuts[2][c[2]]),
                    KVXMathPoint(_cuts[0][c[0] + w], _cuts[1][c[1] + w], _cuts[2][c[2] + w]));
}

KVXMathBox KVXPolyVoxelPartition::GetVoxelBox(int iVoxel) const {
  int x = 0, y = 0, z = 0;
  GetVoxelCoordinates(iVoxel, x, y, z);
  return GetBlockBox(x, y, z, 0);
}

int KVXPolyVoxelPartition::Cell(int iAxis, double iValue) const {
  const std::vector<double>& cuts = _cuts[iAxis];
  // The last cut not above the value, clamped to a voxel.
  const auto it = std::upper_bound(cuts.begin(), cuts.end(), iValue);
  // With cuts 0, 2, 4, 6, 8 the value 4 gives 2, while 8 gives 4 and is clamped to the last voxel,
  // 3.
  const int k = static_cast<int>(it - cuts.begin()) - 1;
  return std::clamp(k, 0, _n - 1);
}

bool KVXPolyVoxelPartition::GetVoxelRange(const KVXMathBox& iBox, int oLow[3], int oHigh[3]) const {
  if (iBox.IsEmpty() || _box.IsEmpty() || !iBox.GetMin().IsFinite() || !iBox.GetMax().IsFinite()) return false;
  for (int a = 0; a < 3; ++a) {
    if (iBox.GetMax()[a] < _cuts[a][0] || iBox.GetMin()[a] > _cuts[a][_n]) return false;
    // A value on a cut belongs to both voxels beside it.
    int low = Cell(a, iBox.GetMin()[a]);
    // Cell already picks the upper voxel for a value on a cut, so only the low end needs widening.
    // With cuts two apart from 0, the range 4 to 5 covers voxels 1 to 2.
    if (low > 0 && _cuts[a][low] == iBox.GetMin()[a]) --low;
    oLow[a] = low;
    oHigh[a] = Cell(a, iBox.GetMax()[a]);
  }
  return true;
}

int KVXPolyVoxelPartition::GetVoxelOfPoint(const KVXMathPoint& iPoint) const {
  return GetVoxel(Cell(0, iPoint.GetX()), Cell(1, iPoint.GetY()), Cell(2, iPoint.GetZ()));
}

KVXPolyVoxelPartitionIteratorBox::KVXPolyVoxelPartitionIteratorBox(const KVXPolyVoxelPartition& iPartition,
                                                                   const KVXMathBox& iBox)
    : _partition(iPartition) {
  if (!iPartition.GetVoxelRange(iBox, _low, _high)) {
    // A failed range may be partly written, so it is replaced by one whose high is below its low,
    // which Begin sees as finished.
    for (int a = 0; a < 3; ++a) {
      _low[a] = 0;
      _high[a] = -1;
    }
  }
}

void KVXPolyVoxelPartitionIteratorBox::Begin() {
  for (int a = 0; a < 3; ++a) _current[a] = _low[a];
  _end = _high[0] < _low[0] || _high[1] < _low[1] || _high[2] < _low[2];
}

int KVXPolyVoxelPartitionIteratorBox::Get() const {
  return _end ? -1 : _partition.GetVoxel(_current[0], _current[1], _current[2]);
}

KVXPolyVoxelPartitionIteratorBox& KVXPolyVoxelPartitionIteratorBox::operator++() {
  if (_end) return *this;
  // Counts like an odometer with x fastest; an axis that passes its high returns to its low and
  // carries into the next. A carry out of z ends the walk.
  for (int a = 0; a < 3; ++a) {
    if (++_current[a] <= _high[a]) return *this;
    _current[a] = _low[a];
  }
  _end = true;
  return *this;
}

KVXPolyVoxelPartitionIteratorTriangle::KVXPolyVoxelPartitionIteratorTriangle(const KVXPolyVoxelPartition& iPartition,
                                                                             const KVXMathPoint& iP1,
                                                                             const KVXMathPoint& iP2,
                                                                             const KVXMathPoint& iP3) {
  if (!iP1.IsFinite() || !iP2.IsFinite() || !iP3.IsFinite()) return;
  KVXMathBox box;
  box.AddInside(iP1);
  box.AddInside(iP2);
  box.AddInside(iP3);
  int low[3], high[3];
  if (!iPartition.GetVoxelRange(box, low, high)) return;
  // A triangle whose range is a single voxel needs no intersection test.
  const bool single = low[0] == high[0] && low[1] == high[1] && low[2] == high[2];
  for (int z = low[2]; z <= high[2]; ++z)
    for (int y = low[1]; y <= high[1]; ++y)
      for (int x = low[0]; x <= high[0]; ++x) {
        const int voxel = iPartition.GetVoxel(x, y, z);
        if (single || KVXPolyTriangleBoxIntersector::Intersects(iP1, iP2, iP3, iPartition.GetBlockBox(x, y, z, 0), 0.0))
          _voxels.push_back(voxel);
      }
  // If the test rejected every candidate, a triangle whose first point is in the box is still
  // filed under that point's voxel.
  if (_voxels.empty() && iPartition.GetBox().IsContaining(iP1)) _voxels.push_back(iPartition.GetVoxelOfPoint(iP1));
}

void KVXPolyVoxelPartitionIteratorTriangle::Begin() { _position = 0; }

KVXPolyVoxelOctree::KVXPolyVoxelOctree(const KVXMathBox& iBox, int iDepth) : _partition(iBox, iDepth) {}

KVXResult KVXPolyVoxelOctree::AddElement(int iElement, KVXPolyVoxelPartitionIterator& iVoxels) {
  // Refusing negative elements also keeps the packing below reversible, as the element fills the
  // low 32 bits unsigned.
  if (_finalized || iElement < 0) return KVX_E_FAIL;
  const int nbVoxels = _partition.GetNbVoxels();
  bool any = false;
  for (iVoxels.Begin(); !iVoxels.End(); ++iVoxels) {
    const int voxel = iVoxels.Get();
    // Finalize indexes its counters by voxel without checking, so out-of-range indices must stop
    // here.
    if (voxel < 0 || voxel >= nbVoxels) continue;
    _entries.push_back((static_cast<std::uint64_t>(voxel) << 32) | static_cast<std::uint32_t>(iElement));
    any = true;
  }
  return any ? KVX_S_OK : KVX_S_FALSE;
}

KVXResult KVXPolyVoxelOctree::Finalize() {
  if (_finalized) return KVX_E_FAIL;
  _finalized = true;
  const int depth = _partition.GetDepth();
  const int nbVoxels = _partition.GetNbVoxels();
  _nbEntries = _entries.size();

  // Counting sort of the entries by voxel, keeping the filing order inside a voxel.
  std::vector<int> start(static_cast<std::size_t>(nbVoxels) + 1, 0);
  // Counting one slot ahead makes the running sum leave voxel v at start[v] up to start[v + 1].
  // Entries in voxels 2, 0, 2 of a four-voxel count give 0, 1, 1, 3, 3.
  for (const std::uint64_t e : _entries) ++start[(e >> 32) + 1];
  for (int v = 0; v < nbVoxels; ++v) start[v + 1] += start[v];
  _elements.resize(_entries.size());
  {
    // The write cursors are a copy because start is still needed to delimit each leaf's slice.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (const std::uint64_t e : _entries) _elements[fill[e >> 32]++] = static_cast<int>(e & 0xFFFFFFFFu);
  }
  // Swapping with an empty vector releases the memory, which clear() would not.
  std::vector<std::uint64_t>().swap(_entries);

  // Non-empty leaves in Morton order; each level above groups runs of equal code >> 3.
  struct Pending {
    std::uint32_t code;
    int node;
  };
  std::vector<Pending> level;
  // Runs parallel to _nodes. Children are held as indices because growing _nodes can move the
  // nodes; -1 ends a list.
  std::vector<std::array<int, 8>> children;
  for (int v = 0; v < nbVoxels; ++v) {
    if (start[v + 1] == start[v]) continue;
    int x = 0, y = 0, z = 0;
    _partition.GetVoxelCoordinates(v, x, y, z);
    KVXPolyVoxelOctreeNode leaf;
    leaf._box = _partition.GetBlockBox(x, y, z, 0);
    // Points into _elements, which must not be resized from here on; the sort below only reorders
    // within the slice.
    leaf._elements = _elements.data() + start[v];
    leaf._count = start[v + 1] - start[v];
    // Filing order is kept unless it is not increasing.
    std::sort(_elements.begin() + start[v], _elements.begin() + start[v + 1]);
    leaf._level = depth;
    leaf._leaf = true;
    level.push_back({KVXPolyVoxelPartition::MortonCode(x, y, z), static_cast<int>(_nodes.size())});
    _nodes.push_back(leaf);
    children.push_back({-1, -1, -1, -1, -1, -1, -1, -1});
  }
  // With nothing filed, the tree is a lone root covering the whole box, without children.
  if (level.empty()) {
    KVXPolyVoxelOctreeNode root;
    root._box = _partition.GetBlockBox(0, 0, 0, depth);
    root._level = 0;
    root._id = 0;
    _nodes.push_back(root);
    _root = &_nodes.back();
    return KVX_S_OK;
  }
  // Leaves were made in voxel index order; sorting by code brings siblings next to each other,
  // which the grouping below relies on.
  std::sort(level.begin(), level.end(), [](const Pending& a, const Pending& b) { return a.code < b.code; });
  // At depth 0 this loop is skipped and the single leaf becomes the root.
  for (int l = depth - 1; l >= 0; --l) {
    std::vector<Pending> up;
    const int shift = depth - l;
    for (std::size_t i = 0; i < level.size();) {
      const std::uint32_t parentCode = level[i].code >> 3;
      KVXPolyVoxelOctreeNode inner;
      inner._box = _partition.GetBlockBox(static_cast<int>(Compact(parentCode)), static_cast<int>(Compact(parentCode >> 1)),
                                          static_cast<int>(Compact(parentCode >> 2)), shift);
      inner._level = l;
      inner._leaf = false;
      std::array<int, 8> kids = {-1, -1, -1, -1, -1, -1, -1, -1};
      int k = 0;
      // Codes are distinct within a level, so at most eight share a parent. Children are packed
      // from slot 0 in code order, so a slot number is not an octant number.
      for (; i < level.size() && (level[i].code >> 3) == parentCode; ++i) kids[k++] = level[i].node;
      up.push_back({parentCode, static_cast<int>(_nodes.size())});
      _nodes.push_back(inner);
      children.push_back(kids);
    }
    level.swap(up);
  }
  // The node array no longer grows: children become pointers.
  for (std::size_t n = 0; n < _nodes.size(); ++n) {
    _nodes[n]._id = static_cast<int>(n);
    for (int k = 0; k < 8 && children[n][k] >= 0; ++k) _nodes[n]._children[k] = &_nodes[children[n][k]];
  }
  // After the last pass one entry is left, since every code has been shifted down to 0.
  _root = &_nodes[level.front().node];
  return KVX_S_OK;
}
