#include "KVXPolyMeshNormalizeUtils.h"

#include <cmath>
#include <limits>

#include "KVXPolyNormalizeOper.h"
#include "KVXPolyNormalizeUtils.h"
#include "KVXPolyRunGuard.h"

namespace {

// Adds the mesh's vertex positions to the box (the mesh's bounding box, read
// in the same pass that checks them). A coordinate that is not finite makes
// the box's limits NaN, so that the grid choice refuses it: a NaN would
// otherwise slip past the box's min and max and stay off the grid.
KVXResult AddMeshBox(const KVXIPolyMesh& iMesh, KVXMathBox& ioBox) {
  bool finite = true;
  KVXMathPoint p;
  const int last = iMesh.GetMaxVertexIndex();
  for (int v = 1; v <= last && finite; ++v) {
    if (!iMesh.IsVertex(v) || iMesh.GetVertexPosition(v, p) < 0) continue;
    finite = std::isfinite(p.GetX()) && std::isfinite(p.GetY()) && std::isfinite(p.GetZ());
    ioBox.AddInside(p);
  }
  if (!finite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ioBox.SetLimits(KVXMathPoint(nan, nan, nan), KVXMathPoint(nan, nan, nan));
    return KVX_E_FAIL;
  }
  return KVX_S_OK;
}

}  // namespace

KVXResult KVXPolyMeshNormalizeUtils::NormalizeOperand(KVXIPolyMesh* ioMesh, KVXMathBox& oBox,
                                                      KVXPolyExactArithmetic*& oMade) {
  return NormalizeOperands(ioMesh, nullptr, oBox, oMade);
}

KVXResult KVXPolyMeshNormalizeUtils::NormalizeOperands(KVXIPolyMesh* ioMesh0, KVXIPolyMesh* ioMesh1, KVXMathBox& oBox,
                                                       KVXPolyExactArithmetic*& oMade) {
  oMade = nullptr;
  return KVXPolyGuardedRun("KVXPolyMeshNormalizeUtils::NormalizeOperands", [&]() -> KVXResult {
    oBox.SetToEmpty();
    KVXIPolyMesh* meshes[2] = {ioMesh0, ioMesh1};
    bool finite = true;
    for (KVXIPolyMesh* mesh : meshes)
      if (mesh && finite) finite = AddMeshBox(*mesh, oBox) >= 0;
    KVXPolyExactArithmetic* made = nullptr;
    KVXResult rc = KVXPolyNormalizeUtils::NormalizeBoundingBox(oBox, made);
    if (!made) return rc;
    if (!finite) {  // a grid was made for a box that is not the meshes' one
      delete made;
      return KVX_E_FAIL;
    }
    oMade = made;
    if (rc < 0) return rc;
    KVXPolyNormalizeOper normalize(*made);
    for (KVXIPolyMesh* mesh : meshes) {
      if (!mesh) continue;
      normalize.SetMesh(mesh);
      rc = normalize.Run();
      if (rc < 0) break;
    }
    normalize.SetMesh(nullptr);
    return rc;
  });
}
