/*
 * Measures a body by walking its faces, numbered from 1, and skipping those without a surface.
 * Boxes start empty and grow face by face, so a body without surfaces gives an empty box and still
 * succeeds. A surface or vertex whose query fails is left out without failing the call.
 */
#include "KVXPolyBodyUtil.h"

#include "KVXIPolySurface.h"
#include "KVXMathTransformation.h"
#include "KVXPolyCell.h"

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

KVXResult KVXPolyBodyUtil::ComputePolyBodyBoundingBox(const KVXPolyBody* iBody, KVXMathBox& oBox,
                                                      const KVXMathTransformation* iTransformation) {
  oBox.SetToEmpty();
  if (!iBody) return KVX_E_INVALIDARG;
  // Stored positions can use each surface's own box, but a transformation needs every vertex: the
  // points (±1, 0), (0, ±1) turned by 45 degrees reach about 0.71, while their turned box would
  // reach 1.41.
  if (!iTransformation) return KVXPolyGetBoundingBox(iBody, oBox, nullptr);
  for (int f = 1; f <= iBody->GetNbFaces(); ++f) {
    const KVXIPolySurface* surface = iBody->GetFace(f)->GetSurface();
    if (!surface) continue;
    KVXIPolySurfaceVertexIterator* it = surface->GetVertexIterator();
    if (!it) continue;
    for (it->Begin(); !it->End(); ++*it) {
      KVXMathPoint p;
      if (surface->GetVertexPosition(it->Get(), p) >= 0) oBox.AddInside((*iTransformation) * p);
    }
    it->Release();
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
