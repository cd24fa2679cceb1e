#include "KVXPolyBarCollapseOper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>

#include "KVXMathVector.h"
#include "KVXPolyAttributeVertexNormal.h"
#include "KVXPolyCollapseIntersectionGrid.h"
#include "KVXPolyHeldRef.h"
#include "KVXPolyMeshImpl.h"
#include "KVXPolyRunGuard.h"
#include "KVXPolySurfaceVertexNNormalsLayer.h"
#include "KVXPolyTopoUtil.h"
#include "KVXPolyTriangleUtil.h"
#include "KVXProcessorFeatures.h"
#include "internal/KVXPolyCollapseTriangleShape.h"

namespace {

KVXPolySurfaceVertexNNormalsLayer* TakeNormalLayer(const KVXIPolyMesh* iMesh) {
  if (!iMesh) return nullptr;
  KVXPolyHeldRef<KVXPolyAttribute> attribute(iMesh->GetAttribute(KVXPolyAttribute::VertexNormalKind));
  auto* normals = dynamic_cast<KVXPolyAttributeVertexNormal*>(attribute.Get());
  KVXPolySurfaceVertexNNormalsLayer* layer = normals ? normals->GetNormalLayer() : nullptr;
  // Held with a reference: the layer stays valid even if the host drops the
  // attribute while this operator lives.
  if (layer) layer->AddRef();
  return layer;
}

// The concrete mesh's corner arrays and vertex range, asked once for both
// fans of a collapse (the mesh does not change between the two reads).
struct ConcreteCorners {
  explicit ConcreteCorners(const KVXPolyMeshImpl& iMesh)
      : corners(iMesh.GetCornerVertices()),
        next(iMesh.GetNextCorners()),
        first(iMesh.GetFirstCorners()),
        live(iMesh.GetVertexLiveFlags()),
        maxVertex(live ? iMesh.GetMaxVertexIndex() : 0) {}
  const int* corners;
  const int* next;
  const int* first;
  const unsigned char* live;
  int maxVertex;
};

// The fan of iVertex read from the concrete mesh's corner arrays, as
// GetTrianglesAroundVertex and GetOppositeBar answer it: oFan := the triangles
// in corner-list order, oBars := the two vertices after the first corner of
// each on iVertex (0, 0 where none is). A triangle that also has iDropped for
// a corner is listed as 0 in oFan (its opposite bar stays in oBars) and, with
// oDropped, appended there with the third vertex of its bar to oDroppedOpposite
// (iDropped -1 drops none).
// False, with both empty, when iVertex is no vertex of the mesh.
bool ReadConcreteFan(const ConcreteCorners& iMesh, int iVertex, int iDropped, KVXRawCollint& oFan,
                     std::vector<int>& oBars, KVXRawCollint* oDropped, KVXRawCollint* oDroppedOpposite) {
  oFan.RemoveAll();
  oBars.clear();
  const int* corners = iMesh.corners;
  const int* next = iMesh.next;
  const int* first = iMesh.first;
  const unsigned char* live = iMesh.live;
  if (!live || iVertex < 1 || iVertex > iMesh.maxVertex || !live[iVertex - 1]) return false;
  if (!corners || !next || !first) return true;
  for (int c = first[iVertex - 1]; c >= 0; c = next[c]) {
    const int triangle = c / 3;
    const int* v = corners + 3 * static_cast<std::size_t>(triangle);
    // The first corner of the triangle on iVertex, and the two after it.
    int a = 0, b = 0;
    if (v[0] == iVertex) {
      a = v[1];
      b = v[2];
    } else if (v[1] == iVertex) {
      a = v[2];
      b = v[0];
    } else if (v[2] == iVertex) {
      a = v[0];
      b = v[1];
    }
    oBars.push_back(a);
    oBars.push_back(b);
    if (a != iDropped && b != iDropped) {
      oFan.Append(triangle + 1);
      continue;
    }
    oFan.Append(0);
    if (oDropped) {
      oDropped->Append(triangle + 1);
      oDroppedOpposite->Append(a == iDropped ? b : a);
    }
  }
  return true;
}

// The link test's counts. The kept fan's link ends (the non-zero ends of the
// opposite bars of its triangles not listed as 0) go to ioEnds, with a 64-bit
// filter of them (one bit for each, chosen by a multiplicative hash of the
// end, so that ends a grid row apart seldom share one); each non-zero end of
// the removed fan's surviving opposite bars whose bit is set is counted among
// them and, when the kept fan has it, is a common neighbour, which fails once
// its kept count and an earlier meeting of it add up to 2. The common ends
// met go to ioMet (distinct, as a second meeting fails). Each buffer holds
// two ends per triangle of the kept fan. Fans are small: the counts are plain
// passes over the short lists, which the compiler makes in vector lanes;
// past kMostScannedEnds kept ends (a crowded vertex) those passes would cost
// the product of the two fans' sizes, and the kept ends are sorted and
// counted by search, with the same answers. False at the first failing end;
// oMetCommon tells whether a common end was met, oMetOpposite whether one of
// them is iOpposite1 or iOpposite2 (neither 0).
constexpr int kMostTabledTriangles = 32;
constexpr int kMostScannedEnds = 64;
bool LinkEndsMeetAtMostOnce(const KVXRawCollint& iKeptFan, const std::vector<int>& iKeptBars,
                            const KVXRawCollint& iRemovedFan, const std::vector<int>& iRemovedBars, int iOpposite1,
                            int iOpposite2, int* ioEnds, int* ioMet, bool& oMetCommon, bool& oMetOpposite) {
  oMetCommon = false;
  oMetOpposite = false;
  auto filterBit = [](int iW) { return std::uint64_t{1} << ((static_cast<std::uint32_t>(iW) * 0x9E3779B1u) >> 26); };
  // The ends of a fan's surviving opposite bars, in fan order; the fans read
  // through their arrays (position k at k - 1), as far as both they and their
  // bars go.
  auto forEachLinkEnd = [](const KVXRawCollint& iFan, const std::vector<int>& iBars, auto&& iDo) {
    const int* fan = iFan.Data();
    const int n = std::min(iFan.Size(), static_cast<int>(iBars.size() / 2));
    for (int k = 0; k < n; ++k) {
      if (!fan[k]) continue;
      for (int e = 0; e < 2; ++e) {
        const int w = iBars[2 * static_cast<std::size_t>(k) + static_cast<std::size_t>(e)];
        if (w) iDo(w);
      }
    }
  };
  int nbEnds = 0;
  std::uint64_t filter = 0;
  forEachLinkEnd(iKeptFan, iKeptBars, [&](int w) {
    ioEnds[nbEnds++] = w;
    filter |= filterBit(w);
  });
  const bool crowded = nbEnds > kMostScannedEnds;
  if (crowded) std::sort(ioEnds, ioEnds + nbEnds);
  int nbMet = 0;
  bool fails = false;
  forEachLinkEnd(iRemovedFan, iRemovedBars, [&](int w) {
    if (fails || !(filter & filterBit(w))) return;
    int inKept = 0;
    if (crowded) {
      const auto range = std::equal_range(ioEnds, ioEnds + nbEnds, w);
      inKept = static_cast<int>(range.second - range.first);
    } else {
      for (int i = 0; i < nbEnds; ++i) inKept += ioEnds[i] == w ? 1 : 0;
    }
    if (inKept == 0) return;
    if (inKept >= 2) {
      fails = true;
      return;
    }
    for (int i = 0; i < nbMet; ++i)
      if (ioMet[i] == w) {
        fails = true;
        return;
      }
    // At most one meeting of each distinct kept end.
    ioMet[nbMet++] = w;
    oMetCommon = true;
    oMetOpposite = oMetOpposite || w == iOpposite1 || w == iOpposite2;
  });
  return !fails;
}

}  // namespace

