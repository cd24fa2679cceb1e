/*
 * Builds, for each vertex of a mesh, sorted lists of its neighbours and triangles, walks them into
 * rings and cuts the rings into runs below and above the vertex. Run fills flat arrays shared by
 * all vertices, and the later steps read those arrays through TrianglesOf and NeighborsOf.
 * WalkParts asks FindStart for an entry point, then crosses from bar to bar and hands what it
 * meets to a sink that either stores or just counts. ComputeWedges then splits the stored ring by
 * comparing heights. The getters return stored copies, except GetOrderedOneRing, which walks
 * afresh, so Run has to come first.
 */
#include "KVXPolyMeshRingOperator.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <iostream>
#include <mutex>
#include <new>
#include <stdexcept>

#include "KVXIPolyMesh.h"
#include "KVXIPolySurfaceIterators.h"
#include "KVXRawCollint.h"
#include "KVXTaskParallel.h"
#include "internal/KVXPolyMeshRingOperatorImpl.h"
#include "internal/KVXPolyMeshWatershedUtil.h"

namespace {

using Elem = KVXPolyMeshRingDecomposition::AroundElem_t;
using Part = KVXPolyMeshRingDecomposition::RingPart_t;
constexpr const char* kClass = "KVXPolyMeshRingOperatorImpl";

// True when the triangle lists iA immediately followed by iB (cyclically).
bool HasDirectedSide(const int iTri[3], int iA, int iB) {
  // The modulo closes the triangle: in (5, 8, 2) the side 2 to 5 is found at k = 2, while 5 to 2
  // is not a side in that direction.
  for (int k = 0; k < 3; ++k)
    if (iTri[k] == iA && iTri[(k + 1) % 3] == iB) return true;
  return false;
}

// The wedge lines go to the standard output stream, one whole line at a time
// (the second pass may run on several workers).
void WriteStdoutLine(const char* iWhere, const char* iMessage) {
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  std::cout << iWhere << iMessage << std::endl;
}

[[noreturn]] void ThrowMissingKey() { throw std::out_of_range("invalid unordered_map<K, T> key"); }

}  // namespace

// ---------------------------------------------------------------------------
// Decomposition predicates and the vertex order

bool KVXPolyMeshRingDecomposition::IsBoundaryVertex(const RingPart_t& iPart) {
  if (iPart.empty()) return false;
  const Elem& first = *iPart.front();
  const Elem& last = *iPart.back();
  // The links are weak, so an end also counts as open once the element it pointed to has been
  // destroyed.
  return first.kind == kVertexElem && last.kind == kVertexElem && first.previous.expired() && last.next.expired();
}

bool KVXPolyMeshRingDecomposition::IsFullVertex(const RingPart_t& iPart) {
  if (iPart.empty()) return false;
  // A closed walk ends on the triangle that leads back to the first vertex element, so a last
  // element that is a vertex means the fan stayed open.
  if (iPart.back()->kind == kVertexElem) return false;
  return iPart.back()->next.lock() == iPart.front();
}

bool KVXPolyMeshRingDecomposition::IsRingPartCyclic(const RingPart_t& iPart) {
  if (iPart.empty()) return false;
  const auto& first = iPart.front();
  const auto& last = iPart.back();
  return first->kind == kVertexElem && last->kind == kTriangleElem && first->previous.lock() == last &&
         last->next.lock() == first;
}

bool KVXPolyMeshRingOperator::LocalCmpPoint(const KVXMathPoint& iA, const KVXMathPoint& iB) {
  // Testing both directions before going to the next coordinate makes ties fall through: (1, 5, 2)
  // is lower than (3, 0, 2) because z is equal and 1 < 3. Equal points reach the last line and
  // give false, as a strict order requires.
  if (iB.GetZ() > iA.GetZ()) return true;
  if (iA.GetZ() > iB.GetZ()) return false;
  if (iB.GetX() > iA.GetX()) return true;
  if (iA.GetX() > iB.GetX()) return false;
  return iB.GetY() > iA.GetY();
}

bool KVXPolyMeshRingOperator::LocalCmpVector(const KVXMathVector& iA, const KVXMathVector& iB) {
  return LocalCmpPoint(KVXMathPoint(iA.GetX(), iA.GetY(), iA.GetZ()), KVXMathPoint(iB.GetX(), iB.GetY(), iB.GetZ()));
}

