#pragma once
// Ridge and valley bars of a terrain mesh (z up) whose triangles turn
// counterclockwise seen from above: an interior bar is a ridge when the
// steepest-descent directions of both its triangles lead away from it (in the
// xy plane), a valley when both lead towards it. Reversing every triangle
// swaps the two. Vertical bars (equal x and y), border bars and bars of three
// or more triangles are never marked.
#include <functional>
#include <utility>
#include <vector>

#include "KVXResult.h"

class KVXIPolyMesh;
class KVXTolerance;
class KVXPolyMeshSteepestSlopeOperator;
class KVXPolyMeshWatershedCallback;

// Made by CreateInstance, deleted by the caller through this interface (which
// deletes the slope operator it made for itself). The mesh and the tolerance
// must outlive the operator; the mesh stays unchanged from Run on.
class KVXPolyMeshRidgeValleyOperator {
 public:
  // One marked bar: its smaller and larger vertex ids, the triangle that
  // classified it and the other triangle beside it. Two records are equal when
  // their vertex ids are.
  struct Edge_t {
    int m_V1 = 0;
    int m_V2 = 0;
    int m_T1 = 0;
    int m_T2 = 0;
    bool operator==(const Edge_t& iOther) const { return m_V1 == iOther.m_V1 && m_V2 == iOther.m_V2; }
  };

  KVXPolyMeshRidgeValleyOperator() = default;
  KVXPolyMeshRidgeValleyOperator(const KVXPolyMeshRidgeValleyOperator&) {}
  KVXPolyMeshRidgeValleyOperator& operator=(const KVXPolyMeshRidgeValleyOperator&) { return *this; }
  virtual ~KVXPolyMeshRidgeValleyOperator() {}

  // Uses iOperator's slopes (the caller keeps it; Run runs it when it has no
  // results yet); null is ignored.
  virtual void SetSteepestSlopeOperator(KVXPolyMeshSteepestSlopeOperator* iOperator) = 0;
  // Stores the callback (null removes it); the caller keeps it. The slope
  // operator made by Run gets it too.
  virtual void SetCallback(KVXPolyMeshWatershedCallback* iCallback) = 0;
  // Marks the bars, once, in a parallel loop over the triangles (a second Run
  // writes "KVXPolyMeshRidgeValleyOperatorImpl2::RunImpl : has already
  // results, skip" and returns 0). Returns the slope run's failure, 0x80004005
  // when the mesh has no neighbourhood, no triangle iterator or no triangle.
  // A triangle that cannot be read writes a line and leaves its bars unmarked;
  // the run still returns 0. An interrupted run returns 0 with the results
  // flag set and the triangles reached so far classified. Exceptions of the
  // slope run leave Run.
  virtual KVXResult Run() = 0;
  // Appends one one-edge vector per ridge (valley) bar that iFilter accepts;
  // returns 0. An empty filter throws std::bad_function_call when there is a bar.
  virtual KVXResult GetRidges(std::vector<std::vector<Edge_t>>& ioEdges,
                              const std::function<bool(const Edge_t&)>& iFilter) const = 0;
  virtual KVXResult GetValleys(std::vector<std::vector<Edge_t>>& ioEdges,
                               const std::function<bool(const Edge_t&)>& iFilter) const = 0;
  // Whether the bar of the two vertex ids, in either order, is a ridge (a
  // valley). Safe from several threads at once after Run.
  virtual bool IsRidge(const std::pair<int, int>& iBar) const = 0;
  virtual bool IsValley(const std::pair<int, int>& iBar) const = 0;

  // A new operator over iMesh, or null.
  static KVXPolyMeshRidgeValleyOperator* CreateInstance(const KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance);
};
