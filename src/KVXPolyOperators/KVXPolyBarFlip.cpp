/*
 * Flips bars of a triangle mesh: two triangles sharing a bar are replaced by the two built on the
 * other diagonal of their quad, wherever the filters agree. Run keeps one record per triangle in a
 * cache; an observer on the cache feeds a priority queue, and an observer on the mesh turns each
 * triangle added or removed by a flip into a cache change. The loop takes a triangle from the
 * queue, TryFlip tests its bars, and the triangle leaves the queue when none can be flipped. A
 * triangle data manager has to be set before Run; it computes the records and ranks them. Quads
 * reach the filters in one corner order: 0 and 2 are the ends of the present bar, 1 and 3 the ends
 * of the new one.
 */
#include "KVXPolyBarFlip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "KVXEventQueue.h"
#include "KVXHTable_D.h"
#include "KVXIPolySurfaceIterators.h"
#include "KVXIPolySurfaceLayers.h"
#include "KVXIPolySurfaceObserver.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXMathConstants.h"
#include "KVXMathLine.h"
#include "KVXMathVector.h"
#include "KVXPolyFinitePositions.h"
#include "KVXPolyIsFullyEditable.h"
#include "KVXPolyLineLineDistance.h"
#include "KVXPolyRunGuard.h"
#include "KVXPolyTriangleBucketsQueueCache.h"
#include "KVXRawCollint.h"
#include "KVXTolerance.h"

using Triangle_Data = KVXPolyBarFlip::Triangle_Data;
using TriangleDataManager = KVXPolyBarFlip::TriangleDataManager;
using Cache = KVXPolyTriangleBucketsQueueCache<0>;

// The base accepts every triangle, so a filter that only judges quads needs to override
// IsFlipAllowed alone.
bool KVXPolyBarFlip::Filter::IsCandidate(const Triangle_Data&) { return true; }
bool KVXPolyBarFlip::Filter::IsFlippable(const Triangle_Data&) { return true; }

namespace {

KVXMathPoint Offset(const KVXMathPoint& iP, const KVXMathVector& iV) {
  return {iP.GetX() + iV.GetX(), iP.GetY() + iV.GetY(), iP.GetZ() + iV.GetZ()};
}

// Allows a flip when the present diagonal (corners 0 and 2) and the new one (corners 1 and 3) pass
// close to each other, which bounds how far the surface moves.
class DistanceFilter : public KVXPolyBarFlip::Filter {
 public:
  // With 0.0 as the first argument, std::max turns a NaN limit into 0 as well as a negative one.
  explicit DistanceFilter(double iDistance) : _distance(std::max(0.0, iDistance)) {}
  bool IsFlipAllowed(const int[4], const KVXMathPoint iQ[4], const int[4]) override {
    double distance = 0.0;
    KVXPolyLineLineDistance(iQ[0], iQ[2] - iQ[0], iQ[1], iQ[3] - iQ[1], distance, KVXEpsg);
    // The comparison is strict: a limit of 0 refuses every flip, even in a flat quad, since 0 < 0
    // is false.
    return distance * distance < _distance * _distance;
  }

