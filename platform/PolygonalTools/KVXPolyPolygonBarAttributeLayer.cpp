/*
 * Keeps one pointer per bar in a hash map and carries the values along when the polygon reports
 * bar splits and merges.
 */
#include "KVXPolyPolygonBarAttributeLayer.h"

#include <new>

#include "KVXResult.h"

long KVXPolyPolygonBarAttributeLayer::Get(const KVXPolyBar2D* iBar, const void*& oValue) const {
  auto it = _values.find(iBar);
  // On failure oValue is left as it was; a bar set to a null value still counts as having one.
  if (it == _values.end()) return KVX_E_FAIL;
  oValue = it->second;
  return KVX_S_OK;
}

long KVXPolyPolygonBarAttributeLayer::Set(const KVXPolyBar2D* iBar, const void* iValue) {
  if (!iBar) return KVX_E_INVALIDARG;
  try {
    _values[iBar] = iValue;
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}

void KVXPolyPolygonBarAttributeLayerObserver::ReactToSplitBar(const KVXPolyBar2D* iOld, KVXPolyVertex2D*,
                                                              KVXPolyBar2D* iFirst, KVXPolyBar2D* iSecond, double) {
  const void* value = nullptr;
  if (_layer->Get(iOld, value) < 0) return;
  _layer->Set(iFirst, value);
  _layer->Set(iSecond, value);
  _layer->Remove(iOld);
}

void KVXPolyPolygonBarAttributeLayerObserver::ReactToMergeBars(KVXPolyBar2D* iKept, const KVXPolyBar2D* iRemoved) {
  const void* value = nullptr;
  // The kept bar's own value wins, even when that value is null.
  if (!_layer->Has(iKept) && _layer->Get(iRemoved, value) >= 0) _layer->Set(iKept, value);
  _layer->Remove(iRemoved);
}
