/*
 * Rebuilds a mesh's connectivity by brute force from its vertex flags and triangle corners, then
 * compares the mesh's other answers with it. BuildTopology fills a Topology, which the check
 * functions and the statistics then only read. CheckMesh must build it first and in strict mode,
 * because the later checks index its arrays with vertex and triangle numbers already proved live.
 * Each check returns an empty string or a message, and the first message ends the run. The volume,
 * area and text helpers at the end skip the Topology and read the mesh directly.
 */
#include "KVXTestMeshChecker.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <numeric>
#include <sstream>
#include <vector>

#include "KVXTestRefPtr.h"

namespace kvxtest {

namespace {

// Accumulates one message; converts to the std::string the checker returns.
class Msg {
 public:
  // Returning Msg& lets a chain start on a temporary, and the string conversion below then turns
  // the whole chain into a return value. A bool prints as 0 or 1.
  template <class T>
  Msg& operator<<(const T& iValue) {
    _out << iValue;
    return *this;
  }
  operator std::string() const { return _out.str(); }

 private:
  std::ostringstream _out;
};

// Gives both directions of a bar the same key, with the smaller index in the upper 32 bits.
// BarKey(5, 3) and BarKey(3, 5) are both (3 << 32) | 5, so sorting by key orders bars by smaller,
// then larger vertex.
std::uint64_t BarKey(int iA, int iB) {
  if (iA > iB) std::swap(iA, iB);
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(iA)) << 32) | static_cast<std::uint32_t>(iB);
}
// KeyLow returns the smaller vertex index, which sits in the upper half of the key; KeyHigh
// returns the larger one from the lower half.
int KeyLow(std::uint64_t iKey) { return static_cast<int>(iKey >> 32); }
int KeyHigh(std::uint64_t iKey) { return static_cast<int>(iKey & 0xffffffffu); }

// Disjoint sets over the indices 0 to size - 1. An element that is its own parent is the root of
// its set, so counting roots counts sets, which is how ComputeStats uses it.
class UnionFind {
 public:
  explicit UnionFind(std::size_t iSize) { Reset(iSize); }
  // Puts every index back into a set of its own, whatever the earlier size or contents, so one
  // object can serve many calls.
  void Reset(std::size_t iSize) {
    _parent.resize(iSize);
    std::iota(_parent.begin(), _parent.end(), 0);
  }
  std::size_t Find(std::size_t i) {
    while (_parent[i] != i) {
      // Points i at its grandparent on the way up, which shortens the path for later calls without
      // changing which root is reached.
      _parent[i] = _parent[_parent[i]];
      i = _parent[i];
    }
    return i;
  }
  // Hangs the root of a under the root of b. When both are already in one set, the root is
  // assigned to itself and nothing changes.
  void Unite(std::size_t a, std::size_t b) { _parent[Find(a)] = Find(b); }

 private:
  std::vector<std::size_t> _parent;
};

// What follows from the triangle list alone.
struct Topology {
  // Highest indices, not counts: indices run from 1 and may have gaps. The arrays below keep slot
  // 0 unused and have one spare slot past the maximum.
  int maxV = 0, maxT = 0;
  std::vector<char> liveV, liveT;
  std::vector<std::array<int, 3>> tri;  // by triangle index; zeros for gaps
  // Triangles around each vertex, as offsets into vertexTriangles.
  std::vector<int> vertexStart, vertexTriangles;
  // One entry per triangle side, sorted by bar; forward when the side runs from
  // the smaller vertex index to the larger.
  struct Side {
    std::uint64_t key;
    int triangle;
    bool forward;
  };
  std::vector<Side> sides;
  // Offsets of the first side of each bar in sides, and the end.
  std::vector<std::size_t> barStart;

