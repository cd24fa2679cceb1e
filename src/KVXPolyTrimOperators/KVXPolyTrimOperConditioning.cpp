// The preparation and closing of the point-set road of KVXPolyTrimOper: the
// working scale, the bar statistics, the filtering of close points and the
// projection of the points onto the mesh.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "KVXGMQOutput.h"
#include "KVXIPolyFastMesh.h"
#include "KVXIPolySurfaceIterators.h"
#include "KVXListValKVXPolyRayTriangleIntersectionResult.h"
#include "KVXPolyHeldRef.h"
#include "KVXPolyMeshProjectionOperator.h"
#include "KVXPolyTrimOper.h"
#include "internal/KVXPolyTrimMessages.h"

namespace {
// The vertex indices of a mesh in its iterator's order and the largest one;
// false when the iterator cannot be had (the failure line is printed).
bool CollectVertices(const KVXIPolyMesh& iMesh, std::vector<int>& oVertices) {
  oVertices.clear();
  KVXPolyHeldRef<KVXIPolySurfaceVertexIterator> it(iMesh.GetVertexIterator());
  if (!it) {
    KVXGMQOutput::GetOut() << " ERROR KVXIPolySurfaceVertexIterator  \n";
    return false;
  }
  oVertices.reserve(static_cast<std::size_t>(iMesh.GetNbVertices() > 0 ? iMesh.GetNbVertices() : 0));
  int largest = 0;
  for (it->Begin(); !it->End(); ++(*it)) {
    const int v = it->Get();
    oVertices.push_back(v);
    if (v > largest) largest = v;
  }
  if (largest != iMesh.GetNbVertices()) {
    KVXGMQOutput::GetOut() << " WARNING WARNING SUR LE NOMBRE DE VERTEX DANS INITALLOC\n";
  }
  return true;
}

bool IsPositiveFinite(double iValue) { return std::isfinite(iValue) && iValue > 0.0; }

KVXMathPoint Times(const KVXMathPoint& iPoint, double iFactor) {
  return KVXMathPoint(iPoint.GetX() * iFactor, iPoint.GetY() * iFactor, iPoint.GetZ() * iFactor);
}
}  // namespace

int KVXPolyTrimOper::ConvertInputs() {
  if (!_PolyMesh) return 1;
  KVXMathBox box;
  _PolyMesh->GetBoundingBox(box);
  const double diagonal = box.IsEmpty() ? 0.0 : box.GetMin().DistanceTo(box.GetMax());
  _scale = 1.0;
  _scaled = false;
  // A zero or non-finite diagonal (an empty mesh, a point, a NaN or infinite
  // coordinate) would give a scale of 0 or NaN: the mesh would collapse and
  // could not be brought back. Such a mesh keeps its own size.
  if (IsPositiveFinite(diagonal)) {
    double scale = 1.0;
    if (diagonal < 10.0) scale = diagonal * 100.0;
    if (diagonal > 10000.0) scale = 100.0 / diagonal;
    if (scale != 1.0 && IsPositiveFinite(scale)) {
      _scale = scale;
      _scaled = true;
    }
  }
  KVXGMQOutput::GetOut() << kTrimInfo << "On travaille avec Scale = " << _scale << "\n";
  if (_scaled && _imposedToleranceGiven) {
    KVXGMQOutput::GetOut() << kTrimInfo << "Imposed Filtering Tolerance = " << _filteringTolerance
                           << "      With Scaling = " << _filteringTolerance * _scale << "\n";
    _filteringTolerance *= _scale;
  }

  if (!CollectVertices(*_PolyMesh, _scaledVertices)) return 1;
  // At scale 1.0 the products are the positions themselves: nothing to write.
  if (_scaled) {
    _callerPositions.resize(_scaledVertices.size());
    for (std::size_t k = 0; k < _scaledVertices.size(); ++k) {
      KVXMathPoint p;
      _PolyMesh->GetVertexPosition(_scaledVertices[k], p);
      _callerPositions[k] = p;
      _PolyMesh->SetVertexPosition(_scaledVertices[k], Times(p, _scale));
    }
    _meshInWorkingScale = true;
    for (KVXMathSetOfPoints& set : _pointSets) {
      for (int j = 0; j < set.GetNumberOfPoints(); ++j) set.SetPoint(Times(set.GetPoint(j), _scale), j);
    }
  }
  if (!_scaled) _scaledVertices.clear();

  // Bar statistics (a mesh without bars has mean and longest length 0). Each
  // bar once, from its triangle of smallest index: the side of triangle t
  // whose neighbour is none or of a larger index (the neighbour across a side
  // is the bar's first other triangle, the one of smallest index).
  double sum = 0.0, longest = 0.0;
  long long counted = 0;
  {
    KVXPolyHeldRef<KVXIPolyMeshTriangleIterator> it(_PolyMesh->GetTriangleIterator());
    for (it ? it->Begin() : void(); it && !it->End(); ++(*it)) {
      const int t = it->Get();
      int v[3] = {0, 0, 0}, n[3] = {0, 0, 0};
      if (_PolyMesh->GetTriangleAndNeighbors(t, v, n) < 0) continue;
      KVXMathPoint p[3];
      if (_PolyMesh->GetTrianglePositions(t, p) < 0) continue;
      for (int k = 0; k < 3; ++k) {
        if (n[k] != 0 && n[k] < t) continue;
        const double length = p[k].DistanceTo(p[(k + 1) % 3]);
        sum += length;
        if (length > longest) longest = length;
        ++counted;
      }
    }
  }
  _meanBarLength = counted > 0 ? sum / static_cast<double>(counted) : 0.0;
  _longestBarLength = longest;
  KVXGMQOutput::GetOut() << "MeanEdge/MeanEdge =  " << _meanBarLength << "      Max = " << _longestBarLength << "\n";

  if (_filterClosePoints) CheckConfusedPoints();
  return MakeWorkingCopy();
}

