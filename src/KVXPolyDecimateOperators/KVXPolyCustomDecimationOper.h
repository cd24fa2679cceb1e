#pragma once
// Decimation of the face meshes of bodies by bar collapses with the
// attribute-aware quadric collapser (KVXPolyAttributeQuadricCollapser), so
// that vertex normals and texture coordinates follow the collapses and the
// body's vertices and edges are respected. Three modes:
// - chordal deviation (mode 0): every face mesh is decimated once, while the
//   cheapest collapse cost stays below the square of the chordal deviation,
//   free-boundary vertices kept within the boundary deviation;
// - automatic (mode 1): both deviations are the level deviation
//   bounding size / 1024 * 2^level (bounding size: diagonal of the box around
//   all bodies) and one level is run;
// - automatic with a triangle target (mode 2): levels are run one after the
//   other (the level stored in the operator advancing) until the total number
//   of triangles falls below the target or the maximum level has been run; a
//   second Run goes on from the level where the first stopped.
// Free-boundary bars off body edges are frozen by default; collapses along
// body edges can be guarded by the face-area drift check
// (KVXPolyDecimationAreaObserver, made on the first run that asks for it and
// kept for the operator's life).
//
// A progress callback (of the base) is asked with (cheapest cost, squared
// deviation) as a face mesh is decimated; false ends that mesh only. A face
// mesh whose collapser cannot be built, or that has no bar, stays as it is
// without failing Run.
//
// Bodies are neither owned nor referenced; null entries count in the traces
// but are skipped. The traces (a header and a line per level) print to
// KVXGMQOutput::GetOut() when the debug switch DumpDecimationLogs was not 0 at
// load (it is read only when the modeller's debug facility is available).
#include "KVXIPolyMesh.h"
#include "KVXPolyBaseOper.h"
#include "KVXPolyBody.h"
#include "KVXRawCollPV.h"
#include "KVXResult.h"

class KVXPolyBarCollapseBase;
class KVXPolyDecimationAreaObserver;

class KVXPolyCustomDecimationOper : public KVXPolyBaseOper {
 public:
  // No body; max level 4, level 0, mode 0 with both deviations 0; the free
  // borders frozen; no area guard.
  KVXPolyCustomDecimationOper();
  ~KVXPolyCustomDecimationOper() override;
  // The area guard belongs to one operator only.
  KVXPolyCustomDecimationOper(const KVXPolyCustomDecimationOper&) = delete;
  KVXPolyCustomDecimationOper& operator=(const KVXPolyCustomDecimationOper&) = delete;

  // Every setter returns 0.
  // Appends a body (null too).
  KVXResult AddPolyBody(KVXPolyBody* iBody);
  // Mode 0 with these deviations.
  KVXResult SetChordalDeviationMode(double iChordalDeviation, double iBoundaryDeviation);
  // Mode 1 at level iLevel.
  KVXResult SetAutoMode(int iLevel);
  // Mode 2 from level iLevel down to fewer than iNbTriangles triangles.
  KVXResult SetAutoMode(int iLevel, int iNbTriangles);
  // Kept in 0..10.
  KVXResult SetMaxLevel(int iMaxLevel);
  int GetMaxLevel() const { return _maxLevel; }
  KVXResult SetFreezeNonEdgeFreeBars(unsigned char iFreeze);
  KVXResult SetWithAreaObserver(unsigned char iWithAreaObserver);

  // Decimates. KVX_E_FAIL when no body (not even a null one) was added;
  // otherwise 0, or the failure of the last face mesh run that counts (a mesh
  // that lost every vertex; memory running out).
  KVXResult Run();

  // State after a run.
  int GetLevel() const { return _level; }
  int GetMode() const { return _mode; }
  double GetBoundingSize() const { return _boundingSize; }
  int GetNumberOfTriangles() const { return _numberOfTriangles; }
  double GetChordalDeviation() const { return _chordalDeviation; }
  double GetBoundaryDeviation() const { return _boundaryDeviation; }

  // The deviation of a level: iBoundingSize / 1024 * 2^iLevel (the power
  // made by doubling, 1 for a level of 0 or less).
  static double LevelDeviation(double iBoundingSize, int iLevel);

  // The scales that bring normals and texture coordinates to a thousandth of
  // iDeviation inside the quadrics: normal scale iDeviation / 1000; texture
  // scale iDeviation / (1000 m), m the largest |u| or |v| of the mesh's
  // texture coordinates in use (0 without such, or when m is 0). Returns 0.
  static KVXResult UpdateScales(const KVXIPolyMesh& iMesh, double iDeviation, double& oNormalScale,
                                double& oTextureScale);

 private:
  KVXResult RunLevels();
  KVXResult RunOnPolyBody(KVXPolyBody& iBody);
  KVXResult RunOnPolyMesh(KVXIPolyMesh& iMesh);
  KVXResult UpdateBoundingSize();
  KVXResult UpdateNumberOfTriangles();
  KVXResult UpdateChordalDev();
  // A collapser on the mesh, owned by the caller; null when it cannot be made.
  KVXPolyBarCollapseBase* ConstructCollapser(KVXIPolyMesh& iMesh);
  KVXPolyBody* BodyAt(int iIndex) const { return static_cast<KVXPolyBody*>(_bodies[iIndex]); }

  KVXRawCollPV _bodies;
  int _maxLevel;
  int _level;
  double _boundingSize;
  int _numberOfTriangles;
  int _targetNumberOfTriangles;
  int _mode;
  unsigned char _withAreaObserver;
  unsigned char _freezeNonEdgeFreeBars;
  double _chordalDeviation;
  double _boundaryDeviation;
  KVXPolyDecimationAreaObserver* _areaObserver;
};
