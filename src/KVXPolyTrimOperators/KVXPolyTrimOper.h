#pragma once
// Trims a triangle mesh along curves into the zones the curves bound.
//
// The caller gives the mesh and a tolerance, then either point sets in space
// near the mesh (AddTrimPoints) or regular curves on the mesh
// (AddTrimPolyCurve), sets options and calls Run once. The mesh is edited in
// place: the curves are inserted as vertex paths (new vertices, re-tessellated
// triangles), the triangles are numbered into zones, and triangles whose
// orientation the insertion upset are reversed. The results are the zones, the
// trim curves as vertex paths, the created vertices, the vertices shared by
// several curves and, on request, one new mesh per zone and the mesh cut apart
// along the curves.
//
// Two roads. With point sets, Run brings the mesh and the points to a working
// size (box diagonal below 10: times diagonal * 100; above 10000: times
// 100 / diagonal; a zero or non-finite diagonal: no scaling), turns each set
// into regular curves on the mesh, cleans and inserts them, extracts the
// zones, checks the orientation and brings the mesh back to its own size. On
// every way out, success or failure, the mesh and the trim curves are in the
// caller's scale (vertices that the run did not move get their original
// positions back exactly). As soon as a regular curve is added, Run takes the
// road of the given curves instead: no scaling, no conversion, the point sets
// are ignored.
//
// Result codes of Run and of the steps: 0 success; 1 a step failed; -666 a
// missing object (no zone operator, no zones, no factory, no component array,
// a null trim curve). A failed step leaves the mesh as the earlier steps made
// it (in the caller's scale); later steps do not run. Run works once: a later
// call returns the stored code.
//
// Diagnostics go to KVXGMQOutput::GetOut(); lines of the point-set road open
// with "[trim] " (information) or "[trim] ERROR " (failures).
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXMathDirection.h"
#include "KVXMathPoint.h"
#include "KVXMathSetOfPoints.h"
#include "KVXPolyAttributeDomains.h"
#include "KVXPolyMCurve.h"
#include "KVXRawCollint.h"
#include "KVXTolerance.h"

class KVXPolyMeshExtractZonesOperator;
class KVXPolyMeshProjectionOperator;

class KVXPolyTrimOper {
 public:
  // Keeps both pointers (no reference on the mesh; the tolerance may be null
  // and is not owned). With a tolerance, the filtering tolerance becomes its
  // confusion distance (read through the checked getter, which reports an
  // invalid tolerance).
  KVXPolyTrimOper(KVXIPolyMesh* iMesh, KVXTolerance* iTolerance);
  ~KVXPolyTrimOper();
  KVXPolyTrimOper(const KVXPolyTrimOper&) = delete;
  KVXPolyTrimOper& operator=(const KVXPolyTrimOper&) = delete;

  // Replaces the point sets by a copy of iPoints. 0; 1 with the line " Invalid
  // Data _Error = e   _PolyMesh p" when there is no mesh or an earlier error
  // (the error then becomes 1).
  int AddTrimPoints(KVXMathSetOfPoints& iPoints);
  // The same with iCount sets copied from iSets.
  int AddTrimPoints(KVXMathSetOfPoints* iSets, int iCount);
  // A regular curve is kept (one reference) and selects the road of the given
  // curves: 0 whatever the error holds. Any other curve becomes one point set
  // of its points in order, replacing the sets as AddTrimPoints does.
  int AddTrimPolyCurve(KVXPolyMCurve& iCurve);

  // Thin out points of a set closer together than the filtering tolerance;
  // with iTolerance, that value (in the caller's scale) is imposed.
  void CheckAndCleanNearestPoints(const double* iTolerance);
  // Move the points onto the mesh before the conversion: along iDirection
  // (first hit behind the point preferred) or, for null, to their closest
  // points. Points with a non-finite coordinate are left for the conversion,
  // which drops them.
  void EnableProjectionOnMesh(KVXMathDirection* iDirection);
  void DisableInputCurvesCleaning() { _cleanInputCurves = false; }
  void SetNoManifoldCheck() { _manifoldCheck = false; }
  // Refine the triangles the curves cross before the insertion, those on the
  // mesh boundary only when iRefineBorder is not 0.
  void SetEnableLocalBisectionRefinement(unsigned char iRefineBorder);
  // Make one mesh per zone; with iSlice not 0 also cut the mesh apart along
  // the curves (after the zone meshes were copied).
  void SetExtractComponents(unsigned char iSlice);
  void SetExtractCurvesIntersections() { _extractCurvesIntersections = true; }

