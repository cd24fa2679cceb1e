#pragma once
// The implementation behind KVXPolyMeshMappingFunction: one evaluator per
// mesh, the seam clusters of mesh 0's vertices and the lock count.
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXPolyPointMeshDistance.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXMathStream;
class KVXPolyPointMeshDistanceAccelerator;
class KVXSoftwareConfiguration;

// Process-wide switch read once at load: the environment variable
// "KVXParamDisableNewSeamMgnt" set to an integer (atoi) other than 0 selects
// the older seam rule and tolerance. Tests may change it.
bool KVXPolyMeshMappingOldSeamRule();
void KVXPolyMeshMappingSetOldSeamRule(bool iOn);

// A location on a mesh: triangle, weights of its vertices in GetTriangle
// order, and the squared distance of the query point.
struct KVXPolyMeshMappingLocation {
  int triangle = -1;
  double w0 = -1.0, w1 = -1.0, w2 = -1.0;
  double distance = -1.0;
};

class KVXPolyMeshMappingEvaluator {
 public:
  // Takes a reference on the mesh and the configuration (either may be null).
  KVXPolyMeshMappingEvaluator(KVXIPolyMesh* iMesh, KVXSoftwareConfiguration* iConfiguration);
  ~KVXPolyMeshMappingEvaluator();
  KVXPolyMeshMappingEvaluator(const KVXPolyMeshMappingEvaluator&) = delete;
  KVXPolyMeshMappingEvaluator& operator=(const KVXPolyMeshMappingEvaluator&) = delete;

  KVXResult Lock();
  // Closest point of the mesh to iPoint.
  KVXResult Locate(const KVXMathPoint& iPoint, KVXPolyMeshMappingLocation& oLocation) const;
  // The point of the location on this mesh.
  KVXResult Evaluate(const KVXPolyMeshMappingLocation& iLocation, KVXMathPoint& oPoint) const;
  KVXIPolyMesh* GetMesh() const { return _mesh; }
  int GetNbTriangles() const { return _nbTriangles; }
  bool IsLocked() const { return _accelerator != nullptr; }

 private:
  KVXIPolyMesh* _mesh;
  KVXIPolyMeshTriangleIterator* _iterator = nullptr;
  KVXPolyPointMeshDistanceAccelerator* _accelerator = nullptr;
  KVXSoftwareConfiguration* _configuration;
  int _nbTriangles;
  // The closest-point query (tolerances 0.001 and 1e-8), made once: its runs
  // keep no state.
  KVXPolyPointMeshDistance _distance{0.001, 1e-8};
};

class KVXPolyMeshMappingFunctionImp {
 public:
  KVXPolyMeshMappingFunctionImp(KVXIPolyMesh* iMesh0, KVXIPolyMesh* iMesh1, KVXSoftwareConfiguration* iConfiguration);
  KVXPolyMeshMappingFunctionImp(KVXSoftwareConfiguration* iConfiguration, KVXMathStream& ioStream);
  ~KVXPolyMeshMappingFunctionImp();
  KVXPolyMeshMappingFunctionImp(const KVXPolyMeshMappingFunctionImp&) = delete;
  KVXPolyMeshMappingFunctionImp& operator=(const KVXPolyMeshMappingFunctionImp&) = delete;

  KVXResult Eval(const KVXMathPoint& iPoint, KVXMathPoint& oPoint) const;
  KVXResult Eval(const KVXMathPoint& iPoint, int& oCount, KVXMathPoint*& oPoints) const;
  KVXResult Eval(int iTriangle, double iW0, double iW1, double iW2, KVXMathPoint& oPoint) const;
  KVXResult EvalInverse(const KVXMathPoint& iPoint, KVXMathPoint& oPoint) const;
  KVXResult EvalInverse(int iTriangle, double iW0, double iW1, double iW2, KVXMathPoint& oPoint) const;
  KVXResult EvalParam(const KVXMathPoint& iPoint, int& oTriangle, double& oW0, double& oW1, double& oW2) const;
  KVXResult EvalInverseParam(const KVXMathPoint& iPoint, int& oTriangle, double& oW0, double& oW1, double& oW2) const;
  KVXResult EvalDistortion(int iTriangle, double iW0, double iW1, double iW2, double& oDistortion) const;
  KVXResult Lock();
  KVXResult UnLock();
  void Stream(KVXMathStream& ioStream) const;

  KVXIPolyMesh* GetMesh0() const;
  KVXIPolyMesh* GetMesh1() const;
  KVXSoftwareConfiguration* GetSoftwareConfiguration() const { return _configuration; }

  // Seams: the cluster number (1-based) of a vertex of mesh 0, 0 when none;
  // the clusters in creation order.
  int GetSeamCluster(int iVertex) const;
  int GetNbSeamClusters() const { return static_cast<int>(_seamClusters.size()); }
  const std::vector<int>& GetSeamClusterVertices(int iCluster) const;

  // The form chooser: true for the whole-mesh form.
  static bool UsePlainStream(const KVXMathStream& iStream);
  // The compressed form of both meshes; 0 on success.
  int CompressStream(KVXMathStream& ioStream) const;
  // Reads the compressed form into two new meshes (references to the caller).
  int UncompressStream(KVXMathStream& ioStream, KVXIPolyMesh*& oMesh0, KVXIPolyMesh*& oMesh1) const;

 private:
  void Build();
  int ComputeSeamVertexCoupling();
  void AddSeamCluster(const std::vector<int>& iVertices);
  void FreeSeams();
  KVXResult EvalSeamImages(const KVXMathPoint& iPoint, const KVXPolyMeshMappingLocation& iLocation,
                           std::vector<KVXMathPoint>& ioImages) const;
  KVXResult EvalSeamVertexImages(const KVXMathPoint& iPoint, int iVertex, double iDistance,
                                 std::vector<KVXMathPoint>& ioImages) const;
  KVXResult EvalSeamBarImages(const KVXMathPoint& iPoint, int iA, int iB, double iDistance,
                              std::vector<KVXMathPoint>& ioImages) const;
  KVXResult GetTrianglesAroundCluster(int iCluster, int iExcludedVertex, std::vector<int>& oTriangles) const;
  bool EvalThroughTriangle(const KVXMathPoint& iPoint, int iTriangle, double iTolerance, KVXMathPoint& oImage) const;
  KVXResult EvalVertexDistortion(int iVertex, const KVXIPolySurfaceVertexPositionConstLayer& iLayer0,
                                 const KVXIPolySurfaceVertexPositionConstLayer& iLayer1, double& oDistortion) const;

  KVXPolyMeshMappingEvaluator* _evaluator0 = nullptr;
  KVXPolyMeshMappingEvaluator* _evaluator1 = nullptr;
  KVXSoftwareConfiguration* _configuration;
  // One entry per vertex index of mesh 0 up to its largest (entry 0 unused);
  // sized with the first cluster.
  std::vector<int> _seamClusterOfVertex;
  std::vector<std::vector<int>> _seamClusters;
  int _nLoc = 0;
};
