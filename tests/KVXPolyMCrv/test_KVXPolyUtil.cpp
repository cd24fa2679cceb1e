/*
 * Checks the tolerance rules for comparing points and lines, and the functions that empty a list
 * while giving up what its entries point to. The comparison tests place pairs just inside and just
 * outside the expected tolerance. The release tests hold extra references or count destructions,
 * so that one release too many or too few changes a number they can read. Null entries are mixed
 * into the lists, and each list must end up empty.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KVXListOfDouble.h"
#include "KVXListOfInt.h"
#include "KVXMathSetOfPoints.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyPolygon2D.h"
#include "KVXPolyUtil.h"

namespace {

// Counts its destructions, to see what a release function deletes.
int gDestroyed = 0;
// The destructor is protected, so a test cannot delete the object directly and has to go through
// Release.
class CountedObject : public KVXBaseUnknown {
 protected:
  ~CountedObject() override { ++gDestroyed; }
};

// The 0.001 tolerance is multiplied by the first point's largest signed coordinate over 1000, once
// that exceeds 1. For (-9000, 2000, 10) this is 2000 / 1000 = 2, so points 0.0015 apart are equal;
// -9000 is larger in size but does not count.
TEST(KVXPolyComparePoints, ToleranceGrowsWithTheFirstPointOnly) {
  const double over = 0.001 * (1 + 1e-6);
  struct Case {
    const char* name;
    KVXMathPoint a, b;
    bool equal;
  } cases[] = {
      {"origin, 0.001 along x", {0, 0, 0}, {0.001, 0, 0}, true},
      {"origin, a little farther", {0, 0, 0}, {0.0011, 0, 0}, false},
      {"origin, along z", {0, 0, 0}, {0, 0, -0.0011}, false},
      {"just over 0.001 near the origin", {1, 1, 1}, {1 + over, 1, 1}, false},
      // s = 5000 / 1000 = 5: tolerance 0.005.
      {"far positive", {5000, 0, 0}, {5000.004, 0, 0}, true},
      {"far positive, past the grown tolerance", {5000, 0, 0}, {5000.006, 0, 0}, false},
      {"far negative keeps 0.001", {-5000, -5000, -5000}, {-5000.004, -5000, -5000}, false},
      {"largest coordinate sets it", {-9000, 2000, 10}, {-9000.0015, 2000, 10}, true},
      {"not symmetric: small first", {0, 0, 0}, {0.003, 3000, 0}, false},
      {"not symmetric: large first", {0.003, 3000, 0}, {0, 3000, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KVXPolyComparePoints(c.a, c.b), c.equal);
  }
  // Mirrored to negative coordinates the same pair parts.
  EXPECT_TRUE(KVXPolyComparePoints({3000, 3000, 3000}, {3000.002, 3000, 3000}));
  // At 3000 the tolerance is 0.003 and covers the gap of 0.002. At -3000 it stays 0.001 and does
  // not.
  EXPECT_FALSE(KVXPolyComparePoints({-3000, -3000, -3000}, {-3000.002, -3000, -3000}));
}

TEST(KVXPolyComparePoints, PointToLineByItsProjection) {
  const KVXMathLine xAxis(KVXMathPoint{0, 0, 0}, KVXMathVector{2, 0, 0});
  // The distance from the axis is 0.0005 * sqrt(2), about 0.0007, which is below 0.001.
  EXPECT_TRUE(KVXPolyComparePointToLine({7, 0.0005, -0.0005}, xAxis));
  EXPECT_FALSE(KVXPolyComparePointToLine({7, 0.002, 0}, xAxis));
  // Far along the line the projection sets a wider tolerance.
  EXPECT_TRUE(KVXPolyComparePointToLine({8000, 0.006, 0}, xAxis));
  // The projection is (8000, 0, 0), so the tolerance is 0.008: 0.006 passes and 0.009 does not.
  EXPECT_FALSE(KVXPolyComparePointToLine({8000, 0.009, 0}, xAxis));
  const KVXMathLine diagonal(KVXMathPoint{1, 1, 1}, KVXMathPoint{2, 2, 2});
  EXPECT_TRUE(KVXPolyComparePointToLine({-4, -4, -4}, diagonal));
  EXPECT_FALSE(KVXPolyComparePointToLine({-4, -4, -3.99}, diagonal));
}

TEST(KVXPolyUtil, ReleaseObjectsReleasesEachEntryOnce) {
  // A curve listed twice loses two references.
  auto* curve = new KVXPolyMCurve(nullptr);
  // With the reference from new this makes three: one for each list entry and one for the test's
  // own final Release.
  curve->AddRef();
  curve->AddRef();
  KVXListPtrKVXPolyMCurve curves;
  curves.Append(curve);
  curves.Append(nullptr);
  curves.Append(curve);
  KVXPolyUtil::ReleaseObjects(curves);
  EXPECT_EQ(curves.Size(), 0);
  EXPECT_EQ(curve->Release(), 0u);  // the last reference: deleted here

  KVXListPtrKVXPolyMCurve empty;
  KVXPolyUtil::ReleaseObjects(empty);
  EXPECT_EQ(empty.Size(), 0);

  gDestroyed = 0;
  KVXRawCollPV objects;
  auto* kept = new CountedObject();
  // The second reference keeps this object alive through the call, while the unnamed one appended
  // next is destroyed by it.
  kept->AddRef();
  objects.Append(new CountedObject());
  objects.Append(nullptr);
  objects.Append(kept);
  KVXPolyUtil::ReleaseObjects(objects);
  EXPECT_EQ(objects.Size(), 0);
  EXPECT_EQ(gDestroyed, 1);
  kept->Release();
  EXPECT_EQ(gDestroyed, 2);
}

TEST(KVXPolyUtil, ReleaseListsOfCurves) {
  auto* shared = new KVXPolyMCurve(nullptr);
  shared->AddRef();
  shared->AddRef();
  auto* inner1 = new KVXListPtrKVXPolyMCurve();
  inner1->Append(new KVXPolyMCurve(nullptr));
  inner1->Append(shared);
  auto* inner2 = new KVXListPtrKVXPolyMCurve();
  inner2->Append(shared);
  KVXRawCollPV lists;
  // The test does not delete the inner lists itself: the call takes them over along with one
  // reference per curve entry.
  lists.Append(inner1);
  lists.Append(nullptr);
  lists.Append(inner2);
  KVXPolyUtil::ReleaseKVXListPtrKVXPolyMCurve(lists);
  EXPECT_EQ(lists.Size(), 0);
  // Two releases of the three references: one left.
  EXPECT_EQ(shared->GetRefCount(), 1u);
  shared->Release();
}

TEST(KVXPolyUtil, ReleaseOwnedCollectionsSkipsNulls) {
  // The sanitizer build shows a leak or a double delete here.
  KVXRawCollPV ints;
  ints.Append(nullptr);
  ints.Append(new KVXListOfInt{1, 2, 3});
  ints.Append(nullptr);
  ints.Append(new KVXListOfInt());
  KVXPolyUtil::ReleaseKVXListOfInt(ints);
  EXPECT_EQ(ints.Size(), 0);

  KVXRawCollPV doubles;
  doubles.Append(new KVXListOfDouble{1.5});
  doubles.Append(nullptr);
  KVXPolyUtil::ReleaseKVXListOfDouble(doubles);
  EXPECT_EQ(doubles.Size(), 0);

  KVXRawCollPV sets;
  sets.Append(new KVXMathSetOfPoints(4));
  KVXPolyUtil::ReleaseKVXMathSetOfPoints(sets);
  EXPECT_EQ(sets.Size(), 0);

  KVXRawCollPV polygons;
  auto* polygon = new KVXPolyPolygon2D();
  KVXPolyVertex2D* vertex = nullptr;
  // The polygon gets a vertex so that the release also has to deal with a polygon that has
  // content.
  ASSERT_EQ(polygon->AddVertex({0, 0}, vertex), 0);
  polygons.Append(polygon);
  polygons.Append(nullptr);
  KVXPolyUtil::ReleaseKVXPolyPolygon2Ds(polygons);
  EXPECT_EQ(polygons.Size(), 0);

  KVXRawCollPV empty;
  KVXPolyUtil::ReleaseKVXListOfInt(empty);
  EXPECT_EQ(empty.Size(), 0);
}

}  // namespace