void KVXPolyTrimOper::CheckConfusedPoints() {
  const KVXTolerance* t0 = GetIsolatedScaledKVXTolerance(3);
  if (!t0) return;
  const int nbSets = static_cast<int>(_pointSets.size());
  _setLengths.assign(static_cast<std::size_t>(nbSets), 0.0);
  for (int i = 0; i < nbSets; ++i) {
    const KVXMathSetOfPoints& set = _pointSets[static_cast<std::size_t>(i)];
    double length = 0.0;
    for (int j = 1; j < set.GetNumberOfPoints(); ++j) length += set.GetPoint(j - 1).DistanceTo(set.GetPoint(j));
    _setLengths[static_cast<std::size_t>(i)] = length;
  }
  for (int i = 0; i < nbSets; ++i) {
    KVXMathSetOfPoints& set = _pointSets[static_cast<std::size_t>(i)];
    const int n = set.GetNumberOfPoints();
    double tol = t0->ConfusionDistance();
    if (_scaled && _imposedToleranceGiven) {
      tol = _filteringTolerance;
    } else if (_scaled) {
      tol = std::fmax(_meanBarLength / 10.0, tol * _setLengths[static_cast<std::size_t>(i)]);
    }
    KVXGMQOutput::GetOut() << " Lg_iS = " << _setLengths[static_cast<std::size_t>(i)] << "        tol = " << tol
                           << "\n";
    if (n < 1) continue;
    KVXMathSetOfPoints kept;
    KVXMathPoint last = set.GetPoint(0);
    kept.AddPoint(last);
    for (int j = 1; j < n; ++j) {
      const KVXMathPoint p = set.GetPoint(j);
      if (p.SquareDistanceTo(last) >= tol * tol) {
        kept.AddPoint(p);
        last = p;
      }
    }
    if (kept.GetNumberOfPoints() < 3) {
      KVXGMQOutput::GetOut() << "petite courbe = " << kept.GetNumberOfPoints() << "\n";
      kept.AddPoint(last);
      const int m = static_cast<int>(n * 0.5 + 0.5);
      if (m < n - 1) kept.AddPoint(set.GetPoint(m));
      kept.AddPoint(set.GetPoint(n - 1));
    }
    if (kept.GetNumberOfPoints() != n) {
      KVXGMQOutput::GetOut() << " Old Size = " << n << "        New Size = " << kept.GetNumberOfPoints() << "\n";
    }
    set = kept;
  }
}

int KVXPolyTrimOper::ProjectionOfPoints() {
  if (_Error != 0) return _Error;
  _Error = _projectionDirection ? ProjectionInDirection() : NormalProjection();
  return _Error;
}

int KVXPolyTrimOper::NormalProjection() {
  if (!_PolyMesh) return 1;
  KVXTolerance* t0 = GetIsolatedScaledKVXTolerance(3);
  if (!t0) return 1;
  if (!_projectionOperator) _projectionOperator = new (std::nothrow) KVXPolyMeshProjectionOperator(*_PolyMesh, t0);
  if (!_projectionOperator) return 1;
  for (KVXMathSetOfPoints& set : _pointSets) {
    for (int j = 0; j < set.GetNumberOfPoints(); ++j) {
      KVXMathPoint projected;
      // 1 (nothing found) leaves the output unset, like a failure.
      if (_projectionOperator->ComputeProjection(set.GetPoint(j), projected) != 0) {
        KVXGMQOutput::GetOut() << " Warnning : can not project point \n";
        continue;
      }
      set.SetPoint(projected, j);
    }
  }
  if (_filterClosePoints) CheckConfusedPoints();
  return 0;
}