KVXPolyMeshRingOperator* KVXPolyMeshRingOperator::CreateInstance(const KVXIPolyMesh& iMesh) {
  return new (std::nothrow) KVXPolyMeshRingOperatorImpl(iMesh);
}

// ---------------------------------------------------------------------------
// Implementation

KVXPolyMeshRingOperatorImpl::KVXPolyMeshRingOperatorImpl(const KVXIPolyMesh& iMesh) : _mesh(&iMesh) {}

KVXPolyMeshRingOperatorImpl::~KVXPolyMeshRingOperatorImpl() { KVXPolyReleasePtr(_neighborhood); }

// False also covers a position that can't be read, so false for (a, b) does not by itself mean
// that b is lower.
bool KVXPolyMeshRingOperatorImpl::IsLower(int iVertexA, int iVertexB) const {
  KVXMathPoint a, b;
  if (_mesh->GetVertexPosition(iVertexA, a) < 0 || _mesh->GetVertexPosition(iVertexB, b) < 0) return false;
  return LocalCmpPoint(a, b);
}

// The pointer goes straight into the shared array and stays valid until a new Run rebuilds it. The
// ids are in ascending order, which the intersections rely on. An unlisted vertex gives null and a
// count of 0.
const int* KVXPolyMeshRingOperatorImpl::TrianglesOf(int iVertex, std::size_t& oCount) const {
  oCount = 0;
  if (!Listed(iVertex)) return nullptr;
  oCount = _triangleCount[iVertex];
  return _triangles.data() + _triangleBegin[iVertex];
}

const int* KVXPolyMeshRingOperatorImpl::NeighborsOf(int iVertex, std::size_t& oCount) const {
  oCount = 0;
  if (!Listed(iVertex)) return nullptr;
  oCount = _neighborCount[iVertex];
  return _neighbors.data() + _neighborBegin[iVertex];
}

