/*
 * Compares meshes by two tests, an exact walk over corners and triangle numbers and a looser check
 * of counts and centroids, and reduces both to one result code. The body comparison checks element
 * counts, then hands the meshes of each pair of faces to the mesh comparison, stopping at the
 * first failure. Both entry points read their tolerances from one shared static object, created on
 * demand and deleted after use, so values must be set before the very comparison meant to use
 * them.
 */
#include "KVXPolyCompareUtil.h"

#include "KVXMathBox.h"
#include "KVXPolyMassPropertiesOper.h"
#include "KVXPolyHeldRef.h"
#include "KVXPolyRunGuard.h"

KVXPolyCompareParams* KVXPolyCompareUtil::_ComparisonParams = nullptr;

namespace {

enum class Outcome { Same, Differ, Unavailable };

// Resetting the pointer matters as much as the delete: null is what makes CurrentParams start
// again from the defaults. A second call in a row does nothing.
void ReleaseParams() {
  delete KVXPolyCompareUtil::_ComparisonParams;
  KVXPolyCompareUtil::_ComparisonParams = nullptr;
}

// The reference points into the shared object that ReleaseParams deletes, so both callers copy it
// into a local before anything can release it.
const KVXPolyCompareParams& CurrentParams() {
  if (!KVXPolyCompareUtil::_ComparisonParams) KVXPolyCompareUtil::_ComparisonParams = new KVXPolyCompareParams();
  return *KVXPolyCompareUtil::_ComparisonParams;
}

// Both iterations are walked side by side: a difference of length shows as one
// iteration ending before the other, and nothing of the size of the meshes is
// copied.
Outcome CompareExactly(const KVXIPolyMesh* iFirst, const KVXIPolyMesh* iSecond, bool iSameNumbering,
                       double iLengthTolerance) {
  if (!iFirst || !iSecond) return Outcome::Unavailable;
  KVXPolyHeldRef<KVXIPolyMeshTriangleVertexIterator> corners1(iFirst->GetTriangleVertexIterator());
  KVXPolyHeldRef<KVXIPolyMeshTriangleVertexIterator> corners2(iSecond->GetTriangleVertexIterator());
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionConstLayer> positions1(iFirst->GetVertexPositionConstLayer());
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionConstLayer> positions2(iSecond->GetVertexPositionConstLayer());
  if (!corners1 || !corners2 || !positions1 || !positions2) return Outcome::Unavailable;

  corners1->Begin();
  corners2->Begin();
  for (; !corners1->End() && !corners2->End(); ++*corners1, ++*corners2) {
    int v1[3] = {0, 0, 0}, v2[3] = {0, 0, 0};
    corners1->GetVertices(v1);
    corners2->GetVertices(v2);
    for (int k = 0; k < 3; ++k) {
      if (iSameNumbering && v1[k] != v2[k]) return Outcome::Differ;
      KVXMathPoint p1, p2;
      // A position that cannot be read counts as a difference, not as Unavailable, so the mesh
      // comparison still goes on to release the parameters.
      if (positions1->Get(v1[k], p1) < 0 || positions2->Get(v2[k], p2) < 0) return Outcome::Differ;
      if (p1.DistanceTo(p2) > iLengthTolerance) return Outcome::Differ;
    }
  }
  // At least one iteration has ended here; if the other has not, its mesh has more triangles than
  // were compared.
  if (corners1->End() != corners2->End()) return Outcome::Differ;

  // Corners can agree while the triangles carry other numbers, so the numbers get a pass of their
  // own, in iteration order.
  KVXPolyHeldRef<KVXIPolyMeshTriangleIterator> triangles1(iFirst->GetTriangleIterator());
  KVXPolyHeldRef<KVXIPolyMeshTriangleIterator> triangles2(iSecond->GetTriangleIterator());
  if (!triangles1 || !triangles2) return Outcome::Unavailable;
  triangles1->Begin();
  triangles2->Begin();
  for (; !triangles1->End() && !triangles2->End(); ++*triangles1, ++*triangles2)
    if (triangles1->Get() != triangles2->Get()) return Outcome::Differ;
  return triangles1->End() == triangles2->End() ? Outcome::Same : Outcome::Differ;
}

bool CountWithin(int iReference, int iOther, double iRelative) {
  const double n = static_cast<double>(iReference);
  const double other = static_cast<double>(iOther);
  return other >= n * (1.0 - iRelative) && other <= n * (1.0 + iRelative);
}

bool SameStatistics(const KVXIPolyMesh* iFirst, const KVXIPolyMesh* iSecond, const KVXPolyCompareParams& iParams) {
  if (!iFirst || !iSecond) return false;
  const double r = iParams.GetRelativeCountTolerance();
  if (!CountWithin(iFirst->GetNbVertices(), iSecond->GetNbVertices(), r)) return false;
  if (!CountWithin(iFirst->GetNbTriangles(), iSecond->GetNbTriangles(), r)) return false;

  KVXMathPoint centroid1, centroid2;
  KVXPolyMassPropertiesOper mass;
  mass.SetMesh(iFirst);
  if (mass.Run() < 0 || mass.GetCentroid(centroid1) < 0) return false;
  mass.SetMesh(iSecond);
  if (mass.Run() < 0 || mass.GetCentroid(centroid2) < 0) return false;
  const double d = centroid1.DistanceTo(centroid2);

  KVXMathBox box;
  if (iFirst->GetBoundingBox(box) < 0) return false;
  // An empty box gives no diagonal to divide by, so only centroids at distance 0 agree, whatever
  // the tolerance.
  if (box.IsEmpty()) return d == 0.0;
  const double diagonal = box.GetMin().DistanceTo(box.GetMax());
  // A box reduced to a point cannot scale d: centroids that coincide agree,
  // any other distance counts as the whole size.
  double ratio = 0.0;
  if (diagonal > 0.0) {
    ratio = d / diagonal;
  } else if (d != 0.0) {
    ratio = 1.0;
  }
  // A diagonal of 10 and centroids 0.5 apart give a ratio of 0.05; a ratio equal to the tolerance
  // still passes.
  return !(ratio > iParams.GetRelativeLengthTolerance());
}

}  // namespace