  // The closing offset in barStart is not a bar, hence the minus one. BuildTopology must have run,
  // since it adds that offset even for a mesh without triangles.
  int NbBars() const { return static_cast<int>(barStart.size()) - 1; }
  int Degree(int v) const { return vertexStart[v + 1] - vertexStart[v]; }
  // [first, last) of the bar's sides; first == last when it is no bar.
  std::pair<std::size_t, std::size_t> Bar(int iA, int iB) const {
    const std::uint64_t key = BarKey(iA, iB);
    // Relies on sides being sorted by key: the binary search finds the first side of the bar, and
    // the walk below covers the few that share its key.
    auto lo = std::lower_bound(sides.begin(), sides.end(), key, [](const Side& s, std::uint64_t k) { return s.key < k; });
    auto hi = lo;
    while (hi != sides.end() && hi->key == key) ++hi;
    return {static_cast<std::size_t>(lo - sides.begin()), static_cast<std::size_t>(hi - sides.begin())};
  }
  int BarCount(int iA, int iB) const {
    auto [lo, hi] = Bar(iA, iB);
    return static_cast<int>(hi - lo);
  }
  // The vertices joined to v by a bar, increasing.
  std::vector<int> Neighbours(int v) const {
    std::vector<int> out;
    for (int i = vertexStart[v]; i < vertexStart[v + 1]; ++i)
      for (int w : tri[vertexTriangles[i]])
        if (w != v) out.push_back(w);
    std::sort(out.begin(), out.end());
    // A neighbour across an interior bar is pushed once by each triangle on that bar, so repeats
    // must go. CheckVertices also binary searches the sorted result.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  // Takes the neighbour list from the caller, which already has it. A vertex without triangles has
  // no neighbours and so is not on the boundary.
  bool IsBoundaryVertex(int v, const std::vector<int>& iNeighbours) const {
    for (int w : iNeighbours)
      if (BarCount(v, w) == 1) return true;
    return false;
  }
  // Referenced, every bar manifold, triangles connected through the bars at v.
  bool IsManifoldVertex(int v) const {
    const int first = vertexStart[v], n = Degree(v);
    if (n == 0) return false;
    // Kept per thread so that the storage is reused from one vertex to the next; it must therefore
    // be cleared on each call.
    thread_local std::vector<std::pair<int, int>> spokes;  // (other vertex, local triangle)
    spokes.clear();
    for (int i = 0; i < n; ++i)
      for (int w : tri[vertexTriangles[first + i]])
        if (w != v) spokes.emplace_back(w, i);
    // Brings spokes with the same other vertex together, so each run in the loop below is one bar
    // at v and its length is the number of triangles on that bar.
    std::sort(spokes.begin(), spokes.end());
    thread_local UnionFind fans(0);
    fans.Reset(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < spokes.size();) {
      std::size_t j = i;
      while (j < spokes.size() && spokes[j].first == spokes[i].first) ++j;
      // Three or more triangles on one bar make it non-manifold, which settles the answer for v. A
      // run of one is a border bar and joins nothing.
      if (j - i > 2) return false;
      if (j - i == 2) fans.Unite(static_cast<std::size_t>(spokes[i].second), static_cast<std::size_t>(spokes[i + 1].second));
      i = j;
    }
    for (int i = 1; i < n; ++i)
      if (fans.Find(static_cast<std::size_t>(i)) != fans.Find(0)) return false;
    return true;
  }
};

// Fills the topology from IsVertex, IsTriangle and GetTriangle. With iStrict,
// returns the first fault of those answers; otherwise skips bad triangles.
std::string BuildTopology(const KVXIPolyMesh& iMesh, bool iStrict, Topology& oTopo) {
  Topology& t = oTopo;
  t.maxV = iMesh.GetMaxVertexIndex();
  t.maxT = iMesh.GetMaxTriangleIndex();
  // Bounds the indices before they size any array, so a nonsensical maximum gives a message
  // instead of a huge allocation. This return applies in both modes.
  constexpr int kLimit = 1 << 28;
  if (t.maxV < 0 || t.maxV > kLimit) return Msg() << "GetMaxVertexIndex is " << t.maxV;
  if (t.maxT < 0 || t.maxT > kLimit) return Msg() << "GetMaxTriangleIndex is " << t.maxT;
  // The two extra slots cover the unused index 0 and maxV + 1, which stays marked as not live.
  t.liveV.assign(static_cast<std::size_t>(t.maxV) + 2, 0);
  t.liveT.assign(static_cast<std::size_t>(t.maxT) + 2, 0);
  t.tri.assign(static_cast<std::size_t>(t.maxT) + 2, {0, 0, 0});
  for (int v = 1; v <= t.maxV; ++v) t.liveV[v] = iMesh.IsVertex(v) ? 1 : 0;
  for (int k = 1; k <= t.maxT; ++k) {
    if (!iMesh.IsTriangle(k)) continue;
    int c[3] = {0, 0, 0};
    const KVXResult r = iMesh.GetTriangle(k, c);
    std::string fault;
    if (KVXFailed(r))
      fault = Msg() << "triangle " << k << ": GetTriangle fails (" << r << ")";
    else
      for (int i = 0; i < 3 && fault.empty(); ++i) {
        // The range test must come before the liveV lookup, which would otherwise read outside the
        // array.
        if (c[i] < 1 || c[i] > t.maxV || !t.liveV[c[i]])
          fault = Msg() << "triangle " << k << " uses " << c[i] << ", which is not a vertex";
        else if (c[i] == c[(i + 1) % 3])
          fault = Msg() << "triangle " << k << " uses vertex " << c[i] << " twice";
      }
    if (!fault.empty()) {
      if (iStrict) return fault;
      // The triangle stays unmarked in liveT, so everything derived from liveT, including the
      // statistics, treats it as a gap.
      continue;
    }
    t.liveT[k] = 1;
    t.tri[k] = {c[0], c[1], c[2]};
  }
  // Counting sort, first step: the count for v goes into slot v + 1, so that the running sum below
  // leaves in slot v the number of entries belonging to smaller vertices. With counts 2, 3 and 1
  // for vertices 1 to 3, slots 1 to 4 end as 0, 2, 5, 6.
  t.vertexStart.assign(static_cast<std::size_t>(t.maxV) + 2, 0);
  for (int k = 1; k <= t.maxT; ++k)
    if (t.liveT[k])
      for (int v : t.tri[k]) ++t.vertexStart[v + 1];
  for (int v = 1; v <= t.maxV + 1; ++v) t.vertexStart[v] += t.vertexStart[v - 1];
  t.vertexTriangles.assign(static_cast<std::size_t>(t.vertexStart[t.maxV + 1]), 0);
  // Write positions, one per vertex, starting at each vertex's offset. They advance while filling,
  // so they must be a copy for vertexStart to stay intact.
  std::vector<int> fill(t.vertexStart.begin(), t.vertexStart.end());
  t.sides.clear();
  // Each triangle gives three corners and three sides, so the corner total is also the number of
  // sides.
  t.sides.reserve(static_cast<std::size_t>(t.vertexStart[t.maxV + 1]));
  for (int k = 1; k <= t.maxT; ++k) {
    if (!t.liveT[k]) continue;
    const auto& c = t.tri[k];
    for (int i = 0; i < 3; ++i) {
      t.vertexTriangles[fill[c[i]]++] = k;
      const int a = c[i], b = c[(i + 1) % 3];
      // A triangle with corners 4, 9, 6 gives side 4-9 forward, 6-9 backward (it runs 9 to 6) and
      // 4-6 backward (it runs 6 to 4).
      t.sides.push_back({BarKey(a, b), k, a < b});
    }
  }
  // Ordering by triangle within a bar makes each bar's triangle list increasing, which CheckBars
  // relies on when it compares lists.
  std::sort(t.sides.begin(), t.sides.end(),
            [](const Topology::Side& x, const Topology::Side& y) { return x.key != y.key ? x.key < y.key : x.triangle < y.triangle; });
  t.barStart.clear();
  for (std::size_t i = 0; i < t.sides.size(); ++i)
    if (i == 0 || t.sides[i].key != t.sides[i - 1].key) t.barStart.push_back(i);
  // Closing offset, so that bar i always spans barStart[i] to barStart[i + 1], the last one
  // included.
  t.barStart.push_back(t.sides.size());
  return "";
}

// For answers whose order is left to the mesh: both sides are compared sorted, so only the
// contents count, repeats included.
std::vector<int> Sorted(const KVXRawCollint& iList) {
  std::vector<int> out(iList.begin(), iList.end());
  std::sort(out.begin(), out.end());
  return out;
}

std::string Join(const std::vector<int>& iValues) {
  std::ostringstream out;
  out << "(";
  for (std::size_t i = 0; i < iValues.size(); ++i) out << (i ? ", " : "") << iValues[i];
  out << ")";
  return out.str();
}

// Visits an iterator and checks it gives each live index once.
std::string CheckIterator(const char* iName, KVXIPolySurfaceIndexIterator* iIterator, const std::vector<char>& iLive,
                          int iMax, int iCount) {
  RefPtr<KVXIPolySurfaceIndexIterator> it(iIterator);
  if (!it) return Msg() << iName << " is null";
  std::vector<char> seen(static_cast<std::size_t>(iMax) + 1, 0);
  int visits = 0;
  for (it->Begin(); !it->End(); ++*it) {
    const int i = it->Get();
    // Tested before seen is indexed, so an index outside the range ends the check rather than
    // reading past the array.
    if (i < 1 || i > iMax || !iLive[i]) return Msg() << iName << " gives " << i << ", which is not live";
    if (seen[i]) return Msg() << iName << " gives " << i << " twice";
    seen[i] = 1;
    if (++visits > iCount) break;
  }
  // Dead and repeated indices have already returned, so a difference here means that live indices
  // were left out.
  if (visits != iCount) return Msg() << iName << " gives " << visits << " indices, not " << iCount;
  return "";
}

std::string CheckCountsAndLists(const KVXIPolyMesh& m, const Topology& t) {
  // Just outside the range on both sides: indices start at 1, and maxV + 1 is the first one past
  // the end.
  for (int bad : {-1, 0, t.maxV + 1})
    if (m.IsVertex(bad)) return Msg() << "IsVertex(" << bad << ") is true, GetMaxVertexIndex is " << t.maxV;
  for (int bad : {-1, 0, t.maxT + 1}) {
    if (m.IsTriangle(bad)) return Msg() << "IsTriangle(" << bad << ") is true, GetMaxTriangleIndex is " << t.maxT;
    if (m.IsFacet(bad)) return Msg() << "IsFacet(" << bad << ") is true, GetMaxTriangleIndex is " << t.maxT;
  }
  const int nbV = static_cast<int>(std::count(t.liveV.begin(), t.liveV.end(), 1));
  const int nbT = static_cast<int>(std::count(t.liveT.begin(), t.liveT.end(), 1));
  if (m.GetNbVertices() != nbV) return Msg() << "GetNbVertices is " << m.GetNbVertices() << ", IsVertex counts " << nbV;
  if (m.GetNbTriangles() != nbT)
    return Msg() << "GetNbTriangles is " << m.GetNbTriangles() << ", IsTriangle counts " << nbT;
  // Here facets and triangles are the same thing, so the facet count, maximum index and flags must
  // match the triangle ones.
  if (m.GetNbFacets() != nbT) return Msg() << "GetNbFacets is " << m.GetNbFacets() << ", not " << nbT;
  if (m.GetMaxFacetIndex() != t.maxT)
    return Msg() << "GetMaxFacetIndex is " << m.GetMaxFacetIndex() << ", GetMaxTriangleIndex " << t.maxT;
  for (int k = 1; k <= t.maxT; ++k)
    if (m.IsFacet(k) != static_cast<bool>(t.liveT[k])) return Msg() << "IsFacet(" << k << ") differs from IsTriangle";

  KVXRawCollint list;
  list.Append(-7);  // the getters replace the list
  if (KVXFailed(m.GetVertices(list))) return "GetVertices fails";
  {
    std::vector<int> expected;
    for (int v = 1; v <= t.maxV; ++v)
      if (t.liveV[v]) expected.push_back(v);
    // Compared without sorting, because this getter must give increasing order. A leftover -7
    // would also show up here.
    if (std::vector<int>(list.begin(), list.end()) != expected) return "GetVertices is not the live vertices, increasing";
  }
  list.RemoveAll();
  list.Append(-7);
  if (KVXFailed(m.GetTriangles(list))) return "GetTriangles fails";
  {
    std::vector<int> expected;
    for (int k = 1; k <= t.maxT; ++k)
      if (t.liveT[k]) expected.push_back(k);
    if (std::vector<int>(list.begin(), list.end()) != expected) return "GetTriangles is not the live triangles, increasing";
  }
  std::string fault;
  if (!(fault = CheckIterator("GetVertexIterator", m.GetVertexIterator(), t.liveV, t.maxV, nbV)).empty()) return fault;
  if (!(fault = CheckIterator("GetFacetIterator", m.GetFacetIterator(), t.liveT, t.maxT, nbT)).empty()) return fault;
  if (!(fault = CheckIterator("GetTriangleIterator", m.GetTriangleIterator(), t.liveT, t.maxT, nbT)).empty())
    return fault;
  {
    RefPtr<KVXIPolyMeshTriangleVertexIterator> it(m.GetTriangleVertexIterator());
    if (!it) return "GetTriangleVertexIterator is null";
    int visits = 0;
    // The bound on visits ends the loop even if End never becomes true; visits is then nbT + 1 and
    // fails the count below.
    for (it->Begin(); !it->End() && visits <= nbT; ++*it, ++visits) {
      const int k = it->Get();
      if (k < 1 || k > t.maxT || !t.liveT[k]) return Msg() << "GetTriangleVertexIterator gives " << k << ", no triangle";
      int c[3] = {0, 0, 0};
      it->GetVertices(c);
      if (c[0] != t.tri[k][0] || c[1] != t.tri[k][1] || c[2] != t.tri[k][2])
        return Msg() << "GetTriangleVertexIterator gives triangle " << k << " other vertices than GetTriangle";
    }
    if (visits != nbT) return Msg() << "GetTriangleVertexIterator gives " << visits << " triangles, not " << nbT;
  }
  return "";
}

std::string CheckTrianglesAndPositions(const KVXIPolyMesh& m, const Topology& t) {
  KVXRawCollint list;
  for (int k = 1; k <= t.maxT; ++k) {
    if (!t.liveT[k]) continue;
    const auto& c = t.tri[k];
    // KVXRawCollint is indexed from 1, while the corner arrays are indexed from 0. The size is
    // tested first so that the element reads stay in range.
    if (KVXFailed(m.GetFacetVertices(k, list)) || list.Size() != 3 || list[1] != c[0] || list[2] != c[1] ||
        list[3] != c[2])
      return Msg() << "triangle " << k << ": GetFacetVertices differs from GetTriangle";
    // The two neighbour calls are only compared with each other here. CheckNeighbours later tests
    // GetTriangleNeighbors against the topology, and there an untouched -1 is rejected.
    int cv[3] = {0, 0, 0}, cn[3] = {-1, -1, -1}, n[3] = {-1, -1, -1};
    if (KVXFailed(m.GetTriangleAndNeighbors(k, cv, cn)) || KVXFailed(m.GetTriangleNeighbors(k, n)))
      return Msg() << "triangle " << k << ": GetTriangleAndNeighbors or GetTriangleNeighbors fails";
    for (int i = 0; i < 3; ++i) {
      if (cv[i] != c[i]) return Msg() << "triangle " << k << ": GetTriangleAndNeighbors gives other vertices";
      if (cn[i] != n[i]) return Msg() << "triangle " << k << ": GetTriangleAndNeighbors gives other neighbours";
      int a = 0, b = 0;
      // Side i joins corner i to the next corner. Comparing keys accepts the two ends in either
      // order.
      if (KVXFailed(m.GetBar(k, i, a, b)) || BarKey(a, b) != BarKey(c[i], c[(i + 1) % 3]) || a == b)
        return Msg() << "triangle " << k << ": GetBar(" << i << ") is " << a << "-" << b;
    }
    KVXMathPoint p[3];
    if (KVXFailed(m.GetTrianglePositions(k, p))) return Msg() << "triangle " << k << ": GetTrianglePositions fails";
    for (int i = 0; i < 3; ++i) {
      KVXMathPoint q;
      m.GetVertexPosition(c[i], q);
      // Bit for bit, so that a NaN coordinate read twice compares equal.
      if (std::memcmp(&p[i], &q, sizeof q) != 0) return Msg() << "triangle " << k << ": GetTrianglePositions differs from the vertex positions";
    }
  }
  int scratch[3] = {0, 0, 0};
  for (int bad : {0, t.maxT + 1})
    if (KVXSucceeded(m.GetTriangle(bad, scratch))) return Msg() << "GetTriangle(" << bad << ") succeeds";
  for (int k = 1; k <= t.maxT; ++k)
    if (!t.liveT[k]) {
      if (KVXSucceeded(m.GetTriangle(k, scratch))) return Msg() << "GetTriangle(" << k << ") succeeds on a gap";
      // One gap is enough for this test; a mesh without gaps passes through the loop untested.
      break;
    }

  // Grown from the live vertices, including those that no triangle uses, so the mesh's own box
  // must include them too.
  KVXMathBox box;
  for (int v = 1; v <= t.maxV; ++v) {
    if (!t.liveV[v]) continue;
    KVXMathPoint p;
    if (KVXFailed(m.GetVertexPosition(v, p))) return Msg() << "vertex " << v << ": GetVertexPosition fails";
    box.AddInside(p);
  }
  KVXMathPoint scratchPoint;
  for (int bad : {0, t.maxV + 1})
    if (KVXSucceeded(m.GetVertexPosition(bad, scratchPoint))) return Msg() << "GetVertexPosition(" << bad << ") succeeds";
  KVXMathBox reported;
  if (KVXFailed(m.GetBoundingBox(reported))) return "GetBoundingBox fails";
  // Emptiness is compared first, and the corners only for a box that has some. The corners must
  // match exactly, with no tolerance, since both come from the same coordinates.
  if (reported.IsEmpty() != box.IsEmpty() ||
      (!box.IsEmpty() && !(reported.GetMin() == box.GetMin() && reported.GetMax() == box.GetMax())))
    return "GetBoundingBox is not the box of the vertex positions";
  return "";
}

std::string CheckVertices(const KVXIPolyMesh& m, const Topology& t) {
  KVXRawCollint list;
  for (int v = 1; v <= t.maxV; ++v) {
    if (!t.liveV[v]) continue;
    const int degree = t.Degree(v);
    // A live vertex may have no triangles. It still goes through the checks below, with empty
    // lists expected and neither boundary nor manifold.
    if (m.IsVertexReferenced(v) != (degree > 0))
      return Msg() << "vertex " << v << ": IsVertexReferenced is " << !(degree > 0) << " with " << degree << " triangles";
    list.RemoveAll();
    list.Append(-7);
    if (KVXFailed(m.GetTrianglesAroundVertex(v, list))) return Msg() << "vertex " << v << ": GetTrianglesAroundVertex fails";
    std::vector<int> expected(t.vertexTriangles.begin() + t.vertexStart[v], t.vertexTriangles.begin() + t.vertexStart[v + 1]);
    std::sort(expected.begin(), expected.end());
    const std::vector<int> got = Sorted(list);
    if (got != expected)
      return Msg() << "vertex " << v << ": GetTrianglesAroundVertex gives " << Join(got) << ", expected " << Join(expected);
    list.RemoveAll();
    list.Append(-7);
    if (KVXFailed(m.GetVerticesAroundVertex(v, list))) return Msg() << "vertex " << v << ": GetVerticesAroundVertex fails";
    const std::vector<int> neighbours = t.Neighbours(v), gotNeighbours = Sorted(list);
    if (gotNeighbours != neighbours)
      return Msg() << "vertex " << v << ": GetVerticesAroundVertex gives " << Join(gotNeighbours) << ", expected "
                   << Join(neighbours);
    const bool boundary = t.IsBoundaryVertex(v, neighbours);
    if (m.IsBoundaryVertex(v) != boundary) return Msg() << "vertex " << v << ": IsBoundaryVertex is " << !boundary;
    const bool manifold = t.IsManifoldVertex(v);
    if (m.IsManifoldVertex(v) != manifold) return Msg() << "vertex " << v << ": IsManifoldVertex is " << !manifold;

    // A pair that is no bar: the next live vertices not joined to v.
    int probes = 0;
    for (int w = v + 1; w <= t.maxV && probes < 2; ++w) {
      if (!t.liveV[w] || std::binary_search(neighbours.begin(), neighbours.end(), w)) continue;
      ++probes;
      if (m.IsBar(v, w) || m.IsBar(w, v)) return Msg() << "IsBar(" << v << ", " << w << ") is true for no bar";
      if (m.GetNbTrianglesAroundBar(v, w) != 0)
        return Msg() << "GetNbTrianglesAroundBar(" << v << ", " << w << ") is not 0 for no bar";
      if (m.IsBoundaryBar(v, w) || m.IsManifoldBar(v, w))
        return Msg() << "IsBoundaryBar or IsManifoldBar(" << v << ", " << w << ") is true for no bar";
      if (KVXSucceeded(m.GetTrianglesAroundBar(v, w, list)))
        return Msg() << "GetTrianglesAroundBar(" << v << ", " << w << ") succeeds for no bar";
      int t1 = -1, t2 = -1;
      // Both failing and succeeding with two zeros are accepted. Starting from -1 means a success
      // that writes nothing is reported.
      if (KVXSucceeded(m.GetBarTriangles(v, w, t1, t2)) && (t1 != 0 || t2 != 0))
        return Msg() << "GetBarTriangles(" << v << ", " << w << ") gives " << t1 << ", " << t2 << " for no bar";
    }
  }
  return "";
}

bool Contains(const std::vector<int>& iList, int iValue) {
  return std::find(iList.begin(), iList.end(), iValue) != iList.end();
}

// GetBarTriangles(a, b) where forward run a->b and backward b->a.
std::string CheckBarTriangles(const KVXIPolyMesh& m, int a, int b, const std::vector<int>& forward,
                              const std::vector<int>& backward) {
  int t1 = -1, t2 = -1;
  if (KVXFailed(m.GetBarTriangles(a, b, t1, t2))) return Msg() << "GetBarTriangles(" << a << ", " << b << ") fails";
  const std::size_t count = forward.size() + backward.size();
  bool ok = false;
  if (count == 1)
    ok = forward.empty() ? (t1 == 0 && t2 == backward[0]) : (t1 == forward[0] && t2 == 0);
  else if (count == 2 && forward.size() == 1)
    ok = t1 == forward[0] && t2 == backward[0];
  else if (count == 2) {
    const std::vector<int>& both = forward.empty() ? backward : forward;
    // Both triangles run the same way, so direction cannot rank them and either order will do, but
    // both must be named.
    ok = (t1 == both[0] && t2 == both[1]) || (t1 == both[1] && t2 == both[0]);
  } else {
    // With three or more triangles, an answer must run the right way if one does; otherwise it may
    // be 0 or a triangle running the other way. For forward 4, 6, 9 and nothing backward, 6 and 0
    // pass, 6 and 9 pass, but 0 and 6 do not.
    auto acceptable = [&](int iAnswer, const std::vector<int>& iSameWay, const std::vector<int>& iOtherWay) {
      if (!iSameWay.empty()) return Contains(iSameWay, iAnswer);
      return iAnswer == 0 || Contains(iOtherWay, iAnswer);
    };
    // The answers must differ, so one triangle cannot stand for both directions.
    ok = acceptable(t1, forward, backward) && acceptable(t2, backward, forward) && (t1 != t2) && (t1 != 0 || t2 != 0);
  }
  if (!ok)
    return Msg() << "GetBarTriangles(" << a << ", " << b << ") gives " << t1 << ", " << t2 << "; triangles running "
                 << a << "->" << b << ": " << Join(forward) << ", running back: " << Join(backward);
  return "";
}

std::string CheckBars(const KVXIPolyMesh& m, const Topology& t) {
  KVXRawCollint list;
  std::vector<int> all, forward, backward;
  for (int bar = 0; bar < t.NbBars(); ++bar) {
    const std::size_t lo = t.barStart[bar], hi = t.barStart[bar + 1];
    const int a = KeyLow(t.sides[lo].key), b = KeyHigh(t.sides[lo].key);
    const int count = static_cast<int>(hi - lo);
    all.clear();
    forward.clear();
    backward.clear();
    for (std::size_t i = lo; i < hi; ++i) {
      all.push_back(t.sides[i].triangle);
      (t.sides[i].forward ? forward : backward).push_back(t.sides[i].triangle);
    }
    // Asks everything as a-b and then as b-a. All answers but GetBarTriangles must be the same
    // both ways.
    for (int order = 0; order < 2; ++order) {
      const int x = order ? b : a, y = order ? a : b;
      if (!m.IsBar(x, y)) return Msg() << "IsBar(" << x << ", " << y << ") is false";
      if (m.GetNbTrianglesAroundBar(x, y) != count)
        return Msg() << "GetNbTrianglesAroundBar(" << x << ", " << y << ") is " << m.GetNbTrianglesAroundBar(x, y)
                     << ", the bar has " << count;
      if (m.IsBoundaryBar(x, y) != (count == 1))
        return Msg() << "IsBoundaryBar(" << x << ", " << y << ") is " << !(count == 1) << " with " << count << " triangles";
      if (m.IsManifoldBar(x, y) != (count <= 2))
        return Msg() << "IsManifoldBar(" << x << ", " << y << ") is " << !(count <= 2) << " with " << count << " triangles";
      list.RemoveAll();
      list.Append(-7);
      if (KVXFailed(m.GetTrianglesAroundBar(x, y, list)))
        return Msg() << "GetTrianglesAroundBar(" << x << ", " << y << ") fails";
      if (Sorted(list) != all)
        return Msg() << "GetTrianglesAroundBar(" << x << ", " << y << ") gives " << Join(Sorted(list)) << ", expected "
                     << Join(all);
      // Seen from b to a, the backward triangles are the ones running forward, so the lists change
      // places with the vertices.
      const std::string fault =
          order ? CheckBarTriangles(m, x, y, backward, forward) : CheckBarTriangles(m, x, y, forward, backward);
      if (!fault.empty()) return fault;
    }
  }
  return "";
}

std::string CheckNeighbours(const KVXIPolyMesh& m, const Topology& t) {
  std::vector<int> others;
  for (int k = 1; k <= t.maxT; ++k) {
    if (!t.liveT[k]) continue;
    int n[3] = {-1, -1, -1};
    // The result is not tested here; if n keeps its -1 values, the comparison below fails, as -1
    // is neither 0 nor a triangle.
    m.GetTriangleNeighbors(k, n);
    const auto& c = t.tri[k];
    for (int i = 0; i < 3; ++i) {
      const int a = c[i], b = c[(i + 1) % 3];
      auto [lo, hi] = t.Bar(a, b);
      others.clear();
      for (std::size_t j = lo; j < hi; ++j)
        if (t.sides[j].triangle != k) others.push_back(t.sides[j].triangle);
      // On a bar with three or more triangles, any of the others is accepted as the neighbour; 0
      // is right only when the triangle is alone on the bar.
      const bool ok = others.empty() ? n[i] == 0 : Contains(others, n[i]);
      if (!ok)
        return Msg() << "triangle " << k << ": neighbour across side " << i << " (" << a << "-" << b << ") is " << n[i]
                     << ", the bar's other triangles are " << Join(others);
      if (n[i] == 0) continue;
      int x = 0, y = 0;
      if (KVXFailed(m.GetSharedBar(k, n[i], x, y)))
        return Msg() << "GetSharedBar(" << k << ", " << n[i] << ") fails for neighbours";
      // Two triangles can share more than one bar, so GetSharedBar may name any bar that belongs
      // to both, not just side i.
      auto isSide = [&](int iTriangle) {
        const auto& d = t.tri[iTriangle];
        for (int s = 0; s < 3; ++s)
          if (BarKey(d[s], d[(s + 1) % 3]) == BarKey(x, y) && x != y) return true;
        return false;
      };
      if (!isSide(k) || !isSide(n[i]))
        return Msg() << "GetSharedBar(" << k << ", " << n[i] << ") gives " << x << "-" << y << ", not a bar of both";
    }
  }
  return "";
}

}  // namespace

