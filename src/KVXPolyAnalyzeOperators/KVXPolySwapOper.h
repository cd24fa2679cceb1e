#pragma once
// Complement of a triangle selection.
#include "KVXPolyAnalyzeOper.h"
#include "KVXRawCollint.h"

class KVXPolySwapOper : public KVXPolyAnalyzeOper {
 public:
  // iMesh is not owned; it must outlive the calls.
  explicit KVXPolySwapOper(const KVXIPolyMesh& iMesh);
  ~KVXPolySwapOper() override;
  KVXPolySwapOper(const KVXPolySwapOper&) = default;
  KVXPolySwapOper& operator=(const KVXPolySwapOper&) = default;

  // Replaces oComplement (keeping its storage) with every triangle of the mesh
  // that iSelection does not name, in increasing index. Entries that are not
  // triangles of the mesh, and repeated entries, change nothing. iSelection and
  // oComplement may be the same list. KVX_E_FAIL without a mesh; else 0.
  KVXResult SwapTriangles(const KVXRawCollint& iSelection, KVXRawCollint& oComplement) const;
};
