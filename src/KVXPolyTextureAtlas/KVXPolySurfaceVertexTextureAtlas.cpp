/*
 * Builds a texture atlas for a body by flattening one chart per face and then packing the charts
 * together. GenerateAtlas has CreateChart wrap each face's surface, points the shared projection
 * at that chart, and ProjectSurface passes the vertices through ProjectSurfaceVertex into the
 * chart's AddTextureCoordinate. Packing starts only after the last face is flattened, and
 * UpdateAfterPacking follows it. Both methods must be set beforehand; the atlas holds references
 * on them and on its charts, while the projection holds one chart at a time.
 */
#include "KVXPolySurfaceVertexTextureAtlas.h"

#include <new>

#include "KVXIPolyMesh.h"
#include "KVXPolyBody.h"
#include "KVXPolyCell.h"
#include "KVXTolerance.h"

// Projection ----------------------------------------------------------------------

KVXPolySurfaceVertexTextureProjection::~KVXPolySurfaceVertexTextureProjection() { KVXPolyReleasePtr(_chart); }

KVXResult KVXPolySurfaceVertexTextureProjection::SetChart(KVXPolySurfaceVertexTextureChart* iChart) {
  KVXPolyReleasePtr(_chart);
  // One projection serves all faces in turn, so the flag is cleared to make Initialize compute
  // afresh; the plane projection would otherwise return early and keep the previous face's basis.
  _initialized = false;
  if (!iChart) return KVX_E_FAIL;
  _chart = iChart;
  _chart->AddRef();
  return Initialize() < 0 ? KVX_E_FAIL : KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexTextureProjection::ProjectSurface() const {
  if (!_initialized || !_chart) return KVX_E_FAIL;
  int v = 0;
  const KVXResult start = _chart->InitVertexIterator(v);
  if (start < 0) return KVX_E_FAIL;
  // A surface without vertices answers KVX_S_FALSE, which is no failure: the loop is skipped and
  // the result is KVX_S_OK.
  for (bool more = start == KVX_S_OK; more; more = _chart->GetNextVertexIndex(v)) {
    double u = 0.0, t = 0.0;
    KVXMathVector uDir, vDir;
    if (const KVXResult r = ProjectSurfaceVertex(v, &u, &t, &uDir, &vDir); r < 0) return r;
    if (const KVXResult r = _chart->AddTextureCoordinate(v, u, t, uDir, vDir); r < 0) return r;
  }
  return KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexTextureProjectionPlane::Initialize() {
  if (IsInitialized()) return KVX_S_OK;
  KVXPolySurfaceVertexTextureChart* chart = GetChart();
  if (!chart) return KVX_E_FAIL;
  if (KVXPolySurfaceVertexTextureUtils::ComputeAverageNormal(chart->GetSurface(), _normal) < 0) return KVX_E_FAIL;
  KVXPolySurfaceVertexTextureUtils::GenerateBasis_xOyPlane(_normal, _uDir, _vDir);
  // Set only once the basis is complete, since ProjectSurface refuses to run without this flag.
  SetInitialized();
  return KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexTextureProjectionPlane::ProjectSurfaceVertex(int iVertex, double* oU, double* oV,
                                                                           KVXMathVector* oUDir,
                                                                           KVXMathVector* oVDir) const {
  const KVXPolySurfaceVertexTextureChart* chart = GetChart();
  if (!chart) return KVX_E_POINTER;
  double x = 0.0, y = 0.0, z = 0.0;
  if (const KVXResult r = chart->GetXYZCoord(iVertex, x, y, z); r < 0) return r;
  const KVXMathVector p(x, y, z);
  // Coordinates are measured from the model origin, not from the face, so they can be negative or
  // large; the distance along the normal is dropped.
  if (oU) *oU = p.Dot(_uDir);
  if (oV) *oV = p.Dot(_vDir);
  if (oUDir) *oUDir = _uDir;
  if (oVDir) *oVDir = _vDir;
  return KVX_S_OK;
}

// Utilities -------------------------------------------------------------------------

KVXResult KVXPolySurfaceVertexTextureUtils::ComputeAverageNormal(const KVXIPolySurface* iSurface,
                                                                 KVXMathVector& oNormal) {
  const KVXIPolyMesh* mesh = iSurface ? iSurface->CastToPolyMesh() : nullptr;
  if (!mesh) return KVX_E_FAIL;
  KVXIPolyMeshTriangleIterator* it = mesh->GetTriangleIterator();
  if (!it) return KVX_E_FAIL;
  KVXIPolySurfaceVertexPositionConstLayer* positions = mesh->GetVertexPositionConstLayer();
  if (!positions) {
    it->Release();
    return KVX_E_FAIL;
  }
  KVXMathVector sum(0.0, 0.0, 0.0);
  for (it->Begin(); !it->End(); ++*it) {
    int v[3];
    if (mesh->GetTriangle(it->Get(), v) < 0) continue;
    KVXMathPoint p[3];
    if (positions->Get(v[0], p[0]) < 0 || positions->Get(v[1], p[1]) < 0 || positions->Get(v[2], p[2]) < 0) continue;
    const KVXMathVector a(p[0].GetX() - p[1].GetX(), p[0].GetY() - p[1].GetY(), p[0].GetZ() - p[1].GetZ());
    const KVXMathVector b(p[0].GetX() - p[2].GetX(), p[0].GetY() - p[2].GetY(), p[0].GetZ() - p[2].GetZ());
    // The cross product points along the triangle's normal and is twice its area long, which gives
    // the area weighting. Corners (0,0,0), (1,0,0), (0,1,0) give a = (-1,0,0), b = (0,-1,0) and
    // add (0,0,1).
    sum = sum + a.Cross(b);
  }
  sum.Normalize();
  oNormal = sum;
  positions->Release();
  it->Release();
  return KVX_S_OK;
}

void KVXPolySurfaceVertexTextureUtils::GenerateBasis_xOyPlane(const KVXMathVector& iNormal, KVXMathVector& oU,
                                                              KVXMathVector& oV) {
  const double nx = iNormal.GetX(), ny = iNormal.GetY();
  // Away from the z axis, u is the horizontal vector perpendicular to the normal and v completes a
  // right-handed set with u x v = normal: (1,0,0) gives u = (0,1,0), v = (0,0,1). Near the axis
  // (-ny, nx) is too short to normalise, and flipping u for a downward normal keeps that
  // orientation.
  if (nx * nx + ny * ny >= KVXGetDefaultTolerance().EpsilonForSquareLengthTest()) {
    oU = KVXMathVector(-ny, nx, 0.0);
    oU.Normalize();
    oV = iNormal.Cross(oU);
    return;
  }
  oU = KVXMathVector(iNormal.GetZ() > 0.0 ? 1.0 : -1.0, 0.0, 0.0);
  oV = KVXMathVector(0.0, 1.0, 0.0);
}

// Atlas -------------------------------------------------------------------------------

KVXPolySurfaceVertexTextureAtlas::KVXPolySurfaceVertexTextureAtlas(KVXPolySurfaceVertexTexturePacking* iPacking,
                                                                   KVXPolySurfaceVertexTextureProjection* iProjection)
    : _packing(iPacking), _projection(iProjection) {
  if (_packing) _packing->AddRef();
  if (_projection) _projection->AddRef();
}

KVXPolySurfaceVertexTextureAtlas::~KVXPolySurfaceVertexTextureAtlas() {
  ReleaseCharts();
  KVXPolyReleasePtr(_packing);
  KVXPolyReleasePtr(_projection);
}

void KVXPolySurfaceVertexTextureAtlas::ReleaseCharts() {
  // The collection holds plain pointers, so each chart's reference has to be given back by hand
  // before the list is emptied.
  for (void* p : _charts)
    if (p) static_cast<KVXPolySurfaceVertexTextureChart*>(p)->Release();
  _charts.RemoveAll();
}

KVXResult KVXPolySurfaceVertexTextureAtlas::SetPackingMethod(KVXPolySurfaceVertexTexturePacking* iPacking) {
  if (_packing || !iPacking) return KVX_E_FAIL;
  _packing = iPacking;
  _packing->AddRef();
  return KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexTextureAtlas::SetProjectionMethod(KVXPolySurfaceVertexTextureProjection* iProjection) {
  if (_projection || !iProjection) return KVX_E_FAIL;
  _projection = iProjection;
  _projection->AddRef();
  return KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexTextureAtlas::GenerateAtlas(KVXPolyBody* iBody) {
  if (!_packing || !_projection || !iBody) return KVX_E_FAIL;
  ReleaseCharts();
  const int nbFaces = iBody->GetNbFaces();
  try {
    _charts.Size(nbFaces);
  } catch (...) {
    return KVX_E_FAIL;
  }
  for (int i = 1; i <= nbFaces; ++i) {
    const KVXPolyFace* face = iBody->GetFace(i);
    // A face without a surface still yields a chart, but one that has no surface; the plane
    // projection then fails in SetChart because it has no normal to compute.
    KVXPolySurfaceVertexTextureChart* chart = CreateChart(face ? face->GetSurface() : nullptr);
    if (!chart) return KVX_E_FAIL;
    // Stored before any step that can fail, so that ReleaseCharts finds the chart after an early
    // return. Slots count from 1, like the faces.
    _charts[i] = chart;
    if (const KVXResult r = _projection->SetChart(chart); r < 0) return r;
    if (const KVXResult r = _projection->ProjectSurface(); r < 0) return r;
    chart->SetIndex(i);
    if (const KVXResult r = chart->PrepareForPacking(); r < 0) return r;
  }
  const KVXResult packed = _packing->Pack(_charts);
  if (packed < 0 || _charts.Size() == 0) return packed;
  KVXResult r = KVX_S_OK;
  // No null test is needed here, as reaching this point means that every slot was filled above.
  for (void* p : _charts) {
    r = static_cast<KVXPolySurfaceVertexTextureChart*>(p)->UpdateAfterPacking();
    if (r < 0) break;
  }
  return r;
}

KVXPolySurfaceVertexTextureChart* KVXPolySurfaceVertexTextureAtlasBBox::CreateChart(KVXIPolySurface* iSurface) const {
  // An allocation failure gives null instead of throwing, and GenerateAtlas turns that into
  // KVX_E_FAIL.
  return new (std::nothrow) KVXPolySurfaceVertexTextureChartBBox(iSurface);
}

KVXPolySurfaceVertexTextureChart* KVXPolySurfaceVertexTextureAtlasBox::CreateChart(KVXIPolySurface* iSurface) const {
  return new (std::nothrow) KVXPolySurfaceVertexTextureChartBox(iSurface);
}