// Each stage runs only if the ones before it found nothing, so a later check may build on what an
// earlier one has established. A fault in the first stage can leave the topology half filled.
std::string CheckMesh(const KVXIPolyMesh& iMesh) {
  Topology topo;
  std::string fault = BuildTopology(iMesh, true, topo);
  if (fault.empty()) fault = CheckCountsAndLists(iMesh, topo);
  if (fault.empty()) fault = CheckTrianglesAndPositions(iMesh, topo);
  if (fault.empty()) fault = CheckVertices(iMesh, topo);
  if (fault.empty()) fault = CheckBars(iMesh, topo);
  if (fault.empty()) fault = CheckNeighbours(iMesh, topo);
  return fault;
}

MeshStats ComputeStats(const KVXIPolyMesh& iMesh) {
  MeshStats s;
  Topology t;
  // Not strict, so a mesh with bad triangles still gets figures for the rest. Only an unusable
  // index range gives up, with all figures zero.
  if (!BuildTopology(iMesh, false, t).empty()) return s;
  s.nbVertices = static_cast<int>(std::count(t.liveV.begin(), t.liveV.end(), 1));
  s.nbTriangles = static_cast<int>(std::count(t.liveT.begin(), t.liveT.end(), 1));
  s.nbBars = t.NbBars();
  // shells groups triangle indices and borders groups vertex indices; the extra element is the
  // unused index 0.
  UnionFind shells(static_cast<std::size_t>(t.maxT) + 1), borders(static_cast<std::size_t>(t.maxV) + 1);
  std::vector<char> onBorder(static_cast<std::size_t>(t.maxV) + 1, 0);
  for (int bar = 0; bar < t.NbBars(); ++bar) {
    const std::size_t lo = t.barStart[bar], hi = t.barStart[bar + 1];
    const std::size_t count = hi - lo;
    if (count == 1) {
      ++s.nbBoundaryBars;
      const int a = KeyLow(t.sides[lo].key), b = KeyHigh(t.sides[lo].key);
      // Joins the two ends of each border bar, so a hole's rim becomes one set. Two rims that meet
      // at a vertex count as one.
      borders.Unite(static_cast<std::size_t>(a), static_cast<std::size_t>(b));
      onBorder[a] = onBorder[b] = 1;
    } else if (count == 2 && t.sides[lo].forward == t.sides[lo + 1].forward) {
      ++s.nbMisorientedBars;
    } else if (count > 2) {
      ++s.nbNonManifoldBars;
    }
    // Joining each further triangle to the first one connects all of the bar's triangles,
    // non-manifold bars included.
    for (std::size_t i = lo + 1; i < hi; ++i)
      shells.Unite(static_cast<std::size_t>(t.sides[lo].triangle), static_cast<std::size_t>(t.sides[i].triangle));
  }
  for (int v = 1; v <= t.maxV; ++v) {
    if (!t.liveV[v] || t.Degree(v) == 0) continue;
    ++s.nbReferencedVertices;
    if (!t.IsManifoldVertex(v)) ++s.nbNonManifoldVertices;
    // Only border vertices are ever joined in borders, so the root of each border set is itself
    // marked and each set is counted exactly once.
    if (onBorder[v] && borders.Find(static_cast<std::size_t>(v)) == static_cast<std::size_t>(v)) ++s.nbBoundaryComponents;
  }
  // Each connected set of triangles has one root, so the roots among the live triangles give the
  // number of components.
  for (int k = 1; k <= t.maxT; ++k)
    if (t.liveT[k] && shells.Find(static_cast<std::size_t>(k)) == static_cast<std::size_t>(k)) ++s.nbComponents;
  return s;
}