  int Run();

  // The zones with a new reference for the caller; null after a failure.
  KVXPolyAttributeDomains* GetAllDomains();
  // Appends every trim curve with a new reference each.
  void GetTrimCurves(KVXListPtrKVXPolyMCurve& oCurves) const;
  void GetCreatedVertices(KVXRawCollint& oVertices) const { oVertices = _createdVertices; }
  // Vertices where curves meet (when asked for); null after a failure.
  const KVXRawCollint* GetCurvesIntersections() const;
  // The zone meshes, owned by the operator (a caller that keeps one takes a
  // reference).
  void GetComponents(int& oCount, KVXIPolyMesh**& oMeshes);
  unsigned char CurvesHaveBeenCleaned() const { return _curvesHaveBeenCleaned ? 1 : 0; }

  // The working scale of the last run (1.0 when not scaled) and whether the
  // run scaled.
  double GetScale() const { return _scale; }
  bool IsScaled() const { return _scaled; }
  double GetMeanBarLength() const { return _meanBarLength; }
  double GetLongestBarLength() const { return _longestBarLength; }
  // The point sets as the operator holds them (in the working scale after a
  // run).
  int GetNbPointSets() const { return static_cast<int>(_pointSets.size()); }
  const KVXMathSetOfPoints* GetPointSets() const { return _pointSets.data(); }

 private:
  // The road of the point sets (the mesh is scaled back on every way out).
  int RunPointSets();
  // Point-set road preparation and closing (conditioning).
  int ConvertInputs();
  int ProjectionOfPoints();
  int NormalProjection();
  int ProjectionInDirection();
  void CheckConfusedPoints();
  int ConvertOutputs();
  // Brings the mesh and the trim curves back to the caller's scale when they
  // are still in the working scale; nothing otherwise. Never throws.
  void RestoreCallerScale() noexcept;
  // Reverses the triangles that the insertion turned against the working copy.
  int CheckOrientation(const KVXTolerance* iTolerance);
  int CleanInputCurves();
  int OldRun();
  // One mesh per zone, then the cut along the curves when asked for; 0 or 1.
  int ExtractComponentsAndSlice();
  int ExtractComponents();
  // Keeps the mesh's geometry as it is now (vertices and triangles), from
  // which the working copy is built when the orientation check needs it.
  int MakeWorkingCopy();
  // The working copy from the kept geometry; 0, or 1 when it cannot be built.
  int BuildWorkingCopy();
  int ReportInvalidData();
  void ReleaseComponents();

  KVXIPolyMesh* _PolyMesh;
  KVXIPolyMesh* _workingCopy = nullptr;
  // The mesh before the insertion: positions (3 per vertex) and corners (3
  // per triangle, vertices numbered from 1 in that position order).
  bool _referenceKept = false;
  std::vector<double> _referencePositions;
  std::vector<int> _referenceCorners;
  KVXListPtrKVXPolyMCurve _trimCurves;
  KVXPolyAttributeDomains* _zones = nullptr;
  bool _refinementRequested = false;
  bool _extractComponents = false;
  bool _slice = false;
  bool _extractCurvesIntersections = false;
  bool _curvesHaveBeenCleaned = false;
  bool _manifoldCheck = true;
  bool _cleanInputCurves = true;
  bool _refineBorderTriangles = true;
  KVXPolyMeshExtractZonesOperator* _zoneOperator = nullptr;
  int _Error = 0;
  int _nbComponents = 0;
  KVXIPolyMesh** _components = nullptr;
  KVXTolerance* _tolerance;
  KVXRawCollint _createdVertices;
  bool _regularInput = false;
  double _scale = 1.0;
  bool _scaled = false;
  std::vector<KVXMathSetOfPoints> _pointSets;
  KVXMathDirection* _projectionDirection = nullptr;
  bool _projectionOn = false;
  KVXPolyMeshProjectionOperator* _projectionOperator = nullptr;
  bool _filterClosePoints = false;
  bool _imposedToleranceGiven = false;
  double _filteringTolerance = 0.001;
  std::vector<double> _setLengths;
  double _meanBarLength = 0.0;
  double _longestBarLength = 0.0;
  // While the mesh is in the working scale: the vertices scaled and their
  // positions before.
  bool _meshInWorkingScale = false;
  std::vector<int> _scaledVertices;
  std::vector<KVXMathPoint> _callerPositions;
};
