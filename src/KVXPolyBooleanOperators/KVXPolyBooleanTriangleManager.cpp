#include "KVXPolyBooleanTriangleManager.h"

KVXPolyBooleanTriangleManager::KVXPolyBooleanTriangleManager(const KVXPolyGriddedMeshAndBarsConst* iOperand,
                                                             KVXPolyBooleanSegments2* iSegments,
                                                             KVXPolyBooleanMap* iMap)
    : _operand(iOperand), _segments(iSegments), _map(iMap) {
  if (_map && _operand) _operandIndex = _map->GetMeshIndex(_operand->GetMesh());
  if (_operand) _topo = std::make_unique<KVXPolyMPointTopoUtil>(_operand->GetMesh());
}

KVXPolyBooleanTriangleManager::~KVXPolyBooleanTriangleManager() = default;