namespace {
template <class F>
void ForEachTrianglePositions(const KVXIPolyMesh& iMesh, F&& iFunction) {
  const int maxT = iMesh.GetMaxTriangleIndex();
  for (int k = 1; k <= maxT; ++k) {
    KVXMathPoint p[3];
    if (iMesh.IsTriangle(k) && KVXSucceeded(iMesh.GetTrianglePositions(k, p))) iFunction(p);
  }
}
}  // namespace

// Adds the signed volume of the tetrahedron from the origin to each triangle. Corners (1,0,0),
// (0,1,0), (0,0,1) give b x c = (1,0,0), a dot product of 1 and a volume of 1/6. For an open mesh
// the sum depends on where the origin lies.
double SignedVolume(const KVXIPolyMesh& iMesh) {
  double volume = 0.0;
  ForEachTrianglePositions(iMesh, [&](const KVXMathPoint* p) {
    const KVXMathVector a(p[0].GetX(), p[0].GetY(), p[0].GetZ()), b(p[1].GetX(), p[1].GetY(), p[1].GetZ()),
        c(p[2].GetX(), p[2].GetY(), p[2].GetZ());
    volume += a.Dot(b.Cross(c)) / 6.0;
  });
  return volume;
}

double SignedVolume(const KVXIPolyMesh& iMesh, const KVXPolyGriddedPositionsConst& iPositions) {
  double volume = 0.0;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int v[3];
    if (!iMesh.IsTriangle(t) || KVXFailed(iMesh.GetTriangle(t, v))) continue;
    KVXMathVector corners[3];
    for (int k = 0; k < 3; ++k) {
      // Set to the origin afresh for each corner, so an unknown vertex does not inherit the
      // previous corner's position. With a corner at the origin the triple product is zero, and
      // the triangle adds nothing.
      KVXMathPoint p(0, 0, 0);
      iPositions.Get(v[k], p);
      corners[k] = KVXMathVector(p.GetX(), p.GetY(), p.GetZ());
    }
    volume += corners[0].Dot(corners[1].Cross(corners[2])) / 6.0;
  }
  return volume;
}

