#pragma once
// Counts the non-manifold elements of a mesh: bars with more than two
// triangles, and vertices used by triangles that do not form a single fan of
// manifold bars (KVXIPolyMesh::IsManifoldVertex). Each count is taken only
// when asked for. One pass over the triangles; the mesh is only read.
#include "KVXIPolyMesh.h"
#include "KVXResult.h"

class KVXPolyExactArithmetic;

class KVXPolyMeshChecker {
 public:
  // The checks here are combinatorial: the exact arithmetic (may be null) is
  // accepted and not used.
  explicit KVXPolyMeshChecker(KVXPolyExactArithmetic* iArithmetic = nullptr) { (void)iArithmetic; }

  // The mesh to check; not owned, it must outlive Run.
  void SetMesh(const KVXIPolyMesh* iMesh) { _mesh = iMesh; }
  void SetCheckNonManifoldBars(bool iOn) { _checkBars = iOn; }
  void SetCheckNonManifoldVertices(bool iOn) { _checkVertices = iOn; }

  // Resets both counts, then takes those asked for. 0 on success;
  // KVX_E_INVALIDARG without a mesh; the mesh's code when its triangle
  // iterator, a triangle or a bar cannot be read (the counts are then 0).
  KVXResult Run();

  int GetNbNonManifoldBars() const { return _nbNonManifoldBars; }
  int GetNbNonManifoldVertices() const { return _nbNonManifoldVertices; }

 private:
  const KVXIPolyMesh* _mesh = nullptr;
  bool _checkBars = false;
  bool _checkVertices = false;
  int _nbNonManifoldBars = 0;
  int _nbNonManifoldVertices = 0;
};
