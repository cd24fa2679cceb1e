#pragma once
// Compares the normals stored in a mesh's vertex-normal layer with the normals
// of the triangles around each vertex.
#include "KVXIPolyMesh.h"
#include "KVXResult.h"
#include "KVXSetOfInt.h"

class KVXPolyMeshNormalsChecker {
 public:
  // For every triangle t whose unit normal n can be computed (degenerate
  // triangles are skipped), a vertex v of t whose stored normal m gives
  // m . n < iThreshold (strictly) goes into ioVertices; t goes into
  // ioTriangles when all three of its vertices do. Stored normals are used as
  // they are, not normalised: with iThreshold 0 the vertices whose normal
  // points away from one of their triangles are reported. A vertex whose
  // normal cannot be read is left out. The sets are not emptied first.
  //
  // Returns 1 when at least one vertex disagreed with one of its triangles, 0
  // when none did; KVX_E_FAIL when the mesh has no vertex-normal layer, no
  // position layer or no triangle iterator; the failure code of the reading
  // when a triangle or a position cannot be read (the sets keep what was
  // inserted before).
  static KVXResult Check(const KVXIPolyMesh& iMesh, KVXSetOfInt& ioVertices, KVXSetOfInt& ioTriangles, double iThreshold);
  // The same without the triangle set.
  static KVXResult Check(const KVXIPolyMesh& iMesh, KVXSetOfInt& ioVertices, double iThreshold);

 protected:
  KVXPolyMeshNormalsChecker() = default;
  ~KVXPolyMeshNormalsChecker() = default;
};
