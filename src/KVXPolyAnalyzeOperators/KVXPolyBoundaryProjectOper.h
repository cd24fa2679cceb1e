#pragma once
// Projects a boundary vertex of a mesh onto the nearby free bars of the
// mesh's border: every border bar within a tolerance (other than the bars
// the vertex belongs to) with the nearest point on it, nearest first, as
// locations on the mesh. The bars near the vertex come from a vertex and bar
// partition of the border, built by the operator or given by the caller.
//
// The mesh is held without a reference and must outlive the operator. The
// partition the operator builds reflects the border at construction and is
// not updated when the mesh changes.
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXLISTV_KVXPolyMPoint.h"
#include "KVXPolyAnalyzeOper.h"
#include "KVXPolyMPoint.h"
#include "KVXPolySpatialPartitionOper.h"
#include "KVXResult.h"

class KVXPolyBoundaryProjectOper : public KVXPolyAnalyzeOper {
 public:
  // Lists the boundary vertices and free bars of the mesh and files them in
  // a 64 x 64 x 64 partition over their box, which the operator owns. A null
  // mesh gives an operator whose runs fail.
  explicit KVXPolyBoundaryProjectOper(KVXIPolyMesh* iMesh);
  // Uses the caller's partition, which must hold the border bars of this mesh
  // and outlive the operator; it is not owned.
  KVXPolyBoundaryProjectOper(KVXIPolyMesh* iMesh, KVXPolySpatialPartitionOper* iPartition);
  ~KVXPolyBoundaryProjectOper() override;
  KVXPolyBoundaryProjectOper(const KVXPolyBoundaryProjectOper&) = delete;
  KVXPolyBoundaryProjectOper& operator=(const KVXPolyBoundaryProjectOper&) = delete;

  // Distance within which a bar counts (KVXPolyDistanceEpsilon, 0.001, by
  // default); bars are searched within twice it.
  void SetTolerance(double iTolerance) { _tolerance = iTolerance; }

  using KVXPolyAnalyzeOper::Run;
  // Appends every accepted projection of the vertex, nearest first (equal
  // distances in the order found): a vertex location on a bar's end when the
  // projected point lies within KVXPolyDistanceEpsilon of it, otherwise a bar
  // location; the position is the projected point. KVX_E_FAIL without a mesh;
  // 0 otherwise, also when nothing is found (the list then unchanged).
  KVXResult RunOnVertex(int iVertex, KVXListValKVXPolyMPoint& ioLocations);
  // The nearest accepted projection, always as a bar location (even on an
  // end). KVX_E_FAIL without a mesh; 0 otherwise, the location unchanged
  // when nothing is found.
  KVXResult RunOnVertex(int iVertex, KVXPolyMPoint& oLocation);

 private:
  struct Candidate {
    KVXMathPoint point;
    int first;
    int second;
    double distance;
  };
  void Project(int iVertex);
  bool ProjectToBar(const KVXMathPoint& iPoint, int iFirst, int iSecond, KVXMathPoint& oPoint,
                    double& oDistance) const;

  KVXPolySpatialPartitionOper* _ownedPartition = nullptr;
  KVXPolySpatialPartitionOper* _partition = nullptr;
  std::vector<Candidate> _candidates;
  double _tolerance;
};
