#pragma once
// Finds the holes of a mesh: the closed chains of free bars (bars with a
// triangle on one side only).
//
// Hole h (1-based) is a list of vertex indices (a0, a1, ..., an-1, a0) that
// walks once around a border: consecutive entries are the ends of successive
// free bars, each taken in the orientation it has in its triangle, and the
// first vertex is repeated at the end. A border that touches itself at a
// vertex is split there into simple loops, so that no vertex occurs twice in a
// hole apart from the closing entry. The mesh is read, never changed.
#include "KVXPolyAnalyzeOper.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"

class KVXPolyGetHolesOper : public KVXPolyAnalyzeOper {
 public:
  // No mesh and no holes; set the mesh with SetMesh (not owned: it must
  // outlive the runs).
  KVXPolyGetHolesOper();
  // Bound to iMesh from the start (not owned: it must outlive the runs); the
  // same as the default constructor followed by SetMesh.
  explicit KVXPolyGetHolesOper(const KVXIPolyMesh& iMesh);
  // Deletes the hole lists.
  ~KVXPolyGetHolesOper() override;
  // A copy owns copies of the hole lists (nothing in the library copies this
  // operator; a copy that shared them would delete them twice).
  KVXPolyGetHolesOper(const KVXPolyGetHolesOper& iOther);
  KVXPolyGetHolesOper& operator=(const KVXPolyGetHolesOper& iOther);

  // Deletes the holes of the previous run, then finds the holes of the mesh,
  // triangles taken in increasing index. 0 on success (also for a closed mesh,
  // which has none). KVX_E_FAIL without a mesh, when the working array cannot
  // be allocated, or when a hole cannot be built: its walk reaches a triangle
  // that another hole's walk visited (a triangle whose free bars lie on two
  // different borders), or it cycles without coming back to its start. The
  // holes built before a failure stay, the failed one as an empty entry (a null
  // pointer, GetHole reports it): read the holes only after a run returned 0.
  KVXResult Run() override;

  // The number of holes.
  int GetNbHoles() const { return _holes.Size(); }
  // Hole iHole (1 to GetNbHoles()). A position outside that range, or an empty
  // entry left by a failed run, is reported by KVX_ASSERT and answers an empty
  // list (GetHolePtr: null).
  const KVXRawCollint& GetHole(int iHole) const;
  const KVXRawCollint* GetHolePtr(int iHole) const;

 private:
  void ReleaseHoles();
  void CopyHoles(const KVXRawCollPV& iHoles);

  KVXRawCollPV _holes;
};