 private:
  double _distance;
};

// Refuses a flip across a fold sharper than the angle, then asks that the ends of the bar lie on
// opposite sides of the new diagonal.
class NormalAngleFilter : public KVXPolyBarFlip::Filter {
 public:
  explicit NormalAngleFilter(double iAngle) : _angle(std::max(0.0, iAngle)) {}
  bool IsFlipAllowed(const int[4], const KVXMathPoint iQ[4], const int[4]) override {
    const KVXMathVector bar = iQ[2] - iQ[0];
    const KVXMathVector normal = bar ^ (iQ[1] - iQ[0]);
    const double barLength = bar.Norm();
    const double normalLength = normal.Norm();
    // A degenerate triangle or a P3 on the bar's line gives no fold to measure.
    if (!(barLength > 0.0) || !(normalLength > 0.0)) return false;
    const KVXMathVector n = normal * (1.0 / normalLength);
    const KVXMathVector d = bar * (1.0 / barLength);
    const KVXMathPoint foot = KVXMathLine(iQ[0], iQ[2]).Projection(iQ[3]);
    const KVXMathVector toP3 = iQ[3] - foot;
    const double rho = toP3.Norm();
    if (!(rho > 0.0)) return false;
    const KVXMathVector r = toP3 * (1.0 / rho);
    // In a flat quad whose triangles run the bar in opposite ways, m equals n and the fold angle
    // is 0. Bar (0,0,0)-(1,0,0) with P1 = (0.5,1,0) and P3 = (0.5,-1,0): d = (1,0,0), r =
    // (0,-1,0), and both m and n are (0,0,1).
    const KVXMathVector m = r ^ d;
    const double x = m.GetAngleTo(n);
    // Written as a negated <= so that a NaN angle is refused too.
    if (!(x <= _angle)) return false;
    const KVXMathPoint unfolded = Offset(foot, (r * std::cos(x) + m * std::sin(x)) * rho);
    const KVXMathLine diagonal(iQ[1], unfolded);
    const KVXMathVector s0 = iQ[0] - diagonal.Projection(iQ[0]);
    const KVXMathVector s2 = iQ[2] - diagonal.Projection(iQ[2]);
    // The perpendiculars from both bar ends to the diagonal must point opposite ways; an end lying
    // on the diagonal gives 0 and refuses. In the flat plane, P1 = (0.5,1) and P3 = (0.5,-1) over
    // the bar (0,0)-(1,0) give -0.5 * 0.5 = -0.25, allowed; with both at x = 2 the product is (-2)
    // * (-1) = 2, refused.
    return s0.Dot(s2) < 0.0;
  }

 private:
  double _angle;
};

// Twice the area over the sum of the squared sides, scaled: independent of size, 0 for a flat
// triangle and largest for an equilateral one. With side 1 that is 2 * sqrt(3) * (sqrt(3)/2) / (3
// * 3) = 1/3. The filter below only compares these values with each other, so the scale does not
// matter.
double ShapeFactor(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPoint& iC) {
  const KVXMathVector u = iB - iA;
  const KVXMathVector v = iC - iA;
  const KVXMathVector w = iC - iB;
  const double sum = u.SquareNorm() + v.SquareNorm() + w.SquareNorm();
  // Three coincident corners would divide by zero; they count as the worst shape.
  if (!(sum > 0.0)) return 0.0;
  return 2.0 * std::sqrt(3.0) * (u ^ v).Norm() / (3.0 * sum);
}

// The largest distance of a valence from 6, the valence of a regular triangle grid: {5, 7, 6, 9}
// gives 3.
int ValenceSpread(const int iValences[4]) {
  int spread = 0;
  for (int k = 0; k < 4; ++k) spread = std::max(spread, std::abs(iValences[k] - 6));
  return spread;
}

// Compares the worse triangle of the present pair with the worse one of the new pair. When the two
// are close, the valences decide instead of the shapes.
class ShapeFactorValenceFilter : public KVXPolyBarFlip::Filter {
 public:
  ShapeFactorValenceFilter(double iRatio, bool iWorse)
      : _ratio(std::min(1.0, std::max(0.0, iRatio))),
        _worse(iWorse),
        _epsilon(KVXGetDefaultTolerance().EpsilonForRelativeTest()) {}
  bool IsFlipAllowed(const int[4], const KVXMathPoint iQ[4], const int iValences[4]) override {
    const double b = std::min(ShapeFactor(iQ[0], iQ[1], iQ[2]), ShapeFactor(iQ[0], iQ[2], iQ[3]));
    const double a = std::min(ShapeFactor(iQ[1], iQ[2], iQ[3]), ShapeFactor(iQ[0], iQ[1], iQ[3]));
    // With ratio 0.8, b = 0.30 and a = 0.32 are close (0.30 >= 0.256), so the valences decide; b =
    // 0.20 and a = 0.30 are not (0.20 < 0.24), and the shape test below accepts. With _worse set,
    // a = 0.28 against b = 0.30 also goes to the valences, as 0.28 > 0.24. The last condition
    // switches the valence rule off for a ratio of 1 or an a of 0.
    if ((a > b || (_worse && a > _ratio * b)) && b >= _ratio * a && _ratio * a != a) {
      // A flip takes one neighbour from each end of the old bar and gives one to each end of the
      // new bar. {7, 5, 7, 5} becomes {6, 6, 6, 6} and is allowed; the reverse flip would raise
      // the spread from 0 to 1 and is refused, so this rule cannot undo its own flip.
      const int after[4] = {iValences[0] - 1, iValences[1] + 1, iValences[2] - 1, iValences[3] + 1};
      return ValenceSpread(after) < ValenceSpread(iValences);
    }
    // The relative margin refuses ties and gains within rounding, which could otherwise pass in
    // both directions.
    return a > (1.0 + _epsilon) * b;
  }