KVXPolyBarCollapseOper::KVXPolyBarCollapseOper(KVXIPolyMesh* iMesh)
    : KVXPolyModOper(iMesh, nullptr),
      _normalLayer(nullptr),
      _checkNonManifoldBars(1),
      _checkNonManifoldVertices(1),
      _checkNormals(1),
      _checkSizes(1),
      _checkExternal(1),
      _checkSelfIntersections(0),
      _grid(nullptr),
      _cosMinimumAngle(std::cos(1e-4)),
      _minimumEdgeLength(0.001),
      _keptVertex(0),
      _removedVertex(0),
      _target(0.0, 0.0, 0.0),
      _keptHoleStatus(0),
      _removedHoleStatus(0),
      _boundMesh(nullptr) {
  FollowMesh();
}

KVXPolyBarCollapseOper::~KVXPolyBarCollapseOper() {
  delete _grid;
  KVXPolyReleasePtr(_normalLayer);
}

KVXPolyBarCollapseOper::KVXPolyBarCollapseOper(const KVXPolyBarCollapseOper& iOther)
    : KVXPolyModOper(iOther),
      _normalLayer(nullptr),
      _checkNonManifoldBars(iOther._checkNonManifoldBars),
      _checkNonManifoldVertices(iOther._checkNonManifoldVertices),
      _checkNormals(iOther._checkNormals),
      _checkSizes(iOther._checkSizes),
      _checkExternal(iOther._checkExternal),
      _checkSelfIntersections(iOther._checkSelfIntersections),
      _grid(nullptr),
      _cosMinimumAngle(iOther._cosMinimumAngle),
      _minimumEdgeLength(iOther._minimumEdgeLength),
      _keptVertex(iOther._keptVertex),
      _removedVertex(iOther._removedVertex),
      _target(iOther._target),
      _keptHoleStatus(iOther._keptHoleStatus),
      _removedHoleStatus(iOther._removedHoleStatus),
      _boundMesh(nullptr) {
  FollowMesh();
}

KVXPolyBarCollapseOper& KVXPolyBarCollapseOper::operator=(const KVXPolyBarCollapseOper& iOther) {
  if (this == &iOther) return *this;
  KVXPolyModOper::operator=(iOther);
  _checkNonManifoldBars = iOther._checkNonManifoldBars;
  _checkNonManifoldVertices = iOther._checkNonManifoldVertices;
  _checkNormals = iOther._checkNormals;
  _checkSizes = iOther._checkSizes;
  _checkExternal = iOther._checkExternal;
  _checkSelfIntersections = iOther._checkSelfIntersections;
  _cosMinimumAngle = iOther._cosMinimumAngle;
  _minimumEdgeLength = iOther._minimumEdgeLength;
  _keptVertex = iOther._keptVertex;
  _removedVertex = iOther._removedVertex;
  _target = iOther._target;
  _keptHoleStatus = iOther._keptHoleStatus;
  _removedHoleStatus = iOther._removedHoleStatus;
  delete _grid;
  _grid = nullptr;
  KVXPolyReleasePtr(_normalLayer);
  _boundMesh = nullptr;
  _concreteMesh = nullptr;
  FollowMesh();
  ClearLists();
  return *this;
}

