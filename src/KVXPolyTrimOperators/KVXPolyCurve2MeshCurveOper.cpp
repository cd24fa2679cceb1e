/*
 * Projects sets of space points onto a mesh and turns each set into regular mesh curves. The hole
 * curves are extracted once at construction, and the search structure is built by the first run
 * and kept for later ones. For each set, a run projects the points, filters the raw curve,
 * regularises it against the hole curves and checks the curves this added. Projection finds the
 * closest point, then classifies it on the triangle, or on those sharing the bar or vertex it fell
 * on.
 */
#include "KVXPolyCurve2MeshCurveOper.h"

#include "KVXFatalError.h"
#include "KVXPolyHolesExtractOperator.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveFilterOper.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyPointMeshDistance.h"
#include "KVXPolyPointMeshDistanceAccelerator.h"
#include "KVXPolyRegularizeOperator.h"
#include "KVXRawCollint.h"

KVXPolyCurve2MeshCurveOper::KVXPolyCurve2MeshCurveOper(KVXIPolyMesh* iMesh) : _mesh(iMesh) {
  if (!_mesh) return;
  _mesh->AddRef();
  KVXPolyHolesExtractOperator holes(_mesh);
  holes.Run(_holeCurves);
}

KVXPolyCurve2MeshCurveOper::~KVXPolyCurve2MeshCurveOper() {
  // The hole curves carry references handed over by the extraction, so they are released here. The
  // accelerator was built from the iterator and the mesh and goes before both.
  ReleaseCurves(_holeCurves);
  delete _accelerator;
  if (_triangleIterator) _triangleIterator->Release();
  if (_mesh) _mesh->Release();
}

KVX_IMPLEMENT_METACLASS(KVXPolyCurve2MeshCurveOper, KVXBaseUnknown)

bool KVXPolyCurve2MeshCurveOper::Run(KVXListPtrKVXPolyMCurve& oCurves, const KVXTolerance* iTolerance) {
  if (!_mesh) return false;
  if (!_triangleIterator) _triangleIterator = _mesh->GetTriangleIterator();
  if (_triangleIterator && !_accelerator)
    _accelerator = KVXPolyPointMeshDistanceAccelerator::New(*_mesh, *_triangleIterator);
  if (!_accelerator) return false;
  // Tested after the accelerator is built, so a run without sets still makes ProjectPoint usable.
  if (!_pointSets || _nbSets <= 0) return true;

  KVXPolyMCurveFilterOper filter(_mesh);
  KVXPolyRegularizeOperator regularize(_mesh, _holeCurves);
  // Curves of oCurves already found regular stay so (the mesh does not
  // change): each set checks only the curves appended since.
  int checked = 0;
  for (int s = 0; s < _nbSets; ++s) {
    KVXMathSetOfPoints& set = _pointSets[s];
    const int n = set.GetNumberOfPoints();
    if (n < 2) return false;
    if (n == 2) {
      // Both ends are read before the resize and written back after it, so nothing relies on the
      // resize keeping them. Ends at x 0 and 2 gain a point at 1, and a later run finds three
      // points and adds none.
      const KVXMathPoint p0 = set.GetPoint(0), p1 = set.GetPoint(1);
      set.SetNumberOfPoints(3);
      set.SetPoint(p0, 0);
      set.SetPoint(p0 + (p1 - p0) * 0.5, 1);
      set.SetPoint(p1, 2);
    }
    KVXPolyMCurve* curve = new KVXPolyMCurve(_mesh);
    for (int i = 0; i < set.GetNumberOfPoints(); ++i) {
      KVXPolyMPoint meshPoint;
      if (ProjectPoint(set.GetPoint(i), meshPoint, iTolerance)) curve->AppendPoint(meshPoint);
    }
    filter.Run(curve);
    bool ok = regularize.Run(curve, oCurves);
    // If checked is 3 and this set brought the list to 5, only curves 4 and 5 are tested. The
    // first set starts at 1 and so covers the caller's own curves.
    for (int i = checked + 1; ok && i <= oCurves.Size(); ++i)
      if (!oCurves[i] || !oCurves[i]->IsRegular()) ok = false;
    if (ok) checked = oCurves.Size();
    // Released before the result is tested, so the failing path does not leak the raw curve.
    curve->Release();
    if (!ok) return false;
  }
  return true;
}

bool KVXPolyCurve2MeshCurveOper::ProjectPoint(const KVXMathPoint& iPoint, KVXPolyMPoint& oMeshPoint,
                                              const KVXTolerance* iTolerance) {
  if (!KVX_ASSERT(_mesh)) return false;
  const KVXPolyMPointClassifierOper classifier(iTolerance);
  const KVXTolerance& tolerance = iTolerance ? *iTolerance : KVXGetDefaultTolerance();
  const KVXPolyPointMeshDistance distance(tolerance.GetCheckedConfusionDistance(),
                                          tolerance.GetCheckedSecondDistance());
  KVXPolyPointMeshDistance::Result record;
  // The query answers 1 when nothing was found and a negative code on failure.
  if (!_accelerator || distance.Run(iPoint, *_accelerator, record) != 0) return false;

  const int t = record.triangle;
  KVXMathPoint corners[3];
  int a = 0, b = 0, c = 0;
  if (!t || _mesh->GetTrianglePositions(t, corners) < 0 || _mesh->GetTriangle(t, a, b, c) < 0) return false;
  // The weights follow the corner order: 0.5, 0.5 and 0 give the middle of the first two corners.
  const KVXMathPoint q(record.weights[0] * corners[0].GetX() + record.weights[1] * corners[1].GetX() +
                           record.weights[2] * corners[2].GetX(),
                       record.weights[0] * corners[0].GetY() + record.weights[1] * corners[1].GetY() +
                           record.weights[2] * corners[2].GetY(),
                       record.weights[0] * corners[0].GetZ() + record.weights[1] * corners[1].GetZ() +
                           record.weights[2] * corners[2].GetZ());

  int u = 0, v = 0;
  // Location 0 is classified on the triangle itself, 1 to 3 stand for the bars ab, bc and ac, and
  // 4 to 6 for the vertices a, b and c.
  switch (record.location) {
    case 0:
      return classifier.Classify(_mesh, t, q, oMeshPoint);
    case 1:
      u = a, v = b;
      break;
    case 2:
      u = b, v = c;
      break;
    case 3:
      u = a, v = c;
      break;
    case 4:
    case 5:
    case 6: {
      // A point at a vertex may be refused by this triangle yet accepted by a neighbour, so the
      // triangles around the vertex are tried in turn.
      if (classifier.Classify(_mesh, t, q, oMeshPoint)) return true;
      const int vertex = record.location == 4 ? a : (record.location == 5 ? b : c);
      KVXRawCollint around;
      if (_mesh->GetTrianglesAroundVertex(vertex, around) < 0) return false;
      for (int i = 1; i <= around.Size(); ++i)
        if (classifier.Classify(_mesh, around[i], q, oMeshPoint)) return true;
      return false;
    }
    default:
      return false;
  }
  int t1 = 0, t2 = 0;
  // A zero index means no triangle on that side of the bar; the first triangle that accepts the
  // point wins.
  if (_mesh->GetBarTriangles(u, v, t1, t2) < 0) return false;
  if (t1 != 0 && classifier.Classify(_mesh, t1, q, oMeshPoint)) return true;
  if (t2 == 0) return false;
  return classifier.Classify(_mesh, t2, q, oMeshPoint);
}
