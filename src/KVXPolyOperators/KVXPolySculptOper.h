#pragma once
// Sculpt operator type. It holds a mesh so that callers can hold and pass the
// type; it has no behaviour of its own and nothing in the library creates it.
#include "KVXIPolyMesh.h"
#include "KVXPolyBaseOper.h"
#include "KVXResult.h"

class KVXPolySculptOper : public KVXPolyBaseOper {
 public:
  // Holds iMesh with a reference (none when null).
  explicit KVXPolySculptOper(KVXIPolyMesh* iMesh);
  // Drops the reference on the mesh.
  ~KVXPolySculptOper() override;
  // The copy holds the same mesh with a reference of its own; assignment drops
  // the reference on the mesh held before.
  KVXPolySculptOper(const KVXPolySculptOper& iOther);
  KVXPolySculptOper& operator=(const KVXPolySculptOper& iOther);

  // The mesh held, without a new reference (null when none).
  KVXIPolyMesh* GetMesh() const { return _mesh; }

  // Always KVX_E_FAIL; the mesh is not touched.
  virtual KVXResult Run();

 private:
  KVXIPolyMesh* _mesh;
};
