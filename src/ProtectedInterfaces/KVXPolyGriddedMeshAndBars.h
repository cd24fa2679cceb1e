#pragma once
// An operand as the booleans, the wire intersector, the sections and the mesh
// cleaner receive it: a mesh, its bar set and its vertex positions on the grid
// of one exact arithmetic. The triple owns none of the three.
#include "KVXIPolyMesh.h"
#include "KVXMathBox.h"
#include "KVXPolyBars.h"
#include "KVXPolyGridSnap.h"
#include "KVXPolyGriddedPositions.h"
#include "KVXResult.h"

class KVXPolyGriddedMeshAndBars {
 public:
  KVXPolyGriddedMeshAndBars(KVXIPolyMesh& iMesh, KVXPolyBars& iBars, KVXPolyGriddedPositions& iPositions)
      : _mesh(&iMesh), _bars(&iBars), _positions(&iPositions) {}

  KVXIPolyMesh* GetMesh() const { return _mesh; }
  KVXPolyBars* GetBars() const { return _bars; }
  KVXPolyGriddedPositions* GetVertexPositions() const { return _positions; }

 private:
  KVXIPolyMesh* _mesh;
  KVXPolyBars* _bars;
  KVXPolyGriddedPositions* _positions;
};

class KVXPolyGriddedMeshAndBarsConst {
 public:
  KVXPolyGriddedMeshAndBarsConst(const KVXIPolyMesh& iMesh, const KVXPolyBars& iBars,
                                 KVXPolyGriddedPositionsConst& iPositions)
      : _mesh(&iMesh), _bars(&iBars), _positions(&iPositions) {}
  // The read-only view of a writable operand.
  explicit KVXPolyGriddedMeshAndBarsConst(const KVXPolyGriddedMeshAndBars& iOperand)
      : _mesh(iOperand.GetMesh()), _bars(iOperand.GetBars()), _positions(iOperand.GetVertexPositions()) {}

  const KVXIPolyMesh* GetMesh() const { return _mesh; }
  const KVXPolyBars* GetBars() const { return _bars; }
  KVXPolyGriddedPositionsConst* GetVertexPositions() const { return _positions; }

  // The box of the snapped vertex positions: the mesh's box (GetBoundingBox),
  // its six limits snapped, on a grid, as the gridded layers snap a
  // coordinate (through single precision, then Grid), so that the box is
  // exactly that of positions snapped on reading. The mesh's code; an empty
  // box comes back as the mesh gave it.
  KVXResult GetBoundingBox(KVXMathBox& oBox) const {
    const KVXResult rc = _mesh->GetBoundingBox(oBox);
    if (oBox.IsEmpty()) return rc;
    const KVXPolyExactArithmetic& a = _positions->GetExactArithmetic();
    if (a.GetMode() != KVXPolyExactArithmetic::GridMode) return rc;
    double x0, x1, y0, y1, z0, z1;
    oBox.GetLimits(x0, x1, y0, y1, z0, z1);
    oBox.SetLimits(
        KVXMathPoint(KVXPolySnapThroughFloat(a, x0), KVXPolySnapThroughFloat(a, y0), KVXPolySnapThroughFloat(a, z0)),
        KVXMathPoint(KVXPolySnapThroughFloat(a, x1), KVXPolySnapThroughFloat(a, y1), KVXPolySnapThroughFloat(a, z1)));
    return rc;
  }

 private:
  const KVXIPolyMesh* _mesh;
  const KVXPolyBars* _bars;
  KVXPolyGriddedPositionsConst* _positions;
};
