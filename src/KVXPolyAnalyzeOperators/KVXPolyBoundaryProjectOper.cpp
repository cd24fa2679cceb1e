/*
 * Finds where a vertex falls on nearby border bars that it does not itself end. Both RunOnVertex
 * forms call Project, which asks the partition for bars close to the vertex, tests them with
 * ProjectToBar and leaves the accepted ones in _candidates. One form sorts and appends them all,
 * the other picks the nearest. Because that list is a member shared by the runs, one operator
 * cannot serve two runs at the same time.
 */
#include "KVXPolyBoundaryProjectOper.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "KVXFatalError.h"
#include "KVXMathConstants.h"
#include "KVXTolerance.h"
#include "KVXPolyDistanceEpsilon.h"
#include "KVXPolyGetBoundaryVerticesOper.h"
#include "KVXPolyGetFreeBarsOper.h"

namespace {

double Distance(const KVXMathPoint& a, const KVXMathPoint& b) {
  const double dx = a.GetX() - b.GetX(), dy = a.GetY() - b.GetY(), dz = a.GetZ() - b.GetZ();
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void AddPositions(const KVXIPolyMesh& iMesh, const KVXRawCollint& iVertices, KVXMathBox& ioBox) {
  KVXMathPoint p;
  for (int n = 1; n <= iVertices.Size(); ++n)
    if (iMesh.GetVertexPosition(iVertices[n], p) >= 0) ioBox.AddInside(p);
}

}  // namespace

KVXPolyBoundaryProjectOper::KVXPolyBoundaryProjectOper(KVXIPolyMesh* iMesh)
    : KVXPolyAnalyzeOper(iMesh), _tolerance(KVXPolyDistanceEpsilon) {
  if (!iMesh) return;
  KVXRawCollint vertices, firsts, seconds;
  KVXPolyGetBoundaryVerticesOper boundary(iMesh);
  KVXPolyGetFreeBarsOper freeBars(iMesh);
  if (boundary.Run(vertices) < 0 || freeBars.Run(firsts, seconds, nullptr) < 0) return;
  KVXMathBox box;
  AddPositions(*iMesh, vertices, box);
  AddPositions(*iMesh, firsts, box);
  AddPositions(*iMesh, seconds, box);
  _ownedPartition = new (std::nothrow) KVXPolySpatialPartitionOper(64, 64, 64);
  if (!_ownedPartition) return;
  // The box must be set before the vertices and bars are added, since it decides which cells they
  // fall in.
  _ownedPartition->SetBox(box);
  _ownedPartition->AddVerticesAndBars(iMesh, vertices, firsts, seconds);
  // Set last, so after an earlier return _partition stays null and Project finds no candidates.
  _partition = _ownedPartition;
}

KVXPolyBoundaryProjectOper::KVXPolyBoundaryProjectOper(KVXIPolyMesh* iMesh, KVXPolySpatialPartitionOper* iPartition)
    : KVXPolyAnalyzeOper(iMesh), _partition(iPartition), _tolerance(KVXPolyDistanceEpsilon) {}

KVXPolyBoundaryProjectOper::~KVXPolyBoundaryProjectOper() { delete _ownedPartition; }

bool KVXPolyBoundaryProjectOper::ProjectToBar(const KVXMathPoint& iPoint, int iFirst, int iSecond,
                                              KVXMathPoint& oPoint, double& oDistance) const {
  oDistance = 0.0;
  KVXMathPoint a, b;
  if (_mesh->GetVertexPosition(iFirst, a) < 0 || _mesh->GetVertexPosition(iSecond, b) < 0) return false;
  const double length = Distance(a, b);
  // A bar this short has no usable direction, and the division by its squared length below would
  // break down. The negated test also turns away a length that is not a number.
  if (!(length > KVXEpsilon)) return false;
  const double da = Distance(a, iPoint);
  // Close to an end, the end itself is the answer and the foot is not computed.
  if (da < _tolerance) {
    oPoint = a;
    oDistance = da;
    return true;
  }
  const double db = Distance(b, iPoint);
  if (db < _tolerance) {
    oPoint = b;
    oDistance = db;
    return true;
  }
  double dot = 0.0;
  for (int c = 0; c < 3; ++c) dot += (iPoint[c] - a[c]) * (b[c] - a[c]);
  // Position along the bar, 0 at a and 1 at b. For a bar from (0, 0, 0) to (10, 0, 0) and the
  // point (4, 0.0005, 0), dot is 40 and t is 0.4, so the foot is (4, 0, 0) at distance 0.0005.
  const double t = dot / (length * length);
  if (!(t > -0.001 && t < 1.001)) return false;
  KVXMathPoint foot;
  for (int c = 0; c < 3; ++c) foot[c] = a[c] + t * (b[c] - a[c]);
  const double d = Distance(foot, iPoint);
  if (!(d < _tolerance)) return false;
  oPoint = foot;
  oDistance = d;
  return true;
}

void KVXPolyBoundaryProjectOper::Project(int iVertex) {
  // Cleared before the checks, so an early return cannot leave the caller with results for another
  // vertex.
  _candidates.clear();
  if (!_mesh || !_partition) return;
  KVXMathPoint p;
  if (_mesh->GetVertexPosition(iVertex, p) < 0) return;
  KVXRawCollint firsts, seconds;
  _partition->GetBars(iVertex, 2.0 * _tolerance, firsts, seconds);
  const int numBars = firsts.Size();
  if (!KVX_ASSERT_TEXT(numBars == seconds.Size(), "numBars == barVertices1.Size()")) return;
  for (int n = 1; n <= numBars; ++n) {
    const int a = firsts[n], b = seconds[n];
    // A bar ending at the vertex would match at distance 0 and hide the real neighbours.
    if (a == iVertex || b == iVertex) continue;
    Candidate c{KVXMathPoint(), a, b, 0.0};
    if (ProjectToBar(p, a, b, c.point, c.distance)) _candidates.push_back(c);
  }
}

KVXResult KVXPolyBoundaryProjectOper::RunOnVertex(int iVertex, KVXListValKVXPolyMPoint& ioLocations) {
  if (!_mesh) return KVX_E_FAIL;
  Project(iVertex);
  if (_candidates.empty()) return 0;
  std::stable_sort(_candidates.begin(), _candidates.end(),
                   [](const Candidate& x, const Candidate& y) { return x.distance < y.distance; });
  KVXMathPoint a, b;
  for (const Candidate& c : _candidates) {
    KVXPolyMPoint location;
    _mesh->GetVertexPosition(c.first, a);
    _mesh->GetVertexPosition(c.second, b);
    // The fixed epsilon decides here, not _tolerance. With a tolerance of 0.01, a vertex 0.009 off
    // the bar and 0.005 along it from a is about 0.0103 from a, so it projects to the foot; that
    // foot is 0.005 from a and stays a bar location.
    if (Distance(c.point, a) < KVXPolyDistanceEpsilon)
      location.SetVertex(c.first);
    else if (Distance(c.point, b) < KVXPolyDistanceEpsilon)
      location.SetVertex(c.second);
    else
      location.SetBar(c.first, c.second);
    location.SetPosition(c.point);
    ioLocations.Append(location);
  }
  _candidates.clear();
  return 0;
}

KVXResult KVXPolyBoundaryProjectOper::RunOnVertex(int iVertex, KVXPolyMPoint& oLocation) {
  if (!_mesh) return KVX_E_FAIL;
  Project(iVertex);
  const Candidate* best = nullptr;
  double bestDistance = KVXMathInfinite;
  // The strict comparison keeps the first of equally distant candidates, as the stable sort does
  // in the list form.
  for (const Candidate& c : _candidates)
    if (c.distance < bestDistance) {
      bestDistance = c.distance;
      best = &c;
    }
  if (best) {
    oLocation.SetBar(best->first, best->second);
    oLocation.SetPosition(best->point);
  }
  // Only now, because best points into this list.
  _candidates.clear();
  return 0;
}
