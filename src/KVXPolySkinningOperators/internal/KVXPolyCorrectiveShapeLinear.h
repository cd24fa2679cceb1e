#pragma once
// The linear shape set behind KVXCreateKVXPolyCorrectiveShapeLinear and
// KVXUnstreamPolyCorrectiveShape.
#include <memory>
#include <string>
#include <vector>

#include "KVXMathTransformation.h"
#include "KVXPolyCorrectiveShape.h"

class KVXPolyCorrectiveShapeLinear final : public KVXPolyCorrectiveShape {
 public:
  static constexpr const char* kTypeName = "KVXPolyCorrectiveShapeLinear";

  // An empty set (no shapes, tag 0, no name).
  KVXPolyCorrectiveShapeLinear() = default;
  KVXPolyCorrectiveShapeLinear(const KVXPolyCorrectiveShapeLinear&) = delete;
  KVXPolyCorrectiveShapeLinear& operator=(const KVXPolyCorrectiveShapeLinear&) = delete;

  // Fills an empty set from the creation arguments (see the create function):
  // false when a target list is short.
  bool Init(int iCount, const KVXRawCollint* iVertexLists, const KVXRawColldouble* iTargets,
            const KVXRawColldouble* iNormalTargets, short iTag, const char* iName);
  // Reads the body that follows the type name; KVX_E_FAIL on a malformed or
  // truncated body (the set is then to be dropped).
  KVXResult Unstream(KVXMathStream& ioStream);

  int SetBaseSurface(KVXIPolySurface* iSurface) override;
  int ChangeBaseSurface(KVXIPolySurface* iSurface) override;
  int SetWeight(int iShape, double iWeight) override;
  int ResetWeights() override;
  int GetNbShapes() const override { return _count; }
  double GetWeight(int iShape) const override;
  const KVXMathPoint* GetPositions() override;
  const KVXMathVector* GetNormals() override;
  KVXResult Stream(KVXMathStream& ioStream) const override;
  const char* GetName() const override { return _hasName ? _name.c_str() : nullptr; }
  short GetTag() const override { return _tag; }
  int GetNbPositions() const override { return static_cast<int>(_basePositions.size()); }

  // Blends the positions and normals for the current weights: 666 when the
  // base or the shapes are missing, else 0.
  int Evaluate();

 private:
  // What a read of a surface gives: vertex ids in iterator order, the rank
  // table and the base positions and normals.
  struct Base {
    KVXRawCollint ids;
    std::vector<int> rankOf;  // by vertex id, -1 for an id without rank
    std::vector<KVXMathPoint> positions;
    std::vector<KVXMathVector> normals;
  };
  // Reads iSurface into oBase, whose arrays hold iSurface's vertex count: 1
  // when the iterator or the position layer is missing or the iterator gives
  // more vertices, or ids beyond the maximal index, than the surface counts.
  static int ReadBase(KVXIPolySurface& iSurface, Base& oBase);
  void TakeBase(Base& ioBase);
  int RankOf(int iVertex) const {
    return iVertex >= 0 && static_cast<std::size_t>(iVertex) < _rankOf.size() ? _rankOf[iVertex] : -1;
  }
  ~KVXPolyCorrectiveShapeLinear() override;

  KVXRawCollint _vertexIds;
  std::vector<int> _rankOf;
  KVXIPolySurface* _baseSurface = nullptr;
  std::vector<KVXMathPoint> _basePositions;
  std::vector<KVXMathPoint> _blendedPositions;
  std::vector<KVXMathVector> _baseNormals;
  std::vector<KVXMathVector> _blendedNormals;
  std::unique_ptr<KVXMathTransformation> _move;
  std::vector<double> _weights;
  bool _hasName = false;
  std::string _name;
  // One list per shape each, or empty when absent.
  std::vector<KVXRawCollint> _vertexLists;
  std::vector<KVXRawColldouble> _targets;
  std::vector<KVXRawColldouble> _normalTargets;
  int _count = 0;
  short _tag = 0;
  bool _valid = false;
};