 private:
  double _ratio;
  bool _worse;
  double _epsilon;
};

}  // namespace

// Returns null when memory runs out. The caller owns a reference to the new filter and releases it
// once it is added, as AddMade does.
KVXPolyBarFlip::Filter* KVXPolyBarFlip::Filter::CreateDistanceFilter(double iDistance) {
  return new (std::nothrow) DistanceFilter(iDistance);
}
KVXPolyBarFlip::Filter* KVXPolyBarFlip::Filter::CreateNormalAngleFilter(double iAngle) {
  return new (std::nothrow) NormalAngleFilter(iAngle);
}
KVXPolyBarFlip::Filter* KVXPolyBarFlip::Filter::CreateShapeFactorValenceFilter(double iRatio, bool iWorse) {
  return new (std::nothrow) ShapeFactorValenceFilter(iRatio, iWorse);
}

// Combines the operator's filters (all must agree) and runs the flips.
class KVXPolyBarFlip::Engine : public KVXPolyBarFlip::Filter {
 public:
  explicit Engine(TriangleDataManager* iManager) { SetManager(iManager); }
  // The copy shares the filters and the manager by taking its own references; the filters are not
  // cloned.
  Engine(const Engine& iOther) : KVXPolyRefCounted(), Filter() {
    for (Filter* f : iOther._filters) Add(f);
    SetManager(iOther._manager);
  }
  ~Engine() override {
    for (Filter* f : _filters) f->Release();
    _filters.RemoveAll();
    SetManager(nullptr);
  }

  void Add(Filter* iFilter) {
    // One reference per table entry: it is taken only when Insert succeeds and given back only
    // when Remove does, so repeated calls keep the counts balanced.
    if (iFilter && _filters.Insert(iFilter)) iFilter->AddRef();
  }
  void Remove(Filter* iFilter) {
    if (iFilter && _filters.Remove(iFilter)) iFilter->Release();
  }
  void SetManager(TriangleDataManager* iManager) {
    // The new manager is referenced before the old one is released; setting the same manager again
    // therefore cannot destroy it.
    if (iManager) iManager->AddRef();
    if (_manager) _manager->Release();
    _manager = iManager;
  }
  TriangleDataManager* Manager() const { return _manager; }

  bool IsFlippable(const Triangle_Data& iRecord) override {
    // The first refusal decides; with no filter at all, every triangle passes.
    for (Filter* f : _filters)
      if (!f->IsFlippable(iRecord)) return false;
    return true;
  }
  bool IsFlipAllowed(const int iVertices[4], const KVXMathPoint iQuad[4], const int iValences[4]) override {
    for (Filter* f : _filters)
      if (!f->IsFlipAllowed(iVertices, iQuad, iValences)) return false;
    return true;
  }

  KVXResult Run(KVXIPolyMesh& ioMesh);

 private:
  KVXHTable_D<Filter*> _filters;
  TriangleDataManager* _manager = nullptr;
  // Reused for each neighbour count of a run, to spare an allocation per vertex.
  KVXRawCollint _valenceScratch;
};

namespace {

// Priority order of the run: the manager's order, then triangle number.
class PriorityComparator : public KVXCompareElements {
 public:
  explicit PriorityComparator(const TriangleDataManager& iManager) : _manager(iManager) {}
  int Compare(const void* iA, const void* iB) const override {
    const auto* a = static_cast<const Triangle_Data*>(iA);
    const auto* b = static_cast<const Triangle_Data*>(iB);
    if (!a || !b) return 0;
    if (const int c = _manager.Compare(a, b)) return c < 0 ? -1 : 1;
    // The triangle number settles ties, so records of different triangles never compare equal and
    // the order does not depend on where records lie in memory.
    return a->triangle < b->triangle ? -1 : (a->triangle > b->triangle ? 1 : 0);
  }

