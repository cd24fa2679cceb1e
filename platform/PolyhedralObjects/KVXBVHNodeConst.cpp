#include "KVXBVHNodeConst.h"

const KVXBVHNodeConst* KVXBVHNodeConst::GetChild(int iChild) const {
  if (iChild < 0 || iChild >= GetNbChildren()) return nullptr;
  return _children[static_cast<std::size_t>(iChild)].get();
}

KVXBVHNodeConst& KVXBVHNodeConst::AddChild(const KVXMathBox& iVolume) {
  _children.push_back(std::make_unique<KVXBVHNodeConst>(iVolume));
  return *_children.back();
}

const KVXIPolySurface* KVXBVHNodeConst::GetObject(int iObject) const {
  if (iObject < 0 || iObject >= GetNbObjects()) return nullptr;
  return _objects[static_cast<std::size_t>(iObject)];
}
