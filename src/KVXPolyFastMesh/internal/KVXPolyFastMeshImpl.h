#pragma once
// The fast mesh behind KVXIPolyFastMesh (see its header for the contract).
// Not for hosts: the library's own modules and tests reach the ray cast and
// the one-ray classification through it.
#include "KVXIPolyFastMesh.h"
#include "KVXListOfInt.h"
#include "KVXMathBox.h"
#include "KVXMutex.h"
#include "KVXRawCollPV.h"

class KVXPolyFastMeshVoxelTree;

// Made when the library is loaded, destroyed when it is unloaded. The sort of
// IntersectRay's hit list does not take it: that sort's comparison is kept per
// thread, and a process-wide lock there would serialise rays cast on many
// threads.
extern KVXMutex KVXPolyFastMeshSortMutex;

class KVXPolyFastMeshImpl final : public KVXIPolyFastMesh {
 public:
  // Takes a reference on iMesh and ownership of iTree (may be null);
  // iBoxStatus and iBox: what the mesh's GetBoundingBox answered.
  KVXPolyFastMeshImpl(KVXIPolyMesh& iMesh, KVXPolyFastMeshVoxelTree* iTree, double iTolerance,
                      KVXResult iBoxStatus, const KVXMathBox& iBox);
  ~KVXPolyFastMeshImpl() override;
  KVXPolyFastMeshImpl(const KVXPolyFastMeshImpl&) = delete;
  KVXPolyFastMeshImpl& operator=(const KVXPolyFastMeshImpl&) = delete;

  KVXResult IntersectRay(const KVXMathPoint& iOrigin, const KVXMathDirection& iDirection,
                         KVXListValKVXPolyRayTriangleIntersectionResult& oHits) const override;
  KVXResult ClassifyPoint(const KVXMathPoint& iPoint, int& oPosition) const override;
  KVXResult ClassifyMesh(const KVXIPolyFastMesh& iOther, bool& oOtherInsideThis,
                         bool& oThisInsideOther) const override;

  const KVXIPolyMesh& GetMesh() const { return *_mesh; }
  const KVXPolyFastMeshVoxelTree* GetVoxelTree() const { return _tree; }
  double GetTolerance() const { return _tolerance; }

  // The diagonal of the mesh's box (read when the object was made) times the
  // default tolerance's relative epsilon; 0 for a mesh without vertices.
  // KVX_E_FAIL when the box could not be read.
  KVXResult GetDerivedTolerance(double& oTolerance) const;

  // Appends to oHits (unsorted) the hits of the half-line from iOrigin along
  // iDirection within iTolerance, each triangle once. ioOnTriangle becomes
  // true when the origin lies on a hit triangle; with iStopOnTriangle the cast
  // ends at the first such triangle. 0 when oHits holds a hit afterwards, 1
  // when it is empty; negative on failure (a mesh read, KVX_E_OUTOFMEMORY when
  // no candidate iterator, position layer or record can be had).
  KVXResult CastSegment(const KVXMathPoint& iOrigin, const KVXMathVector& iDirection, double iTolerance,
                        bool iStopOnTriangle, KVXListValKVXPolyRayTriangleIntersectionResult& oHits,
                        bool& ioOnTriangle) const;

  // Whether casts (CastSegment) run their AVX2 build on a processor that has
  // it (the default; the answers are the same either way). For tests that
  // compare the two. Returns the previous setting.
  static bool SetWideCast(bool iOn);

  // Position code of iPoint from the one ray along iDirection (unit length):
  // 2 when the point lies on a hit triangle, 3 without hit, 1 with one hit;
  // otherwise the parity of the crossed groups of hit triangles. 0 on failure.
  int ClassifyPointByRay(const KVXMathPoint& iPoint, const KVXMathVector& iDirection, double iTolerance) const;

  // Position code of iPoint with the derived tolerance and the ray pointing
  // away from the centre of the mesh's box (+z from the centre itself).
  int ClassifyPointInMesh(const KVXMathPoint& iPoint) const;

 private:
  struct Line {
    KVXMathPoint point;
    KVXMathVector direction;  // unit length
  };
  // A bar of a group's border, oriented as in the triangle that holds it.
  struct BorderBar {
    int start = 0;
    int end = 0;
    int triangle = 0;
    const KVXIPolyMesh* mesh = nullptr;
    bool operator==(const BorderBar& o) const {
      return start == o.start && end == o.end && triangle == o.triangle && mesh == o.mesh;
    }
  };

  // CastSegment's work. CastSegment runs CastSegmentOn<false>, or on x86
  // with AVX2 hands the cast to CastSegmentWide, into which
  // CastSegmentOn<true> is compiled for that instruction set (no FMA: every
  // value keeps its bits). The two instances' walks are of two types (their
  // visitors' types differ), so each is compiled into its own instance.
  template <bool kWide>
  KVXResult CastSegmentOn(const KVXMathPoint& iOrigin, const KVXMathVector& iDirection, double iTolerance,
                          bool iStopOnTriangle, KVXListValKVXPolyRayTriangleIntersectionResult& oHits,
                          bool& ioOnTriangle) const;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __attribute__((target("avx2"), noinline, flatten)) KVXResult CastSegmentWide(
      const KVXMathPoint& iOrigin, const KVXMathVector& iDirection, double iTolerance, bool iStopOnTriangle,
      KVXListValKVXPolyRayTriangleIntersectionResult& oHits, bool& ioOnTriangle) const;
#endif

  // Groups (KVXListOfInt*, owned by the caller) of hit triangles joined by bars.
  KVXResult GroupHitTriangles(const KVXListValKVXPolyRayTriangleIntersectionResult& iHits,
                              KVXRawCollPV& oGroups) const;
  KVXResult IsGroupCrossed(const KVXListOfInt& iGroup, const Line& iLine, double iTolerance, bool& oCrossed) const;
  KVXResult FindFirstBorderBar(const KVXListOfInt& iGroup, BorderBar& oBar) const;
  KVXResult FindNextBorderBar(const BorderBar& iBar, const KVXListOfInt& iGroup, BorderBar& oNext) const;
  KVXResult GetBarWindingAngle(const BorderBar& iBar, const Line& iLine, double iTolerance, double& oAngle) const;
  // The triangle across the bar (iA, iB) from iTriangle; KVX_E_FAIL unless the
  // bar has exactly two triangles, iTriangle one of them.
  KVXResult GetOtherBarTriangle(int iA, int iB, int iTriangle, int& oOther) const;
  // Code c of the two-pass classification of iB's vertices against iA, then
  // iA's against iB: 0 failure, 1 all met on the other, 2 A inside B, 3 B
  // inside A, 4 B not inside A.
  static int ClassifyMeshVertices(const KVXPolyFastMeshImpl& iA, const KVXPolyFastMeshImpl& iB);

  KVXIPolyMesh* _mesh;
  KVXPolyFastMeshVoxelTree* _tree;
  double _tolerance;
  // The mesh's box, read once: the object does not follow edits, and reading
  // the box costs a pass over the vertices.
  KVXMathBox _box;
  KVXResult _boxStatus;
  // The box was read and is not empty.
  bool _hasBox = false;
  double _derivedTolerance = 0.0;
  // KVXPolyRobustDistance between the box's corners (0 for an empty box),
  // which every cast adds to its origin's distance to set its length.
  double _boxDiagonal = 0.0;
};
