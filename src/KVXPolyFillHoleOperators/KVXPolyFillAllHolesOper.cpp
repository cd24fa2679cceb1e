/*
 * Lists the holes of the mesh once, decides from that listing which ones stay open, and hands the
 * border of each other hole to a single KVXPolyFillHoleOper that works on the same mesh. Filling
 * one hole therefore never changes which hole counts as the largest. An observer hears of the
 * start and end of a run even when there is no mesh and the result is KVX_E_FAIL.
 */
#include "KVXPolyFillAllHolesOper.h"

#include "KVXPolyFillAllHolesOperObserver.h"
#include "KVXPolyFillHoleOper.h"
#include "KVXPolyGetHolesOper.h"
#include "KVXPolyQuellarHook.h"
#include "KVXPolyRunGuard.h"

namespace {

// Holes left in the mesh: 0 when they cannot be listed.
int CountHoles(const KVXIPolyMesh* iMesh) {
  if (!iMesh) return 0;
  KVXPolyGetHolesOper holes;
  holes.SetMesh(iMesh);
  return KVXSucceeded(holes.Run()) ? holes.GetNbHoles() : 0;
}

}  // namespace

KVXPolyFillAllHolesOper::KVXPolyFillAllHolesOper() {
  KVXPolyQuellarHook::Construct(KVXPolyQuellarHook::FillAllHolesName(), this, _extension);
  // Only a replayed behaviour can have set an observer by now.
  if (_observer) _observer->ReactToConstruction();
}

KVXPolyFillAllHolesOper::~KVXPolyFillAllHolesOper() {
  if (_observer) _observer->ReactToDestruction();
  KVXPolyQuellarHook::Destruct(KVXPolyQuellarHook::FillAllHolesName(), _observer, _extension);
}

void KVXPolyFillAllHolesOper::SetFillLargestHole(unsigned char iFill) {
  if (_observer) _observer->ReactToLargestHoleFillOption(iFill);
  _fillLargestHole = iFill;
}

void KVXPolyFillAllHolesOper::SetMaximumHoleSize(int iSize) {
  if (_observer) _observer->ReactToHoleSize(iSize);
  _maximumHoleSize = iSize;
}

int KVXPolyFillAllHolesOper::GetNbHoles() const { return CountHoles(_polyMesh); }

KVXResult KVXPolyFillAllHolesOper::Run() {
  if (_observer) {
    if (_polyMesh) _observer->ReactToSetInputMesh(*_polyMesh);
    _observer->ReactToRunStart();
  }
  KVXResult result = KVX_E_FAIL;
  if (_polyMesh) {
    result = KVXPolyGuardedRun("KVXPolyFillAllHolesOper::Run", [&]() -> KVXResult {
      KVXPolyGetHolesOper holes;
      holes.SetMesh(_polyMesh);
      KVXResult code = holes.Run();
      if (KVXFailed(code) || holes.GetNbHoles() == 0) return code;
      const int nbHoles = holes.GetNbHoles();
      // Holes are numbered from 1, so 0 matches none and keeps no hole open.
      int kept = 0;
      if (!_fillLargestHole) {
        int largest = -1;
        for (int h = 1; h <= nbHoles; ++h) {
          const int size = holes.GetHole(h).Size() - 1;
          // The strict comparison keeps the first of equals: sizes 4, 9, 9 give kept = 2.
          if (size > largest) {
            largest = size;
            kept = h;
          }
        }
      }
      KVXPolyFillHoleOper filler;
      filler.SetMesh(_polyMesh);
      for (int h = 1; h <= nbHoles; ++h) {
        if (h == kept) continue;
        const KVXRawCollint& hole = holes.GetHole(h);
        if (_maximumHoleSize != 0 && hole.Size() - 1 > _maximumHoleSize) continue;
        // A failure is recorded and the loop goes on; a later success does not reset the code.
        if (KVXFailed(filler.Run(hole))) code = KVX_E_FAIL;
      }
      return code;
    });
  }
  if (_observer) {
    if (_polyMesh) _observer->ReactToSetOutputMesh(*_polyMesh);
    // The holes are listed afresh because the run may have changed the mesh; without an observer
    // this second listing is not made.
    _observer->ReactToHolesLeft(CountHoles(_polyMesh));
    _observer->ReactToRunEnd();
  }
  return result;
}