 private:
  const TriangleDataManager& _manager;
};

// Keeps the priority queue in step with the cache. The queue holds bare pointers to cache records,
// so a record has to leave the queue before it is freed.
class CacheFollower : public KVXIPolyTriangleCache<0>::Observer {
 public:
  CacheFollower(KVXPolyBarFlip::Filter& iEngine, TriangleDataManager& iManager, KVXEventQueue& iQueue)
      : _engine(iEngine), _manager(iManager), _queue(iQueue) {}
  bool AcceptData(Triangle_Data& iRecord) override {
    return _engine.IsCandidate(iRecord) && _engine.IsFlippable(iRecord);
  }
  void ReactToAdd(Triangle_Data& iRecord) override { _queue.Insert(&iRecord); }
  void ReactToRemove(Triangle_Data& iRecord) override { _queue.Remove(&iRecord); }
  void ReactToFree(Triangle_Data& iRecord) override { _manager.FreeData(iRecord); }

 private:
  KVXPolyBarFlip::Filter& _engine;
  TriangleDataManager& _manager;
  KVXEventQueue& _queue;
};

// Keeps the cache in step with the mesh during the run. TryFlip therefore only edits the mesh; the
// records of the triangles it removes and adds follow through these two calls.
class MeshFollower : public KVXIPolySurfaceObserver {
 public:
  MeshFollower(Cache& iCache, TriangleDataManager& iManager, const KVXIPolyMesh& iMesh)
      : _cache(iCache), _manager(iManager), _mesh(iMesh) {}
  KVXResult ReactToAddTriangle(int, int, int, int iTriangle) override {
    Triangle_Data* record = _cache.New();
    if (!record) return KVX_E_FAIL;
    record->triangle = iTriangle;
    const KVXResult rc = _manager.ComputeData(*record, _mesh);
    return _cache.Add(record) == record ? rc : KVX_E_FAIL;
  }
  KVXResult PrepareToRemoveTriangle(int iTriangle) override {
    // A temporary record holding just the triangle number serves as the search key, and is freed
    // whether or not the removal succeeded.
    Triangle_Data* key = _cache.New();
    if (!key) return KVX_E_FAIL;
    key->triangle = iTriangle;
    const KVXResult rc = _cache.Remove(key, true, false);
    _cache.Free(key);
    return rc;
  }

