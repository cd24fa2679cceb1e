#pragma once
// Hull meshes of a voxel hull arranged by containment (solids hold cavities,
// cavities hold solids), asked which hulls surround a point.
//
// Made by KVXPolyVoxelConvexHull::ComputeHullSelector (one hull per
// component) or empty by KVXPolyVoxelConvexHull::NewHullSelector and filled
// with AddHull. Hulls are placed lazily, one level at a time along the
// descents of SelectHulls. Iterators point into the tree: release them before
// the selector. One thread at a time.
#include "KVXMathPoint.h"

class KVXIPolyMesh;

class KVXVCHullIterator {
 public:
  // Destroys the iterator (the selector is not affected).
  virtual void Release() = 0;
  // Back to position 0.
  virtual void Begin() = 0;
  // True past the last child of the node.
  virtual bool IsEnd() = 0;
  virtual KVXVCHullIterator* Next() = 0;
  // Position 0: the node's own hull (null for the top of the tree); position
  // k >= 1: the hull of its k-th child. No reference is taken.
  virtual KVXIPolyMesh* GetHull() const = 0;
  virtual KVXIPolyMesh* GetHull() = 0;

 protected:
  virtual ~KVXVCHullIterator() = default;
};

class KVXVCHullSelector {
 public:
  // Descends to the deepest hull holding the point strictly inside (a point
  // on a hull's surface does not enter it) and iterates over that hull and
  // the hulls directly nested in it. Null when the iterator cannot be made.
  virtual KVXVCHullIterator* SelectHulls(const KVXMathPoint& iPoint) = 0;
  // Position 0 null, then the outermost hulls.
  virtual KVXVCHullIterator* SelectOuterHulls() = 0;
  // Takes a reference on a closed, consistently oriented mesh and files it
  // (as a solid when its signed volume is >= 0, else as a cavity). 0.
  virtual long AddHull(KVXIPolyMesh* iHull) = 0;
  // Destroys the whole tree, with every hull record.
  virtual void Release() = 0;

 protected:
  virtual ~KVXVCHullSelector() = default;
};