void KVXPolyCompareUtil::SetComparisonParams(const KVXPolyCompareParams& iParams) {
  (void)KVXPolyGuardedRun("KVXPolyCompareUtil::SetComparisonParams", [&] {
    if (!_ComparisonParams) _ComparisonParams = new KVXPolyCompareParams();
    _ComparisonParams->SetRelativeCountTolerance(iParams.GetRelativeCountTolerance());
    _ComparisonParams->SetRelativeLengthTolerance(iParams.GetRelativeLengthTolerance());
    _ComparisonParams->SetLengthTolerance(iParams.GetLengthTolerance());
    return KVX_S_OK;
  });
}

KVXResult KVXPolyCompareUtil::ComparePolyMeshes(const KVXIPolyMesh* iFirst, const KVXIPolyMesh* iSecond,
                                                unsigned char iExact, unsigned char iStatistical,
                                                unsigned char iSameNumbering) {
  return KVXPolyGuardedRun("KVXPolyCompareUtil::ComparePolyMeshes", [&] {
    const KVXPolyCompareParams params = CurrentParams();
    bool differ = false;
    if (iExact == 1) {
      const Outcome exact = CompareExactly(iFirst, iSecond, iSameNumbering == 1, params.GetLengthTolerance());
      if (exact == Outcome::Unavailable) return KVX_E_FAIL;
      differ = exact == Outcome::Differ;
    }
    if (!differ && iStatistical == 1) differ = !SameStatistics(iFirst, iSecond, params);
    // Reached even when neither flag was 1, so such a call uses up the parameters too.
    ReleaseParams();
    return differ ? KVX_E_FAIL : KVX_S_OK;
  });
}

KVXResult KVXPolyCompareUtil::ComparePolyBodies(const KVXPolyBody& iFirst, const KVXPolyBody& iSecond,
                                                unsigned char iExact, unsigned char iStatistical,
                                                unsigned char iSameNumbering) {
  return KVXPolyGuardedRun("KVXPolyCompareUtil::ComparePolyBodies", [&] {
    // Each mesh comparison releases the parameters at its end; the body
    // comparison puts the caller's back before every face, so that faces after
    // the first are not compared with the defaults.
    const KVXPolyCompareParams params = CurrentParams();
    KVXResult result = KVX_S_OK;
    // Unequal counts set the result before the loop, whose condition then keeps any face from
    // being compared.
    if (iFirst.GetNbFaces() != iSecond.GetNbFaces() || iFirst.GetNbEdges() != iSecond.GetNbEdges() ||
        iFirst.GetNbVertices() != iSecond.GetNbVertices())
      result = KVX_E_FAIL;
    const int nbFaces = iFirst.GetNbFaces();
    for (int i = 1; i <= nbFaces && result == KVX_S_OK; ++i) {
      const KVXPolyFace* face1 = iFirst.GetFace(i);
      const KVXPolyFace* face2 = iSecond.GetFace(i);
      KVXIPolySurface* surface1 = face1 ? face1->GetSurface() : nullptr;
      KVXIPolySurface* surface2 = face2 ? face2->GetSurface() : nullptr;
      const KVXIPolyMesh* mesh1 = surface1 ? surface1->CastToPolyMesh() : nullptr;
      const KVXIPolyMesh* mesh2 = surface2 ? surface2->CastToPolyMesh() : nullptr;
      if (!mesh1 || !mesh2) {
        result = KVX_E_FAIL;
        break;
      }
      SetComparisonParams(params);
      result = ComparePolyMeshes(mesh1, mesh2, iExact, iStatistical, iSameNumbering);
    }
    // Needed although the face comparisons release too: with no faces, a missing mesh or an
    // Unavailable outcome, the parameters would otherwise stay set for the next call.
    ReleaseParams();
    return result;
  });
}
