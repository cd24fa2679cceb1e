/*
 * Groups the triangles of a mesh into connected zones bounded by curves. Run first gathers the
 * bars of all curves into a hash set and their vertices into a bit set, then grows one zone from
 * each triangle not yet reached, refusing to step over a gathered bar. The optional search for
 * shared vertices comes last, and its result also decides the error state. That state is shared
 * with the getters, which return null while it is not 0.
 */
#include "KVXPolyMeshExtractZonesOperator.h"

#include <algorithm>
#include <new>

#include "KVXGMQOutput.h"
#include "KVXGMQnull.h"
#include "KVXIPolySurfaceIterators.h"
#include "KVXPolyHeldRef.h"
#include "KVXPolyMCurve.h"

KVXPolyMeshExtractZonesOperator::KVXPolyMeshExtractZonesOperator(KVXIPolyMesh& iMesh) : _mesh(&iMesh) {
  _mesh->AddRef();
}

KVXPolyMeshExtractZonesOperator::~KVXPolyMeshExtractZonesOperator() {
  // Drops only this object's reference; a caller that got the zones from GetAllDomains still holds
  // its own.
  KVXPolyReleasePtr(_zones);
  KVXPolyReleasePtr(_mesh);
}

// The smaller number goes in the high half, so both directions of a bar give one key: (7, 3) and
// (3, 7) both give 12884901895.
std::uint64_t KVXPolyMeshExtractZonesOperator::BarKey(int iU, int iV) {
  const auto lo = static_cast<std::uint32_t>(std::min(iU, iV));
  const auto hi = static_cast<std::uint32_t>(std::max(iU, iV));
  return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

bool KVXPolyMeshExtractZonesOperator::IsBarOnMeshCurve(int iU, int iV, const KVXPolyBitSet& iCurveVertices) const {
  if (iU <= 0 || iV <= 0) return false;
  // A quick way out before the hash lookup. Two ends on curves are not enough by themselves, as
  // they may not be consecutive on one curve.
  if (!iCurveVertices.Test(static_cast<std::size_t>(iU)) || !iCurveVertices.Test(static_cast<std::size_t>(iV))) {
    return false;
  }
  return _curveBars.count(BarKey(iU, iV)) != 0;
}

KVXPolyAttributeDomains* KVXPolyMeshExtractZonesOperator::GetAllDomains() {
  if (_error != 0 || !_zones) return nullptr;
  _zones->AddRef();
  return _zones;
}

int KVXPolyMeshExtractZonesOperator::Run(const KVXListPtrKVXPolyMCurve& iCurves) {
  KVXPolyReleasePtr(_zones);
  _curveIntersections.RemoveAll();
  _curveBars.clear();
  _nbCurves = iCurves.Size();
  if (_nbCurves <= 0) {
    KVXGMQOutput::GetOut() << "@@@@ Erreur dans le nombre de mesh curves (" << _nbCurves << ")\n";
    return SetError(1);
  }
  _vertexPaths.assign(static_cast<std::size_t>(_nbCurves), KVXRawCollint());
  _closedFlags.assign(static_cast<std::size_t>(_nbCurves), false);

  // The bars of each curve: its consecutive vertex pairs. A closed loop
  // repeats its first vertex at the end, so its closing bar is among them.
  KVXPolyBitSet curveVertices(static_cast<std::size_t>(std::max(0, _mesh->GetMaxVertexIndex())) + 1);
  for (int i = 1; i <= _nbCurves; ++i) {
    const KVXPolyMCurve* curve = iCurves[i];
    if (!curve) return SetError(-666);
    const std::size_t slot = static_cast<std::size_t>(i - 1);
    _closedFlags[slot] = curve->IsClosedLoop();
    KVXRawCollint& path = _vertexPaths[slot];
    curve->GetVertexPath(path);
    for (int k = 1; k <= path.Size(); ++k) {
      if (path[k] > 0) curveVertices.Set(static_cast<std::size_t>(path[k]));
      // A vertex repeated in a row makes no bar: the path 4, 9, 9, 2 gives 4-9 and 9-2.
      if (k > 1 && path[k] > 0 && path[k - 1] > 0 && path[k] != path[k - 1]) {
        _curveBars.insert(BarKey(path[k - 1], path[k]));
      }
    }
  }

  _zones = new (std::nothrow) KVXPolyAttributeDomains();
  KVXPolyHeldRef<KVXIPolyMeshTriangleIterator> it(_mesh->GetTriangleIterator());
  if (!_zones || !it) {
    KVXGMQnull(__FILE__, __LINE__);
    KVXPolyReleasePtr(_zones);
    return SetError(-666);
  }

  _zones->Reserve(_mesh->GetNbTriangles());
  // Triangle numbers start at 1, so one more slot than the highest number is needed and slot 0
  // stays unused.
  const std::size_t nbSlots = static_cast<std::size_t>(std::max(0, _mesh->GetMaxTriangleIndex())) + 1;
  std::vector<unsigned char> visited(nbSlots, 0);
  std::vector<int> list;
  long long counted = 0;
  for (it->Begin(); !it->End(); ++(*it)) {
    const int seed = it->Get();
    if (seed <= 0 || static_cast<std::size_t>(seed) >= nbSlots || visited[static_cast<std::size_t>(seed)]) continue;
    const int zone = _zones->AddDomain();
    if (zone == 0) {
      KVXGMQnull(__FILE__, __LINE__);
      KVXPolyReleasePtr(_zones);
      return SetError(-666);
    }
    list.clear();
    list.push_back(seed);
    // Marked when queued rather than when expanded, so that a triangle touching two members of the
    // zone is queued once.
    visited[static_cast<std::size_t>(seed)] = 1;
    // The list grows during the walk; an index stays valid when push_back moves the storage, an
    // iterator would not.
    for (std::size_t k = 0; k < list.size(); ++k) {
      int v[3] = {0, 0, 0}, n[3] = {0, 0, 0};
      if (_mesh->GetTriangleAndNeighbors(list[k], v, n) < 0) continue;
      for (int side = 0; side < 3; ++side) {
        const int t = n[side];
        if (t <= 0 || static_cast<std::size_t>(t) >= nbSlots || visited[static_cast<std::size_t>(t)]) continue;
        // The neighbour n[side] lies across the bar from v[side] to the next corner, side 2
        // joining v[2] to v[0]. A refused neighbour is left unmarked, so it can still join this
        // zone by a way round the end of an open curve.
        if (IsBarOnMeshCurve(v[side], v[(side + 1) % 3], curveVertices)) continue;
        visited[static_cast<std::size_t>(t)] = 1;
        list.push_back(t);
      }
    }
    for (int t : list) {
      if (_zones->AddTriangleIntoDomain(t, zone) < 0) {
        KVXGMQOutput::GetOut() << "@@@@ Erreur dans KVXPolyAttributeDomains::AddTriangleIntoDomain(...)\n";
        return SetError(1);
      }
    }
    counted += static_cast<long long>(list.size());
  }
  // A triangle reached is counted once, so a different total means that some were missed.
  if (counted != _mesh->GetNbTriangles()) {
    KVXGMQOutput::GetOut() << "@@@@@ Erreur: tous les triangles ne sont pas dans des domaines\n";
    return SetError(1);
  }
  // An error from an earlier run is cleared only once the zones are complete. A failing search for
  // intersections sets it again, and the zones are then withheld too.
  _error = 0;
  if (_extractCurvesIntersections) return SetError(ComputeCurvesIntersections(iCurves));
  return 0;
}

int KVXPolyMeshExtractZonesOperator::ComputeCurvesIntersections(const KVXListPtrKVXPolyMCurve& iCurves) {
  // Per vertex: the last curve that visited it (0: none yet), and whether it
  // is listed already.
  std::vector<int> lastCurve(static_cast<std::size_t>(std::max(0, _mesh->GetMaxVertexIndex())) + 1, 0);
  std::vector<unsigned char> listed(lastCurve.size(), 0);
  for (int i = 1; i <= iCurves.Size(); ++i) {
    const KVXPolyMCurve* curve = iCurves[i];
    if (!curve) return -666;
    for (int k = 1; k <= curve->GetNumPoints(); ++k) {
      KVXPolyMPoint point;
      curve->GetMeshPoint(k, point);
      int v = 0;
      if (point.GetVertex(v) < 0 || v <= 0 || static_cast<std::size_t>(v) >= lastCurve.size()) {
        KVXGMQOutput::GetOut() << "@@@@ La courbe #" << i << " n'est probablement pas un VertexPath\n";
        return 1;
      }
      const std::size_t slot = static_cast<std::size_t>(v);
      // Coming back to a vertex on the same curve, as a closed loop does at its end, is not a
      // meeting of curves.
      if (lastCurve[slot] == i) continue;
      // For a vertex on curves 1, 2 and 3, curve 1 only leaves its number, curve 2 lists the
      // vertex and curve 3 finds it listed.
      if (lastCurve[slot] != 0 && !listed[slot]) {
        listed[slot] = 1;
        _curveIntersections.Append(v);
      }
      lastCurve[slot] = i;
    }
  }
  return 0;
}
