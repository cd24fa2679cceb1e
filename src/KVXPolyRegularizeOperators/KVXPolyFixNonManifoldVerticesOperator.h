#pragma once
// Makes every vertex of a mesh manifold by splitting it, in place.
//
// The triangles around a non-manifold vertex fall into sectors: fans of
// triangles joined through bars that end at the vertex. The first sector keeps
// the vertex; every further sector gets a vertex of its own at the same
// position, and each of its triangles is added again on the new vertex (with
// a new triangle number and its tag kept), then removed. Bars are not touched.
//
// The operator holds the caller's mesh without a reference: the caller keeps
// it alive for the operator's life. Progress lines and errors go to
// KVXGMQOutput::GetOut().
#include "KVXIPolyMesh.h"
#include "KVXRawCollint.h"

class KVXPolyFixNonManifoldVerticesOperator {
 public:
  explicit KVXPolyFixNonManifoldVerticesOperator(KVXIPolyMesh& iMesh);
  ~KVXPolyFixNonManifoldVerticesOperator();
  KVXPolyFixNonManifoldVerticesOperator(const KVXPolyFixNonManifoldVerticesOperator&) = delete;
  KVXPolyFixNonManifoldVerticesOperator& operator=(const KVXPolyFixNonManifoldVerticesOperator&) = delete;

  // Finds the vertices that IsManifoldVertex rejects (vertices without any
  // triangle are left alone: they have nothing to split) and splits each, in
  // vertex iterator order. Prints the number found, then per vertex the number
  // of its sectors. Returns 0 on success (also when nothing needed fixing);
  // 0x80004003 when the mesh gives no vertex iterator or memory runs out;
  // 0x80004005 when a vertex's neighbourhood is inconsistent or it has fewer
  // than two sectors; a failing mesh edit's own code. On failure the vertices
  // split before stay split, a refused edit is undone (no triangle is lost)
  // and the mesh remains a valid mesh. The code is
  // also kept for GetResult.
  KVXResult Run();

  // The code of the last Run (0 before any).
  int GetResult() const { return _result; }

 private:
  KVXResult DetectNonManifoldVertices(KVXRawCollint& oVertices);
  KVXResult FixNonManifoldVertices(const KVXRawCollint& iVertices);

  int _result = 0;
  KVXIPolyMesh* _mesh;
};
