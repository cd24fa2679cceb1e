#pragma once
// Mesh observers of the KD-tree wrappers: each forwards the edits its tree
// follows to its wrapper and keeps the platform's behaviour for the others.
#include "KVXIPolyMeshObserver.h"

class KVXPolyMeshTriangleKDTree;
class KVXPolyMeshVertexKDTree;

class KVXPolyKDTreeTriangleObserver final : public KVXIPolyMeshObserver {
 public:
  explicit KVXPolyKDTreeTriangleObserver(KVXPolyMeshTriangleKDTree& iTree) : _tree(&iTree) {}
  KVXResult ReactToAddTriangle(int iVertexA, int iVertexB, int iVertexC, int iTriangle) override;
  KVXResult PrepareToRemoveTriangle(int iTriangle) override;
  KVXResult ReactToUpdateTriangle(int iTriangle1, int iTriangle2, int iVertex1, int iVertex2) override;

 private:
  ~KVXPolyKDTreeTriangleObserver() override = default;
  KVXPolyMeshTriangleKDTree* _tree;
};

class KVXPolyKDTreeVertexObserver final : public KVXIPolyMeshObserver {
 public:
  explicit KVXPolyKDTreeVertexObserver(KVXPolyMeshVertexKDTree& iTree) : _tree(&iTree) {}
  KVXResult ReactToAddVertex(int iVertex) override;
  KVXResult PrepareToRemoveVertex(int iVertex) override;

 private:
  ~KVXPolyKDTreeVertexObserver() override = default;
  KVXPolyMeshVertexKDTree* _tree;
};
