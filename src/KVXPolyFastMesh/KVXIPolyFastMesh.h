#pragma once
// A triangle mesh wrapped for fast ray casting and containment tests.
//
// Made by New over a mesh, which it holds by a reference; the caller deletes
// the object. The object is fixed once made: it does not follow later edits of
// the mesh, which must stay unchanged while the object is used. Queries only
// read the object and its mesh and may run on several threads at once.
//
// Tolerance: the one given to New when it is greater than 0; otherwise each
// query derives it from the mesh: the diagonal of the mesh's bounding box
// (as it was when the object was made) times the default tolerance's
// EpsilonForRelativeTest. ClassifyPoint and ClassifyMesh always use the
// derived one. A triangle is hit when the ray passes within the tolerance of
// it (see KVXPolyRayTriangleIntersector); a point within the tolerance of a
// triangle lies on the mesh.
//
// Containment (ClassifyPoint, ClassifyMesh, FindContainment) expects a closed
// mesh whose triangles are consistently oriented: every bar met while walking
// around a group of hit triangles must have exactly two triangles. A point is
// classified by the parity of the crossings of one ray cast from it away from
// the centre of the mesh's box; hit triangles joined by shared bars (a ray
// through a bar or a vertex) count once or not at all, by the winding of the
// group's border around the ray.
#include "KVXIPolyMesh.h"
#include "KVXListValKVXPolyRayTriangleIntersectionResult.h"
#include "KVXMathDirection.h"
#include "KVXMathPoint.h"
#include "KVXResult.h"

class KVXIPolyFastMesh {
 public:
  enum SpaceAcceleratorMode { UseVoxelTree = 0, NoAccelerator = 1 };
  enum Mesh1Mesh2Containment {
    ContainmentError = 0,
    Mesh1InsideMesh2 = 1,
    Mesh2InsideMesh1 = 2,
    MeshesApart = 3,    // neither lies inside the other
    MeshesCoincide = 4  // every vertex of each lies on the other
  };
  // Position codes of ClassifyPoint.
  enum PointPosition { PositionError = 0, PointInside = 1, PointOnMesh = 2, PointOutside = 3 };

  // A fast mesh over iMesh (a reference is taken). With UseVoxelTree and a
  // mesh of 32 triangles or more, a bounding-volume tree chooses the triangles
  // near each ray; with NoAccelerator, or under 32 triangles whatever the
  // mode, or when the tree's single-precision boxes cannot hold the mesh's box
  // (a coordinate of 1e37 or more, an extent of 1e-30 or less), every
  // triangle is tested. Rays reach past the mesh's box however large it is. Null for another mode on a mesh of 32
  // triangles or more, when the tree cannot be built (a triangle that cannot
  // be read, no memory) or when the object cannot be made. iTolerance: see
  // above (callers pass -1.0 for the derived one). The caller deletes it.
  static KVXIPolyFastMesh* New(KVXIPolyMesh& iMesh, SpaceAcceleratorMode iMode, double iTolerance);

  virtual ~KVXIPolyFastMesh() = default;

  // Appends the hits of the ray from iOrigin along iDirection (parameters from
  // 0 on, in units of iDirection) to oHits, which is not emptied first, and
  // sorts the whole list by parameter, increasing (hits whose parameters
  // agree to the relative tolerance keep no defined order). Each hit carries
  // its triangle, the triangle's vertices and the weights of the hit.
  // 0 when the list holds a hit afterwards, 1 when it is empty; negative on
  // failure (KVX_E_FAIL when the derived tolerance cannot be had,
  // KVX_E_OUTOFMEMORY, or a mesh read's failure), the hits found before then
  // left in the list unsorted.
  virtual KVXResult IntersectRay(const KVXMathPoint& iOrigin, const KVXMathDirection& iDirection,
                                 KVXListValKVXPolyRayTriangleIntersectionResult& oHits) const = 0;

  // oPosition: 1 inside, 2 on the mesh, 3 outside (at once, without a ray,
  // for a point outside the mesh's box grown by the tolerance), 0 when the
  // point cannot be classified (the box cannot be read, the ray meets a bar
  // without exactly two triangles, e.g. a free border, or passes within the
  // tolerance of a border vertex of a group of hit triangles).
  // Returns 0, or KVX_E_FAIL when oPosition is 0.
  virtual KVXResult ClassifyPoint(const KVXMathPoint& iPoint, int& oPosition) const = 0;

  // Judges, from their vertices, whether iOther (also made by New) lies inside
  // this mesh and whether this mesh lies inside iOther. The vertices of
  // iOther are classified against this mesh in vertex order until one lies
  // strictly inside (iOther inside this) or outside (not inside); when all lie
  // on this mesh, this mesh's vertices are classified against iOther: one
  // inside iOther makes this mesh inside iOther, one outside makes iOther
  // inside this mesh, and all on iOther makes each inside the other.
  // Returns 0, or KVX_E_FAIL when the first pass fails (both flags false).
  virtual KVXResult ClassifyMesh(const KVXIPolyFastMesh& iOther, bool& oOtherInsideThis,
                                 bool& oThisInsideOther) const = 0;

  // Combines ClassifyMesh of iMesh1 with iMesh2 and, when that decides
  // nothing, of iMesh2 with iMesh1. ContainmentError as soon as one fails.
  static Mesh1Mesh2Containment FindContainment(const KVXIPolyFastMesh& iMesh1, const KVXIPolyFastMesh& iMesh2);

  // A copy copies nothing (the interface has no data).
  KVXIPolyFastMesh(const KVXIPolyFastMesh&) = default;
  KVXIPolyFastMesh& operator=(const KVXIPolyFastMesh&) = default;

 protected:
  KVXIPolyFastMesh() = default;
};
