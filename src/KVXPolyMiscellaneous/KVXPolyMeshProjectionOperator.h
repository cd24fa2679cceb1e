#pragma once
// Projects query points onto one mesh: for each point, the closest triangle,
// the barycentric weights of the closest point in it (in the vertex order of
// KVXIPolyMesh::GetTriangle) and, on request, the closest point itself.
//
// The search structures (an octree accelerator and a point-to-mesh distance)
// are built at the first query and reused for every later one: the mesh must
// stay alive and unchanged for as long as the operator answers queries. The
// first query is not safe to run concurrently with another; later queries
// only read the operator's state.
//
// Every form returns:
//   0           the outputs hold the projection;
//   1           the search found no triangle: outputs untouched;
//   0x80004003  (KVX_E_POINTER) the search structures could not be made (the
//               first query returns the reason, every later one this code);
//   0x80004005  (KVX_E_FAIL) the search failed (a mesh without triangles, a
//               non-finite point, a mesh too small or not finite for an
//               octree): the line
//               "@@@@ Erreur lors de la projection" goes to the diagnostic
//               stream and the outputs are untouched.
#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXTolerance.h"

class KVXPolyPointMeshDistance;
class KVXPolyPointMeshDistanceAccelerator;

class KVXPolyMeshProjectionOperator {
 public:
  // The mesh is held without a reference; the tolerance (null for the
  // default one, KVXGetDefaultTolerance) is read at the first query, its
  // ConfusionDistance and SecondDistance becoming the point-to-mesh
  // distance's two tolerances. Nothing is built yet.
  KVXPolyMeshProjectionOperator(const KVXIPolyMesh& iMesh, KVXTolerance* iTolerance);
  ~KVXPolyMeshProjectionOperator();
  KVXPolyMeshProjectionOperator(const KVXPolyMeshProjectionOperator&) = delete;
  KVXPolyMeshProjectionOperator& operator=(const KVXPolyMeshProjectionOperator&) = delete;

  // Closest triangle and weights.
  KVXResult ComputeProjection(const KVXMathPoint& iPoint, int& oTriangle, double& oW1, double& oW2, double& oW3);
  // Closest point: w1 P1 + w2 P2 + w3 P3, coordinate by coordinate.
  KVXResult ComputeProjection(const KVXMathPoint& iPoint, KVXMathPoint& oProjection);
  // Both; the same projection as the second form.
  KVXResult ComputeProjection(const KVXMathPoint& iPoint, KVXMathPoint& oProjection, int& oTriangle, double& oW1,
                              double& oW2, double& oW3);

 private:
  KVXResult InitProjection();
  // Runs the search into a record; the code as documented above.
  KVXResult Project(const KVXMathPoint& iPoint, int& oTriangle, double oWeights[3]);
  void BuildPoint(int iTriangle, const double iWeights[3], KVXMathPoint& oProjection) const;

  const KVXIPolyMesh* _mesh;
  bool _initialized;
  KVXIPolyMeshTriangleIterator* _triangleIterator;
  KVXPolyPointMeshDistanceAccelerator* _accelerator;
  KVXPolyPointMeshDistance* _pointMeshDistance;
  KVXTolerance* _tolerance;
};
