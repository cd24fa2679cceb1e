/*
 * Checks operations on vertex paths, which are lists of vertex numbers where an equal first and
 * last number mean a closed path. The cases cover joining two paths, cutting one at given
 * positions, copying a range, finding where the ends of two paths coincide, and hashing. Positions
 * count from 1. Two small converters let the tables use plain vectors.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXPolyMCurveUtil.h"
#include "KVXPolyUtil.h"
#include "KVXPolyVertexPathUtil.h"
#include "MCrvTestHelpers.h"

namespace {

using Path = std::vector<int>;

KVXRawCollint L(const Path& iPath) {
  KVXRawCollint list;
  for (int v : iPath) list.Append(v);
  return list;
}
Path V(const KVXRawCollint& iList) { return Path(iList.begin(), iList.end()); }

// Merge changes its first argument and keeps that path's direction, turning the second one round
// where needed: {4, 3} is appended to {1, 2, 3} as 3, 4. Without a common end the first path stays
// as it was.
TEST(KVXPolyVertexPathUtil, Merge) {
  struct Case {
    const char* name;
    Path a, b;
    bool result;
    Path merged;
  } cases[] = {
      {"a's end is b's start", {1, 2, 3}, {3, 4}, true, {1, 2, 3, 4}},
      {"both end alike", {1, 2, 3}, {4, 3}, true, {1, 2, 3, 4}},
      {"both start alike", {1, 2, 3}, {1, 5}, true, {5, 1, 2, 3}},
      {"a's start is b's end", {1, 2, 3}, {6, 5, 1}, true, {6, 5, 1, 2, 3}},
      {"both ends shared closes a loop", {1, 2, 3}, {1, 4, 3}, true, {1, 2, 3, 4, 1}},
      {"a closed stays", {1, 2, 3, 1}, {3, 9}, true, {1, 2, 3, 1}},
      {"no end meets", {1, 2}, {7, 8}, false, {1, 2}},
      {"a empty", {}, {7, 8}, true, {7, 8}},
      {"b empty", {1, 2}, {}, true, {1, 2}},
      {"single vertex a", {1}, {1, 4}, true, {1, 4}},
      {"single vertex b equal to a", {1}, {1}, true, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXRawCollint a = L(c.a);
    EXPECT_EQ(KVXPolyVertexPathUtil::Merge(a, L(c.b)), c.result);
    EXPECT_EQ(V(a), c.merged);
  }
}

// The vertex at a break ends one piece and starts the next. In a closed path the last piece runs
// over the seam: breaks 4 and 2 in {5, 6, 7, 8, 5} give positions 2 to 4, then 8, 5, 6 with the
// closing 5 written once.
TEST(KVXPolyVertexPathUtil, BreakOpenAndClosedPaths) {
  struct Case {
    const char* name;
    Path path;
    KVXRawCollint breaks;
    std::vector<Path> pieces;
  } cases[] = {
      {"open", {5, 6, 7, 8, 9}, {3}, {{5, 6, 7}, {7, 8, 9}}},
      {"closed", {5, 6, 7, 8, 5}, {4, 2}, {{6, 7, 8}, {8, 5, 6}}},
      {"open without break", {5, 6, 7}, {}, {{5, 6, 7}}},
      {"closed without break", {5, 6, 7, 5}, {}, {}},
      {"break past the end skipped", {5, 6, 7}, {2, 8}, {{5, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXRawCollint path = L(c.path);
    KVXListPtrKVXListOfInt pieces;
    EXPECT_TRUE(KVXPolyVertexPathUtil::BreakVertexPath(path, c.breaks, pieces));
    std::vector<Path> got;
    for (void* piece : pieces) got.push_back(V(*static_cast<KVXListOfInt*>(piece)));
    EXPECT_EQ(got, c.pieces);
    // The pieces are allocated by the call and belong to the caller, who has to free them.
    KVXPolyUtil::ReleaseKVXListOfInt(pieces);
  }
  KVXRawCollint empty;
  KVXListPtrKVXListOfInt pieces;
  EXPECT_FALSE(KVXPolyVertexPathUtil::BreakVertexPath(empty, KVXRawCollint{1}, pieces));
}

TEST(KVXPolyVertexPathUtil, SubPathsAndOverlaps) {
  KVXRawCollint path = L({4, 5, 6, 7});
  KVXRawCollint sub = L({9});
  EXPECT_FALSE(KVXPolyVertexPathUtil::GetSubVertexPath(2, 1, path, sub));
  // A refused range leaves the output untouched.
  EXPECT_EQ(V(sub), Path{9});
  EXPECT_FALSE(KVXPolyVertexPathUtil::GetSubVertexPath(3, 5, path, sub));
  ASSERT_TRUE(KVXPolyVertexPathUtil::GetSubVertexPath(2, 3, path, sub));
  EXPECT_EQ(V(sub), (Path{5, 6}));

  int s1 = 0, e1 = 0, s2 = 0, e2 = 0;
  ASSERT_TRUE(KVXPolyVertexPathUtil::GetOverlap(L({1, 2}), L({3, 2}), s1, e1, s2, e2));
  // Both paths end in vertex 2, at position 2 of each.
  EXPECT_EQ((Path{s1, e1, s2, e2}), (Path{2, 2, 2, 2}));
  EXPECT_FALSE(KVXPolyVertexPathUtil::GetOverlap(L({1, 2}), L({2, 3}), s1, e1, s2, e2));
  ASSERT_TRUE(KVXPolyVertexPathUtil::GetDoubleOverlap(L({1, 2, 3}), L({1, 4, 3}), s1, e1, s2, e2));
  EXPECT_EQ((Path{s1, e1, s2, e2}), (Path{1, 3, 1, 3}));
  EXPECT_FALSE(KVXPolyVertexPathUtil::GetDoubleOverlap(L({1, 2}), L({1}), s1, e1, s2, e2));
  EXPECT_TRUE(KVXPolyVertexPathUtil::GetDoubleOverlap(L({1}), L({1}), s1, e1, s2, e2));
  EXPECT_FALSE(KVXPolyVertexPathUtil::GetDoubleOverlap(L({}), L({1}), s1, e1, s2, e2));
}

TEST(KVXPolyVertexPathUtil, HashMatchesTheCurveHash) {
  KVXPolyMCurve curve = mcrvtest::MakeCurve({mcrvtest::P(3), mcrvtest::P(8), mcrvtest::P(2)});
  EXPECT_EQ(KVXPolyVertexPathUtil::Hash(L({3, 8, 2})), KVXPolyMCurveUtil::Hash(&curve));
  // The same vertices in reverse order must give another hash, so direction matters.
  EXPECT_NE(KVXPolyVertexPathUtil::Hash(L({3, 8, 2})), KVXPolyVertexPathUtil::Hash(L({2, 8, 3})));
  EXPECT_EQ(KVXPolyVertexPathUtil::Hash(KVXRawCollint()), 0u);
}

}  // namespace
