/*
 * Stores a triangle mesh in flat arrays, with vertices and triangles numbered from 1 and three
 * consecutive corners per triangle. Each vertex has a linked list of its corners in increasing
 * order, and queries such as the triangles on a bar or around a vertex walk these lists. Edits
 * that add elements make room first, then change arrays and lists, and tell the registered
 * observers. Edits such as RemoveVertex and MergeVertices test their elements again after a
 * notification, since an observer may have changed them. Iterators and layers are counted objects
 * that hold a reference on the mesh.
 */
#include "KVXPolyMeshImpl.h"

#include <algorithm>
#include <climits>
#include <new>
#include <numeric>
#include <string>

#include "KVXPolyAttribute.h"

namespace {

// Ends a corner list and marks an empty one. Corner 0 is a real corner, so 0 could not serve.
constexpr int kNoCorner = -1;
// Neighbouring positions inside a triangle: after position 2 comes 0, and before position 0 comes
// 2.
constexpr int kNextInTriangle[3] = {1, 2, 0};
constexpr int kPrevInTriangle[3] = {2, 0, 1};

// Corner indices are ints: the triangle count must keep 3 * count representable.
constexpr int kMaxTriangles = INT_MAX / 3 - 1;

// Corners 0, 1 and 2 belong to triangle 1; corner 7 belongs to triangle 3, since 7 / 3 is 2.
inline int TriangleOfCorner(int iCorner) { return iCorner / 3 + 1; }

// Room for iExtra more elements with geometric growth, so that the pushes of an
// edit that follow cannot throw halfway through it.
template <class T>
void Grow(std::vector<T>& ioVector, std::size_t iExtra) {
  // Doubling keeps repeated single pushes cheap on average: a full vector of 100 grows to 200 when
  // one more is needed, not to 101.
  const std::size_t need = ioVector.size() + iExtra;
  if (need > ioVector.capacity()) ioVector.reserve(std::max(need, 2 * ioVector.capacity()));
}

// Room for iCount pushes of iEach elements, grown to the capacity that many
// Grow(ioVector, iEach) calls, one before each push, would leave.
template <class T>
void GrowAsPushesWould(std::vector<T>& ioVector, std::size_t iCount, std::size_t iEach) {
  // The growth is played through on two numbers, so the vector itself is reallocated once at most.
  // From size 3 and capacity 4 with five pushes of one, the end is 8: one push fits, the next
  // doubles the capacity to 8, and 8 is reserved.
  std::size_t size = ioVector.size(), capacity = ioVector.capacity();
  const std::size_t end = size + iCount * iEach;
  while (end > capacity) {
    // The first push that finds no room starts at size + j iEach.
    const std::size_t j = capacity >= size + iEach ? (capacity - size - iEach) / iEach + 1 : 0;
    size += j * iEach;
    capacity = std::max(size + iEach, 2 * capacity);
  }
  if (capacity > ioVector.capacity()) ioVector.reserve(capacity);
}

// Union-find over a few hundred entries at most in practice; path halving keeps
// it flat without recursion.
int FindRoot(std::vector<int>& ioParent, int i) {
  // Each step points an entry at its grandparent before moving there, which shortens the path for
  // later searches. If 1 points to 2 and 2 to the root 3, a search from 1 leaves 1 pointing
  // straight at 3.
  while (ioParent[static_cast<std::size_t>(i)] != i) {
    ioParent[static_cast<std::size_t>(i)] = ioParent[static_cast<std::size_t>(ioParent[static_cast<std::size_t>(i)])];
    i = ioParent[static_cast<std::size_t>(i)];
  }
  return i;
}

// Averages the vectors of two vertices and scales the result to unit length, because the mean of
// two different unit vectors is shorter than one. The output may lie in the same array as the
// input, since both vectors are read before anything is written.
void AverageUnit(const std::vector<double>& iData, int iA, int iB, double oXYZ[3]) {
  const std::size_t a = 3u * static_cast<std::size_t>(iA - 1), b = 3u * static_cast<std::size_t>(iB - 1);
  KVXMathVector v(0.5 * (iData[a] + iData[b]), 0.5 * (iData[a + 1] + iData[b + 1]), 0.5 * (iData[a + 2] + iData[b + 2]));
  v.Normalize();
  v.GetCoord(oXYZ[0], oXYZ[1], oXYZ[2]);
}

}  // namespace

// Holds the mesh's data and the list edits from which the public methods are built. The edits do
// not check their arguments, so callers test with IsV, IsT or ValidBar first. Removing an element
// leaves its slot as a gap, so the other indices stay valid until Compact, Build or Clear.
struct KVXPolyMeshImpl::Storage {
  // Vertex v (from 1) lives at position v - 1 of the per-vertex arrays.
  std::vector<double> pos;
  // 1 for a live vertex, 0 for a removed one. A removed vertex keeps its position and layer values
  // in the arrays, but the getters that test IsV no longer return them.
  std::vector<unsigned char> alive;
  // Head of each vertex's corner list, which is the smallest corner on the vertex, or kNoCorner
  // when no triangle uses it.
  std::vector<int> first;
  // Last corner of each list: new triangles have the largest corners, so adding
  // one appends in constant time even on a vertex of huge valence.
  std::vector<int> last;
  // Corner c = 3 * (t - 1) + k; a removed triangle has 0 at its three corners.
  std::vector<int> tv;
  // One entry per triangle index, gaps included, so its size is also the maximum triangle index.
  std::vector<int> tag;
  // Successor of each corner in its vertex's list, parallel to tv; kNoCorner at the end of a list
  // and for the corners of removed triangles.
  std::vector<int> next;
  // Live elements only, while the array sizes count gaps too: removing one of 5 vertices leaves a
  // count of 4 and a maximum index of 5.
  int nbVertices = 0;
  int nbTriangles = 0;

  // Texture coordinates are (u, v, w) per vertex; w is 0 unless written.
  std::vector<double> normals, texcoords, tangents, binormals;
  // The flags are needed because an empty array proves nothing: on a mesh without vertices a
  // present layer has an empty array as well.
  bool hasNormals = false, hasTexcoords = false, hasTangents = false, hasBinormals = false;
  // Name, and accumulated scale, of the texture-coordinate layer.
  std::string texcoordName;
  // Only stored and handed back here; no coordinate is multiplied by it.
  double texcoordScale = 1.0;

  // Unregistering during a notification leaves a null slot so the running loop
  // keeps its positions; the holes are closed when the outermost loop ends.
  mutable std::vector<KVXIPolySurfaceObserver*> observers;
  // Number of Notify loops now running. It exceeds 1 when an observer edits the mesh while being
  // told of another edit.
  mutable int notifyDepth = 0;
  mutable bool observerHoles = false;

  int MaxV() const { return static_cast<int>(alive.size()); }
  int MaxT() const { return static_cast<int>(tag.size()); }
  // The range is tested before the array is read, so any int may be passed, 0 and negative values
  // included.
  bool IsV(int v) const { return v >= 1 && v <= MaxV() && alive[static_cast<std::size_t>(v - 1)]; }
  // The first corner alone decides: a live triangle has vertex indices of at least 1 at all its
  // corners.
  bool IsT(int t) const { return t >= 1 && t <= MaxT() && tv[3u * static_cast<std::size_t>(t - 1)] != 0; }
  int& First(int v) { return first[static_cast<std::size_t>(v - 1)]; }
  int First(int v) const { return first[static_cast<std::size_t>(v - 1)]; }
  int Next(int c) const { return next[static_cast<std::size_t>(c)]; }
  int Corner(int c) const { return tv[static_cast<std::size_t>(c)]; }

  // Keeps each vertex's corner list sorted by corner index, so "the first
  // triangle found" is always the smallest index, whatever the edit history.
  // iAfter, when given, is a corner of v's list smaller than c: the walk starts
  // there (edits that insert several increasing corners stay linear).
  void LinkSorted(int c, int v, int iAfter = kNoCorner) {
    const std::size_t iv = static_cast<std::size_t>(v - 1);
    int& tail = last[iv];
    // An empty list, or a corner beyond the tail, needs no walk: corner 10 goes straight after 8
    // in the list 3, 8.
    if (tail == kNoCorner || tail < c) {
      next[static_cast<std::size_t>(c)] = kNoCorner;
      if (tail == kNoCorner)
        first[iv] = c;
      else
        next[static_cast<std::size_t>(tail)] = c;
      tail = c;
      return;
    }
    // The hint counts only if it lies before c and still belongs to v; otherwise the walk starts
    // at the head. With the list 2, 9, 14 and hint 9, corner 12 is placed after a single look at
    // 14.
    int* link = iAfter != kNoCorner && iAfter < c && tv[static_cast<std::size_t>(iAfter)] == v
                    ? &next[static_cast<std::size_t>(iAfter)]
                    : &first[iv];
    while (*link != kNoCorner && *link < c) link = &next[static_cast<std::size_t>(*link)];
    // The tail needs no update here, because c is smaller than it and so cannot become the last
    // corner.
    next[static_cast<std::size_t>(c)] = *link;
    *link = c;
  }
  // Takes c out of v's list by a walk from the head, so the cost depends on how far down the list
  // c stands. The entry of c in tv is left alone; callers overwrite or zero it themselves.
  void Unlink(int c, int v) {
    const std::size_t iv = static_cast<std::size_t>(v - 1);
    int prev = kNoCorner;
    int* link = &first[iv];
    while (*link != kNoCorner && *link != c) {
      prev = *link;
      link = &next[static_cast<std::size_t>(*link)];
    }
    // A corner that is not in this list changes nothing.
    if (*link != c) return;
    const int after = next[static_cast<std::size_t>(c)];
    *link = after;
    // The tail is the one corner without a successor: only then can c be
    // last[iv], so the per-vertex tail array is read for the tail alone (an
    // edit that unlinks corners of scattered vertices, as a merge's removed
    // triangles do, would otherwise load a cold entry of it per corner).
    if (after == kNoCorner && last[iv] == c) last[iv] = prev;
    next[static_cast<std::size_t>(c)] = kNoCorner;
  }
  // Moves corner c from its present vertex to v. The old vertex is read from tv to find the list
  // to leave, so tv must not be changed before the unlinking. Observers are not told here; that is
  // up to the caller.
  void ChangeCorner(int c, int v, int iAfter = kNoCorner) {
    const int old = tv[static_cast<std::size_t>(c)];
    if (old == v) return;
    Unlink(c, old);
    tv[static_cast<std::size_t>(c)] = v;
    LinkSorted(c, v, iAfter);
  }