void KVXPolyBarCollapseOper::FollowMesh() {
  if (_boundMesh == _polyMesh) return;
  delete _grid;
  _grid = nullptr;
  KVXPolyReleasePtr(_normalLayer);
  _normalLayer = TakeNormalLayer(_polyMesh);
  _boundMesh = _polyMesh;
  // Exactly the concrete class: a derived mesh may keep its data elsewhere.
  _concreteMesh = _polyMesh && typeid(*_polyMesh) == typeid(KVXPolyMeshImpl)
                      ? static_cast<const KVXPolyMeshImpl*>(_polyMesh)
                      : nullptr;
}

// Settings ------------------------------------------------------------------

void KVXPolyBarCollapseOper::SetBarToCollapse(int iKeptVertex, int iRemovedVertex, const KVXMathPoint& iTarget) {
  _keptVertex = iKeptVertex;
  _removedVertex = iRemovedVertex;
  _target = iTarget;
  _keptHoleStatus = 0;
  _removedHoleStatus = 0;
}

void KVXPolyBarCollapseOper::SetVertexHoleStatus(unsigned char iKeptOnHole, unsigned char iRemovedOnHole) {
  _keptHoleStatus = iKeptOnHole ? 1 : 2;
  _removedHoleStatus = iRemovedOnHole ? 1 : 2;
}

void KVXPolyBarCollapseOper::SetCheckNonManifoldBars(unsigned char iCheck) {
  _checkNonManifoldBars = iCheck;
  if (!iCheck) _checkNonManifoldVertices = 0;
}

void KVXPolyBarCollapseOper::SetCheckNonManifoldVertices(unsigned char iCheck) {
  _checkNonManifoldVertices = iCheck;
  if (iCheck) _checkNonManifoldBars = 1;
}

void KVXPolyBarCollapseOper::SetCheckNormals(unsigned char iCheck) { _checkNormals = iCheck; }
void KVXPolyBarCollapseOper::SetCheckSizes(unsigned char iCheck) { _checkSizes = iCheck; }
void KVXPolyBarCollapseOper::SetMinimumAngle(double iAngle) { _cosMinimumAngle = std::cos(iAngle); }
void KVXPolyBarCollapseOper::SetMinimumEdgeLength(double iLength) { _minimumEdgeLength = iLength; }

void KVXPolyBarCollapseOper::DisableGeometricChecks() {
  _checkNormals = 0;
  _checkExternal = 0;
}

KVXResult KVXPolyBarCollapseOper::SetCheckSelfIntersections(unsigned char iCheck, double iCellSize) {
  FollowMesh();
  _checkSelfIntersections = iCheck;
  if (_checkSelfIntersections && !_grid) return InitializeChecker(iCellSize);
  return KVX_S_OK;
}

KVXResult KVXPolyBarCollapseOper::InitializeChecker(double iCellSize) {
  if (!_polyMesh) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyBarCollapseOper::SetCheckSelfIntersections", [&]() -> KVXResult {
    _grid = new (std::nothrow) KVXPolyCollapseIntersectionGrid(_polyMesh, iCellSize);
    if (!_grid) return KVX_E_OUTOFMEMORY;
    const KVXResult result = _grid->Initialize();
    // A grid that could not be built would refuse every collapse for good;
    // without it the test still refuses, and a later call can build one.
    if (result < 0) {
      delete _grid;
      _grid = nullptr;
    }
    return result;
  });
}

// Fans ----------------------------------------------------------------------

bool KVXPolyBarCollapseOper::GetOppositeBar(int iTriangle, int iVertex, int oBar[2]) const {
  int v[3] = {0, 0, 0};
  if (_polyMesh->GetTriangle(iTriangle, v) < 0) return false;
  return KVXPolyTopoUtil::GetBarOppositeVertex(v, iVertex, oBar[0], oBar[1]);
}