KVXResult KVXPolyMeshRingOperatorImpl::Run() {
  // The flag is set only after the last vertex succeeds, so a failed or interrupted run does not
  // stop a new one here.
  if (_hasResults) {
    kvxwatershed::WriteLine("KVXPolyMeshRingOperatorImpl::Run", " : has already results, skip");
    return KVX_S_OK;
  }
  if (_callback) {
    _callback->SetComputeStage(kClass, "Run");
    _callback->SetProgress(0.0, "KVXPolyMeshRingOperatorImpl::Run");
    _callback->SetComputeStageNames(kClass, KVXPolyMeshWatershedStageRegistry::GetComputeStageNames(kClass));
  }
  if (_mesh->GetNbVertices() <= 0) {
    kvxwatershed::WriteLine("KVXPolyMeshRingOperatorImpl::Run", " : empty mesh");
    return KVX_E_FAIL;
  }
  // The height order needs comparable coordinates: a NaN makes every comparison false and would
  // blur lower and higher, so such a mesh is turned away before anything is built.
  const KVXResult finite = kvxwatershed::CheckFinitePositions(*_mesh, "KVXPolyMeshRingOperatorImpl::Run");
  if (finite < 0) return finite;

  std::vector<int> vertices;
  if (!kvxwatershed::CollectVertexIds(*_mesh, vertices)) return KVX_E_FAIL;
  // An earlier run that failed or was interrupted may have left its neighbourhood here; it is
  // given back before the member is overwritten.
  KVXPolyReleasePtr(_neighborhood);
  _neighborhood = _mesh->GetVertexFacetNeighborhood();
  if (!_neighborhood) return KVX_E_FAIL;

  // First pass: sorted neighbours and triangles of every vertex.
  const std::size_t size = static_cast<std::size_t>(std::max(_mesh->GetMaxVertexIndex(), 0)) + 1;
  // The arrays are indexed directly by vertex id, with slot 0 unused: a largest id of 7 needs 8
  // slots. Resetting them all removes what an unfinished run left behind.
  _listed.assign(size, 0);
  _neighborBegin.assign(size, 0);
  _neighborCount.assign(size, 0);
  _triangleBegin.assign(size, 0);
  _triangleCount.assign(size, 0);
  _neighbors.clear();
  _triangles.clear();
  _decomposed.assign(size, 0);
  _decompositions.clear();
  // In rings-only mode nothing is stored per vertex and _decomposed stays 0, so
  // GetDecomposedOneRing and GetWedges fail while GetOrderedOneRing still works from the flat
  // lists.
  if (!_ringsOnly) _decompositions.resize(size);
  // Checked before the parallel passes, because they index the arrays by id without testing it
  // again.
  for (const int v : vertices)
    if (v <= 0 || static_cast<std::size_t>(v) >= size) return KVX_E_FAIL;
  // Chunks of vertices list their neighbours into their own buffers, then
  // the buffers are laid end to end. With a callback the chunks run in order
  // in this thread, asking it before every vertex.
  const std::size_t nbChunks = _callback ? 1 : std::min<std::size_t>(vertices.size(), 256);
  struct Chunk {
    std::vector<int> neighbors, triangles;
  };
  std::vector<Chunk> chunks(nbChunks);
  std::atomic<bool> failed{false}, interrupted{false};
  KVXTaskParallel::For(static_cast<std::int64_t>(nbChunks), [&](std::int64_t k) {
    Chunk& chunk = chunks[static_cast<std::size_t>(k)];
    // Integer division gives adjoining ranges with no gap or overlap: with 1000 vertices and 256
    // chunks, chunk 0 takes 0 to 2 and chunk 1 takes 3 to 6, since 2000 / 256 is 7.
    const std::size_t begin = vertices.size() * static_cast<std::size_t>(k) / nbChunks;
    const std::size_t end = vertices.size() * static_cast<std::size_t>(k + 1) / nbChunks;
    KVXRawCollint list;
    for (std::size_t i = begin; i < end && !failed; ++i) {
      if (_callback && _callback->IsInterrupted()) {
        interrupted = true;
        return;
      }
      const int v = vertices[i];
      if (_neighborhood->GetVertexNeighborsOfVertex(v, list) < 0) {
        failed = true;
        return;
      }
      // This offset is relative to the chunk's own buffer; the base of the chunk is added once the
      // sizes of all chunks are known.
      _neighborBegin[v] = static_cast<std::uint32_t>(chunk.neighbors.size());
      _neighborCount[v] = static_cast<std::uint32_t>(list.Size());
      chunk.neighbors.insert(chunk.neighbors.end(), list.Data(), list.Data() + list.Size());
      // Sorts just the ids appended for this vertex. Ascending order is needed for the
      // intersections, for the binary search in WalkParts and for taking the smallest neighbour
      // from the front.
      std::sort(chunk.neighbors.begin() + _neighborBegin[v], chunk.neighbors.end());
      // The same list is filled again, so the neighbours must have been copied out by now.
      if (_neighborhood->GetFacetNeighborsOfVertex(v, list) < 0) {
        failed = true;
        return;
      }
      _triangleBegin[v] = static_cast<std::uint32_t>(chunk.triangles.size());
      _triangleCount[v] = static_cast<std::uint32_t>(list.Size());
      chunk.triangles.insert(chunk.triangles.end(), list.Data(), list.Data() + list.Size());
      std::sort(chunk.triangles.begin() + _triangleBegin[v], chunk.triangles.end());
    }
  });
  // Interruption is not an error: the code is KVX_S_OK and the caller tells the difference by the
  // results flag, which is still clear. No vertex has been marked as listed yet.
  if (interrupted) return KVX_S_OK;
  if (failed) return KVX_E_FAIL;
  std::vector<std::size_t> neighborBase(nbChunks), triangleBase(nbChunks);
  std::size_t nbNeighbors = 0, nbTriangles = 0;
  // Running totals give each chunk its place in the joined arrays: chunks holding 5, 3 and 4
  // neighbours start at 0, 5 and 8, and the total is 12.
  for (std::size_t k = 0; k < nbChunks; ++k) {
    neighborBase[k] = nbNeighbors;
    triangleBase[k] = nbTriangles;
    nbNeighbors += chunks[k].neighbors.size();
    nbTriangles += chunks[k].triangles.size();
  }
  _neighbors.resize(nbNeighbors);
  _triangles.resize(nbTriangles);
  KVXTaskParallel::For(static_cast<std::int64_t>(nbChunks), [&](std::int64_t kk) {
    const std::size_t k = static_cast<std::size_t>(kk);
    std::copy(chunks[k].neighbors.begin(), chunks[k].neighbors.end(), _neighbors.begin() + neighborBase[k]);
    std::copy(chunks[k].triangles.begin(), chunks[k].triangles.end(), _triangles.begin() + triangleBase[k]);
    const std::size_t begin = vertices.size() * k / nbChunks;
    const std::size_t end = vertices.size() * (k + 1) / nbChunks;
    for (std::size_t i = begin; i < end; ++i) {
      const int v = vertices[i];
      // Turns the chunk offset into a global one: offset 2 in a chunk that starts at 5 becomes 7.
      // The vertex is marked as listed only after both offsets are final.
      _neighborBegin[v] += static_cast<std::uint32_t>(neighborBase[k]);
      _triangleBegin[v] += static_cast<std::uint32_t>(triangleBase[k]);
      _listed[v] = 1;
    }
  });
  // The copies are no longer needed, so their memory is given back before the second pass
  // allocates the rings.
  chunks.clear();

  // Second pass: decompositions and wedges. Without a callback to follow it,
  // the vertices are independent and spread over the workers; with one, the
  // pass runs in this thread so that progress and interruption come in order.
  if (!_callback) {
    KVXTaskParallel::ForEach(vertices, [this, &failed](int v) {
      // This test only saves work after a failure. No other data depends on it, so relaxed order
      // is enough; the result is decided by the test after the loop.
      if (failed.load(std::memory_order_relaxed)) return;
      if (_ringsOnly) {
        if (CheckWedgesComputable(v) < 0) failed = true;
        return;
      }
      Decompositions& d = _decompositions[v];
      // The wedges are cut out of d.ring, so the ring must be complete first; the short-circuit
      // skips them when the walk fails.
      if (ComputeDecomposedOneRing(v, d.ring) < 0 || ComputeWedges(d.ring, d.lower, 1) < 0 ||
          ComputeWedges(d.ring, d.upper, 0) < 0) {
        failed = true;
        return;
      }
      _decomposed[v] = 1;
    });
    if (failed) return KVX_E_FAIL;
    _hasResults = true;
    return KVX_S_OK;
  }
  const double n = std::max(_mesh->GetNbVertices(), 1);
  int c = 0;
  for (const int v : vertices) {
    // Vertices finished before the interruption keep their decompositions and can be read,
    // although the results flag stays clear.
    if (_callback && _callback->IsInterrupted()) return KVX_S_OK;
    if (_ringsOnly) {
      if (CheckWedgesComputable(v) < 0) return KVX_E_FAIL;
      if (_callback) _callback->SetProgress(c / n, "KVXPolyMeshRingOperatorImpl::Run");
      ++c;
      continue;
    }
    Decompositions& d = _decompositions[v];
    if (ComputeDecomposedOneRing(v, d.ring) < 0) return KVX_E_FAIL;
    if (ComputeWedges(d.ring, d.lower, 1) < 0) return KVX_E_FAIL;
    if (ComputeWedges(d.ring, d.upper, 0) < 0) return KVX_E_FAIL;
    _decomposed[v] = 1;
    // The count is raised after the report, so four vertices give 0, 0.25, 0.5 and 0.75; 1 is not
    // reported here.
    if (_callback) _callback->SetProgress(c / n, "KVXPolyMeshRingOperatorImpl::Run");
    ++c;
  }
  _hasResults = true;
  return KVX_S_OK;
}