  // f(triangle, runsAtoB) for every triangle on the bar, in increasing order;
  // f returns false to stop.
  template <class F>
  void ForEachOnBar(int a, int b, F&& f) const {
    // Only a's list is walked, so the cost follows the number of triangles on a. In triangle (5,
    // 7, 9) the bar (7, 5) is found at the corner on 7, whose previous vertex is 5, and is
    // reported with false. f must not change a's list, because the link to the next corner is read
    // after f returns.
    for (int c = First(a); c != kNoCorner; c = Next(c)) {
      const int k = c % 3, base = c - k;
      if (Corner(base + kNextInTriangle[k]) == b) {
        if (!f(TriangleOfCorner(c), true)) return;
      } else if (Corner(base + kPrevInTriangle[k]) == b) {
        if (!f(TriangleOfCorner(c), false)) return;
      }
    }
  }
  // MergeVertices(k, r) on a mesh nobody observes, its lists in one pass
  // each: r's list sorted out in one walk (the corners of triangles on the
  // bar, and the others, which move to k, both in increasing order), the bar's
  // triangles unlinked from their third vertices' lists, and k's list written
  // once as the merge of its surviving corners with the moved ones. The mesh
  // ends exactly as the corner-by-corner edits leave it: every list sorted,
  // its tail in last, a removed triangle's corners 0 and without successor.
  // False, without an edit, when r has more corners than the stack holds.
  bool MergeUnobserved(int k, int r) {
    constexpr int kMost = 32;
    // A bar triangle's corners on k and on its third vertex are known from
    // the walk of r's list (the one of r's two neighbours in the triangle that
    // is not k is the third), so the edits below neither scan the triangle
    // again nor read the vertex of each corner of k's list.
    int moved[kMost], deadOnK[kMost], deadThird[kMost], deadBase[kMost];
    int nbMoved = 0, nbDead = 0;
    for (int c = First(r); c != kNoCorner; c = Next(c)) {
      // The test is made on meeting one corner too many: a list of exactly 32 corners still
      // passes, the 33rd gives up.
      if (nbMoved + nbDead == kMost) return false;
      // Corners are never negative: the unsigned remainder needs no sign fix.
      const int j = static_cast<int>(static_cast<unsigned>(c) % 3u), base = c - j;
      const int after = base + kNextInTriangle[j], before = base + kPrevInTriangle[j];
      if (Corner(after) == k) {
        deadOnK[nbDead] = after;
        deadBase[nbDead] = base;
        deadThird[nbDead++] = before;
      } else if (Corner(before) == k) {
        deadOnK[nbDead] = before;
        deadBase[nbDead] = base;
        deadThird[nbDead++] = after;
      } else {
        moved[nbMoved++] = c;
      }
    }
    // The bar's triangles leave their third vertices' lists and are zeroed.
    // Each has r and k once, so each is met once in r's list, and their
    // corners on k come in increasing order as their triangles do.
    for (int i = 0; i < nbDead; ++i) {
      const int third = deadThird[i];
      // This has to come before the corners are zeroed, since Corner(third) names the list to
      // leave. The corners on r and k are not unlinked one by one, because r's list is emptied and
      // k's is rewritten below.
      Unlink(third, Corner(third));
      const int base = deadBase[i];
      for (int j = 0; j < 3; ++j) tv[static_cast<std::size_t>(base + j)] = 0;
      --nbTriangles;
    }
    // k's list rewritten up to its last change: once every moved corner is
    // placed and every removed corner passed, the rest of the list, and its
    // tail, stay as they are.
    int* link = &First(k);
    // Last corner linked so far; it matters only if the rewrite reaches the end of k's list.
    int tail = kNoCorner;
    int c = *link;
    int i = 0, d = 0;
    // A merge of two sorted runs. With k's list 1, 7, 15, the moved corners 4 and 10 and the
    // removed corner 7, it links 1, 4 and 10, then stops and leaves 15 as the untouched rest.
    for (;;) {
      // A corner of a removed triangle leaves k's list simply by not being linked again. Comparing
      // with one entry of deadOnK at a time is enough, because both sequences increase.
      while (d < nbDead && c == deadOnK[d]) {
        c = Next(c);
        ++d;
      }
      int pick;
      if (c != kNoCorner && (i == nbMoved || c < moved[i])) {
        if (i == nbMoved && d == nbDead) break;
        pick = c;
        c = Next(c);
      } else if (i < nbMoved) {
        pick = moved[i++];
        // The corner's triangle now uses k in place of r; the corner index itself, and so its
        // place in the order, does not change.
        tv[static_cast<std::size_t>(pick)] = k;
      } else {
        break;
      }
      *link = pick;
      link = &next[static_cast<std::size_t>(pick)];
      tail = pick;
    }
    *link = c;
    // With nothing left over, the rewrite has replaced the tail. The value is kNoCorner when all
    // of k's corners were removed and none moved in.
    if (c == kNoCorner) last[static_cast<std::size_t>(k - 1)] = tail;
    // Cleared only now, because the merge above still followed the links of the corners it
    // dropped.
    for (int e = 0; e < nbDead; ++e) {
      const int base = deadBase[e];
      for (int j = 0; j < 3; ++j) next[static_cast<std::size_t>(base + j)] = kNoCorner;
    }
    // All of r's corners have moved or been removed. r itself stays a live vertex.
    First(r) = kNoCorner;
    last[static_cast<std::size_t>(r - 1)] = kNoCorner;
    return true;
  }
  int CountOnBar(int a, int b) const {
    int n = 0;
    ForEachOnBar(a, b, [&](int, bool) {
      ++n;
      return true;
    });
    return n;
  }
  // Tells only that a and b are two different live vertices, not that a triangle joins them.
  bool ValidBar(int a, int b) const { return IsV(a) && IsV(b) && a != b; }

  // The other two vertices of every triangle on v, two entries per triangle.
  void CollectLink(int v, std::vector<int>& oEnds) const {
    // Entries 2i and 2i + 1 are the two ends of one triangle's side opposite v, and
    // IsManifoldVertex reads them in such pairs. A neighbour shared by two triangles appears
    // twice.
    oEnds.clear();
    for (int c = First(v); c != kNoCorner; c = Next(c)) {
      const int k = c % 3, base = c - k;
      oEnds.push_back(Corner(base + kNextInTriangle[k]));
      oEnds.push_back(Corner(base + kPrevInTriangle[k]));
    }
  }

  // Calls f on the observers registered when the loop starts. One that registers meanwhile is not
  // told of this event, and one that unregisters before its turn is skipped as a null slot.
  template <class F>
  void Notify(F&& f) const {
    if (observers.empty()) return;
    ++notifyDepth;
    const std::size_t n = observers.size();
    for (std::size_t i = 0; i < n && i < observers.size(); ++i) {
      // Copied out of the vector before the call, as a registration made inside f may reallocate
      // it.
      KVXIPolySurfaceObserver* o = observers[i];
      if (!o) continue;
      // Our own reference keeps an observer that unregisters itself alive
      // until its notification returns.
      o->AddRef();
      try {
        f(o);
      } catch (...) {
        // An observer's failure must not leave the mesh half edited.
      }
      o->Release();
    }
    if (--notifyDepth == 0 && observerHoles) {
      observers.erase(std::remove(observers.begin(), observers.end(), nullptr), observers.end());
      observerHoles = false;
    }
  }
  bool HasObservers() const { return !observers.empty(); }

  // Appends to all per-vertex arrays, present layers included, so that they keep matching lengths.
  // Room must have been made beforehand: a throw between two pushes would leave the arrays uneven.
  // Layer values of the new vertex start at 0.
  void PushVertex(double x, double y, double z) {
    pos.push_back(x);
    pos.push_back(y);
    pos.push_back(z);
    alive.push_back(1);
    first.push_back(kNoCorner);
    last.push_back(kNoCorner);
    if (hasNormals) normals.insert(normals.end(), 3, 0.0);
    if (hasTangents) tangents.insert(tangents.end(), 3, 0.0);
    if (hasBinormals) binormals.insert(binormals.end(), 3, 0.0);
    if (hasTexcoords) texcoords.insert(texcoords.end(), 3, 0.0);
    ++nbVertices;
  }
  // Appends a triangle of valid distinct vertices; returns its index.
  int PushTriangle(int a, int b, int c, int iTag) {
    const int t = MaxT() + 1;
    // Triangle 5, for example, gets the corners 12, 13 and 14.
    const int base = 3 * (t - 1);
    tv.push_back(a);
    tv.push_back(b);
    tv.push_back(c);
    next.insert(next.end(), 3, kNoCorner);
    tag.push_back(iTag);
    LinkSorted(base, a);
    LinkSorted(base + 1, b);
    LinkSorted(base + 2, c);
    ++nbTriangles;
    return t;
  }
  // t must be live: on a gap the corners are 0, and Unlink would be asked for the list of a vertex
  // that does not exist. The tag stays in its slot but GetTriangleTag no longer returns it. The
  // vertices stay too, even when this was their last triangle.
  void KillTriangle(int t) {
    const int base = 3 * (t - 1);
    for (int k = 0; k < 3; ++k) {
      Unlink(base + k, Corner(base + k));
      tv[static_cast<std::size_t>(base + k)] = 0;
    }
    --nbTriangles;
  }
  // The corner list of v is not looked at, so its triangles have to be gone before this is called.
  void KillVertex(int v) {
    alive[static_cast<std::size_t>(v - 1)] = 0;
    --nbVertices;
  }
  // Makes the pushes of iV vertices and iT triangles safe from throwing.
  void GrowFor(std::size_t iV, std::size_t iT) {
    Grow(pos, 3 * iV);
    Grow(alive, iV);
    Grow(first, iV);
    Grow(last, iV);
    if (hasNormals) Grow(normals, 3 * iV);
    if (hasTangents) Grow(tangents, 3 * iV);
    if (hasBinormals) Grow(binormals, 3 * iV);
    if (hasTexcoords) Grow(texcoords, 3 * iV);
    Grow(tv, 3 * iT);
    Grow(next, 3 * iT);
    Grow(tag, iT);
  }
  // The capacities iV AddVertex and then iT AddTriangle calls would leave.
  void GrowAsEditsWould(std::size_t iV, std::size_t iT) {
    // Vertices and triangles grow different arrays, so the two counts can be played through
    // independently.
    GrowAsPushesWould(pos, iV, 3);
    GrowAsPushesWould(alive, iV, 1);
    GrowAsPushesWould(first, iV, 1);
    GrowAsPushesWould(last, iV, 1);
    if (hasNormals) GrowAsPushesWould(normals, iV, 3);
    if (hasTangents) GrowAsPushesWould(tangents, iV, 3);
    if (hasBinormals) GrowAsPushesWould(binormals, iV, 3);
    if (hasTexcoords) GrowAsPushesWould(texcoords, iV, 3);
    GrowAsPushesWould(tv, iT, 3);
    GrowAsPushesWould(next, iT, 3);
    GrowAsPushesWould(tag, iT, 1);
  }
  void ReserveAll(std::size_t nV, std::size_t nT) {
    // The counts are totals, not extras: asking for 100 vertices on a mesh of 80 leaves room for
    // 20 more. A total below the present size has no effect, since reserve does not shrink.
    pos.reserve(3 * nV);
    alive.reserve(nV);
    first.reserve(nV);
    last.reserve(nV);
    if (hasNormals) normals.reserve(3 * nV);
    if (hasTangents) tangents.reserve(3 * nV);
    if (hasBinormals) binormals.reserve(3 * nV);
    if (hasTexcoords) texcoords.reserve(3 * nV);
    tv.reserve(3 * nT);
    next.reserve(3 * nT);
    tag.reserve(nT);
  }
  // Rebuilds every corner list from tv in one pass; walking corners backwards
  // and prepending leaves each list sorted.
  void RelinkAll() {
    // first and last must already have one entry per vertex; only next is resized here.
    std::fill(first.begin(), first.end(), kNoCorner);
    std::fill(last.begin(), last.end(), kNoCorner);
    // This also clears the links of removed triangles' corners, which the loop below passes over.
    next.assign(tv.size(), kNoCorner);
    for (int c = static_cast<int>(tv.size()) - 1; c >= 0; --c) {
      const int v = tv[static_cast<std::size_t>(c)];
      if (v == 0) continue;
      const std::size_t iv = static_cast<std::size_t>(v - 1);
      // Going backwards, the first corner met on a vertex is its largest, hence its tail. Corners
      // 9, 4 and 2 are prepended in that order and leave the list 2, 4, 9.
      if (first[iv] == kNoCorner) last[iv] = c;
      next[static_cast<std::size_t>(c)] = first[iv];
      first[iv] = c;
    }
  }

