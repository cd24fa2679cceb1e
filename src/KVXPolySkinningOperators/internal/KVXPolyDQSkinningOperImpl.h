#pragma once
// The skinning operator behind KVXCreatePolyDQSkinningOper.
#include <memory>
#include <vector>

#include "KVXMathPoint.h"
#include "KVXMathVector.h"
#include "KVXPolyDQSkinningOper.h"
#include "KVXPolyDualQuaternion.h"
#include "KVXRawCollint.h"

class KVXPolyDQSkinningOperImpl final : public KVXPolyDQSkinningOper {
 public:
  // Allocation failures throw std::bad_alloc; the create function turns them into null.
  KVXPolyDQSkinningOperImpl(KVXIPolySurface* iSurface, int iNbBones, bool iLinear, KVXPolyCorrectiveShape* iShape);
  ~KVXPolyDQSkinningOperImpl() override;
  KVXPolyDQSkinningOperImpl(const KVXPolyDQSkinningOperImpl&) = delete;
  KVXPolyDQSkinningOperImpl& operator=(const KVXPolyDQSkinningOperImpl&) = delete;

  int AddWeight(int iRank, short iCount, const short* iBones, const float* iWeights, unsigned char iWarn) override;
  int SetBoneTransformation(int iBone, const KVXMathTransformation& iTransformation) override;
  int SetGlobalTransformation(const KVXMathTransformation& iTransformation) override;
  int SetSurface(KVXIPolySurface* iSurface) override;
  int RestoreSurface() override;
  KVXResult Run() override;
  int GetWeights(int iRank, short& oCount, short*& oBones, float*& oWeights) override;
  int GetBoneTransformation(int iBone, KVXMathTransformation& oTransformation) override;
  int GetNbBones() override { return _nbBones; }
  unsigned char IsLinear() override { return _linear ? 1 : 0; }

  // Largest product of the two bones' weights at one vertex (a != b, both in range).
  float GetCoInfluence(int iBoneA, int iBoneB) const;
  bool IsAntipodal() const { return _antipodal; }

 private:
  struct Influence {
    unsigned short count = 0;
    std::unique_ptr<short[]> bones;
    std::unique_ptr<float[]> weights;
  };
  // Where a pass reads its undeformed geometry.
  struct Input {
    const KVXMathPoint* positions = nullptr;
    const KVXMathVector* normals = nullptr;
  };
  static std::size_t CoIndex(int iLarger, int iSmaller) {
    return static_cast<std::size_t>(iLarger - 1) * static_cast<std::size_t>(iLarger) / 2 +
           static_cast<std::size_t>(iSmaller);
  }
  int InitFromSurface();
  int AlignHemispheres();
  // 0 with the input arrays, or the pass's failure code (1 when they are
  // missing or shorter than the ranks).
  int GetInput(Input& oInput);
  int DualQuaternionSkinning();
  int LinearSkinning();
  bool SurfaceMatches() const;

  KVXRawCollint _vertexIds;
  KVXIPolySurface* _surface = nullptr;
  KVXPolyCorrectiveShape* _shape = nullptr;
  std::vector<KVXPolyDualQuaternion> _boneQuaternions;
  // Per-vertex arrays, all of _nbVertices entries (the count at creation).
  int _nbVertices = 0;
  std::vector<KVXMathPoint> _basePositions;
  std::vector<KVXMathVector> _baseNormals;
  std::vector<KVXMathVector> _baseTangents;
  std::vector<KVXMathVector> _baseBinormals;
  std::unique_ptr<KVXPolyDualQuaternion> _global;
  std::vector<KVXMathTransformation> _boneTransformations;
  std::vector<Influence> _influences;
  std::vector<float> _coInfluence;
  int _nbBones = 0;
  bool _linear = false;
  bool _antipodal = false;
};