// Picks the neighbour and triangle a fan starts from. An interior vertex starts from the smallest
// neighbour not yet walked, so iNeighborsLeft must not be empty. A boundary vertex searches all
// its neighbours and takes no account of which are left.
KVXResult KVXPolyMeshRingOperatorImpl::FindStart(int iVertex, bool iBoundary, const std::vector<int>& iNeighborsLeft,
                                                 int& oVertex, int& oTriangle) const {
  std::size_t nbTv = 0;
  const int* tv = TrianglesOf(iVertex, nbTv);
  std::vector<int> common;
  int tri[3];
  auto failure = [](const char* iStep) {
    kvxwatershed::WriteLine(iStep, " : can not start ring !");
    return KVX_E_FAIL;
  };
  if (!iBoundary) {
    // The smallest neighbour left; of the triangles of its bar, the one that
    // runs from the vertex to it.
    const int w0 = iNeighborsLeft.front();
    std::size_t nbTw = 0;
    const int* tw = TrianglesOf(w0, nbTw);
    // A triangle that touches both ends of a bar contains that bar, so the intersection of the two
    // lists gives the triangles on either side of it.
    kvxwatershed::SortedIntersection(tv, nbTv, tw, nbTw, common);
    int found = 0, matches = 0;
    for (const int t : common) {
      if (_mesh->GetTriangle(t, tri) < 0) continue;
      if (HasDirectedSide(tri, iVertex, w0)) {
        found = t;
        ++matches;
      }
    }
    // An inner bar of a consistently oriented surface has two triangles that run along it in
    // opposite directions, so exactly one matches. A border bar, a bar with three triangles or two
    // triangles turned the same way fail here.
    if (common.size() != 2 || matches != 1)
      return failure("KVXPolyMeshRingOperatorImpl::ComputeDecomposedOneRing::StartInterior");
    oVertex = w0;
    oTriangle = found;
    return KVX_S_OK;
  }
  // Boundary vertex: the first neighbour whose bar is a border bar whose one
  // triangle runs from the vertex to it.
  std::size_t nbNv = 0;
  const int* nv = NeighborsOf(iVertex, nbNv);
  for (std::size_t k = 0; k < nbNv; ++k) {
    std::size_t nbTw = 0;
    const int* tw = TrianglesOf(nv[k], nbTw);
    kvxwatershed::SortedIntersection(tv, nbTv, tw, nbTw, common);
    if (common.size() != 1 || _mesh->GetTriangle(common[0], tri) < 0) continue;
    // An open fan has a border bar at both ends, but only at one of them does the triangle run
    // from the vertex outwards. This picks the same end whatever the ids are.
    if (HasDirectedSide(tri, iVertex, nv[k])) {
      oVertex = nv[k];
      oTriangle = common[0];
      return KVX_S_OK;
    }
  }
  return failure("KVXPolyMeshRingOperatorImpl::ComputeDecomposedOneRing::StartBoundary");
}

