/*
 * Checks a triangle octree by brute force against the mesh it stands for. CheckTree first examines
 * the tree alone for counts, order and depth. It then sends each mesh triangle inside the cube
 * down from the root, guided by the exact triangle-box test, and compares the number of leaf
 * entries this calls for with the number stored. Missing entries show up on the way down, surplus
 * ones in the final comparison. The first error found is the one reported, with the cell's path of
 * child digits where there is one.
 */
#include "KVXPolyOctreeTestTools.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "KVXPolyTriangleBoxIntersector.h"

namespace octreetest {
namespace {

// Each child's box is derived from its parent's, and the path grows by one digit per level: 07 is
// child 7 of child 0. A child that is neither node nor leaf is an empty cell and adds nothing.
void Walk(const KVXPolySPOctreeNode* iNode, const double iBox[3][2], const std::string& iPath,
          std::vector<LeafView>& oLeaves) {
  for (int i = 0; i < 8; ++i) {
    double child[3][2];
    KVXPolySPOctreeElement::GetOctoCube(iBox, i, child);
    const std::string path = iPath + char('0' + i);
    if (iNode->IsChildANode(i)) {
      Walk(iNode->GetChildNode(i), child, path, oLeaves);
    } else if (const KVXPolySPOctreeLeaf* leaf = iNode->GetChildLeaf(i)) {
      LeafView view;
      view.path = path;
      for (int k = 0; k < 3; ++k)
        for (int e = 0; e < 2; ++e) view.box[k][e] = child[k][e];
      // The numbers are copied, so a view stays valid when the tree changes later.
      view.triangles.assign(leaf->GetTriangles(), leaf->GetTriangles() + leaf->GetNbTriangles());
      oLeaves.push_back(std::move(view));
    }
  }
}

// Distinct triangles below the node; reports bad counts and leaves.
std::set<int> CheckNode(const KVXPolySPOctreeNode* iNode, int iDepth, int iMaxDepth, bool iAllowFullLeaves,
                        const std::string& iPath, std::string& ioError) {
  // A triangle spanning several children is listed in each of them, so their counts cannot simply
  // be added; the set counts it once.
  std::set<int> below;
  // The root has depth 0, so with a maximum of 6 nodes may stand at depths 0 to 5 and leaves down
  // to 6.
  if (iDepth >= iMaxDepth && ioError.empty()) ioError = "node at depth " + std::to_string(iDepth) + " " + iPath;
  for (int i = 0; i < 8; ++i) {
    const std::string path = iPath + char('0' + i);
    if (iNode->IsChildANode(i)) {
      const std::set<int> sub = CheckNode(iNode->GetChildNode(i), iDepth + 1, iMaxDepth, iAllowFullLeaves, path, ioError);
      below.insert(sub.begin(), sub.end());
    } else if (const KVXPolySPOctreeLeaf* leaf = iNode->GetChildLeaf(i)) {
      const int n = leaf->GetNbTriangles();
      const int* a = leaf->GetTriangles();
      if ((n < 1 || !a) && ioError.empty()) ioError = "empty leaf " + path;
      for (int k = 0; a && k < n; ++k) {
        // Strict ascent also rules out duplicates.
        if (k > 0 && a[k] <= a[k - 1] && ioError.empty()) ioError = "leaf not ascending " + path;
        below.insert(a[k]);
      }
      // The leaf itself lies at iDepth + 1. At the maximum depth it cannot be split further, so
      // there any number of triangles is allowed.
      if (!iAllowFullLeaves && n > 6 && iDepth + 1 < iMaxDepth && ioError.empty())
        ioError = "leaf of " + std::to_string(n) + " above the maximum depth " + path;
    }
  }
  if (static_cast<int>(below.size()) != iNode->GetNbTriangles() && ioError.empty())
    ioError = "node " + iPath + " counts " + std::to_string(iNode->GetNbTriangles()) + " for " +
              std::to_string(below.size()) + " distinct triangles";
  return below;
}

// Walks a triangle down the tree as the exact test dictates; counts the
// (leaf, triangle) pairs met and reports a leaf that lacks the triangle.
void Expect(const KVXPolySPOctreeNode* iNode, const double iBox[3][2], const KVXMathPoint p[3], int t,
            const std::string& iPath, long& ioPairs, std::string& ioError) {
  bool any = false;
  for (int i = 0; i < 8; ++i) {
    double child[3][2];
    KVXPolySPOctreeElement::GetOctoCube(iBox, i, child);
    if (!KVXPolyTriangleBoxIntersector::Intersects(p[0], p[1], p[2], child, 1e-6)) continue;
    any = true;
    const std::string path = iPath + char('0' + i);
    if (iNode->IsChildANode(i)) {
      Expect(iNode->GetChildNode(i), child, p, t, path, ioPairs, ioError);
      continue;
    }
    const KVXPolySPOctreeLeaf* leaf = iNode->GetChildLeaf(i);
    // An absent leaf is treated as an empty list, so the triangle is reported as missing.
    const int* a = leaf ? leaf->GetTriangles() : nullptr;
    const int n = leaf ? leaf->GetNbTriangles() : 0;
    if (!a || !std::binary_search(a, a + n, t)) {
      if (ioError.empty()) ioError = "triangle " + std::to_string(t) + " missing from cell " + path;
      continue;
    }
    ++ioPairs;
  }
  // The triangle met this node's box, and the eight children fill that box, so at least one of
  // them has to accept it.
  if (!any && ioError.empty()) ioError = "triangle " + std::to_string(t) + " meets no child of " + iPath;
}

}  // namespace

std::vector<LeafView> CollectLeaves(const KVXPolySPOctreePartition& iPartition) {
  std::vector<LeafView> leaves;
  if (iPartition.GetRootNode()) Walk(iPartition.GetRootNode(), iPartition.GetCube(), "", leaves);
  return leaves;
}

std::string CheckTree(const KVXPolySPOctreePartition& iPartition, const KVXIPolyMesh& iMesh, bool iAllowFullLeaves) {
  const KVXPolySPOctreeNode* root = iPartition.GetRootNode();
  if (!root) return "no root";
  std::string error;
  CheckNode(root, 0, iPartition.GetMaximumDepth(), iAllowFullLeaves, "", error);
  // Expect uses a binary search in the leaves, which means something only once their lists are
  // known to be ascending.
  if (!error.empty()) return error;

  long stored = 0;
  for (const LeafView& leaf : CollectLeaves(iPartition)) stored += static_cast<long>(leaf.triangles.size());
  KVXMathBox cube;
  iPartition.GetBoundingBox(cube);
  long expected = 0;
  int inside = 0;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    if (!iMesh.IsTriangle(t)) continue;
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(t, p);
    // A triangle with a corner outside the cube does not belong in the tree, so it is neither
    // expected nor counted.
    if (!cube.IsContaining(p[0]) || !cube.IsContaining(p[1]) || !cube.IsContaining(p[2])) continue;
    ++inside;
    Expect(root, iPartition.GetCube(), p, t, "", expected, error);
    if (!error.empty()) return error;
  }
  // By now each expected pair has been found in its leaf, so a difference means surplus entries,
  // such as a triangle listed in a cell it no longer meets.
  if (expected != stored)
    return "leaves hold " + std::to_string(stored) + " entries, the geometry calls for " + std::to_string(expected);
  if (root->GetNbTriangles() != inside)
    return "root counts " + std::to_string(root->GetNbTriangles()) + " of " + std::to_string(inside) + " triangles";
  return "";
}

}  // namespace octreetest
