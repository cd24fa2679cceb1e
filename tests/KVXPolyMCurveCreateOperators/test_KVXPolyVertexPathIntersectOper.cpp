/*
 * Checks the cutting of vertex paths at vertices where they meet each other or themselves, for
 * mesh curves and for plain index lists. An operator takes its set of possible cut vertices from
 * the mesh when it is built, then each run splits the input and hands out new pieces in input
 * order. A path that runs between vertices without a mesh edge makes the whole run fail with an
 * empty output.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CreateTestHelpers.h"
#include "KVXListOfInt.h"
#include "KVXPolyVertexPathIntersectOper.h"
#include "KVXTestMeshes.h"

namespace {

using createtest::AllVertices;
using createtest::OwnedCurves;
using createtest::Path;
using Pieces = std::vector<std::vector<int>>;

// One table serves both entry points, curves and index lists, which therefore must cut at the same
// places.
struct IntersectCase {
  const char* name;
  Pieces input;
  Pieces expected;
};

// Grid(2): vertices 1..9 row by row.
const std::vector<IntersectCase> kCases = {
    {"two paths crossing at an inner vertex", {{4, 5, 6}, {2, 5, 8}}, {{4, 5}, {5, 6}, {2, 5}, {5, 8}}},
    {"a path ending inside another", {{4, 5}, {2, 5, 8}}, {{4, 5}, {2, 5}, {5, 8}}},
    {"closed path repeating only its start", {{1, 2, 5, 4, 1}}, {{1, 2, 5, 4, 1}}},
    {"one vertex visited twice", {{1, 2, 5, 4, 5, 6}}, {{1, 2, 5}, {5, 4, 5}, {5, 6}}},
    {"disjoint paths", {{1, 2, 3}, {7, 8, 9}}, {{1, 2, 3}, {7, 8, 9}}},
};

TEST(KVXPolyVertexPathIntersectOper, CutsCurvesWhereTheyMeet) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2);
  KVXPolyVertexPathIntersectOper op(grid.get());
  for (const IntersectCase& c : kCases) {
    SCOPED_TRACE(c.name);
    OwnedCurves in, out;
    for (const std::vector<int>& p : c.input) in.Append(Path(grid.get(), p));
    // The null must add no piece, since the expected output does not mention it.
    in.Append(nullptr);
    ASSERT_EQ(op.Run(in, out), 0);
    // Where 1 2 5 4 5 6 passes through 5 twice, both visits cut, giving {1, 2, 5}, {5, 4, 5} and
    // {5, 6}: the cut vertex ends one piece and starts the next.
    EXPECT_EQ(AllVertices(out), c.expected);
  }
}

TEST(KVXPolyVertexPathIntersectOper, CutsIndexPathsWhereTheyMeet) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2);
  KVXPolyVertexPathIntersectOper op(grid.get());
  for (const IntersectCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Sized at once because the input list stores the addresses of the elements; growing the
    // vector later could move them.
    std::vector<KVXListOfInt> paths(c.input.size());
    KVXListPtrKVXListOfInt in, out;
    for (std::size_t i = 0; i < c.input.size(); ++i) {
      for (int v : c.input[i]) paths[i].Append(v);
      in.Append(&paths[i]);
    }
    ASSERT_EQ(op.RunTest(in, out), 0);
    Pieces got;
    for (int i = 1; i <= out.Size(); ++i) {
      auto* piece = static_cast<KVXListOfInt*>(out[i]);
      got.emplace_back(piece->begin(), piece->end());
      delete piece;
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(KVXPolyVertexPathIntersectOper, OnlyVerticesKnownAtConstructionCut) {
  // A fan around vertex 1 with ring 2, 3, 4, 5: paths 2-1-4 and 3-1-5 cross
  // at 1.
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}},
                                            {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 2}});
  ASSERT_TRUE(mesh);
  // Built without a mesh, this operator knows no vertices, so even the crossing at 1 leaves both
  // curves whole.
  KVXPolyVertexPathIntersectOper none(nullptr);
  {
    OwnedCurves in{Path(mesh.get(), {2, 1, 4}), Path(mesh.get(), {3, 1, 5})}, out;
    ASSERT_EQ(none.Run(in, out), 0);
    EXPECT_EQ(AllVertices(out), (Pieces{{2, 1, 4}, {3, 1, 5}}));
  }
  // Vertex 6, added after the operator was built, is no cut point.
  KVXPolyVertexPathIntersectOper before(mesh.get());
  int added = 0, t = 0;
  ASSERT_EQ(mesh->AddVertex({1, 1, 0}, added), KVX_S_OK);
  // The new triangle gives the paths 2-6-3 and 3-6-2 mesh edges to run along.
  ASSERT_EQ(mesh->AddTriangle(2, added, 3, t), KVX_S_OK);
  OwnedCurves in{Path(mesh.get(), {2, added, 3}), Path(mesh.get(), {3, added, 2})}, out;
  ASSERT_EQ(before.Run(in, out), 0);
  EXPECT_EQ(out.Size(), 2);
  KVXPolyVertexPathIntersectOper after(mesh.get());
  OwnedCurves out2;
  ASSERT_EQ(after.Run(in, out2), 0);
  // The same two curves, given to an operator built after the change, are each cut once at 6.
  EXPECT_EQ(out2.Size(), 4);
}

TEST(KVXPolyVertexPathIntersectOper, NonVertexPathIsRefused) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2);
  KVXPolyVertexPathIntersectOper op(grid.get());
  OwnedCurves in{Path(grid.get(), {1, 2}), Path(grid.get(), {1, 9})}, out;
  EXPECT_EQ(op.Run(in, out), KVX_E_FAIL);
  // 1 and 9 are opposite corners of the grid with no edge between them. The valid curve listed
  // before that path is not handed out either.
  EXPECT_EQ(out.Size(), 0);
}

}  // namespace
