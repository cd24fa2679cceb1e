#include "KVXPolyBodyUtil.h"

KVXResult KVXPolyGetBoundingBox(const KVXPolyBody* iBody, KVXMathBox& oBox,
                                const KVXMathTransformation* iTransformation) {
  oBox.SetToEmpty();
  if (!iBody || iTransformation) return KVX_E_INVALIDARG;
  for (int f = 1; f <= iBody->GetNbFaces(); ++f) {
    const KVXIPolySurface* surface = iBody->GetFace(f)->GetSurface();
    if (!surface) continue;
    KVXMathBox box;
    if (surface->GetBoundingBox(box) >= 0) oBox.AddInside(box);
  }
  return KVX_S_OK;
}

namespace Poly {
int GetNbFacets(const KVXPolyBody* iBody) {
  if (!iBody) return 0;
  int count = 0;
  for (int f = 1; f <= iBody->GetNbFaces(); ++f) {
    const KVXIPolySurface* surface = iBody->GetFace(f)->GetSurface();
    if (surface) count += surface->GetNbFacets();
  }
  return count;
}
}  // namespace Poly
