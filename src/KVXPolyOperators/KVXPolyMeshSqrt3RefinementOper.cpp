#include "KVXPolyMeshSqrt3RefinementOper.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <numbers>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

#include "KVXIPolySurfaceIterators.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXMathPoint.h"
#include "KVXPolyFinitePositions.h"
#include "KVXPolyMeshArrays.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"
#include "internal/KVXPolySqrt3BulkSplit.h"

namespace {

using Bar = std::pair<int, int>;
using MovedVertices = std::vector<std::pair<int, KVXMathPoint>>;

Bar Sorted(int a, int b) { return a < b ? Bar(a, b) : Bar(b, a); }

// Vertex positions before any edit: read in place from the concrete mesh's
// array, else through the mesh.
class PositionReader {
 public:
  explicit PositionReader(const KVXIPolyMesh& iMesh) : _mesh(iMesh) {
    if (const KVXPolyMeshImpl* concrete = KVXPolyMeshArrays::Concrete(iMesh)) _arrays.emplace(*concrete);
  }
  KVXResult Get(int iVertex, KVXMathPoint& oPosition) const {
    if (!_arrays || !_arrays->IsVertex(iVertex)) return _mesh.GetVertexPosition(iVertex, oPosition);
    const double* p = _arrays->Position(iVertex);
    oPosition.SetCoord(p[0], p[1], p[2]);
    return KVX_S_OK;
  }

