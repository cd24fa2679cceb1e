#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "KVXListValKVXPolyRayTriangleIntersectionResult.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "KVXTestSelfAssign.h"

namespace {

using Record = KVXPolyRayTriangleIntersectionResult;
using List = KVXListValKVXPolyRayTriangleIntersectionResult;

Record Hit(int iTriangle, double iParameter, double iW1 = 2.0) {
  Record r(iTriangle, iTriangle + 1, iTriangle + 2);
  r.triangle = iTriangle;
  r.parameter = iParameter;
  r.weights[0] = iW1;
  return r;
}

TEST(KVXPolyRayTriangleIntersectionResult, DefaultsAndPoints) {
  const Record r;
  EXPECT_EQ(r.parameter, 0.0);
  for (double w : r.weights) EXPECT_EQ(w, 2.0);
  EXPECT_EQ(r.GetTriangleIdx(), 0);
  for (int v : r.vertices) EXPECT_EQ(v, -1);
  const Record s(4, 5, 6);
  EXPECT_EQ(s.vertices[2], 6);

  Record h = Hit(2, 0.5);
  KVXMathPoint p;
  EXPECT_EQ(h.GetIntersectionPointOnRay({1, 2, 3}, KVXMathVector(0, 0, 4), p), 0);
  EXPECT_EQ(p, KVXMathPoint(1, 2, 5));

  // Weights (1, 0, 0) give the triangle's first corner, in GetTriangle order.
  kvxtest::MeshPtr cube = kvxtest::Cube();
  h.weights[0] = 1;
  h.weights[1] = h.weights[2] = 0;
  KVXMathPoint corners[3];
  ASSERT_EQ(cube->GetTrianglePositions(2, corners), 0);
  EXPECT_EQ(h.GetIntersectionPointOnTriangle(*cube, p), 0);
  EXPECT_EQ(p, corners[0]);
  h.weights[0] = h.weights[1] = 0.25;
  h.weights[2] = 0.5;
  EXPECT_EQ(h.GetIntersectionPointOnTriangle(*cube, p), 0);
  for (int a = 0; a < 3; ++a) EXPECT_DOUBLE_EQ(p[a], 0.25 * corners[0][a] + 0.25 * corners[1][a] + 0.5 * corners[2][a]);
  // A triangle that cannot be read: its code, the point left alone.
  h.triangle = 99;
  p = KVXMathPoint(7, 7, 7);
  EXPECT_LT(h.GetIntersectionPointOnTriangle(*cube, p), 0);
  EXPECT_EQ(p, KVXMathPoint(7, 7, 7));
}

TEST(KVXListValKVXPolyRayTriangleIntersectionResult, ComparisonLooksAtTrianglesAndParametersOnly) {
  List a, b, c;
  a.Append(Hit(1, 0.5, 0.1));
  a.Append(Hit(2, 0.7, 0.2));
  b.Append(Hit(1, 0.5, 0.9));  // other weights
  b.Append(Hit(2, 0.7, 0.8));
  c.Append(Hit(2, 0.7));  // other order
  c.Append(Hit(1, 0.5));
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a != b, 0);
  EXPECT_EQ(a != c, 1);
  EXPECT_EQ(a != a, 0);
  List shorter;
  shorter.Append(Hit(1, 0.5));
  EXPECT_EQ(a != shorter, 1);
  List nudged(a);
  nudged[2].parameter = std::nextafter(0.7, 1.0);
  EXPECT_EQ(a != nudged, 1);
}

TEST(KVXListValKVXPolyRayTriangleIntersectionResult, OwnsDeepCopies) {
  List a(8, 12345);  // the second integer plays no part
  EXPECT_EQ(a.Size(), 0);
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(a.Append(Hit(i, 0.1 * i)), 0);
  List copy(a);
  copy[1].triangle = 42;
  EXPECT_EQ(a[1].triangle, 1);
  List assigned;
  assigned.Append(Hit(9, 9));
  assigned = a;
  EXPECT_EQ(assigned, a);
  kvxtest::AssignToItself(assigned);  // no change
  EXPECT_EQ(assigned.Size(), 5);
  assigned[5].parameter = -1;
  EXPECT_EQ(a[5].parameter, 0.5);
  a.RemoveAll(KVXCollec::KeepAllocation);
  EXPECT_EQ(a.Size(), 0);
  EXPECT_EQ(copy.Size(), 5);

  kvxtest::CountFatalErrors errors;
  EXPECT_EQ(copy[0].triangle, 0);  // refused, a scratch record
  EXPECT_EQ(copy[6].triangle, 0);
  EXPECT_EQ(errors.Count(), 2);
}

