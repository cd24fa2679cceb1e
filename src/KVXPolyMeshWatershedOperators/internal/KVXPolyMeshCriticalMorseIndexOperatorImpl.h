#pragma once
// The two Morse index implementations. Kinds are stored densely by vertex id
// (-1: no kind); each id is written by one worker only.
#include <cstdint>
#include <vector>

#include "KVXPolyMeshCriticalMorseIndexOperator.h"
#include "internal/KVXPolyMeshRingOperatorImpl.h"

class KVXPolyMeshCriticalMorseIndexOperatorBase : public KVXPolyMeshCriticalMorseIndexOperator {
 public:
  explicit KVXPolyMeshCriticalMorseIndexOperatorBase(const KVXIPolyMesh& iMesh) : _mesh(&iMesh), m_RingOpe(iMesh) {}

  KVXResult GetIndex(int iVertex, KVXPolyMeshVertexKind& oKind) const override;
  void SetCallback(KVXPolyMeshWatershedCallback* iCallback) override { _callback = iCallback; }
  bool HasResults() const { return _hasResults; }

 protected:
  void ResetKinds();

  std::vector<std::int8_t> _kinds;
  const KVXIPolyMesh* _mesh;
  KVXPolyMeshWatershedCallback* _callback = nullptr;
  bool _hasResults = false;
  KVXPolyMeshRingOperatorImpl m_RingOpe;
};

class KVXPolyMeshCriticalMorseIndexOperatorImpl : public KVXPolyMeshCriticalMorseIndexOperatorBase {
 public:
  // Its ring operator keeps the rings alone: the kinds come from the ordered
  // one-rings.
  explicit KVXPolyMeshCriticalMorseIndexOperatorImpl(const KVXIPolyMesh& iMesh)
      : KVXPolyMeshCriticalMorseIndexOperatorBase(iMesh) {
    m_RingOpe.SetRingsOnly(true);
  }
  KVXResult Run() override;
  // The body of Run, without telling the stage names.
  KVXResult RunImpl();
};

class KVXPolyMeshCriticalMorseIndexOperatorImplGen : public KVXPolyMeshCriticalMorseIndexOperatorBase {
 public:
  using KVXPolyMeshCriticalMorseIndexOperatorBase::KVXPolyMeshCriticalMorseIndexOperatorBase;
  KVXResult Run() override;
};
