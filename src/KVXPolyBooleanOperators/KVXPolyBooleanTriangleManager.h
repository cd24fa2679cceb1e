#pragma once
// The intersected triangles of one operand while the retriangulation works:
// one KVXPolyBooleanTriangle per triangle that a segment or segment end
// touches, made on first use, with the points and segments on it.
#include <memory>

#include "KVXMapOfIntToInt.h"
#include "KVXPolyBooleanMap.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyGriddedMeshAndBars.h"
#include "KVXPolyMPointTopoUtil.h"

class KVXPolyBooleanTriangleManager {
 public:
  // None of the three is owned. The operand index comes from the map.
  KVXPolyBooleanTriangleManager(const KVXPolyGriddedMeshAndBarsConst* iOperand, KVXPolyBooleanSegments2* iSegments,
                                KVXPolyBooleanMap* iMap);
  ~KVXPolyBooleanTriangleManager();
  KVXPolyBooleanTriangleManager(const KVXPolyBooleanTriangleManager&) = delete;
  KVXPolyBooleanTriangleManager& operator=(const KVXPolyBooleanTriangleManager&) = delete;

  // 0, 1, or -1 when the mesh is neither operand of the map.
  int GetMeshIndex() const { return _operandIndex; }
  const KVXPolyGriddedMeshAndBarsConst* GetOperand() const { return _operand; }
  KVXPolyBooleanMap* GetMap() const { return _map; }
  KVXPolyBooleanSegments2* GetSegments() const { return _segments; }
  const KVXPolyMPointTopoUtil* GetTopoUtil() const { return _topo.get(); }
  int GetAccept() const { return _accept; }
  void SetAccept(int iAccept) { _accept = iAccept ? 1 : 0; }

 private:
  int _accept = 0;
  int _operandIndex = -1;
  const KVXPolyGriddedMeshAndBarsConst* _operand;
  std::unique_ptr<KVXPolyMPointTopoUtil> _topo;
  KVXPolyBooleanSegments2* _segments;
  KVXPolyBooleanMap* _map;
};