namespace {

// Keeps the parts of a walk as linked shared elements.
struct PartsSink {
  KVXPolyMeshRingDecomposition& ring;
  Part part;
  void BeginPart() { part.clear(); }
  void Add(int iId, int iKind) { part.push_back(std::make_shared<Elem>(iId, iKind)); }
  std::size_t PartSize() const { return part.size(); }
  std::size_t NbParts() const { return ring.m_Parts.size(); }
  // Links can be set only when the part is complete. For an open part the first previous and the
  // last next stay empty, which IsBoundaryVertex tests. The links are weak, so a closed ring does
  // not keep itself alive.
  void EndPart(bool iClosed) {
    const std::size_t n = part.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) part[i]->previous = part[i - 1];
      if (i + 1 < n) part[i]->next = part[i + 1];
    }
    if (iClosed) {
      part.front()->previous = part.back();
      part.back()->next = part.front();
    }
    // The part is left in a moved-from state; BeginPart clears it before the next fan uses it.
    ring.m_Parts.push_back(std::move(part));
  }
};

// Counts the parts of a walk and the length of the last one.
struct CountSink {
  std::size_t partSize = 0, parts = 0, lastSize = 0;
  void BeginPart() { partSize = 0; }
  void Add(int, int) { ++partSize; }
  std::size_t PartSize() const { return partSize; }
  std::size_t NbParts() const { return parts; }
  void EndPart(bool) {
    ++parts;
    lastSize = partSize;
  }
};

}  // namespace

