/*
 * Spreads distance fronts over the vertices of a triangle mesh in the manner of fast marching.
 * Propagate accepts the queued vertex of smallest distance, and UpdateNeighbors then recomputes
 * the vertices that share a triangle with it from the accepted ones. KVXPolyFrontsPropagation
 * holds the shared state: the fronts, in which a vertex may occur several times over, one record
 * per vertex and front, and the queue. Vertex states run from 0 untouched over 1 queued to 2
 * accepted. Propagate starts from what the queue already holds, so seeds must be entered
 * beforehand.
 */
#include "KVXPolyFrontsPropagation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "KVXTolerance.h"

// ---------------------------------------------------------------------------
// Fronts and per-vertex records

KVXPolyFrontsPropagation::KVXPolyFrontsPropagation(int iSize, KVXPolyIntegerSetCover* iCover)
    : _cover(iCover), _size(iSize) {
  if (!_cover) _cover = _ownCover = new (std::nothrow) KVXPolyIntegerSetCover;
  if (_cover) _coverManager = new (std::nothrow) KVXPolyCoverManager(_cover);
  // Without a size of at least 1 there is no queue, and UpdateNeighbors and Propagate then fail.
  if (_size >= 1) _queue = new (std::nothrow) KVXPolyPriorityQueue2;
}

KVXPolyFrontsPropagation::~KVXPolyFrontsPropagation() {
  // The overflow lists are held by raw pointers in the records, so they must be deleted before the
  // records go.
  for (int v = 1; v <= _vertexData.Count(); ++v) delete _vertexData[v].more;
  _vertexData.RemoveAll();
  delete _queue;
  delete _coverManager;
  delete _ownCover;
}

KVXResult KVXPolyFrontsPropagation::AddFront(int& oFront) {
  if (!_coverManager) return KVX_E_FAIL;
  auto* front = new (std::nothrow) KVXPolyVerticesFront;
  if (!front) return KVX_E_OUTOFMEMORY;
  const KVXResult rc = _coverManager->AddPatch(front, oFront);
  if (KVXFailed(rc)) delete front;
  return rc;
}

KVXResult KVXPolyFrontsPropagation::RemoveFront(int iFront) {
  if (_coverManager) _coverManager->RemovePatch(iFront);
  return KVX_S_OK;
}

KVXResult KVXPolyFrontsPropagation::GetFront(int iFront, KVXPolyVerticesFront*& oFront) const {
  if (!_coverManager) return KVX_E_FAIL;
  KVXPolyElementsPatch* patch = nullptr;
  const KVXResult rc = _coverManager->GetPatch(iFront, patch);
  if (KVXFailed(rc)) return rc;
  oFront = static_cast<KVXPolyVerticesFront*>(patch);
  return KVX_S_OK;
}

KVXResult KVXPolyFrontsPropagation::GetFrontVertices(int iFront, KVXIPolyIntIterator*& oIterator) const {
  if (!_cover) return KVX_E_FAIL;
  oIterator = _cover->GetSubSetIterator(iFront);
  return oIterator ? KVX_S_OK : KVX_E_FAIL;
}

int KVXPolyFrontsPropagation::GetNbFronts() const { return _coverManager ? _coverManager->GetNbPatchs() : 0; }

KVXResult KVXPolyFrontsPropagation::GetVertexFronts(int iVertex, KVXRawCollint& oFronts) const {
  oFronts.Size(0);
  if (!_coverManager) return KVX_E_FAIL;
  return _coverManager->GetElementPatchs(iVertex, oFronts);
}

bool KVXPolyFrontsPropagation::IsVertexInFront(int iVertex, int iFront) const {
  return _coverManager && _coverManager->IsElementInPatch(iVertex, iFront);
}