  // Iterators and layers: nested here so that they reach the mesh's storage.
  // Each holds a reference on its mesh.
  template <class Base>
  class IndexIterator : public Base {
   public:
    // The reference keeps the mesh alive even if the caller lets go of it before the iterator.
    // iTriangles chooses between the triangle and vertex versions of the maximum and of the gap
    // test. The iterator starts on the first live element, without a call to Begin.
    IndexIterator(const KVXPolyMeshImpl* iMesh, bool iTriangles) : _mesh(iMesh), _triangles(iTriangles) {
      _mesh->AddRef();
      Begin();
    }
    void Begin() override {
      // 0 lies before the first index, so Advance lands on the first live element, or on the
      // maximum plus one when there is none.
      _current = 0;
      Advance();
    }
    // The maximum is read anew at each call, so elements appended during a walk are visited as
    // well.
    bool End() const override { return _current > Max(); }
    // The element is not tested again here: if it was removed after the iterator reached it, its
    // index is still returned until the next step.
    int Get() const override { return End() ? 0 : _current; }
    KVXIPolySurfaceIndexIterator& operator++() override {
      if (!End()) Advance();
      return *this;
    }

   protected:
    // Gives back the reference taken by the constructor, which may be the mesh's last one.
    ~IndexIterator() override { _mesh->Release(); }
    const Storage& S() const { return *_mesh->_s; }
    int Max() const { return _triangles ? S().MaxT() : S().MaxV(); }
    void Advance() {
      const int max = Max();
      ++_current;
      if (_triangles)
        while (_current <= max && !S().IsT(_current)) ++_current;
      else
        while (_current <= max && !S().IsV(_current)) ++_current;
    }
    const KVXPolyMeshImpl* _mesh;
    bool _triangles;
    int _current = 0;
  };

  // Adds the corners to the walk over triangles. They are read straight from tv, without the index
  // test that GetTriangle makes for each call.
  class TriangleVertexIterator final : public IndexIterator<KVXIPolyMeshTriangleVertexIterator> {
   public:
    explicit TriangleVertexIterator(const KVXPolyMeshImpl* iMesh) : IndexIterator(iMesh, true) {}
    void GetVertices(int oVertices[3]) const override {
      if (End()) {
        oVertices[0] = oVertices[1] = oVertices[2] = 0;
        return;
      }
      const std::size_t base = 3u * static_cast<std::size_t>(_current - 1);
      for (std::size_t k = 0; k < 3; ++k) oVertices[k] = S().tv[base + k];
    }
  };

  // Forwards to the mesh's own methods, so a position set through the layer reaches the observers
  // as a moved vertex. The vector and texture layers write their arrays directly and notify
  // nobody.
  class PositionLayer final : public KVXIPolySurfaceVertexPositionLayer {
   public:
    explicit PositionLayer(const KVXPolyMeshImpl* iMesh) : _mesh(iMesh) { _mesh->AddRef(); }
    using KVXIPolySurfaceVertexPositionLayer::Get;
    using KVXIPolySurfaceVertexPositionLayer::Set;
    KVXResult Get(int iVertex, KVXMathPoint& oPosition) const override {
      return _mesh->GetVertexPosition(iVertex, oPosition);
    }
    // Only the writable getter, on a non-const mesh, hands this interface out.
    KVXResult Set(int iVertex, double iX, double iY, double iZ) override {
      return const_cast<KVXPolyMeshImpl*>(_mesh)->SetVertexPosition(iVertex, KVXMathPoint(iX, iY, iZ));
    }

   private:
    ~PositionLayer() override { _mesh->Release(); }
    const KVXPolyMeshImpl* _mesh;
  };

  // One class serves normals, tangents and binormals: the two member pointers select the array and
  // its flag inside Storage. The flag is tested at each access, so an object kept after its layer
  // was removed answers KVX_E_FAIL instead of reading an empty array.
  class VectorLayer final : public KVXIPolySurfaceVertexVectorLayer {
   public:
    VectorLayer(const KVXPolyMeshImpl* iMesh, std::vector<double> Storage::*iData, bool Storage::*iHas)
        : _mesh(iMesh), _data(iData), _has(iHas) {
      _mesh->AddRef();
    }
    using KVXIPolySurfaceVertexVectorLayer::Set;
    KVXResult Get(int iVertex, KVXMathVector& oVector) const override {
      const Storage& s = *_mesh->_s;
      if (!(s.*_has)) return KVX_E_FAIL;
      if (!s.IsV(iVertex)) return KVX_E_INVALIDARG;
      const std::size_t i = 3u * static_cast<std::size_t>(iVertex - 1);
      const std::vector<double>& d = s.*_data;
      oVector.SetCoord(d[i], d[i + 1], d[i + 2]);
      return KVX_S_OK;
    }
    KVXResult Set(int iVertex, double iX, double iY, double iZ) override {
      Storage& s = *const_cast<KVXPolyMeshImpl*>(_mesh)->_s;
      if (!(s.*_has)) return KVX_E_FAIL;
      if (!s.IsV(iVertex)) return KVX_E_INVALIDARG;
      const std::size_t i = 3u * static_cast<std::size_t>(iVertex - 1);
      std::vector<double>& d = s.*_data;
      d[i] = iX;
      d[i + 1] = iY;
      d[i + 2] = iZ;
      return KVX_S_OK;
    }

   private:
    ~VectorLayer() override { _mesh->Release(); }
    const KVXPolyMeshImpl* _mesh;
    std::vector<double> Storage::*_data;
    bool Storage::*_has;
  };

  // Reads and writes the mesh's coordinate triples, its scale and its tangent frame. Access by two
  // and by three coordinates shares the same triples, so Set leaves an earlier w as it was.
  class TexCoordLayer final : public KVXIPolySurfaceVertexTextureCoordinateLayer {
   public:
    explicit TexCoordLayer(const KVXPolyMeshImpl* iMesh) : _mesh(iMesh) { _mesh->AddRef(); }
    using KVXIPolySurfaceVertexTextureCoordinateLayer::GetBinormal;
    using KVXIPolySurfaceVertexTextureCoordinateLayer::GetTangent;
    using KVXIPolySurfaceVertexTextureCoordinateLayer::SetBinormal;
    using KVXIPolySurfaceVertexTextureCoordinateLayer::SetTangent;
    KVXResult Get(int iVertex, double& oU, double& oV) const override {
      const Storage& s = *_mesh->_s;
      if (!s.hasTexcoords) return KVX_E_FAIL;
      if (!s.IsV(iVertex)) return KVX_E_INVALIDARG;
      const std::size_t i = 3u * static_cast<std::size_t>(iVertex - 1);
      oU = s.texcoords[i];
      oV = s.texcoords[i + 1];
      return KVX_S_OK;
    }
    // Get makes the checks, and oW is written only if they pass.
    KVXResult GetUVW(int iVertex, double& oU, double& oV, double& oW) const override {
      const KVXResult r = Get(iVertex, oU, oV);
      if (r >= 0) oW = _mesh->_s->texcoords[3u * static_cast<std::size_t>(iVertex - 1) + 2];
      return r;
    }
    double GetScale() const override { return _mesh->_s->texcoordScale; }
    KVXResult Set(int iVertex, double iU, double iV) override {
      Storage& s = *const_cast<KVXPolyMeshImpl*>(_mesh)->_s;
      if (!s.hasTexcoords) return KVX_E_FAIL;
      if (!s.IsV(iVertex)) return KVX_E_INVALIDARG;
      const std::size_t i = 3u * static_cast<std::size_t>(iVertex - 1);
      s.texcoords[i] = iU;
      s.texcoords[i + 1] = iV;
      return KVX_S_OK;
    }
    // Set checks the layer and the vertex first, so w is written only where u and v were.
    KVXResult SetUVW(int iVertex, double iU, double iV, double iW) override {
      const KVXResult r = Set(iVertex, iU, iV);
      if (r >= 0) const_cast<KVXPolyMeshImpl*>(_mesh)->_s->texcoords[3u * static_cast<std::size_t>(iVertex - 1) + 2] = iW;
      return r;
    }
    KVXResult SetScale(double iScale) override {
      // The scale belongs to the mesh, so all texture layer objects of one mesh see the change.
      const_cast<KVXPolyMeshImpl*>(_mesh)->_s->texcoordScale = iScale;
      return KVX_S_OK;
    }
    // The tangent frame lives in the mesh's tangent and binormal layers.
    bool HasTangents() const override { return _mesh->_s->hasTangents; }
    bool HasBinormals() const override { return _mesh->_s->hasBinormals; }
    KVXResult GetTangent(int iVertex, KVXMathVector& oTangent) const override {
      return GetFrame(_mesh->_s->hasTangents, _mesh->_s->tangents, iVertex, oTangent);
    }
    KVXResult GetBinormal(int iVertex, KVXMathVector& oBinormal) const override {
      return GetFrame(_mesh->_s->hasBinormals, _mesh->_s->binormals, iVertex, oBinormal);
    }
    KVXResult SetTangent(int iVertex, const KVXMathVector& iTangent) override {
      Storage& s = *const_cast<KVXPolyMeshImpl*>(_mesh)->_s;
      return SetFrame(s, s.hasTangents, s.tangents, iVertex, iTangent);
    }
    KVXResult SetBinormal(int iVertex, const KVXMathVector& iBinormal) override {
      Storage& s = *const_cast<KVXPolyMeshImpl*>(_mesh)->_s;
      return SetFrame(s, s.hasBinormals, s.binormals, iVertex, iBinormal);
    }

   private:
    // The order of the checks decides the code: without the layer the answer is KVX_E_FAIL, even
    // for a bad vertex index.
    KVXResult GetFrame(bool iHas, const std::vector<double>& iData, int iVertex, KVXMathVector& oVector) const {
      if (!iHas) return KVX_E_FAIL;
      if (!_mesh->_s->IsV(iVertex)) return KVX_E_INVALIDARG;
      const std::size_t i = 3u * static_cast<std::size_t>(iVertex - 1);
      oVector.SetCoord(iData[i], iData[i + 1], iData[i + 2]);
      return KVX_S_OK;
    }
    static KVXResult SetFrame(const Storage& iS, bool iHas, std::vector<double>& ioData, int iVertex,
                              const KVXMathVector& iVector) {
      if (!iHas) return KVX_E_FAIL;
      if (!iS.IsV(iVertex)) return KVX_E_INVALIDARG;
      const std::size_t i = 3u * static_cast<std::size_t>(iVertex - 1);
      ioData[i] = iVector.GetX();
      ioData[i + 1] = iVector.GetY();
      ioData[i + 2] = iVector.GetZ();
      return KVX_S_OK;
    }
    ~TexCoordLayer() override { _mesh->Release(); }
    const KVXPolyMeshImpl* _mesh;
  };
};

// ---------------------------------------------------------------------------

KVXPolyMeshImpl::KVXPolyMeshImpl() : _s(std::make_unique<Storage>()) {}

KVXPolyMeshImpl* KVXPolyMeshImpl::New() { return new (std::nothrow) KVXPolyMeshImpl(); }

// Makes a mesh with room reserved, or returns null. Two counts of 0 or less just give an empty
// mesh, while a negative count beside a positive one is refused by Reserve, and the new mesh is
// released again. The elements themselves are not created, only the room for them.
KVXPolyMeshImpl* KVXPolyMeshImpl::New(int iNbVertices, int iNbTriangles, int iWithTextureCoordinates) {
  KVXPolyMeshImpl* mesh = New();
  if (!mesh) return nullptr;
  if ((iNbVertices > 0 || iNbTriangles > 0) && mesh->Reserve(iNbVertices, iNbTriangles) < 0) {
    mesh->Release();
    return nullptr;
  }
  // The mesh has no vertex yet, so the layer starts empty and grows with each vertex pushed.
  if (iWithTextureCoordinates && mesh->CreateVertexTextureCoordinateLayer() < 0) {
    mesh->Release();
    return nullptr;
  }
  return mesh;
}

// Gives back the reference that RegisterObserver took on each observer. They get no notification
// that the mesh goes away.
KVXPolyMeshImpl::~KVXPolyMeshImpl() {
  for (KVXIPolySurfaceObserver* o : _s->observers)
    if (o) o->Release();
}

// Layers ---------------------------------------------------------------------

