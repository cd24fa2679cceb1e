#pragma once
// Decides whether two meshes, or two bodies face by face, are the same, for
// test and regression tools:
//  - exactly: the triangle-vertex iterations of both meshes give the same
//    number of corners, corresponding corners lie within the length
//    tolerance of each other (and, with sameNumbering, name the same vertex
//    number), and the triangle iterations give the same triangle numbers;
//  - statistically: the vertex and the triangle counts of the second mesh lie
//    within the relative count tolerance of the first's, and the centroids
//    (of the vertices) lie within the relative length tolerance times the
//    diagonal of the first mesh's box.
// A flag counts as set only when it is exactly 1; the statistical test runs
// only when the exact test, if asked for, found no difference.
//
// Tolerances: _ComparisonParams, process-wide and one-shot. SetComparisonParams
// fills it; the next comparison reads it and releases it at its end, so the
// one after that uses the defaults unless new values are set. An exact test
// that fails for want of a mesh, an iterator or a layer returns at once and
// leaves the parameters set. Not synchronised: comparisons and
// SetComparisonParams must not run on several threads at once.
//
// Results: 0 when every requested test passes (also when no flag is set);
// KVX_E_FAIL on a difference and on any failure (missing mesh, face,
// iterator or layer, failed reading): callers cannot tell the two apart.
// Nothing is printed; nothing is changed but _ComparisonParams.
#include "KVXIPolyMesh.h"
#include "KVXPolyBody.h"
#include "KVXPolyCompareParams.h"
#include "KVXResult.h"

class KVXPolyCompareUtil {
 public:
  // Null while no comparison is under way and nothing was set.
  static KVXPolyCompareParams* _ComparisonParams;

  // Copies the three tolerances into _ComparisonParams, creating it when null.
  static void SetComparisonParams(const KVXPolyCompareParams& iParams);

  static KVXResult ComparePolyMeshes(const KVXIPolyMesh* iFirst, const KVXIPolyMesh* iSecond, unsigned char iExact,
                                     unsigned char iStatistical, unsigned char iSameNumbering);

  // The bodies must have as many faces, edges and vertices as each other;
  // then face i of each is compared with ComparePolyMeshes, from face 1 while
  // they agree (a face without a mesh fails). Every face is compared with the
  // tolerances in force when the call began. 0 for two bodies without faces.
  static KVXResult ComparePolyBodies(const KVXPolyBody& iFirst, const KVXPolyBody& iSecond, unsigned char iExact,
                                     unsigned char iStatistical, unsigned char iSameNumbering);

 private:
  KVXPolyCompareUtil() = delete;
};