void KVXPolyBarCollapseOper::InitializeLists() {
  _removedTriangles.RemoveAll();
  _oppositeVertices.RemoveAll();
  _removedTriangleTags.RemoveAll();
  ClearAllocatedData();
  if (_concreteMesh && !_normalLayer) {
    // The same fans, opposite bars and removed triangles, read from the corner
    // arrays and sorted out in the same pass (no tags to read).
    const ConcreteCorners mesh(*_concreteMesh);
    ReadConcreteFan(mesh, _keptVertex, _removedVertex, _keptFan, _keptOppositeBars, &_removedTriangles,
                    &_oppositeVertices);
    ReadConcreteFan(mesh, _removedVertex, _keptVertex, _removedFan, _removedOppositeBars, nullptr, nullptr);
    return;
  }
  if (_concreteMesh) {
    // The same fans and opposite bars, read from the corner arrays; the
    // triangles on the bar are sorted out below, with the tags.
    const ConcreteCorners mesh(*_concreteMesh);
    ReadConcreteFan(mesh, _keptVertex, -1, _keptFan, _keptOppositeBars, nullptr, nullptr);
    ReadConcreteFan(mesh, _removedVertex, -1, _removedFan, _removedOppositeBars, nullptr, nullptr);
  } else {
    if (_polyMesh->GetTrianglesAroundVertex(_keptVertex, _keptFan) < 0) _keptFan.RemoveAll();
    if (_polyMesh->GetTrianglesAroundVertex(_removedVertex, _removedFan) < 0) _removedFan.RemoveAll();
  }

  const int nk = _keptFan.Size();
  if (!_concreteMesh) _keptOppositeBars.assign(2 * static_cast<std::size_t>(nk), 0);
  if (_normalLayer && nk > 0) _keptTags.assign(static_cast<std::size_t>(nk) + 1, 0);
  for (int k = 1; k <= nk; ++k) {
    const int t = _keptFan[k];
    int* bar = &_keptOppositeBars[2 * static_cast<std::size_t>(k - 1)];
    if (!_concreteMesh && !GetOppositeBar(t, _keptVertex, bar)) continue;
    if (bar[0] != _removedVertex && bar[1] != _removedVertex) {
      if (!_keptTags.empty()) _keptTags[static_cast<std::size_t>(k)] = _polyMesh->GetTriangleTag(t);
      continue;
    }
    _removedTriangles.Append(t);
    _oppositeVertices.Append(bar[0] == _removedVertex ? bar[1] : bar[0]);
    // Read now: the normals are released after the merge, when t is gone.
    if (_normalLayer) _removedTriangleTags.Append(_polyMesh->GetTriangleTag(t));
    _keptFan[k] = 0;
    if (!_keptTags.empty()) _keptTags[static_cast<std::size_t>(k)] = -1;
  }

  const int nr = _removedFan.Size();
  if (!_concreteMesh) _removedOppositeBars.assign(2 * static_cast<std::size_t>(nr), 0);
  if (_normalLayer && nr > 0) _removedTags.assign(static_cast<std::size_t>(nr) + 1, 0);
  for (int k = 1; k <= nr; ++k) {
    const int t = _removedFan[k];
    int* bar = &_removedOppositeBars[2 * static_cast<std::size_t>(k - 1)];
    if (!_concreteMesh && !GetOppositeBar(t, _removedVertex, bar)) continue;
    if (bar[0] == _keptVertex || bar[1] == _keptVertex) {
      _removedFan[k] = 0;
      if (!_removedTags.empty()) _removedTags[static_cast<std::size_t>(k)] = -1;
    } else if (!_removedTags.empty()) {
      _removedTags[static_cast<std::size_t>(k)] = _polyMesh->GetTriangleTag(t);
    }
  }
}

void KVXPolyBarCollapseOper::ClearLists() {
  _removedTriangles.RemoveAll();
  _oppositeVertices.RemoveAll();
  _keptFan.RemoveAll();
  _removedFan.RemoveAll();
}

void KVXPolyBarCollapseOper::ClearAllocatedData() {
  _keptOppositeBars.clear();
  _removedOppositeBars.clear();
  _keptTags.clear();
  _removedTags.clear();
}

// Checks --------------------------------------------------------------------

bool KVXPolyBarCollapseOper::IsVertexToKeepHole() const {
  if (_keptHoleStatus) return _keptHoleStatus == 1;
  return _polyMesh->IsBoundaryVertex(_keptVertex);
}

bool KVXPolyBarCollapseOper::IsVertexToRemoveHole() const {
  if (_removedHoleStatus) return _removedHoleStatus == 1;
  return _polyMesh->IsBoundaryVertex(_removedVertex);
}

bool KVXPolyBarCollapseOper::CheckTopology() {
  if (_keptOppositeBars.empty() || _removedOppositeBars.empty()) return true;
  bool metCommon = false;
  // A common end that is the third vertex of one of the bar's triangles ends
  // a kept triangle that survives: that triangle lies on the bar from the kept
  // vertex to the third vertex, so RemovesAComponent cannot find that bar
  // bare and answers false (read from the concrete mesh's fans; the interface
  // path asks the mesh as before).
  bool metOpposite = false;
  const int nbOpposite = _oppositeVertices.Size();
  const int opposite1 = nbOpposite >= 1 ? _oppositeVertices[1] : 0;
  const int opposite2 = nbOpposite >= 2 ? _oppositeVertices[2] : 0;
  // Room for two ends per kept triangle: on the stack for most fans, in the
  // operator's scratch for crowded ones.
  const std::size_t room =
      2 * std::min(static_cast<std::size_t>(std::max(_keptFan.Size(), 0)), _keptOppositeBars.size() / 2);
  int tabledEnds[2 * kMostTabledTriangles], tabledMet[2 * kMostTabledTriangles];
  int* ends = tabledEnds;
  int* met = tabledMet;
  if (room > 2 * static_cast<std::size_t>(kMostTabledTriangles)) {
    if (_linkEnds.size() < room) _linkEnds.resize(room);
    if (_linkMet.size() < room) _linkMet.resize(room);
    ends = _linkEnds.data();
    met = _linkMet.data();
  }
  if (!LinkEndsMeetAtMostOnce(_keptFan, _keptOppositeBars, _removedFan, _removedOppositeBars, opposite1, opposite2,
                              ends, met, metCommon, metOpposite))
    return false;
  if (!(metOpposite && _concreteMesh) && RemovesAComponent()) return false;
  if (!_checkNonManifoldVertices) return true;
  const int n = _removedTriangles.Size();
  if (n == 0) return metCommon;
  if (n == 1) return true;
  if (!IsVertexToKeepHole()) return true;
  return !IsVertexToRemoveHole();
}