namespace {
// An existing layer keeps its values and gives KVX_S_FALSE, which is not a failure. The flag is
// set only once the array has its full size, so a failed allocation leaves the layer absent. The
// size covers gaps too, because layers are indexed like the positions.
KVXResult CreateLayer(bool& ioHas, std::vector<double>& ioData, std::size_t iSize) {
  if (ioHas) return KVX_S_FALSE;
  try {
    ioData.assign(iSize, 0.0);
  } catch (...) {
    return KVX_E_OUTOFMEMORY;
  }
  ioHas = true;
  return KVX_S_OK;
}
// Swapping with an empty vector returns the memory, which clear would keep.
void DropLayer(bool& ioHas, std::vector<double>& ioData) {
  ioHas = false;
  std::vector<double>().swap(ioData);
}
}  // namespace

KVXResult KVXPolyMeshImpl::CreateVertexNormalLayer() {
  return CreateLayer(_s->hasNormals, _s->normals, 3u * _s->alive.size());
}
KVXResult KVXPolyMeshImpl::CreateVertexTextureCoordinateLayer() {
  return CreateLayer(_s->hasTexcoords, _s->texcoords, 3u * _s->alive.size());
}
KVXResult KVXPolyMeshImpl::CreateVertexTangentLayer() {
  return CreateLayer(_s->hasTangents, _s->tangents, 3u * _s->alive.size());
}
KVXResult KVXPolyMeshImpl::CreateVertexBinormalLayer() {
  return CreateLayer(_s->hasBinormals, _s->binormals, 3u * _s->alive.size());
}
void KVXPolyMeshImpl::RemoveVertexNormalLayer() { DropLayer(_s->hasNormals, _s->normals); }
void KVXPolyMeshImpl::RemoveVertexTextureCoordinateLayer() {
  DropLayer(_s->hasTexcoords, _s->texcoords);
  // Name and scale go with the layer, so that one created later starts unnamed and with a scale of
  // 1.
  _s->texcoordName.clear();
  _s->texcoordScale = 1.0;
}
// Creates texture coordinates together with a tangent frame. Coordinates that already exist are a
// failure, while existing tangents or binormals are kept with their values and only the absent one
// is made.
KVXResult KVXPolyMeshImpl::AddVertexTextureCoordLayer(const char* iName) {
  if (!iName) return KVX_E_POINTER;
  if (_s->hasTexcoords) return KVX_E_FAIL;
  try {
    _s->texcoordName = iName;
  } catch (...) {
    return KVX_E_OUTOFMEMORY;
  }
  KVXResult r = CreateVertexTextureCoordinateLayer();
  if (r >= 0 && !_s->hasTangents) r = CreateVertexTangentLayer();
  if (r >= 0 && !_s->hasBinormals) r = CreateVertexBinormalLayer();
  // This also clears the name stored above, even when the coordinate array itself could not be
  // made.
  if (r < 0) RemoveVertexTextureCoordinateLayer();
  return r;
}
const char* KVXPolyMeshImpl::GetVertexTextureCoordLayerName() const { return _s->texcoordName.c_str(); }
bool KVXPolyMeshImpl::HasVertexNormals() const { return _s->hasNormals; }
bool KVXPolyMeshImpl::HasVertexTextureCoordinates() const { return _s->hasTexcoords; }

// Build and clear --------------------------------------------------------------

KVXResult KVXPolyMeshImpl::Build(const double* iPositions, int iNbVertices, const int* iTriangles, int iNbTriangles) {
  if (iNbVertices < 0 || iNbTriangles < 0 || iNbTriangles > kMaxTriangles) return KVX_E_INVALIDARG;
  if ((iNbVertices > 0 && !iPositions) || (iNbTriangles > 0 && !iTriangles)) return KVX_E_POINTER;
  const std::size_t nV = static_cast<std::size_t>(iNbVertices), nT = static_cast<std::size_t>(iNbTriangles);
  // The whole input is checked before anything changes. A repeated vertex, as in (1, 2, 2), is
  // refused: a walk over the bar (2, 1) would meet that triangle twice, once at each corner on 2.
  for (std::size_t t = 0; t < nT; ++t) {
    const int a = iTriangles[3 * t], b = iTriangles[3 * t + 1], c = iTriangles[3 * t + 2];
    if (a < 1 || a > iNbVertices || b < 1 || b > iNbVertices || c < 1 || c > iNbVertices) return KVX_E_INVALIDARG;
    if (a == b || b == c || a == c) return KVX_E_INVALIDARG;
  }
  Storage& s = *_s;
  try {
    // Allocate everything before the old content goes, so that a failure
    // leaves the mesh as it was.
    std::vector<double> pos(iPositions, iPositions + 3 * nV);
    std::vector<unsigned char> alive(nV, 1);
    std::vector<int> first(nV, kNoCorner);
    std::vector<int> last(nV, kNoCorner);
    std::vector<int> tv(iTriangles, iTriangles + 3 * nT);
    std::vector<int> next(3 * nT, kNoCorner);
    std::vector<int> tag(nT, 0);
    // Layers the mesh already has stay present, but their values start again at 0 for the new
    // vertices.
    std::vector<double> normals(s.hasNormals ? 3 * nV : 0), tangents(s.hasTangents ? 3 * nV : 0),
        binormals(s.hasBinormals ? 3 * nV : 0), texcoords(s.hasTexcoords ? 3 * nV : 0);
    // Clear announces the removals while the old content can still be read. After it only swaps
    // are left, and these do not throw.
    Clear();
    s.pos.swap(pos);
    s.alive.swap(alive);
    s.first.swap(first);
    s.last.swap(last);
    s.tv.swap(tv);
    s.next.swap(next);
    s.tag.swap(tag);
    s.normals.swap(normals);
    s.tangents.swap(tangents);
    s.binormals.swap(binormals);
    s.texcoords.swap(texcoords);
  } catch (...) {
    return KVX_E_OUTOFMEMORY;
  }
  s.nbVertices = iNbVertices;
  s.nbTriangles = iNbTriangles;
  s.RelinkAll();
  // The lists and counts are complete before anyone is told, so an observer that queries the mesh
  // on the first added vertex already finds all the new vertices and triangles.
  if (s.HasObservers()) {
    for (int v = 1; v <= iNbVertices; ++v) s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToAddVertex(v); });
    for (int t = 1; t <= iNbTriangles; ++t) {
      const std::size_t b = 3u * static_cast<std::size_t>(t - 1);
      const int a = s.tv[b], bb = s.tv[b + 1], c = s.tv[b + 2];
      s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToAddTriangle(a, bb, c, t); });
    }
  }
  return KVX_S_OK;
}

void KVXPolyMeshImpl::Clear() {
  Storage& s = *_s;
  // Without observers there is nobody to tell, and emptying the arrays below is enough.
  if (s.HasObservers()) {
    // Removing in increasing order keeps every corner at the head of its list,
    // so the notified removal stays linear.
    for (int t = 1; t <= s.MaxT(); ++t) {
      if (!s.IsT(t)) continue;
      s.Notify([&](KVXIPolySurfaceObserver* o) { o->PrepareToRemoveTriangle(t); });
      // Tested again, because the observer may itself have removed the triangle while it was told.
      if (s.IsT(t)) s.KillTriangle(t);
    }
    // Vertices follow the triangles, so that they are announced for removal after the triangles
    // that used them have gone.
    for (int v = 1; v <= s.MaxV(); ++v) {
      if (!s.IsV(v)) continue;
      s.Notify([&](KVXIPolySurfaceObserver* o) { o->PrepareToRemoveVertex(v); });
      if (s.IsV(v)) s.KillVertex(v);
    }
  }
  // clear keeps the capacity for a later refill. The layer flags are not touched, so layers stay
  // present and grow again with new vertices.
  s.pos.clear();
  s.alive.clear();
  s.first.clear();
  s.last.clear();
  s.tv.clear();
  s.next.clear();
  s.tag.clear();
  s.normals.clear();
  s.tangents.clear();
  s.binormals.clear();
  s.texcoords.clear();
  s.nbVertices = 0;
  s.nbTriangles = 0;
}

// Counts and simple queries ------------------------------------------------------

int KVXPolyMeshImpl::GetNbVertices() const { return _s->nbVertices; }
// Facets are triangles in this mesh: both families of queries share the same indices and counts.
int KVXPolyMeshImpl::GetNbFacets() const { return _s->nbTriangles; }
int KVXPolyMeshImpl::GetMaxVertexIndex() const { return _s->MaxV(); }
int KVXPolyMeshImpl::GetMaxFacetIndex() const { return _s->MaxT(); }
bool KVXPolyMeshImpl::IsVertex(int iVertex) const { return _s->IsV(iVertex); }
bool KVXPolyMeshImpl::IsFacet(int iFacet) const { return _s->IsT(iFacet); }
bool KVXPolyMeshImpl::IsVertexReferenced(int iVertex) const {
  return _s->IsV(iVertex) && _s->First(iVertex) != kNoCorner;
}
int KVXPolyMeshImpl::GetNbTriangles() const { return _s->nbTriangles; }
int KVXPolyMeshImpl::GetMaxTriangleIndex() const { return _s->MaxT(); }
bool KVXPolyMeshImpl::IsTriangle(int iTriangle) const { return _s->IsT(iTriangle); }

KVXResult KVXPolyMeshImpl::GetFacetVertices(int iFacet, KVXRawCollint& oVertices) const {
  // Emptied first, so a bad index leaves an empty list and not the caller's earlier content.
  oVertices.RemoveAll();
  int v[3];
  const KVXResult r = GetTriangle(iFacet, v);
  if (r < 0) return r;
  for (int k = 0; k < 3; ++k) oVertices.Append(v[k]);
  return KVX_S_OK;
}

KVXResult KVXPolyMeshImpl::GetVertices(KVXRawCollint& oVertices) const {
  oVertices.RemoveAll();
  oVertices.Reserve(_s->nbVertices);
  for (int v = 1; v <= _s->MaxV(); ++v)
    if (_s->alive[static_cast<std::size_t>(v - 1)]) oVertices.Append(v);
  return KVX_S_OK;
}

KVXResult KVXPolyMeshImpl::GetVertexPosition(int iVertex, KVXMathPoint& oPosition) const {
  if (!_s->IsV(iVertex)) return KVX_E_INVALIDARG;
  const std::size_t i = 3u * static_cast<std::size_t>(iVertex - 1);
  oPosition.SetCoord(_s->pos[i], _s->pos[i + 1], _s->pos[i + 2]);
  return KVX_S_OK;
}

KVXResult KVXPolyMeshImpl::SetVertexPosition(int iVertex, const KVXMathPoint& iPosition) {
  if (!_s->IsV(iVertex)) return KVX_E_INVALIDARG;
  const std::size_t i = 3u * static_cast<std::size_t>(iVertex - 1);
  _s->pos[i] = iPosition.GetX();
  _s->pos[i + 1] = iPosition.GetY();
  _s->pos[i + 2] = iPosition.GetZ();
  // Sent after the new position is stored: observers can read the new one from the mesh, but no
  // longer the old one.
  _s->Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToMoveVertex(iVertex); });
  return KVX_S_OK;
}

KVXResult KVXPolyMeshImpl::GetBoundingBox(KVXMathBox& oBox) const {
  // With no live vertex the box stays as SetToEmpty leaves it, and the call still succeeds.
  oBox.SetToEmpty();
  for (int v = 1; v <= _s->MaxV(); ++v) {
    if (!_s->alive[static_cast<std::size_t>(v - 1)]) continue;
    const std::size_t i = 3u * static_cast<std::size_t>(v - 1);
    oBox.AddInside(KVXMathPoint(_s->pos[i], _s->pos[i + 1], _s->pos[i + 2]));
  }
  return KVX_S_OK;
}

// Vertex edits -------------------------------------------------------------------

