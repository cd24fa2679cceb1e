#pragma once
// Observer of a voxel hull, implemented by the caller; told of the calls made
// on the hull (the hull never owns it unless a replay takes it over).
class KVXIPolyMesh;
class KVXMathPoint;
class KVXSoftwareConfiguration;
class KVXVCHullIterator;

class KVXPolyVoxelConvexHullObserver {
 public:
  virtual ~KVXPolyVoxelConvexHullObserver() = default;
  virtual void ReactToInitVoxelGrid(double iXMin, double iXMax, double iYMin, double iYMax, double iZMin,
                                    double iZMax, int iNx, int iNy, int iNz) = 0;
  virtual void ReactToAddTriangle(const float iCoords[9]) = 0;
  virtual void ReactToSetMultipleOuterHulls(bool iPrevious) = 0;
  virtual void ReactToSetRemoveFreeEdges(bool iValue) = 0;
  virtual void ReactToSetSoftwareConfiguration(KVXSoftwareConfiguration* iConfiguration) = 0;
  virtual void ReactToSetOutputMesh(KVXIPolyMesh* iMesh) = 0;
  virtual void ReactToRunResult(int iResult) = 0;
  virtual void ReactToSelectHulls(const KVXMathPoint& iPoint) = 0;
  virtual void ReactToSelectResult(KVXVCHullIterator* iResult) = 0;
  virtual void ReactToComputeHullSelector() = 0;
  virtual void ReactToConstruction() = 0;
  virtual void ReactToRunStart() = 0;
  virtual void ReactToRunEnd() = 0;
  virtual void ReactToDestruction() = 0;
};
