#pragma once
// Helpers of the mapping tests: meshes with texture coordinates, compressed
// round trips through the mesh compressor, and triangle sets compared up to
// numbering.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "KVXIPolySurfaceLayers.h"
#include "KVXMathStream.h"
#include "KVXPolyMeshImpl.h"
#include "KVXTestMeshes.h"
#include "internal/KVXPolyMeshMeshCompressor.h"

namespace mappingtest {

using kvxtest::MeshPtr;

// Gives the mesh a texture-coordinate layer holding (x + 0.5 y, y) of each vertex.
inline void AddUV(KVXPolyMeshImpl& ioMesh) {
  ioMesh.CreateVertexTextureCoordinateLayer();
  KVXIPolySurfaceVertexTextureCoordinateLayer* uv = ioMesh.GetVertexTextureCoordinateLayer();
  for (int v = 1; v <= ioMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    if (ioMesh.GetVertexPosition(v, p) >= 0) uv->Set(v, p.GetX() + 0.5 * p.GetY(), p.GetY());
  }
  uv->Release();
}

using Corner = std::array<float, 3>;
using Face = std::array<Corner, 3>;

// Triangles as corner positions rounded to float, each rotated to start at its
// smallest corner (orientation kept).
inline std::multiset<Face> FaceSet(const KVXIPolyMesh& iMesh) {
  std::multiset<Face> faces;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    KVXMathPoint p[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTrianglePositions(t, p) < 0) continue;
    Face f;
    for (int k = 0; k < 3; ++k)
      f[static_cast<std::size_t>(k)] = {static_cast<float>(p[k].GetX()), static_cast<float>(p[k].GetY()),
                                        static_cast<float>(p[k].GetZ())};
    std::rotate(f.begin(), std::min_element(f.begin(), f.end()), f.end());
    faces.insert(f);
  }
  return faces;
}

// Compresses a copy of iMesh (which must have a UV layer) into ioStream.
inline int Compress(KVXPolyMeshImpl& iMesh, KVXMathStream& ioStream) {
  KVXPolyMeshMeshCompressor writer(&ioStream, 0);
  if (writer.SetMesh(&iMesh)) return -1;
  return writer.Run();
}

// Decodes a stream: the result of Run and, on success, the mesh (with a reference).
inline int Decompress(KVXMathStream& ioStream, MeshPtr& oMesh) {
  KVXPolyMeshMeshCompressor reader(&ioStream, 1);
  const int result = reader.Run();
  if (result == 0 && reader.GetMesh()) {
    reader.GetMesh()->AddRef();
    oMesh = MeshPtr(static_cast<KVXPolyMeshImpl*>(reader.GetMesh()));
  }
  return result;
}

}  // namespace mappingtest