 private:
  const KVXIPolyMesh& _mesh;
  std::optional<KVXPolyMeshArrays> _arrays;
};

// A triangle to split: its vertices, centroid and tag, read before any edit.
using Split = KVXPolySqrt3Split;

KVXResult ReadSplit(const KVXIPolyMesh& iMesh, const PositionReader& iPositions, int iTriangle, Split& oSplit) {
  oSplit.triangle = iTriangle;
  KVXResult r = iMesh.GetTriangle(iTriangle, oSplit.vertices);
  if (r < 0) return r;
  KVXMathPoint p[3];
  for (int k = 0; k < 3; ++k) {
    r = iPositions.Get(oSplit.vertices[k], p[k]);
    if (r < 0) return r;
  }
  oSplit.centre =
      KVXMathPoint((p[0].GetX() + p[1].GetX() + p[2].GetX()) / 3.0, (p[0].GetY() + p[1].GetY() + p[2].GetY()) / 3.0,
                   (p[0].GetZ() + p[1].GetZ() + p[2].GetZ()) / 3.0);
  oSplit.tag = iMesh.GetTriangleTag(iTriangle);
  return KVX_S_OK;
}

// The smoothed position of a vertex at iPosition with the n neighbours
// iAround(1) .. iAround(n), in increasing order, from the positions of the
// mesh as they stand (the caller reads them all before editing).
template <class Around>
KVXResult SmoothFrom(const PositionReader& iPositions, const Around& iAround, int n, const KVXMathPoint& iPosition,
                     KVXMathPoint& oPosition) {
  oPosition = iPosition;
  if (n == 0) return KVX_S_OK;
  double sx = 0, sy = 0, sz = 0;
  for (int k = 1; k <= n; ++k) {
    KVXMathPoint q;
    const KVXResult rq = iPositions.Get(iAround(k), q);
    if (rq < 0) return rq;
    sx += q.GetX();
    sy += q.GetY();
    sz += q.GetZ();
  }
  const double beta = (4.0 - 2.0 * std::cos(2.0 * std::numbers::pi / n)) / 9.0;
  const double w = beta / n;
  oPosition = KVXMathPoint((1.0 - beta) * iPosition.GetX() + w * sx, (1.0 - beta) * iPosition.GetY() + w * sy,
                           (1.0 - beta) * iPosition.GetZ() + w * sz);
  return KVX_S_OK;
}

// The same, with the neighbours the mesh's neighbourhood gives.
KVXResult Smooth(const PositionReader& iPositions, const KVXIPolySurfaceVertexFacetNeighborhood& iNeighborhood,
                 int iVertex, const KVXMathPoint& iPosition, KVXRawCollint& ioScratch, KVXMathPoint& oPosition) {
  oPosition = iPosition;
  const KVXResult r = iNeighborhood.GetVerticesAroundVertex(iVertex, ioScratch);
  if (r < 0) return r;
  return SmoothFrom(
      iPositions, [&ioScratch](int k) { return ioScratch[k]; }, ioScratch.Size(), iPosition, oPosition);
}

// The neighbours of the concrete mesh itself, read from its arrays: what its
// GetVerticesAroundVertex gives, and whether the vertex is on one of its
// boundary bars (a neighbour in one triangle only). The reads are valid until
// the mesh's arrays change (a Reserve included); the table, a copy, stays
// valid until the first edit.
class ConcreteNeighbours {
 public:
  explicit ConcreteNeighbours(const KVXPolyMeshImpl& iMesh) : _mesh(iMesh), _arrays(iMesh), _table(_arrays) {}
  const KVXPolySqrt3CornerTable& Table() const { return _table; }
  // Reads the neighbours of vertex v (a vertex of the mesh); true when v is
  // on a boundary bar.
  bool Read(int v) {
    // Vertices are read in increasing order: the positions of the neighbours
    // of a vertex a little further on are asked for ahead of use.
    if (const int ahead = v + kAhead; ahead <= _arrays.MaxVertex())
      for (const KVXPolySqrt3CornerTable::Corner *c = _table.Begin(ahead), *end = _table.End(ahead); c != end; ++c)
        __builtin_prefetch(_arrays.Position(c->next));
    _around.clear();
    for (const KVXPolySqrt3CornerTable::Corner *c = _table.Begin(v), *end = _table.End(v); c != end; ++c) {
      _around.push_back(c->next);
      _around.push_back(c->previous);
    }
    std::sort(_around.begin(), _around.end());
    bool boundary = false;
    std::size_t n = 0;
    for (std::size_t i = 0; i < _around.size();) {
      std::size_t j = i + 1;
      while (j < _around.size() && _around[j] == _around[i]) ++j;
      boundary = boundary || j - i == 1;
      _around[n++] = _around[i];
      i = j;
    }
    _around.resize(n);
    return boundary;
  }
  int Size() const { return static_cast<int>(_around.size()); }
  int operator()(int k) const { return _around[static_cast<std::size_t>(k - 1)]; }
  const KVXPolyMeshArrays& Arrays() const { return _arrays; }
  // Whether exactly one triangle marked in iMarked (by index) lies on the bar
  // (a, b) of the mesh.
  bool OneMarkedOnBar(int a, int b, const std::vector<char>& iMarked) const {
    int count = 0;
    for (const KVXPolySqrt3CornerTable::Corner *c = _table.Begin(a), *end = _table.End(a); c != end; ++c)
      if ((c->next == b || c->previous == b) && iMarked[static_cast<std::size_t>(c->corner / 3 + 1)] && ++count > 1)
        return false;
    return count == 1;
  }
  // ReadSplit's answer for triangle t of the mesh, from its arrays. Triangles
  // are read in increasing order: the positions of the vertices of one a
  // little further on are asked for ahead of use.
  void ReadSplit(int t, Split& oSplit) const {
    if (const int ahead = t + 2 * kAhead; _arrays.IsTriangle(ahead)) {
      const int* u = _arrays.Triangle(ahead);
      for (int k = 0; k < 3; ++k) __builtin_prefetch(_arrays.Position(u[k]));
    }
    oSplit.triangle = t;
    const int* u = _arrays.Triangle(t);
    const double* p[3];
    for (int k = 0; k < 3; ++k) {
      oSplit.vertices[k] = u[k];
      p[k] = _arrays.Position(u[k]);
    }
    oSplit.centre = KVXMathPoint((p[0][0] + p[1][0] + p[2][0]) / 3.0, (p[0][1] + p[1][1] + p[2][1]) / 3.0,
                                 (p[0][2] + p[1][2] + p[2][2]) / 3.0);
    oSplit.tag = _mesh.KVXPolyMeshImpl::GetTriangleTag(t);
  }

