#include "KVXPolyFastMeshImpl.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>

#include "KVXGMQOutput.h"
#include "KVXPolyFinitePositions.h"
#include "KVXProcessorFeatures.h"
#include "KVXPolyFastMeshRayPairFilter.h"
#include "KVXPolyFastMeshVoxelTree.h"
#include "KVXPolyRunGuard.h"
#include "KVXTolerance.h"

KVXMutex KVXPolyFastMeshSortMutex(0, 1, 0);

namespace {

constexpr int kMinTrianglesForTree = 32;

using Record = KVXPolyRayTriangleIntersectionResult;

int CompareHits(Record* iA, Record* iB) {
  if (!iA || !iB) return 0;
  const double eps =
      std::max(std::fabs(iA->parameter), std::fabs(iB->parameter)) * KVXGetDefaultTolerance().EpsilonForRelativeTest();
  const double d = iA->parameter - iB->parameter;
  if (d < -eps) return -1;
  if (d > eps) return 1;
  return 0;
}

// Whether the tree's single-precision nodes can hold the mesh's box: its
// coordinates below the float range and its extent well above the smallest
// normal float. Beyond that every triangle is tested instead.
// iBoxStatus and iBox: what the mesh's GetBoundingBox answered.
bool FitsSinglePrecision(KVXResult iBoxStatus, const KVXMathBox& box) {
  if (iBoxStatus < 0 || box.IsEmpty()) return true;
  const KVXMathPoint &low = box.GetMin(), &high = box.GetMax();
  double extent = 0.0;
  for (int c = 0; c < 3; ++c) {
    if (!(std::fabs(low[c]) < 1e37 && std::fabs(high[c]) < 1e37)) return false;
    extent = std::max(extent, high[c] - low[c]);
  }
  return extent == 0.0 || extent > 1e-30;
}

// The tree over every triangle of the mesh, or null; iBoxStatus and box as
// for FitsSinglePrecision.
KVXPolyFastMeshVoxelTree* BuildVoxelTree(KVXIPolyMesh& iMesh, KVXResult iBoxStatus, const KVXMathBox& box) {
  if (iBoxStatus < 0) return nullptr;
  double precision = KVXMathInfinite;
  KVXPolyVoxelHybridTree* blank = KVXPolyVoxelHybridTree::CreateBlankVoxelTree(iMesh.GetNbTriangles(), box, precision);
  if (!blank) return nullptr;
  KVXPolyFastMeshVoxelTree* tree = new (std::nothrow) KVXPolyFastMeshVoxelTree(*blank, precision, iMesh);
  delete blank;
  if (!tree) return nullptr;

  // The concrete mesh's triangles at once from its arrays; any other mesh's
  // one by one.
  const KVXResult all = tree->AddMeshTriangles();
  bool ok = all >= 0;
  if (all == KVX_S_FALSE) {
    KVXIPolyMeshTriangleIterator* it = iMesh.GetTriangleIterator();
    if (!it) {
      ok = false;
    } else {
      for (it->Begin(); !it->End(); ++*it) {
        if (tree->AddElement(it->Get()) < 0) {
          ok = false;
          break;
        }
      }
      it->Release();
    }
  }
  // Classified in every case, so that a failed build leaves a consistent tree
  // for the destructor.
  if (tree->ClassifyVoxelStradlers() < 0) ok = false;
  if (ok && tree->FinishBuild() < 0) ok = false;
  if (ok) tree->MakeWalkNodes();
  if (!ok) {
    delete tree;
    return nullptr;
  }
  return tree;
}

}  // namespace

KVXIPolyFastMesh* KVXIPolyFastMesh::New(KVXIPolyMesh& iMesh, SpaceAcceleratorMode iMode, double iTolerance) {
  try {
    // The mesh's box read once (a pass over its vertices), for the checks,
    // the tree and the object.
    KVXMathBox box;
    const KVXResult boxStatus = iMesh.GetBoundingBox(box);
    KVXPolyFastMeshVoxelTree* tree = nullptr;
    if (iMode != NoAccelerator && iMesh.GetNbTriangles() >= kMinTrianglesForTree) {
      if (iMode != UseVoxelTree) return nullptr;
      if (FitsSinglePrecision(boxStatus, box)) {
        tree = BuildVoxelTree(iMesh, boxStatus, box);
        if (!tree) return nullptr;
      }
    }
    KVXPolyFastMeshImpl* fast = new (std::nothrow) KVXPolyFastMeshImpl(iMesh, tree, iTolerance, boxStatus, box);
    if (!fast) delete tree;
    return fast;
  } catch (...) {
    return nullptr;
  }
}

