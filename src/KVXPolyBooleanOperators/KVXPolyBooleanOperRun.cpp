// The stages of one boolean, in order: partition, shells, segment search,
// whole-shell choices, constructed points, retriangulation, intersection
// bars, deletions from the first operand, copies from the second.
#include <cstdint>
#include <memory>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXPolyAttributeDomains.h"
#include "KVXPolyBooleanIntersectionBars.h"
#include "KVXPolyBooleanOper.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyBooleanSegmentsOper.h"
#include "KVXPolyBooleanTools.h"
#include "KVXPolyBooleanTriangulator.h"
#include "KVXPolyMeshComponentOper.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXPolyRunGuard.h"
#include "KVXTaskParallel.h"
#include "internal/KVXPolyBooleanEdits.h"

namespace {

struct ReleaseDomains {
  void operator()(KVXPolyAttributeDomains* iDomains) const {
    if (iDomains) iDomains->Release();
  }
};
using DomainsPtr = std::unique_ptr<KVXPolyAttributeDomains, ReleaseDomains>;

// Whether a triangle met by the intersection has a bar of more than two
// triangles on operand iOperand: the retriangulation cannot rebuild across
// such a bar, so the boolean stops before it edits anything.
bool CrossesNonManifoldBar(const KVXPolyBooleanSegments1& iSegments, const KVXIPolyMesh& iMesh, int iOperand) {
  for (int i = 1; i <= iSegments.GetNbIntersectionPoints(); ++i) {
    int v[3];
    if (iMesh.GetTriangle(iSegments.GetIntersectionPoint(i).GetElement(iOperand), v) < 0) continue;
    for (int m = 0; m < 3; ++m)
      if (iMesh.GetNbTrianglesAroundBar(v[m], v[(m + 1) % 3]) > 2) return true;
  }
  return false;
}

}  // namespace

KVXResult KVXPolyBooleanOper::RunBoolean() {
  if (!_arithmetic || !_meshes[0] || !_meshes[1] || !_gridded[0] || !_gridded[1]) return KVX_E_FAIL;
  if (_error && _error->GetID() != 0) return KVX_E_FAIL;
  if (_meshes[0] == _meshes[1]) {
    KVXGMQOutput::GetOut() << "KVXPolyBooleanOper::RunBoolean : both operands are the same mesh"
                           << "\n";
    return KVX_E_FAIL;
  }
  const KVXResult rc = KVXPolyGuardedRun("KVXPolyBooleanOper::RunBoolean", [this] { return RunBooleanSteps(); });
  if (_captureObserver) _captureObserver->ReactToRunEnd(rc >= 0 ? _meshes[0] : nullptr);
  return rc;
}

KVXResult KVXPolyBooleanOper::RunBooleanSteps() {
  // Marks left by an earlier boolean that stopped early would hide triangles
  // from this one's flood fill.
  _sides[0]->RemoveAll();
  _sides[1]->RemoveAll();

  KVXResult rc = 0;
  if (!_partition) {
    rc = ComputeMeshPartition();
    if (rc < 0) return rc;
  }
  if (!_partition) return KVX_E_FAIL;

  DomainsPtr shells[2];
  if (_computeShells) {
    // The two searches only read their own mesh and fill their own domains:
    // run side by side, then judged in operand order.
    shells[0].reset(new KVXPolyAttributeDomains());
    shells[1].reset(new KVXPolyAttributeDomains());
    KVXResult codes[2] = {0, 0};
    KVXTaskParallel::For(2, [&](std::int64_t k) {
      KVXPolyMeshComponentOper components;
      components.SetMesh(_meshes[k]);
      components.SetDomains(shells[k].get());
      codes[k] = components.Run();
    });
    for (const KVXResult code : codes)
      if (code < 0) return code;
  }

  KVXPolyGriddedMeshAndBarsConst view0(*_gridded[0]);
  KVXPolyGriddedMeshAndBarsConst view1(*_gridded[1]);
  auto search = std::make_unique<KVXPolyBooleanSegmentsOper>(view0, view1, *_partition);
  search->SetShells(shells[0].get(), shells[1].get());
  search->SetBooleanOperation(_operation);
  rc = search->Run();
  bool found = rc >= 0 && search->GetIntersectionSegments();
  for (int k = 0; k < 2 && found; ++k) {
    if (!CrossesNonManifoldBar(*search->GetIntersectionSegments(), *_meshes[k], k)) continue;
    KVXGMQOutput::GetOut() << "KVXPolyBooleanOper::RunBoolean : the intersection meets a bar of more than two "
                           << "triangles of operand " << k << "\n";
    rc = KVX_E_FAIL;
    found = false;
  }

  KVXPolyBooleanEdits edits(_meshes[0], _gridded[0], _meshes[1], _gridded[1], nullptr, _operation, _observer);
  std::vector<int> flags[2];
  if (found && shells[0] && shells[1]) {
    flags[0] = edits.SetShellsToDelete(shells[0].get(), search.get());
    flags[1] = edits.SetShellsToAdd(shells[1].get(), search.get());
  }

  // From here on the partition, when kept, covers the first operand only and
  // follows its edits.
  if (!_keepPartition)
    _partition.reset();
  else
    _partition->RemoveMesh(_meshes[1]);
  edits.SetPartition(_partition.get());
  if (!found) return rc < 0 ? rc : KVX_E_FAIL;

  auto segments = std::make_unique<KVXPolyBooleanSegments2>(search->GetIntersectionSegments());
  std::unique_ptr<KVXPolyBooleanTriangulator> triangulator;
  std::unique_ptr<KVXPolyBooleanIntersectionBars> bars;
  {
    KVXPolyBooleanTools tools(*_arithmetic, &view0, &view1);
    rc = tools.ConstructBooleanSegments2(*search->GetIntersectionSegments(), *segments);
  }
  if (rc >= 0) {
    triangulator = std::make_unique<KVXPolyBooleanTriangulator>(
        _gridded[0], _sides[0].get(), _gridded[1], _sides[1].get(), segments.get(), _partition.get(), *_arithmetic);
    triangulator->SetAcceptSelfIntersectingOperands(_acceptSelfIntersecting);
    if (_doNotAddSecondOperand) triangulator->SetOperandNotToRebuild(1);
    rc = triangulator->Run(_observer);
  }
  if (rc >= 0 && _observer) {
    bars = std::make_unique<KVXPolyBooleanIntersectionBars>(_gridded[0], _meshes[1], _observer);
    rc = bars->Run(*segments, 0);
  }
  if (rc >= 0) rc = edits.DeleteTriangles(segments.get(), triangulator.get(), _sides[0].get());
  if (rc >= 0 && shells[0]) rc = edits.DeleteShells(shells[0].get(), flags[0]);
  if (rc >= 0) rc = edits.SetMaps(segments.get());
  if (rc >= 0 && !_doNotAddSecondOperand) {
    rc = edits.AddTriangles(segments.get(), triangulator.get(), _sides[1].get());
    if (rc >= 0 && shells[1]) rc = edits.AddShells(shells[1].get(), flags[1]);
    if (edits.GetNonManifoldBars().Size() > 0) edits.RemoveNonManifoldBars();
  }

  // The tracker watches the first operand's deletions until here.
  bars.reset();
  edits.ResetMaps();
  triangulator.reset();
  segments.reset();
  return rc;
}
