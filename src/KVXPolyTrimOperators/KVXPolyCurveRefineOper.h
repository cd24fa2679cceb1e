#pragma once
// Refines a mesh locally, by bisection, wherever a triangle holds two or more
// distinct curve points strictly inside it (points closer than the
// tolerance's distance count as one), and repeats until no triangle does; the
// curves are rewritten on the refined mesh after each pass
// (KVXPolyMeshCurveUpdateOper), so they stay regular curves of the mesh.
#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyRefineMap.h"
#include "KVXPolyTopoUtil.h"
#include "KVXRawCollint.h"
#include "KVXTolerance.h"

class KVXPolyCurveRefineOper {
 public:
  // iTolerance is not owned and may be null (the default tolerance).
  explicit KVXPolyCurveRefineOper(const KVXTolerance* iTolerance);
  virtual ~KVXPolyCurveRefineOper();
  KVXPolyCurveRefineOper(const KVXPolyCurveRefineOper&) = delete;
  KVXPolyCurveRefineOper& operator=(const KVXPolyCurveRefineOper&) = delete;

  // Only triangles with a neighbour across each of their bars are refined.
  void SetInteriorTrianglesOnly() { _interiorOnly = true; }

  // Refines iMesh around the curves and rewrites them. ioRefineMap (may be
  // null) is cleared, then receives every split. Always true: a pass whose
  // curve update fails ends the refinement there. Does nothing for a null
  // mesh or when a curve lies on another mesh.
  bool Run(KVXIPolyMesh* iMesh, KVXListPtrKVXPolyMCurve& ioMeshCurves, KVXPolyRefineMap* ioRefineMap);

  // The triangles the last pass found (increasing index order).
  const KVXRawCollint& GetTrianglesToRefine() const { return _TrianglesToRefine; }

 private:
  void Reset();
  int ComputeTrianglesToRefine();
  bool Refine();

  const KVXTolerance* _tolerance;
  KVXIPolyMesh* _mesh = nullptr;
  KVXPolyTopoUtil* _topoUtil = nullptr;
  KVXListPtrKVXPolyMCurve _curves;
  KVXRawCollint _TrianglesToRefine;
  KVXPolyRefineMap* _refineMap = nullptr;
  bool _interiorOnly = false;
};
