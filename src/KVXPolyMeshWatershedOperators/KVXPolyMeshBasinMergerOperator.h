#pragma once
// Measures of the catchment basins of KVXPolyCatchmentBasinOperator.
#include "KVXPolyCatchmentBasinOperator.h"
#include "KVXResult.h"

class KVXIPolyMesh;

// Made by CreateInstance, deleted by the caller through this interface.
class KVXPolyMeshBasinMergerOperator {
 public:
  KVXPolyMeshBasinMergerOperator() = default;
  KVXPolyMeshBasinMergerOperator(const KVXPolyMeshBasinMergerOperator&) = delete;
  KVXPolyMeshBasinMergerOperator& operator=(const KVXPolyMeshBasinMergerOperator&) = delete;
  virtual ~KVXPolyMeshBasinMergerOperator() {}

  // Basin merging is not done: both return 0 and change nothing.
  virtual KVXResult Run(KVXPolyCatchmentBasinOperator::Result_t& ioResult) = 0;
  virtual KVXResult SetDepthThreshold(double iDepth) = 0;
  // The height of the lowest boundary vertex of the basin above its minimum
  // (+infinity for a basin without boundary) and 0. 0x80004005 with oDepth
  // untouched for a null basin or mesh; 0x80004005 for a boundary without a
  // lowest vertex, oDepth then holding the smallest value found before it.
  virtual KVXResult GetBasinDepth(const KVXPolyCatchmentBasinOperator::Basin_t* iBasin, double& oDepth) const = 0;

  // A new operator over the result mesh of the catchment basin operator (may
  // be null), or null. The mesh must outlive it.
  static KVXPolyMeshBasinMergerOperator* CreateInstance(const KVXIPolyMesh* iMesh);
};
