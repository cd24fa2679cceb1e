#pragma once
// Per-bar values of a planar polygon: the bar attribute layer (one
// pointer-sized value per bar, none until set), the bar surface layer that
// the planar sections fill with the surface each bar comes from, and the
// observer that keeps a layer in step while operators edit the polygon.
#include <unordered_map>

#include "KVXPolyPolygon2D.h"

class KVXPolyPolygonBarAttributeLayer {
 public:
  explicit KVXPolyPolygonBarAttributeLayer(const KVXPolyPolygon2D& iPolygon) : _polygon(&iPolygon) {}
  virtual ~KVXPolyPolygonBarAttributeLayer() = default;

  // 0 and the bar's value; KVX_E_FAIL when it has none.
  long Get(const KVXPolyBar2D* iBar, const void*& oValue) const;
  // KVX_E_INVALIDARG for a null bar; KVX_E_OUTOFMEMORY.
  long Set(const KVXPolyBar2D* iBar, const void* iValue);
  void Remove(const KVXPolyBar2D* iBar) { _values.erase(iBar); }
  bool Has(const KVXPolyBar2D* iBar) const { return _values.count(iBar) != 0; }
  const KVXPolyPolygon2D* GetPolygon() const { return _polygon; }

 private:
  const KVXPolyPolygon2D* _polygon;
  std::unordered_map<const KVXPolyBar2D*, const void*> _values;
};

// The surface (a mesh pointer, not owned) each bar of a section comes from.
class KVXPolyPolygonBarSurfaceLayer : public KVXPolyPolygonBarAttributeLayer {
 public:
  using KVXPolyPolygonBarAttributeLayer::KVXPolyPolygonBarAttributeLayer;
};

// A split bar's two pieces keep its value; a bar merged into a duplicate
// gives its value to the kept one when that one has none; a removed bar's
// value is dropped. Register it on the polygon for the edits to follow, and
// unregister it before either dies; neither is owned.
class KVXPolyPolygonBarAttributeLayerObserver : public KVXPolyPolygonObserver2D {
 public:
  KVXPolyPolygonBarAttributeLayerObserver(KVXPolyPolygonBarAttributeLayer& iLayer, const KVXPolyPolygon2D& iPolygon)
      : _layer(&iLayer), _polygon(&iPolygon) {}
  void ReactToSplitBar(const KVXPolyBar2D* iOld, KVXPolyVertex2D* iVertex, KVXPolyBar2D* iFirst,
                       KVXPolyBar2D* iSecond, double iParameter) override;
  void ReactToMergeBars(KVXPolyBar2D* iKept, const KVXPolyBar2D* iRemoved) override;
  void ReactToRemoveBar(const KVXPolyBar2D* iBar) override { _layer->Remove(iBar); }
  const KVXPolyPolygon2D* GetPolygon() const { return _polygon; }

 private:
  KVXPolyPolygonBarAttributeLayer* _layer;
  const KVXPolyPolygon2D* _polygon;
};
