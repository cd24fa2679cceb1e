#pragma once
// Base of the operators that modify curves on a mesh: an operator holding the
// mesh (with a reference) and two run entry points for derived operators.
#include "KVXIPolyMesh.h"
#include "KVXPolyBaseOper.h"
#include "KVXResult.h"

class KVXPolyRefineMap;

class KVXPolyMCurveModOper : public KVXPolyBaseOper {
 public:
  // Holds iMesh with a reference when it is not null.
  explicit KVXPolyMCurveModOper(KVXIPolyMesh* iMesh);
  // Releases the mesh.
  ~KVXPolyMCurveModOper() override;
  // A copy holds the same mesh with a reference of its own.
  KVXPolyMCurveModOper(const KVXPolyMCurveModOper& iOther);
  KVXPolyMCurveModOper& operator=(const KVXPolyMCurveModOper& iOther);

  // Entry points of derived operators; the base answers KVX_E_FAIL without
  // looking at its argument. ioRefineMap, when given, receives the triangle
  // splits the run makes.
  virtual KVXResult Run(KVXPolyRefineMap* ioRefineMap);
  virtual KVXResult Run();

  KVXIPolyMesh* GetMesh() const { return _mesh; }

 protected:
  KVXIPolyMesh* _mesh;
};