 private:
  Cache& _cache;
  TriangleDataManager& _manager;
  const KVXIPolyMesh& _mesh;
};

// The triangle across one bar and its corner off that bar. Triangle 0 means there is none to flip
// with.
struct Neighbour {
  int triangle = 0;
  int third = 0;
};

// Whether triangle iTriangle runs its bar from iFrom to iTo.
bool RunsFromTo(const KVXIPolyMesh& iMesh, int iTriangle, int iFrom, int iTo) {
  int w[3] = {0, 0, 0};
  if (iMesh.GetTriangle(iTriangle, w) < 0) return false;
  // Corners are read cyclically: triangle (4, 7, 9) runs 4 to 7, 7 to 9 and 9 to 4, but not 7 to
  // 4.
  for (int k = 0; k < 3; ++k)
    if (w[k] == iFrom && w[(k + 1) % 3] == iTo) return true;
  return false;
}

// Tries the bars of triangle iTriangle, longest first, and flips the first
// one allowed. oFlipped tells whether the mesh changed.
KVXResult TryFlip(KVXIPolyMesh& ioMesh, Cache& iCache, KVXPolyBarFlip::Filter& iEngine, KVXRawCollint& ioScratch,
                  int iTriangle, bool& oFlipped) {
  oFlipped = false;
  int a[3];
  // An unreadable triangle is no failure: success without a flip makes Run drop it from the queue
  // and go on.
  if (ioMesh.GetTriangle(iTriangle, a) != KVX_S_OK) return KVX_S_OK;
  KVXIPolySurfaceVertexFacetNeighborhood* around = ioMesh.GetVertexFacetNeighborhood();
  KVXIPolySurfaceVertexPositionConstLayer* layer = ioMesh.GetVertexPositionConstLayer();
  KVXResult result = KVX_S_OK;
  if (around && layer) {
    KVXMathPoint p[3];
    bool readable = true;
    for (int k = 0; k < 3; ++k) readable = readable && layer->Get(a[k], p[k]) == KVX_S_OK;
    if (readable) {
      int order[3] = {0, 1, 2};
      double lengths[3];
      // Bar k runs from corner k to the next one. Squared lengths sort like lengths: sides 3, 4, 5
      // give 9, 16, 25 and the order {2, 1, 0}; the stable sort leaves equal bars in corner order.
      for (int k = 0; k < 3; ++k) lengths[k] = (p[(k + 1) % 3] - p[k]).SquareNorm();
      std::stable_sort(order, order + 3, [&](int i, int j) { return lengths[i] > lengths[j]; });

      Neighbour neighbours[3];
      KVXRawCollint facets;
      if (around->GetFacetNeighborsOfFacet(iTriangle, facets) >= 0) {
        for (int i = 1; i <= facets.Size(); ++i) {
          const int u = facets[i];
          int b[3];
          if (u <= 0 || u == iTriangle || ioMesh.GetTriangle(u, b) != KVX_S_OK) continue;
          int w = 0;
          int others[2];
          int nbOthers = 0;
          // Splits the neighbour's corners into the one off this triangle and the two shared: (1,
          // 2, 3) against (2, 1, 4) gives w = 4 and others = {2, 1}. A neighbour touching at one
          // vertex only leaves a foreign vertex in others and matches no bar below.
          for (int k = 0; k < 3; ++k) {
            const bool inT = b[k] == a[0] || b[k] == a[1] || b[k] == a[2];
            if (!inT && w == 0)
              w = b[k];
            else if (nbOthers < 2)
              others[nbOthers++] = b[k];
          }
          // No outside corner means the neighbour has the same three vertices, so there is no quad
          // to flip.
          if (w == 0 || nbOthers != 2) continue;
          // The shared bar matches in either direction here; its orientation is tested before the
          // flip. If several triangles share the bar the last one is kept, and the count of
          // triangles around the bar then refuses it.
          for (int k = 0; k < 3; ++k) {
            const int s = a[k], e = a[(k + 1) % 3];
            if ((others[0] == s && others[1] == e) || (others[0] == e && others[1] == s)) neighbours[k] = {u, w};
          }
        }
      }

      auto valence = [&](int iVertex) {
        return around->GetVertexNeighborsOfVertex(iVertex, ioScratch) >= 0 ? ioScratch.Size() : 0;
      };
      int valences[3];
      for (int k = 0; k < 3; ++k) valences[k] = valence(a[k]);

      Triangle_Data* key = iCache.New();
      // Stops at the first flip, because the corners, neighbours and valences read above no longer
      // describe the mesh after it.
      for (int step = 0; step < 3 && key && !oFlipped; ++step) {
        const int k = order[step];
        const Neighbour& nb = neighbours[k];
        if (nb.triangle == 0) continue;
        key->triangle = nb.triangle;
        Triangle_Data* other = iCache.Find(key);
        if (!other || !iEngine.IsFlippable(*other)) continue;
        // The quad in cyclic order. For (1, 2, 3) and neighbour (2, 1, 4) across bar 1-2, v is {1,
        // 3, 2, 4}; the flip then adds (3, 1, 4) and (4, 2, 3), which run the outer bars 3-1, 1-4,
        // 4-2 and 2-3 as before.
        const int v[4] = {a[k], a[(k + 2) % 3], a[(k + 1) % 3], nb.third};
        // The other diagonal already in the mesh would be doubled by the flip.
        if (around->IsBar(v[1], v[3])) continue;
        KVXMathPoint q[4] = {p[k], p[(k + 2) % 3], p[(k + 1) % 3], {}};
        if (layer->Get(v[3], q[3]) != KVX_S_OK) continue;
        const int val[4] = {valences[k], valences[(k + 2) % 3], valences[(k + 1) % 3], valence(v[3])};
        if (!iEngine.IsFlipAllowed(v, q, val)) continue;
        // The new pair keeps the directions of the outer bars only when the
        // bar has these two triangles alone, running it opposite ways: on a
        // bar of three triangles or a misoriented pair the flip would turn
        // consistently oriented outer bars into misoriented ones.
        if (ioMesh.GetNbTrianglesAroundBar(v[0], v[2]) != 2 || !RunsFromTo(ioMesh, nb.triangle, v[2], v[0])) continue;

        // The neighbour's corners are read before it is removed, so that a failed flip can put it
        // back with its orientation.
        int b[3];
        if (ioMesh.GetTriangle(nb.triangle, b) != KVX_S_OK) continue;
        result = ioMesh.RemoveTriangle(iTriangle, 0);
        if (result != KVX_S_OK) break;
        result = ioMesh.RemoveTriangle(nb.triangle, 0);
        if (result != KVX_S_OK) {
          // Only the first triangle is gone at this point, so putting it back restores the pair;
          // the failure is still returned.
          int restored = 0;
          ioMesh.AddTriangle(a[0], a[1], a[2], restored);
          break;
        }
        // Set before the additions: from here on the mesh has been edited, even if the old pair
        // has to be put back.
        oFlipped = true;
        int first = 0, second = 0;
        result = ioMesh.AddTriangle(v[1], v[0], v[3], first);
        if (result == KVX_S_OK) result = ioMesh.AddTriangle(v[3], v[2], v[1], second);
        if (result != KVX_S_OK) {
          // Put the pair back rather than leave a hole in the caller's mesh.
          if (first > 0) ioMesh.RemoveTriangle(first, 0);
          int restored = 0;
          ioMesh.AddTriangle(a[0], a[1], a[2], restored);
          ioMesh.AddTriangle(b[0], b[1], b[2], restored);
        }
      }
      if (key) iCache.Free(key);
      else result = KVX_E_FAIL;
    }
  }
  // Every path after both objects were obtained comes through here, so a new early return above
  // would leak them.
  if (layer) layer->Release();
  if (around) around->Release();
  return result;
}

}  // namespace