bool KVXPolyBarCollapseOper::RemovesAComponent() const {
  // The bar's triangles reach the rest of the mesh only through their other
  // bars: without a further triangle on one of them, they are all there is of
  // their component, and the collapse would delete it.
  if (_removedTriangles.Size() == 0) return false;
  if (_concreteMesh) {
    // The same answer from the two fans read for the lists, without walking
    // the corner lists again: a triangle of an end's fan lies on the bar
    // (end, other) when other ends its opposite bar, and it is one of the
    // collapsed bar's triangles exactly when the fan lists it as 0 (a
    // concrete triangle has three distinct corners, so each end's fan meets
    // it once). A bar that is none (or has no triangle) answers as the
    // mesh's failing GetTrianglesAroundBar does.
    const unsigned char* live = _concreteMesh->GetVertexLiveFlags();
    const int maxVertex = _concreteMesh->GetMaxVertexIndex();
    auto isVertex = [&](int iV) { return live && iV >= 1 && iV <= maxVertex && live[iV - 1]; };
    auto onlyBarTriangles = [](const KVXRawCollint& iFan, const std::vector<int>& iBars, int iOther) {
      bool onBar = false;
      const int n = std::min(iFan.Size(), static_cast<int>(iBars.size() / 2));
      for (int k = 1; k <= n; ++k) {
        const int* bar = &iBars[2 * static_cast<std::size_t>(k - 1)];
        if (bar[0] != iOther && bar[1] != iOther) continue;
        onBar = true;
        if (iFan[k]) return false;
      }
      return onBar;
    };
    for (int i = 1; i <= _removedTriangles.Size(); ++i) {
      const int other = _oppositeVertices[i];
      if (!isVertex(_keptVertex) || !isVertex(other) || _keptVertex == other) return false;
      if (!onlyBarTriangles(_keptFan, _keptOppositeBars, other)) return false;
      if (!isVertex(_removedVertex) || _removedVertex == other) return false;
      if (!onlyBarTriangles(_removedFan, _removedOppositeBars, other)) return false;
    }
    return true;
  }
  for (int i = 1; i <= _removedTriangles.Size(); ++i)
    for (const int end : {_keptVertex, _removedVertex}) {
      if (_polyMesh->GetTrianglesAroundBar(end, _oppositeVertices[i], _barScratch) < 0) return false;
      for (const int t : _barScratch)
        if (!_removedTriangles.Locate(t, 1)) return false;
    }
  return true;
}

bool KVXPolyBarCollapseOper::CheckTriangleSize(const KVXMathPoint& iOld, const KVXMathPoint& iNew,
                                               const KVXMathPoint& iA, const KVXMathPoint& iB) const {
  double newLengths[3], newCosines[3];
  KVXPolyTriangleUtil::GetTriangleEdgeLengthsAngleCosines(iNew, iA, iB, newLengths, newCosines);
  bool good = true;
  for (int k = 0; k < 3; ++k) good = good && newLengths[k] >= _minimumEdgeLength && newCosines[k] <= _cosMinimumAngle;
  if (good) return true;
  // Too small or too sharp: allowed only when the old triangle was not better.
  double oldLengths[3], oldCosines[3];
  KVXPolyTriangleUtil::GetTriangleEdgeLengthsAngleCosines(iOld, iA, iB, oldLengths, oldCosines);
  const double shortestNew = std::min({newLengths[0], newLengths[1], newLengths[2]});
  if (oldLengths[0] > shortestNew && oldLengths[1] > shortestNew && oldLengths[2] > shortestNew) return false;
  const double largestNewCosine = std::max({newCosines[0], newCosines[1], newCosines[2]});
  return oldCosines[0] >= largestNewCosine || oldCosines[1] >= largestNewCosine || oldCosines[2] >= largestNewCosine;
}

