/*
 * Stores and edits the texture coordinates of one surface, and keeps a bounding box of them for
 * the chart kinds that need it. AddTextureCoordinate writes a vertex into the surface's layer and
 * then calls a hook; the edits go through BeginEdit, walk the vertices and report the change to a
 * hook as well, which is how the box follows along. SetSurface must have succeeded before any of
 * this works. All walks share the chart's single vertex iterator, even those in const methods, so
 * starting an edit or a box update inside another walk disturbs that walk.
 */
#include "KVXPolySurfaceVertexTextureChart.h"

#include <cmath>

#include "KVXPolyMeshImpl.h"

namespace {
// Name of the texture-coordinate layer made on a mesh that has none.
constexpr const char* kDefaultTextureCoordSet = "DEFAULT_TC_SET";
}  // namespace

KVXPolySurfaceVertexTextureChart::KVXPolySurfaceVertexTextureChart() = default;

KVXPolySurfaceVertexTextureChart::KVXPolySurfaceVertexTextureChart(KVXIPolySurface* iSurface) {
  // The result code is dropped here; a chart left without surface or iterator reports the problem
  // in its later calls.
  SetSurface(iSurface);
}

KVXPolySurfaceVertexTextureChart::~KVXPolySurfaceVertexTextureChart() {
  KVXPolyReleasePtr(_vertexIterator);
  KVXPolyReleasePtr(_surface);
}

KVXResult KVXPolySurfaceVertexTextureChart::SetSurface(KVXIPolySurface* iSurface) {
  if (_surface) return KVX_E_FAIL;
  if (!iSurface) return KVX_E_INVALIDARG;
  _surface = iSurface;
  _surface->AddRef();
  // The layer is fetched only to learn whether one exists, so its reference is given back at once.
  if (KVXIPolySurfaceVertexTextureCoordConstLayer* layer = _surface->GetVertexTextureCoordConstLayer()) {
    layer->Release();
  } else if (KVXPolyMeshImpl* mesh = KVXPolyMeshImpl::Cast(_surface)) {
    mesh->AddVertexTextureCoordLayer(kDefaultTextureCoordSet);
  }
  // When no iterator can be had, the surface stays attached, so a second SetSurface is refused and
  // BeginEdit keeps answering KVX_E_FAIL.
  _vertexIterator = _surface->GetVertexIterator();
  return _vertexIterator ? KVX_S_OK : KVX_E_FAIL;
}

KVXIPolySurfaceVertexTextureCoordLayer* KVXPolySurfaceVertexTextureChart::GetLayer() const {
  return _surface ? _surface->GetVertexTextureCoordLayer() : nullptr;
}

