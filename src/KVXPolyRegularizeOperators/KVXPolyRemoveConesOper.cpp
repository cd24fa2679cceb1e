#include "KVXPolyRemoveConesOper.h"

#include <algorithm>

#include "KVXPolyRunGuard.h"
#include "KVXRawCollint.h"

KVXPolyRemoveConesOper::KVXPolyRemoveConesOper(KVXIPolyMesh* iMesh) : KVXPolyModOper(iMesh) {}

KVXPolyRemoveConesOper::~KVXPolyRemoveConesOper() = default;

KVXResult KVXPolyRemoveConesOper::Run() {
  _nbRemovedCones = 0;
  if (!_polyMesh) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyRemoveConesOper::Run", [&]() -> KVXResult {
    KVXRawCollint vertices;
    KVXResult result = _polyMesh->GetVertices(vertices);
    if (result < 0) return result;
    result = KVX_S_OK;
    KVXRawCollint fan;
    std::vector<FanEntry> entries;
    for (int i = 1; i <= vertices.Size() && result >= 0; ++i)
      if (!RemoveCones(vertices[i], fan, entries, result)) result = KVX_E_FAIL;
    return result < 0 ? result : KVX_S_OK;
  });
}

unsigned char KVXPolyRemoveConesOper::RemoveCones(int iVertex, KVXRawCollint& ioFan,
                                                  std::vector<FanEntry>& ioEntries, KVXResult& oResult) {
  if (!_polyMesh || !_polyMesh->IsVertex(iVertex)) return 0;
  ioFan.RemoveAll();
  const KVXResult got = _polyMesh->GetTrianglesAroundVertex(iVertex, ioFan);
  if (got < 0) {
    oResult = got;
    return 1;
  }
  // Every fan triangle is alive when the pass starts, so keeping the first of
  // each set of equal vertex triples (in fan order) is the same as comparing
  // each triangle with all later ones; sorting keeps a vertex where very many
  // triangles meet from costing the square of its valence.
  ioEntries.clear();
  for (int i = 1; i <= ioFan.Size(); ++i) {
    if (!_polyMesh->IsTriangle(ioFan[i])) continue;
    int v[3];
    if (_polyMesh->GetTriangle(ioFan[i], v) < 0) continue;
    std::sort(v, v + 3);
    ioEntries.push_back({v[0], v[1], v[2], i});
  }
  if (ioEntries.size() < 2) return 1;
  std::sort(ioEntries.begin(), ioEntries.end());
  for (std::size_t k = 1; k < ioEntries.size(); ++k) {
    const FanEntry& previous = ioEntries[k - 1];
    const FanEntry& entry = ioEntries[k];
    if (previous[0] != entry[0] || previous[1] != entry[1] || previous[2] != entry[2]) continue;
    const KVXResult removed = _polyMesh->RemoveTriangle(ioFan[entry[3]], 0);
    if (removed < 0) {
      oResult = removed;
      return 1;
    }
    ++_nbRemovedCones;
  }
  return 1;
}
