#pragma once
// Splits the triangles of a mesh into its connected components (shells: sets of
// triangles joined through shared bars) and appends one domain per component to
// a KVXPolyAttributeDomains.
//
// The domains object is not cleared first: components are numbered from
// GetNbDomains() + 1 on. A triangle that already lies in a domain stays there,
// so its component's new domain lacks it.
#include "KVXPolyAnalyzeOper.h"
#include "KVXPolyAttributeDomains.h"

class KVXPolyMeshComponentOper : public KVXPolyAnalyzeOper {
 public:
  KVXPolyMeshComponentOper();
  ~KVXPolyMeshComponentOper() override;
  KVXPolyMeshComponentOper(const KVXPolyMeshComponentOper&) = default;
  KVXPolyMeshComponentOper& operator=(const KVXPolyMeshComponentOper&) = default;

  // The object to fill; not owned, no reference taken.
  void SetDomains(KVXPolyAttributeDomains* iDomains) { _domains = iDomains; }

  // KVX_E_FAIL when the mesh (SetMesh) or the domains object is missing;
  // otherwise the result of the component search (0 on success).
  KVXResult Run() override;

 private:
  KVXPolyAttributeDomains* _domains;
};