KVXResult KVXPolyMeshImpl::AddVertex(const KVXMathPoint& iPosition, int& oVertex) {
  oVertex = 0;
  if (_s->MaxV() == INT_MAX) return KVX_E_OUTOFMEMORY;
  try {
    // Once the room is made the pushes cannot throw, so running out of memory here leaves the
    // mesh's content unchanged.
    _s->GrowFor(1, 0);
  } catch (...) {
    return KVX_E_OUTOFMEMORY;
  }
  _s->PushVertex(iPosition.GetX(), iPosition.GetY(), iPosition.GetZ());
  const int v = _s->MaxV();
  oVertex = v;
  _s->Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToAddVertex(v); });
  return KVX_S_OK;
}

KVXResult KVXPolyMeshImpl::AddEmptyVertex(int& oVertex) { return AddVertex(KVXMathPoint(), oVertex); }

KVXResult KVXPolyMeshImpl::RemoveVertex(int iVertex) {
  if (!_s->IsV(iVertex)) return KVX_E_INVALIDARG;
  // A vertex still used by a triangle is refused, which keeps the rule that a live triangle has
  // three live vertices.
  if (_s->First(iVertex) != kNoCorner) return KVX_E_FAIL;
  _s->Notify([&](KVXIPolySurfaceObserver* o) { o->PrepareToRemoveVertex(iVertex); });
  // During the notification an observer may have removed the vertex or attached a triangle to it,
  // so both conditions are tested again.
  if (_s->IsV(iVertex) && _s->First(iVertex) == kNoCorner) _s->KillVertex(iVertex);
  return KVX_S_OK;
}

// Removes the triangles that have both vertices and hands the other corners of r to k, whose
// position and layer values stay as they are. Triangle (r, k, 3) goes, and (r, 4, 5) becomes (k,
// 4, 5). r is left alive without triangles, so a caller that wants it gone calls RemoveVertex
// afterwards.
KVXResult KVXPolyMeshImpl::MergeVertices(int iKeptVertex, int iRemovedVertex) {
  Storage& s = *_s;
  if (!s.ValidBar(iKeptVertex, iRemovedVertex)) return KVX_E_INVALIDARG;
  const int k = iKeptVertex, r = iRemovedVertex;
  // MergeUnobserved returns false only before its first write, so the general path below starts
  // from an unchanged mesh.
  if (!s.HasObservers() && s.MergeUnobserved(k, r)) return KVX_S_OK;
  // A bar mostly carries one or two triangles: they are listed on the stack,
  // and only a crowded bar allocates.
  constexpr int kFew = 8;
  int few[kFew];
  int nbFew = 0;
  std::vector<int> many;
  // The triangles are listed before any of them goes, because removing one would cut the links the
  // walk follows. The list is also the only memory this edit itself needs, so running out of it
  // leaves the mesh unchanged.
  try {
    s.ForEachOnBar(r, k, [&](int t, bool) {
      if (nbFew < kFew) {
        few[nbFew++] = t;
      } else {
        // The first eight are copied over once, at the ninth triangle; from then on only many is
        // filled and used.
        if (many.empty()) many.assign(few, few + kFew);
        many.push_back(t);
      }
      return true;
    });
  } catch (...) {
    return KVX_E_OUTOFMEMORY;
  }
  const int* onBoth = many.empty() ? few : many.data();
  const std::size_t nbOnBoth = many.empty() ? static_cast<std::size_t>(nbFew) : many.size();
  s.Notify([&](KVXIPolySurfaceObserver* o) { o->PrepareToMergeVertices(k, r); });
  for (std::size_t i = 0; i < nbOnBoth; ++i) {
    const int t = onBoth[i];
    s.Notify([&](KVXIPolySurfaceObserver* o) { o->PrepareToRemoveTriangle(t); });
    if (s.IsT(t)) s.KillTriangle(t);
  }
  // Corners leave r's list from its head, in increasing order, so each one
  // goes into k's list after the one moved before it (linear in both
  // valences). The bound guards against an observer that edits the mesh while
  // it is told.
  int guard = 3 * s.MaxT();
  int previous = kNoCorner;
  while (s.IsV(r) && s.IsV(k) && s.First(r) != kNoCorner && guard-- > 0) {
    const int c = s.First(r);
    const int t = TriangleOfCorner(c);
    s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToUpdateTriangle(t, t, r, k); });
    // The observer has changed r's list, so the loop starts again from its present head. guard has
    // already counted this round, which bounds the number of retries.
    if (s.First(r) != c) continue;
    s.ChangeCorner(c, k, previous);
    previous = c;
  }
  s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToMergeVertices(k, r); });
  return KVX_S_OK;
}

// Puts a new vertex in the middle of the bar and cuts the triangles on it in two, however many
// there are. Each old triangle keeps its index and the half on a, and the half on b is appended as
// a new triangle with the same tag. Two vertices that no triangle joins give KVX_E_FAIL.
KVXResult KVXPolyMeshImpl::SplitBar(int iVertexA, int iVertexB, int& oNewVertex) {
  oNewVertex = 0;
  Storage& s = *_s;
  if (!s.ValidBar(iVertexA, iVertexB)) return KVX_E_INVALIDARG;
  const int a = iVertexA, b = iVertexB;
  std::vector<int> onBar;
  try {
    s.ForEachOnBar(a, b, [&](int t, bool) {
      onBar.push_back(t);
      return true;
    });
    if (onBar.empty()) return KVX_E_FAIL;
    if (s.MaxV() == INT_MAX || s.MaxT() > kMaxTriangles - static_cast<int>(onBar.size())) return KVX_E_OUTOFMEMORY;
    // Each triangle on the bar adds at most one, so the room for all of them is made here. The
    // PushTriangle calls below stand outside the try block and count on it.
    s.GrowFor(1, onBar.size());
    const std::size_t ia = 3u * static_cast<std::size_t>(a - 1), ib = 3u * static_cast<std::size_t>(b - 1);
    s.PushVertex(0.5 * (s.pos[ia] + s.pos[ib]), 0.5 * (s.pos[ia + 1] + s.pos[ib + 1]),
                 0.5 * (s.pos[ia + 2] + s.pos[ib + 2]));
  } catch (...) {
    return KVX_E_OUTOFMEMORY;
  }
  const int n = s.MaxV();
  const std::size_t in = 3u * static_cast<std::size_t>(n - 1);
  // PushVertex left zeros in the new entries. Directions are averaged and brought to unit length,
  // while the texture coordinates further down are plain midpoints: u values of 0.2 and 0.6 give
  // 0.4.
  if (s.hasNormals) AverageUnit(s.normals, a, b, &s.normals[in]);
  if (s.hasTangents) AverageUnit(s.tangents, a, b, &s.tangents[in]);
  if (s.hasBinormals) AverageUnit(s.binormals, a, b, &s.binormals[in]);
  if (s.hasTexcoords) {
    const std::size_t ta = 3u * static_cast<std::size_t>(a - 1), tb = 3u * static_cast<std::size_t>(b - 1);
    const std::size_t tn = 3u * static_cast<std::size_t>(n - 1);
    for (std::size_t i = 0; i < 3; ++i) s.texcoords[tn + i] = 0.5 * (s.texcoords[ta + i] + s.texcoords[tb + i]);
  }
  oNewVertex = n;
  s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToAddVertex(n); });
  // Splitting the bar (1, 2) of triangle (1, 2, 3) with the new vertex 4 leaves (1, 4, 3) and
  // appends (4, 2, 3). Both halves keep the direction in which the old triangle ran.
  for (int t : onBar) {
    if (!s.IsT(t)) continue;
    const int base = 3 * (t - 1);
    // Copied before the edit, because the new triangle is built from the old corners.
    int v[3] = {s.Corner(base), s.Corner(base + 1), s.Corner(base + 2)};
    int kb = -1, ka = -1;
    for (int k = 0; k < 3; ++k) {
      if (v[k] == b) kb = k;
      if (v[k] == a) ka = k;
    }
    if (ka < 0 || kb < 0) continue;
    // t keeps the half on a (its b corner moves to n); the new triangle is the
    // half on b, the same corners with a replaced by n.
    s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToUpdateTriangle(t, t, b, n); });
    // An observer may have removed or changed the triangle while it was told; then it is no longer
    // split.
    if (!s.IsT(t) || s.Corner(base + kb) != b) continue;
    s.ChangeCorner(base + kb, n);
    v[ka] = n;
    const int t2 = s.PushTriangle(v[0], v[1], v[2], s.tag[static_cast<std::size_t>(t - 1)]);
    s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToAddTriangle(v[0], v[1], v[2], t2); });
    s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToSplitTriangle(t, t, t2); });
  }
  s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToSplitBar(a, b, n); });
  return KVX_S_OK;
}

// Closes the gaps by sliding live elements down in place, in their old order. With vertices 1, 3
// and 4 alive they become 1, 2 and 3, and a triangle (1, 3, 4) becomes (1, 2, 3). Indices that
// callers hold may be wrong afterwards; observers receive both maps to translate theirs.
KVXResult KVXPolyMeshImpl::Compact() {
  Storage& s = *_s;
  const int maxV = s.MaxV(), maxT = s.MaxT();
  KVXRawCollint vmap, tmap;
  // The maps are allocated before the first change. The later resizes do not go beyond the present
  // sizes, so running out of memory leaves the mesh as it was.
  try {
    vmap.Size(maxV);
    tmap.Size(maxT);
  } catch (...) {
    return KVX_E_OUTOFMEMORY;
  }
  int nv = 0;
  for (int v = 1; v <= maxV; ++v) {
    if (!s.alive[static_cast<std::size_t>(v - 1)]) continue;
    vmap[v] = ++nv;
    // Up to the first gap an element is already in place. After it nv is smaller than v, so a
    // write lands on a slot that has already been read.
    if (nv == v) continue;
    const std::size_t o = static_cast<std::size_t>(v - 1), d = static_cast<std::size_t>(nv - 1);
    for (std::size_t i = 0; i < 3; ++i) s.pos[3 * d + i] = s.pos[3 * o + i];
    if (s.hasNormals)
      for (std::size_t i = 0; i < 3; ++i) s.normals[3 * d + i] = s.normals[3 * o + i];
    if (s.hasTangents)
      for (std::size_t i = 0; i < 3; ++i) s.tangents[3 * d + i] = s.tangents[3 * o + i];
    if (s.hasBinormals)
      for (std::size_t i = 0; i < 3; ++i) s.binormals[3 * d + i] = s.binormals[3 * o + i];
    if (s.hasTexcoords)
      for (std::size_t i = 0; i < 3; ++i) s.texcoords[3 * d + i] = s.texcoords[3 * o + i];
  }
  int nt = 0;
  for (int t = 1; t <= maxT; ++t) {
    if (!s.IsT(t)) continue;
    tmap[t] = ++nt;
    const std::size_t o = 3u * static_cast<std::size_t>(t - 1), d = 3u * static_cast<std::size_t>(nt - 1);
    // The vertex loop has to be finished by now, since a corner may name any vertex. The corners
    // of a live triangle are live vertices, so none of them maps to 0.
    for (std::size_t k = 0; k < 3; ++k) s.tv[d + k] = vmap[s.tv[o + k]];
    s.tag[static_cast<std::size_t>(nt - 1)] = s.tag[static_cast<std::size_t>(t - 1)];
  }
  const std::size_t nV = static_cast<std::size_t>(nv), nT = static_cast<std::size_t>(nt);
  s.pos.resize(3 * nV);
  s.alive.assign(nV, 1);
  // The corner numbers left in these arrays are out of date; RelinkAll rebuilds them from tv.
  s.first.resize(nV);
  s.last.resize(nV);
  if (s.hasNormals) s.normals.resize(3 * nV);
  if (s.hasTangents) s.tangents.resize(3 * nV);
  if (s.hasBinormals) s.binormals.resize(3 * nV);
  if (s.hasTexcoords) s.texcoords.resize(3 * nV);
  s.tv.resize(3 * nT);
  s.tag.resize(nT);
  s.RelinkAll();
  s.nbVertices = nv;
  s.nbTriangles = nt;
  s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToCompact(vmap, tmap); });
  return KVX_S_OK;
}