KVXPolyFastMeshImpl::KVXPolyFastMeshImpl(KVXIPolyMesh& iMesh, KVXPolyFastMeshVoxelTree* iTree, double iTolerance,
                                         KVXResult iBoxStatus, const KVXMathBox& iBox)
    : _mesh(&iMesh), _tree(iTree), _tolerance(iTolerance), _box(iBox), _boxStatus(iBoxStatus) {
  _mesh->AddRef();
  _hasBox = _boxStatus >= 0 && !_box.IsEmpty();
  if (_hasBox) {
    _derivedTolerance = _box.GetDiagonal().Norm() * KVXGetDefaultTolerance().EpsilonForRelativeTest();
    _boxDiagonal = KVXPolyRobustDistance(_box.GetMin(), _box.GetMax());
  }
}

KVXPolyFastMeshImpl::~KVXPolyFastMeshImpl() {
  _mesh->Release();
  delete _tree;
}

KVXResult KVXPolyFastMeshImpl::GetDerivedTolerance(double& oTolerance) const {
  if (_boxStatus < 0) return KVX_E_FAIL;
  oTolerance = _derivedTolerance;
  return KVX_S_OK;
}

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KVX_FAST_MESH_WIDE_CAST 1
// Whether casts take CastSegmentWide: on a processor with AVX2, unless turned
// off (KVXPolyFastMeshImpl::SetWideCast). Both in one byte, read by each cast
// in one load: kRead once the processor was asked (on the first cast), kAVX2
// its answer, kOff the switch. Constant-initialised, so that a cast made by
// another static initialiser reads it too.
constexpr unsigned char kRead = 1, kAVX2 = 2, kOff = 4;
std::atomic<unsigned char> gWideCast{0};
__attribute__((noinline, cold)) unsigned char ReadWideCast() {
  const unsigned char has = KVXProcessorHasAVX2() ? kAVX2 : 0;
  return static_cast<unsigned char>(gWideCast.fetch_or(kRead | has, std::memory_order_relaxed) | kRead | has);
}
bool WideCast() {
  unsigned char mode = gWideCast.load(std::memory_order_relaxed);
  if (!(mode & kRead)) [[unlikely]]
    mode = ReadWideCast();
  return (mode & (kAVX2 | kOff)) == kAVX2;
}
#endif

}  // namespace

bool KVXPolyFastMeshImpl::SetWideCast(bool iOn) {
#if defined(KVX_FAST_MESH_WIDE_CAST)
  const unsigned char before = iOn ? gWideCast.fetch_and(static_cast<unsigned char>(~kOff), std::memory_order_relaxed)
                                   : gWideCast.fetch_or(kOff, std::memory_order_relaxed);
  return !(before & kOff);
#else
  (void)iOn;
  return false;
#endif
}

KVXResult KVXPolyFastMeshImpl::CastSegment(const KVXMathPoint& iOrigin, const KVXMathVector& iDirection,
                                           double iTolerance, bool iStopOnTriangle,
                                           KVXListValKVXPolyRayTriangleIntersectionResult& oHits,
                                           bool& ioOnTriangle) const {
#if defined(KVX_FAST_MESH_WIDE_CAST)
  if (WideCast()) return CastSegmentWide(iOrigin, iDirection, iTolerance, iStopOnTriangle, oHits, ioOnTriangle);
#endif
  return CastSegmentOn<false>(iOrigin, iDirection, iTolerance, iStopOnTriangle, oHits, ioOnTriangle);
}

#if defined(KVX_FAST_MESH_WIDE_CAST)
// CastSegmentOn compiled into it (flatten) in AVX2's encodings (three
// operands, unaligned memory operands). The target adds no FMA, so no
// product and sum are contracted: every value keeps the bits of
// CastSegmentOn<false>.
KVXResult KVXPolyFastMeshImpl::CastSegmentWide(const KVXMathPoint& iOrigin, const KVXMathVector& iDirection,
                                               double iTolerance, bool iStopOnTriangle,
                                               KVXListValKVXPolyRayTriangleIntersectionResult& oHits,
                                               bool& ioOnTriangle) const {
  return CastSegmentOn<true>(iOrigin, iDirection, iTolerance, iStopOnTriangle, oHits, ioOnTriangle);
}
#endif

namespace {

// A prefetch of iFrom + iOffset, or of iLast when that is before it. GCC
// drops a __builtin_prefetch of such a clamped address altogether (the
// leaf's four went with it), so on x86 the instruction is written out.
__attribute__((always_inline)) inline void PrefetchClamped(const char* iFrom, std::size_t iOffset,
                                                           const char* iLast) {
  const std::uintptr_t at = std::min(reinterpret_cast<std::uintptr_t>(iFrom) + iOffset,
                                     reinterpret_cast<std::uintptr_t>(iLast));
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __asm__ volatile("prefetcht0 (%0)" : : "r"(at));
#else
  __builtin_prefetch(reinterpret_cast<const void*>(at));
#endif
}

}  // namespace

