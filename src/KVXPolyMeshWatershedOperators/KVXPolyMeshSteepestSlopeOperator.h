#pragma once
// Steepest descent of every triangle of a terrain mesh (z up): the unit
// direction of steepest descent in the triangle's plane, whose z is never
// positive, or (0, 0, 0) for a triangle that is flat for the tolerance.
//
// Values read from the tolerance: r = Resolution() (a triangle whose doubled
// area projected on the xy plane is shorter than r is flat),
// q = EpsilonForSquareLengthTest() (squared lengths below it are zero) and
// e = EpsilonForRelativeTest() (unit-vector components and ratios below it
// are zero). A terrain of a million triangles over a unit square is flat
// everywhere at the default resolution 1e-3: scale it or the tolerance.
#include "KVXMathVector.h"
#include "KVXResult.h"

class KVXIPolyMesh;
class KVXTolerance;
class KVXPolyMeshWatershedCallback;

// Made by CreateInstance, deleted by the caller through this interface. The
// mesh and the tolerance must outlive the operator; the mesh stays unchanged
// from Run on.
class KVXPolyMeshSteepestSlopeOperator {
 public:
  KVXPolyMeshSteepestSlopeOperator() = default;
  KVXPolyMeshSteepestSlopeOperator(const KVXPolyMeshSteepestSlopeOperator&) {}
  KVXPolyMeshSteepestSlopeOperator& operator=(const KVXPolyMeshSteepestSlopeOperator&) { return *this; }
  virtual ~KVXPolyMeshSteepestSlopeOperator() {}

  // Stores the callback (null removes it); the caller keeps it.
  virtual void SetCallback(KVXPolyMeshWatershedCallback* iCallback) = 0;
  // Computes every triangle's direction in a parallel loop, once: a second Run
  // writes "KVXPolyMeshSteepestSlopeOperatorImpl::RunImpl : has already
  // results, skip" and returns 0. Fails with the line "... : error in
  // m_Mesh.GetTriangleIterator !!!" and 0x80004005 when the mesh has no
  // triangle iterator or no triangle, with 0x80070057 and a line when a vertex
  // position is not finite. An interrupted run returns 0 with the results flag
  // set and the triangles not reached without a direction.
  // Throws, out of the loop and of Run, std::runtime_error("error in
  // GetTriangle ") or ("error in GetVertexPosition") when a listed triangle
  // cannot be read; the results flag then stays clear.
  virtual KVXResult Run() = 0;
  // The triangle's direction and 0, or 0x80004005 (output untouched) when it
  // has none.
  virtual KVXResult GetSlopeAtTriangle(int iTriangle, KVXMathVector& oSlope) const = 0;

  // A new operator over iMesh, or null.
  static KVXPolyMeshSteepestSlopeOperator* CreateInstance(const KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance);
};