// Returns success when the queue runs empty, KVX_S_FALSE when the flip budget stops it, and
// otherwise the first failure. Flips already made stay in the mesh in each case.
KVXResult KVXPolyBarFlip::Engine::Run(KVXIPolyMesh& ioMesh) {
  TriangleDataManager& manager = *_manager;
  Cache* cache = new Cache();
  PriorityComparator comparator(manager);
  KVXEventQueue priority(comparator);
  auto* cacheFollower = new CacheFollower(*this, manager, priority);
  auto* meshFollower = new MeshFollower(*cache, manager, ioMesh);
  // The follower is registered before the cache is filled, since the queue gets its records only
  // through it.
  cache->RegisterObserver(cacheFollower);
  const bool meshObserved = ioMesh.RegisterObserver(meshFollower) == KVX_S_OK;

  KVXResult result = meshObserved ? KVX_S_OK : KVX_E_FAIL;
  long long flipBudget = 0;
  if (result == KVX_S_OK && !Poly::IsFullyEditable(&ioMesh)) result = KVX_E_FAIL;
  if (result == KVX_S_OK) {
    KVXIPolyMeshTriangleIterator* it = ioMesh.GetTriangleIterator();
    if (!it) {
      result = KVX_E_FAIL;
    } else {
      for (it->Begin(); !it->End() && result == KVX_S_OK; ++(*it)) {
        Triangle_Data* record = cache->New();
        if (!record) {
          result = KVX_E_FAIL;
          break;
        }
        record->triangle = it->Get();
        result = manager.ComputeData(*record, ioMesh);
        if (result == KVX_S_OK)
          cache->Add(record);
        else
          cache->Free(record);
        ++flipBudget;
      }
      it->Release();
    }
  }
  // Filters that let flips undo one another would never settle.
  flipBudget *= 100;
  long long flips = 0;
  while (result == KVX_S_OK && !priority.IsEmpty()) {
    auto* record = static_cast<Triangle_Data*>(priority.Last());
    if (!record) {
      result = KVX_E_FAIL;
      break;
    }
    // The budget is 100 flips per triangle at the start: 200 triangles allow 20000.
    if (flips >= flipBudget) {
      result = KVX_S_FALSE;
      break;
    }
    bool flipped = false;
    // The triangle number is passed by value because a flip removes the triangle, and its record
    // with it. The record is used again below only when nothing was flipped and no failure came
    // back, so the triangle was not removed.
    result = TryFlip(ioMesh, *cache, *this, _valenceScratch, record->triangle, flipped);
    if (flipped) {
      ++flips;
    } else if (result == KVX_S_OK && cache->Remove(record, true, false) != KVX_S_OK) {
      // When the cache does not remove the record, it is taken off the queue directly; otherwise
      // the loop would pick the same triangle again.
      priority.Remove(record);
    }
  }

  // The mesh outlives this run while its follower refers to the cache, so it is detached before
  // the cache is released.
  if (meshObserved) ioMesh.UnregisterObserver(meshFollower);
  meshFollower->Release();
  cache->UnregisterObserver(cacheFollower);
  cacheFollower->Release();
  cache->Release();
  return result;
}