KVXResult KVXPolyMeshImpl::Reserve(int iNbVertices, int iNbFacets) {
  if (iNbVertices < 0 || iNbFacets < 0 || iNbFacets > kMaxTriangles) return KVX_E_INVALIDARG;
  try {
    _s->ReserveAll(static_cast<std::size_t>(iNbVertices), static_cast<std::size_t>(iNbFacets));
  } catch (...) {
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}

// Nothing is ever pending here: the edits bring lists and counts up to date before they return.
KVXResult KVXPolyMeshImpl::CompleteUpdate() { return KVX_S_OK; }

// Iterators and layers -------------------------------------------------------------

KVXIPolySurfaceVertexIterator* KVXPolyMeshImpl::GetVertexIterator() const {
  // Each call makes a new object, or gives null when memory runs out. The caller releases it, and
  // until then it keeps the mesh alive.
  return new (std::nothrow) Storage::IndexIterator<KVXIPolySurfaceVertexIterator>(this, false);
}
KVXIPolySurfaceFacetIterator* KVXPolyMeshImpl::GetFacetIterator() const {
  return new (std::nothrow) Storage::IndexIterator<KVXIPolySurfaceFacetIterator>(this, true);
}
KVXIPolyMeshTriangleIterator* KVXPolyMeshImpl::GetTriangleIterator() const {
  return new (std::nothrow) Storage::IndexIterator<KVXIPolyMeshTriangleIterator>(this, true);
}
KVXIPolyMeshTriangleVertexIterator* KVXPolyMeshImpl::GetTriangleVertexIterator() const {
  return new (std::nothrow) Storage::TriangleVertexIterator(this);
}

KVXIPolySurfaceVertexPositionLayer* KVXPolyMeshImpl::GetVertexPositionLayer() {
  return new (std::nothrow) Storage::PositionLayer(this);
}
KVXIPolySurfaceVertexPositionConstLayer* KVXPolyMeshImpl::GetVertexPositionConstLayer() const {
  // The same class serves both getters; here the returned const interface is what keeps the caller
  // from writing.
  return new (std::nothrow) Storage::PositionLayer(this);
}
KVXIPolySurfaceVertexNormalLayer* KVXPolyMeshImpl::GetVertexNormalLayer() {
  // Null means that the layer does not exist or that the object could not be allocated.
  return _s->hasNormals ? new (std::nothrow) Storage::VectorLayer(this, &Storage::normals, &Storage::hasNormals)
                        : nullptr;
}
KVXIPolySurfaceVertexNormalConstLayer* KVXPolyMeshImpl::GetVertexNormalConstLayer() const {
  return _s->hasNormals ? new (std::nothrow) Storage::VectorLayer(this, &Storage::normals, &Storage::hasNormals)
                        : nullptr;
}
KVXIPolySurfaceVertexTextureCoordinateLayer* KVXPolyMeshImpl::GetVertexTextureCoordinateLayer() {
  return _s->hasTexcoords ? new (std::nothrow) Storage::TexCoordLayer(this) : nullptr;
}
KVXIPolySurfaceVertexTextureCoordinateConstLayer* KVXPolyMeshImpl::GetVertexTextureCoordinateConstLayer() const {
  return _s->hasTexcoords ? new (std::nothrow) Storage::TexCoordLayer(this) : nullptr;
}
KVXIPolySurfaceVertexTangentLayer* KVXPolyMeshImpl::GetVertexTangentLayer() {
  return _s->hasTangents ? new (std::nothrow) Storage::VectorLayer(this, &Storage::tangents, &Storage::hasTangents)
                         : nullptr;
}
KVXIPolySurfaceVertexTangentConstLayer* KVXPolyMeshImpl::GetVertexTangentConstLayer() const {
  return _s->hasTangents ? new (std::nothrow) Storage::VectorLayer(this, &Storage::tangents, &Storage::hasTangents)
                         : nullptr;
}
KVXIPolySurfaceVertexBinormalLayer* KVXPolyMeshImpl::GetVertexBinormalLayer() {
  return _s->hasBinormals
             ? new (std::nothrow) Storage::VectorLayer(this, &Storage::binormals, &Storage::hasBinormals)
             : nullptr;
}
KVXIPolySurfaceVertexBinormalConstLayer* KVXPolyMeshImpl::GetVertexBinormalConstLayer() const {
  return _s->hasBinormals
             ? new (std::nothrow) Storage::VectorLayer(this, &Storage::binormals, &Storage::hasBinormals)
             : nullptr;
}

// Observers --------------------------------------------------------------------------

KVXResult KVXPolyMeshImpl::RegisterObserver(KVXIPolySurfaceObserver* iObserver) const {
  if (!iObserver) return KVX_E_POINTER;
  auto& obs = _s->observers;
  // An observer registered twice would hear each event twice, and one call to UnregisterObserver
  // would still leave it registered.
  if (std::find(obs.begin(), obs.end(), iObserver) != obs.end()) return KVX_E_FAIL;
  try {
    obs.push_back(iObserver);
  } catch (...) {
    return KVX_E_OUTOFMEMORY;
  }
  // The reference is taken only after the push has succeeded, so a failed registration owes none.
  iObserver->AddRef();
  return KVX_S_OK;
}

KVXResult KVXPolyMeshImpl::UnregisterObserver(KVXIPolySurfaceObserver* iObserver) const {
  if (!iObserver) return KVX_E_POINTER;
  auto& obs = _s->observers;
  const auto it = std::find(obs.begin(), obs.end(), iObserver);
  if (it == obs.end()) return KVX_E_FAIL;
  if (_s->notifyDepth > 0) {
    *it = nullptr;
    _s->observerHoles = true;
  } else {
    obs.erase(it);
  }
  // This may destroy the observer, so it comes after the list has stopped naming it.
  iObserver->Release();
  return KVX_S_OK;
}

// Attributes ---------------------------------------------------------------------------

// Attributes are the registered observers that are KVXPolyAttribute: no list of
// their own to keep in step.
KVXPolyAttribute* KVXPolyMeshImpl::GetAttribute(int iKind) const {
  for (KVXIPolySurfaceObserver* o : _s->observers) {
    // Null slots left during a notification need no test of their own: dynamic_cast of a null
    // pointer gives null.
    auto* attribute = dynamic_cast<KVXPolyAttribute*>(o);
    if (attribute && attribute->GetKind() == iKind) {
      // This reference is for the caller, who has to release it.
      attribute->AddRef();
      return attribute;
    }
  }
  return nullptr;
}

KVXResult KVXPolyMeshImpl::AddAttribute(KVXPolyAttribute* iAttribute) {
  if (!iAttribute) return KVX_E_POINTER;
  // A mesh holds one attribute per kind. The lookup returns a counted pointer, so even a refused
  // call has to release it.
  if (KVXPolyAttribute* held = GetAttribute(iAttribute->GetKind())) {
    held->Release();
    return KVX_E_FAIL;
  }
  return RegisterObserver(iAttribute);
}

KVXResult KVXPolyMeshImpl::RemoveAttribute(int iKind) {
  KVXPolyAttribute* held = GetAttribute(iKind);
  // Having no attribute of this kind is KVX_S_FALSE, not a failure.
  if (!held) return KVX_S_FALSE;
  const KVXResult result = UnregisterObserver(held);
  // The reference from GetAttribute keeps the attribute alive while it is being unregistered, so
  // it is given back last.
  held->Release();
  return result;
}

// Triangle queries -------------------------------------------------------------------

const int* KVXPolyMeshImpl::GetCornerVertices() const { return _s->tv.empty() ? nullptr : _s->tv.data(); }
// These pointers lead into the mesh's own arrays: an edit that reallocates or swaps an array makes
// its pointer invalid. Gaps are included, so a reader has to skip corners whose vertex is 0 and
// vertices whose live flag is 0.
const int* KVXPolyMeshImpl::GetNextCorners() const { return _s->next.empty() ? nullptr : _s->next.data(); }
const int* KVXPolyMeshImpl::GetFirstCorners() const { return _s->first.empty() ? nullptr : _s->first.data(); }
const int* KVXPolyMeshImpl::GetLastCorners() const { return _s->last.empty() ? nullptr : _s->last.data(); }
const unsigned char* KVXPolyMeshImpl::GetVertexLiveFlags() const {
  return _s->alive.empty() ? nullptr : _s->alive.data();
}
const double* KVXPolyMeshImpl::GetVertexPositions() const { return _s->pos.empty() ? nullptr : _s->pos.data(); }

KVXResult KVXPolyMeshImpl::GetTriangle(int iTriangle, int oVertices[3]) const {
  if (!_s->IsT(iTriangle)) {
    oVertices[0] = oVertices[1] = oVertices[2] = 0;
    return KVX_E_INVALIDARG;
  }
  // Triangle 4, for example, has its corners at entries 9, 10 and 11.
  const std::size_t base = 3u * static_cast<std::size_t>(iTriangle - 1);
  oVertices[0] = _s->tv[base];
  oVertices[1] = _s->tv[base + 1];
  oVertices[2] = _s->tv[base + 2];
  return KVX_S_OK;
}

KVXResult KVXPolyMeshImpl::GetTriangleNeighbors(int iTriangle, int oNeighbors[3]) const {
  int v[3];
  return GetTriangleAndNeighbors(iTriangle, v, oNeighbors);
}

// Neighbour k lies across the side from corner k to the next corner. It is the smallest other
// triangle on that bar, or 0 when there is none. On a bar with triangles 2, 5 and 9, triangle 2
// gets 5, while 5 and 9 both get 2, so neighbours need not point back at each other.
KVXResult KVXPolyMeshImpl::GetTriangleAndNeighbors(int iTriangle, int oVertices[3], int oNeighbors[3]) const {
  oNeighbors[0] = oNeighbors[1] = oNeighbors[2] = 0;
  const KVXResult r = GetTriangle(iTriangle, oVertices);
  if (r < 0) return r;
  const Storage& s = *_s;
  for (int k = 0; k < 3; ++k) {
    int found = 0;
    s.ForEachOnBar(oVertices[k], oVertices[kNextInTriangle[k]], [&](int t, bool) {
      if (t == iTriangle) return true;
      found = t;
      return false;
    });
    oNeighbors[k] = found;
  }
  return KVX_S_OK;
}

KVXResult KVXPolyMeshImpl::GetBarTriangles(int iVertexA, int iVertexB, int& oTriangle1, int& oTriangle2) const {
  oTriangle1 = oTriangle2 = 0;
  if (!_s->ValidBar(iVertexA, iVertexB)) return KVX_E_INVALIDARG;
  int forward[2] = {0, 0}, backward[2] = {0, 0};
  _s->ForEachOnBar(iVertexA, iVertexB, [&](int t, bool runsAB) {
    // Up to two triangles are kept for each direction, and the walk stops as soon as both
    // directions have one. If 3 and 8 run a to b and 6 runs b to a, the walk ends at 6 without
    // seeing 8. PickBarTriangles then makes the choice.
    int* slot = runsAB ? forward : backward;
    if (!slot[0])
      slot[0] = t;
    else if (!slot[1])
      slot[1] = t;
    return !(forward[0] && backward[0]);
  });
  return PickBarTriangles(forward, backward, oTriangle1, oTriangle2) ? KVX_S_OK : KVX_E_FAIL;
}

KVXResult KVXPolyMeshImpl::GetTrianglesAroundBar(int iVertexA, int iVertexB, KVXRawCollint& oTriangles) const {
  oTriangles.RemoveAll();
  if (!_s->ValidBar(iVertexA, iVertexB)) return KVX_E_INVALIDARG;
  _s->ForEachOnBar(iVertexA, iVertexB, [&](int t, bool) {
    oTriangles.Append(t);
    return true;
  });
  // Two live vertices that no triangle joins give KVX_E_FAIL, while a bad or repeated index gives
  // KVX_E_INVALIDARG.
  return oTriangles.Size() ? KVX_S_OK : KVX_E_FAIL;
}

KVXResult KVXPolyMeshImpl::GetTrianglesAroundVertex(int iVertex, KVXRawCollint& oTriangles) const {
  oTriangles.RemoveAll();
  if (!_s->IsV(iVertex)) return KVX_E_INVALIDARG;
  // A triangle has a vertex at one corner only, so none is listed twice, and the sorted list gives
  // them in increasing order. A vertex without triangles is a success with an empty result.
  for (int c = _s->First(iVertex); c != kNoCorner; c = _s->Next(c)) oTriangles.Append(TriangleOfCorner(c));
  return KVX_S_OK;
}

KVXResult KVXPolyMeshImpl::GetVerticesAroundVertex(int iVertex, KVXRawCollint& oVertices) const {
  oVertices.RemoveAll();
  if (!_s->IsV(iVertex)) return KVX_E_INVALIDARG;
  // Kept per thread so that repeated calls reuse its memory; CollectLink empties it before
  // filling.
  thread_local std::vector<int> ends;
  _s->CollectLink(iVertex, ends);
  // Sorting brings equal entries together so that unique can drop them, and it also puts the
  // result in increasing order.
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  for (int v : ends) oVertices.Append(v);
  return KVX_S_OK;
}

KVXResult KVXPolyMeshImpl::GetTriangles(KVXRawCollint& oTriangles) const {
  oTriangles.RemoveAll();
  oTriangles.Reserve(_s->nbTriangles);
  for (int t = 1; t <= _s->MaxT(); ++t)
    if (_s->IsT(t)) oTriangles.Append(t);
  return KVX_S_OK;
}

KVXResult KVXPolyMeshImpl::GetBar(int iTriangle, int iSide, int& oVertexA, int& oVertexB) const {
  oVertexA = oVertexB = 0;
  if (!_s->IsT(iTriangle) || iSide < 0 || iSide > 2) return KVX_E_INVALIDARG;
  // Side k runs from corner k to the next one: side 2 of triangle (4, 7, 9) is the bar (9, 4).
  const int base = 3 * (iTriangle - 1);
  oVertexA = _s->Corner(base + iSide);
  oVertexB = _s->Corner(base + kNextInTriangle[iSide]);
  return KVX_S_OK;
}

KVXResult KVXPolyMeshImpl::GetSharedBar(int iTriangle1, int iTriangle2, int& oVertexA, int& oVertexB) const {
  oVertexA = oVertexB = 0;
  if (!_s->IsT(iTriangle1) || !_s->IsT(iTriangle2) || iTriangle1 == iTriangle2) return KVX_E_INVALIDARG;
  const int b1 = 3 * (iTriangle1 - 1), b2 = 3 * (iTriangle2 - 1);
  auto holds = [&](int v) { return _s->Corner(b2) == v || _s->Corner(b2 + 1) == v || _s->Corner(b2 + 2) == v; };
  for (int k = 0; k < 3; ++k) {
    // The bar is returned in the direction the first triangle runs it. If both triangles have the
    // same three vertices, the first side already matches and is the answer.
    const int a = _s->Corner(b1 + k), b = _s->Corner(b1 + kNextInTriangle[k]);
    if (holds(a) && holds(b)) {
      oVertexA = a;
      oVertexB = b;
      return KVX_S_OK;
    }
  }
  return KVX_E_FAIL;
}

int KVXPolyMeshImpl::GetNbTrianglesAroundBar(int iVertexA, int iVertexB) const {
  // 0 stands both for a bad pair of vertices and for two vertices without a common triangle.
  return _s->ValidBar(iVertexA, iVertexB) ? _s->CountOnBar(iVertexA, iVertexB) : 0;
}

bool KVXPolyMeshImpl::IsBar(int iVertexA, int iVertexB) const {
  if (!_s->ValidBar(iVertexA, iVertexB)) return false;
  bool found = false;
  _s->ForEachOnBar(iVertexA, iVertexB, [&](int, bool) {
    found = true;
    return false;
  });
  return found;
}

bool KVXPolyMeshImpl::IsBoundaryBar(int iVertexA, int iVertexB) const {
  return GetNbTrianglesAroundBar(iVertexA, iVertexB) == 1;
}

bool KVXPolyMeshImpl::IsManifoldBar(int iVertexA, int iVertexB) const {
  // Only the number of triangles counts, not their directions: two triangles that run the bar the
  // same way still pass.
  const int n = GetNbTrianglesAroundBar(iVertexA, iVertexB);
  return n == 1 || n == 2;
}

// The triangles around v, seen from v, are edges between their two other
// vertices (the link of v). A bar (v, p) carries as many triangles as p has
// edges in the link, and the triangles form one fan through shared bars exactly
// when the link is connected.
bool KVXPolyMeshImpl::IsBoundaryVertex(int iVertex) const {
  // Looks for a link end that occurs once, which is the far end of a bar with a single triangle.
  // For triangles (1, 2, 3) and (1, 3, 4) the ends seen from 1 are 2, 3, 3 and 4, and 2 occurs
  // once.
  if (!IsVertexReferenced(iVertex)) return false;
  // A usual fan is small: its link ends fit on the stack, where an insertion
  // sort and one scan for an end seen once cost far less than the general
  // path.
  constexpr int kSmallFan = 16;
  int small[2 * kSmallFan];
  int n = 0;
  bool large = false;
  const Storage& s = *_s;
  for (int c = s.First(iVertex); c != kNoCorner; c = s.Next(c)) {
    // Sixteen triangles fill the array exactly. The seventeenth sends the vertex to the general
    // path, which collects all the ends again from the start.
    if (n == 2 * kSmallFan) {
      large = true;
      break;
    }
    const int k = c % 3, base = c - k;
    small[n++] = s.Corner(base + kNextInTriangle[k]);
    small[n++] = s.Corner(base + kPrevInTriangle[k]);
  }
  if (!large) {
    for (int i = 1; i < n; ++i) {
      const int value = small[i];
      int j = i;
      for (; j > 0 && small[j - 1] > value; --j) small[j] = small[j - 1];
      small[j] = value;
    }
    for (int i = 0; i < n;) {
      int j = i + 1;
      while (j < n && small[j] == small[i]) ++j;
      // Runs of two or more are not borders, so a bar with three triangles does not make the
      // vertex a boundary vertex.
      if (j - i == 1) return true;
      i = j;
    }
    return false;
  }
  thread_local std::vector<int> ends;
  _s->CollectLink(iVertex, ends);
  std::sort(ends.begin(), ends.end());
  for (std::size_t i = 0; i < ends.size();) {
    std::size_t j = i;
    while (j < ends.size() && ends[j] == ends[i]) ++j;
    if (j - i == 1) return true;
    i = j;
  }
  return false;
}

bool KVXPolyMeshImpl::IsManifoldVertex(int iVertex) const {
  // A vertex that no triangle uses has no fan and is not counted as manifold.
  if (!IsVertexReferenced(iVertex)) return false;
  thread_local std::vector<int> ends, nodes, parent;
  _s->CollectLink(iVertex, ends);
  // ends keeps the pairs for the joining step, while the copy is sorted for counting and lookup;
  // sorting ends itself would lose the pairs.
  nodes = ends;
  std::sort(nodes.begin(), nodes.end());
  for (std::size_t i = 0; i < nodes.size();) {
    std::size_t j = i;
    while (j < nodes.size() && nodes[j] == nodes[i]) ++j;
    // A neighbour met more than twice means a bar with three or more triangles, which settles the
    // answer before any joining.
    if (j - i > 2) return false;
    i = j;
  }
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  parent.resize(nodes.size());
  std::iota(parent.begin(), parent.end(), 0);
  // One component per neighbour to begin with, and one fewer for each link edge that joins two of
  // them. The pairs (2, 3) and (3, 4) have three nodes and two joins, which leaves 1. The pairs
  // (2, 3) and (5, 6) have four nodes and two joins, which leaves 2, so the vertex is not
  // manifold.
  int components = static_cast<int>(nodes.size());
  auto indexOf = [&](int v) {
    // nodes is sorted without duplicates and contains all the ends, so the position found is that
    // of v itself.
    return static_cast<int>(std::lower_bound(nodes.begin(), nodes.end(), v) - nodes.begin());
  };
  for (std::size_t e = 0; e + 1 < ends.size(); e += 2) {
    const int p = FindRoot(parent, indexOf(ends[e])), q = FindRoot(parent, indexOf(ends[e + 1]));
    if (p != q) {
      parent[static_cast<std::size_t>(p)] = q;
      --components;
    }
  }
  return components == 1;
}

int KVXPolyMeshImpl::GetTriangleTag(int iTriangle) const {
  // 0 is returned for a bad index, but it is also the tag that AddTriangle gives, so it does not
  // prove that the triangle is absent.
  return _s->IsT(iTriangle) ? _s->tag[static_cast<std::size_t>(iTriangle - 1)] : 0;
}

KVXResult KVXPolyMeshImpl::SetTriangleTag(int iTriangle, int iTag) {
  if (!_s->IsT(iTriangle)) return KVX_E_INVALIDARG;
  _s->tag[static_cast<std::size_t>(iTriangle - 1)] = iTag;
  return KVX_S_OK;
}

KVXResult KVXPolyMeshImpl::GetTrianglePositions(int iTriangle, KVXMathPoint oPositions[3]) const {
  int v[3];
  const KVXResult r = GetTriangle(iTriangle, v);
  if (r < 0) return r;
  // The corners of a live triangle are live vertices, so these calls need no check of their own.
  for (int k = 0; k < 3; ++k) GetVertexPosition(v[k], oPositions[k]);
  return KVX_S_OK;
}

// Triangle edits ---------------------------------------------------------------------

KVXResult KVXPolyMeshImpl::AddTriangle(int iVertexA, int iVertexB, int iVertexC, int& oTriangle) {
  return AddTriangleWithTag(iVertexA, iVertexB, iVertexC, 0, oTriangle);
}

KVXResult KVXPolyMeshImpl::AddTriangleWithTag(int iVertexA, int iVertexB, int iVertexC, int iTag, int& oTriangle) {
  oTriangle = 0;
  Storage& s = *_s;
  if (!s.IsV(iVertexA) || !s.IsV(iVertexB) || !s.IsV(iVertexC)) return KVX_E_INVALIDARG;
  // Only the three vertices are compared with each other. A second triangle on the same three
  // vertices is accepted, as is a bar that gets more than two triangles.
  if (iVertexA == iVertexB || iVertexB == iVertexC || iVertexA == iVertexC) return KVX_E_INVALIDARG;
  if (s.MaxT() >= kMaxTriangles) return KVX_E_OUTOFMEMORY;
  int t = 0;
  try {
    s.GrowFor(0, 1);
    t = s.PushTriangle(iVertexA, iVertexB, iVertexC, iTag);
  } catch (...) {
    return KVX_E_OUTOFMEMORY;
  }
  oTriangle = t;
  s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToAddTriangle(iVertexA, iVertexB, iVertexC, t); });
  return KVX_S_OK;
}

