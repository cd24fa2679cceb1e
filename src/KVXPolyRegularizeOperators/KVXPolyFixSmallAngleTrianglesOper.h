#pragma once
// Removes, in place, the triangles of a mesh that have an angle strictly below
// a tolerance (radians, 0.0001 by default; the angles of
// KVXPolyGeoUtil::GetAngles). Each such triangle is
//   - a cap when its largest angle exceeds 100 times each of the two others:
//     its longest bar is flipped (or, on a border, nothing is done);
//   - a needle otherwise: its shortest bar (the one opposite its smallest
//     angle) is collapsed onto one of its ends, which keeps its position.
// Caps are flipped first, from the sharpest on; a cap whose neighbour across
// the longest bar is itself a cap waiting to be flipped, or lies outside the
// mesh (a border bar), stays. Needles are collapsed through a
// KVXPolyBarCollapseOper with every check but the normal one; a refused needle
// stays, and the others are tried again after each collapse.
//
// Which end of a needle's bar is kept: without a face, the first end when it
// lies on a border, else the second. On the mesh of a body face the face's
// vertex cell layer keeps body corners and edges in place: a bar between two
// corners, or touching an edge without lying along it, is not collapsed.
//
// Result codes of the runs: 0 when every candidate was fixed; 1 when some
// candidate was left (a flip the mesh refused, which also ends the flipping,
// or a needle not collapsed: a closed shell stops at a tetrahedron and no
// component is collapsed away, whatever the tolerance); KVX_E_FAIL without a
// mesh; KVX_E_INVALIDARG, nothing touched, for a tolerance that is negative,
// infinite or NaN or a vertex position that is not finite; KVX_E_OUTOFMEMORY
// when memory runs out (the mesh stays valid, with the edits made so far).
#include <memory>

#include "KVXIPolyMesh.h"
#include "KVXPolyFixSmallAngleTrianglesOperObserver.h"
#include "KVXPolyModOper.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXechExt;
class KVXIPolySurfaceVertexCellConstLayer;
class KVXPolyBarCollapseOper;
class KVXPolyFace;

class KVXPolyFixSmallAngleTrianglesOper : public KVXPolyModOper {
 public:
  // No mesh, tolerance 0.0001. Registers with the record/replay hooks.
  KVXPolyFixSmallAngleTrianglesOper();
  ~KVXPolyFixSmallAngleTrianglesOper() override;
  // A copy works on the same mesh with the same tolerance; it has no observer
  // and no record/replay extension. Assignment leaves the target's own.
  KVXPolyFixSmallAngleTrianglesOper(const KVXPolyFixSmallAngleTrianglesOper& iOther);
  KVXPolyFixSmallAngleTrianglesOper& operator=(const KVXPolyFixSmallAngleTrianglesOper& iOther);

  // The base's SetMesh, then the observer hears of it.
  void SetMesh(KVXIPolyMesh* iMesh);
  void SetTolerance(double iTolerance);
  double GetTolerance() const { return _tolerance; }

  // Not owned unless the record/replay hooks say so (playback).
  void SetOperatorObserver(KVXPolyFixSmallAngleTrianglesOperObserver* iObserver) { _observer = iObserver; }
  KVXPolyFixSmallAngleTrianglesOperObserver* GetOperatorObserver() const { return _observer; }
  KVXechExt*& GetQuellarExtension() { return _extension; }

  // Fixes every triangle of the mesh. iFace, when given, is the body face whose
  // surface the mesh is (its vertex cell layer decides the kept vertices).
  KVXResult Run(KVXPolyFace* iFace);
  KVXResult Run() override;
  // Fixes the listed triangles (numbers that are no triangle are skipped) and
  // appends to oRemovedTriangles each triangle that a collapse deleted.
  KVXResult RunOnSelectedTriangles(const KVXRawCollint& iTriangles, KVXRawCollint& oRemovedTriangles,
                                   KVXPolyFace* iFace);
  KVXResult RunOnSelectedTriangles(const KVXRawCollint& iTriangles, KVXRawCollint& oRemovedTriangles);
  KVXResult RunOnSelectedTriangles(const KVXRawCollint& iTriangles, KVXPolyFace* iFace);
  KVXResult RunOnSelectedTriangles(const KVXRawCollint& iTriangles) override;
  using KVXPolyModOper::RunOnSelectedVertices;

  // Replaces oTriangles with every triangle of the mesh that has a small angle,
  // from the sharpest on (equal angles by increasing number). No edit.
  // KVX_E_FAIL without a mesh.
  KVXResult GetSmallAngleTriangles(KVXRawCollint& oTriangles);

 private:
  struct WorkingList;

  KVXResult InternalRun(const KVXRawCollint& iTriangles, KVXRawCollint& oRemovedTriangles, KVXPolyFace* iFace);
  void GetSmallAngleTriangles(const KVXRawCollint& iTriangles, KVXRawCollint& oTriangles) const;
  bool HasSmallAngle(int iTriangle, double& oSmallestAngle) const;
  void ClassifyTriangles(const KVXRawCollint& iTriangles, KVXRawCollint& oFlip, KVXRawCollint& oCollapse) const;
  KVXResult FlipBars(const KVXRawCollint& iTriangles);
  bool FlipBar(int iTriangle, int iVertexIndex);
  bool OkToFlip(const WorkingList& iList, int iTriangle, int& oVertexIndex, double& oAngle) const;
  KVXResult CollapseBars(const KVXRawCollint& iTriangles, KVXRawCollint& oRemovedTriangles,
                         const KVXIPolySurfaceVertexCellConstLayer* iCellLayer);
  // True when the triangle's bar was collapsed; oKeptVertex is then its kept end.
  bool CollapseBar(WorkingList& ioList, int iTriangle, KVXRawCollint& oRemovedTriangles,
                   const KVXIPolySurfaceVertexCellConstLayer* iCellLayer, int& oKeptVertex);
  bool ConstructCollapser();
  // The notifications before (iAfter false) or after the work of an entry point.
  template <class Notify>
  void NotifyEntry(bool iAfter, Notify&& iNotifyEntry);

  KVXPolyFixSmallAngleTrianglesOperObserver* _observer;
  KVXechExt* _extension;
  double _tolerance;
  std::unique_ptr<KVXPolyBarCollapseOper> _collapser;
  bool _registered;
};
