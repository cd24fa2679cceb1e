#pragma once
// Geometric queries bound to one triangle mesh. Like KVXPolyTopoUtil it keeps a
// pointer to the mesh (no reference taken), reads the mesh as it stands at each
// call, owns nothing and can be copied. Normals are unit vectors oriented by
// the triangles' vertex order (right-hand rule). Every query returns
// KVX_E_FAIL, with a zero normal, for a null mesh, an index that is not a
// vertex, bar or triangle of the mesh, or when the normal is undefined.
#include "KVXIPolyMesh.h"
#include "KVXMathVector.h"
#include "KVXResult.h"

class KVXPolyGeoUtil {
 public:
  explicit KVXPolyGeoUtil(const KVXIPolyMesh* iMesh) : _mesh(iMesh) {}

  const KVXIPolyMesh* GetPolyMesh() const { return _mesh; }

  // The unit normal of a triangle; with oArea, also its area. Fails for a
  // triangle without area (oArea is then 0).
  KVXResult GetTriangleNormal(int iTriangle, KVXMathVector& oNormal, double* oArea = nullptr) const;

  // The normal of a vertex. iSource 0: the sum of the unit normals of the
  // triangles around the vertex, each weighted by the triangle's angle at the
  // vertex, normalised (triangles without area add nothing). iSource 1: the
  // vector stored in the mesh's normal layer, normalised; the computed normal
  // when the mesh has no normal layer. Fails for a vertex that no triangle
  // uses, or when the sum (or the stored vector) is zero.
  KVXResult GetVertexNormal(int iVertex, KVXMathVector& oNormal, int iSource = 0) const;

  // The normalised sum of the unit normals of the triangles on the bar (a, b).
  // Fails when (a, b) is no bar or the sum is zero (two triangles folded back
  // onto each other).
  KVXResult GetBarNormal(int iVertexA, int iVertexB, KVXMathVector& oNormal) const;

  // The distance between the two vertices (the length of the bar they make;
  // whether they make one is not checked). KVX_E_FAIL, with oLength 0, when
  // either is not a vertex.
  KVXResult GetBarLength(int iVertexA, int iVertexB, double& oLength) const;

  // The longest side of the triangle as a side index k (the bar from corner k
  // to corner k + 1 mod 3). Of equally long sides the lowest index is given.
  // KVX_E_FAIL, with oBarIndex -1, for a triangle that is not in the mesh.
  KVXResult GetMaximumBar(int iTriangle, int& oBarIndex) const;
  // True when (a, b), in either order, is a side of the triangle and the one
  // GetMaximumBar gives.
  bool IsMaximumBar(int iTriangle, int iVertexA, int iVertexB) const;

  // Angles of a triangle in radians, oAngles[k] at corner k (see
  // KVXPolyTriangleUtil::GetTriangleAngles: a corner where a side of zero
  // length meets has angle 0). KVX_E_FAIL, with zeros, for a triangle that is
  // not in the mesh; otherwise 0, also for a degenerate triangle.
  KVXResult GetAngles(int iTriangle, double oAngles[3]) const;
  // The same three angles sorted from the largest down.
  KVXResult GetSortedAngles(int iTriangle, double oAngles[3]) const;
  // The corner (0 to 2) of the largest, respectively smallest, angle and that
  // angle; of equal angles the lowest corner. KVX_E_FAIL, with oCorner -1 and
  // oAngle 0, for a triangle that is not in the mesh.
  KVXResult GetMaximumAngle(int iTriangle, int& oCorner, double& oAngle) const;
  KVXResult GetMinimumAngle(int iTriangle, int& oCorner, double& oAngle) const;

 private:
  KVXResult ComputeVertexNormal(int iVertex, KVXMathVector& oNormal) const;

  const KVXIPolyMesh* _mesh;
};
