#pragma once
// Centroid of a mesh's vertices: the mean of the positions of every vertex
// (referenced or not), in the order of the mesh's vertex iterator.
#include "KVXMathPoint.h"
#include "KVXPolyAnalyzeOper.h"

class KVXPolyMassPropertiesOper : public KVXPolyAnalyzeOper {
 public:
  // No mesh: set it with SetMesh.
  KVXPolyMassPropertiesOper();
  ~KVXPolyMassPropertiesOper() override;
  KVXPolyMassPropertiesOper(const KVXPolyMassPropertiesOper&) = default;
  KVXPolyMassPropertiesOper& operator=(const KVXPolyMassPropertiesOper&) = default;

  // Computes the centroid. KVX_E_FAIL (centroid at the origin) without a mesh
  // or when the mesh gives no vertex iterator; else 0. A mesh without
  // vertices, or whose positions cannot be read, gives the origin. The result
  // is kept for GetCentroid.
  KVXResult Run() override;

  // Copies the centroid of the last run (the origin before any run) and
  // returns that run's result (0 before any run).
  KVXResult GetCentroid(KVXMathPoint& oCentroid) const;

 private:
  KVXResult _result;
  KVXMathPoint _centroid;
};