// Walks the fans around a vertex until every neighbour has been met. A closed fan of three
// triangles gives V T V T V T, six elements, and an open fan of two triangles gives V T V T V,
// five. So closed parts have even length and open ones odd, which the wedge code uses.
template <class Sink>
KVXResult KVXPolyMeshRingOperatorImpl::WalkParts(int iVertex, Sink& ioSink) const {
  std::size_t nbTv = 0, nbNv = 0;
  const int* tv = TrianglesOf(iVertex, nbTv);
  const int* nv = NeighborsOf(iVertex, nbNv);
  const std::size_t limit = nbTv + nbNv;
  // An isolated vertex succeeds with no parts; it is the wedge step, which wants exactly one part,
  // that rejects it.
  if (nbNv == 0) return KVX_S_OK;
  std::vector<int> left(nv, nv + nbNv);  // the ordered set S, ascending
  const bool boundary = _mesh->IsBoundaryVertex(iVertex);
  std::vector<int> common;
  int tri[3];
  while (!left.empty()) {
    int w0 = 0, t = 0;
    if (FindStart(iVertex, boundary, left, w0, t) < 0) return KVX_E_FAIL;
    ioSink.BeginPart();
    int w = w0;
    bool closed = false;
    for (;;) {
      ioSink.Add(w, KVXPolyMeshRingDecomposition::kVertexElem);
      const auto it = std::lower_bound(left.begin(), left.end(), w);
      // Neighbours still in the set when this fan ends belong to another fan, and the outer loop
      // then starts a new part.
      if (it != left.end() && *it == w) left.erase(it);
      std::size_t nbTw = 0;
      const int* tw = TrianglesOf(w, nbTw);
      kvxwatershed::SortedIntersection(tv, nbTv, tw, nbTw, common);
      // Leaves through the triangle that was not just crossed. At the start of a closed fan t is
      // the triangle from FindStart, so the walk sets off through the other one. At the start of
      // an open fan there is just one triangle, and t is used as it is.
      if (common.size() == 2) {
        t = common[0] != t ? common[0] : common[1];
      } else if (ioSink.PartSize() > 1) {
        break;  // open end
      }
      ioSink.Add(t, KVXPolyMeshRingDecomposition::kTriangleElem);
      if (_mesh->GetTriangle(t, tri) < 0) return KVX_E_FAIL;
      // The corner that is neither the centre nor w is the next neighbour. Zero can serve as "not
      // found yet" because Run accepts only ids above 0.
      int next = 0;
      for (int k = 0; k < 3 && !next; ++k)
        if (tri[k] != iVertex && tri[k] != w) next = tri[k];
      w = next;
      if (w == w0) {
        closed = true;
        break;
      }
      // A fan walks at most once around the vertex; more means the triangles
      // around it do not form fans.
      if (ioSink.PartSize() > 2 * limit + 2) return KVX_E_FAIL;
    }
    const std::size_t before = ioSink.NbParts();
    ioSink.EndPart(closed);
    // A boundary vertex with two fans gets the same start each time, so its set would not empty.
    // This cap ends the loop: with 4 neighbours and 2 triangles the limit is 6, and the walk fails
    // at the 14th part.
    if (before > 2 * limit) return KVX_E_FAIL;
  }
  return KVX_S_OK;
}

// Runs the walk with the storing sink. After a failure oRing can hold the fans completed before
// it.
KVXResult KVXPolyMeshRingOperatorImpl::ComputeDecomposedOneRing(int iVertex,
                                                                KVXPolyMeshRingDecomposition& oRing) const {
  oRing.m_Parts.clear();
  oRing.m_Vertex = iVertex;
  if (!_neighborhood) {
    kvxwatershed::WriteLine("KVXPolyMeshRingOperatorImpl::ComputeDecomposedOneRing", " : no m_VoisinOpe ");
    return KVX_E_FAIL;
  }
  PartsSink sink{oRing, {}};
  return WalkParts(iVertex, sink);
}

// Does the same walk as ComputeDecomposedOneRing without allocating elements, for the rings-only
// mode. No heights are read, since neither the failures nor the lines depend on them.
KVXResult KVXPolyMeshRingOperatorImpl::CheckWedgesComputable(int iVertex) const {
  if (!_neighborhood) {
    kvxwatershed::WriteLine("KVXPolyMeshRingOperatorImpl::ComputeDecomposedOneRing", " : no m_VoisinOpe ");
    return KVX_E_FAIL;
  }
  CountSink sink;
  if (WalkParts(iVertex, sink) < 0) return KVX_E_FAIL;
  // The lines and failures ComputeWedges would give for the lower, then the
  // upper wedges: a part's vertex elements sit at even indices, so only the
  // last one of an odd-length part of an interior vertex meets a triangle.
  for (int which = 0; which < 2; ++which) {
    if (sink.parts != 1) {
      WriteStdoutLine("KVXPolyMeshRingOperatorImpl::ComputeWedges", " : can not handle this kind of vertex");
      return KVX_E_FAIL;
    }
    // With 5 elements, index 4 is a vertex and its successor (4 + 2) % 5 = 1 is a triangle. On a
    // boundary vertex that last step isn't taken, so nothing is written.
    if (sink.lastSize % 2 == 1 && !_mesh->IsBoundaryVertex(iVertex))
      WriteStdoutLine("KVXPolyMeshRingOperatorImpl::ComputeWedges::Transitions", " : bad ring configuration");
  }
  return KVX_S_OK;
}