KVXResult KVXPolyFrontsPropagation::SetVertexFront(int iVertex, int iFront) {
  // A patch accepts the same element twice, so membership is tested first; this lets
  // UpdateNeighbors call here repeatedly for one vertex.
  if (iFront != 0 && _coverManager && !IsVertexInFront(iVertex, iFront))
    _coverManager->AddElementToPatch(iVertex, iFront);
  return KVX_S_OK;
}

const KVXPolyFrontsPropagation::VertexData* KVXPolyFrontsPropagation::FindVertexData(int iVertex, int iFront) const {
  if (iVertex < 1 || iVertex > _vertexData.Count()) return nullptr;
  const VertexRecords& r = _vertexData[iVertex];
  // The first front of a vertex sits in the record itself, which spares most lookups a list;
  // further fronts are searched one by one.
  if (r.first.front == iFront && r.first.front != 0) return &r.first.data;
  if (r.more)
    for (const Entry& e : *r.more)
      if (e.front == iFront) return &e.data;
  return nullptr;
}

// Returns the existing record or a new one with state 0 and infinite distance. The pointer is for
// immediate use: a further front at the same vertex may make the list grow and move its entries.
KVXPolyFrontsPropagation::VertexData* KVXPolyFrontsPropagation::GetVertexDataWithAlloc(int iVertex, int iFront) {
  if (iVertex < 1) return nullptr;
  while (_vertexData.Count() < iVertex)
    if (!_vertexData.Append(VertexRecords{Entry{0, VertexData{0, KVXMathInfinite}}, nullptr})) return nullptr;
  if (const VertexData* found = FindVertexData(iVertex, iFront)) return const_cast<VertexData*>(found);
  VertexRecords& r = _vertexData[iVertex];
  const Entry fresh{iFront, VertexData{0, KVXMathInfinite}};
  // Front 0 never takes the inline slot, whose front 0 marks it free.
  if (r.first.front == 0 && iFront != 0) {
    // A vertex reached by front 2 and then by front 5 keeps 2 here and 5 in the list.
    r.first = fresh;
    return &r.first.data;
  }
  if (!r.more) {
    r.more = new (std::nothrow) std::vector<Entry>;
    if (!r.more) return nullptr;
  }
  r.more->push_back(fresh);
  return &r.more->back().data;
}

KVXResult KVXPolyFrontsPropagation::SetVertexDistance(int iVertex, int iFront, double iDistance) {
  VertexData* d = GetVertexDataWithAlloc(iVertex, iFront);
  if (!d) return iVertex < 1 ? KVX_E_FAIL : KVX_E_OUTOFMEMORY;
  d->distance = iDistance;
  return KVX_S_OK;
}

KVXResult KVXPolyFrontsPropagation::SetVertexState(int iVertex, int iFront, int iState) {
  VertexData* d = GetVertexDataWithAlloc(iVertex, iFront);
  if (!d) return iVertex < 1 ? KVX_E_FAIL : KVX_E_OUTOFMEMORY;
  d->state = iState;
  return KVX_S_OK;
}

double KVXPolyFrontsPropagation::VertexDistance(int iVertex, int iFront) const {
  const VertexData* d = FindVertexData(iVertex, iFront);
  return d ? d->distance : KVXMathInfinite;
}

int KVXPolyFrontsPropagation::VertexState(int iVertex, int iFront) const {
  const VertexData* d = FindVertexData(iVertex, iFront);
  return d ? d->state : 0;
}

KVXResult KVXPolyFrontsPropagation::Initialize() {
  if (!_coverManager) return KVX_E_FAIL;
  for (int f = 1; f <= _coverManager->GetNbPatchs(); ++f) _coverManager->RemovePatch(f);
  _maxDistance = 0.0;
  if (_queue) _queue->RemoveAll();
  return KVX_S_OK;
}

// ---------------------------------------------------------------------------
// Propagator

KVXPolyFrontsPropagator::KVXPolyFrontsPropagator(const KVXPolySegmentMeshAccessor& iAccessor,
                                                 const KVXPolyMeshSegmentParameters& iParameters)
    : _accessor(iAccessor), _parameters(iParameters), _size(iAccessor.GetMaxVertexIndex()) {}