 private:
  static constexpr int kAhead = 4;
  const KVXPolyMeshImpl& _mesh;
  KVXPolyMeshArrays _arrays;
  KVXPolySqrt3CornerTable _table;
  std::vector<int> _around;
};

// The concrete mesh itself, whose neighbours are read from its arrays; null
// for any other mesh, a derived one included.
const KVXPolyMeshImpl* PlainConcrete(const KVXIPolyMesh& iMesh) {
  const KVXPolyMeshImpl* concrete = KVXPolyMeshArrays::Concrete(iMesh);
  return concrete && typeid(*concrete) == typeid(KVXPolyMeshImpl) ? concrete : nullptr;
}

// Makes the table of iMesh; without the memory for it, the run reads through
// the mesh's calls as it would on any other mesh.
void MakeNeighbours(const KVXPolyMeshImpl& iMesh, std::optional<ConcreteNeighbours>& oNeighbours) {
  try {
    oNeighbours.emplace(iMesh);
  } catch (const std::bad_alloc&) {
    oNeighbours.reset();
  }
}

// Writes the splits and flips into the concrete mesh at once, then the moved
// positions: the mesh the edits below would leave, when no observer waits for
// them one by one. iNeighbours is the table of the concrete mesh itself, made
// when the run touches enough of the mesh to pay for it. False, with the mesh
// untouched, otherwise.
bool EditInBulk(KVXIPolyMesh& ioMesh, const std::vector<Split>& iSplits, const MovedVertices& iMoved,
                const std::vector<Bar>& iFlips, const std::optional<ConcreteNeighbours>& iNeighbours) {
  KVXPolyMeshImpl* concrete = KVXPolyMeshImpl::Cast(&ioMesh);
  if (!concrete || !iNeighbours || !KVXPolySqrt3SplitAndFlipInBulk(*concrete, iSplits, iFlips, &iNeighbours->Table()))
    return false;
  for (const auto& [v, p] : iMoved) concrete->SetVertexPosition(v, p);
  return true;
}

// Releases what a run obtained from the mesh, on every way out.
struct RunScratch {
  KVXIPolySurfaceVertexFacetNeighborhood* neighborhood = nullptr;
  KVXIPolyMeshTriangleIterator* triangles = nullptr;
  KVXIPolySurfaceVertexIterator* vertices = nullptr;
  ~RunScratch() {
    KVXPolyReleasePtr(neighborhood);
    KVXPolyReleasePtr(triangles);
    KVXPolyReleasePtr(vertices);
  }
};

}  // namespace

KVXPolyMeshSqrt3RefinementOper::KVXPolyMeshSqrt3RefinementOper(KVXIPolyMesh& iMesh) : _mesh(&iMesh) { _mesh->AddRef(); }

KVXPolyMeshSqrt3RefinementOper::KVXPolyMeshSqrt3RefinementOper(const KVXPolyMeshSqrt3RefinementOper& iOther)
    : _mesh(iOther._mesh) {
  _mesh->AddRef();
}

KVXPolyMeshSqrt3RefinementOper::~KVXPolyMeshSqrt3RefinementOper() { _mesh->Release(); }

KVXResult KVXPolyMeshSqrt3RefinementOper::SubdivideTriangle(int iTriangle, const int iVertices[3],
                                                            const KVXMathPoint& iCentre, int iTag) {
  const int* v = iVertices;
  // The centre and the children come before the triangle goes: a refused edit
  // is then undone by removals alone, and the triangle is never lost.
  int m = 0;
  KVXResult r = _mesh->AddVertex(iCentre, m);
  if (r < 0) return r;
  int children[3] = {0, 0, 0};
  for (int k = 0; k < 3 && r >= 0; ++k) r = _mesh->AddTriangleWithTag(v[k], v[(k + 1) % 3], m, iTag, children[k]);
  if (r >= 0) r = _mesh->RemoveTriangle(iTriangle, 0);
  if (r < 0) {
    for (const int child : children)
      if (child > 0 && _mesh->IsTriangle(child)) _mesh->RemoveTriangle(child, 0);
    _mesh->RemoveVertex(m);
    return r;
  }
  return KVX_S_OK;
}