// Cuts the ring where it crosses the height of v. Take V0 T0 V1 T1 V2 T2 V3 T3 with V0 and V3
// below and V1 and V2 above: the marks are +1 at V0 and -1 at V2. The upper wedge is V1 T1 V2; the
// lower pieces V0 and V3 T3 are joined into V3 T3 V0. Wedges share their elements with the ring,
// so the links at their ends still lead on around it.
KVXResult KVXPolyMeshRingOperatorImpl::ComputeWedges(const KVXPolyMeshRingDecomposition& iRing,
                                                     KVXPolyMeshRingDecomposition& oWedges, int iWhich) const {
  oWedges.m_Parts.clear();
  const int v = iRing.m_Vertex;
  oWedges.m_Vertex = v;
  if (iRing.m_Parts.size() != 1) {
    WriteStdoutLine("KVXPolyMeshRingOperatorImpl::ComputeWedges", " : can not handle this kind of vertex");
    return KVX_E_FAIL;
  }
  const bool boundary = _mesh->IsBoundaryVertex(v);
  const Part& p = iRing.m_Parts.front();
  const std::size_t n = p.size();
  constexpr int kVertexElem = KVXPolyMeshRingDecomposition::kVertexElem;

  // Transitions: +1 where a lower neighbour is followed by a higher one, -1 the
  // other way round.
  std::vector<int> marks(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i]->kind != kVertexElem) continue;
    // The last vertex of an open fan has no successor; wrapping round would compare it across the
    // gap.
    if (boundary && i + 2 >= n) continue;
    const Elem& e = *p[(i + 2) % n];
    if (e.kind != kVertexElem) {
      WriteStdoutLine("KVXPolyMeshRingOperatorImpl::ComputeWedges::Transitions", " : bad ring configuration");
      continue;
    }
    // True means that the neighbour is above v, since v is the first argument. A neighbour that
    // doesn't compare higher counts as below.
    const bool lowI = IsLower(v, p[i]->id);
    const bool lowJ = IsLower(v, e.id);
    if (!lowI && lowJ) marks[i] = 1;
    if (lowI && !lowJ) marks[i] = -1;
  }

  Part current;
  int last = 0;
  for (std::size_t i = 0; i < n; ++i) {
    current.push_back(p[i]);
    const int k = marks[i];
    if (k == 0) continue;
    last = k;
    // A +1 mark closes a run below v and a -1 mark closes a run above it, so each call keeps one
    // kind and drops the other.
    if (((iWhich == 1 && k == 1) || (iWhich == 0 && k == -1)) && !current.empty()) oWedges.m_Parts.push_back(current);
    current.clear();
    ++i;  // the triangle that crosses the vertex's height belongs to no wedge
  }
  // What remains after the last mark lies on the side that mark led to: above after +1, below
  // after -1. Without a mark the whole ring is on one side, and any one vertex element decides
  // which. Around a peak this gives the full ring as its single lower wedge.
  if (!current.empty()) {
    if (last == 1) {
      if (iWhich == 0) oWedges.m_Parts.push_back(current);
    } else if (last == -1) {
      if (iWhich == 1) oWedges.m_Parts.push_back(current);
    } else {
      const auto ref = std::find_if(current.begin(), current.end(),
                                    [](const std::shared_ptr<Elem>& e) { return e->kind == kVertexElem; });
      if (ref == current.end()) {
        WriteStdoutLine("KVXPolyMeshRingOperatorImpl::ComputeWedges", " : can not find ref vertex for this ring");
        return KVX_E_FAIL;
      }
      const bool lower = !IsLower(v, (*ref)->id);
      if (lower == (iWhich == 1)) oWedges.m_Parts.push_back(current);
    }
  }

  // The wedge that runs across the start of a closed ring was cut in two: join them.
  if (!boundary && oWedges.m_Parts.size() > 1) {
    Part& first = oWedges.m_Parts.front();
    Part& lastWedge = oWedges.m_Parts.back();
    const auto& f = first.front();
    const auto& l = lastWedge.back();
    // Different kinds mean that the last wedge kept its closing triangle, so no crossing lies
    // between the two pieces. If the last vertex had a mark, that triangle was dropped, both ends
    // are vertices and the wedges stay apart.
    if (f->kind != l->kind && f->previous.lock() == l && l->next.lock() == f) {
      Part merged = lastWedge;
      merged.insert(merged.end(), first.begin(), first.end());
      first = std::move(merged);
      oWedges.m_Parts.pop_back();
    }
  }
  return KVX_S_OK;
}

