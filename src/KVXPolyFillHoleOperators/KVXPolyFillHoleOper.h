#pragma once
// Closes one hole of a triangle mesh with triangles between the hole's own
// border vertices, adding no vertex. A triangular hole gets one triangle; a
// larger one is projected onto its least-squares plane and triangulated there
// as a planar polygon. The new triangles run the hole's first bar opposite to
// the triangle already on it, so that they keep the surface's orientation.
//
// Registers with the platform's record/replay hooks under
// "KVXPolyFillHoleOper" when built and ends that when destroyed.
#include "KVXPolyModOper.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyFillHoleOperObserver;
class KVXechExt;

class KVXPolyFillHoleOper : public KVXPolyModOper {
 public:
  // No mesh (give it with SetMesh), no observer.
  KVXPolyFillHoleOper();
  // Tells the observer ReactToDestruction. The observer stays its owner's
  // unless the record/replay monitoring is off for this class or playback is
  // on, when the hooks delete it.
  ~KVXPolyFillHoleOper() override;
  // A copy would share the mesh, the observer and the extension with its
  // source, and could release them twice.
  KVXPolyFillHoleOper(const KVXPolyFillHoleOper&) = delete;
  KVXPolyFillHoleOper& operator=(const KVXPolyFillHoleOper&) = delete;

  void SetObserver(KVXPolyFillHoleOperObserver* iObserver) { _observer = iObserver; }
  KVXPolyFillHoleOperObserver* GetObserver() const { return _observer; }

  using KVXPolyModOper::Run;
  // Fills the hole iHole: mesh vertex ids along the border, closed (the last
  // entry repeats the first); its size is the number of entries minus one.
  // KVX_E_FAIL, with the mesh unchanged, without a mesh; for a list that is
  // not closed or of fewer than 3 distinct vertices; an id that is not a
  // vertex; for a triangular hole, a first bar without exactly one triangle on
  // it; otherwise when the points admit no plane (on one line, not finite),
  // when the projection onto the plane crosses itself or cannot be
  // triangulated. When the mesh refuses a triangle, the triangles added before
  // it stay and the mesh's code is returned.
  KVXResult Run(const KVXRawCollint& iHole);

 private:
  KVXResult FillHole(const KVXRawCollint& iHole);
  KVXResult FillHoleWithOneTriangle(const KVXRawCollint& iHole);
  // 1 when the one triangle on the bar runs iFirst to iSecond, -1 when it runs
  // iSecond to iFirst, 0 when the bar has no triangle or two, or without mesh.
  int GetOrientation(int iFirst, int iSecond) const;

  KVXPolyFillHoleOperObserver* _observer = nullptr;
  KVXechExt* _extension = nullptr;
};
