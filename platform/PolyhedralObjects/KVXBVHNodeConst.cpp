#include "KVXBVHNodeConst.h"

KVXBVHNodeConst& KVXBVHNodeConst::AddChild(const KVXMathBox& iVolume) {
  _children.push_back(std::make_unique<KVXBVHNodeConst>(iVolume));
  return *_children.back();
}
