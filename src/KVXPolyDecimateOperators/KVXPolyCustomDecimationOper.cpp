/*
 * Collapses bars of the triangle meshes carried by the faces of bodies until the cheapest cost
 * left reaches a squared deviation. Run either makes one pass over the bodies with the stored
 * deviations or hands over to RunLevels, which derives both deviations from the common bounding
 * size and may repeat the pass with doubled values. A pass goes body by body and face by face,
 * with a new collapser for each mesh. The deviations and the area observer reach the collapser
 * through members, so they must be current before it is constructed.
 */
#include "KVXPolyCustomDecimationOper.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "KVXGMQOutput.h"
#include "KVXMathDebug.h"
#include "KVXPolyAttributeQuadricCollapser.h"
#include "KVXPolyBodyUtil.h"
#include "KVXPolyDecimationAreaObserver.h"
#include "KVXPolyRunGuard.h"
#include "KVXTolerance.h"
#include "internal/KVXPolyDecimationLogs.h"

namespace kvxdecimation {
int DumpDecimationLogs = KVXGMQDebugAvailable() ? KVXMathDebug::_integerGetEnv("DumpDecimationLogs") : 0;
}  // namespace kvxdecimation

namespace {

// Two to the power 10 is 1024, so at this level LevelDeviation returns the whole bounding size.
constexpr int MaxLevelLimit = 10;

}  // namespace

KVXPolyCustomDecimationOper::KVXPolyCustomDecimationOper()
    : _maxLevel(4),
      _level(0),
      _boundingSize(0.0),
      _numberOfTriangles(0),
      _targetNumberOfTriangles(0),
      _mode(0),
      _withAreaObserver(0),
      _freezeNonEdgeFreeBars(1),
      _chordalDeviation(0.0),
      _boundaryDeviation(0.0),
      _areaObserver(nullptr) {}

KVXPolyCustomDecimationOper::~KVXPolyCustomDecimationOper() {
  delete _areaObserver;
  _areaObserver = nullptr;
}

KVXResult KVXPolyCustomDecimationOper::AddPolyBody(KVXPolyBody* iBody) {
  _bodies.Append(iBody);
  return KVX_S_OK;
}

KVXResult KVXPolyCustomDecimationOper::SetChordalDeviationMode(double iChordalDeviation, double iBoundaryDeviation) {
  _chordalDeviation = iChordalDeviation;
  _boundaryDeviation = iBoundaryDeviation;
  _mode = 0;
  return KVX_S_OK;
}

KVXResult KVXPolyCustomDecimationOper::SetAutoMode(int iLevel) {
  _level = iLevel;
  // A triangle count is never below 0, so in mode 1 RunLevels leaves its loop through the mode
  // test, after one level.
  _targetNumberOfTriangles = 0;
  _mode = 1;
  return KVX_S_OK;
}

KVXResult KVXPolyCustomDecimationOper::SetAutoMode(int iLevel, int iNbTriangles) {
  _level = iLevel;
  _targetNumberOfTriangles = iNbTriangles;
  _mode = 2;
  return KVX_S_OK;
}

KVXResult KVXPolyCustomDecimationOper::SetMaxLevel(int iMaxLevel) {
  // A maximum of 15 becomes 10 and -2 becomes 0. The start level is not clamped: one above the
  // maximum makes RunLevels return without decimating.
  _maxLevel = std::clamp(iMaxLevel, 0, MaxLevelLimit);
  return KVX_S_OK;
}

KVXResult KVXPolyCustomDecimationOper::SetFreezeNonEdgeFreeBars(unsigned char iFreeze) {
  _freezeNonEdgeFreeBars = iFreeze;
  return KVX_S_OK;
}

KVXResult KVXPolyCustomDecimationOper::SetWithAreaObserver(unsigned char iWithAreaObserver) {
  _withAreaObserver = iWithAreaObserver;
  return KVX_S_OK;
}

double KVXPolyCustomDecimationOper::LevelDeviation(double iBoundingSize, int iLevel) {
  double power = 1.0;
  // Level 3 takes the power through 1, 2, 4, 8, so a bounding size of 512 gives 512 / 1024 * 8 =
  // 4.
  for (int l = 0; l < iLevel; ++l) power += power;
  return iBoundingSize * (1.0 / 1024.0) * power;
}