// Fills places it cannot provide with -1, for an unreadable triangle or one that repeats iVertex,
// so callers must test for positive numbers.
void KVXPolyFrontsPropagator::OtherVertices(int iTriangle, int iVertex, int oOthers[2]) const {
  oOthers[0] = oOthers[1] = -1;
  int v[3] = {0, 0, 0};
  if (KVXFailed(_accessor.GetTriangle(iTriangle, v))) return;
  int k = 0;
  for (int x : v)
    if (x != iVertex && k < 2) oOthers[k++] = x;
}

double KVXPolyFrontsPropagator::TriangleUpdate(int iTriangle, int iVertex, int iFront, double iCost,
                                               const KVXPolyFrontsPropagation& iPropagation) const {
  if (!_accessor.IsTriangle(iTriangle) || !_accessor.IsVertex(iVertex)) return KVXMathInfinite;
  int o[2];
  OtherVertices(iTriangle, iVertex, o);
  const int a = o[0] > 0 ? o[0] : 0, b = o[1] > 0 ? o[1] : 0;
  if (!a || !b) return KVXMathInfinite;
  // State and membership must both hold, since a queued vertex is already in the front while its
  // distance may still fall.
  const bool knownA = iPropagation.VertexState(a, iFront) == 2 && iPropagation.IsVertexInFront(a, iFront);
  const bool knownB = iPropagation.VertexState(b, iFront) == 2 && iPropagation.IsVertexInFront(b, iFront);
  if (!knownA && !knownB) return KVXMathInfinite;
  KVXMathPoint p, pa, pb;
  if (KVXFailed(_accessor.GetVertexPosition(iVertex, p)) || KVXFailed(_accessor.GetVertexPosition(a, pa)) ||
      KVXFailed(_accessor.GetVertexPosition(b, pb)))
    return KVXMathInfinite;
  const KVXMathVector ea = pa - p, eb = pb - p;
  const double x1 = ea.SquareNorm(), x2 = eb.SquareNorm();
  const double dA = iPropagation.VertexDistance(a, iFront), dB = iPropagation.VertexDistance(b, iFront);
  // With one accepted corner the front can only be followed along the side to it: its distance
  // plus cost times side length.
  if (!knownB) return dA + iCost * std::sqrt(x1);
  if (!knownA) return dB + iCost * std::sqrt(x2);
  const double c = ea.Dot(eb);
  const double det = x1 * x2 - c * c;
  // This is the squared length of the cross product of the two sides; zero means that the corners
  // lie on one line.
  if (!(det > 0.0)) return KVXMathInfinite;
  const double oneSided = std::min(dB + iCost * std::sqrt(x2), dA + iCost * std::sqrt(x1));
  // The value d at P whose linear interpolation with dA at A and dB at B has
  // gradient length iCost: a d^2 - 2 b d + k = 0. The larger root is the one
  // reached by a front arriving from the side of A and B.
  const double qa = x1 + x2 - 2.0 * c;
  // Take a right angle at P with both sides 1, cost 1 and dA = dB = 0: qa = 2, qb = 0, qk = -1, so
  // disc = 2 and d = 1.414 / 2 = 0.707. That is the height of P over AB, shorter than the 1 along
  // either side.
  const double qb = (x1 - c) * dB + (x2 - c) * dA;
  const double qk = x1 * dB * dB + x2 * dA * dA - 2.0 * c * dA * dB - iCost * iCost * det;
  const double disc = qb * qb - qa * qk;
  // The distances of A and B can differ too much for the given gradient. In the same triangle with
  // dA = 0 and dB = 2, qb = 2 and qk = 3 give disc = 4 - 6 = -2, and the result is the smaller way
  // along a side, min(3, 1) = 1.
  if (!(qa > 0.0) || !(disc >= 0.0)) return oneSided;
  const double d = (qb + std::sqrt(disc)) / qa;
  // A front passing over A and B cannot reach P before both, so a smaller root is rejected.
  if (!(d >= std::max(dA, dB)) || !std::isfinite(d)) return oneSided;
  return d;
}

