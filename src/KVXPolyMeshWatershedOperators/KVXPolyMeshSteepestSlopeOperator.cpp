/*
 * Computes for each triangle the unit vector in its plane that points most steeply down, or a zero
 * vector when the triangle is nearly level. Run announces the stage names and hands over to
 * RunImpl, which checks the mesh, sizes the arrays by triangle id and calls Direction for the
 * triangles in parallel. GetSlopeAtTriangle reads the stored vectors, so it fails until a run has
 * filled them.
 */
#include "KVXPolyMeshSteepestSlopeOperator.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "KVXIPolyMesh.h"
#include "KVXTaskParallel.h"
#include "KVXTolerance.h"
#include "internal/KVXPolyMeshSteepestSlopeOperatorImpl.h"
#include "internal/KVXPolyMeshWatershedUtil.h"

namespace {
constexpr const char* kClass = "KVXPolyMeshSteepestSlopeOperatorImpl";
constexpr const char* kRunImpl = "KVXPolyMeshSteepestSlopeOperatorImpl::RunImpl";
constexpr const char* kLabel = "KVXPolyMeshSteepestSlopeOperatorImpl::Run";
}  // namespace

KVXPolyMeshSteepestSlopeOperator* KVXPolyMeshSteepestSlopeOperator::CreateInstance(const KVXIPolyMesh& iMesh,
                                                                                   const KVXTolerance& iTolerance) {
  return new (std::nothrow) KVXPolyMeshSteepestSlopeOperatorImpl(iMesh, iTolerance);
}

KVXResult KVXPolyMeshSteepestSlopeOperatorImpl::Run() {
  if (_callback)
    _callback->SetComputeStageNames(kClass, KVXPolyMeshWatershedStageRegistry::GetComputeStageNames(kClass));
  return RunImpl();
}

KVXMathVector KVXPolyMeshSteepestSlopeOperatorImpl::Direction(const KVXMathPoint& iP0, const KVXMathPoint& iP1,
                                                              const KVXMathPoint& iP2, double iR, double iQ,
                                                              double iE) {
  // For (0,0,0), (1,0,1), (0,1,0) the normal is (-1, 0, 1), Y becomes (0, 1, 0) and X (0.707, 0,
  // 0.707). Y is level, so d = X, and turning it downhill gives (-0.707, 0, -0.707).
  KVXMathVector n = (iP1 - iP0).Cross(iP2 - iP0);
  // A level triangle has no horizontal part in its normal and so no downhill direction. The normal
  // isn't normalised yet, so this limit also depends on the size of the triangle.
  if (iR * iR > n.GetX() * n.GetX() + n.GetY() * n.GetY()) return KVXMathVector(0.0, 0.0, 0.0);
  n.Normalize();
  if (iQ > n.SquareNorm()) throw std::runtime_error("Bad iZ vector");
  // An orthonormal frame (X, Y) of the plane.
  KVXMathVector y = n.Cross(KVXMathVector(1.0, 0.0, 0.0));
  // The cross product vanishes when the normal lies along the chosen axis, so another axis is
  // tried.
  if (iQ > y.SquareNorm()) y = n.Cross(KVXMathVector(0.0, 1.0, 0.0));
  if (iQ > y.SquareNorm()) y = n.Cross(KVXMathVector(0.0, 0.0, 1.0));
  y.Normalize();
  const KVXMathVector x = y.Cross(n);
  KVXMathVector d;
  // With X level all the slope is in Y, and the division below would be by nearly zero.
  if (iE > std::fabs(x.GetZ())) {
    d = y;
  } else {
    // The unit direction of the gradient of z in the plane: c X + d Y with d / c = Y.z / X.z.
    const double s = y.GetZ() / x.GetZ();
    double c = 1.0, dd = 0.0;
    if (!(iE > std::fabs(s))) {
      // Scales (1, s) to unit length: s = 0.75 gives c = 0.8 and dd = 0.6.
      c = std::sqrt(1.0 / (s * s + 1.0));
      dd = c * s;
    }
    d = KVXMathVector(c * x.GetX() + dd * y.GetX(), c * x.GetY() + dd * y.GetY(), c * x.GetZ() + dd * y.GetZ());
  }
  if (d.GetZ() < 0.0) return d;
  return KVXMathVector(-d.GetX(), -d.GetY(), -d.GetZ());
}

KVXResult KVXPolyMeshSteepestSlopeOperatorImpl::RunImpl() {
  if (_hasResults) {
    kvxwatershed::WriteLine(kRunImpl, " : has already results, skip");
    return KVX_S_OK;
  }
  if (_callback) {
    _callback->SetComputeStage(kClass, "Run");
    _callback->SetProgress(0.0, kLabel);
  }
  const int n = _mesh->GetNbTriangles();
  std::vector<int> triangles;
  if (n <= 0 || !kvxwatershed::CollectTriangleIds(*_mesh, triangles) || triangles.empty()) {
    kvxwatershed::WriteLine(kRunImpl, " : error in m_Mesh.GetTriangleIterator !!!");
    return KVX_E_FAIL;
  }
  const KVXResult finite = kvxwatershed::CheckFinitePositions(*_mesh, kRunImpl);
  if (finite < 0) return finite;

  const double r = _tolerance->Resolution();
  const double q = _tolerance->EpsilonForSquareLengthTest();
  const double e = _tolerance->EpsilonForRelativeTest();
  if (!_tolerance->IsValid()) KVXToleranceError("Resolution", r);
  const std::size_t size = static_cast<std::size_t>(std::max(_mesh->GetMaxTriangleIndex(), 0)) + 1;
  // The arrays only grow, and new slots start as not present.
  if (_slopes.size() < size) {
    _slopes.resize(size);
    _present.resize(size, 0);
  }
  kvxwatershed::ElementProgress progress(_callback, kLabel, n);
  const KVXIPolyMesh& mesh = *_mesh;
  // Workers write through these pointers, each to the slot of its own triangle, so the vectors
  // must not be resized during the loop.
  KVXMathVector* slopes = _slopes.data();
  char* present = _present.data();
  KVXTaskParallel::ForEach(triangles, [&](int t) {
    if (progress.Interrupted()) return;
    int v[3];
    if (t <= 0 || static_cast<std::size_t>(t) >= size || mesh.GetTriangle(t, v) < 0)
      throw std::runtime_error("error in GetTriangle ");
    KVXMathPoint p[3];
    for (int k = 0; k < 3; ++k)
      if (mesh.GetVertexPosition(v[k], p[k]) < 0) throw std::runtime_error("error in GetVertexPosition");
    slopes[t] = Direction(p[0], p[1], p[2], r, q, e);
    // Set after the slope is stored, so a triangle that threw is not marked by this pass.
    present[t] = 1;
    progress.Done();
  });
  _hasResults = true;
  return KVX_S_OK;
}

KVXResult KVXPolyMeshSteepestSlopeOperatorImpl::GetSlopeAtTriangle(int iTriangle, KVXMathVector& oSlope) const {
  // On failure oSlope is left untouched.
  if (iTriangle <= 0 || static_cast<std::size_t>(iTriangle) >= _present.size() || !_present[iTriangle])
    return KVX_E_FAIL;
  oSlope = _slopes[iTriangle];
  return KVX_S_OK;
}