KVXResult KVXPolyCustomDecimationOper::UpdateChordalDev() {
  _chordalDeviation = _boundaryDeviation = LevelDeviation(_boundingSize, _level);
  return KVX_S_OK;
}

KVXResult KVXPolyCustomDecimationOper::UpdateBoundingSize() {
  if (_bodies.Size() == 0) return KVX_E_FAIL;
  KVXMathBox all;
  for (int i = 1; i <= _bodies.Size(); ++i) {
    KVXMathBox box;
    // Null bodies and bodies whose box cannot be computed are left out of the union and do not
    // fail the run.
    if (BodyAt(i) && KVXPolyGetBoundingBox(BodyAt(i), box, nullptr) >= 0) all.AddInside(box);
  }
  // Without a usable box the size stays 0, which makes the deviation of each level 0 as well. A
  // box of 3 by 4 by 0 gives a diagonal of 5.
  _boundingSize = 0.0;
  if (!all.IsEmpty()) {
    const KVXMathVector d = all.GetMax() - all.GetMin();
    _boundingSize = std::sqrt(d.SquareNorm());
  }
  return KVX_S_OK;
}

KVXResult KVXPolyCustomDecimationOper::UpdateNumberOfTriangles() {
  _numberOfTriangles = 0;
  if (_bodies.Size() == 0) return KVX_E_FAIL;
  for (int i = 1; i <= _bodies.Size(); ++i)
    if (BodyAt(i)) _numberOfTriangles += Poly::GetNbFacets(BodyAt(i));
  return KVX_S_OK;
}

KVXResult KVXPolyCustomDecimationOper::UpdateScales(const KVXIPolyMesh& iMesh, double iDeviation, double& oNormalScale,
                                                    double& oTextureScale) {
  oNormalScale = 0.0;
  oTextureScale = 0.0;
  KVXIPolySurfaceVertexTextureCoordinateConstLayer* layer = iMesh.GetVertexTextureCoordinateConstLayer();
  KVXIPolySurfaceVertexIterator* vertices = iMesh.GetVertexIterator();
  if (layer && vertices && layer->IsInUse()) {
    double largest = 0.0;
    for (vertices->Begin(); !vertices->End(); ++*vertices) {
      double u = 0.0, v = 0.0;
      if (layer->Get(vertices->Get(), u, v) < 0) continue;
      // A NaN coordinate compares false and leaves the maximum unchanged; an infinite one gets
      // through and is caught by the finite test after the loop.
      largest = std::max({largest, std::fabs(u), std::fabs(v)});
    }
    // The first test avoids a division by zero when all coordinates are 0. With a deviation of 0.5
    // and a largest coordinate of 2 the scale is 0.5 / 2000 = 0.00025.
    if (largest > 0.0 && std::isfinite(largest)) oTextureScale = iDeviation / (1000.0 * largest);
  }
  oNormalScale = iDeviation / 1000.0;
  KVXPolyReleasePtr(layer);
  KVXPolyReleasePtr(vertices);
  return KVX_S_OK;
}

KVXPolyBarCollapseBase* KVXPolyCustomDecimationOper::ConstructCollapser(KVXIPolyMesh& iMesh) {
  // The unique_ptr frees the collapser if a later call throws; the release at the end passes
  // ownership to RunOnPolyMesh.
  auto collapser = std::make_unique<KVXPolyAttributeQuadricCollapser>(&iMesh, nullptr, 1, 1);
  double normalScale = 0.0, textureScale = 0.0;
  UpdateScales(iMesh, _chordalDeviation, normalScale, textureScale);
  collapser->SetExcludeBoundaryVertices(0);
  collapser->SetFreezeNonEdgeFreeBars(_freezeNonEdgeFreeBars);
  collapser->SetBoundaryTolerance(_boundaryDeviation);
  collapser->SetAreaObserver(_areaObserver);
  collapser->SetNormalScale(normalScale);
  collapser->SetTextureScale(textureScale);
  return collapser.release();
}

