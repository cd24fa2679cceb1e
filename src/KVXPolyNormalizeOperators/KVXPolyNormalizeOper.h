#pragma once
// Snaps the vertex positions of a mesh or of a polyline curve in place onto
// the grid of an exact arithmetic (KVXPolyExactArithmetic::Normalize of each
// point). The mesh is the modifying base's (SetMesh, one reference held);
// the arithmetic is not owned and must outlive the operator.
#include "KVXIPolyCurve.h"
#include "KVXIPolyMesh.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyModOper.h"

class KVXPolyNormalizeOper : public KVXPolyModOper {
 public:
  // No mesh; the arithmetic to snap with.
  explicit KVXPolyNormalizeOper(const KVXPolyExactArithmetic& iArithmetic);
  KVXPolyNormalizeOper(const KVXPolyNormalizeOper& iOther);
  KVXPolyNormalizeOper& operator=(const KVXPolyNormalizeOper&) = delete;
  ~KVXPolyNormalizeOper() override;

  // Normalize of the operator's mesh: KVX_E_FAIL without one.
  KVXResult Run() override;

  // Snaps every vertex of the mesh: read, snap, write back. KVX_E_FAIL for a
  // null mesh or when the mesh gives no vertex iterator. Every vertex is
  // visited even after a failure, and the first failing read or write code
  // is returned (a vertex whose read failed is not written); 0 when all
  // succeeded. Snapping twice changes nothing.
  KVXResult Normalize(KVXIPolyMesh* ioMesh) const;
  // Snaps every vertex of the curve, positions 1 to GetNbVertices(), as long
  // as no read or write fails; the last code (0 for a curve without
  // vertices). KVX_E_FAIL for a null curve.
  KVXResult Normalize(KVXIPolyCurve* ioCurve) const;

  const KVXPolyExactArithmetic& GetExactArithmetic() const { return *_arithmetic; }

 private:
  const KVXPolyExactArithmetic* _arithmetic;
};