int KVXPolyTrimOper::ProjectionInDirection() {
  if (!_PolyMesh || !_projectionDirection) return 1;
  std::unique_ptr<KVXIPolyFastMesh> fast(KVXIPolyFastMesh::New(*_PolyMesh, KVXIPolyFastMesh::UseVoxelTree, -1.0));
  if (!fast) return 1;
  KVXMathVector d2(_projectionDirection->GetX(), _projectionDirection->GetY(), _projectionDirection->GetZ());
  const double squared = d2.SquareNorm();
  if (!IsPositiveFinite(squared)) {
    d2 = KVXMathVector(1.0, 0.0, 0.0);
  } else if (squared != 1.0) {
    d2 = d2 * (1.0 / std::sqrt(squared));
  }
  const KVXMathVector d1 = d2 * -1.0;
  const KVXMathDirection dir1(d1), dir2(d2);
  for (KVXMathSetOfPoints& set : _pointSets) {
    for (int j = 0; j < set.GetNumberOfPoints(); ++j) {
      const KVXMathPoint p = set.GetPoint(j);
      KVXListValKVXPolyRayTriangleIntersectionResult behind, ahead;
      fast->IntersectRay(p, dir1, behind);
      fast->IntersectRay(p, dir2, ahead);
      if (behind.Size() == 0 && ahead.Size() == 0) {
        KVXGMQOutput::GetOut() << " Warnning : can not project point \n";
        continue;
      }
      KVXMathPoint hit;
      const KVXResult rc = behind.Size() > 0 ? behind[1].GetIntersectionPointOnRay(p, d1, hit)
                                             : ahead[1].GetIntersectionPointOnRay(p, d2, hit);
      if (rc < 0) {
        KVXGMQOutput::GetOut() << " Warnning : can not project point \n";
        continue;
      }
      set.SetPoint(hit, j);
    }
  }
  fast.reset();
  if (_filterClosePoints) CheckConfusedPoints();
  return 0;
}

int KVXPolyTrimOper::ConvertOutputs() {
  if (!_PolyMesh) return 1;
  std::vector<int> vertices;
  if (!CollectVertices(*_PolyMesh, vertices)) return 1;
  RestoreCallerScale();
  return 0;
}

void KVXPolyTrimOper::RestoreCallerScale() noexcept {
  if (!_meshInWorkingScale || !_PolyMesh) return;
  _meshInWorkingScale = false;
  const double inverse = 1.0 / _scale;
  // Vertices the run left where the scaling put them get their own position
  // back exactly; moved and new ones are divided by the scale (and so is
  // every vertex when there is no room for the marks).
  std::vector<unsigned char> restored;
  try {
    restored.assign(static_cast<std::size_t>(std::max(0, _PolyMesh->GetMaxVertexIndex())) + 1, 0);
  } catch (...) {
    restored.clear();
  }
  for (std::size_t k = 0; k < _scaledVertices.size() && !restored.empty(); ++k) {
    const int v = _scaledVertices[k];
    KVXMathPoint p;
    if (!_PolyMesh->IsVertex(v) || _PolyMesh->GetVertexPosition(v, p) < 0) continue;
    const KVXMathPoint& original = _callerPositions[k];
    if (p.GetX() == original.GetX() * _scale && p.GetY() == original.GetY() * _scale &&
        p.GetZ() == original.GetZ() * _scale) {
      _PolyMesh->SetVertexPosition(v, original);
      if (static_cast<std::size_t>(v) < restored.size()) restored[static_cast<std::size_t>(v)] = 1;
    }
  }
  KVXPolyHeldRef<KVXIPolySurfaceVertexIterator> it(_PolyMesh->GetVertexIterator());
  if (it) {
    for (it->Begin(); !it->End(); ++(*it)) {
      const int v = it->Get();
      if (v > 0 && static_cast<std::size_t>(v) < restored.size() && restored[static_cast<std::size_t>(v)]) continue;
      KVXMathPoint p;
      if (_PolyMesh->GetVertexPosition(v, p) >= 0) _PolyMesh->SetVertexPosition(v, Times(p, inverse));
    }
  }
  _scaledVertices.clear();
  _callerPositions.clear();
  // The trim curves: a vertex point takes its vertex's position, any other
  // point is divided by the scale.
  for (int i = 1; i <= _trimCurves.Size(); ++i) {
    KVXPolyMCurve* curve = _trimCurves[i];
    if (!curve) continue;
    for (int k = 1; k <= curve->GetNumPoints(); ++k) {
      KVXPolyMPoint point;
      curve->GetMeshPoint(k, point);
      KVXMathPoint p;
      int v = 0;
      if (point.GetVertex(v) >= 0 && _PolyMesh->IsVertex(v) && _PolyMesh->GetVertexPosition(v, p) >= 0) {
        point.SetPosition(p);
      } else {
        point.GetPosition(p);
        point.SetPosition(Times(p, inverse));
      }
      curve->SetMeshPoint(k, point);
    }
  }
}
