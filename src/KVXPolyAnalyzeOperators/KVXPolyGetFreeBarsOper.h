#pragma once
// Lists the free bars of a mesh: the bars with a triangle on one side only.
//
// Triangles are visited in increasing index and each triangle's sides in the
// order (u0, u1), (u1, u2), (u2, u0); a free bar is listed once, in the
// orientation of its triangle. The mesh is read, never changed.
#include "KVXPolyAnalyzeOper.h"
#include "KVXRawCollint.h"

class KVXPolyGetFreeBarsOper : public KVXPolyAnalyzeOper {
 public:
  // iMesh is not owned; it must outlive the runs.
  explicit KVXPolyGetFreeBarsOper(const KVXIPolyMesh* iMesh);
  ~KVXPolyGetFreeBarsOper() override;
  KVXPolyGetFreeBarsOper(const KVXPolyGetFreeBarsOper&) = default;
  KVXPolyGetFreeBarsOper& operator=(const KVXPolyGetFreeBarsOper&) = default;

  using KVXPolyAnalyzeOper::Run;

  // Replaces the lists: bar i runs from oFirsts[i] to oSeconds[i]; when
  // oTriangles is given it receives, once each, the triangles that carry at
  // least one free bar. KVX_E_FAIL without a mesh (lists untouched); else 0.
  KVXResult Run(KVXRawCollint& oFirsts, KVXRawCollint& oSeconds, KVXRawCollint* oTriangles);

  // The number of free bars. oCount is 0 first; KVX_E_FAIL without a mesh;
  // else 0.
  KVXResult Run(int& oCount);
};
