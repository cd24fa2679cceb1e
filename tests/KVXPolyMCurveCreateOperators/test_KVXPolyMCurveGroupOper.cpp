/*
 * Checks two operators on curves given as vertex paths: one chains curves that share ends or
 * overlap and drops those contained in others, the other removes repeats. Each test builds its
 * inputs on a grid, runs the operator into a second list and compares vertex numbers. Results must
 * be new curve objects, not the caller's pointers. For the second operator a reversed path counts
 * as a repeat, but the same vertices on another mesh do not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CreateTestHelpers.h"
#include "KVXPolyMCurveGroupOper.h"
#include "KVXPolyMCurveUniqueOper.h"
#include "KVXTestMeshes.h"

namespace {

using createtest::AllVertices;
using createtest::OwnedCurves;
using createtest::Path;
using createtest::Vertices;
using Pieces = std::vector<std::vector<int>>;

std::vector<int> Reversed(std::vector<int> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

// Grid(3): vertices 1..16 row by row (4 per row).
struct GroupCase {
  const char* name;
  Pieces input;
  Pieces expected;  // each expected curve may also come out reversed
};

TEST(KVXPolyMCurveGroupOper, ChainsCurves) {
  // In the case of three pieces the tail {3, 4, 8} is given first and the head {1, 2} second, so
  // the chain must not depend on the input order.
  const std::vector<GroupCase> cases = {
      {"shared end with overlap", {{1, 2, 3}, {2, 3, 4, 8}}, {{1, 2, 3, 4, 8}}},
      {"shared end point only", {{1, 2, 3}, {3, 7, 11}}, {{1, 2, 3, 7, 11}}},
      {"contained curve dropped", {{1, 2, 3, 4}, {3, 2}}, {{1, 2, 3, 4}}},
      {"two equal curves: one kept", {{1, 2, 3}, {1, 2, 3}}, {{1, 2, 3}}},
      {"equal and reversed: the first kept", {{5, 6, 7}, {7, 6, 5}}, {{5, 6, 7}}},
      {"all curves equal", {{1, 5, 9}, {1, 5, 9}, {9, 5, 1}}, {{1, 5, 9}}},
      {"three pieces in any order", {{3, 4, 8}, {1, 2}, {2, 3}}, {{1, 2, 3, 4, 8}}},
      {"disjoint curves stay apart", {{1, 2}, {9, 10}}, {{1, 2}, {9, 10}}},
      {"closed curve alone", {{1, 2, 6, 5, 1}, {2, 3}}, {{1, 2, 6, 5, 1}, {2, 3}}},
      {"single curve copied", {{1, 2, 3}}, {{1, 2, 3}}},
  };
  kvxtest::MeshPtr grid = kvxtest::Grid(3);
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedCurves in;
    for (const std::vector<int>& p : c.input) in.Append(Path(grid.get(), p));
    OwnedCurves out;
    KVXPolyMCurveGroupOper op;
    ASSERT_EQ(op.Run(in, out), 0);
    const Pieces got = AllVertices(out);
    ASSERT_EQ(got.size(), c.expected.size());
    // The place in the output must match, while the direction may differ: {8, 4, 3, 2, 1} passes
    // for {1, 2, 3, 4, 8}.
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(got[i] == c.expected[i] || got[i] == Reversed(c.expected[i])) << "curve " << i + 1;
    // The caller's curves are untouched and none of them is handed out.
    EXPECT_EQ(AllVertices(in), c.input);
    // Locate gives 0 for a pointer that is not in the list.
    for (int i = 1; i <= out.Size(); ++i) EXPECT_EQ(in.Locate(out[i]), 0);
  }
}

TEST(KVXPolyMCurveGroupOper, EmptyOrNullListsGiveNothing) {
  kvxtest::MeshPtr grid = kvxtest::Grid(1);
  KVXPolyMCurveGroupOper op;
  OwnedCurves none, nulls{nullptr, nullptr}, single{nullptr}, out;
  EXPECT_EQ(op.Run(none, out), 0);
  EXPECT_EQ(op.Run(nulls, out), 0);
  EXPECT_EQ(op.Run(single, out), 0);
  // The three runs share one output, so a single size check covers the empty list, the two nulls
  // and the lone null.
  EXPECT_EQ(out.Size(), 0);
}

TEST(KVXPolyMCurveUniqueOper, KeepsTheLastOccurrence) {
  kvxtest::MeshPtr grid = kvxtest::Grid(3);
  kvxtest::MeshPtr other = kvxtest::Grid(3);
  KVXPolyMCurveUniqueOper op;
  {
    // (A, B, A reversed) gives (B, A reversed).
    OwnedCurves in{Path(grid.get(), {1, 2, 3}), Path(grid.get(), {5, 6}), Path(grid.get(), {3, 2, 1})}, out;
    ASSERT_EQ(op.Run(in, out), 0);
    EXPECT_EQ(AllVertices(out), (Pieces{{5, 6}, {3, 2, 1}}));
    EXPECT_NE(out[2], in[3]);
  }
  {
    // The null is skipped and the three equal paths leave one.
    OwnedCurves in{Path(grid.get(), {1, 2}), nullptr, Path(grid.get(), {1, 2}), Path(grid.get(), {1, 2})}, out;
    ASSERT_EQ(op.Run(in, out), 0);
    EXPECT_EQ(AllVertices(out), (Pieces{{1, 2}}));
  }
  {
    // Equal points on two meshes are two curves.
    OwnedCurves in{Path(grid.get(), {1, 2}), Path(other.get(), {1, 2})}, out;
    ASSERT_EQ(op.Run(in, out), 0);
    EXPECT_EQ(out.Size(), 2);
  }
  OwnedCurves none, nulls{nullptr}, out;
  EXPECT_EQ(op.Run(none, out), 0);
  EXPECT_EQ(op.Run(nulls, out), 0);
  EXPECT_EQ(out.Size(), 0);
}

}  // namespace
