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
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXMathBox.h"
#include "KVXMathPoint.h"
#include "KVXPolyPointMeshDistance.h"
#include "KVXResult.h"

class KVXPolySPOctreeNode;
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
  // The sphere's growth per search step: 1/256 of the octree cube's edge.
  double GetStep() const { return _step; }

  // Resets the result's triangle, distance and location (not the weights),
  // then fills it with the closest triangle, its squared distance, the
  // location code and the weights, measured with iDistance's two tolerances.
  // 0 when a triangle was found; 1 when the octree holds no triangle;
  // KVX_E_FAIL when there is no octree; KVX_E_INVALIDARG for a query point
  // with a non-finite coordinate; otherwise the point-triangle distance's
  // failure, the result keeping the best triangle found before.
  long Run(const KVXPolyPointMeshDistance& iDistance, const KVXMathPoint& iPoint,
           KVXPolyPointMeshDistance::Result& oResult) const;

 protected:
  // Stores the mesh, the octree (owned; may be null) and the step, and keeps
  // the mesh's geometry for the queries.
  KVXPolyPointMeshDistanceAccelerator(const KVXIPolyMesh& iMesh, KVXPolySPOctreePartition* iPartition, double iStep);

  struct Search;
  // One search step below a node of the octree over iNodeBox: measures the
  // triangles of every cell within the search bound, nearest cells first,
  // shrinking the bound to the best distance found. 0, or the first failure.
  long RunOnTriangles(Search& ioSearch, const KVXPolySPOctreeNode& iNode, const double iNodeBox[3][2]) const;

  // True when the eight corners of the box lie strictly inside the sphere.
  bool BoxInSphereP(const KVXMathBox& iBox, const KVXMathPoint& iCenter, double iSquaredRadius) const;

 private:
  long RunSearch(const KVXPolyPointMeshDistance& iDistance, const KVXMathPoint& iPoint,
                 KVXPolyPointMeshDistance::Result& oResult) const;

  const KVXIPolyMesh* _mesh;
  KVXPolySPOctreePartition* _partition;
  double _step;
  // The mesh as it was built: three vertices per triangle (index 3 t), 0 for
  // a number that is no triangle, and the vertex positions by index.
  std::vector<int> _corners;
  std::vector<KVXMathPoint> _positions;
  bool _geometryKept;
};
