/*
 * Makes an empty mesh, reserves its arrays, then adds the layers asked for, and returns the one
 * reference to the caller, or null when a layer cannot be made or memory runs out.
 */
#include "KVXPolyPreAllocatedMesh.h"

#include <new>

KVXPolyMeshImpl* KVXPolyPreAllocatedMesh::New(int iNbVertices, int iNbTriangles, bool iTextureCoordinates,
                                              bool iNormals) {
  // Declared outside the try so that the handler can release a mesh made before the throw.
  KVXPolyMeshImpl* mesh = nullptr;
  try {
    mesh = KVXPolyMeshImpl::New();
    if (!mesh) return nullptr;
    if (iNbVertices > 0 || iNbTriangles > 0) mesh->Reserve(iNbVertices > 0 ? iNbVertices : 0, iNbTriangles > 0 ? iNbTriangles : 0);
    if ((iTextureCoordinates && mesh->CreateVertexTextureCoordinateLayer() < 0) ||
        (iNormals && mesh->CreateVertexNormalLayer() < 0)) {
      mesh->Release();
      return nullptr;
    }
  } catch (const std::bad_alloc&) {
    if (mesh) mesh->Release();
    return nullptr;
  }
  return mesh;
}