bool KVXPolyBarCollapseOper::CheckGeometry(int iVertex, const KVXMathPoint& iTarget, const KVXRawCollint& iFan,
                                           const std::vector<int>& iOppositeBars) const {
  if (!_polyMesh || iOppositeBars.empty()) return true;
  // The concrete mesh's positions read from its array, with its own answer
  // (no position) for an index that is no vertex.
  const double* positions = _concreteMesh ? _concreteMesh->GetVertexPositions() : nullptr;
  const unsigned char* live = _concreteMesh ? _concreteMesh->GetVertexLiveFlags() : nullptr;
  const int maxVertex = _concreteMesh ? _concreteMesh->GetMaxVertexIndex() : 0;
  auto position = [&](int iV, KVXMathPoint& oP) {
    if (!_concreteMesh) return _polyMesh->GetVertexPosition(iV, oP) >= 0;
    if (!positions || !live || iV < 1 || iV > maxVertex || !live[iV - 1]) return false;
    const double* p = positions + 3 * static_cast<std::size_t>(iV - 1);
    oP.SetCoord(p[0], p[1], p[2]);
    return true;
  };
  KVXMathPoint old;
  if (!position(iVertex, old)) return true;
  if (_concreteMesh && (_checkNormals || _checkSizes)) {
    // Two triangles at a time: their normal and shape tests in two lanes, then
    // each decided in fan order as below (the first refusal still answers,
    // the old-triangle comparison and the external test made as they come).
    // The positions read ahead are array reads, as the one-at-a-time loop's.
    auto decide = [&](bool iNormal, bool iShaped, const KVXMathPoint* iEnds) {
      if (_checkNormals && !iNormal) return false;
      if (_checkSizes && !iShaped && !CheckTriangleSize(old, iTarget, iEnds[0], iEnds[1])) return false;
      if (_checkExternal && !CheckGeometryExternal(iEnds, old, iTarget)) return false;
      return true;
    };
    // The next triangle of the fan, from k on, whose opposite bar's ends have
    // positions; 0 when none is left.
    const int size = iFan.Size();
    auto next = [&](int& ioK, KVXMathPoint* oEnds) {
      for (; ioK <= size; ++ioK) {
        if (!iFan[ioK]) continue;
        const int a = iOppositeBars[2 * static_cast<std::size_t>(ioK - 1)];
        const int b = iOppositeBars[2 * static_cast<std::size_t>(ioK - 1) + 1];
        if (position(a, oEnds[0]) && position(b, oEnds[1])) return ioK++;
      }
      return 0;
    };
    KVXMathPoint ends[4];
    int k = 1;
    while (next(k, ends)) {
      if (!next(k, ends + 2)) {
        const bool normal =
            !_checkNormals || KVXPolyCollapseTriangleShape::NormalTurnsLittle(old, iTarget, ends[0], ends[1]);
        const bool shaped = _checkSizes && KVXPolyCollapseTriangleShape::IsWellShaped(
                                               iTarget, ends[0], ends[1], _minimumEdgeLength, _cosMinimumAngle);
        return decide(normal, shaped, ends);
      }
      bool normal[2], shaped[2];
      KVXPolyCollapseTriangleShape::TestTwo(old, iTarget, ends, _minimumEdgeLength, _cosMinimumAngle, normal, shaped);
      if (!decide(normal[0], shaped[0], ends) || !decide(normal[1], shaped[1], ends + 2)) return false;
    }
    return true;
  }
  for (int k = 1; k <= iFan.Size(); ++k) {
    if (!iFan[k]) continue;
    const int a = iOppositeBars[2 * static_cast<std::size_t>(k - 1)];
    const int b = iOppositeBars[2 * static_cast<std::size_t>(k - 1) + 1];
    KVXMathPoint ends[2];
    if (!position(a, ends[0]) || !position(b, ends[1])) continue;
    if (_checkNormals && !KVXPolyCollapseTriangleShape::NormalTurnsLittle(old, iTarget, ends[0], ends[1])) return false;
    // A well-shaped new triangle is what CheckTriangleSize accepts first;
    // only the others are compared with the old one there.
    if (_checkSizes &&
        !KVXPolyCollapseTriangleShape::IsWellShaped(iTarget, ends[0], ends[1], _minimumEdgeLength, _cosMinimumAngle) &&
        !CheckTriangleSize(old, iTarget, ends[0], ends[1]))
      return false;
    if (_checkExternal && !CheckGeometryExternal(ends, old, iTarget)) return false;
  }
  return true;
}

