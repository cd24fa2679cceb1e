#pragma once
// A node of a bounding-volume hierarchy over platform objects, as a host
// builds one: a bounding volume (an axis-aligned box), child nodes, and at a
// leaf the surfaces the leaf carries. A node owns its children; the surfaces
// are not owned and must outlive the hierarchy. Readers walk it through the
// const accessors; the hierarchy must not change while it is walked.
//
// Storage: every node of a tree lives in blocks owned by the tree's root and
// handed out in the order AddChild is called, so a tree built by a recursive
// descent lies in depth-first order; a node keeps its volume inline and links
// to its first child and next sibling. A leaf lists its objects' triangles
// once, at the first reader that asks (see GetLeafTriangles).
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "KVXIPolySurface.h"
#include "KVXMathBox.h"

// A walk reads the volume and the child links: they fill the first cache line.
class alignas(64) KVXBVHNodeConst {
 public:
  KVXBVHNodeConst();
  explicit KVXBVHNodeConst(const KVXMathBox& iVolume);
  ~KVXBVHNodeConst();
  KVXBVHNodeConst(const KVXBVHNodeConst&) = delete;
  KVXBVHNodeConst& operator=(const KVXBVHNodeConst&) = delete;

  const KVXMathBox& GetBoundingVolume() const { return _volume; }
  void SetBoundingVolume(const KVXMathBox& iVolume);

  // Children, numbered from 0 in the order they were added.
  int GetNbChildren() const { return _nbChildren; }
  const KVXBVHNodeConst* GetChild(int iChild) const {
    if (iChild < 0 || iChild >= _nbChildren) return nullptr;
    const KVXBVHNodeConst* child = _firstChild;
    for (; iChild > 0; --iChild) child = child->_nextSibling;
    return child;
  }
  // The first child and the one added after this node by its parent: a walk
  // over all children without counting. Null past the last.
  const KVXBVHNodeConst* GetFirstChild() const { return _firstChild; }
  const KVXBVHNodeConst* GetNextSibling() const { return _nextSibling; }
  // A new child of the given volume, owned by this node.
  KVXBVHNodeConst& AddChild(const KVXMathBox& iVolume);

  // Objects of a leaf, numbered from 0; null out of range.
  int GetNbObjects() const { return _nbObjects; }
  const KVXIPolySurface* GetObject(int iObject) const {
    if (iObject < 0 || iObject >= GetNbObjects()) return nullptr;
    return iObject == 0 ? _firstObject : (*_moreObjects)[static_cast<std::size_t>(iObject - 1)];
  }
  void AddObject(const KVXIPolySurface* iSurface);

  // The triangles of the objects that are meshes, object after object, each
  // in the order of its triangle iterator (an object without one adds none).
  // Listed at the first call after the node's objects last changed and kept
  // with the node, so a surface must not change its triangles while the
  // hierarchy is in use. Safe from concurrent readers. Throws std::bad_alloc
  // when out of memory.
  struct TriangleRange {
    const int* begin;
    const int* end;
  };
  TriangleRange GetLeafTriangles() const;

  // A number that changes at every edit of the tree this node belongs to (a
  // volume set, a child or an object added anywhere in it) and that no other
  // tree of the process ever had: a reader that keeps its own copy of a tree
  // tells by it whether the copy still shows the tree.
  std::uint64_t GetTreeRevision() const { return _root->_revision; }

 private:
  struct Blocks;
  void ForgetLeafTriangles();
  // Marks an edit of the tree.
  void Revise() { _root->_revision = NextRevision(); }
  static std::uint64_t NextRevision();

  KVXMathBox _volume;
  KVXBVHNodeConst* _firstChild = nullptr;
  KVXBVHNodeConst* _nextSibling = nullptr;
  KVXBVHNodeConst* _lastChild = nullptr;
  int _nbChildren = 0;
  int _nbObjects = 0;
  // The root of the tree, which owns the blocks; this node when it is one.
  KVXBVHNodeConst* _root;
  std::unique_ptr<Blocks> _blocks;
  const KVXIPolySurface* _firstObject = nullptr;
  // Objects after the first.
  std::unique_ptr<std::vector<const KVXIPolySurface*>> _moreObjects;
  // The leaf's listing: its length, then the triangles; null until listed.
  mutable std::atomic<int*> _leafTriangles{nullptr};
  // The tree's revision; read at the root only.
  std::uint64_t _revision;
};