double KVXPolyFrontsPropagator::VertexUpdate(int iVertex, int iFront, double iCost,
                                             const KVXPolyFrontsPropagation& iPropagation) const {
  double best = KVXMathInfinite;
  // UpdateNeighbors is still walking its own list when it calls here and, through Deviation,
  // NormalOver; each of the three therefore needs a separate scratch list.
  KVXRawCollint& around = _aroundUpdate;
  if (KVXFailed(_accessor.GetTrianglesAroundVertex(iVertex, around))) return best;
  for (int k = 1; k <= around.Size(); ++k)
    best = std::min(best, TriangleUpdate(around[k], iVertex, iFront, iCost, iPropagation));
  return best;
}

// With a propagation, only triangles whose other two vertices are accepted contribute; iVertex
// itself is not tested, because it is usually still being evaluated. With null, the whole ring of
// triangles counts.
KVXMathVector KVXPolyFrontsPropagator::NormalOver(int iVertex, int iFront,
                                                  const KVXPolyFrontsPropagation* iPropagation) const {
  KVXMathVector sum(0, 0, 0);
  double area = 0.0;
  KVXRawCollint& around = _aroundNormal;
  if (KVXFailed(_accessor.GetTrianglesAroundVertex(iVertex, around))) return sum;
  for (int k = 1; k <= around.Size(); ++k) {
    const int t = around[k];
    if (!_accessor.IsTriangle(t)) continue;
    if (iPropagation) {
      int o[2];
      OtherVertices(t, iVertex, o);
      bool accepted = true;
      for (int w : o)
        accepted = accepted && w >= 1 && w <= _size && iPropagation->VertexState(w, iFront) == 2 &&
                   iPropagation->IsVertexInFront(w, iFront);
      if (!accepted) continue;
    }
    KVXMathVector n;
    if (KVXFailed(_accessor.GetTriangleAreaNormal(t, n))) continue;
    const double length = n.Norm();
    // (n / L) * (L / 2) is n / 2; written so, a zero-area triangle adds nothing
    // instead of 0/0, and a triangle with non-finite corners is left out.
    if (!std::isfinite(length)) continue;
    sum = sum + n * 0.5;
    area += 0.5 * length;
  }
  // The exact zero vector tells FrontVertexNormal that no triangle contributed.
  if (area == 0.0) return KVXMathVector(0, 0, 0);
  sum = sum * (1.0 / area);
  sum.Normalize();
  return sum;
}

KVXMathVector KVXPolyFrontsPropagator::VertexNormal(int iVertex) const { return NormalOver(iVertex, 0, nullptr); }

KVXMathVector KVXPolyFrontsPropagator::FrontVertexNormal(int iVertex, int iFront,
                                                         const KVXPolyFrontsPropagation& iPropagation) const {
  KVXMathVector n = NormalOver(iVertex, iFront, &iPropagation);
  // Near the seed no triangle may have two accepted corners yet, so the normal of the full ring
  // stands in.
  if (n.SquareNorm() == 0.0) n = VertexNormal(iVertex);
  return n;
}

double KVXPolyFrontsPropagator::Deviation(int iVertex, int iFront, const KVXPolyFrontsPropagation& iPropagation) const {
  KVXPolyVerticesFront* front = nullptr;
  if (KVXFailed(iPropagation.GetFront(iFront, front)) || !front) return KVXMathInfinite;
  const KVXMathVector n = FrontVertexNormal(iVertex, iFront, iPropagation);
  const double c = n.GetX() * front->_normal[0] + n.GetY() * front->_normal[1] + n.GetZ() * front->_normal[2];
  // Runs from 0 for a normal along that of the front, over 1 for a perpendicular one, to 4 for an
  // opposite one.
  const double d = (c - 1.0) * (c - 1.0);
  return std::isfinite(d) ? d : KVXMathInfinite;
}