int ByParameter(Record* iA, Record* iB) {
  return iA->parameter < iB->parameter ? -1 : (iA->parameter > iB->parameter ? 1 : 0);
}

TEST(KVXListValKVXPolyRayTriangleIntersectionResult, QuickSort) {
  List l;
  const double params[] = {0.9, 0.1, 0.5, 0.3, 0.7, 0.1, 0.2};
  for (int i = 0; i < 7; ++i) l.Append(Hit(i + 1, params[i]));
  l.QuickSort(ByParameter);
  ASSERT_EQ(l.Size(), 7);
  for (int i = 2; i <= 7; ++i) EXPECT_LE(l[i - 1].parameter, l[i].parameter);
  // The records moved with their fields.
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(l[i].vertices[0], l[i].triangle);
}

// A list emptied with KeepAllocation and refilled, as a caller casting ray
// after ray does: the records are reused in place, carry every field of the
// new hits and nothing of the old ones, and the lists stay independent.
TEST(KVXListValKVXPolyRayTriangleIntersectionResult, RecordsKeptByRemoveAllAreReused) {
  List l;
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(l.Append(Hit(i, 0.1 * i, 0.25)), 0);
  l[1].weights[2] = -7.0;
  const Record* first = &l[1];
  l.RemoveAll(KVXCollec::KeepAllocation);
  ASSERT_EQ(l.Size(), 0);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(l.Append(Hit(10 + i, 1.0 - 0.1 * i)), 0);
  EXPECT_EQ(&l[1], first);  // the same record, no new allocation
  ASSERT_EQ(l.Size(), 3);
  for (int i = 1; i <= 3; ++i) {
    const Record expected = Hit(10 + i, 1.0 - 0.1 * i);
    EXPECT_EQ(l[i].triangle, expected.triangle);
    EXPECT_EQ(l[i].parameter, expected.parameter);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(l[i].weights[k], expected.weights[k]) << i << " " << k;
      EXPECT_EQ(l[i].vertices[k], expected.vertices[k]) << i << " " << k;
    }
  }
  // More records than were kept: the rest allocated.
  for (int i = 4; i <= 8; ++i) ASSERT_EQ(l.Append(Hit(10 + i, 1.0 - 0.1 * i)), 0);
  l.QuickSort(ByParameter);
  ASSERT_EQ(l.Size(), 8);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(l[i].triangle, 19 - i);

  // Copies and assignments between lists holding kept records.
  List other;
  for (int i = 1; i <= 12; ++i) other.Append(Hit(i, i));
  other.RemoveAll(KVXCollec::KeepAllocation);
  other = l;
  EXPECT_EQ(other, l);
  other[1].triangle = 99;
  EXPECT_EQ(l[1].triangle, 18);
  l.RemoveAll(KVXCollec::KeepAllocation);
  List copy(l);
  EXPECT_EQ(copy.Size(), 0);
  l.RemoveAll(KVXCollec::FreeAllocation);
  ASSERT_EQ(l.Append(Hit(1, 0.5)), 0);
  EXPECT_EQ(l.Size(), 1);
  EXPECT_EQ(other.Size(), 8);
  EXPECT_EQ(other[8].triangle, 11);
}

// Every field of two records, exactly.
void ExpectSameRecord(const Record& iA, const Record& iB) {
  EXPECT_EQ(iA.triangle, iB.triangle);
  EXPECT_EQ(iA.parameter, iB.parameter);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(iA.weights[k], iB.weights[k]) << k;
    EXPECT_EQ(iA.vertices[k], iB.vertices[k]) << k;
  }
}

void ExpectListIs(const List& iList, const std::vector<Record>& iModel) {
  ASSERT_EQ(iList.Size(), static_cast<int>(iModel.size()));
  for (int i = 1; i <= iList.Size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSameRecord(iList[i], iModel[static_cast<std::size_t>(i - 1)]);
  }
}

