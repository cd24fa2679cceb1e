#pragma once
// A voxel hybrid tree over boxes a test gives: element e is box e - 1.
#include <memory>
#include <utility>
#include <vector>

#include "KVXPolyVoxelHybridTree.h"
#include "KVXTolerance.h"

namespace kvxtest {

class BoxTree : public KVXPolyVoxelHybridTree {
 public:
  BoxTree(const KVXPolyVoxelHybridTree& iBlank, double iPrecision, std::vector<KVXMathBox> iBoxes)
      : KVXPolyVoxelHybridTree(iBlank, iPrecision), boxes(std::move(iBoxes)) {}
  KVXResult GetElementBox(int iElement, KVXMathBox& oBox) override {
    ++calls;
    if (iElement < 1 || iElement > static_cast<int>(boxes.size())) return KVX_E_INVALIDARG;
    oBox = boxes[static_cast<std::size_t>(iElement - 1)];
    return KVX_S_OK;
  }
  std::vector<KVXMathBox> boxes;
  int calls = 0;  // GetElementBox calls
};

// An empty tree sized for iBoxes (over their common box) that answers
// GetElementBox from iElementBoxes; null when the blank tree cannot be made.
inline std::unique_ptr<BoxTree> EmptyBoxTree(const std::vector<KVXMathBox>& iBoxes,
                                             std::vector<KVXMathBox> iElementBoxes) {
  KVXMathBox all;
  for (const KVXMathBox& b : iBoxes) all.AddInside(b);
  double precision = KVXMathInfinite;
  std::unique_ptr<KVXPolyVoxelHybridTree> blank(
      KVXPolyVoxelHybridTree::CreateBlankVoxelTree(static_cast<int>(iBoxes.size()), all, precision));
  if (!blank) return nullptr;
  return std::make_unique<BoxTree>(*blank, precision, std::move(iElementBoxes));
}

// The tree of iBoxes added one by one, straddlers classified; null on a failure.
inline std::unique_ptr<BoxTree> MakeBoxTree(const std::vector<KVXMathBox>& iBoxes) {
  auto tree = EmptyBoxTree(iBoxes, iBoxes);
  if (!tree) return nullptr;
  for (int e = 1; e <= static_cast<int>(iBoxes.size()); ++e)
    if (tree->AddElement(e) != 0) return nullptr;
  if (tree->ClassifyVoxelStradlers() != 0) return nullptr;
  return tree;
}

}  // namespace kvxtest
