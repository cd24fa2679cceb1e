#pragma once
// Finds the closest triangle of a mesh to a query point without testing every
// triangle. The accelerator owns an octree of the mesh's triangles
// (KVXPolySPOctreePartition, at most 8 levels, over the cube of the mesh's
// box) and answers the queries over a bounding-box hierarchy of the same
// triangles (KVXPolyClosestTriangleTree): each query measures, nearest boxes
// first, only the triangles whose boxes lie within the best distance found,
// with the same point-triangle distance as the brute-force run. The answer is
// the brute force's over the mesh's triangles in ascending order: the same
// squared distance, and of equally close triangles the lowest numbered.
//
// The octree's cube is made with the accelerator; its tree is sorted only
// when GetPartition first asks for it, as the queries do not walk it.
//
// The accelerator reads the mesh as it was when it was built (it keeps the
// triangles' corners): the mesh must outlive it and must not change while it
// answers queries. Run is const and keeps its working state on the stack, so
// one accelerator may serve several threads at once.
#include <memory>
#include <mutex>

#include "KVXIPolyMesh.h"
#include "KVXMathBox.h"
#include "KVXMathPoint.h"
#include "KVXPolyPointMeshDistance.h"
#include "KVXResult.h"

class KVXPolyClosestTriangleTree;
class KVXPolySPOctreePartition;

class KVXPolyPointMeshDistanceAccelerator {
 public:
  // Makes the octree's cube and the query tree over every triangle of the
  // mesh (the iterator is not used). Null when the mesh's bounding box cannot
  // be read or memory runs out. When the octree cannot be made (a mesh
  // without vertices, too small, or with non-finite positions) the
  // accelerator exists and Run fails. The caller deletes it.
  static KVXPolyPointMeshDistanceAccelerator* New(const KVXIPolyMesh& iMesh, KVXIPolyMeshTriangleIterator& iIterator);
  // Deletes the octree.
  virtual ~KVXPolyPointMeshDistanceAccelerator();
  KVXPolyPointMeshDistanceAccelerator(const KVXPolyPointMeshDistanceAccelerator&) = delete;
  KVXPolyPointMeshDistanceAccelerator& operator=(const KVXPolyPointMeshDistanceAccelerator&) = delete;

  const KVXIPolyMesh& GetMesh() const { return *_mesh; }
  // The octree, null when none could be made; its tree is sorted on the first
  // call (safe from several threads at once).
  const KVXPolySPOctreePartition* GetPartition() const;
  // The first search sphere reaches this far past the octree's cube: 1/256
  // of the cube's edge.
  double GetStep() const { return _step; }

  // Resets the result's triangle, distance and location (not the weights),
  // then fills it with the closest triangle, its squared distance, the
  // location code and the weights, measured with iDistance's two tolerances.
  // 0 when a triangle was found (1 when no triangle of the mesh could be
  // read); KVX_E_OUTOFMEMORY for a mesh that had no triangle (with or without
  // vertices), as the search ends there without a triangle array; KVX_E_FAIL
  // when there is no octree (a mesh too small or with non-finite positions); KVX_E_INVALIDARG for a query point with a
  // non-finite coordinate; otherwise the point-triangle distance's failure, the result keeping the best triangle found
  // before.
  KVXResult Run(const KVXPolyPointMeshDistance& iDistance, const KVXMathPoint& iPoint,
                KVXPolyPointMeshDistance::Result& oResult) const;

 protected:
  // Stores the mesh, the octree (owned; may be null) and the step, and builds
  // the query tree when the octree has a cube.
  KVXPolyPointMeshDistanceAccelerator(const KVXIPolyMesh& iMesh, KVXPolySPOctreePartition* iPartition, double iStep);

  // True when the eight corners of the box lie strictly inside the sphere.
  bool BoxInSphereP(const KVXMathBox& iBox, const KVXMathPoint& iCenter, double iSquaredRadius) const;

 private:
  const KVXIPolyMesh* _mesh;
  KVXPolySPOctreePartition* _partition;
  double _step;
  mutable std::once_flag _partitionSorted;
  // The triangles as the queries walk them, made with the accelerator.
  std::unique_ptr<KVXPolyClosestTriangleTree> _tree;
  // The tree's build: 0 with triangles, 1 without, negative when it failed
  // (KVX_E_FAIL when the octree has no cube).
  KVXResult _treeStatus;
  // The mesh had no triangle when the accelerator was made.
  bool _withoutTriangles;
};
