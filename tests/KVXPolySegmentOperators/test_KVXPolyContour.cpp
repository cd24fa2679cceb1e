/*
 * Exercises a contour that gathers the directed sides of triangles and chains the border ones into
 * closed loops, and an operator that builds such contours from a mesh or from one subset of a
 * partition. Bars go in one by one with the number of their neighbour, UpdateLoops then forms the
 * loops, and after that loops, vertices and neighbours can be read. A bar run once in each
 * direction cancels out, which leaves the outline. Bars, loops and list entries count from 1, and
 * a contour handed out by the operator belongs to the caller.
 */
#include "KVXPolyContour.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <vector>

#include "KVXPolyContourOper.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// Keeps the order of the list, which matters for loops, and moves it from counting at 1 to
// counting at 0.
std::vector<int> AsVector(const KVXRawCollint& iList) {
  std::vector<int> out;
  for (int k = 1; k <= iList.Size(); ++k) out.push_back(iList[k]);
  return out;
}

// The contour of triangles entered as a surface walk would, with neighbour 7 on every bar.
std::unique_ptr<KVXPolyContour> ContourOf(const std::vector<std::array<int, 3>>& iTriangles) {
  auto c = std::make_unique<KVXPolyContour>();
  for (const auto& t : iTriangles)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c->AddBar(t[k], t[(k + 1) % 3], 7), KVX_S_OK);
  // The loops are formed once all bars are in. EXPECT is used because ASSERT cannot stand in a
  // function that returns a value.
  EXPECT_EQ(c->UpdateLoops(), KVX_S_OK);
  return c;
}

