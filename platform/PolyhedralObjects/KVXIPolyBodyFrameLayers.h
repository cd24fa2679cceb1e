#pragma once
// Per-frame vertex layers of the faces of a body: for each face and frame
// (from 1), a position layer, a normal layer and texture-coordinate layers
// (one per texture identifier) over the vertices of the face's mesh, kept beside the mesh (whose own layers hold one frame). The
// layers are made on first request and grow as vertices are written; an
// unwritten vertex reads the origin or the zero vector. A layer handed out
// reads and writes this object's storage: it must not outlive it.
#include <map>
#include <utility>
#include <vector>

#include "KVXIPolySurfaceLayers.h"
#include "KVXPolyCell.h"

class KVXIPolyBodyFrameLayers {
 public:
  KVXIPolyBodyFrameLayers() = default;
  virtual ~KVXIPolyBodyFrameLayers();
  KVXIPolyBodyFrameLayers(const KVXIPolyBodyFrameLayers&) = delete;
  KVXIPolyBodyFrameLayers& operator=(const KVXIPolyBodyFrameLayers&) = delete;

  // One reference to the caller; null for a null face or a frame below 1.
  KVXIPolySurfaceVertexPositionLayer* GetPositionLayer(const KVXPolyFace* iFace, int iFrame);
  KVXIPolySurfaceVertexNormalLayer* GetNormalLayer(const KVXPolyFace* iFace, int iFrame);
  // The texture coordinates (u, v) of the texture layer iIdentifier.
  KVXIPolySurfaceVertexTextureCoordinateLayer* GetTextureLayer(const KVXPolyFace* iFace, int iFrame, int iIdentifier);
  // Whether the (face, frame) pair holds texture coordinates of iIdentifier.
  bool HasTextureLayer(const KVXPolyFace* iFace, int iFrame, int iIdentifier) const;
  // Number of (face, frame) pairs with layers.
  int GetNbLayers() const { return static_cast<int>(_data.size()); }

  struct Data {
    std::vector<KVXMathPoint> positions;
    std::vector<KVXMathVector> normals;
    std::map<int, std::vector<double>> textures;  // identifier -> 2 per vertex index
  };

 private:
  Data* Find(const KVXPolyFace* iFace, int iFrame);
  std::map<std::pair<const KVXPolyFace*, int>, Data*> _data;
};