double SurfaceArea(const KVXIPolyMesh& iMesh) {
  double area = 0.0;
  // Half the length of the cross product of two edges: legs of 3 and 4 at a right angle give 12,
  // so an area of 6. Orientation does not matter, and a triangle with collinear corners adds 0.
  ForEachTrianglePositions(iMesh, [&](const KVXMathPoint* p) { area += 0.5 * ((p[1] - p[0]).Cross(p[2] - p[0])).Norm(); });
  return area;
}

std::string MeshText(const KVXIPolyMesh& iMesh) {
  std::string text;
  char line[160];
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    if (!iMesh.IsVertex(v) || KVXFailed(iMesh.GetVertexPosition(v, p))) continue;
    // %a writes the binary value without rounding, so positions that differ only in the last bit
    // give different text. Writing the index as well makes a renumbered mesh differ from the
    // original.
    std::snprintf(line, sizeof line, "v %d %a %a %a\n", v, p.GetX(), p.GetY(), p.GetZ());
    text += line;
  }
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int w[3] = {0, 0, 0};
    if (!iMesh.IsTriangle(t) || KVXFailed(iMesh.GetTriangle(t, w))) continue;
    std::snprintf(line, sizeof line, "t %d %d %d %d\n", t, w[0], w[1], w[2]);
    text += line;
  }
  return text;
}

}  // namespace kvxtest
