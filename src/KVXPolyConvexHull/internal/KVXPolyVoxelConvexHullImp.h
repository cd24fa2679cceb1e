#pragma once
// The library's own voxel hull (see KVXPolyVoxelConvexHull for the contract).
#include <istream>
#include <ostream>
#include <string>

#include "KVXPolyVoxelConvexHull.h"
#include "KVXVCHStreamManager.h"

class KVXechExt;

class KVXPolyVoxelConvexHullImp : public KVXPolyVoxelConvexHull {
 public:
  // iName null: streams in memory, named "InMemory" and their suffixes.
  KVXPolyVoxelConvexHullImp(const char* iName, KVXSoftwareConfiguration* iConfiguration);
  ~KVXPolyVoxelConvexHullImp() override;
  KVXPolyVoxelConvexHullImp(const KVXPolyVoxelConvexHullImp&) = delete;
  KVXPolyVoxelConvexHullImp& operator=(const KVXPolyVoxelConvexHullImp&) = delete;

  void InitVoxelGrid(double iXMin, double iXMax, double iYMin, double iYMax, double iZMin, double iZMax, int iNx,
                     int iNy, int iNz) override;
  int AddTriangle(const float iCoords[9]) override;
  int AddPolygon(KVXPolyTessellatedPolygon* iPolygon) override;
  int AddPolyBody(KVXPolyBody* iBody, KVXMathTransformation* iTransformation) override;
  void SetMultipleOuterHulls(bool iOn) override;
  bool GetMultipleOuterHulls() const override { return _multipleOuterHulls != 0; }
  // The voxel sweep is not in this implementation yet: these report it on the
  // diagnostic stream and fail (0, null), touching no output.
  KVXVCHullSelector* ComputeHullSelector() override;
  int Run(KVXIPolyMesh* ioMesh) override;
  int Run(KVXVCHOutputPolygon* ioOutput) override;

  // The process-wide default of the multiple-outer-hulls flag, read once when
  // the library is loaded: on when "KVXPolyVCH_MultipleOuterHulls" exists in the
  // environment, whatever its value.
  static bool MultipleOuterHullsDefault();
  // What that switch reads from the environment now.
  static bool ReadMultipleOuterHullsSwitch();

  const std::string& GetName() const { return _name; }
  int IsInMemory() const { return _streams.IsInMemory(); }
  bool GetRemoveFreeEdges() const { return _removeFreeEdges != 0; }
  int GetProgressTotal() const { return _progressTotal; }
  KVXVCHStreamManager& GetStreamManager() { return _streams; }
  // The name of the scratch stream with the given suffix ("_IF", "_OUTPUT").
  std::string StreamName(const char* iSuffix) const { return _name + iSuffix; }

 private:
  // Snaps and writes one triangle given in world coordinates; the observer has
  // been told already. 1 when written, 0 when rejected.
  int WriteTriangle(const double iCoords[9]);

  std::string _name;
  std::ostream* _inputStream = nullptr;
  bool _inputWritten = false;  // the "_IF" stream was created by this hull
  unsigned char _multipleOuterHulls = 0;
  unsigned char _removeFreeEdges = 1;
  int _nx = 0, _ny = 0, _nz = 0;
  double _min[3] = {0, 0, 0};
  double _max[3] = {0, 0, 0};
  double _voxelSize[3] = {0, 0, 0};
  double _scale[3] = {0, 0, 0};
  double _step[3] = {0, 0, 0};
  KVXVCHStreamManager _streams;
  KVXSoftwareConfiguration* _configuration = nullptr;
  KVXechExt* _extension = nullptr;
  int _progressTotal = 0;
};
