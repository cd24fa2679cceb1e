#pragma once
// Whether a point lies inside, outside or on a closed triangle mesh, decided
// with exact predicates.
//
// The test counts the triangles that the ray from the point towards +z
// crosses; a ray through a bar or a vertex shared by several triangles counts
// it once, so a point inside a closed, consistently oriented mesh sees an odd
// number of crossings. A point on a triangle answers at once.
//
// Answers of IsInside: 1 inside, -1 outside, 0 on the surface; 0 also without
// a mesh or a triangle iterator, -1 for an empty set of triangles. Vertex
// positions come from the mesh's position layer after SetMesh, otherwise from
// the gridded positions given to the constructor; a triangle whose positions
// cannot be read is left out. Exactness needs the positions to be what the
// arithmetic decides exactly (any finite doubles of moderate size). The mesh
// is read, never changed, and not owned.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "KVXBVHNodeConst.h"
#include "KVXIPolySurfaceIterators.h"
#include "KVXIPolySurfaceLayers.h"
#include "KVXMathPoint.h"
#include "KVXPolyAnalyzeOper.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyGriddedPositions.h"
#include "KVXRawCollint.h"

class KVXPolyPointInPolyhedronOper : public KVXPolyAnalyzeOper {
 public:
  // The mesh with positions on a grid; the arithmetic is the positions' own.
  // Both are not owned and must outlive the tests.
  KVXPolyPointInPolyhedronOper(const KVXIPolyMesh& iMesh, KVXPolyGriddedPositionsConst& iPositions);
  // No mesh and no positions yet (see SetMesh); the arithmetic is not owned.
  explicit KVXPolyPointInPolyhedronOper(const KVXPolyExactArithmetic& iArithmetic);
  ~KVXPolyPointInPolyhedronOper() override;
  // A copy holds its own reference on the position layer.
  KVXPolyPointInPolyhedronOper(const KVXPolyPointInPolyhedronOper& iOther);
  KVXPolyPointInPolyhedronOper& operator=(const KVXPolyPointInPolyhedronOper& iOther);

  using KVXPolyAnalyzeOper::Run;

  // Releases the position layer held, forgets the gridded positions and takes
  // the mesh; for a mesh, takes its read-only position layer (one reference,
  // held until the next SetMesh or the destruction).
  void SetMesh(const KVXIPolyMesh* iMesh);

  // Over every triangle of the mesh (its triangle iterator).
  int IsInside(const KVXMathPoint& iPoint) const;
  // Over the listed triangles; indices that are no triangles are skipped.
  int IsInside(const KVXMathPoint& iPoint, const KVXRawCollint& iTriangles) const;
  // Over the triangles of an iteration of the mesh (walked from Begin).
  int IsInside(const KVXMathPoint& iPoint, KVXIPolyMeshTriangleIterator& iTriangles) const;
  // Over the triangles carried by the leaves of a bounding-volume hierarchy
  // whose volumes the vertical ray meets. The leaves' surfaces must be views
  // of this operator's mesh: their triangle indices are read from it.
  //
  // Once walks that read the tree itself have cost about what a copy of it
  // costs to make (a number of walks that grows with the mesh's triangles),
  // the next walk from a node makes a query copy of the tree below it: the
  // volumes of the nodes side by side in depth-first order, and the corners
  // of the leaves' triangles in leaf order. Later walks from that node read
  // the copy while the tree keeps its revision (after any edit of the tree,
  // walks count again towards a new copy), so the mesh's triangles and
  // positions must not change while the operator is used with a hierarchy;
  // SetMesh forgets every copy. Copies are kept for a few nodes at most,
  // until SetMesh, assignment or destruction (also for trees destroyed
  // meanwhile); walks from further nodes read the tree itself. Safe from
  // concurrent callers.
  int IsInside(const KVXMathPoint& iPoint, const KVXBVHNodeConst& iRoot) const;
  // Whether walks from iRoot read a query copy now (for diagnostics).
  bool IsWalkingCopyOf(const KVXBVHNodeConst& iRoot) const { return FindQueryTree(iRoot) != nullptr; }

 private:
  class CornerReader;
  class QueryTree;
  enum class Crossing { kMissed, kCrossed, kOnSurface };

  KVXResult GetVertexPosition(int iVertex, KVXMathPoint& oPosition) const;
  // What the vertical ray from iPoint does with one triangle of the mesh; a
  // triangle that cannot be read is missed.
  Crossing TestTriangle(const CornerReader& iCorners, int iTriangle, const KVXMathPoint& iPoint) const;
  // The same for a triangle of the given corners.
  Crossing TestCorners(const KVXMathPoint iCorner[3], const KVXMathPoint& iPoint) const;
  bool IsPointInTriangle(const KVXMathPoint& iPoint, const KVXMathPoint& iA, const KVXMathPoint& iB,
                         const KVXMathPoint& iC) const;
  template <class OnTriangle>
  void DescendBVH(const KVXBVHNodeConst& iRoot, const KVXMathPoint& iPoint, OnTriangle&& iOnTriangle) const;
  // The query copy of the tree below iRoot at its revision, or null.
  const QueryTree* FindQueryTree(const KVXBVHNodeConst& iRoot) const;
  // The same, made now when the walks without a copy have cost enough and a
  // slot is free (or holds an older copy of iRoot); null otherwise, and when
  // the copy cannot be made (out of memory, too large).
  const QueryTree* GetQueryTree(const KVXBVHNodeConst& iRoot) const;
  int IsInside(const KVXMathPoint& iPoint, const QueryTree& iTree) const;
  void ForgetQueryTrees();

  const KVXPolyExactArithmetic* _arithmetic;
  KVXIPolySurfaceVertexPositionConstLayer* _positionLayer;
  KVXPolyGriddedPositionsConst* _griddedPositions;
  // Query copies of hierarchies, slots filled from the front. A slot is
  // given to one node for good; its copy is replaced only by a copy of the
  // same node at a later revision (no walk reads the older one then: the
  // tree changed, so no walk of it was under way). A reader matches the node
  // and the revision before it reads the copy, which is published first.
  struct QuerySlot {
    std::atomic<const KVXBVHNodeConst*> node{nullptr};
    std::atomic<std::uint64_t> revision{0};
    std::atomic<const QueryTree*> tree{nullptr};
  };
  static constexpr int kNbQuerySlots = 4;
  mutable std::array<QuerySlot, kNbQuerySlots> _querySlots;
  // Walks made without a copy since the last copy was made, and the walks
  // that make one worth it (0 until counted).
  mutable std::atomic<long> _walksWithoutCopy{0};
  mutable std::atomic<long> _walksForCopy{0};
  mutable std::mutex _querySlotsMutex;
};
