/*
 * Measures triangles one by one, keeps the worst bar length, height and angle, and files each
 * triangle under the first enabled kind it matches. Angles are handled as cosines throughout; one
 * arc cosine at the end gives the smallest angle. A whole-mesh run only collects the triangle
 * numbers and passes them to the selection run.
 */
#include "KVXPolyDegeneraciesOper.h"

#include <cmath>

#include "KVXMathConstants.h"
#include "KVXPolyFinitePositions.h"
#include "KVXPolyRunGuard.h"
#include "KVXPolyTriangleUtil.h"
#include "KVXTolerance.h"

KVXPolyDegeneraciesOper::KVXPolyDegeneraciesOper(const KVXIPolyMesh* iMesh)
    : KVXPolyAnalyzeOper(iMesh),
      _minimumBarLength(KVXMathInfinite),
      _minimumCapHeight(KVXMathInfinite),
      _minimumAngle(KVXPI) {}

KVXPolyDegeneraciesOper::~KVXPolyDegeneraciesOper() = default;

// Cosine falls as the angle grows from 0 to pi, so "angle below a" becomes "cosine above cos(a)".
// For a = 0.1 the bounds are about 0.995 for small angles and -0.980 for caps.
void KVXPolyDegeneraciesOper::SetSmallAngleTolerance(double iAngle) {
  _smallAngleCosine = std::cos(iAngle);
  _capAngleCosine = std::cos(KVXPI - 2.0 * iAngle);
}

KVXResult KVXPolyDegeneraciesOper::Run() {
  if (!_mesh) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyDegeneraciesOper::Run", [&] {
    KVXRawCollint triangles;
    const KVXResult rc = _mesh->GetTriangles(triangles);
    if (rc < 0) return rc;
    return RunOnSelectedTriangles(triangles);
  });
}

KVXResult KVXPolyDegeneraciesOper::RunOnSelectedTriangles(const KVXRawCollint& iTriangles) {
  // Cleared before the mesh is tested, so a failed run cannot show the results of an earlier one.
  _needles.RemoveAll();
  _caps.RemoveAll();
  _smallAngles.RemoveAll();
  _needleBars.RemoveAll();
  _capVertices.RemoveAll();
  _smallAngleVertices.RemoveAll();
  _minimumBarLength = KVXMathInfinite;
  _minimumCapHeight = KVXMathInfinite;
  _minimumAngle = KVXPI;
  if (!_mesh) return KVX_E_FAIL;
  double maximumCosine = -1.0;
  bool measured = false;
  const KVXResult rc = KVXPolyGuardedRun("KVXPolyDegeneraciesOper::RunOnSelectedTriangles", [&] {
    const int count = iTriangles.Size();
    for (int i = 1; i <= count; ++i) {
      const int t = iTriangles[i];
      KVXMathPoint corners[3];
      if (!_mesh->IsTriangle(t) || _mesh->GetTrianglePositions(t, corners) < 0) continue;
      double lengths[3], cosines[3], height = 0.0;
      const double scale = KVXPolyRescaleIfExtreme(corners);
      const int heightCorner =
          KVXPolyTriangleUtil::GetBarLengthsAndHeightAndCosines(corners[0], corners[1], corners[2], lengths,
                                                                height, cosines);
      // Cosines do not depend on size, so only the lengths and the height are scaled back.
      if (scale != 1.0) {
        for (double& l : lengths) l *= scale;
        height *= scale;
      }
      int shortest = 0, sharpest = 0, widest = 0;
      for (int k = 1; k < 3; ++k) {
        if (lengths[k] < lengths[shortest]) shortest = k;
        if (cosines[k] > cosines[sharpest]) sharpest = k;
        if (cosines[k] < cosines[widest]) widest = k;
      }
      // The first triangle sets the minima: bars longer than the KVXMathInfinite
      // the getters start at are lengths too.
      if (!measured || lengths[shortest] < _minimumBarLength) _minimumBarLength = lengths[shortest];
      if (!measured || height < _minimumCapHeight) _minimumCapHeight = height;
      measured = true;
      if (cosines[sharpest] > maximumCosine) maximumCosine = cosines[sharpest];

      // A kind that is switched off does not hold the triangle back: a short-barred triangle can
      // still be filed as a cap when needles are not checked.
      if (_checkNeedles && lengths[shortest] < _needleTolerance) {
        _needles.Append(t);
        _needleBars.Append(shortest);
      } else if (_checkCaps && height < _capTolerance && cosines[widest] < _capAngleCosine) {
        _caps.Append(t);
        _capVertices.Append(heightCorner);
      } else if (_checkSmallAngles && cosines[sharpest] > _smallAngleCosine) {
        _smallAngles.Append(t);
        _smallAngleVertices.Append(sharpest);
      }
    }
    return KVX_S_OK;
  });
  // The largest cosine belongs to the smallest angle. Rounding can push it just above 1, where
  // acos would give NaN, hence the clamp.
  if (measured) _minimumAngle = std::acos(maximumCosine > 1.0 ? 1.0 : maximumCosine);
  return rc;
}