template <bool kWide>
KVXResult KVXPolyFastMeshImpl::CastSegmentOn(
    const KVXMathPoint& iOrigin, const KVXMathVector& iDirection, double iTolerance, bool iStopOnTriangle,
    KVXListValKVXPolyRayTriangleIntersectionResult& oHits, bool& ioOnTriangle) const {
  // A ray is a segment long enough to leave the mesh's box: KVXMathInfinite,
  // or more for a mesh larger than that.
  double length = KVXMathInfinite;
  const double unit = iDirection.Norm();
  if (_hasBox && unit > 0.0) {
    // The distance to the box's corner is at most the sum of the coordinate
    // differences: a ray well short of KVXMathInfinite keeps it without the
    // root and the division (a factor 2 to spare for their roundings; not
    // taken for NaN or infinite values).
    const KVXMathPoint& corner = _box.GetMin();
    const double sum = std::fabs(iOrigin.GetX() - corner.GetX()) + std::fabs(iOrigin.GetY() - corner.GetY()) +
                       std::fabs(iOrigin.GetZ() - corner.GetZ());
    if (!(4.0 * (sum + _boxDiagonal) <= KVXMathInfinite * unit)) {
      const double reach = (KVXPolyRobustDistance(iOrigin, corner) + _boxDiagonal) / unit;
      if (std::isfinite(reach) && 2.0 * reach > length) length = 2.0 * reach;
    }
  }
  const KVXPolyVoxelHybridTree::Segment segment(iOrigin, iDirection, length);
  KVXResult status = KVX_S_FALSE;

  // A hit of triangle iTriangle with vertices iV: appended; false ends the cast.
  auto onHit = [&](int iTriangle, const int iV[3], const KVXPolyRayTriangleIntersector::Result& iRes,
                   bool iOn) {
    Record rec(iV[0], iV[1], iV[2]);
    rec.triangle = iTriangle;
    rec.parameter = iRes.parameter;
    rec.weights[0] = iRes.weights[0];
    rec.weights[1] = iRes.weights[1];
    rec.weights[2] = iRes.weights[2];
    if (oHits.Append(rec) < 0) {
      status = KVX_E_OUTOFMEMORY;
      return false;
    }
    if (iOn) ioOnTriangle = true;
    return !(iStopOnTriangle && ioOnTriangle);
  };

  if (_tree) {
    // A triangle's corners and, on a hit, its ids from one record.
    const KVXPolyFastMeshVoxelTree::Triangle* triangles = _tree->GetTriangles();
    const double* o = segment.GetOriginCoords();
    const double* d = segment.GetDirectionCoords();
    const KVXPolyFastMeshRayPairFilter filter(o, d, iTolerance);
    // The filter's ray values stay in its own memory, read from there by
    // each pair: split into separate values, they were copied to other stack
    // slots on every leaf.
#if defined(__GNUC__)
    __asm__("" : : "r"(&filter));
#endif
    // The walk reaches no leaf for a zero direction: the triangle test runs
    // without the segment's check of it, compiled into this loop (flatten),
    // itself compiled into the walk (always_inline). The pair filter refuses
    // most triangles two at a time; the test runs on the others, in slot
    // order (an odd last one is paired with itself), going on from what the
    // filter worked out. Given a next leaf as well (iNextCount > 0), the
    // same for it after the first. One closure serves both, so that the
    // walk's ray values stay where they were.
    auto visit = [&](int iFirst, int iCount, int iNext = 0, int iNextCount = 0)
        __attribute__((always_inline, flatten)) {
      // The test on the lanes of iPair that iMay leaves open, the pair's
      // triangles at slots iSlot (lane 0) and iSlot + 1, in lane order; false
      // ends the cast.
      auto finish = [&](const KVXPolyFastMeshRayPairFilter::Pair& iPair, unsigned iMay, int iSlot)
          __attribute__((always_inline)) {
        for (; iMay != 0; iMay &= iMay - 1) {
          const int lane = std::countr_zero(iMay);
          const int slot = iSlot + lane;
          KVXPolyRayTriangleIntersector::Result res;
          bool on = false;
          if (filter.Intersect(iPair, lane, triangles[slot].corners, o, d, length, iTolerance, res.parameter,
                               res.weights, on) &&
              !onHit(triangles[slot].triangle, triangles[slot].vertices, res, on))
            return false;
        }
        return true;
      };
      // Two leaves of two triangles (most of the leaves still waiting when
      // the walk ends) through the filter at once, on the four lanes of the
      // 256-bit registers: the same values in each lane.
      if (kWide && iCount == 2 && iNextCount == 2) {
        KVXPolyFastMeshRayPairFilter::Pair first, next;
        filter.Run(triangles[iFirst].corners, triangles[iFirst + 1].corners, triangles[iNext].corners,
                   triangles[iNext + 1].corners, first, next);
        return finish(first, first.may, iFirst) && finish(next, next.may, iNext);
      }
      for (int leaf = 0; leaf < 2; ++leaf) {
        const int from = leaf == 0 ? iFirst : iNext;
        const int end = from + (leaf == 0 ? iCount : iNextCount);
        for (int s = from; s < end; s += 2) {
          const int second = s + 1 < end ? s + 1 : s;
          KVXPolyFastMeshRayPairFilter::Pair pair;
          filter.Run(triangles[s].corners, triangles[second].corners, pair);
          if (!finish(pair, second == s ? pair.may & 1u : pair.may, s)) return false;
        }
      }
      return true;
    };
    // The lines of a leaf of one or two records, no more and with no loop:
    // its first two (a record is longer than a line), the third from its
    // start clamped to its last byte, and the one of its last byte. The rare
    // larger leaf (elements sharing a centroid) has those four loaded ahead.
    auto prefetch = [&](int iFirst, int iCount) {
      static_assert(sizeof(KVXPolyFastMeshVoxelTree::Triangle) > 64);
      const char* from = reinterpret_cast<const char*>(triangles + iFirst);
      const char* last = reinterpret_cast<const char*>(triangles + iFirst + iCount) - 1;
      __builtin_prefetch(from);
      __builtin_prefetch(from + 64);
      PrefetchClamped(from, 128, last);
      __builtin_prefetch(last);
    };
    if constexpr (kWide)
      _tree->VisitSegmentLeaves(_tree->GetWalkNodes(), segment, iTolerance, visit, prefetch, visit);
    else
      _tree->VisitSegmentLeaves(_tree->GetWalkNodes(), segment, iTolerance, visit, prefetch);
  } else {
    KVXIPolyMeshTriangleIterator* it = _mesh->GetTriangleIterator();
    if (!it) return KVX_E_OUTOFMEMORY;
    KVXIPolySurfaceVertexPositionConstLayer* layer = _mesh->GetVertexPositionConstLayer();
    if (!layer) {
      it->Release();
      return KVX_E_OUTOFMEMORY;
    }
    status = KVX_S_OK;
    for (it->Begin(); !it->End() && status >= 0; ++*it) {
      const int t = it->Get();
      int v[3] = {0, 0, 0};
      KVXMathPoint p[3];
      status = _mesh->GetTriangle(t, v);
      for (int k = 0; k < 3 && status >= 0; ++k) {
        const KVXResult r = layer->Get(v[k], p[k]);
        if (r < 0) status = r;
      }
      if (status < 0) break;
      KVXPolyRayTriangleIntersector::Result res;
      bool on = false;
      if (segment.IsIntersectingWithTriangle(p[0], p[1], p[2], iTolerance, res, on) && !onHit(t, v, res, on))
        break;
    }
    layer->Release();
    it->Release();
  }
  if (status < 0) return status;
  return oHits.Size() > 0 ? KVX_S_OK : KVX_S_FALSE;
}

KVXResult KVXPolyFastMeshImpl::IntersectRay(const KVXMathPoint& iOrigin, const KVXMathDirection& iDirection,
                                            KVXListValKVXPolyRayTriangleIntersectionResult& oHits) const {
  return KVXPolyGuardedRun("KVXIPolyFastMesh::IntersectRay", [&]() -> KVXResult {
    const double dd = iDirection.SquareNorm();
    if (!(dd > 0.0) || !std::isfinite(dd)) return KVX_E_INVALIDARG;
    double tol = _tolerance;
    if (!(tol > 0.0)) {
      // GetDerivedTolerance, read in place.
      if (_boxStatus < 0) return KVX_E_FAIL;
      tol = _derivedTolerance;
    }
    bool onTriangle = false;
    const KVXResult r = CastSegment(iOrigin, iDirection, tol, false, oHits, onTriangle);
    // A list of fewer than two records is sorted already. The sort keeps its
    // comparison per thread, so rays cast on many threads take no lock.
    if (r >= 0 && oHits.Size() > 1) oHits.QuickSort(CompareHits);
    return r;
  });
}
