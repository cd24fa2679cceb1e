// The run of the retriangulation: the model is built, every intersected
// triangle is checked and repaired until none changes, and the operands are
// rebuilt from the pieces of their triangles.
#include <cctype>
#include <string>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXGetEnv.h"
#include "KVXPolyBooleanTriangulator.h"

namespace {

// Passes in which a pending set does not reach a new smallest size before
// the repairs are taken to cycle.
constexpr int kMaxIdlePasses = 512;

}  // namespace

bool KVXPolyBooleanTriangulator::IsAcceptedByEnvironment(const char* iValue) {
  if (!iValue) return false;
  std::string value(iValue);
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value == "1" || value == "true" || value == "yes" || value == "on";
}

void KVXPolyBooleanTriangulator::CollectUpdates(KVXRawCollint oTriangles[2]) {
  for (int k = 0; k < 2; ++k) {
    oTriangles[k].RemoveAll();
    if (!_managers[k]) continue;
    _managers[k]->CollectTrianglesToUpdate(oTriangles[k]);
    _managers[k]->ClearTouched();
  }
}

KVXResult KVXPolyBooleanTriangulator::SettleUpdates(bool iQueue) {
  KVXRawCollint triangles[2];
  CollectUpdates(triangles);
  _map->ClearMovedMeshPoints();
  while (triangles[0].Size() > 0 || triangles[1].Size() > 0) {
    for (int k = 0; k < 2; ++k)
      if (_managers[k] && _managers[k]->UpdateTriangles(triangles[k]) < 0) return KVX_E_FAIL;
    if (iQueue)
      for (int k = 0; k < 2; ++k)
        if (_pending[k])
          for (int i = 1; i <= triangles[k].Size(); ++i) _pending[k]->Insert(triangles[k][i]);
    CollectUpdates(triangles);
    _map->ClearMovedMeshPoints();
  }
  return KVX_S_OK;
}

KVXResult KVXPolyBooleanTriangulator::ProcessTriangles() {
  KVXHTable_D<int>* pending = _pending[_current].get();
  if (!pending) return KVX_S_OK;
  KVXResult rc = KVX_S_OK;
  std::vector<int> round;
  while (pending->Size() > 0) {
    // The set in its own order, taken once per round: triangles queued again
    // meanwhile wait for the next round.
    round.assign(pending->begin(), pending->end());
    for (const int t : round) {
      if (!pending->Contains(t)) continue;
      const int before = pending->Size();
      rc = ProcessTriangle(t);
      // An edit that a triangle could not take leaves the model unsound.
      for (const auto& manager : _managers)
        if (rc >= 0 && manager && manager->GetFirstFailure() < 0) rc = KVX_E_FAIL;
      if (rc >= 0) {
        const KVXResult propagated = SettleUpdates(true);
        if (propagated < 0) rc = propagated;
      }
      if (rc < 0) return rc;
      const int after = pending->Size();
      // Slow progress is progress: the count starts again whenever the set
      // reaches a new smallest size; a cycle never does.
      if (after < _smallestPending[_current]) {
        _smallestPending[_current] = after;
        _idleCount[_current] = 0;
      }
      if (after >= before) {
        ++_idlePasses;
        if (++_idleCount[_current] >= kMaxIdlePasses) {
          KVXGMQOutput::GetOut() << "** Triangulation failed: Mesh " << _current << ", the repairs of " << after
                                 << " triangles do not settle **" << "\n";
          return KVX_E_FAIL;
        }
      }
    }
  }
  return rc;
}

KVXResult KVXPolyBooleanTriangulator::Run(KVXPolyBooleanObserver* iObserver) {
  _observer = iObserver;
  _idlePasses = 0;
  if (!_segments || _segments->GetNbSegments() == 0 || (!_operand0 && !_operand1) || _map || _managers[0] ||
      _managers[1] || _pending[0] || _pending[1]) {
    _observer = nullptr;
    return KVX_S_OK;
  }
  for (int k = 0; k < 2; ++k) {
    for (auto& list : _newTriangles[k]) list.RemoveAll();
    _nonManifoldBars[k].RemoveAll();
    _idleCount[k] = 0;
  }
  const bool byEnvironment = IsAcceptedByEnvironment(KVXGetEnv("KVXPolyBooleanAcceptSelfIntersectingOperands"));
  KVXResult rc = BuildModel();
  for (auto& manager : _managers)
    if (manager) {
      manager->SetAccept(_accept);
      manager->SetAcceptFromEnvironment(byEnvironment);
    }
  if (rc >= 0) rc = SettleUpdates(false);
  for (int k = 0; k < 2 && rc >= 0; ++k) {
    if (!_managers[k]) continue;
    _pending[k] = std::make_unique<KVXHTable_D<int>>(_map->GetNbMapPoints());
    _managers[k]->InsertTriangles(*_pending[k]);
    _smallestPending[k] = _pending[k]->Size();
  }
  while (rc >= 0 && ((_pending[0] && _pending[0]->Size() > 0) || (_pending[1] && _pending[1]->Size() > 0))) {
    for (int k = 0; k < 2 && rc >= 0; ++k) {
      if (!_managers[k]) continue;
      _current = k;
      rc = ProcessTriangles();
    }
  }
  if (rc >= 0) {
    KVXGMQOutput& out = KVXGMQOutput::GetOut();
    for (int k = 0; k < 2; ++k) {
      KVXPolyBooleanSubMap* subMap = _managers[k] ? _map->GetSubMap(k) : nullptr;
      if (!subMap) continue;
      subMap->ResetCursor();
      while (const int p = subMap->NextNonManifoldPoint())
        out << "Non-manifold point: " << p << " (map: " << _map->GetMapIndex(p) << ")" << "\n";
    }
    KVXResult rebuilt[2] = {KVX_S_OK, KVX_S_OK};
    for (int k = 0; k < 2; ++k) {
      if (!_managers[k] || !_writable[k] || _notRebuilt == k) continue;
      _current = k;
      rebuilt[k] = RefineOperand(k);
    }
    rc = rebuilt[0] < 0 || rebuilt[1] < 0 ? KVX_E_FAIL : KVX_S_OK;
    if (rc >= 0) {
      KVXRawCollint firsts, seconds;
      _segments->RemoveOppositeSegments(_map.get(), firsts, seconds);
    }
  } else {
    rc = KVX_E_FAIL;
  }
  _current = 0;
  _object = nullptr;
  for (auto& pending : _pending) pending.reset();
  for (auto& manager : _managers) manager.reset();
  _map.reset();
  _observer = nullptr;
  return rc;
}
