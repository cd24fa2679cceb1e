#pragma once
// Finds badly shaped triangles of a mesh or of a selection and measures the
// mesh's worst values.
//
// Three kinds, each switched on separately; a triangle is reported in at most
// one, tested in the order needle, cap, small angle:
// - needle: its shortest bar is shorter than the needle tolerance;
// - cap: its smallest height is below the cap tolerance and its largest angle
//   exceeds pi - 2a (a the small-angle tolerance);
// - small angle: its smallest angle is below a.
// Every comparison is strict. The three minima (bar length, cap height, angle)
// cover every measured triangle, whatever the checks switched on. Bar and
// corner indices are local (0 to 2) in the numbering of KVXPolyTriangleUtil:
// bar k joins corners k and k + 1.
//
// The mesh is read, never changed; it is not owned and must outlive the runs.
#include "KVXPolyAnalyzeOper.h"
#include "KVXRawCollint.h"

class KVXPolyDegeneraciesOper : public KVXPolyAnalyzeOper {
 public:
  // Every check off, tolerances 0 and angle 0 (no cap, no small angle).
  explicit KVXPolyDegeneraciesOper(const KVXIPolyMesh* iMesh);
  ~KVXPolyDegeneraciesOper() override;
  KVXPolyDegeneraciesOper(const KVXPolyDegeneraciesOper&) = default;
  KVXPolyDegeneraciesOper& operator=(const KVXPolyDegeneraciesOper&) = default;

  void CheckNeedles(bool iCheck) { _checkNeedles = iCheck; }
  void CheckCaps(bool iCheck) { _checkCaps = iCheck; }
  void CheckSmallAngleTriangles(bool iCheck) { _checkSmallAngles = iCheck; }
  void SetNeedleTolerance(double iLength) { _needleTolerance = iLength; }
  void SetCapTolerance(double iHeight) { _capTolerance = iHeight; }
  // The small-angle tolerance a, in radians: the bound of small angles and,
  // through pi - 2a, of the large angle of caps.
  void SetSmallAngleTolerance(double iAngle);

  // Runs on every triangle of the mesh, as RunOnSelectedTriangles.
  // KVX_E_FAIL without a mesh.
  KVXResult Run() override;

  // Empties the six result lists (keeping their storage), resets the minima
  // and classifies the listed triangles in order. Indices the mesh does not
  // know as triangles are skipped. Returns 0; KVX_E_FAIL without a mesh (the
  // lists are then empty and the minima at their start values);
  // KVX_E_OUTOFMEMORY when a list cannot grow.
  KVXResult RunOnSelectedTriangles(const KVXRawCollint& iTriangles);

  // Results of the last run. Each index list runs parallel to its triangle
  // list: the shortest bar of a needle, the corner whose height was measured
  // for a cap, the corner of the smallest angle for a small-angle triangle.
  const KVXRawCollint& GetNeedleTriangles() const { return _needles; }
  const KVXRawCollint& GetCapTriangles() const { return _caps; }
  const KVXRawCollint& GetSmallAngleTriangles() const { return _smallAngles; }
  const KVXRawCollint& GetBarIndicesOfNeedleTriangles() const { return _needleBars; }
  const KVXRawCollint& GetVertexIndicesOfCapTriangles() const { return _capVertices; }
  const KVXRawCollint& GetVertexIndicesOfSmallAngleTriangles() const { return _smallAngleVertices; }
  // KVXMathInfinite, KVXMathInfinite and pi (radians) when no triangle was
  // measured; otherwise the measured values, also above KVXMathInfinite (a
  // triangle of extreme size is measured at the unit scale, then scaled back).
  double GetMinimumBarLength() const { return _minimumBarLength; }
  double GetMinimumCapHeight() const { return _minimumCapHeight; }
  double GetMinimumAngle() const { return _minimumAngle; }

 private:
  bool _checkNeedles = false;
  bool _checkCaps = false;
  bool _checkSmallAngles = false;
  double _needleTolerance = 0.0;
  double _capTolerance = 0.0;
  double _smallAngleCosine = 1.0;
  double _capAngleCosine = -1.0;
  double _minimumBarLength;
  double _minimumCapHeight;
  double _minimumAngle;
  KVXRawCollint _needles;
  KVXRawCollint _caps;
  KVXRawCollint _smallAngles;
  KVXRawCollint _needleBars;
  KVXRawCollint _capVertices;
  KVXRawCollint _smallAngleVertices;
};