bool KVXPolyBarCollapseOper::CheckFansTogether(bool& oAccepted) const {
  // Every new triangle of both fans is gathered first (the kept fan's, then
  // the removed fan's, as CheckGeometry takes them), so that their position
  // reads go out together; then their normal and shape tests are made four
  // (or two) at a time, a group straddling the fans if it falls so (each lane
  // has its own moving vertex); then each is decided in that order, as CheckGeometry
  // decides: the first refusal answers, the old-triangle comparison and the
  // external test made as they come. The tests have no effect, so making
  // those of triangles after a refusal changes nothing; the normal and the
  // size switches stay as they are throughout (only the external one turns
  // itself off), so the second fan is checked whenever CheckGeometricFans
  // would.
  constexpr int kMostTriangles = 32;
  const double* positions = _concreteMesh->GetVertexPositions();
  const unsigned char* live = _concreteMesh->GetVertexLiveFlags();
  const int maxVertex = _concreteMesh->GetMaxVertexIndex();
  if (!positions || !live) return false;
  // The concrete mesh's position of iV, null for an index that is no vertex
  // (one unsigned test for the range: 0 and negative indices wrap past it).
  const unsigned int nbVertices = maxVertex > 0 ? static_cast<unsigned int>(maxVertex) : 0u;
  auto position = [&](int iV) -> const double* {
    const unsigned int i = static_cast<unsigned int>(iV) - 1u;
    if (i >= nbVertices || !live[i]) return nullptr;
    return positions + 3 * static_cast<std::size_t>(i);
  };
  // The triangles in columns, with room for a last group of lanes.
  constexpr int kColumn = kMostTriangles + 3;
  double oldX[kColumn], oldY[kColumn], oldZ[kColumn];
  double aX[kColumn], aY[kColumn], aZ[kColumn];
  double bX[kColumn], bY[kColumn], bZ[kColumn];
  const int vertices[2] = {_keptVertex, _removedVertex};
  const KVXRawCollint* fans[2] = {&_keptFan, &_removedFan};
  const std::vector<int>* bars[2] = {&_keptOppositeBars, &_removedOppositeBars};
  int n = 0;
  for (int f = 0; f < 2; ++f) {
    // CheckGeometry's answer for a fan without bars or moving vertex: no
    // triangle to refuse.
    const double* old = position(vertices[f]);
    if (bars[f]->empty() || !old) continue;
    // The fan through its array (position k at k - 1), its moving vertex in
    // registers: the column stores could be its coordinates for all the
    // compiler knows, which it would read again each triangle.
    const int size = fans[f]->Size();
    const int* triangles = fans[f]->Data();
    const int* fanBars = bars[f]->data();
    const double x = old[0], y = old[1], z = old[2];
    for (int k = 0; k < size; ++k) {
      if (!triangles[k]) continue;
      const int* bar = fanBars + 2 * static_cast<std::size_t>(k);
      const double* a = position(bar[0]);
      const double* b = position(bar[1]);
      if (!a || !b) continue;
      if (n == kMostTriangles) return false;
      oldX[n] = x, oldY[n] = y, oldZ[n] = z;
      aX[n] = a[0], aY[n] = a[1], aZ[n] = a[2];
      bX[n] = b[0], bY[n] = b[1], bZ[n] = b[2];
      ++n;
    }
  }
  // The last group's lanes past n (up to the next multiple of 4, the most
  // the tests read) repeat the last triangle (each lane's answers are its
  // own) and are not decided.
  oAccepted = true;
  if (n == 0) return true;
  for (int p = n; p < kColumn && p < ((n + 3) & ~3); ++p) {
    oldX[p] = oldX[n - 1], oldY[p] = oldY[n - 1], oldZ[p] = oldZ[n - 1];
    aX[p] = aX[n - 1], aY[p] = aY[n - 1], aZ[p] = aZ[n - 1];
    bX[p] = bX[n - 1], bY[p] = bY[n - 1], bZ[p] = bZ[n - 1];
  }
  const KVXPolyCollapseTriangleShape::TriangleColumns columns = {oldX, oldY, oldZ, aX, aY, aZ, bX, bY, bZ};
  bool normal[kColumn], shaped[kColumn];
  // The last group of four answers starts as false: the two-lane tests leave
  // its last two unwritten when n is odd.
  std::memset(normal + ((n - 1) & ~3), 0, 4);
  std::memset(shaped + ((n - 1) & ~3), 0, 4);
  KVXPolyCollapseTriangleShape::TestColumns(columns, n, _target, _minimumEdgeLength, _cosMinimumAngle,
                                            KVXProcessorHasAVX2(), normal, shaped);
  // The normal and size switches in locals (no check changes them); the
  // external one is read each time, as its check may turn it off.
  const bool checkNormals = _checkNormals != 0, checkSizes = _checkSizes != 0;
  // Without the external test, a fan whose every triangle passes the tests
  // that are on is accepted by the loop below with nothing to compare: its
  // answers (bytes 1 or 0) are looked at four at a time, the last group's
  // lanes past n left out.
  if (!_checkExternal) {
    const std::uint32_t normalOn = checkNormals ? 0x01010101u : 0u, sizeOn = checkSizes ? 0x01010101u : 0u;
    std::uint32_t failed = 0;
    for (int t = 0; t < n; t += 4) {
      std::uint32_t normalBytes, shapedBytes;
      std::memcpy(&normalBytes, normal + t, sizeof normalBytes);
      std::memcpy(&shapedBytes, shaped + t, sizeof shapedBytes);
      const std::uint32_t lanes = n - t >= 4 ? 0x01010101u : 0x01010101u >> (8 * (4 - (n - t)));
      failed |= ((~normalBytes & normalOn) | (~shapedBytes & sizeOn)) & lanes;
    }
    if (failed == 0) return true;
  }
  oAccepted = false;
  for (int t = 0; t < n; ++t) {
    if (checkNormals && !normal[t]) return true;
    const bool compared = checkSizes && !shaped[t];
    if (!compared && !_checkExternal) continue;
    const KVXMathPoint old(oldX[t], oldY[t], oldZ[t]);
    const KVXMathPoint ends[2] = {KVXMathPoint(aX[t], aY[t], aZ[t]), KVXMathPoint(bX[t], bY[t], bZ[t])};
    if (compared && !CheckTriangleSize(old, _target, ends[0], ends[1])) return true;
    if (_checkExternal && !CheckGeometryExternal(ends, old, _target)) return true;
  }
  oAccepted = true;
  return true;
}

bool KVXPolyBarCollapseOper::CheckGeometricFans() const {
  bool accepted = true;
  if (_polyMesh && _concreteMesh && (_checkNormals || _checkSizes) && CheckFansTogether(accepted)) return accepted;
  if (GeometricChecksOn() && !CheckGeometry(_keptVertex, _target, _keptFan, _keptOppositeBars)) return false;
  // Read again: the base CheckGeometryExternal turns itself off.
  if (GeometricChecksOn() && !CheckGeometry(_removedVertex, _target, _removedFan, _removedOppositeBars)) return false;
  return true;
}

bool KVXPolyBarCollapseOper::CheckSelfIntersections() {
  if (!_grid) return false;
  KVXRawCollint fan;
  fan.Reserve(_keptFan.Size() + _removedFan.Size());
  for (int t : _keptFan)
    if (t) fan.Append(t);
  for (int t : _removedFan)
    if (t) fan.Append(t);
  const int bar[2] = {_keptVertex, _removedVertex};
  return _grid->Test(bar, _target, fan, _removedTriangles);
}

unsigned char KVXPolyBarCollapseOper::IsBarOkToCollapse(int, int, const KVXMathPoint&) const { return 1; }

unsigned char KVXPolyBarCollapseOper::CheckGeometryExternal(const KVXMathPoint*, const KVXMathPoint&,
                                                            const KVXMathPoint&) const {
  _checkExternal = 0;
  return 1;
}

// Normals -------------------------------------------------------------------

void KVXPolyBarCollapseOper::RemoveTriangleAndVertexNormals(int iPosition) {
  const int t = _removedTriangles[iPosition];
  const int w = _oppositeVertices[iPosition];
  const int tag = _removedTriangleTags[iPosition];
  auto usedBy = [tag](const std::vector<int>& iTags) {
    for (std::size_t k = 1; k < iTags.size(); ++k)
      if (iTags[k] == tag) return true;
    return false;
  };
  if (!_keptTags.empty() && !usedBy(_keptTags)) _normalLayer->Unset(_keptVertex, tag);
  if (!_removedTags.empty() && !usedBy(_removedTags)) _normalLayer->Unset(_removedVertex, tag);
  bool keeps = false;
  if (_polyMesh->GetTrianglesAroundVertex(w, _trianglesAroundVertex) >= 0)
    for (int other : _trianglesAroundVertex)
      if (other != t && _polyMesh->GetTriangleTag(other) == tag) {
        keeps = true;
        break;
      }
  if (!keeps) _normalLayer->Unset(w, tag);
}

