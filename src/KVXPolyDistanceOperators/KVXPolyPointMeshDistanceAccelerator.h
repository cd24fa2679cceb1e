#pragma once
// Finds the closest triangle of a mesh to a query point without testing every
// triangle: the mesh's triangles are sorted into an octree once
// (KVXPolySPOctreePartition, at most 8 levels), and each query grows a sphere
// around the point, measuring only the triangles of cells the sphere reaches
// with the same point-triangle distance as the brute-force run. The answer is
// the brute force's: the same squared distance (of equally close triangles
// another one may be reported).
//
// The accelerator reads the mesh as it was when it was built (it keeps the
// triangles' corners and the vertex positions): the mesh must outlive it and
// must not change while it answers queries. Run is const and keeps its working
// state on the stack or in per-thread scratch, so one accelerator may serve
// several threads at once.
#include <cstdint>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXMathBox.h"
#include "KVXMathPoint.h"
#include "KVXPolyPointMeshDistance.h"
#include "KVXResult.h"

class KVXPolySPOctreePartition;

class KVXPolyPointMeshDistanceAccelerator {
 public:
  // Builds the octree over every triangle of the mesh (the iterator is not
  // used). Null when the mesh's bounding box cannot be read or memory runs
  // out. When the octree cannot be built (a mesh without vertices, too small,
  // or with non-finite positions) the accelerator exists and Run fails. The
  // caller deletes it.
  static KVXPolyPointMeshDistanceAccelerator* New(const KVXIPolyMesh& iMesh, KVXIPolyMeshTriangleIterator& iIterator);
  // Deletes the octree.
  virtual ~KVXPolyPointMeshDistanceAccelerator();
  KVXPolyPointMeshDistanceAccelerator(const KVXPolyPointMeshDistanceAccelerator&) = delete;
  KVXPolyPointMeshDistanceAccelerator& operator=(const KVXPolyPointMeshDistanceAccelerator&) = delete;

  const KVXIPolyMesh& GetMesh() const { return *_mesh; }
  // The octree, null when none could be made.
  const KVXPolySPOctreePartition* GetPartition() const { return _partition; }
  // The first search sphere reaches this far past the octree's cube: 1/256
  // of the cube's edge.
  double GetStep() const { return _step; }

  // Resets the result's triangle, distance and location (not the weights),
  // then fills it with the closest triangle, its squared distance, the
  // location code and the weights, measured with iDistance's two tolerances.
  // 0 when a triangle was found (1 when the octree holds none of the mesh's
  // triangles); KVX_E_OUTOFMEMORY for a mesh that had no triangle (with or
  // without vertices), as the search ends there without a triangle array;
  // KVX_E_FAIL when there is no octree (a mesh too small or with non-finite
  // positions); KVX_E_INVALIDARG for a query point with a non-finite
  // coordinate; otherwise the point-triangle distance's failure, the result
  // keeping the best triangle found before.
  KVXResult Run(const KVXPolyPointMeshDistance& iDistance, const KVXMathPoint& iPoint,
                KVXPolyPointMeshDistance::Result& oResult) const;

 protected:
  // Stores the mesh, the octree (owned; may be null) and the step, and keeps
  // the mesh's geometry for the queries.
  KVXPolyPointMeshDistanceAccelerator(const KVXIPolyMesh& iMesh, KVXPolySPOctreePartition* iPartition, double iStep);

  struct Search;
  // One walk of the octree below node iNode (of the compact copy) over
  // iNodeBox: measures the triangles of every cell within the search bound,
  // nearest cells first, shrinking the bound to the best distance found. 0, or
  // the first failure.
  KVXResult RunOnTriangles(Search& ioSearch, std::uint32_t iNode, const double iNodeBox[3][2]) const;
  // Measures the triangles of leaf iLeaf (of the compact copy) within the bound.
  KVXResult MeasureLeaf(Search& ioSearch, std::uint32_t iLeaf) const;

  // True when the eight corners of the box lie strictly inside the sphere.
  bool BoxInSphereP(const KVXMathBox& iBox, const KVXMathPoint& iCenter, double iSquaredRadius) const;

 private:
  KVXResult RunSearch(const KVXPolyPointMeshDistance& iDistance, const KVXMathPoint& iPoint,
                      KVXPolyPointMeshDistance::Result& oResult) const;

  const KVXIPolyMesh* _mesh;
  KVXPolySPOctreePartition* _partition;
  double _step;
  // A compact copy of the octree laid out for the queries, built with the
  // accelerator. A node's child is 0 when empty, kLeafBit | leaf for a leaf,
  // else the index of a node (the root is node 0). Leaf l lists the entries
  // _leafBegin[l] to _leafBegin[l + 1] - 1, each a slot; slots number the
  // triangles in the order the octree's leaves first list them, so that the
  // corners of a leaf's triangles lie together: slot s is triangle
  // _slotTriangle[s] with corners _corners[3 s] to _corners[3 s + 2], in
  // GetTriangle order, as the mesh had them.
  struct Node {
    std::uint32_t child[8];
  };
  static constexpr std::uint32_t kLeafBit = 0x80000000u;
  bool CopyOctree();
  std::vector<Node> _nodes;
  std::vector<std::uint32_t> _leafBegin;
  std::vector<std::uint32_t> _entries;
  std::vector<int> _slotTriangle;
  std::vector<KVXMathPoint> _corners;
  bool _geometryKept;
  // The mesh had no triangle when the accelerator was made.
  bool _withoutTriangles;
};
