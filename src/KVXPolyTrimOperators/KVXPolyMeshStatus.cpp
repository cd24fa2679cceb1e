/*
 * Runs KVXPolyMeshChecker for bars and vertices, and marks the mesh manifold only when both counts
 * of non-manifold elements are zero.
 */
#include "KVXPolyMeshStatus.h"

#include "KVXPolyMeshChecker.h"

int KVXPolyMeshStatus::Compute(const KVXIPolyMesh* iMesh) {
  if (!iMesh) return 1;
  _manifold = false;
  KVXPolyMeshChecker checker(nullptr);
  checker.SetMesh(iMesh);
  checker.SetCheckNonManifoldBars(true);
  checker.SetCheckNonManifoldVertices(true);
  if (KVXFailed(checker.Run())) return 1;
  _manifold = checker.GetNbNonManifoldBars() == 0 && checker.GetNbNonManifoldVertices() == 0;
  return 0;
}
