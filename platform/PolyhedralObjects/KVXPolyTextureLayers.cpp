/*
 * Gives access to vertex texture layers through views and checks the class and dimension of new
 * ones before the mesh makes them. A view holds no coordinates: it reads and writes the layer's
 * own array, so views of one layer see each other's changes.
 */
#include "KVXPolyTextureLayers.h"

#include <new>

#include "KVXPolyCompactMesh.h"

class KVXPolyTextureLayerView final : public KVXIPolySurfaceVertexTextureCoordinateLayer {
 public:
  // The mesh owns the layer, so the reference is taken on the mesh to keep the layer alive as long
  // as the view.
  explicit KVXPolyTextureLayerView(KVXPolyVertexTextureLayer* iLayer) : _layer(iLayer) { _layer->_mesh->AddRef(); }
  KVXResult Get(int iVertex, double& oU, double& oV) const override {
    if (!_layer->_mesh->IsVertex(iVertex)) return KVX_E_INVALIDARG;
    // Pairs are placed by vertex number without subtracting 1: vertex 3 uses values 6 and 7, and
    // the pair at 0 stays unused.
    const std::size_t i = 2u * static_cast<std::size_t>(iVertex);
    oU = i < _layer->_values.size() ? _layer->_values[i] : 0.0;
    oV = i + 1 < _layer->_values.size() && _layer->_dimension >= 2 ? _layer->_values[i + 1] : 0.0;
    return KVX_S_OK;
  }
  KVXResult Set(int iVertex, double iU, double iV) override {
    if (!_layer->_mesh->IsVertex(iVertex)) return KVX_E_INVALIDARG;
    const std::size_t i = 2u * static_cast<std::size_t>(iVertex);
    // Grows on the first write to a high vertex; the vertices skipped over are filled with zeros,
    // the same value Get answers past the end.
    if (_layer->_values.size() < i + 2) _layer->_values.resize(i + 2, 0.0);
    _layer->_values[i] = iU;
    _layer->_values[i + 1] = _layer->_dimension >= 2 ? iV : 0.0;
    return KVX_S_OK;
  }

 protected:
  // This may drop the mesh's last reference and the layer with it, so _layer must not be used
  // afterwards.
  ~KVXPolyTextureLayerView() override { _layer->_mesh->Release(); }

 private:
  KVXPolyVertexTextureLayer* _layer;
};

KVXIPolySurfaceVertexTextureCoordinateLayer* KVXPolyVertexTextureLayer::GetWritableView() {
  // The mesh's own layer keeps its coordinates in the mesh, not in _values, so the mesh supplies
  // the view.
  if (_meshLayer) return _mesh->GetVertexTextureCoordinateLayer();
  return new (std::nothrow) KVXPolyTextureLayerView(this);
}

KVXIPolySurfaceVertexTextureCoordinateConstLayer* KVXPolyVertexTextureLayer::GetConstView() const {
  return const_cast<KVXPolyVertexTextureLayer*>(this)->GetWritableView();
}

KVXPolyVertexTextureLayer* KVXPolyTextureVertexCoords2DLayer::AddNewLayer(KVXPolyCompactMesh* iMesh, int, int iDimension,
                                                                          int iIdentifier) {
  if (!iMesh || iDimension != 2) return nullptr;
  return iMesh->AddTextureLayer(KVXPolyTextureLayerClass::TextureVertexCoords2D, 2, iIdentifier);
}

namespace Poly {
KVXPolyVertexTextureLayer* AddNewLayer(KVXPolyCompactMesh* iMesh, int iClassId, int iDimension, int iIdentifier) {
  if (!iMesh) return nullptr;
  // Class and dimension must agree: Float1D with 2 is refused, Generic with 3 accepted.
  // TextureVertexCoords2D matches no case here and yields null;
  // KVXPolyTextureVertexCoords2DLayer::AddNewLayer makes that class.
  const bool fits = (iClassId == KVXPolyTextureLayerClass::Float1D && iDimension == 1) ||
                    (iClassId == KVXPolyTextureLayerClass::Float2D && iDimension == 2) ||
                    (iClassId == KVXPolyTextureLayerClass::Generic && iDimension >= 1 && iDimension <= 4);
  return fits ? iMesh->AddTextureLayer(iClassId, iDimension, iIdentifier) : nullptr;
}
}  // namespace Poly