KVXResult KVXPolyBarCollapseOper::UpdateVertexNormals() {
  if (!_normalLayer) return KVX_E_FAIL;
  KVXResult result = _normalLayer->GetIndices(_removedVertex, _normalIndices);
  for (int k = 1; k <= _normalIndices.Size() && result >= 0; ++k) {
    const int g = _normalIndices[k];
    KVXMathVector removedNormal, keptNormal;
    result = _normalLayer->Get(_removedVertex, g, removedNormal);
    if (result < 0) break;
    if (_normalLayer->Get(_keptVertex, g, keptNormal) >= 0)
      _normalLayer->Set(_keptVertex, g, (keptNormal + removedNormal) / 2.0);
    else
      _normalLayer->Set(_keptVertex, g, removedNormal);
  }
  return result;
}

// Runs ----------------------------------------------------------------------

KVXResult KVXPolyBarCollapseOper::Run() {
  if (!_polyMesh) {
    ClearLists();
    return KVX_E_FAIL;
  }
  bool merged = false;
  const KVXResult result = KVXPolyGuardedRun("KVXPolyBarCollapseOper::Run", [&] { return RunChecked(merged); });
  ClearAllocatedData();
  // The results describe a collapse that happened, whatever the normal update
  // answered; after a refusal or a failed merge there is none.
  if (!merged) ClearLists();
  return result;
}

KVXResult KVXPolyBarCollapseOper::RunChecked(bool& oMerged) {
  FollowMesh();
  InitializeLists();
  bool accepted = true;
  if (_checkNonManifoldBars) accepted = CheckTopology();
  accepted = accepted && IsBarOkToCollapse(_keptVertex, _removedVertex, _target);
  accepted = accepted && CheckGeometricFans();
  const bool gridTested = accepted && _checkSelfIntersections;
  if (gridTested) accepted = CheckSelfIntersections();
  if (!accepted) return KVX_E_FAIL;

  // Merge first: a merge the mesh refuses leaves the mesh, the normals and
  // the grid untouched, and its failure is what the caller gets.
  KVXResult result = _polyMesh->MergeVertices(_keptVertex, _removedVertex);
  if (result < 0) return result;
  oMerged = true;
  if (gridTested) _grid->ApplyLastTest();
  if (_normalLayer) {
    for (int i = 1; i <= _removedTriangles.Size(); ++i) RemoveTriangleAndVertexNormals(i);
    result = UpdateVertexNormals();
  }
  _polyMesh->RemoveVertex(_removedVertex);
  return result;
}

KVXResult KVXPolyBarCollapseOper::RunWithoutCheck() {
  if (!_polyMesh) return KVX_E_FAIL;
  bool merged = false;
  const KVXResult result = KVXPolyGuardedRun("KVXPolyBarCollapseOper::RunWithoutCheck", [&]() -> KVXResult {
    FollowMesh();
    InitializeLists();
    const KVXResult r = _polyMesh->MergeVertices(_keptVertex, _removedVertex);
    if (r < 0) return r;
    merged = true;
    return _polyMesh->RemoveVertex(_removedVertex);
  });
  ClearAllocatedData();
  if (!merged) ClearLists();
  return result;
}

unsigned char KVXPolyBarCollapseOper::CheckBeforeRun() {
  if (!_polyMesh) return 0;
  const KVXResult answer = KVXPolyGuardedRun("KVXPolyBarCollapseOper::CheckBeforeRun", [&]() -> KVXResult {
    FollowMesh();
    InitializeLists();
    if (!_checkNonManifoldBars) return 0;
    return CheckTopology() && CheckGeometricFans() ? 1 : 0;
  });
  ClearLists();
  ClearAllocatedData();
  return answer == 1 ? 1 : 0;
}

// Results -------------------------------------------------------------------

bool KVXPolyBarCollapseOper::GetCollapseResults(int& oTriangle1, int& oTriangle2, int& oVertex1, int& oVertex2,
                                                int& oCount) const {
  // Both lists grow together (a removed triangle and its third vertex): read
  // through their arrays, each within its own size.
  const int count = _removedTriangles.Size();
  const int nbOpposite = _oppositeVertices.Size();
  const int* triangles = _removedTriangles.Data();
  const int* opposite = _oppositeVertices.Data();
  oCount = count;
  oTriangle1 = count >= 1 ? triangles[0] : 0;
  oVertex1 = count >= 1 && nbOpposite >= 1 ? opposite[0] : 0;
  oTriangle2 = count >= 2 ? triangles[1] : 0;
  oVertex2 = count >= 2 && nbOpposite >= 2 ? opposite[1] : 0;
  return true;
}

bool KVXPolyBarCollapseOper::GetModifiedTriangles(int& oTriangle1, int& oTriangle2, KVXRawCollint& oModified) const {
  const int n = _removedTriangles.Size();
  oTriangle1 = n >= 1 ? _removedTriangles[1] : 0;
  oTriangle2 = n >= 2 ? _removedTriangles[2] : 0;
  oModified.RemoveAll();
  for (int t : _keptFan)
    if (t) oModified.Append(t);
  for (int t : _removedFan)
    if (t) oModified.Append(t);
  return true;
}
