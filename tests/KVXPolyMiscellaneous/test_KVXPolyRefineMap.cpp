/*
 * Tracks what each refined triangle has become after a series of splits. UpdateTriangle either
 * replaces a triangle that is already a child, in place within its ancestor's list, or starts a
 * new refined triangle. A second table leads from each current child to that ancestor, so the
 * lists stay one level deep however often pieces are split again. The tests also merge, copy,
 * print and clear maps; the small helpers turn the query results into vectors for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KVXPolyRefineMap.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestSelfAssign.h"

namespace {

std::vector<int> ToVector(const KVXRawCollint& iList) { return {iList.begin(), iList.end()}; }

// Returns {-1} for a triangle that was never refined, which differs from the empty vector of a
// refined triangle whose children have all been removed. The list is prefilled so that a query
// that appends without clearing is noticed.
std::vector<int> Children(const KVXPolyRefineMap& iMap, int iTriangle) {
  KVXRawCollint children{-1};
  if (!iMap.GetChildren(iTriangle, children)) return {-1};
  return ToVector(children);
}

// The 99 must disappear: the query replaces the list's content.
std::vector<int> Refined(const KVXPolyRefineMap& iMap) {
  KVXRawCollint list{99};
  iMap.GetRefinedTriangles(list);
  return ToVector(list);
}

std::vector<int> NewTriangles(const KVXPolyRefineMap& iMap) {
  KVXRawCollint list{99};
  iMap.GetNewTriangles(list);
  return ToVector(list);
}

TEST(KVXPolyRefineMap, LaterSplitsReplaceTheirChildInPlace) {
  KVXPolyRefineMap map;
  map.UpdateTriangle(7, KVXRawCollint{20, 21});
  EXPECT_EQ(Children(map, 7), (std::vector<int>{20, 21}));
  // 20 is a child of 7, so its pieces take its place in front of 21 and 20 does not become a
  // refined triangle.
  map.UpdateTriangle(20, KVXRawCollint{30, 31});
  EXPECT_EQ(Children(map, 7), (std::vector<int>{30, 31, 21}));
  EXPECT_EQ(Refined(map), std::vector<int>{7});
  EXPECT_EQ(NewTriangles(map), (std::vector<int>{30, 31, 21}));
  // 30 now leads back to 7 as well.
  map.UpdateTriangle(30, 40);
  EXPECT_EQ(Children(map, 7), (std::vector<int>{40, 31, 21}));
  // Once split, 20 is neither a child nor a refined triangle, so it has no entry of its own.
  EXPECT_EQ(Children(map, 20), std::vector<int>{-1});
}

TEST(KVXPolyRefineMap, SecondSplitOfARefinedTriangleIsIgnored) {
  KVXPolyRefineMap map;
  map.UpdateTriangle(7, KVXRawCollint{20, 21});
  // 7 is refined already and is not among its own children, so there is no place for the new
  // pieces. Compare the case further down where a triangle keeps its own number.
  map.UpdateTriangle(7, KVXRawCollint{50, 51});
  EXPECT_EQ(Children(map, 7), (std::vector<int>{20, 21}));
  EXPECT_EQ(Refined(map), std::vector<int>{7});
}

TEST(KVXPolyRefineMap, EmptyListRemovesTheChild) {
  KVXPolyRefineMap map;
  map.UpdateTriangle(7, KVXRawCollint{20, 21});
  // In the single-number form, 0 means that nothing replaces the triangle; it is not stored as a
  // child.
  map.UpdateTriangle(20, 0);
  EXPECT_EQ(Children(map, 7), std::vector<int>{21});
  // 20 is no child any more: a new split of it starts a refined triangle.
  map.UpdateTriangle(20, 60);
  EXPECT_EQ(Refined(map), (std::vector<int>{7, 20}));
  EXPECT_EQ(Children(map, 20), std::vector<int>{60});
  map.UpdateTriangle(21, KVXRawCollint{});
  // 7 remains a refined triangle with no children left, hence an empty vector and not {-1}.
  EXPECT_EQ(Children(map, 7), std::vector<int>{});
}

TEST(KVXPolyRefineMap, NeverSplitTriangleHasNoChildren) {
  KVXPolyRefineMap map;
  KVXRawCollint untouched{5, 6};
  // When the answer is false the list is not even cleared, so the caller has to test the return
  // value before reading it.
  EXPECT_FALSE(map.GetChildren(3, untouched));
  EXPECT_EQ(ToVector(untouched), (std::vector<int>{5, 6}));
  map.UpdateTriangle(7, 8);
  EXPECT_FALSE(map.GetChildren(8, untouched));  // a child is not a refined triangle
}

// Splits whose first piece keeps the split triangle's number, the way the
// mesh's bar split reports them.
TEST(KVXPolyRefineMap, SplitsThatKeepTheTriangleNumber) {
  KVXPolyRefineMap map;
  map.UpdateTriangle(7, KVXRawCollint{20, 21});
  // 20 is both the triangle replaced and its own first piece, so its link to 7 has to survive the
  // replacement for the next split to find it.
  map.UpdateTriangle(20, KVXRawCollint{20, 22});
  EXPECT_EQ(Children(map, 7), (std::vector<int>{20, 22, 21}));
  // 20 is still a child of 7: its next split lands under 7, not as a refined
  // triangle of its own.
  map.UpdateTriangle(20, KVXRawCollint{30, 31});
  EXPECT_EQ(Children(map, 7), (std::vector<int>{30, 31, 22, 21}));
  EXPECT_EQ(Refined(map), std::vector<int>{7});

  // A triangle of the original mesh split again and again under its own number.
  KVXPolyRefineMap own;
  own.UpdateTriangle(5, KVXRawCollint{5, 8});
  // 5 is refined and also its own child. The child role wins, so {5, 8} becomes {5, 9, 8} and the
  // split is not ignored as a second one.
  own.UpdateTriangle(5, KVXRawCollint{5, 9});
  EXPECT_EQ(Children(own, 5), (std::vector<int>{5, 9, 8}));
  // The list goes from {5, 9, 8} to {5, 40, 41, 8}, and the next split replaces the leading 5 with
  // 50 and 51.
  own.UpdateTriangle(9, KVXRawCollint{40, 41});
  own.UpdateTriangle(5, KVXRawCollint{50, 51});
  EXPECT_EQ(Children(own, 5), (std::vector<int>{50, 51, 40, 41, 8}));
  EXPECT_EQ(Refined(own), std::vector<int>{5});
  kvxtest::CaptureOutput capture;
  own.Print();
  // After the last split 5 is no longer a child, so its parent line must be gone. The pattern
  // cannot match the line of children, which starts with 50.
  EXPECT_EQ(capture.Text().find("\n5\t5\n"), std::string::npos) << capture.Text();
}

TEST(KVXPolyRefineMap, PrintListsMapsThenParents) {
  KVXPolyRefineMap map;
  map.UpdateTriangle(7, KVXRawCollint{20, 21});
  map.UpdateTriangle(21, 0);
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given ? "given stream" : "default stream");
    // Created within the loop so that each form of Print is compared with its own output.
    kvxtest::CaptureOutput capture;
    if (given)
      map.Print(KVXGMQOutput::GetOut());
    else
      map.Print();
    // Removing 21 took it out of both tables. Each child in the first table is followed by a
    // space, even the last.
    EXPECT_EQ(capture.Text(), "***** maps *****\n7\t20 \n***** parents *****\n20\t7\n");
  }
}

TEST(KVXPolyRefineMap, CopiesMergesAndClear) {
  KVXPolyRefineMap map;
  map.UpdateTriangle(7, KVXRawCollint{20, 21});
  map.UpdateTriangle(8, KVXRawCollint{22, 23});
  map.UpdateTriangle(20, KVXRawCollint{30, 31});
  const KVXPolyRefineMap copy(map);
  EXPECT_EQ(Refined(copy), (std::vector<int>{7, 8}));
  EXPECT_EQ(Children(copy, 7), (std::vector<int>{30, 31, 21}));
  EXPECT_EQ(Children(copy, 8), (std::vector<int>{22, 23}));

  // A second operator's map merged in: its refined triangle 21 is a child here.
  KVXPolyRefineMap later;
  later.UpdateTriangle(21, KVXRawCollint{40, 41});
  later.UpdateTriangle(9, 42);
  // Each refined triangle of the other map is applied like a split: 21 is a child of 7 here, so 40
  // and 41 take its place, while 9 is unknown and becomes a refined triangle.
  map.Update(later);
  EXPECT_EQ(Children(map, 7), (std::vector<int>{30, 31, 40, 41}));
  EXPECT_EQ(Refined(map), (std::vector<int>{7, 8, 9}));

  KVXPolyRefineMap assigned;
  // An earlier entry that the assignment must discard.
  assigned.UpdateTriangle(1, 2);
  assigned = copy;
  EXPECT_EQ(Refined(assigned), (std::vector<int>{7, 8}));
  kvxtest::AssignToItself(assigned);
  EXPECT_EQ(Children(assigned, 7), (std::vector<int>{30, 31, 21}));

  KVXRawCollint refined;
  KVXListOfInt* children = nullptr;
  // Allocates an array with one list per refined triangle, in the same order as refined but
  // indexed from 0. The caller frees it with delete[].
  map.GetTriangles(refined, children);
  ASSERT_EQ(refined.Size(), 3);
  ASSERT_NE(children, nullptr);
  EXPECT_EQ(ToVector(children[0]), (std::vector<int>{30, 31, 40, 41}));
  EXPECT_EQ(ToVector(children[1]), (std::vector<int>{22, 23}));
  EXPECT_EQ(ToVector(children[2]), std::vector<int>{42});
  delete[] children;

  map.Clear();
  // The pointer still holds the freed address at this point, so the null seen below was written by
  // the call.
  map.GetTriangles(refined, children);
  EXPECT_EQ(refined.Size(), 0);
  EXPECT_EQ(children, nullptr);
  EXPECT_EQ(NewTriangles(map), std::vector<int>{});
  map.UpdateTriangle(20, 1);  // nothing is remembered of the old parents
  EXPECT_EQ(Refined(map), std::vector<int>{20});
}

}  // namespace
