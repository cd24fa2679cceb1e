#include "KVXPolySurfaceContiguousFacetExtractor.h"

#include <new>
#include <vector>

#include "KVXIPolyMesh.h"

namespace {

// Every bar of the mesh becomes a group of the triangle sides on it, found in
// linear time: sides are bucketed by their smaller vertex (counting sort), and
// within a bucket a stamp per larger vertex gathers the sides on one bar. The
// walk then goes triangle -> its three bar groups -> every triangle of each
// group, expanding each group once, so that a bar with many triangles costs
// its size rather than its square.
class BarGroups {
 public:
  explicit BarGroups(const KVXIPolyMesh& iMesh) {
    const int maxT = iMesh.GetMaxTriangleIndex(), maxV = iMesh.GetMaxVertexIndex();
    const std::size_t nCorners = 3u * static_cast<std::size_t>(maxT);
    _live.assign(static_cast<std::size_t>(maxT) + 1, 0);
    std::vector<int> lo(nCorners, 0), hi(nCorners, 0);
    std::vector<int> bucketStart(static_cast<std::size_t>(maxV) + 2, 0);
    for (int t = 1; t <= maxT; ++t) {
      int v[3];
      if (iMesh.GetTriangle(t, v) < 0) continue;
      _live[static_cast<std::size_t>(t)] = 1;
      for (int k = 0; k < 3; ++k) {
        const int a = v[k], b = v[(k + 1) % 3];
        if (a < 1 || a > maxV || b < 1 || b > maxV) continue;
        const std::size_t c = 3u * static_cast<std::size_t>(t - 1) + static_cast<std::size_t>(k);
        lo[c] = a < b ? a : b;
        hi[c] = a < b ? b : a;
        ++bucketStart[static_cast<std::size_t>(lo[c]) + 1];
      }
    }
    for (std::size_t i = 1; i < bucketStart.size(); ++i) bucketStart[i] += bucketStart[i - 1];
    std::vector<int> bucket(static_cast<std::size_t>(bucketStart.back()));
    {
      std::vector<int> fill(bucketStart.begin(), bucketStart.end() - 1);
      for (std::size_t c = 0; c < nCorners; ++c)
        if (lo[c]) bucket[static_cast<std::size_t>(fill[static_cast<std::size_t>(lo[c])]++)] = static_cast<int>(c);
    }
    _groupOfCorner.assign(nCorners, -1);
    std::vector<int> stamp(static_cast<std::size_t>(maxV) + 1, 0), groupOfHi(static_cast<std::size_t>(maxV) + 1, 0);
    int nbGroups = 0;
    for (int a = 1; a <= maxV; ++a) {
      for (int i = bucketStart[static_cast<std::size_t>(a)]; i < bucketStart[static_cast<std::size_t>(a) + 1]; ++i) {
        const int c = bucket[static_cast<std::size_t>(i)];
        const std::size_t b = static_cast<std::size_t>(hi[static_cast<std::size_t>(c)]);
        if (stamp[b] != a) {
          stamp[b] = a;
          groupOfHi[b] = nbGroups++;
        }
        _groupOfCorner[static_cast<std::size_t>(c)] = groupOfHi[b];
      }
    }
    // Members of each group, in increasing triangle order.
    _groupStart.assign(static_cast<std::size_t>(nbGroups) + 1, 0);
    for (int g : _groupOfCorner)
      if (g >= 0) ++_groupStart[static_cast<std::size_t>(g) + 1];
    for (std::size_t i = 1; i < _groupStart.size(); ++i) _groupStart[i] += _groupStart[i - 1];
    _members.resize(static_cast<std::size_t>(_groupStart.back()));
    std::vector<int> fill(_groupStart.begin(), _groupStart.end() - 1);
    for (std::size_t c = 0; c < nCorners; ++c) {
      const int g = _groupOfCorner[c];
      if (g >= 0) _members[static_cast<std::size_t>(fill[static_cast<std::size_t>(g)]++)] = static_cast<int>(c / 3 + 1);
    }
  }

  int MaxT() const { return static_cast<int>(_live.size()) - 1; }
  bool IsLive(int t) const { return _live[static_cast<std::size_t>(t)] != 0; }
  int NbGroups() const { return static_cast<int>(_groupStart.size()) - 1; }
  int GroupOfSide(int t, int k) const { return _groupOfCorner[3u * static_cast<std::size_t>(t - 1) + static_cast<std::size_t>(k)]; }
  const int* MembersBegin(int g) const { return _members.data() + _groupStart[static_cast<std::size_t>(g)]; }
  const int* MembersEnd(int g) const { return _members.data() + _groupStart[static_cast<std::size_t>(g) + 1]; }

 private:
  std::vector<unsigned char> _live;
  std::vector<int> _groupOfCorner;
  std::vector<int> _groupStart;
  std::vector<int> _members;
};

}  // namespace

KVXResult KVXPolySurfaceContiguousFacetExtractor::Run(const KVXIPolySurface& iSurface, Observer& ioObserver) {
  const KVXIPolyMesh* mesh = iSurface.CastToPolyMesh();
  if (!mesh) return KVX_E_INVALIDARG;
  try {
    const BarGroups groups(*mesh);
    const int maxT = groups.MaxT();
    std::vector<unsigned char> seen(static_cast<std::size_t>(maxT) + 1, 0);
    std::vector<unsigned char> groupDone(static_cast<std::size_t>(groups.NbGroups()), 0);
    std::vector<int> queue;
    queue.reserve(static_cast<std::size_t>(maxT));
    for (int seed = 1; seed <= maxT; ++seed) {
      if (!groups.IsLive(seed) || seen[static_cast<std::size_t>(seed)]) continue;
      ioObserver.BeginComponent();
      queue.clear();
      queue.push_back(seed);
      seen[static_cast<std::size_t>(seed)] = 1;
      for (std::size_t head = 0; head < queue.size(); ++head) {
        const int t = queue[head];
        ioObserver.AddFacet(t);
        for (int k = 0; k < 3; ++k) {
          const int g = groups.GroupOfSide(t, k);
          if (g < 0 || groupDone[static_cast<std::size_t>(g)]) continue;
          groupDone[static_cast<std::size_t>(g)] = 1;
          for (const int* m = groups.MembersBegin(g); m != groups.MembersEnd(g); ++m) {
            if (seen[static_cast<std::size_t>(*m)]) continue;
            seen[static_cast<std::size_t>(*m)] = 1;
            queue.push_back(*m);
          }
        }
      }
      ioObserver.EndComponent();
    }
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}
