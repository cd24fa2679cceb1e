/*
 * Checks that the curve set, the vertex-path set and the curve-keyed map agree on when two keys
 * are equal, and how each holds what it is given. Small helpers turn vertex sequences into curves
 * or integer lists, and a table of key pairs sends the same question through the containers. The
 * later tests cover nulls, growth, walks, copying and removal. The containers keep the pointers
 * passed to them, so each test keeps its curves and lists alive and at fixed addresses while a
 * container refers to them. The library's lists are read from index 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "KVXHTableOfKVXPolyMCurve.h"
#include "KVXHTableOfVertexPath.h"
#include "KVXListOfInt.h"
#include "KVXMapOfKVXPolyMCurve.h"
#include "KVXPolyMCurveUtil.h"
#include "KVXPolyUtil.h"
#include "KVXPolyVertexPathUtil.h"
#include "KVXTestMeshes.h"
#include "MCrvTestHelpers.h"
#include "KVXTestSelfAssign.h"

namespace {

using mcrvtest::MakeCurve;
using mcrvtest::P;
using Path = std::vector<int>;

// Positions come from P, not from the mesh: path 1 2 3 with a shift of 0.5 lies at x = 1.5, 2.5,
// 3.5 while its locations stay vertices 1, 2, 3. The shift therefore changes position alone.
KVXPolyMCurve VertexCurve(const Path& iPath, KVXIPolyMesh* iMesh = nullptr, double iShift = 0.0) {
  std::vector<KVXPolyMPoint> points;
  for (int v : iPath) points.push_back(P(v, iShift));
  return MakeCurve(points, iMesh);
}

// Repeats are appended too, since a loop such as 1 2 3 1 needs its closing vertex to differ from
// the open path 1 2 3.
KVXRawCollint L(const Path& iPath) {
  KVXRawCollint list;
  for (int v : iPath) list.Append(v);
  return list;
}

// The position depends on the index sum only: bars (1, 4), (4, 1) and (2, 3) all lie at x = 2.5,
// so a comparison of them turns on the location alone.
KVXPolyMPoint OnBar(int iA, int iB) {
  KVXPolyMPoint p;
  p.SetBar(iA, iB);
  p.SetPosition(KVXMathPoint(0.5 * (iA + iB), 0, 0));
  return p;
}

// Triangle t lies at x = t, exactly where P(t) puts vertex t, so the two differ only in the kind
// of location.
KVXPolyMPoint InTriangle(int iT) {
  KVXPolyMPoint p;
  p.SetTriangle(iT);
  p.SetPosition(KVXMathPoint(iT, 0, 0));
  return p;
}

// Which pairs of curves are one key. Each case is checked against the curve
// set, the map, and (for vertex curves on one mesh) the vertex-path set, so
// the three agree on what "the same" means.
struct KeyCase {
  const char* name;
  KVXPolyMCurve a, b;
  bool same;
  // False where the pair differs in position or mesh, which a plain list of vertices cannot
  // express, or where a point lies off the vertices. When true, the path set must give the same
  // answer as the curve set.
  bool alsoAsPaths;
};

// The two meshes must be different objects, or the "other mesh" pair would be the same key.
std::vector<KeyCase> KeyCases(KVXIPolyMesh* iMesh1, KVXIPolyMesh* iMesh2) {
  std::vector<KeyCase> cases;
  cases.push_back({"copy", VertexCurve({1, 2, 3}, iMesh1), VertexCurve({1, 2, 3}, iMesh1), true, true});
  // Equal pairs must also hash alike, so a displacement of 1e-4 must not change the hash either.
  cases.push_back(
      {"positions within tolerance", VertexCurve({1, 2, 3}, iMesh1), VertexCurve({1, 2, 3}, iMesh1, 1e-4), true, false});
  cases.push_back(
      {"positions beyond tolerance", VertexCurve({1, 2, 3}, iMesh1), VertexCurve({1, 2, 3}, iMesh1, 0.5), false, false});
  // Both meshes come from the same grid call, so it is the identity of the mesh that separates
  // these curves, not its content.
  cases.push_back({"other mesh", VertexCurve({1, 2, 3}, iMesh1), VertexCurve({1, 2, 3}, iMesh2), false, false});
  cases.push_back({"reversed", VertexCurve({1, 2, 3}, iMesh1), VertexCurve({3, 2, 1}, iMesh1), false, true});
  cases.push_back({"palindrome reversed", VertexCurve({1, 2, 1}, iMesh1), VertexCurve({1, 2, 1}, iMesh1), true, true});
  cases.push_back({"loop reversed", VertexCurve({1, 2, 3, 1}, iMesh1), VertexCurve({1, 3, 2, 1}, iMesh1), false, true});
  // The same cycle entered at vertex 2 is another key: the starting point counts, as the direction
  // does in the pair before.
  cases.push_back({"loop shifted", VertexCurve({1, 2, 3, 1}, iMesh1), VertexCurve({2, 3, 1, 2}, iMesh1), false, true});
  cases.push_back({"prefix", VertexCurve({1, 2, 3}, iMesh1), VertexCurve({1, 2}, iMesh1), false, true});
  cases.push_back({"empty and empty", VertexCurve({}, iMesh1), VertexCurve({}, iMesh1), true, true});
  cases.push_back({"empty and one point", VertexCurve({}, iMesh1), VertexCurve({7}, iMesh1), false, true});
  // Same location keys, hence the same hash, but different locations.
  cases.push_back({"bars of equal index sum", MakeCurve({P(1), OnBar(1, 4)}, iMesh1),
                   MakeCurve({P(1), OnBar(2, 3)}, iMesh1), false, false});
  // The order of a bar's ends is not part of the key, and the midpoint is the same for both.
  cases.push_back({"bar ends swapped", MakeCurve({P(1), OnBar(1, 4)}, iMesh1),
                   MakeCurve({P(1), OnBar(4, 1)}, iMesh1), true, false});
  cases.push_back({"triangle and vertex of one index", MakeCurve({P(1), InTriangle(3)}, iMesh1),
                   MakeCurve({P(1), P(3)}, iMesh1), false, false});
  return cases;
}

// Each test gets a fresh fixture, whose meshes outlive the curves and containers local to the test
// body.
class KVXHTablesOfCurves : public ::testing::Test {
 protected:
  kvxtest::MeshPtr mesh1 = kvxtest::Grid(3);
  kvxtest::MeshPtr mesh2 = kvxtest::Grid(3);
};

// Runs each pair through insert, look-up, refused or accepted second insert, and removal. For an
// equal pair, removing through b empties the set; for a different pair it takes out b alone and a
// stays.
TEST_F(KVXHTablesOfCurves, EqualKeysAreStoredOnce) {
  for (KeyCase& c : KeyCases(mesh1.get(), mesh2.get())) {
    SCOPED_TRACE(c.name);
    if (c.same) {
      // Checked in one direction only: equal keys must share a hash to be found, but different
      // keys may collide, as the two bars do.
      EXPECT_EQ(KVXPolyMCurveUtil::Hash(&c.a), KVXPolyMCurveUtil::Hash(&c.b));
    }

    KVXHTableOfKVXPolyMCurve curves;
    EXPECT_EQ(curves.Insert(&c.a), 1);
    EXPECT_EQ(curves.Locate(&c.b), c.same ? 1 : 0);
    EXPECT_EQ(curves.Insert(&c.b), c.same ? 0 : 1);
    EXPECT_EQ(curves.Size(), c.same ? 1 : 2);
    KVXListPtrKVXPolyMCurve stored;
    curves.GetMeshCurves(stored);
    ASSERT_EQ(stored.Size(), c.same ? 1 : 2);
    EXPECT_NE(stored.Locate(&c.a), 0) << "the first of equal curves stays stored";
    // Removing through b takes out a's entry when they are one key.
    EXPECT_EQ(curves.Remove(&c.b), 1);
    EXPECT_EQ(curves.Locate(&c.a), c.same ? 0 : 1);
    EXPECT_EQ(curves.Remove(&c.b), 0);

    KVXMapOfKVXPolyMCurve map;
    // The addresses of these integers serve as the map's values; what they contain is not read.
    int first = 1, second = 2;
    EXPECT_TRUE(map.Insert(&c.a, &first));
    EXPECT_EQ(map.Insert(&c.b, &second), !c.same);
    void* value = nullptr;
    EXPECT_TRUE(map.Locate(&c.b, value));
    EXPECT_EQ(value, c.same ? &first : &second) << "a refused insertion keeps the first value";
    EXPECT_EQ(map.GetNumItems(), c.same ? 1 : 2);

    if (c.alsoAsPaths) {
      KVXRawCollint a, b;
      c.a.GetVertexPath(a);
      c.b.GetVertexPath(b);
      EXPECT_EQ(KVXPolyVertexPathUtil::Hash(a), KVXPolyMCurveUtil::Hash(&c.a)) << "a path hashes as its curve";
      KVXHTableOfVertexPath paths;
      EXPECT_EQ(paths.Insert(&a), 1);
      EXPECT_EQ(paths.Locate(&b), c.same ? 1 : 0);
      EXPECT_EQ(paths.Insert(&b), c.same ? 0 : 1);
      EXPECT_EQ(paths.Remove(&b), 1);
      EXPECT_EQ(paths.Locate(&a), c.same ? 0 : 1);
    }
  }
}

// The sets answer 0 to a null, the same as for a duplicate, so the size is checked too. The map
// differs: it takes null as a key.
TEST_F(KVXHTablesOfCurves, NullElementsAreRefused) {
  KVXHTableOfKVXPolyMCurve curves;
  EXPECT_EQ(curves.Insert(nullptr), 0);
  EXPECT_EQ(curves.Locate(nullptr), 0);
  EXPECT_EQ(curves.Remove(nullptr), 0);
  EXPECT_EQ(curves.Size(), 0);
  KVXHTableOfVertexPath paths;
  EXPECT_EQ(paths.Insert(nullptr), 0);
  EXPECT_EQ(paths.Locate(nullptr), 0);
  EXPECT_EQ(paths.Remove(nullptr), 0);
  EXPECT_EQ(paths.Size(), 0);
}

// A null key in the map is a key of its own: it must neither crash the
// comparison nor match a curve.
TEST_F(KVXHTablesOfCurves, MapNullKeyIsOnlyEqualToNull) {
  KVXPolyMCurve empty = VertexCurve({}, mesh1.get());
  KVXMapOfKVXPolyMCurve map;
  int x = 0, y = 0;
  EXPECT_TRUE(map.Insert(nullptr, &x));
  EXPECT_FALSE(map.Locate(&empty)) << "the empty curve hashes to 0 like null";
  EXPECT_TRUE(map.Insert(&empty, &y));
  // A second null is a duplicate, so &y is turned away and the removal below still yields &x.
  EXPECT_FALSE(map.Insert(nullptr, &y));
  void* value = nullptr;
  EXPECT_TRUE(map.Remove(nullptr, value));
  EXPECT_EQ(value, &x);
  EXPECT_TRUE(map.Locate(&empty, value));
  EXPECT_EQ(value, &y);
}

// Many paths, a third of them repeated under other pointers: every distinct
// path is stored once and every walk meets each stored element once.
TEST_F(KVXHTablesOfCurves, WalksMeetEachElementOnce) {
  const int n = 3000;
  std::vector<std::unique_ptr<KVXListOfInt>> lists;
  std::vector<KVXPolyMCurve> curveStore;
  // The set and the map keep addresses of elements in this vector; without the reservation a
  // reallocation would leave them dangling. The lists are allocated one by one, so their addresses
  // hold anyway.
  curveStore.reserve(n);
  KVXHTableOfVertexPath paths(16);  // small hint: the table has to grow
  KVXHTableOfKVXPolyMCurve curves(16);
  KVXMapOfKVXPolyMCurve map(16);
  int distinct = 0;
  for (int i = 0; i < n; ++i) {
    // For i = 4 and i = 5, k is 4 and both paths are 5 6 7 5. Different k give different first
    // vertices, hence different paths.
    const int k = i % 3 == 2 ? i - 1 : i;  // every third repeats the one before
    const Path p{k + 1, k + 2, k + 3, k % 7 + 1};
    lists.push_back(std::make_unique<KVXListOfInt>(L(p)));
    curveStore.push_back(VertexCurve(p, mesh1.get()));
    // The path set's answer is the yardstick: the curve set and the map must accept or refuse the
    // same items.
    const bool added = paths.Insert(lists.back().get()) != 0;
    EXPECT_EQ(curves.Insert(&curveStore.back()) != 0, added);
    EXPECT_EQ(map.Insert(&curveStore.back(), lists.back().get()), added);
    distinct += added;
  }
  // 3000 items less 1000 repeats leave 2000.
  ASSERT_EQ(distinct, n - n / 3);
  EXPECT_EQ(paths.Size(), distinct);
  EXPECT_EQ(curves.Size(), distinct);
  EXPECT_EQ(map.GetNumItems(), distinct);

  KVXListPtrKVXListOfInt stored;
  paths.GetVertexPaths(stored);
  ASSERT_EQ(stored.Size(), distinct);
  std::set<void*> seen;
  for (int i = 1; i <= stored.Size(); ++i) EXPECT_TRUE(seen.insert(stored[i]).second);
  // The walk hands back the pointers Insert was given: KVXRawCollint
  // pointers, not the KVXListOfInt objects around them.
  std::set<void*> given;
  // Look-up goes by content, so the refused repeats are found as well and their pointers join the
  // set. That is why the check below asks for inclusion, not equality.
  for (const auto& list : lists)
    if (paths.Locate(list.get())) given.insert(static_cast<KVXRawCollint*>(list.get()));
  EXPECT_TRUE(std::includes(given.begin(), given.end(), seen.begin(), seen.end()));
  std::set<void*> walked;
  // Each increment returns an element and steps on, with null as the end mark. This is unambiguous
  // because the set refuses null elements.
  KVXHashCodeIter it(paths);
  while (void* e = it++) EXPECT_TRUE(walked.insert(e).second);
  EXPECT_EQ(walked, seen);
  EXPECT_EQ(it++, nullptr) << "the walk stays ended";
  it.Reset();
  EXPECT_NE(it++, nullptr);

  KVXListPtrKVXPolyMCurve curveList;
  curves.GetMeshCurves(curveList);
  ASSERT_EQ(curveList.Size(), distinct);
  EXPECT_EQ(curveList.RemoveDuplicates(), 0);

  KVXListPtrKVXPolyMCurve keys;
  KVXRawCollPV values;
  map.GetKeysAndValues(keys, values);
  ASSERT_EQ(keys.Size(), distinct);
  ASSERT_EQ(values.Size(), distinct);
  for (int i = 1; i <= keys.Size(); ++i) {
    KVXRawCollint path;
    keys[i]->GetVertexPath(path);
    // The value went into the map as a KVXListOfInt pointer, so it must be cast back to that type,
    // unlike the path set's pointers.
    const KVXListOfInt& value = *static_cast<KVXListOfInt*>(values[i]);
    EXPECT_EQ(Path(path.begin(), path.end()), Path(value.begin(), value.end())) << "key and value at the same position";
  }

  // Removing through every other list (stored or refused) takes out exactly
  // the paths equal to those lists.
  auto keyOf = [](int i) { return i % 3 == 2 ? i - 1 : i; };
  // A repeated pair such as 4 and 5, or 7 and 8, has exactly one even index, so the loop meets no
  // key twice. It removes 1500 of the 2000 paths. Index 8 was refused on insertion, yet it removes
  // the entry stored through index 7.
  std::set<int> removedKeys;
  for (int i = 0; i < n; i += 2) {
    EXPECT_EQ(paths.Remove(lists[static_cast<std::size_t>(i)].get()) != 0, removedKeys.insert(keyOf(i)).second);
  }
  EXPECT_EQ(paths.Size(), distinct - static_cast<int>(removedKeys.size()));
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(paths.Locate(lists[static_cast<std::size_t>(i)].get()) != 0, removedKeys.count(keyOf(i)) == 0) << i;
  }
  EXPECT_EQ(paths.RemoveAll(), 1);
  EXPECT_EQ(paths.Size(), 0);
  // The list still holds the pointers of the earlier call, so this also checks that it is emptied.
  paths.GetVertexPaths(stored);
  EXPECT_EQ(stored.Size(), 0);
}

TEST_F(KVXHTablesOfCurves, CopiesOfStoredCurvesOutliveTheTable) {
  KVXPolyMCurve a = VertexCurve({1, 2, 3}, mesh1.get());
  KVXPolyMCurve b = VertexCurve({4, 5}, mesh1.get());
  KVXListPtrKVXPolyMCurve copies;
  copies.Append(&a);  // emptied first
  {
    // The inner scope destroys the table before the copies are read, so they cannot depend on it.
    KVXHTableOfKVXPolyMCurve curves;
    curves.Insert(&a);
    curves.Insert(&b);
    EXPECT_EQ(curves.GetMeshCurvesCopy(copies), 1);
  }
  ASSERT_EQ(copies.Size(), 2);
  // Each copy should equal one of the two originals, giving 1 + 1 = 2 without relying on the order
  // of the walk.
  int matched = 0;
  for (int i = 1; i <= copies.Size(); ++i) {
    ASSERT_NE(copies[i], nullptr);
    EXPECT_NE(copies[i], &a);
    EXPECT_NE(copies[i], &b);
    matched += (*copies[i] == a) + (*copies[i] == b);
  }
  EXPECT_EQ(matched, 2);
  // The copies belong to the caller, who has to release them.
  KVXPolyUtil::ReleaseObjects(copies);
}

TEST_F(KVXHTablesOfCurves, CopiesOfStoredPathsAreOwnedByTheCaller) {
  KVXRawCollint a = L({1, 2, 3}), b = L({3, 2, 1});
  KVXListPtrKVXListOfInt copies;
  {
    KVXHTableOfVertexPath paths;
    paths.Insert(&a);
    paths.Insert(&b);
    EXPECT_EQ(paths.GetVertexPathsCopy(copies), 1);
  }
  ASSERT_EQ(copies.Size(), 2);
  // Collected as a set of contents because the order in which the table returns its paths is not
  // relied on.
  std::set<Path> got;
  for (int i = 1; i <= copies.Size(); ++i) {
    ASSERT_NE(copies[i], nullptr);
    EXPECT_NE(copies[i], static_cast<void*>(&a));
    // The copies are KVXListOfInt objects even though the stored originals are plain
    // KVXRawCollint.
    auto* list = static_cast<KVXListOfInt*>(copies[i]);
    got.insert(Path(list->begin(), list->end()));
  }
  EXPECT_EQ(got, (std::set<Path>{{1, 2, 3}, {3, 2, 1}}));
  KVXPolyUtil::ReleaseKVXListOfInt(copies);
}

TEST_F(KVXHTablesOfCurves, CopiedSetsHoldTheSamePointersIndependently) {
  KVXPolyMCurve a = VertexCurve({1, 2}, mesh1.get()), b = VertexCurve({2, 3}, mesh1.get());
  KVXHTableOfKVXPolyMCurve source;
  source.Insert(&a);
  KVXHTableOfKVXPolyMCurve copy(source);
  EXPECT_EQ(copy.Insert(&b), 1);
  EXPECT_EQ(copy.Remove(&a), 1);
  EXPECT_EQ(source.Locate(&a), 1);
  EXPECT_EQ(source.Locate(&b), 0);
  // Assignment replaces the old content rather than adding to it: the source held a and now holds
  // only b.
  source = copy;
  EXPECT_EQ(source.Locate(&a), 0);
  EXPECT_EQ(source.Locate(&b), 1);

  KVXRawCollint p = L({1, 2}), q = L({2, 3});
  KVXHTableOfVertexPath paths;
  paths.Insert(&p);
  KVXHTableOfVertexPath pathsCopy(paths);
  pathsCopy.Insert(&q);
  EXPECT_EQ(paths.Size(), 1);
  EXPECT_EQ(pathsCopy.Size(), 2);
  KVXListPtrKVXListOfInt stored;
  paths.GetVertexPaths(stored);
  ASSERT_EQ(stored.Size(), 1);
  EXPECT_EQ(stored[1], static_cast<void*>(&p));
}

TEST_F(KVXHTablesOfCurves, MapRemovalAndRemoveAll) {
  KVXPolyMCurve a = VertexCurve({1, 2}, mesh1.get()), b = VertexCurve({2, 3}, mesh1.get()),
                c = VertexCurve({3, 4}, mesh1.get());
  // An equal curve at another address, so removal through it has to work by content.
  KVXPolyMCurve aCopy(a);
  int va = 1, vb = 2, vc = 3, other = 9;
  KVXMapOfKVXPolyMCurve map(2);
  ASSERT_TRUE(map.Insert(&a, &va));
  ASSERT_TRUE(map.Insert(&b, &vb));
  ASSERT_TRUE(map.Insert(&c, &vc));

  // Starts at an unrelated address to show that a successful removal overwrites it, while the
  // failed calls after it leave &va in place.
  void* value = &other;
  EXPECT_TRUE(map.Remove(&aCopy, value));
  EXPECT_EQ(value, &va);
  EXPECT_FALSE(map.Remove(&aCopy, value));
  EXPECT_FALSE(map.Locate(&a, value));
  EXPECT_EQ(value, &va) << "a failed look-up leaves the output alone";
  // Put back so that emptying the map has three values to hand over.
  EXPECT_TRUE(map.Insert(&a, &va));

  KVXRawCollPV values;
  values.Append(&other);  // not emptied
  EXPECT_TRUE(map.RemoveAll(values));
  EXPECT_EQ(map.GetNumItems(), 0);
  ASSERT_EQ(values.Size(), 4);
  EXPECT_EQ(values[1], static_cast<void*>(&other));
  // The existing entry stays at position 1 and the three values follow in no assumed order, hence
  // the comparison as a set.
  std::set<void*> got{values[2], values[3], values[4]};
  EXPECT_EQ(got, (std::set<void*>{&va, &vb, &vc}));
  EXPECT_FALSE(map.Locate(&b));

  // The map can be filled again after being emptied.
  EXPECT_TRUE(map.Insert(&b, &vb));
  EXPECT_TRUE(map.RemoveAll());
  EXPECT_EQ(map.GetNumItems(), 0);
}

// Copies own entries of their own: changing or destroying one leaves the
// other whole (a shared entry would be freed twice).
TEST_F(KVXHTablesOfCurves, MapCopiesOwnTheirEntries) {
  KVXPolyMCurve a = VertexCurve({1, 2}, mesh1.get()), b = VertexCurve({2, 3}, mesh1.get());
  int va = 1, vb = 2;
  auto source = std::make_unique<KVXMapOfKVXPolyMCurve>();
  source->Insert(&a, &va);
  source->Insert(&b, &vb);
  KVXMapOfKVXPolyMCurve copy(*source);
  void* value = nullptr;
  EXPECT_TRUE(copy.Remove(&a, value));
  EXPECT_EQ(value, &va);
  EXPECT_TRUE(source->Locate(&a, value));
  // Destroying the source before reading the copy shows that the copy's entries do not live in the
  // source.
  source.reset();
  EXPECT_TRUE(copy.Locate(&b, value));
  EXPECT_EQ(value, &vb);

  KVXMapOfKVXPolyMCurve assigned;
  // This entry has to disappear in the assignment, which leaves only b from the copy.
  assigned.Insert(&a, &vb);
  assigned = copy;
  EXPECT_EQ(assigned.GetNumItems(), 1);
  EXPECT_FALSE(assigned.Locate(&a));
  kvxtest::AssignToItself(assigned);
  EXPECT_EQ(assigned.GetNumItems(), 1);
  // Emptying the map that was assigned from must not take b out of the one assigned to.
  copy.RemoveAll();
  EXPECT_TRUE(assigned.Locate(&b));
}

}  // namespace