KVXResult KVXPolyMeshImpl::RemoveTriangle(int iTriangle, int iRemoveVertices) {
  Storage& s = *_s;
  if (!s.IsT(iTriangle)) return KVX_E_INVALIDARG;
  const int base = 3 * (iTriangle - 1);
  s.Notify([&](KVXIPolySurfaceObserver* o) { o->PrepareToRemoveTriangle(iTriangle); });
  // An observer has already removed the triangle, which counts as success; its vertices are then
  // left alone.
  if (!s.IsT(iTriangle)) return KVX_S_OK;
  // Read after the notification, in case an observer changed the corners, and before KillTriangle
  // zeroes them.
  const int v[3] = {s.Corner(base), s.Corner(base + 1), s.Corner(base + 2)};
  s.KillTriangle(iTriangle);
  if (iRemoveVertices) {
    for (int k = 0; k < 3; ++k) {
      // Only a vertex that has just lost its last triangle goes; one still used elsewhere is kept.
      if (!s.IsV(v[k]) || s.First(v[k]) != kNoCorner) continue;
      s.Notify([&](KVXIPolySurfaceObserver* o) { o->PrepareToRemoveVertex(v[k]); });
      if (s.IsV(v[k]) && s.First(v[k]) == kNoCorner) s.KillVertex(v[k]);
    }
  }
  return KVX_S_OK;
}

