#pragma once
// Closes the holes of a triangle mesh in place with the planar hole filler
// (KVXPolyFillHoleOper), optionally leaving the largest hole open (the outer
// border of an open surface) and the holes above a size limit. The size of a
// hole is its number of distinct border vertices.
//
// Registers with the platform's record/replay hooks under
// "KVXPolyFillAllHolesOper" when built and ends that when destroyed.
#include "KVXPolyModOper.h"
#include "KVXResult.h"

class KVXPolyFillAllHolesOperObserver;
class KVXechExt;

class KVXPolyFillAllHolesOper : public KVXPolyModOper {
 public:
  // No mesh (give it with SetMesh); every hole filled, no size limit.
  KVXPolyFillAllHolesOper();
  // Tells the observer ReactToDestruction. The observer stays its owner's
  // unless the record/replay monitoring is off for this class or playback is
  // on, when the hooks delete it.
  ~KVXPolyFillAllHolesOper() override;
  // A copy would share the mesh, the observer and the extension with its
  // source, and could release them twice.
  KVXPolyFillAllHolesOper(const KVXPolyFillAllHolesOper&) = delete;
  KVXPolyFillAllHolesOper& operator=(const KVXPolyFillAllHolesOper&) = delete;

  // 1 (default): fill every hole; 0: leave the largest open (the first listed
  // of equal largest ones).
  void SetFillLargestHole(unsigned char iFill);
  // Holes of more border vertices than this stay open; 0 (default): no limit.
  void SetMaximumHoleSize(int iSize);
  void SetObserver(KVXPolyFillAllHolesOperObserver* iObserver) { _observer = iObserver; }
  KVXPolyFillAllHolesOperObserver* GetObserver() const { return _observer; }

  // The number of holes the mesh has now; 0 without mesh or when they cannot
  // be listed.
  int GetNbHoles() const;

  // Lists the holes once, then fills each one not kept open. 0 when every
  // filling succeeded; KVX_E_FAIL without mesh or when a hole could not be
  // filled (it stays open, the others are still filled); the hole listing's
  // code when the holes cannot be listed (nothing is filled).
  KVXResult Run() override;

 private:
  unsigned char _fillLargestHole = 1;
  int _maximumHoleSize = 0;
  KVXPolyFillAllHolesOperObserver* _observer = nullptr;
  KVXechExt* _extension = nullptr;
};
