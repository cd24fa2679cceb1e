#pragma once
// Lists the boundary vertices of a mesh: the referenced vertices on at least
// one free bar (a bar with a triangle on one side only). The mesh is read,
// never changed.
#include "KVXPolyAnalyzeOper.h"
#include "KVXRawCollint.h"

class KVXPolyGetBoundaryVerticesOper : public KVXPolyAnalyzeOper {
 public:
  // iMesh is not owned; it must outlive the runs.
  explicit KVXPolyGetBoundaryVerticesOper(const KVXIPolyMesh* iMesh);
  ~KVXPolyGetBoundaryVerticesOper() override;
  KVXPolyGetBoundaryVerticesOper(const KVXPolyGetBoundaryVerticesOper&) = default;
  KVXPolyGetBoundaryVerticesOper& operator=(const KVXPolyGetBoundaryVerticesOper&) = default;

  using KVXPolyAnalyzeOper::Run;

  // Replaces oVertices with the boundary vertices in increasing index.
  // KVX_E_FAIL without a mesh (list untouched); else 0.
  KVXResult Run(KVXRawCollint& oVertices);

  // The number of boundary vertices. oCount is 0 first; KVX_E_FAIL without a
  // mesh; else 0.
  KVXResult Run(int& oCount);
};
