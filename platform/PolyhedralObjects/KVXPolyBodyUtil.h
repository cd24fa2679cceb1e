#pragma once
// Queries over the face meshes of a body.
#include "KVXMathBox.h"
#include "KVXPolyBody.h"
#include "KVXResult.h"

class KVXMathTransformation;

// The box around the vertices of every face surface of iBody (empty without
// any); iTransformation must be null (positions as stored). KVX_E_INVALIDARG
// for a null body or a transformation.
KVXResult KVXPolyGetBoundingBox(const KVXPolyBody* iBody, KVXMathBox& oBox,
                                const KVXMathTransformation* iTransformation);

class KVXPolyBodyUtil {
 public:
  // The box around the vertices of every face surface of iBody, each moved by
  // iTransformation (null: as stored); empty without any vertex.
  // KVX_E_INVALIDARG for a null body.
  static KVXResult ComputePolyBodyBoundingBox(const KVXPolyBody* iBody, KVXMathBox& oBox,
                                              const KVXMathTransformation* iTransformation);
};

namespace Poly {
// Number of facets of all face surfaces of iBody (0 for a null body).
int GetNbFacets(const KVXPolyBody* iBody);
}  // namespace Poly