KVXResult KVXPolySurfaceVertexTextureChart::GetUVCoord(int iVertex, double& oU, double& oV) const {
  if (!_surface) return KVX_E_POINTER;
  KVXIPolySurfaceVertexTextureCoordLayer* layer = GetLayer();
  if (!layer) return KVX_E_FAIL;
  const KVXResult r = layer->GetUV(iVertex, oU, oV);
  layer->Release();
  return r < 0 ? KVX_E_FAIL : KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexTextureChart::GetXYZCoord(int iVertex, double& oX, double& oY, double& oZ) const {
  if (!_surface) return KVX_E_POINTER;
  KVXMathPoint p;
  if (_surface->GetVertexPosition(iVertex, p) < 0) return KVX_E_FAIL;
  oX = p.GetX();
  oY = p.GetY();
  oZ = p.GetZ();
  return KVX_S_OK;
}

// Restarts the shared iterator. Callers compare the result with KVX_S_OK, because the empty case
// is not a negative code and would pass a test for failure.
KVXResult KVXPolySurfaceVertexTextureChart::InitVertexIterator(int& oVertex) const {
  if (!_vertexIterator) return KVX_E_FAIL;
  _vertexIterator->Begin();
  if (_vertexIterator->End()) {
    oVertex = 0;
    return KVX_S_FALSE;
  }
  oVertex = _vertexIterator->Get();
  return KVX_S_OK;
}

bool KVXPolySurfaceVertexTextureChart::GetNextVertexIndex(int& oVertex) const {
  // Testing the end before advancing lets a finished walk be asked again without stepping past it;
  // oVertex then keeps its last value.
  if (!_vertexIterator || _vertexIterator->End()) return false;
  ++*_vertexIterator;
  if (_vertexIterator->End()) return false;
  oVertex = _vertexIterator->Get();
  return true;
}

KVXResult KVXPolySurfaceVertexTextureChart::AddTextureCoordinate(int iVertex, double iU, double iV,
                                                                 const KVXMathVector& iUDir,
                                                                 const KVXMathVector& iVDir) {
  if (!_surface) return KVX_E_POINTER;
  KVXIPolySurfaceVertexTextureCoordLayer* layer = GetLayer();
  if (!layer) return KVX_E_FAIL;
  KVXResult r = layer->SetUV(iVertex, iU, iV);
  // Each write depends on the one before it, and the hook below runs only when all of them
  // succeeded, so a coordinate the layer refused never widens the box.
  if (r >= 0 && layer->HasTangents()) r = layer->SetTangent(iVertex, iUDir);
  if (r >= 0 && layer->HasBinormals()) r = layer->SetBinormal(iVertex, iVDir);
  layer->Release();
  if (r < 0) return KVX_E_FAIL;
  ReactToAddTextureCoordinate(iVertex, iU, iV, iUDir, iVDir);
  return KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexTextureChart::BeginEdit(KVXIPolySurfaceVertexTextureCoordLayer*& oLayer) const {
  // Cleared first, so that a caller has nothing to release when a negative code comes back.
  oLayer = nullptr;
  if (!_surface) return KVX_E_POINTER;
  if (!_vertexIterator) return KVX_E_FAIL;
  oLayer = GetLayer();
  return oLayer ? KVX_S_OK : KVX_E_FAIL;
}

// Every edit walks all vertices; a vertex the layer refuses is passed over and
// the edit then answers KVX_E_FAIL, the others being done.
KVXResult KVXPolySurfaceVertexTextureChart::TranslateTexture(double iDu, double iDv) {
  KVXIPolySurfaceVertexTextureCoordLayer* layer = nullptr;
  if (const KVXResult r = BeginEdit(layer); r < 0) return r;
  bool failed = false;
  for (_vertexIterator->Begin(); !_vertexIterator->End(); ++*_vertexIterator) {
    const int v = _vertexIterator->Get();
    double u = 0.0, w = 0.0;
    if (layer->GetUV(v, u, w) < 0 || layer->SetUV(v, u + iDu, w + iDv) < 0) failed = true;
  }
  layer->Release();
  // The hook gets the offset once, after the walk, so a box can be shifted by it instead of being
  // rebuilt.
  ReactToTranslateTexture(iDu, iDv);
  return failed ? KVX_E_FAIL : KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexTextureChart::ScaleTexture(double iFactor, unsigned int iMode) {
  KVXIPolySurfaceVertexTextureCoordLayer* layer = nullptr;
  if (const KVXResult r = BeginEdit(layer); r < 0) return r;
  // Only uniform scaling enters the running product: factors 2 and then 0.5 bring _scale back to
  // 1. Modes 1 to 3 leave it alone.
  if (iMode == 0) {
    _scale *= iFactor;
    layer->SetScale(_scale);
  }
  bool failed = false;
  if (iMode <= 3) {
    // A coordinate outside the chosen mode gets factor 1 and is written back unchanged: mode 1
    // with factor 2 turns (0.5, 0.25, 3) into (1, 0.25, 3).
    const double fu = (iMode == 0 || iMode == 1) ? iFactor : 1.0;
    const double fv = (iMode == 0 || iMode == 2) ? iFactor : 1.0;
    const double fw = (iMode == 0 || iMode == 3) ? iFactor : 1.0;
    for (_vertexIterator->Begin(); !_vertexIterator->End(); ++*_vertexIterator) {
      const int v = _vertexIterator->Get();
      double u = 0.0, t = 0.0, w = 0.0;
      if (layer->GetUVW(v, u, t, w) < 0 || layer->SetUVW(v, u * fu, t * fv, w * fw) < 0) failed = true;
    }
  }
  layer->Release();
  ReactToScaleTexture(iFactor, iMode);
  return failed ? KVX_E_FAIL : KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexTextureChart::RotateTexture(double iAngle) {
  KVXIPolySurfaceVertexTextureCoordLayer* layer = nullptr;
  if (const KVXResult r = BeginEdit(layer); r < 0) return r;
  const double c = std::cos(iAngle), s = std::sin(iAngle);
  const KVXMathVector zero(0.0, 0.0, 0.0);
  bool failed = false;
  for (_vertexIterator->Begin(); !_vertexIterator->End(); ++*_vertexIterator) {
    const int v = _vertexIterator->Get();
    double u = 0.0, t = 0.0;
    if (layer->GetUV(v, u, t) < 0) {
      failed = true;
      continue;
    }
    // A quarter turn takes (1, 0) to (0, 1). Both results come from the old u and t, so neither
    // may be overwritten before the other is computed.
    const double nu = u * c - t * s, nv = u * s + t * c;
    if (layer->SetUV(v, nu, nv) < 0) {
      failed = true;
      continue;
    }
    // Rotation has no hook of its own and reports each vertex as an addition. The directions
    // passed are zero because no tangent or binormal is computed here, and an override must not
    // move the vertex iterator while this loop runs.
    ReactToAddTextureCoordinate(v, nu, nv, zero, zero);
  }
  layer->Release();
  return failed ? KVX_E_FAIL : KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexTextureChart::ReactToAddTextureCoordinate(int, double, double, const KVXMathVector&,
                                                                        const KVXMathVector&) {
  return KVX_S_OK;
}
KVXResult KVXPolySurfaceVertexTextureChart::ReactToTranslateTexture(double, double) { return KVX_S_OK; }
KVXResult KVXPolySurfaceVertexTextureChart::ReactToScaleTexture(double, unsigned int) { return KVX_S_OK; }
// GenerateAtlas calls this for each chart before packing and UpdateAfterPacking afterwards, and
// stops at a negative code, so an override can end the run.
KVXResult KVXPolySurfaceVertexTextureChart::PrepareForPacking() { return KVX_S_OK; }
KVXResult KVXPolySurfaceVertexTextureChart::UpdateAfterPacking() { return KVX_S_OK; }
// A plain chart has no box: the four outputs keep whatever the caller put in them, although the
// code is KVX_S_OK.
KVXResult KVXPolySurfaceVertexTextureChart::GetBBox(double&, double&, double&, double&) const { return KVX_S_OK; }

// Bounding-box chart ------------------------------------------------------------

KVXPolySurfaceVertexTextureChartBBox* KVXPolySurfaceVertexTextureChartBBox::Cast(
    KVXPolySurfaceVertexTextureChart* iChart) {
  // Box charts also answer to TypeChartBBox and derive from this class, so the static_cast below
  // holds for both kinds. The caller has to release the added reference.
  if (!iChart || !iChart->IsInstanceOf(TypeChartBBox)) return nullptr;
  iChart->AddRef();
  return static_cast<KVXPolySurfaceVertexTextureChartBBox*>(iChart);
}

KVXResult KVXPolySurfaceVertexTextureChartBBox::ReactToAddTextureCoordinate(int, double iU, double iV,
                                                                            const KVXMathVector&,
                                                                            const KVXMathVector&) {
  // The first coordinate sets all four bounds; starting from the initial zeros would stretch the
  // box to the origin. Adding (3, 4) and then (5, 2) gives u from 3 to 5 and v from 2 to 4. The
  // mark is not cleared afterwards, so projecting again onto the same chart widens the old box.
  if (!_boxValid) {
    _uMin = _uMax = iU;
    _vMin = _vMax = iV;
    _boxValid = 1;
    return KVX_S_OK;
  }
  if (iU < _uMin)
    _uMin = iU;
  else if (iU > _uMax)
    _uMax = iU;
  if (iV < _vMin)
    _vMin = iV;
  else if (iV > _vMax)
    _vMax = iV;
  return KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexTextureChartBBox::ReactToTranslateTexture(double iDu, double iDv) {
  _uMin += iDu;
  _uMax += iDu;
  _vMin += iDv;
  _vMax += iDv;
  return KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexTextureChartBBox::ReactToScaleTexture(double iFactor, unsigned int iMode) {
  // Mode 3 scales only the third coordinate, which the box does not cover. The bounds stay in
  // order as long as the factor is not negative.
  if (iMode == 0 || iMode == 1) {
    _uMin *= iFactor;
    _uMax *= iFactor;
  }
  if (iMode == 0 || iMode == 2) {
    _vMin *= iFactor;
    _vMax *= iFactor;
  }
  return KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexTextureChartBBox::GetBBox(double& oUMin, double& oUMax, double& oVMin,
                                                        double& oVMax) const {
  if (!_boxValid) return KVX_E_FAIL;
  oUMin = _uMin;
  oUMax = _uMax;
  oVMin = _vMin;
  oVMax = _vMax;
  return KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexTextureChartBBox::SetBottomLeftCorner(double iU, double iV) {
  // The box moves along through ReactToTranslateTexture: with its corner at (2, 3) and a target of
  // (0, 0), the offset is (-2, -3) and the new minimum is the target itself.
  return TranslateTexture(iU - _uMin, iV - _vMin);
}

KVXResult KVXPolySurfaceVertexTextureChartBBox::UpdateBoundingBox() {
  KVXIPolySurfaceVertexTextureCoordLayer* layer = nullptr;
  if (const KVXResult r = BeginEdit(layer); r < 0) return r;
  int v = 0;
  KVXResult r = InitVertexIterator(v);
  bool first = true;
  // The extent is gathered in locals and stored only after a complete walk, so a failed read
  // leaves the previous box as it was. Without vertices, first stays true and the box is also
  // kept, with KVX_S_OK returned.
  double uMin = 0.0, uMax = 0.0, vMin = 0.0, vMax = 0.0;
  for (bool more = r == KVX_S_OK; more; more = GetNextVertexIndex(v)) {
    double u = 0.0, t = 0.0;
    if (layer->GetUV(v, u, t) < 0) {
      r = KVX_E_FAIL;
      break;
    }
    if (first) {
      uMin = uMax = u;
      vMin = vMax = t;
      first = false;
      continue;
    }
    uMin = std::fmin(uMin, u);
    uMax = std::fmax(uMax, u);
    vMin = std::fmin(vMin, t);
    vMax = std::fmax(vMax, t);
  }
  layer->Release();
  if (r < 0) return KVX_E_FAIL;
  if (!first) {
    _uMin = uMin;
    _uMax = uMax;
    _vMin = vMin;
    _vMax = vMax;
  }
  return KVX_S_OK;
}

// Box chart ---------------------------------------------------------------------

KVXPolySurfaceVertexTextureChartBox* KVXPolySurfaceVertexTextureChartBox::Cast(
    KVXPolySurfaceVertexTextureChart* iChart) {
  if (!iChart || !iChart->IsInstanceOf(TypeChartBox)) return nullptr;
  iChart->AddRef();
  return static_cast<KVXPolySurfaceVertexTextureChartBox*>(iChart);
}

KVXResult KVXPolySurfaceVertexTextureChartBox::GetUVWCoord(int iVertex, double& oU, double& oV, double& oW) const {
  if (!GetSurface()) return KVX_E_POINTER;
  KVXIPolySurfaceVertexTextureCoordLayer* layer = GetLayer();
  if (!layer) return KVX_E_FAIL;
  const KVXResult r = layer->GetUVW(iVertex, oU, oV, oW);
  layer->Release();
  return r < 0 ? KVX_E_FAIL : KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexTextureChartBox::ReflexionU() {
  KVXIPolySurfaceVertexTextureCoordLayer* layer = nullptr;
  if (const KVXResult r = BeginEdit(layer); r < 0) return r;
  bool failed = false;
  int v = 0;
  for (bool more = InitVertexIterator(v) == KVX_S_OK; more; more = GetNextVertexIndex(v)) {
    double u = 0.0, t = 0.0;
    // A vertex whose coordinates are refused is skipped before its tangent is touched, so its
    // tangent keeps matching its unmirrored u. Binormals need no change, since v stays the same.
    if (layer->GetUV(v, u, t) < 0 || layer->SetUV(v, -u, t) < 0) {
      failed = true;
      continue;
    }
    double x = 0.0, y = 0.0, z = 0.0;
    if (layer->HasTangents() && layer->GetTangent(v, x, y, z) >= 0) layer->SetTangent(v, -x, -y, -z);
  }
  layer->Release();
  // Mirroring swaps the roles of the bounds (u from 1 to 3 becomes -3 to -1), so the box is
  // rebuilt. This has to wait until the loop is over, because the rebuild walks the same iterator.
  const KVXResult r = UpdateBoundingBox();
  return failed ? KVX_E_FAIL : r;
}

KVXResult KVXPolySurfaceVertexTextureChartBox::SetDeltaU(double iDelta) {
  KVXIPolySurfaceVertexTextureCoordLayer* layer = nullptr;
  if (const KVXResult r = BeginEdit(layer); r < 0) return r;
  bool failed = false;
  int v = 0;
  for (bool more = InitVertexIterator(v) == KVX_S_OK; more; more = GetNextVertexIndex(v)) {
    double u = 0.0, t = 0.0;
    // SetUVW takes all three values, so u and v are read first and written back unchanged. The box
    // therefore stays valid and no hook is called.
    if (layer->GetUV(v, u, t) < 0 || layer->SetUVW(v, u, t, iDelta) < 0) failed = true;
  }
  layer->Release();
  return failed ? KVX_E_FAIL : KVX_S_OK;
}
