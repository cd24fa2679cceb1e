#pragma once
// A node of a bounding-volume hierarchy over platform objects, as a host
// builds one: a bounding volume (an axis-aligned box), child nodes, and at a
// leaf the surfaces the leaf carries. A node owns its children; the surfaces
// are not owned and must outlive the hierarchy. Readers walk it through the
// const accessors.
#include <memory>
#include <vector>

#include "KVXIPolySurface.h"
#include "KVXMathBox.h"

class KVXBVHNodeConst {
 public:
  KVXBVHNodeConst() = default;
  explicit KVXBVHNodeConst(const KVXMathBox& iVolume) : _volume(iVolume) {}
  KVXBVHNodeConst(const KVXBVHNodeConst&) = delete;
  KVXBVHNodeConst& operator=(const KVXBVHNodeConst&) = delete;

  const KVXMathBox& GetBoundingVolume() const { return _volume; }
  void SetBoundingVolume(const KVXMathBox& iVolume) { _volume = iVolume; }

  // Children, numbered from 0 in the order they were added.
  int GetNbChildren() const { return static_cast<int>(_children.size()); }
  const KVXBVHNodeConst* GetChild(int iChild) const {
    if (iChild < 0 || iChild >= GetNbChildren()) return nullptr;
    return _children[static_cast<std::size_t>(iChild)].get();
  }
  // A new child of the given volume, owned by this node.
  KVXBVHNodeConst& AddChild(const KVXMathBox& iVolume);

  // Objects of a leaf, numbered from 0; null out of range.
  int GetNbObjects() const { return static_cast<int>(_objects.size()); }
  const KVXIPolySurface* GetObject(int iObject) const {
    if (iObject < 0 || iObject >= GetNbObjects()) return nullptr;
    return _objects[static_cast<std::size_t>(iObject)];
  }
  void AddObject(const KVXIPolySurface* iSurface) { _objects.push_back(iSurface); }

 private:
  KVXMathBox _volume;
  std::vector<std::unique_ptr<KVXBVHNodeConst>> _children;
  std::vector<const KVXIPolySurface*> _objects;
};
