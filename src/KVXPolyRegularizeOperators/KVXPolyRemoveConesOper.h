#pragma once
// Removes stacked triangles, in place: around each vertex, every triangle whose
// three vertices are those of an earlier triangle around the same vertex (in
// either orientation) is removed. The first triangle of a stack stays. Vertices
// are never removed.
#include <array>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXPolyModOper.h"
#include "KVXResult.h"

class KVXPolyRemoveConesOper : public KVXPolyModOper {
 public:
  // Works on iMesh (a reference is taken when it is not null).
  explicit KVXPolyRemoveConesOper(KVXIPolyMesh* iMesh);
  ~KVXPolyRemoveConesOper() override;
  KVXPolyRemoveConesOper(const KVXPolyRemoveConesOper& iOther) = default;
  KVXPolyRemoveConesOper& operator=(const KVXPolyRemoveConesOper& iOther) = default;

  // Visits every vertex of the mesh in its vertex list order and removes the
  // stacked triangles around it. Returns 0 on success; KVX_E_FAIL without a
  // mesh or when a listed vertex is not a vertex (the pass stops there; what
  // was removed stays removed); a failing mesh call's code. Edits in place.
  KVXResult Run() override;

  // The number of triangles the last Run removed.
  int GetNumRemovedCones() const { return _nbRemovedCones; }

 private:
  // Sorted vertex triple of a fan triangle and its place in the fan.
  using FanEntry = std::array<int, 4>;
  // The pass for one vertex: false without a mesh or when iVertex is not a
  // vertex, true otherwise. oResult: a failing mesh call's code, else untouched.
  // ioFan and ioEntries are scratch space kept across vertices.
  unsigned char RemoveCones(int iVertex, KVXRawCollint& ioFan, std::vector<FanEntry>& ioEntries,
                            KVXResult& oResult);

  int _nbRemovedCones = 0;
};