// A long random run of appends, both kinds of RemoveAll, sorts, copies and
// assignments against a plain vector of records: the list always holds the
// model's records in its order, positions past its size are refused even
// where kept records lie, and an append after RemoveAll(KeepAllocation)
// copies into a record the list already owned until all are in use.
TEST(KVXListValKVXPolyRayTriangleIntersectionResult, KeptRecordsFollowAPlainVector) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> op(0, 19), count(0, 9), level(0, 6);
  List list;
  std::vector<Record> model;
  std::vector<const Record*> owned;  // the records the list has held since its last FreeAllocation
  int next = 1;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    const int what = op(rng);
    if (what < 12) {
      const int n = count(rng);
      for (int i = 0; i < n; ++i) {
        const int lvl = level(rng);
        Record r = Hit(next, 0.25 * lvl, -next);
        r.weights[1] = 0.5 * next;
        r.weights[2] = lvl;
        ++next;
        ASSERT_EQ(list.Append(r), 0);
        model.push_back(r);
        const Record* at = &list[list.Size()];
        // Kept records are used before new ones are made.
        if (static_cast<std::size_t>(list.Size()) <= owned.size())
          EXPECT_NE(std::find(owned.begin(), owned.end(), at), owned.end());
        else
          owned.push_back(at);
      }
    } else if (what < 15) {
      list.RemoveAll(KVXCollec::KeepAllocation);
      model.clear();
      kvxtest::CountFatalErrors errors;
      EXPECT_EQ(list[1].triangle, 0);  // refused, a scratch record
      EXPECT_EQ(errors.Count(), 1);
    } else if (what == 15) {
      list.RemoveAll();  // FreeAllocation by default
      model.clear();
      owned.clear();
    } else if (what < 18) {
      list.QuickSort(ByParameter);
      std::stable_sort(model.begin(), model.end(),
                       [](const Record& a, const Record& b) { return a.parameter < b.parameter; });
    } else {
      // A copy, and an assignment into a list holding kept records of its own.
      const List copy(list);
      ExpectListIs(copy, model);
      List assigned;
      for (int i = 0; i < 7; ++i) assigned.Append(Hit(1000 + i, i));
      assigned.RemoveAll(KVXCollec::KeepAllocation);
      assigned.Append(Hit(2000, 1));
      assigned = list;
      ExpectListIs(assigned, model);
      if (assigned.Size() > 0) {
        assigned[1].triangle = -5;
        EXPECT_NE(list[1].triangle, -5);
      }
    }
    ExpectListIs(list, model);
    if (HasFatalFailure()) return;
  }
}

// Parameters within 1e-3 of each other compare equal, as the ray cast's
// comparison does with its relative epsilon: equivalence is not transitive,
// so the order of the result depends on the sort's exact sequence of
// comparisons.
int Near(Record* iA, Record* iB) {
  const double d = iA->parameter - iB->parameter;
  return d < -1e-3 ? -1 : (d > 1e-3 ? 1 : 0);
}

std::vector<int> Triangles(const List& iList) {
  std::vector<int> out;
  for (int i = 1; i <= iList.Size(); ++i) out.push_back(iList[i].triangle);
  return out;
}

// On lists of every length up to past the sort's stack buffer, with many
// equal and near-equal parameters: the order of the C library's qsort (the
// sort the ray cast used first, whose order of equivalent hits the pinned
// casts hold), and equal parameters in their order of arrival.
TEST(KVXListValKVXPolyRayTriangleIntersectionResult, QuickSortKeepsTheOrderOfTheLibrarySort) {
  std::mt19937 rng(3);
  for (int n = 0; n <= 150; n += n < 12 ? 1 : 7) {
    for (int round = 0; round < 40; ++round) {
      std::uniform_int_distribution<int> level(0, round % 4 == 0 ? 2 : 30);
      List list;
      std::vector<Record*> plain;
      std::vector<Record> records;
      for (int i = 0; i < n; ++i) records.push_back(Hit(i + 1, 1e-3 * 0.6 * level(rng)));
      for (const Record& r : records) ASSERT_EQ(list.Append(r), 0);
      list.QuickSort(Near);
      ASSERT_EQ(list.Size(), n);
#if defined(__GLIBC__)
      for (Record& r : records) plain.push_back(&r);
      // qsort must not be handed the null data pointer of an empty vector.
      if (!plain.empty())
        std::qsort(plain.data(), plain.size(), sizeof(Record*), [](const void* a, const void* b) {
          return Near(*static_cast<Record* const*>(a), *static_cast<Record* const*>(b));
        });
      std::vector<int> expected;
      for (const Record* r : plain) expected.push_back(r->triangle);
      ASSERT_EQ(Triangles(list), expected) << n << " records, round " << round;
#endif
      for (int i = 2; i <= n; ++i) {
        if (list[i - 1].parameter == list[i].parameter) {
          EXPECT_LT(list[i - 1].triangle, list[i].triangle);
        }
      }
    }
  }
}

}  // namespace
