#pragma once
// A mesh triangle iterator over the candidates of a voxel tree query. It owns
// the tree's filtered iterator and forwards to it; the tree must outlive it.
#include "KVXIPolySurfaceIterators.h"
#include "KVXPolyVoxelHybridTree.h"

class KVXPolyFastMeshTriangleIterator : public KVXIPolyMeshTriangleIterator {
 public:
  // Takes ownership of iFiltered (not null).
  explicit KVXPolyFastMeshTriangleIterator(KVXPolyVoxelHybridTree::FilteredIterator* iFiltered)
      : _filtered(iFiltered) {}
  KVXPolyFastMeshTriangleIterator(const KVXPolyFastMeshTriangleIterator&) = delete;
  KVXPolyFastMeshTriangleIterator& operator=(const KVXPolyFastMeshTriangleIterator&) = delete;

  void Begin() override { _filtered->Begin(); }
  bool End() const override { return _filtered->End(); }
  int Get() const override { return _filtered->GetCurrentElement(); }
  KVXIPolySurfaceIndexIterator& operator++() override {
    _filtered->Next();
    return *this;
  }

 protected:
  ~KVXPolyFastMeshTriangleIterator() override { delete _filtered; }

 private:
  KVXPolyVoxelHybridTree::FilteredIterator* _filtered;
};
