#pragma once
// Polyline curves for tests: a writable curve vertex position layer kept in a
// vector (vertex numbers from 1), and a curve on it made by the platform's
// curve factory.
#include <vector>

#include "KVXIPolyCurve.h"
#include "KVXPolyBars.h"
#include "KVXPolyBarsToPolyCurveFactory.h"
#include "KVXTestRefPtr.h"

namespace kvxtest {

class VectorCurvePositions : public KVXIPolyCurveVertexPositionLayer {
 public:
  explicit VectorCurvePositions(std::vector<KVXMathPoint> iPositions) : _positions(std::move(iPositions)) {}
  KVXResult Get(int iVertex, KVXMathPoint& oPosition) const override {
    if (iVertex < 1 || iVertex > static_cast<int>(_positions.size())) return KVX_E_INVALIDARG;
    oPosition = _positions[static_cast<std::size_t>(iVertex - 1)];
    return KVX_S_OK;
  }
  KVXResult Get(int iVertex, double& oX, double& oY, double& oZ) const override {
    KVXMathPoint p;
    const KVXResult rc = Get(iVertex, p);
    if (rc >= 0) p.GetCoord(oX, oY, oZ);
    return rc;
  }
  KVXResult Set(int iVertex, const KVXMathPoint& iPosition) override {
    if (iVertex < 1 || iVertex > static_cast<int>(_positions.size())) return KVX_E_INVALIDARG;
    _positions[static_cast<std::size_t>(iVertex - 1)] = iPosition;
    return KVX_S_OK;
  }
  const std::vector<KVXMathPoint>& Positions() const { return _positions; }

 private:
  ~VectorCurvePositions() override = default;
  std::vector<KVXMathPoint> _positions;
};

// An open curve through the listed vertex numbers of the layer (one reference
// to the holder).
inline RefPtr<KVXIPolyCurve> MakeCurve(const KVXIPolyCurveVertexPositionConstLayer& iLayer,
                                       const std::vector<int>& iVertices) {
  KVXPolyBars bars;
  KVXPolyBarsToPolyCurveFactory factory(bars, &iLayer, nullptr, 0);
  KVXIPolyCurve* curve = nullptr;
  if (factory.NewCurve(curve) < 0) return RefPtr<KVXIPolyCurve>(nullptr);
  for (int v : iVertices) curve->AppendVertex(v);
  return RefPtr<KVXIPolyCurve>(curve);
}

}  // namespace kvxtest