KVXResult KVXPolyFrontsPropagator::UpdateNeighbors(int iVertex, int iFront, bool iFitting,
                                                   KVXPolyFrontsPropagation& ioPropagation) const {
  KVXPolyPriorityQueue2* queue = ioPropagation.Queue();
  if (!queue) return KVX_E_FAIL;
  KVXRawCollint& around = _aroundNeighbors;
  if (KVXFailed(_accessor.GetTrianglesAroundVertex(iVertex, around))) return KVX_S_OK;
  // A neighbour shared by two triangles around iVertex is evaluated once: a
  // second evaluation in the same call reads the same data and changes nothing.
  std::vector<int>& seen = _seenNeighbors;
  seen.clear();
  for (int k = 1; k <= around.Size(); ++k) {
    const int t = around[k];
    if (!_accessor.IsTriangle(t)) continue;
    int o[2];
    OtherVertices(t, iVertex, o);
    for (int w : o) {
      if (w <= 0 || std::find(seen.begin(), seen.end(), w) != seen.end()) continue;
      seen.push_back(w);
      const int state = ioPropagation.VertexState(w, iFront);
      // An accepted distance is final and is not recomputed.
      if (state != 0 && state != 1) continue;
      // With fitting, the deviation acts as the cost per length, so the front advances cheaply
      // where the surface keeps the seed's direction.
      const double cost = iFitting ? Deviation(w, iFront, ioPropagation) : _parameters.DefaultFitting;
      const double d = VertexUpdate(w, iFront, cost, ioPropagation);
      // A first visit queues the vertex even when d is infinite; a later visit can lower it.
      if (state == 0) {
        ioPropagation.SetVertexDistance(w, iFront, d);
        ioPropagation.SetVertexState(w, iFront, 1);
        ioPropagation.SetVertexFront(w, iFront);
        queue->Add(w, iFront, d);
        ioPropagation.SetMaxDistance(d);
      } else if (ioPropagation.VertexDistance(w, iFront) > d) {
        ioPropagation.SetVertexDistance(w, iFront, d);
        ioPropagation.SetVertexFront(w, iFront);
        // The queue key must follow the stored distance, or GetMin would return vertices in the
        // wrong order.
        queue->Update(w, iFront, d);
      }
    }
  }
  return KVX_S_OK;
}

KVXResult KVXPolyFrontsPropagator::Propagate(KVXPolyFrontsPropagation& ioPropagation, bool iFitting,
                                             bool iStopAtInfinite) const {
  KVXPolyPriorityQueue2* queue = ioPropagation.Queue();
  if (!queue) return KVX_E_FAIL;
  // The bound counts acceptances of all fronts together: size 50 allows 101.
  const long long limit = 2LL * ioPropagation.GetSize() + 1;
  for (long long n = 0; n < limit && queue->Size() > 0; ++n) {
    int w = 0, f = 0;
    double d = 0.0;
    if (KVXFailed(queue->GetMin(w, f, d))) break;
    // The minimum is infinite, so nothing reachable is left in the queue.
    if (iStopAtInfinite && d >= KVXMathInfinite) break;
    // Ends the whole propagation rather than skipping the vertex, which stays queued with state 1.
    if (iFitting && _parameters.MaxFitting < Deviation(w, f, ioPropagation)) break;
    // Must precede UpdateNeighbors, which computes distances only from vertices of state 2.
    ioPropagation.SetVertexState(w, f, 2);
    queue->Remove(w, f);
    ioPropagation.SetLastAttributed(w);
    UpdateNeighbors(w, f, iFitting, ioPropagation);
  }
  return KVX_S_OK;
}
