/*
 * Keeps vertex positions, normals and texture coordinates per pair of face and frame, and hands
 * out small layer objects that read and write them. A Get...Layer call finds or creates the pair's
 * Data, then wraps a bare pointer to it in a new layer. Layers for the same pair therefore share
 * values, and none may be used once the container is destroyed. Vertices are numbered from 1.
 */
#include "KVXIPolyBodyFrameLayers.h"

#include <new>

namespace {

using Data = KVXIPolyBodyFrameLayers::Data;

// Grows the vector just enough to index it by vertex number: vertex 5 on an empty vector gives
// size 6, with element 0 unused. The reference holds only until the next growth.
template <class T>
T& Slot(std::vector<T>& ioValues, int iVertex) {
  if (static_cast<std::size_t>(iVertex) >= ioValues.size()) ioValues.resize(static_cast<std::size_t>(iVertex) + 1u);
  return ioValues[static_cast<std::size_t>(iVertex)];
}

class PositionLayer final : public KVXIPolySurfaceVertexPositionLayer {
 public:
  explicit PositionLayer(Data* iData) : _data(iData) {}
  KVXResult Get(int iVertex, KVXMathPoint& oPosition) const override {
    if (iVertex < 1) return KVX_E_INVALIDARG;
    // A vertex past the stored end reads as a default point, and reading never grows the vector.
    oPosition = static_cast<std::size_t>(iVertex) < _data->positions.size()
                    ? _data->positions[static_cast<std::size_t>(iVertex)]
                    : KVXMathPoint();
    return KVX_S_OK;
  }
  using KVXIPolySurfaceVertexPositionLayer::Set;
  KVXResult Set(int iVertex, double iX, double iY, double iZ) override {
    if (iVertex < 1) return KVX_E_INVALIDARG;
    Slot(_data->positions, iVertex).SetCoord(iX, iY, iZ);
    return KVX_S_OK;
  }

 private:
  Data* _data;
};

class NormalLayer final : public KVXIPolySurfaceVertexNormalLayer {
 public:
  explicit NormalLayer(Data* iData) : _data(iData) {}
  KVXResult Get(int iVertex, KVXMathVector& oNormal) const override {
    if (iVertex < 1) return KVX_E_INVALIDARG;
    oNormal = static_cast<std::size_t>(iVertex) < _data->normals.size()
                  ? _data->normals[static_cast<std::size_t>(iVertex)]
                  : KVXMathVector();
    return KVX_S_OK;
  }
  using KVXIPolySurfaceVertexNormalLayer::Set;
  KVXResult Set(int iVertex, double iX, double iY, double iZ) override {
    if (iVertex < 1) return KVX_E_INVALIDARG;
    Slot(_data->normals, iVertex) = KVXMathVector(iX, iY, iZ);
    return KVX_S_OK;
  }

 private:
  Data* _data;
};

// Holds u and v side by side in one flat vector, at 2 * iVertex and the element after it: vertex 3
// uses elements 6 and 7. Coordinates not yet stored read as 0.
class TextureLayer final : public KVXIPolySurfaceVertexTextureCoordinateLayer {
 public:
  explicit TextureLayer(std::vector<double>* iValues) : _values(iValues) {}
  KVXResult Get(int iVertex, double& oU, double& oV) const override {
    if (iVertex < 1) return KVX_E_INVALIDARG;
    const std::size_t i = 2u * static_cast<std::size_t>(iVertex);
    oU = i < _values->size() ? (*_values)[i] : 0.0;
    oV = i + 1 < _values->size() ? (*_values)[i + 1] : 0.0;
    return KVX_S_OK;
  }
  KVXResult Set(int iVertex, double iU, double iV) override {
    if (iVertex < 1) return KVX_E_INVALIDARG;
    const std::size_t i = 2u * static_cast<std::size_t>(iVertex);
    // Writing vertex 3 to an empty vector resizes it to 8; skipped vertices become 0, 0.
    if (_values->size() < i + 2) _values->resize(i + 2, 0.0);
    (*_values)[i] = iU;
    (*_values)[i + 1] = iV;
    return KVX_S_OK;
  }

 private:
  std::vector<double>* _values;
};

}  // namespace

KVXIPolyBodyFrameLayers::~KVXIPolyBodyFrameLayers() {
  for (auto& entry : _data) delete entry.second;
}

// Null for a null face or a frame below 1, which keeps such keys out of the map.
KVXIPolyBodyFrameLayers::Data* KVXIPolyBodyFrameLayers::Find(const KVXPolyFace* iFace, int iFrame) {
  if (!iFace || iFrame < 1) return nullptr;
  // A reference to the map's own slot, so the assignment below stores the new Data there.
  Data*& data = _data[{iFace, iFrame}];
  if (!data) data = new Data();
  return data;
}

KVXIPolySurfaceVertexPositionLayer* KVXIPolyBodyFrameLayers::GetPositionLayer(const KVXPolyFace* iFace, int iFrame) {
  try {
    // The Data belongs to the map, so it is not lost if allocating the layer then throws.
    Data* data = Find(iFace, iFrame);
    return data ? new PositionLayer(data) : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

KVXIPolySurfaceVertexNormalLayer* KVXIPolyBodyFrameLayers::GetNormalLayer(const KVXPolyFace* iFace, int iFrame) {
  try {
    Data* data = Find(iFace, iFrame);
    return data ? new NormalLayer(data) : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

KVXIPolySurfaceVertexTextureCoordinateLayer* KVXIPolyBodyFrameLayers::GetTextureLayer(const KVXPolyFace* iFace,
                                                                                      int iFrame, int iIdentifier) {
  try {
    Data* data = Find(iFace, iFrame);
    // Indexing adds an empty entry for a new identifier, so merely asking for a layer makes
    // HasTextureLayer answer true from then on.
    return data ? new TextureLayer(&data->textures[iIdentifier]) : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool KVXIPolyBodyFrameLayers::HasTextureLayer(const KVXPolyFace* iFace, int iFrame, int iIdentifier) const {
  // Looks up with find rather than indexing, so a query creates neither Data nor a texture entry.
  auto it = _data.find({iFace, iFrame});
  return it != _data.end() && it->second->textures.count(iIdentifier) != 0;
}
