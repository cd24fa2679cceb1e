#pragma once
// Angle-weighted vertex normals written into a mesh's normal layer: the normal
// of a vertex is the sum of the unit normals of its triangles, each weighted by
// the triangle's angle (radians) at the vertex, normalised. A vertex without
// triangles, or whose weighted sum is zero, gets the zero vector. A triangle
// of extreme size is measured at the unit scale, so any finite coordinates,
// however large or small, give unit normals. Static
// functions only; the mesh's topology and positions are not changed.
#include "KVXIPolyMesh.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"

class KVXPolyMeshNormalComputer {
 public:
  KVXPolyMeshNormalComputer() = delete;

  // All the normals of iMesh, through its position const layer and its
  // writable normal layer. KVX_E_FAIL, with nothing written, when the mesh has
  // either layer missing (no normal layer: the caller must create one first);
  // otherwise the result of the three-argument form.
  static KVXResult ComputeVertexNormals(KVXIPolyMesh& iMesh);

  // All the normals, reading positions from iPositions and writing iNormals.
  // Returns 0: without the mesh's triangle or vertex iterator nothing is
  // written, and failures of single reads and writes are skipped; or
  // KVX_E_INVALIDARG, with nothing written, when a position is not finite.
  // Linear in the size of the mesh.
  static KVXResult ComputeVertexNormals(const KVXIPolyMesh& iMesh, const KVXIPolyVertexPositionConstLayer& iPositions,
                                        KVXIPolySurfaceVertexNormalLayer& iNormals);

  // The normal of vertex iVertex alone, over the facets the neighbourhood lists
  // around it. The first failure (listing the facets, reading a facet or a
  // position, a listed facet that does not have iVertex as a corner) is
  // returned with nothing written; otherwise the code of the normal layer's
  // Set. A facet with a zero-length side at iVertex adds nothing.
  static KVXResult ComputeVertexNormal(const KVXIPolyMesh& iMesh, int iVertex,
                                       const KVXIPolyVertexPositionConstLayer& iPositions,
                                       const KVXIPolySurfaceVertexFacetNeighborhood& iNeighborhood,
                                       KVXIPolySurfaceVertexNormalLayer& iNormals);
};
