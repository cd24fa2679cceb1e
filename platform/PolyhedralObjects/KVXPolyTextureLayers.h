#pragma once
// Named vertex texture-coordinate layers of a compact mesh, kept beside the
// mesh's own texture-coordinate layer. Each layer has a class id (below), a
// dimension (1 to 4) and an identifier, unique on its mesh; it holds up to
// two coordinates (u, v) per vertex (a 1D layer only u), an unwritten vertex
// reading (0, 0). The first 2D texture-coordinates layer made on a mesh
// without a texture-coordinate layer of its own is that layer: the mesh makes
// it, and its edits (merges, splits) carry the coordinates along; the other
// layers are plain per-vertex storage that the mesh's edits do not follow.
#include <memory>
#include <vector>

#include "KVXIPolySurfaceLayers.h"
#include "KVXResult.h"

class KVXPolyCompactMesh;

namespace KVXPolyTextureLayerClass {
constexpr int TextureVertexCoords2D = 1;  // (u, v) texture coordinates
constexpr int Float2D = 2;                // two floats per vertex
constexpr int Float1D = 3;                // one float per vertex
constexpr int Generic = 4;                // iDimension values, written through its writable view
}  // namespace KVXPolyTextureLayerClass

class KVXPolyVertexTextureLayer {
 public:
  int GetClassId() const { return _classId; }
  int GetDimension() const { return _dimension; }
  int GetIdentifier() const { return _identifier; }
  // Whether this layer is the mesh's own texture-coordinate layer.
  bool IsMeshLayer() const { return _meshLayer; }
  // A view that reads and writes this layer (a reference on the mesh comes
  // with it); for a 1D layer, Set keeps u and Get answers v = 0. Null when
  // memory runs out.
  KVXIPolySurfaceVertexTextureCoordinateLayer* GetWritableView();
  KVXIPolySurfaceVertexTextureCoordinateConstLayer* GetConstView() const;

 private:
  friend class KVXPolyCompactMesh;
  friend class KVXPolyTextureLayerView;
  KVXPolyVertexTextureLayer(KVXPolyCompactMesh* iMesh, int iClassId, int iDimension, int iIdentifier, bool iMeshLayer)
      : _mesh(iMesh), _classId(iClassId), _dimension(iDimension), _identifier(iIdentifier), _meshLayer(iMeshLayer) {}

  KVXPolyCompactMesh* _mesh;  // the owner
  int _classId, _dimension, _identifier;
  bool _meshLayer;
  std::vector<double> _values;  // 2 per vertex index
};

// The 2D texture-coordinates layer class.
class KVXPolyTextureVertexCoords2DLayer {
 public:
  // A new 2D texture-coordinates layer on iMesh (iPrecision is not read;
  // iDimension must be 2), owned by the mesh; null for a null mesh, another
  // dimension, an identifier in use or when memory runs out.
  static KVXPolyVertexTextureLayer* AddNewLayer(KVXPolyCompactMesh* iMesh, int iPrecision, int iDimension,
                                                int iIdentifier);
};

namespace Poly {
// A new texture layer of class Float1D (dimension 1), Float2D (dimension 2) or
// Generic (dimension 1 to 4) on iMesh, owned by the mesh; null for another
// class or dimension, an identifier in use, a null mesh or when memory runs out.
KVXPolyVertexTextureLayer* AddNewLayer(KVXPolyCompactMesh* iMesh, int iClassId, int iDimension, int iIdentifier);
}  // namespace Poly
