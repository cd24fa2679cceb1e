#pragma once
// The library's own voxel hull (see KVXPolyVoxelConvexHull for the contract).
#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "KVXPolyVoxelConvexHull.h"
#include "KVXVCHStreamManager.h"

class KVXechExt;
class KVXMathBox;
class KVXVCHOutputHullTreeNodeImp;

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

  // Grid of the sweep: world point = grid value * step + origin.
  const double* GetOrigin() const { return _min; }
  const double* GetStep() const { return _step; }
  // A fresh connected-component id.
  int NewComponentId() { return _nbCCId++; }
  int GetNbComponentIds() const { return _nbCCId; }
  // Records that two ids belong to one component.
  void LinkComponents(int iA, int iB) { _pairs.emplace_back(iA, iB); }

  // Cuts the input along the voxel grid and writes every piece to iOutput;
  // then groups the ids into components. The number of components (0 when
  // nothing was found, the input could not be read, or one slab of the grid
  // has more than 2^26 voxels). oStopped: the progress
  // callback asked to stop, the components are those found before.
  int Sweep(KVXVCHOutputPolygon* iOutput, bool& oStopped);
  // After Sweep: the representative (smallest id) of an id's component, -1
  // outside 0..GetNbComponentIds() - 1.
  int GetRepresentative(int iId) const {
    return iId >= 0 && iId < static_cast<int>(_representative.size()) ? _representative[static_cast<std::size_t>(iId)]
                                                                      : -1;
  }
  // The representatives, by decreasing value.
  const std::vector<int>& GetFirstIds() const { return _firstIds; }

  // Whether box A contains box B and is larger than it by more than the
  // tolerance on some side.
  static bool IsBoxInside(const KVXMathBox& iA, const KVXMathBox& iB);

 private:
  // Snaps and writes one triangle given in world coordinates; the observer has
  // been told already. 1 when written, 0 when rejected.
  int WriteTriangle(const double iCoords[9]);
  void BuildComponents();
  struct RunData;
  int RunOnOutput(KVXVCHOutputPolygon* iOutput);
  int TranslateComponent(int iNbVertices, int iRepresentative, std::istream& ioStream, KVXVCHOutputPolygon* iOutput);
  int BuildHullMeshes(RunData& ioData, std::istream*& ioStream);
  int FindOutermostHull(const std::vector<int>& iCandidates, RunData& ioData, std::istream& ioStream);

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

  int _nbCCId = 0;
  std::vector<std::pair<int, int>> _pairs;
  std::vector<int> _representative;
  std::vector<int> _firstIds;
  bool _allHulls = false;
  KVXVCHOutputHullTreeNodeImp* _selector = nullptr;
};
