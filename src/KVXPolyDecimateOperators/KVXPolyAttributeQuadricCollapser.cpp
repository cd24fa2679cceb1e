/*
 * Runs bar collapses priced by vertex quadrics. InitVertexData builds a quadric for each listed
 * live vertex, ComputeCost prices a bar on the sum of its ends' quadrics, and CollapseNextBar
 * takes the bar at the front of the heap. Classify decides whether that bar may go, which end
 * stays and whether the kept vertex moves. ComputePosition leaves the matching texture and normal
 * values in members, which are written to the layers only after triangles were removed. The kept
 * vertex then takes over the removed one's quadric, while a refused bar goes to PunishTopBar.
 */
#include "KVXPolyAttributeQuadricCollapser.h"

#include <algorithm>
#include <cmath>

#include "KVXIPolySurfaceVertexCellConstLayer.h"
#include "KVXTolerance.h"
#include "KVXPolyBarCollapseOper.h"
#include "KVXPolyBuildBarsOper.h"
#include "KVXPolyCell.h"
#include "KVXPolyDecimateVAttBars.h"
#include "KVXPolyDecimationAreaObserver.h"
#include "internal/KVXPolyBarCollapseHeap.h"

namespace {

bool IsFinite(const double* iValues, int iCount) {
  for (int k = 0; k < iCount; ++k)
    if (!std::isfinite(iValues[k])) return false;
  return true;
}

KVXPolyVertexAttributeVector Midpoint(const KVXPolyVertexAttributeVector& iA, const KVXPolyVertexAttributeVector& iB) {
  KVXPolyVertexAttributeVector m = iA;
  // Normals and texture coordinates are averaged along with the position, so both vectors must
  // have the same layout and the mean normal is generally not of unit length.
  for (int k = 0; k < m.GetSize(); ++k) m.GetValues()[k] = (iA.GetValues()[k] + iB.GetValues()[k]) / 2.0;
  return m;
}

double SquareDistance(const double* iP, const double* iQ) {
  const double dx = iP[0] - iQ[0], dy = iP[1] - iQ[1], dz = iP[2] - iQ[2];
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

KVXPolyAttributeQuadricCollapser::KVXPolyAttributeQuadricCollapser(KVXIPolyMesh* iMesh,
                                                                   KVXPolyBarCollapseOper* iCollapseOper,
                                                                   unsigned char iUseNormals,
                                                                   unsigned char iUseTextureCoordinates)
    : KVXPolyBarCollapseBase(iMesh, iCollapseOper),
      _nbQuadrics(0),
      _useNormals(0),
      _useTextureCoordinates(0),
      _textureScale(0.0),
      _normalScale(0.0),
      _textureResult{0.0, 0.0},
      _normalResult{0.0, 0.0, 0.0},
      _resultsValid(false),
      _areaObserver(nullptr),
      _freezeNonEdgeFreeBars(0),
      _normalLayer(nullptr),
      _textureLayer(nullptr),
      _textureConstLayer(nullptr),
      _nbPositions(0),
      _nbMidpointReplacements(0) {
  if (!_mesh) return;
  if (iUseTextureCoordinates) {
    // The const layer serves to find out whether texture coordinates are in use before the
    // writable layer is requested. The flag records what was obtained, not what was asked for, so
    // code that sees it set can use _textureLayer.
    _textureConstLayer = _mesh->GetVertexTextureCoordinateConstLayer();
    if (_textureConstLayer && _textureConstLayer->IsInUse()) _textureLayer = _mesh->GetVertexTextureCoordinateLayer();
    if (!_textureLayer) KVXPolyReleasePtr(_textureConstLayer);
    _useTextureCoordinates = _textureLayer ? 1 : 0;
  }
  if (iUseNormals) {
    _normalLayer = _mesh->GetVertexNormalLayer();
    _useNormals = _normalLayer ? 1 : 0;
  }
}

KVXPolyAttributeQuadricCollapser::~KVXPolyAttributeQuadricCollapser() {
  _quadricPages.clear();
  _checkers.clear();
  KVXPolyReleasePtr(_normalLayer);
  KVXPolyReleasePtr(_textureLayer);
  KVXPolyReleasePtr(_textureConstLayer);
  // The observer is borrowed: its pointer is dropped without a release, unlike the layers above.
  _areaObserver = nullptr;
}

KVXPolyAttributeQuadric* KVXPolyAttributeQuadricCollapser::Quadric(int iVertex) const {
  // Vertex numbers start at 1, and 0 or a number past the allocated range yields null. Vertex
  // QuadricsPerPage sits in the last slot of page 0, the next one in the first slot of page 1.
  if (iVertex < 1 || iVertex > _nbQuadrics) return nullptr;
  const int i = iVertex - 1;
  return &_quadricPages[static_cast<std::size_t>(i / QuadricsPerPage)][static_cast<std::size_t>(i % QuadricsPerPage)];
}

const KVXPolyAttributeQuadric* KVXPolyAttributeQuadricCollapser::GetQuadric(int iVertex) const {
  return Quadric(iVertex);
}

void KVXPolyAttributeQuadricCollapser::FillVector(int iVertex, KVXPolyVertexAttributeVector& oVector) const {
  double* values = oVector.GetValues();
  KVXMathPoint p;
  if (_mesh) _mesh->GetVertexPosition(iVertex, p);
  if (oVector.GetSize() >= 3) p.GetCoord(values);
  if (_useNormals && _normalLayer && oVector.HasNormals() && oVector.GetNormalOffset() + 3 <= oVector.GetSize()) {
    KVXMathVector n;
    _normalLayer->Get(iVertex, n);
    // A scale of 0 means unscaled. ComputePosition divides by the same factor, so the scale must
    // not change between building the quadrics and solving them.
    const double s = _normalScale != 0.0 ? _normalScale : 1.0;
    double* out = values + oVector.GetNormalOffset();
    out[0] = n.GetX() * s;
    out[1] = n.GetY() * s;
    out[2] = n.GetZ() * s;
  }
  if (_useTextureCoordinates && _textureLayer && oVector.HasTexture() &&
      oVector.GetTextureOffset() + 2 <= oVector.GetSize()) {
    double u = 0.0, v = 0.0;
    _textureLayer->Get(iVertex, u, v);
    const double s = _textureScale != 0.0 ? _textureScale : 1.0;
    values[oVector.GetTextureOffset()] = u * s;
    values[oVector.GetTextureOffset() + 1] = v * s;
  }
}

bool KVXPolyAttributeQuadricCollapser::InitVertexData(const KVXRawCollint& iVertices) {
  // Existing pages make a second call fail, so quadrics already merged by collapses are not
  // rebuilt.
  if (!_mesh || _maxVertexIndex < 1 || !_quadricPages.empty()) return false;
  const int nbPages = (_maxVertexIndex + QuadricsPerPage - 1) / QuadricsPerPage;
  _quadricPages.reserve(static_cast<std::size_t>(nbPages));
  // make_unique value-initialises each page, so vertices absent from iVertices hold zero quadrics
  // and add nothing to a cost.
  for (int p = 0; p < nbPages; ++p)
    _quadricPages.emplace_back(std::make_unique<KVXPolyAttributeQuadric[]>(QuadricsPerPage));
  // This must be set before the loop: Quadric checks against it, and with 0 ComputeVertexQuadric
  // would return without doing anything.
  _nbQuadrics = _maxVertexIndex;
  for (const int v : iVertices)
    if (_mesh->IsVertex(v)) ComputeVertexQuadric(v);
  return true;
}

void KVXPolyAttributeQuadricCollapser::ComputeVertexQuadric(int iVertex) {
  KVXPolyAttributeQuadric* q = Quadric(iVertex);
  if (!_mesh || !q) return;
  // Resetting first makes a repeated call replace the sum rather than double it.
  q->Reset();
  _mesh->GetTrianglesAroundVertex(iVertex, _scratch);
  KVXPolyVertexAttributeVector x[3] = {NewVector(), NewVector(), NewVector()};
  for (const int t : _scratch) {
    int c[3] = {0, 0, 0};
    if (_mesh->GetTriangle(t, c) < 0) continue;
    // Rotates the corners so that iVertex comes first and the orientation is kept: around vertex
    // 4, triangle (7, 4, 9) is fed as 4, 9, 7.
    const int first = c[0] == iVertex ? 0 : (c[1] == iVertex ? 1 : 2);
    for (int k = 0; k < 3; ++k) FillVector(c[(first + k) % 3], x[k]);
    q->AddTriangle(x[0], x[1], x[2]);
  }
}

void KVXPolyAttributeQuadricCollapser::MergeVertexData(int iKept, int iRemoved) {
  KVXPolyAttributeQuadric* kept = Quadric(iKept);
  const KVXPolyAttributeQuadric* removed = Quadric(iRemoved);
  // Both quadrics are sums over triangles, so a triangle that touched both vertices counts twice
  // in the merged one.
  if (kept && removed) kept->Add(*removed);
}

double KVXPolyAttributeQuadricCollapser::AtVertex(int iVertex, const KVXPolyAttributeQuadric& iQ,
                                                  KVXPolyVertexAttributeVector* oBest) const {
  KVXPolyVertexAttributeVector x = NewVector();
  FillVector(iVertex, x);
  if (oBest) *oBest = x;
  return iQ.Evaluate(x);
}

double KVXPolyAttributeQuadricCollapser::BestOfThree(int iFirst, int iSecond, const KVXPolyAttributeQuadric& iQ,
                                                     KVXPolyVertexAttributeVector* oBest) const {
  KVXPolyVertexAttributeVector xa = NewVector(), xb = NewVector();
  FillVector(iFirst, xa);
  FillVector(iSecond, xb);
  const KVXPolyVertexAttributeVector xm = Midpoint(xa, xb);
  const KVXPolyVertexAttributeVector* best = &xm;
  double cost = iQ.Evaluate(xm);
  const double ca = iQ.Evaluate(xa);
  // The strict test lets the midpoint win ties and stay chosen when costs are NaN. Costs of 2 at
  // the midpoint, 2 at the first end and 1 at the second select the second.
  if (ca < cost) {
    cost = ca;
    best = &xa;
  }
  const double cb = iQ.Evaluate(xb);
  if (cb < cost) {
    cost = cb;
    best = &xb;
  }
  if (oBest) *oBest = *best;
  return cost;
}

// Works in two modes: with oBest it delivers the placement and returns 0, without it the price.
// Sharing the branches keeps the priced point and the placed point under the same rules.
double KVXPolyAttributeQuadricCollapser::Cost(int iFirst, int iSecond, KVXPolyVertexAttributeVector* oBest) const {
  if (!_vertexRecords) return 0.0;
  const KVXPolyAttributeQuadric* qa = Quadric(iFirst);
  // The sum is made on a copy, so pricing a bar leaves the stored quadrics alone. An end without a
  // quadric counts as zero.
  KVXPolyAttributeQuadric q = qa ? *qa : KVXPolyAttributeQuadric();
  if (const KVXPolyAttributeQuadric* qb = Quadric(iSecond)) q.Add(*qb);
  const bool boundaryA = _vertexRecords->IsBoundaryVertex(iFirst);
  const bool boundaryB = _vertexRecords->IsBoundaryVertex(iSecond);
  double cost = 0.0;
  // A lone boundary end is priced at its own position, because Classify keeps that vertex in
  // place; the free optimum is for bars with no boundary end.
  if (boundaryA && boundaryB) {
    cost = BestOfThree(iFirst, iSecond, q, oBest);
  } else if (boundaryA) {
    cost = AtVertex(iFirst, q, oBest);
  } else if (boundaryB) {
    cost = AtVertex(iSecond, q, oBest);
  } else {
    KVXPolyVertexAttributeVector x = NewVector();
    // Solve may have written part of x before failing, so the fallback starts again from the two
    // vertices.
    if (!q.Solve(x)) {
      cost = BestOfThree(iFirst, iSecond, q, oBest);
    } else if (oBest) {
      *oBest = x;
    } else {
      cost = q.Evaluate(x);
    }
  }
  if (oBest) return 0.0;
  // NaN would break the ordering of costs, so it becomes the worst price. Rounding can push a
  // near-zero error slightly negative, which is raised to 0.
  if (std::isnan(cost)) return KVXMathInfinite;
  return cost < 0.0 ? 0.0 : cost;
}

double KVXPolyAttributeQuadricCollapser::ComputeCost(int iFirst, int iSecond) { return Cost(iFirst, iSecond, nullptr); }

KVXResult KVXPolyAttributeQuadricCollapser::ComputePosition(int iFirst, int iSecond, KVXMathPoint& oPosition) {
  // Cleared first so that an early return cannot leave an older bar's attributes marked as usable.
  _resultsValid = false;
  if (!_mesh) return KVX_E_FAIL;
  ++_nbPositions;
  KVXPolyVertexAttributeVector xa = NewVector(), xb = NewVector(), o = NewVector();
  FillVector(iFirst, xa);
  FillVector(iSecond, xb);
  Cost(iFirst, iSecond, &o);
  // The limit is twice the bar length, squared: for a bar of length 3 it is 36, so an optimum more
  // than 6 away from either end is replaced by the midpoint. Nearly parallel planes can put the
  // optimum that far out.
  const double limit = 4.0 * SquareDistance(xa.GetValues(), xb.GetValues());
  // A NaN position passes these comparisons; CollapseNextBar rejects it with IsFinite.
  if (SquareDistance(o.GetValues(), xa.GetValues()) > limit || SquareDistance(o.GetValues(), xb.GetValues()) > limit) {
    o = Midpoint(xa, xb);
    ++_nbMidpointReplacements;
  }
  const double* values = o.GetValues();
  oPosition.SetCoord(values[0], values[1], values[2]);
  if (_useTextureCoordinates) {
    const double s = _textureScale != 0.0 ? _textureScale : 1.0;
    _textureResult[0] = values[o.GetTextureOffset()] / s;
    _textureResult[1] = values[o.GetTextureOffset() + 1] / s;
  }
  if (_useNormals) {
    const double s = _normalScale != 0.0 ? _normalScale : 1.0;
    for (int k = 0; k < 3; ++k) _normalResult[k] = values[o.GetNormalOffset() + k] / s;
  }
  _resultsValid = true;
  return KVX_S_OK;
}

// Two vertices of one edge can also be joined by a bar that cuts across the surface, so they must
// be neighbours in the side's vertex sequence, in either direction. Positions count from 1.
bool KVXPolyAttributeQuadricCollapser::BarOnEdge(const KVXPolyEdge& iEdge, int iFirst, int iSecond) const {
  for (int s = 1; s <= iEdge.GetNbSides(); ++s) {
    const KVXPolyEdgeSide* side = iEdge.GetSide(s);
    if (!side->IsOnMesh(_mesh)) continue;
    for (int k = 1; k < side->GetNbPositions(); ++k) {
      const int p = side->GetVertex(k), q = side->GetVertex(k + 1);
      if ((p == iFirst && q == iSecond) || (p == iSecond && q == iFirst)) return true;
    }
  }
  return false;
}

KVXPolyBarCollapseOper* KVXPolyAttributeQuadricCollapser::CheckerOn(KVXIPolyMesh* iMesh) {
  for (auto& checker : _checkers)
    if (checker.first == iMesh) return checker.second.get();
  // Each mesh gets one checker, made on first use and kept until destruction. The returned pointer
  // stays valid when the vector grows, since only the owning pointers move.
  _checkers.emplace_back(iMesh, std::make_unique<KVXPolyBarCollapseOper>(iMesh));
  return _checkers.back().second.get();
}

bool KVXPolyAttributeQuadricCollapser::CheckEdgeCollapse(const KVXPolyEdge& iEdge, int iKept, int iRemoved) {
  KVXMathPoint target;
  _mesh->GetVertexPosition(iKept, target);
  // The first pass finds both vertices' positions on this mesh's side; the second uses those
  // positions on all sides, which relies on the sides listing matching points in the same order.
  int keptAt = 0, removedAt = 0;
  for (int s = 1; s <= iEdge.GetNbSides(); ++s) {
    const KVXPolyEdgeSide* side = iEdge.GetSide(s);
    if (!side->IsOnMesh(_mesh)) continue;
    for (int k = 1; k <= side->GetNbPositions(); ++k) {
      if (side->GetVertex(k) == iKept) keptAt = k;
      if (side->GetVertex(k) == iRemoved) removedAt = k;
    }
  }
  for (int s = 1; s <= iEdge.GetNbSides(); ++s) {
    const KVXPolyEdgeSide* side = iEdge.GetSide(s);
    KVXIPolySurface* surface = side->GetSurface();
    KVXIPolyMesh* mesh = surface ? surface->CastToPolyMesh() : nullptr;
    // A side without a polygon mesh cannot be checked, so the whole collapse is refused.
    if (!mesh) return false;
    KVXPolyBarCollapseOper* checker = CheckerOn(mesh);
    checker->SetBarToCollapse(side->GetVertex(keptAt), side->GetVertex(removedAt), target);
    if (!checker->CheckBeforeRun()) return false;
  }
  return true;
}

KVXPolyAttributeQuadricCollapser::Decision KVXPolyAttributeQuadricCollapser::Classify(int iFirst, int iSecond) {
  Decision d;
  const KVXPolyCell* cellA = _cellLayer ? _cellLayer->Get(iFirst) : nullptr;
  const KVXPolyCell* cellB = _cellLayer ? _cellLayer->Get(iSecond) : nullptr;
  const int dimA = cellA ? cellA->GetDimension() : -1;
  const int dimB = cellB ? cellB->GetDimension() : -1;
  // Dimension 0 is a vertex cell and 1 an edge cell; anything else, including no cell, counts as
  // unconstrained by the topology.
  const bool noneA = dimA != 0 && dimA != 1;
  const bool noneB = dimB != 0 && dimB != 1;
  const bool frozen = _freezeNonEdgeFreeBars != 0;
  if (noneA && noneB) {
    const bool boundaryA = _vertexRecords->IsBoundaryVertex(iFirst);
    const bool boundaryB = _vertexRecords->IsBoundaryVertex(iSecond);
    if (boundaryA && boundaryB && frozen) return d;
    d.accept = true;
    // A boundary end is kept where it is. Only when neither end is on the boundary may the kept
    // vertex move to the optimum.
    if (boundaryA) return d;
    if (boundaryB) {
      d.keepSecond = true;
      return d;
    }
    d.optimal = true;
    return d;
  }
  // The casts rest on the dimension alone: 1 is taken as proof that the cell is a KVXPolyEdge.
  auto* edgeA = dimA == 1 ? const_cast<KVXPolyEdge*>(static_cast<const KVXPolyEdge*>(cellA)) : nullptr;
  auto* edgeB = dimB == 1 ? const_cast<KVXPolyEdge*>(static_cast<const KVXPolyEdge*>(cellB)) : nullptr;
  if (edgeA && edgeA == edgeB) {
    if (frozen && edgeA->IsFree()) return d;
    d.edge = edgeA;
    // BarOnEdge has to hold first, as it guarantees that CheckEdgeCollapse finds both positions.
    d.accept = BarOnEdge(*edgeA, iFirst, iSecond) && CheckEdgeCollapse(*edgeA, iFirst, iSecond);
    return d;
  }
  // One end on an edge, the other on one of that edge's end vertices.
  KVXPolyEdge* edge = edgeA && dimB == 0 ? edgeA : (edgeB && dimA == 0 ? edgeB : nullptr);
  // No edge is left for two different edges, two vertex cells, or an edge or vertex cell paired
  // with an unconstrained end; such bars are not accepted.
  if (!edge) return d;
  const KVXPolyCell* corner = edge == edgeA ? cellB : cellA;
  if (frozen && edge->IsFree()) return d;
  if (corner != edge->GetStartVertex() && corner != edge->GetEndVertex()) return d;
  d.edge = edge;
  // The corner must survive, so the end on the edge's interior is the one removed: with iFirst on
  // the edge and iSecond at the corner, iSecond is kept.
  d.keepSecond = edge == edgeA;
  const int kept = d.keepSecond ? iSecond : iFirst;
  const int removed = d.keepSecond ? iFirst : iSecond;
  d.accept = BarOnEdge(*edge, iFirst, iSecond) && CheckEdgeCollapse(*edge, kept, removed);
  return d;
}

KVXResult KVXPolyAttributeQuadricCollapser::CollapseNextBar(int& oNbRemovedTriangles, int& oRemovedVertex) {
  oNbRemovedTriangles = 0;
  oRemovedVertex = 0;
  if (!_mesh || !_vertexRecords || !_collapseOper || !_barBuilder || !_heap || _heap->Size() == 0) return KVX_E_FAIL;
  // The entry is copied because the heap changes before its bar is used again below.
  const HeapEntry top = _heap->GetNum(0);
  int a = 0, b = 0;
  _barBuilder->GetBar(top.bar, a, b);
  if (a == 0 || b == 0 || a == b) return KVX_E_FAIL;

  const Decision decision = Classify(a, b);
  // From here on a is the kept vertex and b the removed one.
  if (decision.keepSecond) std::swap(a, b);
  bool accept = decision.accept && !WouldDegenerate(a, b);
  const bool boundaryA = _vertexRecords->IsBoundaryVertex(a);
  const bool boundaryB = _vertexRecords->IsBoundaryVertex(b);
  KVXMathPoint target;
  // Unless the decision is optimal, the target stays at the kept vertex's present position.
  _mesh->GetVertexPosition(a, target);
  if (accept && decision.optimal) {
    ComputePosition(a, b, target);
    double xyz[3];
    target.GetCoord(xyz);
    accept = IsFinite(xyz, 3);
  }
  if (accept && boundaryA && boundaryB) accept = CheckBoundaryDeviation(a, b, target);
  // The observer is asked last, after the cheaper refusals, and only for bars lying on an edge.
  if (accept && _areaObserver && decision.edge)
    accept = _areaObserver->IsCollapseAcceptable(_mesh, a, b, target, decision.edge);

  KVXResult result = KVX_S_OK;
  if (accept) {
    if (_areaObserver && decision.edge) _areaObserver->BeforeCollapse(_mesh, a, b, decision.edge);
    _collapseOper->SetBarToCollapse(a, b, target);
    _collapseOper->SetVertexHoleStatus(boundaryA, boundaryB);
    const KVXResult run = _collapseOper->Run();
    int t1 = 0, t2 = 0, v1 = 0, v2 = 0, count = 0;
    _collapseOper->GetCollapseResults(t1, t2, v1, v2, count);
    // The count of removed triangles, not Run's result, tells whether the collapse took place; of
    // Run's failures only lack of memory is passed on.
    oNbRemovedTriangles = count;
    if (run == KVX_E_OUTOFMEMORY) result = run;
  }
  if (oNbRemovedTriangles != 0) {
    if (_areaObserver && decision.edge) _areaObserver->AfterCollapse(_mesh, a, decision.edge);
    oRemovedVertex = b;
    if (decision.optimal) {
      // Position and attributes are written after the collapse succeeded, so a refused bar leaves
      // the vertex as it was.
      _mesh->SetVertexPosition(a, target);
      if (_resultsValid && _useTextureCoordinates && IsFinite(_textureResult, 2))
        _textureLayer->Set(a, _textureResult[0], _textureResult[1]);
      if (_resultsValid && _useNormals) {
        const double length = std::sqrt(_normalResult[0] * _normalResult[0] + _normalResult[1] * _normalResult[1] +
                                        _normalResult[2] * _normalResult[2]);
        // The solved normal has no fixed length. A zero or non-finite one cannot be normalised,
        // and the vertex then keeps its former normal.
        if (length > 0.0 && std::isfinite(length))
          _normalLayer->Set(a, _normalResult[0] / length, _normalResult[1] / length, _normalResult[2] / length);
      }
    }
    // Merged before the bars are updated, so that costs computed during the update see the summed
    // quadric.
    MergeVertexData(a, b);
    UpdateBarsAfterCollapse(top.bar, a, b);
  } else {
    // A refusal still returns KVX_S_OK with 0 triangles and vertex 0, so callers must look at the
    // outputs as well.
    PunishTopBar(top);
  }
  return result;
}
