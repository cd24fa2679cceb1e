#pragma once
// Bounding-volume hierarchies over a mesh's triangles, as a host builds them
// for the point-in-polyhedron test: leaves carry views of the mesh that show a
// few of its triangles.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "KVXBVHNodeConst.h"
#include "KVXPolyListTriangleIterator.h"
#include "KVXRawCollint.h"
#include "KVXTestForwardingMesh.h"

namespace kvxtest {

// A view of a mesh that shows a few of its triangles: what a hierarchy's
// leaves carry.
class TriangleSubset : public ForwardingMesh {
 public:
  TriangleSubset(MeshPtr iMesh, KVXRawCollint iTriangles)
      : ForwardingMesh(std::move(iMesh)), _triangles(std::move(iTriangles)) {}
  KVXIPolyMeshTriangleIterator* GetTriangleIterator() const override {
    return KVXPolyListTriangleIterator(_triangles).Clone();
  }
  KVXMathBox Box() const {
    KVXMathBox box;
    for (int t : _triangles) {
      KVXMathPoint c[3];
      Inner().GetTrianglePositions(t, c);
      for (const KVXMathPoint& p : c) box.AddInside(p);
    }
    return box;
  }

 private:
  KVXRawCollint _triangles;
};

// A hierarchy over a mesh's triangles as a host builds one: halves by the
// median centroid along the box's longest side, down to leaves of a few
// triangles, each leaf a view of the mesh.
struct TriangleHierarchy {
  KVXBVHNodeConst root;
  std::vector<std::unique_ptr<TriangleSubset>> leaves;

  explicit TriangleHierarchy(const MeshPtr& iMesh) {
    std::vector<std::pair<KVXMathPoint, int>> centroids;
    for (int t = 1; t <= iMesh->GetMaxTriangleIndex(); ++t) {
      KVXMathPoint c[3];
      if (!iMesh->IsTriangle(t) || iMesh->GetTrianglePositions(t, c) < 0) continue;
      centroids.emplace_back(
          KVXMathPoint((c[0].GetX() + c[1].GetX() + c[2].GetX()) / 3, (c[0].GetY() + c[1].GetY() + c[2].GetY()) / 3,
                       (c[0].GetZ() + c[1].GetZ() + c[2].GetZ()) / 3),
          t);
    }
    Split(iMesh, root, centroids.data(), centroids.data() + centroids.size());
  }

  KVXMathBox Split(const MeshPtr& iMesh, KVXBVHNodeConst& ioNode, std::pair<KVXMathPoint, int>* iBegin,
                   std::pair<KVXMathPoint, int>* iEnd) {
    KVXMathBox box;
    if (iEnd - iBegin <= 6) {
      KVXRawCollint triangles;
      for (auto* i = iBegin; i != iEnd; ++i) triangles.Append(i->second);
      leaves.push_back(std::make_unique<TriangleSubset>(MeshPtr::Share(iMesh.get()), triangles));
      ioNode.AddObject(leaves.back().get());
      return leaves.back()->Box();
    }
    for (auto* i = iBegin; i != iEnd; ++i) box.AddInside(i->first);
    const KVXMathVector size = box.GetDiagonal();
    const int axis =
        size.GetX() >= size.GetY() && size.GetX() >= size.GetZ() ? 0 : (size.GetY() >= size.GetZ() ? 1 : 2);
    auto* middle = iBegin + (iEnd - iBegin) / 2;
    std::nth_element(iBegin, middle, iEnd,
                     [axis](const auto& a, const auto& b) { return a.first[axis] < b.first[axis]; });
    KVXMathBox volume;
    for (auto [begin, end] : {std::pair{iBegin, middle}, std::pair{middle, iEnd}}) {
      KVXBVHNodeConst& child = ioNode.AddChild(KVXMathBox());
      const KVXMathBox childBox = Split(iMesh, child, begin, end);
      child.SetBoundingVolume(childBox);
      volume.AddInside(childBox);
    }
    return volume;
  }
};

}  // namespace kvxtest
