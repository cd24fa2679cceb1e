#pragma once
// The steepest slope operator's implementation. Directions are stored densely
// by triangle id, with a presence flag per id (each id is written by one
// worker only).
#include <vector>

#include "KVXMathPoint.h"
#include "KVXPolyMeshSteepestSlopeOperator.h"

class KVXPolyMeshSteepestSlopeOperatorImpl : public KVXPolyMeshSteepestSlopeOperator {
 public:
  KVXPolyMeshSteepestSlopeOperatorImpl(const KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance)
      : _mesh(&iMesh), _tolerance(&iTolerance) {}

  void SetCallback(KVXPolyMeshWatershedCallback* iCallback) override { _callback = iCallback; }
  KVXResult Run() override;
  KVXResult GetSlopeAtTriangle(int iTriangle, KVXMathVector& oSlope) const override;

  // The body of Run, without telling the stage names.
  KVXResult RunImpl();
  bool HasResults() const { return _hasResults; }

  // The steepest-descent direction of a triangle with the given corners.
  static KVXMathVector Direction(const KVXMathPoint& iP0, const KVXMathPoint& iP1, const KVXMathPoint& iP2, double iR,
                                 double iQ, double iE);

 private:
  const KVXIPolyMesh* _mesh;
  std::vector<KVXMathVector> _slopes;
  std::vector<char> _present;
  const KVXTolerance* _tolerance;
  KVXPolyMeshWatershedCallback* _callback = nullptr;
  bool _hasResults = false;
};