KVXResult KVXPolyMeshRingOperatorImpl::GetDecomposedOneRing(const int& iVertex,
                                                            KVXPolyMeshRingDecomposition& oRing) const {
  if (iVertex <= 0 || static_cast<std::size_t>(iVertex) >= _decomposed.size() || !_decomposed[iVertex])
    return KVX_E_FAIL;
  // The copy has its own vectors but shares the elements, so changing an element through it also
  // changes the stored ring.
  oRing = _decompositions[iVertex].ring;
  return KVX_S_OK;
}

KVXResult KVXPolyMeshRingOperatorImpl::GetWedges(const int& iVertex, KVXPolyMeshRingDecomposition& oWedges,
                                                 int iWhich) const {
  if (iVertex <= 0 || static_cast<std::size_t>(iVertex) >= _decomposed.size() || !_decomposed[iVertex])
    return KVX_E_FAIL;
  // The copy keeps alive just the elements inside the wedges. Links from a wedge's ends to the
  // rest of the ring expire when the stored ring is destroyed.
  oWedges = iWhich != 0 ? _decompositions[iVertex].lower : _decompositions[iVertex].upper;
  return KVX_S_OK;
}

// Uses only the lists from the first pass, not the stored decomposition. Ids are appended as the
// walk goes and are not taken back on failure, so ioRing can then hold part of a ring.
KVXResult KVXPolyMeshRingOperatorImpl::GetOrderedOneRing(int iVertex, std::vector<int>& ioRing) const {
  if (!Listed(iVertex)) ThrowMissingKey();
  std::size_t nbNv = 0, nbTv = 0;
  const int* nv = NeighborsOf(iVertex, nbNv);
  const int* tv = TrianglesOf(iVertex, nbTv);
  if (nbNv == 0) return KVX_S_OK;
  const int w0 = nv[0];
  int w = w0;
  // No triangle has been crossed yet, so this value lets the first step take common[0].
  int previous = INT_MAX;
  std::size_t added = 0;
  std::vector<int> common;
  int tri[3];
  for (;;) {
    ioRing.push_back(w);
    ++added;
    if (!Listed(w)) ThrowMissingKey();
    std::size_t nbTw = 0;
    const int* tw = TrianglesOf(w, nbTw);
    kvxwatershed::SortedIntersection(tv, nbTv, tw, nbTw, common);
    if (common.size() != 2) return KVX_E_FAIL;
    const int t = common[0] != previous ? common[0] : common[1];
    previous = t;
    const KVXResult r = _mesh->GetTriangle(t, tri);
    if (r < 0) return r;
    int next = 0;
    for (int k = 0; k < 3 && !next; ++k)
      if (tri[k] != iVertex && tri[k] != w) next = tri[k];
    w = next;
    // Both conditions are needed: with 6 neighbours in two closed fans of 3, the walk is back at
    // w0 after 3 and fails, and the count stops a walk that does not return to w0.
    if (w == w0 || added > nbNv) {
      if (w == w0 && added == nbNv) return KVX_S_OK;
      kvxwatershed::WriteLine("KVXPolyMeshRingOperatorImpl::GetOrderedOneRing", " : missing elems in onering !");
      return KVX_E_FAIL;
    }
  }
}
