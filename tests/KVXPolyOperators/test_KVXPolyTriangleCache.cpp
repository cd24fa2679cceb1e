/*
 * Checks a cache of triangle records that keeps one record per distinct identity and recycles the
 * rest for later use. Template argument 0 identifies a triangle by its number, 1 by its three
 * vertices with their orientation. A record comes from New, is filled in, and goes to Add, which
 * asks the observers and then returns the new record, the equal one already cached, or null on
 * refusal. A logging observer turns these steps into a string, so the order of notifications is
 * tested as well as the results. Further tests cover the shape factor managers and copying a whole
 * cache.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KVXIPolyTriangleCache.h"
#include "KVXPolyTriangleBucketsQueueCache.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"

namespace {

using Cache0 = KVXIPolyTriangleCache<0>;
using Cache1 = KVXIPolyTriangleCache<1>;
using Rec0 = Cache0::Triangle_Data;
using Rec1 = Cache1::Triangle_Data;

// Records every notification as a letter and the triangle number.
class LogObserver : public Cache0::Observer {
 public:
  bool accept = true;
  std::string log;
  void Note(char iWhat, const Rec0& r) {
    log += iWhat;
    log += std::to_string(r.triangle);
  }
  bool AcceptData(Rec0& r) override {
    Note('A', r);
    return accept;
  }
  void ReactToFind(Rec0& r) override { Note('F', r); }
  void ReactToAdd(Rec0& r) override { Note('+', r); }
  void ReactToRemove(Rec0& r) override { Note('-', r); }
  void ReactToFree(Rec0& r) override { Note('x', r); }
};

struct CacheFixture : ::testing::Test {
  kvxtest::RefPtr<Cache0> cache{CreateTriangleBucketsQueueCache<0>()};
  kvxtest::RefPtr<LogObserver> observer{new LogObserver};
  void SetUp() override {
    ASSERT_TRUE(cache);
    ASSERT_EQ(cache->RegisterObserver(observer.get()), KVX_S_OK);
  }
  void TearDown() override { cache->UnregisterObserver(observer.get()); }
  Rec0* Make(int t) {
    Rec0* r = cache->New();
    r->triangle = t;
    return r;
  }
};

TEST_F(CacheFixture, SecondRecordOfSameTriangleIsRecycledAndFirstReturned) {
  Rec0* first = Make(5);
  EXPECT_EQ(cache->Add(first), first);
  Rec0* second = Make(5);
  EXPECT_EQ(cache->Add(second), first);
  EXPECT_EQ(cache->Size(), 1);
  // The first Add is asked and added (A5+5); the second is also asked, then found equal and
  // recycled (A5x5).
  EXPECT_EQ(observer->log, "A5+5A5x5");
  // The recycled record is handed out next.
  EXPECT_EQ(cache->New(), second);
  EXPECT_EQ(second->nextFree, nullptr);
  // Adding a record already cached returns it without recycling.
  observer->log.clear();
  EXPECT_EQ(cache->Add(first), first);
  EXPECT_EQ(observer->log, "A5");
}

TEST_F(CacheFixture, RefusedRecordIsRecycledAndNullReturned) {
  observer->accept = false;
  Rec0* r = Make(3);
  EXPECT_EQ(cache->Add(r), nullptr);
  EXPECT_EQ(cache->Size(), 0);
  EXPECT_EQ(observer->log, "A3x3");
  EXPECT_EQ(cache->New(), r);
}

TEST_F(CacheFixture, RefusingObserverStopsTheAsking) {
  kvxtest::RefPtr<LogObserver> second{new LogObserver};
  ASSERT_EQ(cache->RegisterObserver(second.get()), KVX_S_OK);
  EXPECT_EQ(cache->RegisterObserver(second.get()), KVX_E_INVALIDARG);
  EXPECT_EQ(cache->RegisterObserver(nullptr), KVX_E_INVALIDARG);
  observer->accept = false;
  cache->Add(Make(1));
  EXPECT_EQ(second->log, "x1") << "not asked after the first refusal, told of the recycling";
  EXPECT_EQ(cache->UnregisterObserver(second.get()), KVX_S_OK);
  // Unregistering an observer that is no longer registered still succeeds, and the count of 1
  // below shows that its reference was given back once.
  EXPECT_EQ(cache->UnregisterObserver(second.get()), KVX_S_OK);
  EXPECT_EQ(second->GetRefCount(), 1u);
}

TEST_F(CacheFixture, RemoveFindAndExactKeys) {
  Rec0* cached = Make(7);
  cache->Add(cached);
  Rec0* key = Make(7);
  observer->log.clear();
  EXPECT_EQ(cache->Find(key), cached);
  EXPECT_EQ(observer->log, "F7");
  // With true as second argument the cached record itself must be passed: key has the same number
  // but is another record, so nothing is removed.
  EXPECT_EQ(cache->Remove(key, true, true), KVX_S_FALSE) << "exact with an equal key only";
  EXPECT_EQ(cache->Size(), 1);
  key->triangle = 8;
  EXPECT_EQ(cache->Remove(key, true, false), KVX_S_FALSE);
  EXPECT_EQ(cache->Find(key), nullptr);
  key->triangle = 7;
  observer->log.clear();
  // False as second argument lets an equal key remove the cached record; false as third keeps that
  // record from being recycled, so the log has no x and the same record can be added again below.
  EXPECT_EQ(cache->Remove(key, false, false), KVX_S_OK);
  EXPECT_EQ(observer->log, "-7");
  EXPECT_EQ(cache->Size(), 0);
  cache->Add(cached);
  observer->log.clear();
  EXPECT_EQ(cache->Remove(cached, true, true), KVX_S_OK);
  EXPECT_EQ(observer->log, "-7x7");
  EXPECT_EQ(cache->New(), cached);
}

TEST_F(CacheFixture, ClearRecyclesInQueueOrder) {
  for (int t : {4, 2, 9}) cache->Add(Make(t));
  observer->log.clear();
  cache->Clear();
  // Records leave by triangle number, not in the order 4, 2, 9 in which they were added. Clear
  // reports the recycling before the removal, the reverse of Remove.
  EXPECT_EQ(observer->log, "x2-2x4-4x9-9");
  EXPECT_EQ(cache->Size(), 0);
}

TEST_F(CacheFixture, RecordsNeverMoveAsStorageGrows) {
  std::vector<Rec0*> records;
  for (int t = 1; t <= 1000; ++t) {
    records.push_back(Make(t));
    ASSERT_EQ(cache->Add(records.back()), records.back());
  }
  Rec0 key;
  for (int t = 1; t <= 1000; ++t) {
    key.triangle = t;
    ASSERT_EQ(cache->Find(&key), records[t - 1]);
  }
}

TEST(KVXPolyTriangleCache, VertexIdentityOrdersBySortedTripleThenOrientation) {
  KVXComparePolyTriangleIdentifier<1> cmp;
  struct Case {
    std::array<int, 3> a, b;
    int expected;
  };
  // {3, 1, 2} is a rotation of {1, 2, 3} and compares equal, while {1, 3, 2} has the same vertices
  // in reverse orientation and sorts before it. {1, 3, 4} sorts after {1, 2, 9} because 3 > 2
  // decides before the last vertex matters.
  const Case cases[] = {
      {{3, 1, 2}, {1, 2, 3}, 0},  {{1, 3, 2}, {1, 2, 3}, -1}, {{1, 2, 3}, {2, 1, 3}, 1},
      {{2, 1, 3}, {3, 2, 1}, 0},  {{1, 2, 4}, {1, 2, 3}, 1},  {{0, 5, 9}, {1, 2, 3}, -1},
      {{1, 3, 4}, {1, 2, 9}, 1},
  };
  for (const Case& c : cases) {
    Rec1 a, b;
    std::copy(c.a.begin(), c.a.end(), a.vertices);
    std::copy(c.b.begin(), c.b.end(), b.vertices);
    SCOPED_TRACE(testing::Message() << c.a[0] << c.a[1] << c.a[2] << " vs " << c.b[0] << c.b[1] << c.b[2]);
    EXPECT_EQ(cmp.Compare(&a, &b), c.expected);
    EXPECT_EQ(cmp.Compare(&b, &a), -c.expected);
  }
  Rec1 a;
  EXPECT_EQ(cmp.Compare(&a, nullptr), 0);
}

TEST(KVXPolyTriangleCache, VertexCacheKeepsBothOrientations) {
  kvxtest::RefPtr<Cache1> cache{CreateTriangleBucketsQueueCache<1>()};
  Rec1* f = cache->New();
  f->vertices[0] = 1, f->vertices[1] = 2, f->vertices[2] = 3;
  Rec1* r = cache->New();
  r->vertices[0] = 3, r->vertices[1] = 2, r->vertices[2] = 1;
  Rec1* same = cache->New();
  // {2, 3, 1} is a rotation of {1, 2, 3}, so Add returns f for it; {3, 2, 1} runs the other way
  // round and is kept as a second record.
  same->vertices[0] = 2, same->vertices[1] = 3, same->vertices[2] = 1;
  EXPECT_EQ(cache->Add(f), f);
  EXPECT_EQ(cache->Add(r), r);
  EXPECT_EQ(cache->Add(same), f);
  EXPECT_EQ(cache->Size(), 2);
}

TEST(KVXPolyTriangleCache, ShapeFactorOfEquilateralAndDegenerateTriangles) {
  const double h = std::sqrt(3.0) / 2.0;
  // Vertices are numbered from 1: the first triangle is equilateral with side 1, the second has
  // its three points on one line, and the third has an apex just 0.1 above its base.
  auto mesh = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0.5, h, 0}, {2, 0, 0}, {0.5, 0.1, 0}},
                                std::vector<std::array<int, 3>>{{1, 2, 3}, {1, 2, 4}, {1, 2, 5}});
  ASSERT_TRUE(mesh);
  kvxtest::RefPtr<Cache0::TriangleDataManager> m0{CreateTriangleShapeFactorManager<0>()};
  kvxtest::RefPtr<Cache1::TriangleDataManager> m1{CreateTriangleShapeFactorManager<1>()};
  Rec0 eq, flat, thin;
  eq.triangle = 1, flat.triangle = 2, thin.triangle = 3;
  ASSERT_EQ(m0->ComputeData(eq, *mesh), KVX_S_OK);
  ASSERT_EQ(m0->ComputeData(flat, *mesh), KVX_S_OK);
  ASSERT_EQ(m0->ComputeData(thin, *mesh), KVX_S_OK);
  EXPECT_NEAR(eq.value, 1.0, 1e-12);
  EXPECT_NEAR(flat.value, 0.0, 1e-12);
  EXPECT_GT(thin.value, 0.0);
  EXPECT_LT(thin.value, 1.0);
  EXPECT_EQ(m0->Compare(&eq, &thin), -1) << "the equilateral triangle comes first";
  EXPECT_EQ(m0->Compare(&thin, &eq), 1);
  EXPECT_EQ(m0->Compare(&eq, &eq), 0);
  EXPECT_EQ(m0->TolCompare(&flat, &thin), 1);
  EXPECT_EQ(m0->Compare(&eq, nullptr), 0);
  Rec1 eq1;
  eq1.vertices[0] = 2, eq1.vertices[1] = 3, eq1.vertices[2] = 1;
  ASSERT_EQ(m1->ComputeData(eq1, *mesh), KVX_S_OK);
  // The vertex manager gives the equilateral triangle 1/3 where the other gives 1, so values from
  // the two must not be compared with each other.
  EXPECT_NEAR(eq1.value, 1.0 / 3.0, 1e-12);
  Rec0 missing;
  missing.triangle = 99;
  EXPECT_EQ(m0->ComputeData(missing, *mesh), KVX_E_FAIL);
}

TEST(KVXPolyTriangleCache, CopyOwnsItsRecordsAndQueue) {
  auto* source = new KVXPolyTriangleBucketsQueueCache<0>();
  for (int t : {3, 1}) {
    Rec0* r = source->New();
    r->triangle = t;
    source->Add(r);
  }
  auto* copy = new KVXPolyTriangleBucketsQueueCache<0>(*source);
  Rec0 key;
  key.triangle = 3;
  Rec0* inSource = source->Find(&key);
  Rec0* inCopy = copy->Find(&key);
  ASSERT_TRUE(inSource && inCopy);
  EXPECT_NE(inSource, inCopy);
  // Clearing and then releasing the source must leave the copy's two records in place, which would
  // fail if the copy shared storage with it.
  source->Clear();
  EXPECT_EQ(copy->Size(), 2);
  source->Release();
  EXPECT_EQ(copy->Find(&key), inCopy);
  copy->Release();
}

}  // namespace
