#pragma once
// Base of the operators that inspect a mesh without editing it. The mesh is
// neither owned nor reference-counted: the caller keeps it alive while the
// operator uses it.
#include "KVXIPolyMesh.h"
#include "KVXPolyBaseOper.h"
#include "KVXResult.h"

class KVXPolyAnalyzeOper : public KVXPolyBaseOper {
 public:
  KVXPolyAnalyzeOper();
  explicit KVXPolyAnalyzeOper(const KVXIPolyMesh* iMesh);
  explicit KVXPolyAnalyzeOper(const KVXIPolyMesh& iMesh);
  ~KVXPolyAnalyzeOper() override;
  KVXPolyAnalyzeOper(const KVXPolyAnalyzeOper&) = default;
  KVXPolyAnalyzeOper& operator=(const KVXPolyAnalyzeOper&) = default;

  // Replaces the mesh to inspect; nothing else changes.
  void SetMesh(const KVXIPolyMesh* iMesh) { _mesh = iMesh; }
  const KVXIPolyMesh* GetMesh() const { return _mesh; }

  // Runs the analysis. Operators that need further inputs offer their own entry
  // points; this default answers KVX_E_FAIL.
  virtual KVXResult Run();

 protected:
  const KVXIPolyMesh* _mesh;
};