KVXResult KVXPolyMeshSqrt3RefinementOper::Run(const std::vector<int>& iTriangles) {
  if (const KVXResult finite = KVXPolyCheckFinitePositions(*_mesh, "KVXPolyMeshSqrt3RefinementOper"); finite < 0)
    return finite;
  RunScratch scratch;
  const PositionReader positions(*_mesh);
  std::vector<Split> splits;
  MovedVertices moved;
  std::vector<Bar> flips;
  std::optional<ConcreteNeighbours> neighbours;
  try {
    // A table of the whole mesh pays for a selection of a good part of it
    // only; a few triangles are edited one by one.
    if (const KVXPolyMeshImpl* plain = PlainConcrete(*_mesh);
        plain && 4 * iTriangles.size() >= static_cast<std::size_t>(plain->GetNbTriangles()))
      MakeNeighbours(*plain, neighbours);
    // Rules first, from the mesh as it stands; no edit until all are known.
    std::vector<char> listed(static_cast<std::size_t>(std::max(_mesh->GetMaxTriangleIndex(), 0)) + 1, 0);
    std::vector<Bar> bars;
    splits.reserve(iTriangles.size());
    if (!neighbours) bars.reserve(3 * iTriangles.size());
    for (int t : iTriangles) {
      Split split;
      if (_mesh->GetTriangle(t, split.vertices) < 0) continue;
      const std::size_t slot = static_cast<std::size_t>(t);
      if (slot >= listed.size()) listed.resize(slot + 1, 0);
      if (listed[slot]) continue;
      listed[slot] = 1;
      if (neighbours) {
        neighbours->ReadSplit(t, split);
      } else {
        const KVXResult r = ReadSplit(*_mesh, positions, t, split);
        if (r < 0) return r;
        for (int k = 0; k < 3; ++k) bars.push_back(Sorted(split.vertices[k], split.vertices[(k + 1) % 3]));
      }
      splits.push_back(split);
    }
    // The border: bars used by exactly one selected triangle. The table counts
    // them on each side of the selection; otherwise the sides are sorted.
    std::vector<char> sideOnBorder;
    std::vector<Bar> border;
    if (neighbours) {
      sideOnBorder.resize(3 * splits.size());
      for (std::size_t i = 0; i < splits.size(); ++i)
        for (int k = 0; k < 3; ++k)
          sideOnBorder[3 * i + static_cast<std::size_t>(k)] =
              neighbours->OneMarkedOnBar(splits[i].vertices[k], splits[i].vertices[(k + 1) % 3], listed);
    } else {
      std::sort(bars.begin(), bars.end());
      for (std::size_t i = 0; i < bars.size();) {
        std::size_t j = i + 1;
        while (j < bars.size() && bars[j] == bars[i]) ++j;
        if (j - i == 1) border.push_back(bars[i]);
        i = j;
      }
    }
    const auto onBorder = [&](std::size_t iSplit, int iSide) {
      if (neighbours) return sideOnBorder[3 * iSplit + static_cast<std::size_t>(iSide)] != 0;
      const int* v = splits[iSplit].vertices;
      return std::binary_search(border.begin(), border.end(), Sorted(v[iSide], v[(iSide + 1) % 3]));
    };
    // The vertices inside: corners of the selection off its border, in the
    // order the selection first meets them.
    std::vector<char> seen(static_cast<std::size_t>(std::max(_mesh->GetMaxVertexIndex(), 0)) + 1, 0);
    const auto mark = [&seen](int v, char iMark) {
      const std::size_t slot = static_cast<std::size_t>(v);
      if (slot >= seen.size()) seen.resize(slot + 1, 0);
      if (seen[slot] == 0 || iMark == 2) seen[slot] = iMark;
    };
    for (const Bar& bar : border) {
      mark(bar.first, 2);
      mark(bar.second, 2);
    }
    for (std::size_t i = 0; neighbours && i < splits.size(); ++i)
      for (int k = 0; k < 3; ++k)
        if (sideOnBorder[3 * i + static_cast<std::size_t>(k)]) {
          mark(splits[i].vertices[k], 2);
          mark(splits[i].vertices[(k + 1) % 3], 2);
        }
    std::vector<int> inner;
    for (const Split& split : splits)
      for (int v : split.vertices) {
        if (seen[static_cast<std::size_t>(v)] != 0) continue;
        mark(v, 1);
        inner.push_back(v);
      }

    moved.reserve(inner.size());
    scratch.neighborhood = _mesh->GetVertexFacetNeighborhood();
    if (!scratch.neighborhood) return KVX_E_FAIL;
    KVXRawCollint around;
    for (int v : inner) {
      KVXMathPoint p, to;
      KVXResult r = positions.Get(v, p);
      if (r < 0) return r;
      if (neighbours) {
        neighbours->Read(v);
        r = SmoothFrom(positions, *neighbours, neighbours->Size(), p, to);
      } else {
        r = Smooth(positions, *scratch.neighborhood, v, p, around, to);
      }
      if (r < 0) return r;
      moved.emplace_back(v, to);
    }

    // A listed triangle that is not in the mesh stops the run here.
    for (int t : iTriangles) {
      int v[3];
      const KVXResult r = _mesh->GetTriangle(t, v);
      if (r < 0) return r;
    }
    flips.reserve(3 * splits.size());
    for (std::size_t i = 0; i < splits.size(); ++i) {
      for (int k = 0; k < 3; ++k)
        if (!onBorder(i, k)) flips.push_back(Sorted(splits[i].vertices[k], splits[i].vertices[(k + 1) % 3]));
    }
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }

  if (EditInBulk(*_mesh, splits, moved, flips, neighbours)) return KVX_S_OK;
  // A refused split ends the run: the triangles split so far stay split, but
  // neither smoothing nor flips, which assume the whole region split, follow.
  for (const Split& split : splits) {
    const KVXResult r = SubdivideTriangle(split.triangle, split.vertices, split.centre, split.tag);
    if (r < 0) return r;
  }
  for (const auto& [v, p] : moved) _mesh->SetVertexPosition(v, p);
  // An inner bar is listed by both its triangles: the first flip joins their
  // centres, the second finds no such bar any more and is refused.
  for (const Bar& bar : flips) _mesh->FlipBar(bar.first, bar.second);
  return KVX_S_OK;
}

