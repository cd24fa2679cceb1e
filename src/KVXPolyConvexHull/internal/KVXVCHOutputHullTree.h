#pragma once
// The containment tree behind KVXVCHullSelector.
#include <vector>

#include "KVXVCHullSelector.h"

class KVXIPolyFastMesh;
class KVXPolyVoxelConvexHullObserver;

// One hull mesh of the tree with its fast mesh, signed volume and box volume.
struct KVXVCHOutputHull {
  explicit KVXVCHOutputHull(KVXIPolyMesh* iMesh);
  ~KVXVCHOutputHull();
  KVXVCHOutputHull(const KVXVCHOutputHull&) = delete;
  KVXVCHOutputHull& operator=(const KVXVCHOutputHull&) = delete;

  KVXIPolyFastMesh* fastMesh = nullptr;
  KVXIPolyMesh* mesh = nullptr;
  double signedVolume;
  double boxVolume;
};

class KVXVCHOutputHullTreeNodeImp : public KVXVCHullSelector {
 public:
  // The top of a tree: no parent, no hull, nothing to place.
  explicit KVXVCHOutputHullTreeNodeImp(KVXPolyVoxelConvexHullObserver* iObserver);
  KVXVCHOutputHullTreeNodeImp(const KVXVCHOutputHullTreeNodeImp&) = delete;
  KVXVCHOutputHullTreeNodeImp& operator=(const KVXVCHOutputHullTreeNodeImp&) = delete;

  KVXVCHullIterator* SelectHulls(const KVXMathPoint& iPoint) override;
  KVXVCHullIterator* SelectOuterHulls() override;
  long AddHull(KVXIPolyMesh* iHull) override;
  void Release() override;

  int GetNbChildren() const { return static_cast<int>(_children.size()); }
  KVXVCHOutputHullTreeNodeImp* GetChild(int iK) const { return _children[static_cast<std::size_t>(iK)]; }
  KVXIPolyMesh* GetMesh() const;

 protected:
  ~KVXVCHOutputHullTreeNodeImp() override;

 private:
  KVXVCHOutputHullTreeNodeImp(KVXVCHOutputHullTreeNodeImp* iParent, KVXVCHOutputHull* iHull);
  // Files the record under this node; false when it cannot be placed here.
  bool Insert(KVXVCHOutputHull* iRecord);
  void AddChild(KVXVCHOutputHull* iRecord);
  void Classify();

  KVXVCHOutputHullTreeNodeImp* _parent = nullptr;
  std::vector<KVXVCHOutputHull*> _inner;
  std::vector<KVXVCHOutputHull*> _outer;
  std::vector<KVXVCHOutputHullTreeNodeImp*> _children;
  KVXVCHOutputHull* _hull = nullptr;
  unsigned char _isOuter = 0;
  unsigned char _classified = 1;
  unsigned char _needsSort = 1;
  KVXPolyVoxelConvexHullObserver* _observer = nullptr;
};
