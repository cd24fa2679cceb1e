#pragma once
// Short paths on a triangle mesh between two vertices.
//
// The first stage is a Dijkstra search over the mesh's vertices with straight
// distances as weights; with the extended search it may also jump across a bar
// to the far vertex of the neighbouring triangle (the jump weighs the straight
// distance between the two vertices). It yields the shortest vertex path and
// its length. On request the path is then turned into a polyline of points on
// vertices and on bars and straightened pass after pass until its largest bend
// is below 3 degrees (or after 2000 passes): the geodesic.
//
// Use: construct on a mesh, set the extremities and flags, Run, read the
// results. The search state is kept between runs with the same start vertex:
// paths from one start to many ends cost one growing search, and an end the
// search has already settled is answered at once. The mesh must not change
// while the operator is used. The operator never edits the mesh.
//
// Every failure returns 1 (and is kept as the status); Run prints the error
// line of the failing stage on KVXGMQOutput::GetOut(). Verbose mode adds
// informational lines. Geodesics draw serial numbers from a process-wide
// unsynchronised counter (KVXPolyPointOnGeodesic): operators that compute
// geodesics must not run on several threads at once.
#include "KVXIPolyMesh.h"
#include "KVXLISTV_KVXMathPoint.h"
#include "KVXPolyPointOnGeodesic.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"

class KVXPolyTopoUtil;
class KVXPolyGeoUtil;
struct KVXPolyGeodesicQueue;

class KVXPolyMeshGeodesicOperator {
 public:
  // Takes a reference on the mesh. Without a mesh the status is 1 and every
  // Run fails.
  explicit KVXPolyMeshGeodesicOperator(KVXIPolyMesh* iMesh);
  // A copy has its own reference on the same mesh, the same extremities,
  // flags and results (path, length, geodesic points); it owns no search state
  // and starts a new search at its first run.
  KVXPolyMeshGeodesicOperator(const KVXPolyMeshGeodesicOperator& iOther);
  KVXPolyMeshGeodesicOperator& operator=(const KVXPolyMeshGeodesicOperator& iOther);
  // Releases the mesh and frees the search state and the geodesic's points.
  virtual ~KVXPolyMeshGeodesicOperator();

  // Sets the start vertex; the next Run starts a new search.
  void SetStartExtremity(int iVertex);
  // Sets the end vertex; the search state is kept.
  void SetEndExtremity(int iVertex);
  // Each switches its option on for good. Extended search: also jump across
  // bars. Compute geodesic: straighten the path into a geodesic (implies the
  // extended search). Force scan creation: without the geodesic, hand the
  // vertex path back as points. Verbose: print informational lines.
  void SetUseExtendedDijkstra();
  void SetComputeGeodesic();
  void SetForceScanCreation();
  void SetVerbose();

  // Computes the path (and the geodesic when asked) between the extremities:
  // 0 success, 1 failure. Fails without a mesh, when an extremity is no vertex
  // of the mesh, when the end cannot be reached from the start, when distinct
  // extremities are closer than 0.001 along the path, when the geodesic
  // crosses a free bar or passes through a vertex on a free border, and, with
  // the force-scan flag, when start and end are the same vertex (a scan needs
  // two points).
  // Results: the vertex path from start to end (start alone when both are the
  // same); the geodesic points, which are the straightened geodesic with the
  // compute-geodesic flag, the positions of the path's vertices with the
  // force-scan flag, and none otherwise; the length, which is that of the
  // polyline of the points when there are points, else the search distance.
  int Run();

  // The vertex path of the last Run; writes the length when oLength is given.
  const KVXRawCollint& GetShortestPath(double* oLength) const;
  // The points of the last Run; writes the length when oLength is given.
  const KVXListValKVXMathPoint& GetGeodesic(double* oLength) const;
  double GetShortestPathLength() const { return _Length; }

 private:
  int InitOperator();
  void Initialize();
  void CleanDijkstraArrays();
  int ComputeShortestPath();
  int UpdateDistancesAroundVertex(int iVertex);
  int FindMinDistanceVertex(int& oVertex);
  double GetDistance(int iVertexA, int iVertexB) const;
  int CreateGeodesicScan();
  void RemovePointsOnGeodesic();
  bool IsValidVertex(int iVertex) const;
  void CopySettingsAndResults(const KVXPolyMeshGeodesicOperator& iOther);

  // Straightening (second stage).
  int RunComputeGeodesic();
  int CreatePointsOnGeodesic();
  int CorrectGeodesic();
  int CorrectPointOnEdge(KVXPolyPointOnGeodesic* iPoint, int iPosition, double* oError);
  int CorrectPointOnVertex(KVXPolyPointOnGeodesic* iPoint, int iPosition, KVXRawCollPV& oNewPoints, double* oError);
  int GetOneRing(int iVertex, KVXRawCollint& oRingVertices, KVXRawCollint& oRingTriangles, unsigned char& oFlag);
  double GetAngle(double* iU, double* iW) const;
  KVXPolyPointOnGeodesic* GetPoint(int iPosition) const;

  int _Status = 1;
  KVXIPolyMesh* _Mesh = nullptr;
  int _StartVertex = -1;
  int _EndVertex = -1;
  bool _Initialized = false;
  bool _UseExtendedDijkstra = false;
  bool _ComputeGeodesic = false;
  bool _Verbose = false;
  bool _ForceScanCreation = false;
  KVXRawCollint _ShortestPath;
  double _Length = -1.0;
  KVXListValKVXMathPoint _Geodesic;
  KVXPolyTopoUtil* _TopoUtil = nullptr;
  KVXPolyGeoUtil* _GeoUtil = nullptr;
  // Entries of the per-vertex arrays: entry v - 1 for vertex v, up to the
  // mesh's largest vertex index read at the first run.
  int _NbVertices = 0;
  int* _Predecessors = nullptr;
  double* _Distances = nullptr;
  KVXPolyGeodesicQueue* _Queue = nullptr;
  // Per vertex: 1 settled, 2 reached, 4 reached by a jump across a bar.
  unsigned char* _States = nullptr;
  // KVXPolyPointOnGeodesic*, owned; null entries stand for removed points
  // during a straightening pass.
  KVXRawCollPV _PointsOnGeodesic;
};