// Gives a triangle new corners under its old index and tag. Observers see this as a removal
// followed by an addition with the same index.
KVXResult KVXPolyMeshImpl::SetTriangle(int iTriangle, int iVertexA, int iVertexB, int iVertexC) {
  Storage& s = *_s;
  if (!s.IsT(iTriangle) || !s.IsV(iVertexA) || !s.IsV(iVertexB) || !s.IsV(iVertexC)) return KVX_E_INVALIDARG;
  if (iVertexA == iVertexB || iVertexB == iVertexC || iVertexA == iVertexC) return KVX_E_INVALIDARG;
  s.Notify([&](KVXIPolySurfaceObserver* o) { o->PrepareToRemoveTriangle(iTriangle); });
  // While being told, an observer may have removed the triangle or one of the new vertices, and
  // linking a corner to a dead vertex would break the rule for live triangles.
  if (!s.IsT(iTriangle) || !s.IsV(iVertexA) || !s.IsV(iVertexB) || !s.IsV(iVertexC)) return KVX_E_FAIL;
  const int base = 3 * (iTriangle - 1);
  const int v[3] = {iVertexA, iVertexB, iVertexC};
  // Unlink all three first: the new vertices may be the old ones in another order.
  for (int k = 0; k < 3; ++k) s.Unlink(base + k, s.Corner(base + k));
  for (int k = 0; k < 3; ++k) {
    s.tv[static_cast<std::size_t>(base + k)] = v[k];
    s.LinkSorted(base + k, v[k]);
  }
  s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToAddTriangle(iVertexA, iVertexB, iVertexC, iTriangle); });
  return KVX_S_OK;
}

// Exchanges the second and third corners: (1, 2, 3) becomes (1, 3, 2), and the first corner stays
// where it is.
KVXResult KVXPolyMeshImpl::ReverseTriangle(int iTriangle) {
  Storage& s = *_s;
  if (!s.IsT(iTriangle)) return KVX_E_INVALIDARG;
  const int base = 3 * (iTriangle - 1);
  const int b = s.Corner(base + 1), c = s.Corner(base + 2);
  // The lists hold corner numbers, so exchanging two vertices means moving each corner into the
  // other vertex's list, not only swapping entries in tv.
  s.Unlink(base + 1, b);
  s.Unlink(base + 2, c);
  s.tv[static_cast<std::size_t>(base + 1)] = c;
  s.tv[static_cast<std::size_t>(base + 2)] = b;
  s.LinkSorted(base + 1, c);
  s.LinkSorted(base + 2, b);
  s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToReverseTriangle(iTriangle); });
  return KVX_S_OK;
}

// Replaces the bar shared by two triangles with the one between their opposite vertices, and keeps
// both triangle indices. With a = 1 and b = 2, triangles (1, 2, 3) and (2, 1, 4) become (1, 4, 3)
// and (2, 3, 4).
KVXResult KVXPolyMeshImpl::FlipBar(int iVertexA, int iVertexB) {
  Storage& s = *_s;
  if (!s.ValidBar(iVertexA, iVertexB)) return KVX_E_INVALIDARG;
  const int a = iVertexA, b = iVertexB;
  int t1 = 0, t2 = 0, count = 0;
  s.ForEachOnBar(a, b, [&](int t, bool runsAB) {
    ++count;
    (runsAB ? t1 : t2) = t;
    // The third triangle ends the walk, as a count of 3 is already enough to refuse.
    return count <= 2;
  });
  // One triangle has to run the bar each way. If both run it the same way, t1 or t2 stays 0 and
  // the flip is refused.
  if (count != 2 || !t1 || !t2) return KVX_E_FAIL;
  const int base1 = 3 * (t1 - 1), base2 = 3 * (t2 - 1);
  int kb1 = 0, ka2 = 0, c = 0, d = 0;
  // c and d are the vertices opposite the bar in t1 and t2; kb1 and ka2 are the corner positions
  // that will change.
  for (int k = 0; k < 3; ++k) {
    const int v1 = s.Corner(base1 + k), v2 = s.Corner(base2 + k);
    if (v1 == b) kb1 = k;
    if (v1 != a && v1 != b) c = v1;
    if (v2 == a) ka2 = k;
    if (v2 != a && v2 != b) d = v2;
  }
  // If c and d were equal, the new triangles would repeat a vertex. If they are already joined,
  // the flip would add two more triangles to that bar, making four where there were two.
  if (c == d || IsBar(c, d)) return KVX_E_FAIL;
  // (a, b, c) -> (a, d, c): t1's corner on b moves to d; (b, a, d) -> (b, c, d):
  // t2's corner on a moves to c.
  s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToUpdateTriangle(t1, t1, b, d); });
  if (s.IsT(t1) && s.IsV(d) && s.Corner(base1 + kb1) == b) s.ChangeCorner(base1 + kb1, d);
  s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToUpdateTriangle(t2, t2, a, c); });
  if (s.IsT(t2) && s.IsV(c) && s.Corner(base2 + ka2) == a) s.ChangeCorner(base2 + ka2, c);
  s.Notify([&](KVXIPolySurfaceObserver* o) { o->ReactToFlipBar(a, b, t1, t2); });
  return KVX_S_OK;
}

bool KVXPolyMeshImpl::IsObserved() const { return _s->HasObservers(); }

// Appends vertices and triangles and removes listed triangles in one batch, with all checks made
// before the first change. It needs a mesh without observers, because no step is announced. New
// triangles may use the new vertices, which are numbered from the old maximum plus one. The
// triangles to remove must exist already and be listed once each.
KVXResult KVXPolyMeshImpl::AddAndRemoveInBulk(const double* iPositions, int iNbVertices, const int* iTriangles,
                                              const int* iTags, int iNbTriangles, const int* iRemoved,
                                              int iNbRemoved) {
  Storage& s = *_s;
  if (s.HasObservers()) return KVX_E_FAIL;
  if (iNbVertices < 0 || iNbTriangles < 0 || iNbRemoved < 0) return KVX_E_INVALIDARG;
  if ((iNbVertices > 0 && !iPositions) || (iNbTriangles > 0 && !iTriangles) || (iNbRemoved > 0 && !iRemoved))
    return KVX_E_POINTER;
  // Subtracting from the limits avoids a sum that could overflow.
  if (iNbVertices > INT_MAX - s.MaxV() || iNbTriangles > kMaxTriangles - s.MaxT()) return KVX_E_OUTOFMEMORY;
  const int maxV = s.MaxV() + iNbVertices;
  // With 10 vertex indices and 3 new vertices, 11 to 13 are accepted although they are not stored
  // yet, and 1 to 10 only if alive.
  const auto isVertex = [&s, maxV](int v) { return v >= 1 && v <= maxV && (v > s.MaxV() || s.IsV(v)); };
  for (std::size_t t = 0; t < static_cast<std::size_t>(iNbTriangles); ++t) {
    const int a = iTriangles[3 * t], b = iTriangles[3 * t + 1], c = iTriangles[3 * t + 2];
    if (!isVertex(a) || !isVertex(b) || !isVertex(c) || a == b || b == c || a == c) return KVX_E_INVALIDARG;
  }
  // Every corner list is kept sorted, so the lists are a function of the
  // corners alone: a batch that touches a good part of the mesh writes the
  // corners and relinks every list in one pass, a small one links and unlinks
  // its corners one by one.
  const bool relink = static_cast<std::size_t>(iNbTriangles) + static_cast<std::size_t>(iNbRemoved) >=
                      static_cast<std::size_t>(s.MaxT()) / 4;
  // The choice also decides how duplicates are found: with 400 triangle indices, 100 changes or
  // more use one flag per index, while fewer sort the short list.
  try {
    if (iNbRemoved > 0) {
      if (relink) {
        std::vector<unsigned char> listed(static_cast<std::size_t>(s.MaxT()) + 1, 0);
        for (int i = 0; i < iNbRemoved; ++i) {
          const int t = iRemoved[i];
          // A triangle listed twice is refused, since it would lower the triangle count twice.
          if (!s.IsT(t) || listed[static_cast<std::size_t>(t)]) return KVX_E_INVALIDARG;
          listed[static_cast<std::size_t>(t)] = 1;
        }
      } else {
        std::vector<int> removed(iRemoved, iRemoved + iNbRemoved);
        std::sort(removed.begin(), removed.end());
        if (std::adjacent_find(removed.begin(), removed.end()) != removed.end()) return KVX_E_INVALIDARG;
        for (const int t : removed)
          if (!s.IsT(t)) return KVX_E_INVALIDARG;
      }
    }
    // This is the last step that can run out of memory; the pushes and inserts that follow stay
    // inside the reserved room.
    s.GrowAsEditsWould(static_cast<std::size_t>(iNbVertices), static_cast<std::size_t>(iNbTriangles));
  } catch (...) {
    return KVX_E_OUTOFMEMORY;
  }
  // Vertices come first, because linking the new triangles needs their entries in first and last.
  for (std::size_t v = 0; v < static_cast<std::size_t>(iNbVertices); ++v)
    s.PushVertex(iPositions[3 * v], iPositions[3 * v + 1], iPositions[3 * v + 2]);
  if (relink) {
    const std::size_t nt = static_cast<std::size_t>(iNbTriangles);
    // tv and tag grow here without next, which RelinkAll then sizes and fills.
    s.tv.insert(s.tv.end(), iTriangles, iTriangles + 3 * nt);
    if (iTags)
      s.tag.insert(s.tag.end(), iTags, iTags + nt);
    else
      s.tag.insert(s.tag.end(), nt, 0);
    s.nbTriangles += iNbTriangles;
    for (int i = 0; i < iNbRemoved; ++i) {
      const std::size_t base = 3u * static_cast<std::size_t>(iRemoved[i] - 1);
      // The zeros alone make RelinkAll leave these corners out, so no list has to be searched for
      // them.
      s.tv[base] = s.tv[base + 1] = s.tv[base + 2] = 0;
    }
    s.nbTriangles -= iNbRemoved;
    s.RelinkAll();
    return KVX_S_OK;
  }
  // New corners are the largest of their lists: each is linked at its tail.
  for (std::size_t t = 0; t < static_cast<std::size_t>(iNbTriangles); ++t)
    s.PushTriangle(iTriangles[3 * t], iTriangles[3 * t + 1], iTriangles[3 * t + 2], iTags ? iTags[t] : 0);
  for (int i = 0; i < iNbRemoved; ++i) s.KillTriangle(iRemoved[i]);
  return KVX_S_OK;
}

// Counts capacities, not sizes, so reserved but unused room is included. Memory the layer name
// holds outside its string object, and the observers themselves, are not counted.
std::size_t KVXPolyMeshImpl::GetMemoryFootprint() const {
  const Storage& s = *_s;
  return sizeof(*this) + sizeof(Storage) + s.pos.capacity() * sizeof(double) + s.alive.capacity() +
         s.first.capacity() * sizeof(int) + s.last.capacity() * sizeof(int) + s.tv.capacity() * sizeof(int) + s.tag.capacity() * sizeof(int) +
         s.next.capacity() * sizeof(int) +
         (s.normals.capacity() + s.texcoords.capacity() + s.tangents.capacity() + s.binormals.capacity()) *
             sizeof(double) +
         s.observers.capacity() * sizeof(void*);
}
