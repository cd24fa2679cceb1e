/*
 * Checks the element list kept by a patch, and two managers that number patches from 1 over a
 * shared structure. With a partition an element belongs to one patch at a time, so adding it
 * elsewhere moves it; with a cover it can belong to several. AddPatch takes ownership of a patch
 * it accepts, and RemovePatch leaves a null slot, so the other indices stay valid until Initialize
 * restarts the numbering. A patch's own list and the shared structure are separate records, and
 * the tests show where they differ.
 */
#include "KVXPolyPatchManagers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::vector<int> Elements(const KVXPolyElementsPatch& p) {
  std::vector<int> out;
  KVXIPolyIntIterator* raw = nullptr;
  // The iterator comes back as a raw pointer that the caller must delete, hence the unique_ptr.
  EXPECT_EQ(p.GetElementsIterator(raw), KVX_S_OK);
  std::unique_ptr<KVXIPolyIntIterator> it(raw);
  for (it->Begin(); !it->End(); ++*it) out.push_back(it->Get());
  return out;
}

TEST(KVXPolyElementsPatch, RemoveTakesFirstOccurrenceAndNodeIsReused) {
  KVXPolyElementsPatch p;
  for (int e : {5, 7, 5}) ASSERT_EQ(p.AddElement(e), KVX_S_OK);
  // From 5, 7, 5 the first 5 goes, and the later one keeps its place after 7.
  ASSERT_EQ(p.RemoveElement(5), KVX_S_OK);
  EXPECT_EQ(Elements(p), (std::vector<int>{7, 5}));
  EXPECT_EQ(p.GetNbElements(), 2);
  EXPECT_EQ(p.RemoveElement(42), KVX_S_OK);  // absent: no change
  EXPECT_EQ(Elements(p), (std::vector<int>{7, 5}));
  ASSERT_EQ(p.AddElement(9), KVX_S_OK);
  EXPECT_EQ(Elements(p), (std::vector<int>{7, 5, 9}));
  // Removing both ends and the middle keeps the links whole.
  for (int e : {9, 7}) ASSERT_EQ(p.RemoveElement(e), KVX_S_OK);
  EXPECT_EQ(Elements(p), (std::vector<int>{5}));
  ASSERT_EQ(p.RemoveElement(5), KVX_S_OK);
  EXPECT_TRUE(Elements(p).empty());
  for (int e : {1, 2, 3}) ASSERT_EQ(p.AddElement(e), KVX_S_OK);
  EXPECT_EQ(Elements(p), (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(p.RemoveAllElements(), KVX_S_OK);
  EXPECT_EQ(p.GetNbElements(), 0);
  EXPECT_TRUE(Elements(p).empty());
}

TEST(KVXPolyPatchRecords, StartAtZero) {
  KVXPolyFacetsPatch f;
  EXPECT_EQ(f._normal[0], 0.0);
  EXPECT_EQ(f._deviation, 0.0);
  EXPECT_EQ(f._frontIndex, 0);
  KVXPolyVerticesFront v;
  EXPECT_EQ(v._seedTriangle, 0);
  KVXPolyQueuePatch q;
  EXPECT_TRUE(q.IsQueue());
  EXPECT_EQ(q.GetIndex(), 0);
}

TEST(KVXPolyPartitionManager, PatchesFollowThePartition) {
  KVXPolyIntegerSetPartition partition;
  KVXPolyPartitionManager m(&partition);
  int a = 0, b = 0;
  ASSERT_EQ(m.AddPatch(new KVXPolyFacetsPatch, a), KVX_S_OK);
  ASSERT_EQ(m.AddPatch(new KVXPolyFacetsPatch, b), KVX_S_OK);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(m.AddPatch(nullptr, a), KVX_E_FAIL);
  EXPECT_EQ(m.GetNbPatchs(), 2);
  ASSERT_EQ(m.AddElementToPatch(10, 1), KVX_S_OK);
  ASSERT_EQ(m.AddElementToPatch(11, 1), KVX_S_OK);
  // The partition now gives 11 to patch 2, but patch 1's own list keeps it, which is why that list
  // still counts two elements (10 and 11) further down.
  ASSERT_EQ(m.AddElementToPatch(11, 2), KVX_S_OK);  // moves in the partition
  int p = -1;
  ASSERT_EQ(m.GetElementPatch(11, p), KVX_S_OK);
  EXPECT_EQ(p, 2);
  // An element in no patch is not an error: the call succeeds and answers 0.
  ASSERT_EQ(m.GetElementPatch(99, p), KVX_S_OK);
  EXPECT_EQ(p, 0);
  EXPECT_FALSE(m.IsElementAvailable(10));
  EXPECT_TRUE(m.IsElementAvailable(12));
  EXPECT_TRUE(m.IsPatchRegistred(1));
  EXPECT_EQ(m.AddElementToPatch(1, 0), KVX_E_FAIL);
  EXPECT_EQ(m.AddElementToPatch(1, 3), KVX_E_FAIL);

  ASSERT_EQ(m.ConnectPatchs(1, 2), KVX_S_OK);
  EXPECT_TRUE(m.PatchsConnected(1, 2));
  EXPECT_TRUE(m.PatchsConnected(2, 1));
  KVXRawCollint n;
  ASSERT_EQ(m.GetPatchNeighbors(1, n), KVX_S_OK);
  ASSERT_EQ(n.Size(), 1);
  EXPECT_EQ(n[1], 2);

  // Unregistering frees the patch's elements in the partition and cuts the links to its
  // neighbours, yet the patch object stays in its slot. RemovePatch below empties the slot as
  // well.
  ASSERT_EQ(m.UnregisterPatch(1), KVX_S_OK);
  EXPECT_FALSE(m.PatchsConnected(1, 2));
  EXPECT_TRUE(m.IsElementAvailable(10));
  KVXPolyElementsPatch* patch = nullptr;
  ASSERT_EQ(m.GetPatch(1, patch), KVX_S_OK);
  ASSERT_NE(patch, nullptr);
  EXPECT_EQ(patch->GetNbElements(), 2);  // its own list stays

  ASSERT_EQ(m.RemovePatch(2), KVX_S_OK);
  ASSERT_EQ(m.GetPatch(2, patch), KVX_S_OK);
  EXPECT_EQ(patch, nullptr);
  EXPECT_EQ(m.AddElementToPatch(11, 2), KVX_S_OK);  // null slot: nothing done
  EXPECT_TRUE(m.IsElementAvailable(11));
  EXPECT_EQ(m.RemovePatch(2), KVX_S_OK);
  // Index 2 is an emptied slot and succeeds with null; index 3 has not been given out yet and
  // fails.
  EXPECT_EQ(m.GetPatch(3, patch), KVX_E_FAIL);

  // A new patch never takes a removed one's index.
  int c = 0;
  ASSERT_EQ(m.AddPatch(new KVXPolyElementsPatch, c), KVX_S_OK);
  EXPECT_EQ(c, 3);

  ASSERT_EQ(m.Initialize(), KVX_S_OK);
  EXPECT_EQ(m.GetNbPatchs(), 0);
  ASSERT_EQ(m.AddPatch(new KVXPolyElementsPatch, c), KVX_S_OK);
  EXPECT_EQ(c, 1);
}

TEST(KVXPolyPartitionManager, RegisteredMeansFirstElementNotZero) {
  KVXPolyIntegerSetPartition partition;
  KVXPolyPartitionManager m(&partition);
  int a = 0;
  ASSERT_EQ(m.AddPatch(new KVXPolyElementsPatch, a), KVX_S_OK);
  EXPECT_FALSE(m.IsPatchRegistred(a));  // empty
  ASSERT_EQ(m.AddElementToPatch(0, a), KVX_S_OK);
  EXPECT_FALSE(m.IsPatchRegistred(a));  // first element is 0
  // The patch must be emptied before 4 goes in, because the first element decides: a list of 0, 4
  // would still not count as registered.
  ASSERT_EQ(m.EmptyPatch(a), KVX_S_OK);
  ASSERT_EQ(m.AddElementToPatch(4, a), KVX_S_OK);
  EXPECT_TRUE(m.IsPatchRegistred(a));
  EXPECT_FALSE(m.IsPatchRegistred(9));
}

TEST(KVXPolyPartitionManager, WithoutPartition) {
  KVXPolyPartitionManager m(nullptr);
  int p = 0;
  // The unique_ptr can keep ownership because AddPatch refuses the patch; a manager that accepted
  // it would own it too, and it would be deleted twice.
  std::unique_ptr<KVXPolyElementsPatch> refused(new KVXPolyElementsPatch);
  EXPECT_EQ(m.AddPatch(refused.get(), p), KVX_E_FAIL);
  for (int e : {0, 1, 1000}) EXPECT_TRUE(m.IsElementAvailable(e));
  EXPECT_EQ(m.GetElementPatch(1, p), KVX_E_FAIL);
  EXPECT_EQ(m.UnregisterPatch(1), KVX_E_FAIL);
}

TEST(KVXPolyCoverManager, ElementsInManyPatches) {
  KVXPolyIntegerSetCover cover;
  KVXPolyCoverManager m(&cover);
  int a = 0, b = 0;
  ASSERT_EQ(m.AddPatch(new KVXPolyVerticesFront, a), KVX_S_OK);
  ASSERT_EQ(m.AddPatch(new KVXPolyVerticesFront, b), KVX_S_OK);
  ASSERT_EQ(m.AddElementToPatch(3, a), KVX_S_OK);
  ASSERT_EQ(m.AddElementToPatch(3, b), KVX_S_OK);
  KVXRawCollint list;
  ASSERT_EQ(m.GetElementPatchs(3, list), KVX_S_OK);
  EXPECT_EQ(list.Size(), 2);
  EXPECT_TRUE(m.IsElementInPatch(3, a));
  EXPECT_TRUE(m.IsElementInPatch(3, b));
  EXPECT_FALSE(m.IsElementAvailable(3));
  EXPECT_TRUE(m.IsElementAvailable(4));
  ASSERT_EQ(m.RemoveElementFromPatch(3, a), KVX_S_OK);
  EXPECT_FALSE(m.IsElementInPatch(3, a));
  EXPECT_TRUE(m.IsElementInPatch(3, b));
  ASSERT_EQ(m.RemovePatch(b), KVX_S_OK);
  EXPECT_TRUE(m.IsElementAvailable(3));
  // A non-null dummy address, never dereferenced, proves that GetPatch itself writes null for the
  // removed slot.
  KVXPolyElementsPatch* patch = reinterpret_cast<KVXPolyElementsPatch*>(1);
  ASSERT_EQ(m.GetPatch(b, patch), KVX_S_OK);
  EXPECT_EQ(patch, nullptr);
  EXPECT_EQ(m.AddElementToPatch(3, b), KVX_S_OK);
  EXPECT_TRUE(m.IsElementAvailable(3));
  ASSERT_EQ(m.GetElementPatchs(3, list), KVX_S_OK);
  // The list held a and b from the earlier call, so size 0 shows that GetElementPatchs replaces
  // its content and does not append.
  EXPECT_EQ(list.Size(), 0);
  ASSERT_EQ(m.Initialize(), KVX_S_OK);
  EXPECT_EQ(m.GetNbPatchs(), 0);
}

TEST(KVXPolyCoverManager, WithoutCover) {
  KVXPolyCoverManager m(nullptr);
  int p = 0;
  KVXPolyElementsPatch* patch = new KVXPolyElementsPatch;
  EXPECT_EQ(m.AddPatch(patch, p), KVX_E_FAIL);
  delete patch;  // refused: still the caller's
  // Without a cover the element is not available, the opposite of the partition manager, which
  // answers true when it has no partition.
  EXPECT_FALSE(m.IsElementAvailable(1));
  EXPECT_FALSE(m.IsElementInPatch(1, 1));
}

}  // namespace
