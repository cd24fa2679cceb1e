/*
 * Averages the vertex positions of a mesh and keeps the point and the result code for later
 * reading.
 */
#include "KVXPolyMassPropertiesOper.h"

KVXPolyMassPropertiesOper::KVXPolyMassPropertiesOper() : _result(KVX_S_OK) {}
KVXPolyMassPropertiesOper::~KVXPolyMassPropertiesOper() = default;

KVXResult KVXPolyMassPropertiesOper::Run() {
  // Failure is stored first, so the early returns leave it for GetCentroid.
  _result = KVX_E_FAIL;
  _centroid = KVXMathPoint();
  if (!_mesh) return _result;
  KVXIPolySurfaceVertexIterator* it = _mesh->GetVertexIterator();
  if (!it) return _result;
  _result = KVX_S_OK;
  double sx = 0.0, sy = 0.0, sz = 0.0;
  long long count = 0;
  for (it->Begin(); !it->End(); ++*it) {
    KVXMathPoint p;
    // An unreadable vertex enters neither the sums nor the count, so it does not pull the mean.
    if (_mesh->GetVertexPosition(it->Get(), p) < 0) continue;
    sx += p.GetX();
    sy += p.GetY();
    sz += p.GetZ();
    ++count;
  }
  it->Release();
  if (count > 0) {
    const double n = static_cast<double>(count);
    _centroid.SetCoord(sx / n, sy / n, sz / n);
  }
  return _result;
}

KVXResult KVXPolyMassPropertiesOper::GetCentroid(KVXMathPoint& oCentroid) const {
  oCentroid = _centroid;
  return _result;
}
