#pragma once
// The exact arithmetic of one or two meshes that are to enter a boolean: a
// grid chosen for their common box, and the meshes snapped onto it.
#include "KVXIPolyMesh.h"
#include "KVXMathBox.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXResult.h"

class KVXPolyMeshNormalizeUtils {
 public:
  // KVXPolyMeshNormalizeUtils::NormalizeOperands with one mesh.
  static KVXResult NormalizeOperand(KVXIPolyMesh* ioMesh, KVXMathBox& oBox, KVXPolyExactArithmetic*& oMade);

  // oBox becomes the box of the given (non-null) meshes' vertex positions;
  // KVXPolyNormalizeUtils::NormalizeBoundingBox chooses a grid for it, widens
  // it to the grid and makes the arithmetic in oMade (the caller deletes it;
  // null when none was made). Then each given mesh, first then second, is
  // snapped onto that grid (KVXPolyNormalizeOper), stopping at the first
  // failure. The box is the one to give the boolean, oMade its arithmetic.
  //
  // A vertex coordinate that is not finite, or a box beyond the largest
  // grid, makes NormalizeBoundingBox refuse the box: its code is returned,
  // oMade is null and no mesh is touched. Both meshes null: the box stays
  // empty and the code is what NormalizeBoundingBox answers for it. The last
  // code otherwise.
  static KVXResult NormalizeOperands(KVXIPolyMesh* ioMesh0, KVXIPolyMesh* ioMesh1, KVXMathBox& oBox,
                                     KVXPolyExactArithmetic*& oMade);
};