TEST(KVXPolyContour, LoopsOfConsistentSets) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 3>> triangles;
    std::vector<int> loop;
  };
  // In the second case bar 2-3 is run from 2 to 3 and then from 3 to 2 and cancels. The bars left,
  // 1-2, 2-4, 4-3 and 3-1, chain into the loop 1, 2, 4, 3.
  const Case cases[] = {
      {"one triangle", {{1, 2, 3}}, {1, 2, 3}},
      {"two sharing 2-3", {{1, 2, 3}, {3, 2, 4}}, {1, 2, 4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto contour = ContourOf(c.triangles);
    KVXRawCollint loops, list;
    ASSERT_EQ(contour->GetLoops(loops), KVX_S_OK);
    ASSERT_EQ(loops.Size(), 1);
    ASSERT_EQ(contour->GetLoopVertices(loops[1], list), KVX_S_OK);
    EXPECT_EQ(AsVector(list), c.loop);
    ASSERT_EQ(contour->GetLoopNeighbors(loops[1], list), KVX_S_OK);
    // A closed loop has as many bars as vertices, so there is one neighbour per vertex.
    EXPECT_EQ(list.Size(), static_cast<int>(c.loop.size()));
    // The last vertex leads back to the first, across the closing bar.
    int next = 0, neighbor = 0;
    ASSERT_EQ(contour->GetNextNeighbors(c.loop.back(), next, neighbor), KVX_S_OK);
    EXPECT_EQ(next, c.loop.front());
    EXPECT_EQ(neighbor, 7);
    ASSERT_EQ(contour->GetAllContourVertices(list), KVX_S_OK);
    EXPECT_EQ(list.Size(), static_cast<int>(c.loop.size()));
  }
}

TEST(KVXPolyContour, SharedBarCountsOnOneTriangle) {
  auto contour = ContourOf({{1, 2, 3}});
  EXPECT_EQ(contour->GetNbBars(), 3);
  for (int b = 1; b <= 3; ++b) EXPECT_EQ(contour->GetBarCount(b), 1);
  auto two = ContourOf({{1, 2, 3}, {3, 2, 4}});
  int zero = 0;
  // A comparison adds 1 when true. The cancelled bar 2-3 keeps its place among the bars with a
  // count of 0.
  for (int b = 1; b <= two->GetNbBars(); ++b) zero += two->GetBarCount(b) == 0;
  EXPECT_EQ(zero, 1);
}

TEST(KVXPolyContour, InconsistentOrientationLeavesBarOutOfLoops) {
  // Both triangles run 2 -> 3.
  auto contour = ContourOf({{1, 2, 3}, {4, 2, 3}});
  int two = 0;
  // Two runs in the same direction add up to 2, where opposite ones would give 0.
  for (int b = 1; b <= contour->GetNbBars(); ++b) two += contour->GetBarCount(b) == 2;
  EXPECT_EQ(two, 1);
  KVXRawCollint list;
  ASSERT_EQ(contour->GetAllContourNeighbors(list), KVX_S_OK);
  EXPECT_EQ(list.Size(), 5);  // four border bars and the doubled one
  for (int l = 1; l <= contour->GetNbLoops(); ++l) {
    ASSERT_EQ(contour->GetLoopVertices(l, list), KVX_S_OK);
    const std::vector<int> v = AsVector(list);
    // Written as k + 1 < size so that an empty loop is skipped; size - 1 would wrap around for an
    // unsigned zero.
    for (std::size_t k = 0; k + 1 < v.size(); ++k)
      EXPECT_FALSE((v[k] == 2 && v[k + 1] == 3) || (v[k] == 3 && v[k + 1] == 2)) << l;
  }
}

TEST(KVXPolyContour, NeighborZeroIsRefusedButCounted) {
  KVXPolyContour c;
  // The call fails, yet the bar is entered and counted, as the next two checks show.
  EXPECT_EQ(c.AddBar(1, 2, 0), KVX_E_FAIL);
  EXPECT_EQ(c.GetNbBars(), 1);
  EXPECT_EQ(c.GetBarCount(1), 1);
  int next = 0, neighbor = 0;
  EXPECT_EQ(c.GetNextNeighbors(1, next, neighbor), KVX_E_FAIL);  // no loops
  EXPECT_EQ(c.Clear(), KVX_S_OK);
  EXPECT_EQ(c.GetNbBars(), 0);
  // Starts with an entry so that the check for size 0 shows the call emptied it. Asking for a loop
  // that does not exist succeeds.
  KVXRawCollint list{5};
  ASSERT_EQ(c.GetLoopVertices(1, list), KVX_S_OK);
  EXPECT_EQ(list.Size(), 0);
}

TEST(KVXPolyContourOper, WholeSurfaceHasFacetNeighbours) {
  MeshPtr mesh = kvxtest::Grid(3);
  KVXPolyContourOper oper(*mesh, nullptr);
  KVXPolyContour* raw = nullptr;
  ASSERT_EQ(oper.GetContour(raw), KVX_S_OK);
  // Takes over the contour, which the operator hands out as a raw pointer.
  std::unique_ptr<KVXPolyContour> contour(raw);
  KVXRawCollint loops, list;
  ASSERT_EQ(contour->GetLoops(loops), KVX_S_OK);
  ASSERT_EQ(loops.Size(), 1);
  ASSERT_EQ(contour->GetLoopVertices(loops[1], list), KVX_S_OK);
  EXPECT_EQ(list.Size(), 12);  // the border of a 3 x 3 grid
  ASSERT_EQ(contour->GetLoopNeighbors(loops[1], list), KVX_S_OK);
  for (int k = 1; k <= list.Size(); ++k) EXPECT_EQ(list[k], 0);  // surface border
  // A closed surface has no border.
  MeshPtr sphere = kvxtest::Icosphere(2);
  KVXPolyContourOper closed(*sphere, nullptr);
  ASSERT_EQ(closed.GetContour(raw), KVX_S_OK);
  contour.reset(raw);
  ASSERT_EQ(contour->GetAllContourVertices(list), KVX_S_OK);
  // On a closed surface each bar is run once in both directions, so all cancel and no loop is
  // left.
  EXPECT_EQ(list.Size(), 0);
  EXPECT_EQ(contour->GetNbLoops(), 0);
}

TEST(KVXPolyContourOper, PatchBetweenTwoOthers) {
  // Grid(3) split in three columns of triangles by x: left, middle, right.
  MeshPtr mesh = kvxtest::Grid(3, 3.0);
  KVXPolyIntegerSetPartition partition;
  int ids[3];
  for (int& id : ids) partition.MakeSubSet(id);
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
    KVXMathPoint p[3];
    mesh->GetTrianglePositions(t, p);
    const double x = (p[0].GetX() + p[1].GetX() + p[2].GetX()) / 3.0;
    // The cast cuts the centroid's x down to its column: corners at x = 1, 2, 2 give 1.67 and so
    // column 1, the middle. A centroid cannot reach 3, so the index stays within ids.
    partition.AddElementToSubSet(t, ids[static_cast<int>(x)]);
  }
  KVXPolyContourOper oper(*mesh, &partition);
  KVXPolyContour* contour = nullptr;
  ASSERT_EQ(oper.GetSubSetContour(ids[1], contour), KVX_S_OK);
  ASSERT_NE(contour, nullptr);
  KVXRawCollint loops, list;
  ASSERT_EQ(contour->GetLoops(loops), KVX_S_OK);
  ASSERT_EQ(loops.Size(), 1);
  ASSERT_EQ(contour->GetLoopNeighbors(loops[1], list), KVX_S_OK);
  const std::vector<int> neighbors = AsVector(list);
  std::set<int> seen(neighbors.begin(), neighbors.end());
  // Zero stands for the surface's own border at the two ends of the column; what remains are
  // subset numbers, not triangle numbers.
  seen.erase(0);
  EXPECT_EQ(seen, (std::set<int>{ids[0], ids[2]}));
  // A second call replaces (and deletes) the contour it is handed.
  ASSERT_EQ(oper.GetSubSetContour(ids[0], contour), KVX_S_OK);
  delete contour;
  KVXPolyContourOper noPartition(*mesh, nullptr);
  // Cleared first, since the call deletes the contour it is handed and this one is already gone.
  contour = nullptr;
  EXPECT_EQ(noPartition.GetSubSetContour(1, contour), KVX_E_FAIL);
}

}  // namespace