KVXResult KVXPolyMeshSqrt3RefinementOper::Run() {
  if (const KVXResult finite = KVXPolyCheckFinitePositions(*_mesh, "KVXPolyMeshSqrt3RefinementOper"); finite < 0)
    return finite;
  RunScratch scratch;
  const PositionReader positions(*_mesh);
  std::vector<Split> splits;
  MovedVertices moved;
  std::vector<Bar> flips;
  std::optional<ConcreteNeighbours> neighbours;
  try {
    const int nbTriangles = _mesh->GetNbTriangles();
    splits.reserve(static_cast<std::size_t>(nbTriangles));
    moved.reserve(static_cast<std::size_t>(_mesh->GetNbVertices()));
    scratch.triangles = _mesh->GetTriangleIterator();
    scratch.vertices = _mesh->GetVertexIterator();
    scratch.neighborhood = _mesh->GetVertexFacetNeighborhood();
    if (!scratch.triangles || !scratch.vertices || !scratch.neighborhood) return KVX_E_FAIL;

    // On the concrete mesh itself, the boundary and the neighbours come from
    // one table of its corners; on a mesh derived from it, the boundary
    // vertices come from one pass over its bars rather than a test per vertex.
    if (const KVXPolyMeshImpl* plain = PlainConcrete(*_mesh)) MakeNeighbours(*plain, neighbours);
    const KVXPolyMeshImpl* concrete = neighbours ? nullptr : KVXPolyMeshArrays::Concrete(*_mesh);
    std::vector<char> onBoundary;
    if (concrete) {
      const KVXPolyMeshArrays arrays(*concrete);
      std::vector<unsigned char> boundarySides;
      arrays.MarkBoundarySides(boundarySides);
      onBoundary.assign(static_cast<std::size_t>(arrays.MaxVertex()) + 1, 0);
      for (int t = 1; t <= arrays.MaxTriangle(); ++t) {
        if (!arrays.IsTriangle(t)) continue;
        const int* v = arrays.Triangle(t);
        for (int k = 0; k < 3; ++k)
          if (boundarySides[3 * static_cast<std::size_t>(t - 1) + static_cast<std::size_t>(k)]) {
            onBoundary[static_cast<std::size_t>(v[k])] = 1;
            onBoundary[static_cast<std::size_t>(v[(k + 1) % 3])] = 1;
          }
      }
    }
    const auto isBoundary = [&](int v) {
      if (!concrete) return _mesh->IsBoundaryVertex(v);
      return v >= 1 && static_cast<std::size_t>(v) < onBoundary.size() && onBoundary[static_cast<std::size_t>(v)];
    };

    KVXRawCollint around;
    for (scratch.vertices->Begin(); !scratch.vertices->End(); ++*scratch.vertices) {
      const int v = scratch.vertices->Get();
      KVXMathPoint p;
      KVXResult r = positions.Get(v, p);
      if (r < 0) return r;
      KVXMathPoint to = p;
      if (neighbours) {
        if (!neighbours->Read(v)) {
          r = SmoothFrom(positions, *neighbours, neighbours->Size(), p, to);
          if (r < 0) return r;
        }
      } else if (!isBoundary(v)) {
        r = Smooth(positions, *scratch.neighborhood, v, p, around, to);
        if (r < 0) return r;
      }
      moved.emplace_back(v, to);
    }

    flips.reserve(static_cast<std::size_t>(nbTriangles) * 3 / 2 + 3);
    const auto add = [&splits, &flips](const Split& iSplit) {
      splits.push_back(iSplit);
      // Each inner bar of a consistently oriented mesh runs from its smaller
      // to its larger vertex in exactly one of its two triangles.
      const int* v = iSplit.vertices;
      for (int k = 0; k < 3; ++k)
        if (v[k] < v[(k + 1) % 3]) flips.emplace_back(v[k], v[(k + 1) % 3]);
    };
    if (neighbours) {
      // The triangle iterator's order: increasing indices.
      const KVXPolyMeshArrays& arrays = neighbours->Arrays();
      for (int t = 1; t <= arrays.MaxTriangle(); ++t) {
        if (!arrays.IsTriangle(t)) continue;
        Split split;
        neighbours->ReadSplit(t, split);
        add(split);
      }
    } else {
      for (scratch.triangles->Begin(); !scratch.triangles->End(); ++*scratch.triangles) {
        Split split;
        const KVXResult r = ReadSplit(*_mesh, positions, scratch.triangles->Get(), split);
        if (r < 0) return r;
        add(split);
      }
    }
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }

  const int nb = static_cast<int>(splits.size());
  _mesh->Reserve(_mesh->GetMaxVertexIndex() + nb, _mesh->GetMaxTriangleIndex() + 3 * nb);
  if (EditInBulk(*_mesh, splits, moved, flips, neighbours)) return KVX_S_OK;
  for (const Split& split : splits) {
    const KVXResult r = SubdivideTriangle(split.triangle, split.vertices, split.centre, split.tag);
    if (r < 0) return r;
  }
  for (const auto& [v, p] : moved) _mesh->SetVertexPosition(v, p);
  // A boundary bar has one triangle: the mesh refuses its flip, as it should.
  for (const Bar& bar : flips) _mesh->FlipBar(bar.first, bar.second);
  return KVX_S_OK;
}