KVXResult KVXPolyCustomDecimationOper::RunOnPolyMesh(KVXIPolyMesh& iMesh) {
  KVXProgressCallback* callback = GetProgressCallback();
  KVXRawCollint triangles;
  iMesh.GetTriangles(triangles);
  std::unique_ptr<KVXPolyBarCollapseBase> collapser(ConstructCollapser(iMesh));
  if (!collapser) return KVX_E_FAIL;
  if (triangles.Size() > 0 && !collapser->BuildFromTriangles(triangles)) return KVX_E_FAIL;
  if (collapser->GetNbVertices() == 0) return KVX_E_FAIL;
  const double d2 = _chordalDeviation * _chordalDeviation;
  KVXResult result = KVX_S_OK;
  double cost = static_cast<double>(collapser->GetMinimumCost());
  // Both sides are squared distances and the comparison is strict: a deviation of 0.5 admits costs
  // below 0.25, and a deviation of 0 does not admit a cost of 0.
  while (d2 > cost) {
    int removedTriangles = 0, removedVertex = 0;
    result = collapser->CollapseNextBar(removedTriangles, removedVertex);
    cost = static_cast<double>(collapser->GetMinimumCost());
    // Every step is reported: the cheapest cost left against the squared deviation.
    if (callback && !callback->SetProgress(cost, d2)) break;
    if (iMesh.GetNbVertices() == 0) result = KVX_E_FAIL;
    if (result < 0) break;
  }
  return result;
}

KVXResult KVXPolyCustomDecimationOper::RunOnPolyBody(KVXPolyBody& iBody) {
  if (_withAreaObserver) {
    // Made once, then initialised again for each body before its meshes are visited, because each
    // collapser is given this pointer when it is constructed.
    if (!_areaObserver) _areaObserver = new KVXPolyDecimationAreaObserver();
    _areaObserver->Init(&iBody);
  }
  for (int f = 1; f <= iBody.GetNbFaces(); ++f) {
    KVXIPolySurface* surface = iBody.GetFace(f)->GetSurface();
    KVXIPolyMesh* mesh = surface ? surface->CastToPolyMesh() : nullptr;
    if (!mesh || mesh->GetNbTriangles() < 1) continue;
    // A mesh's own failure stays with it; running out of memory ends the run.
    const KVXResult r =
        KVXPolyGuardedRun("KVXPolyCustomDecimationOper::RunOnPolyMesh", [&] { return RunOnPolyMesh(*mesh); });
    if (r == KVX_E_OUTOFMEMORY) return r;
  }
  return KVX_S_OK;
}

KVXResult KVXPolyCustomDecimationOper::RunLevels() {
  const int n = _bodies.Size();
  KVXResult result = UpdateBoundingSize();
  // When mode 2 has used up its levels, _level is left one above the maximum, so a later Run stops
  // here with only the bounding size refreshed.
  if (_level > _maxLevel) return result;
  for (;;) {
    UpdateChordalDev();
    for (int i = 1; i <= n && result >= 0; ++i)
      if (BodyAt(i)) result = RunOnPolyBody(*BodyAt(i));
    UpdateNumberOfTriangles();
    if (kvxdecimation::DumpDecimationLogs != 0)
      KVXGMQOutput::GetOut() << "Level : " << _level << " nb triangles after decim : " << _numberOfTriangles << "\n";
    // With a target of 1000, a level 2 that leaves 1500 triangles leads on to level 3; if that
    // leaves 900 the loop ends and _level stays 3, so the next Run starts by repeating level 3.
    if (_numberOfTriangles < _targetNumberOfTriangles || _mode == 1) break;
    ++_level;
    if (_level > _maxLevel) break;
  }
  return result;
}

KVXResult KVXPolyCustomDecimationOper::Run() {
  const int n = _bodies.Size();
  if (n == 0) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyCustomDecimationOper::Run", [&] {
    if (kvxdecimation::DumpDecimationLogs != 0) {
      UpdateNumberOfTriangles();
      KVXGMQOutput& out = KVXGMQOutput::GetOut();
      out << "******************KVXPolyCustomDecimationOper::Run**********************\n";
      out << "Nb PolyBodies : " << n << "\n";
      out << "Nb Triangles : " << _numberOfTriangles << "\n";
      out << "Decimate Mode : " << _mode << "\n";
      out << "Level / Max Level : " << _level << " / " << _maxLevel << "\n";
      out << std::string(72, '*') << "\n";
    }
    // This single pass uses the deviations as they were set and consults neither the level nor the
    // bounding size. It stops at the first body that returns a failure.
    if (_mode != 1 && _mode != 2) {
      KVXResult result = KVX_S_OK;
      for (int i = 1; i <= n && result >= 0; ++i)
        if (BodyAt(i)) result = RunOnPolyBody(*BodyAt(i));
      return result;
    }
    return RunLevels();
  });
}
