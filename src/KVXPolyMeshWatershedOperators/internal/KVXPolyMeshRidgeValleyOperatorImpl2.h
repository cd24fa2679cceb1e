#pragma once
// The ridge and valley operator's implementation. Workers write the class of
// each side of their own triangle into dense per-side arrays; after the loop
// the marked bars are gathered in triangle order, with sorted bar keys for the
// constant-time-ish tests.
#include <cstdint>
#include <vector>

#include "KVXPolyMeshRidgeValleyOperator.h"

class KVXPolyMeshRidgeValleyOperatorImpl2 : public KVXPolyMeshRidgeValleyOperator {
 public:
  KVXPolyMeshRidgeValleyOperatorImpl2(const KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance)
      : _mesh(&iMesh), _tolerance(&iTolerance) {}
  ~KVXPolyMeshRidgeValleyOperatorImpl2() override;
  KVXPolyMeshRidgeValleyOperatorImpl2(const KVXPolyMeshRidgeValleyOperatorImpl2&) = delete;
  KVXPolyMeshRidgeValleyOperatorImpl2& operator=(const KVXPolyMeshRidgeValleyOperatorImpl2&) = delete;

  void SetSteepestSlopeOperator(KVXPolyMeshSteepestSlopeOperator* iOperator) override;
  void SetCallback(KVXPolyMeshWatershedCallback* iCallback) override { _callback = iCallback; }
  KVXResult Run() override;
  KVXResult GetRidges(std::vector<std::vector<Edge_t>>& ioEdges,
                      const std::function<bool(const Edge_t&)>& iFilter) const override;
  KVXResult GetValleys(std::vector<std::vector<Edge_t>>& ioEdges,
                       const std::function<bool(const Edge_t&)>& iFilter) const override;
  bool IsRidge(const std::pair<int, int>& iBar) const override;
  bool IsValley(const std::pair<int, int>& iBar) const override;

  // The body of Run, without telling the stage names.
  KVXResult RunImpl();
  bool HasResults() const { return _hasResults; }

 private:
  static std::uint64_t Key(int iA, int iB);

  std::vector<Edge_t> _ridges, _valleys;
  std::vector<std::uint64_t> _ridgeKeys, _valleyKeys;  // sorted
  const KVXIPolyMesh* _mesh;
  std::vector<int> _triangles;
  KVXPolyMeshSteepestSlopeOperator* _slope = nullptr;
  const KVXTolerance* _tolerance;
  KVXPolyMeshWatershedCallback* _callback = nullptr;
  bool _ownsSlope = true;
  bool _hasResults = false;
};
