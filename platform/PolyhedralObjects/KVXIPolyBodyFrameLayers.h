#pragma once
// Per-frame vertex layers of the faces of a body: for each face and frame
// (from 1), a position layer and a normal layer over the vertices of the
// face's mesh, kept beside the mesh (whose own layers hold one frame). The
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
  // Number of (face, frame) pairs with layers.
  int GetNbLayers() const { return static_cast<int>(_data.size()); }

  struct Data {
    std::vector<KVXMathPoint> positions;
    std::vector<KVXMathVector> normals;
  };

 private:
  Data* Find(const KVXPolyFace* iFace, int iFrame);
  std::map<std::pair<const KVXPolyFace*, int>, Data*> _data;
};
