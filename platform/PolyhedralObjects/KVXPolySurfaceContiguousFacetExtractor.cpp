#include "KVXPolySurfaceContiguousFacetExtractor.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "KVXIPolyMesh.h"

namespace {

// Links the triangle sides on each bar into a ring, in linear time: sides are
// bucketed by their smaller vertex (counting sort), and within a bucket a stamp
// per larger vertex finds the ring already started for that bar. The walk then
// goes triangle -> the ring of each of its sides -> every triangle on it,
// walking each ring once, so that a bar with many triangles costs its size
// rather than its square.
class BarRings {
 public:
  explicit BarRings(const KVXIPolyMesh& iMesh)
      : _maxT(std::max(iMesh.GetMaxTriangleIndex(), 0)), _tri(3u * static_cast<std::size_t>(_maxT), 0) {
    const int maxV = std::max(iMesh.GetMaxVertexIndex(), 0);
    const std::size_t nCorners = _tri.size();
    for (int t = 1; t <= _maxT; ++t) {
      int v[3];
      if (iMesh.GetTriangle(t, v) < 0) continue;
      // A triangle with a vertex outside the index range would make the
      // buckets overflow; it is kept as a component of its own.
      if (v[0] < 1 || v[0] > maxV || v[1] < 1 || v[1] > maxV || v[2] < 1 || v[2] > maxV) v[0] = v[1] = v[2] = -1;
      for (std::size_t k = 0; k < 3; ++k) _tri[3u * static_cast<std::size_t>(t - 1) + k] = v[k];
    }
    std::vector<int> start(static_cast<std::size_t>(maxV) + 2, 0);
    for (std::size_t base = 0; base < nCorners; base += 3)
      for (std::size_t k = 0; k < 3; ++k) {
        const int a = _tri[base + k], b = _tri[base + (k == 2 ? 0 : k + 1)];
        if (a > 0 && a != b) ++start[static_cast<std::size_t>(std::min(a, b)) + 1];
      }
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::unique_ptr<int[]> bucket(new int[static_cast<std::size_t>(start.back()) + 1]);
    for (std::size_t base = 0; base < nCorners; base += 3)
      for (std::size_t k = 0; k < 3; ++k) {
        const int a = _tri[base + k], b = _tri[base + (k == 2 ? 0 : k + 1)];
        if (a > 0 && a != b)
          bucket[static_cast<std::size_t>(start[static_cast<std::size_t>(std::min(a, b))]++)] =
              static_cast<int>(base + k);
      }
    // start[v] is now the end of v's bucket, i.e. the beginning of v + 1's.
    _ring.reset(new int[nCorners + 1]);
    std::vector<int> stamp(static_cast<std::size_t>(maxV) + 1, 0), tail(static_cast<std::size_t>(maxV) + 1, 0);
    int begin = 0;
    for (int lo = 1; lo <= maxV; ++lo) {
      const int end = start[static_cast<std::size_t>(lo)];
      for (int i = begin; i < end; ++i) {
        const int c = bucket[static_cast<std::size_t>(i)];
        const std::size_t uc = static_cast<std::size_t>(c);
        const std::size_t hi = static_cast<std::size_t>(std::max(_tri[uc], _tri[Next(uc)]));
        if (stamp[hi] != lo) {
          stamp[hi] = lo;
          _ring[uc] = c;
        } else {
          const std::size_t last = static_cast<std::size_t>(tail[hi]);
          _ring[uc] = _ring[last];
          _ring[last] = c;
        }
        tail[hi] = c;
      }
      begin = end;
    }
  }

  int MaxT() const { return _maxT; }
  bool IsLive(int t) const { return _tri[3u * static_cast<std::size_t>(t - 1)] != 0; }
  // False for a side that is on no bar (a triangle with a bad vertex).
  bool HasRing(std::size_t c) const {
    const int a = _tri[c];
    return a > 0 && a != _tri[Next(c)];
  }
  int RingNext(std::size_t c) const { return _ring[c]; }

 private:
  static std::size_t Next(std::size_t c) { return c % 3 == 2 ? c - 2 : c + 1; }
  int _maxT;
  std::vector<int> _tri;
  std::unique_ptr<int[]> _ring;
};

}  // namespace

KVXResult KVXPolySurfaceContiguousFacetExtractor::Run(const KVXIPolySurface& iSurface, Observer& ioObserver) {
  const KVXIPolyMesh* mesh = iSurface.CastToPolyMesh();
  if (!mesh) return KVX_E_INVALIDARG;
  try {
    const BarRings rings(*mesh);
    const int maxT = rings.MaxT();
    std::vector<unsigned char> seen(static_cast<std::size_t>(maxT) + 1, 0);
    std::vector<unsigned char> walked(3u * static_cast<std::size_t>(maxT), 0);
    std::unique_ptr<int[]> queue(new int[static_cast<std::size_t>(maxT) + 1]);
    for (int seed = 1; seed <= maxT; ++seed) {
      if (!rings.IsLive(seed) || seen[static_cast<std::size_t>(seed)]) continue;
      ioObserver.BeginComponent();
      std::size_t head = 0, size = 0;
      queue[size++] = seed;
      seen[static_cast<std::size_t>(seed)] = 1;
      while (head < size) {
        const int t = queue[head++];
        ioObserver.AddFacet(t);
        for (std::size_t k = 0; k < 3; ++k) {
          const std::size_t c = 3u * static_cast<std::size_t>(t - 1) + k;
          if (walked[c] || !rings.HasRing(c)) continue;
          std::size_t d = c;
          do {
            walked[d] = 1;
            const std::size_t u = d / 3 + 1;
            if (!seen[u]) {
              seen[u] = 1;
              queue[size++] = static_cast<int>(u);
            }
            d = static_cast<std::size_t>(rings.RingNext(d));
          } while (d != c);
        }
      }
      ioObserver.EndComponent();
    }
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}