// When the engine cannot be allocated the pointer stays null: the setters then do nothing and Run
// returns KVX_E_FAIL.
KVXPolyBarFlip::KVXPolyBarFlip(KVXIPolyMesh* iMesh, TriangleDataManager* iManager)
    : KVXPolyModOper(iMesh), _engine(new (std::nothrow) Engine(iManager)) {}

KVXPolyBarFlip::KVXPolyBarFlip(TriangleDataManager* iManager)
    : KVXPolyModOper(), _engine(new (std::nothrow) Engine(iManager)) {}

// The copy has an engine of its own, so filters added to or removed from one operator later do not
// affect the other, though the filter objects are shared.
KVXPolyBarFlip::KVXPolyBarFlip(const KVXPolyBarFlip& iOther)
    : KVXPolyModOper(iOther),
      _engine(iOther._engine ? new (std::nothrow) Engine(*iOther._engine) : nullptr) {}

KVXPolyBarFlip& KVXPolyBarFlip::operator=(const KVXPolyBarFlip& iOther) {
  if (this == &iOther) return *this;
  KVXPolyModOper::operator=(iOther);
  Engine* engine = iOther._engine ? new (std::nothrow) Engine(*iOther._engine) : nullptr;
  // The old engine goes only after the new one has taken its references, which keeps shared
  // filters and the manager alive across the assignment.
  delete _engine;
  _engine = engine;
  return *this;
}

KVXPolyBarFlip::~KVXPolyBarFlip() { delete _engine; }

void KVXPolyBarFlip::AddFilter(Filter* iFilter) {
  if (_engine) _engine->Add(iFilter);
}

namespace {
template <class Make>
void AddMade(KVXPolyBarFlip& ioFlip, Make&& iMake) {
  if (KVXPolyBarFlip::Filter* f = iMake()) {
    ioFlip.AddFilter(f);
    // The engine holds its own reference by now, so the one from creation is dropped. A filter
    // that could not be created is skipped silently.
    f->Release();
  }
}
}  // namespace

void KVXPolyBarFlip::AddDistanceFilter(double iDistance) {
  AddMade(*this, [&] { return Filter::CreateDistanceFilter(iDistance); });
}
void KVXPolyBarFlip::AddNormalAngleFilter(double iAngle) {
  AddMade(*this, [&] { return Filter::CreateNormalAngleFilter(iAngle); });
}
void KVXPolyBarFlip::AddShapeFactorValenceFilter(double iRatio, bool iWorse) {
  AddMade(*this, [&] { return Filter::CreateShapeFactorValenceFilter(iRatio, iWorse); });
}
void KVXPolyBarFlip::RemoveFilter(Filter* iFilter) {
  if (_engine) _engine->Remove(iFilter);
}
// Null is accepted and drops the current manager; Run then fails until another is set.
void KVXPolyBarFlip::SetTriangleDataManager(TriangleDataManager* iManager) {
  if (_engine) _engine->SetManager(iManager);
}

KVXResult KVXPolyBarFlip::Run() {
  if (!_engine || !_polyMesh || !_engine->Manager()) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyBarFlip::Run", [&] {
    // Shape factors of a triangle with a corner at infinity are NaN: no order, no end.
    if (const KVXResult finite = KVXPolyCheckFinitePositions(*_polyMesh, "KVXPolyBarFlip::Run"); finite < 0)
      return finite;
    return _engine->Run(*_polyMesh);
  });
}
