// Network points, curves, edges and loops: rings, chains, the curve record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "KVXMathStream.h"
#include "KVXPolyMCNOCurve.h"
#include "KVXPolyMCNOEdge.h"
#include "KVXPolyMCNOLoop.h"
#include "KVXPolyMCNOPoint.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveNetworkIntersectionPoint.h"
#include "KVXTestDiagnostics.h"

namespace {

// A chain of the given points (references stay with their owners).
KVXRawCollPV* Chain(std::initializer_list<KVXPolyMCNOPoint*> iPoints) {
  auto* chain = new KVXRawCollPV;
  // The pointer goes in without an AddRef, so a chain never keeps its points alive by itself.
  for (KVXPolyMCNOPoint* p : iPoints) chain->Append(p);
  return chain;
}

// Points at (i, 0, 0) owned by the fixture.
struct Points {
  // Point i lies at x = i and starts with the one reference that the destructor gives back.
  explicit Points(int iCount) {
    for (int i = 0; i < iCount; ++i) p.push_back(new KVXPolyMCNOPoint(KVXMathPoint(i, 0, 0)));
  }
  // This runs after the test body has ended, so edges released in the body are gone while their
  // points still exist.
  ~Points() {
    for (KVXPolyMCNOPoint* q : p) q->Release();
  }
  // Indices here start at 0, while positions in chains, curves and rings start at 1. There is no
  // range check.
  KVXPolyMCNOPoint* operator[](int i) const { return p[static_cast<std::size_t>(i)]; }
  std::vector<KVXPolyMCNOPoint*> p;
};

}  // namespace

// Identifiers come from counters that start at 0 when the library is loaded:
// checked in a fresh process.
TEST(KVXPolyMCNOPointDeathTest, FirstPointAfterLoadHasIdentifierOne) {
  // The threadsafe style starts the test binary again for the child. A plain fork would inherit
  // counters already advanced by earlier tests in the same run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The result travels as the exit code, since an expectation failing inside the child would not
  // reach the parent. The curve is made first: a still getting 1 shows that points and curves do
  // not draw from one counter.
  EXPECT_EXIT(
      {
        auto* curve = new KVXPolyMCNOCurve;  // another class's counter
        auto* a = new KVXPolyMCNOPoint(KVXMathPoint(0, 0, 0));
        auto* b = new KVXPolyMCNOPoint(KVXMathPoint(1, 0, 0));
        const bool ok = curve->GetID() == 1 && a->GetID() == 1 && b->GetID() == 2;
        a->Release();
        b->Release();
        curve->Release();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(KVXPolyMCNOPoint, PreviousEdgeInRingTurnsRoundThePoint) {
  Points p(4);
  auto* e1 = new KVXPolyMCNOEdge(Chain({p[0], p[1]}));
  auto* e2 = new KVXPolyMCNOEdge(Chain({p[0], p[2]}));
  auto* e3 = new KVXPolyMCNOEdge(Chain({p[0], p[3]}));
  p[0]->AddEdge(e1);
  EXPECT_EQ(p[0]->GetPreviousEdgeInRing(e1, nullptr), e1);  // a ring of one edge
  p[0]->AddEdge(e2);
  p[0]->AddEdge(e3);
  // The ring is e1, e2, e3 in the order of the AddEdge calls, so stepping back from the first
  // entry wraps to the last.
  EXPECT_EQ(p[0]->GetPreviousEdgeInRing(e1, nullptr), e3);
  EXPECT_EQ(p[0]->GetPreviousEdgeInRing(e3, nullptr), e2);
  // The position form starts after the given position and reports where it found the edge.
  int pos = 2;
  // With pos = 2 the search begins at position 3, wraps to 1 and meets e2 at 2. The returned edge
  // is its predecessor, while pos receives the place of e2 itself.
  EXPECT_EQ(p[0]->GetPreviousEdgeInRing(e2, &pos), e1);
  EXPECT_EQ(pos, 2);
  // p[1] is an extremity of e1, but making an edge does not enter it in the rings of its ends.
  // Only AddEdge does, and it was called on p[0] alone.
  EXPECT_EQ(p[1]->GetPreviousEdgeInRing(e1, nullptr), nullptr);  // no ring
  pos = 1;
  EXPECT_EQ(p[0]->GetPreviousEdgeInRing(nullptr, &pos), nullptr);
  // Positions count from 1, so 0 is free to mean that the edge was not found.
  EXPECT_EQ(pos, 0);
  for (auto* e : {e1, e2, e3}) e->Release();
}

TEST(KVXPolyMCNOPoint, ExistEdgeComparesChainsInEitherDirection) {
  Points p(5);
  // e: 0 1 2 3; f: 3 2 1 0 (opposite chain); g: 0 4 3 (same extremities, another chain).
  auto* e = new KVXPolyMCNOEdge(Chain({p[0], p[1], p[2], p[3]}));
  auto* f = new KVXPolyMCNOEdge(Chain({p[3], p[2], p[1], p[0]}));
  auto* g = new KVXPolyMCNOEdge(Chain({p[0], p[4], p[3]}));
  p[0]->AddEdge(f);
  // The whole chain is compared: 0 1 2 3 read backwards is the 3 2 1 0 of f. For g the ends agree
  // but the middle does not, so the next call finds nothing.
  EXPECT_EQ(p[0]->ExistEdge(e, 1), f);
  EXPECT_EQ(p[0]->ExistEdge(g, 1), nullptr);
  // The basic form looks at the extremities alone, so g, from 0 to 3, matches f, from 3 to 0, in
  // spite of the different middle.
  EXPECT_EQ(p[0]->ExistEdgeBasic(g, 1), f);
  EXPECT_EQ(p[0]->ExistEdgeBasic(p[3]), f);
  // p[2] lies inside f but is not its other end, which is all this form considers.
  EXPECT_EQ(p[0]->ExistEdgeBasic(p[2]), nullptr);
  p[0]->AddEdge(e);
  EXPECT_EQ(p[0]->ExistEdge(e, 1), f);  // f stands before e in the ring
  p[0]->RemoveEdge(f);
  EXPECT_EQ(p[0]->ExistEdge(e, 1), e);
  // e is now the only edge in the ring. With 1 the call above returns e itself, with 0 it is not
  // reported.
  EXPECT_EQ(p[0]->ExistEdge(e, 0), nullptr);
  EXPECT_EQ(p[2]->ExistEdge(e, 1), nullptr);  // p2 is no extremity of e
  for (auto* x : {e, f, g}) x->Release();
}

TEST(KVXPolyMCNOPoint, CurvesThroughThePoint) {
  auto* c1 = new KVXPolyMCNOCurve;
  auto* c2 = new KVXPolyMCNOCurve;
  c1->AddPoint(KVXMathPoint(0, 0, 0), 1);
  KVXPolyMCNOPoint* a = c1->GetPoint(1);
  // InsertPoint takes over a reference instead of adding one, so the second curve needs its own.
  // It does not record the curve on the point either, hence the AddCurve that follows.
  a->AddRef();
  c2->InsertPoint(1, a);
  a->AddCurve(c2);
  a->AddCurve(c2);
  // AddPoint has already recorded c1, and the repeated AddCurve of c2 counts once.
  EXPECT_EQ(a->GetNbCurvesAround(), 2);
  EXPECT_TRUE(a->CheckPointIsOnAllCurvesAround());
  auto* b = new KVXPolyMCNOPoint(KVXMathPoint(1, 0, 0));
  b->AddCurve(c2);
  EXPECT_EQ(a->GetCommonCurve(*b), c2);
  EXPECT_EQ(a->GetCommonCurve(*a), nullptr);
  // The curve drops the point, but the point's own list still names c2. That mismatch is what the
  // check below reports and the clean-up then removes, leaving c1.
  c2->RemovePoint(a, 1);
  {
    kvxtest::CaptureOutput out;
    EXPECT_FALSE(a->CheckPointIsOnAllCurvesAround());
    a->RemoveAllCurvesNotContainingPoint();
    EXPECT_EQ(out.Text(),
              "@@@@ Error point not on curve\nPassage dans KVXPolyMCNOPoint::RemoveAllCurvesNotContainingPoint\n");
  }
  EXPECT_EQ(a->GetNbCurvesAround(), 1);
  a->SetIntersectionPoint(7);
  a->SetClassified(1);
  // Clearing one flag, even after it was set with a value other than 1, must leave the other as it
  // was.
  a->SetIntersectionPoint(0);
  EXPECT_FALSE(a->IsIntersectionPoint());
  EXPECT_TRUE(a->IsClassified());
  KVXPolyMCurveNetworkIntersectionPoint* record = a->GetOrCreateNetworkIntersectionPoint();
  EXPECT_EQ(a->GetOrCreateNetworkIntersectionPoint(), record);
  record->AddPoint(3, 30);
  record->AddPoint(4, 40);
  int s = -1, v = -1;
  // GetPoint goes by rank among the entries, not by the first number given to AddPoint. Two
  // entries exist, so rank 3 fails and leaves the outputs untouched, while rank 2 yields 40.
  EXPECT_EQ(record->GetPoint(3, s, v), 1);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(record->GetPoint(2, s, v), 0);
  EXPECT_EQ(v, 40);
  // This lookup goes by the first number given to AddPoint: 3 leads to 30, and the absent 5 gives
  // 0.
  EXPECT_EQ(record->GetVertexIndexInSubMesh(3), 30);
  EXPECT_EQ(record->GetVertexIndexInSubMesh(5), 0);
  b->Release();
  c1->Release();
  c2->Release();
}

// ---- Curves and their record ----------------------------------------------

TEST(KVXPolyMCNOCurve, ClosedTriangleStreamsAndComesBackWithItsFirstPointRepeated) {
  auto* c = new KVXPolyMCNOCurve;
  c->AddPoint(KVXMathPoint(0, 0, 0), 1);
  c->AddPoint(KVXMathPoint(1, 0, 0), 1);
  c->AddPoint(KVXMathPoint(0, 1, 0.5), 1);
  c->SetClosed();
  KVXMathStream stream;
  ASSERT_EQ(c->Stream(stream), 0);
  // A 4-byte count, a 1-byte closed flag and three points of three 8-byte coordinates make 77
  // bytes. The closing point is not written twice.
  EXPECT_EQ(stream.GetLength(), 4u + 1u + 9u * 8u);
  std::int32_t n = 0;
  ASSERT_EQ(stream.ReadLong(n), 0);
  EXPECT_EQ(n, 3);
  // ReadLong has already moved the first stream past the count, so a second stream reads the same
  // bytes from the front.
  KVXMathStream again(stream.GetData(), stream.GetLength());
  KVXMathSetOfPoints points;
  ASSERT_EQ(KVXPolyMCNOCurve::Unstream(again, points), 0);
  ASSERT_EQ(points.GetNumberOfPoints(), 4);
  // The set counts from 0: index 2 is the third corner, and index 3 is the repeat of index 0 that
  // Unstream adds for a closed curve.
  EXPECT_EQ(points.GetPoint(2).GetZ(), 0.5);
  EXPECT_EQ(points.GetPoint(3).SquareDistanceTo(points.GetPoint(0)), 0.0);
  EXPECT_EQ(again.GetRemainingLength(), 0u);
  c->Release();
}

TEST(KVXPolyMCNOCurve, BadRecordsFailAndLeaveNoPoints) {
  // A good open record of two points, then damaged forms of it.
  KVXMathStream good;
  good.WriteLong(2);
  good.WriteBoolean(false);
  for (double d : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0}) good.WriteDouble(d);
  std::vector<unsigned char> bytes(good.GetData(), good.GetData() + good.GetLength());
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  std::vector<Case> cases;
  // The full record is 4 + 1 + 48 = 53 bytes. The cuts leave nothing, part of the count, no flag,
  // no coordinates, a break inside the second coordinate, and a record one byte short.
  for (std::size_t cut : {0u, 3u, 4u, 5u, 20u, 52u}) cases.push_back({"truncated", {bytes.begin(), bytes.begin() + cut}});
  auto withCount = [&](std::int32_t n) {
    std::vector<unsigned char> b = bytes;
    std::memcpy(b.data(), &n, 4);  // the stand-in is little-endian, as the host
    return b;
  };
  cases.push_back({"negative count", withCount(-1)});
  // At 24 bytes a point this count asks for far more than 32 bits can express, and must still end
  // in the ordinary failure.
  cases.push_back({"huge count", withCount(0x7fffffff)});
  // Three points need 77 bytes and only 53 are there.
  cases.push_back({"count beyond the data", withCount(3)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.bytes.size()));
    KVXMathStream in(c.bytes.data(), c.bytes.size());
    // The set starts with five points, so finding none afterwards proves that a failed read
    // empties it.
    KVXMathSetOfPoints points(5);
    EXPECT_EQ(KVXPolyMCNOCurve::Unstream(in, points), -666);
    EXPECT_EQ(points.GetNumberOfPoints(), 0);
  }
  // The undamaged bytes must still load, which ties the failures above to the damage.
  KVXMathStream in(bytes.data(), bytes.size());
  KVXMathSetOfPoints points;
  EXPECT_EQ(KVXPolyMCNOCurve::Unstream(in, points), 0);
  EXPECT_EQ(points.GetNumberOfPoints(), 2);
}

TEST(KVXPolyMCNOCurve, ReplacePointKeepsTheCurveFreeOfRepeats) {
  auto* c = new KVXPolyMCNOCurve;
  c->AddPoint(KVXMathPoint(0, 0, 0), 1);
  c->AddPoint(KVXMathPoint(1, 0, 0), 1);
  KVXPolyMCNOPoint* a = c->GetPoint(1);
  KVXPolyMCNOPoint* b = c->GetPoint(2);
  // b is already on the curve, so putting it in a's place would make it appear twice. Replacing a
  // point by itself is refused as well.
  EXPECT_FALSE(c->ReplacePoint(a, b));
  EXPECT_FALSE(c->ReplacePoint(a, a));
  EXPECT_EQ(c->GetPoint(1), a);
  auto* d = new KVXPolyMCNOPoint(KVXMathPoint(5, 0, 0));
  // The curve takes its own reference to d, unlike InsertPoint, so the test still has one to
  // release at the end. The pointer a must not be used after this.
  EXPECT_TRUE(c->ReplacePoint(a, d));  // releases a, the curve's only holder
  EXPECT_EQ(c->GetPoint(1), d);
  EXPECT_EQ(c->GetPointIndex(d), 1);
  // The box follows the replacement: its largest x goes from 1 to 5.
  EXPECT_EQ(c->GetBox().GetMax().GetX(), 5.0);
  // Removing a point the curve does not hold changes nothing and releases nothing.
  auto* e = new KVXPolyMCNOPoint(KVXMathPoint(9, 0, 0));
  EXPECT_EQ(c->RemovePoint(e, 1), 0);
  EXPECT_EQ(c->GetNbPoints(), 2);
  // AddRef returns the new count, so 2 means that e had only its creation reference left. Two
  // releases then balance it.
  EXPECT_EQ(e->AddRef(), 2);
  e->Release();
  e->Release();
  EXPECT_EQ(c->RemovePoint(nullptr, 1), -666);
  // Inserting at size + 1 appends.
  auto* f = new KVXPolyMCNOPoint(KVXMathPoint(-1, 0, 0));
  // The curve takes over f's creation reference, which is why the test never releases f.
  c->InsertPoint(3, f);
  EXPECT_EQ(c->GetPoint(3), f);
  EXPECT_EQ(c->GetBox().GetMin().GetX(), -1.0);
  c->Release();
  EXPECT_EQ(d->AddRef(), 2);  // the test's own reference and this one: the curve let its go
  d->Release();
  d->Release();
}

TEST(KVXPolyMCNOCurve, MadeFromAMeshCurve) {
  struct Case {
    std::vector<int> vertices;
    bool closed;
    int points;
  };
  // A last vertex equal to the first closes the curve and is dropped, so 1 2 3 1 gives three
  // points. A single vertex is trivially its own first and last, yet stays open.
  const Case cases[] = {{{1, 2, 3, 1}, true, 3}, {{1, 2, 3}, false, 3}, {{4}, false, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.points);
    auto* mc = new KVXPolyMCurve(nullptr);
    for (int v : k.vertices) {
      KVXPolyMPoint p;
      p.SetVertex(v);
      p.SetPosition(KVXMathPoint(v, 0, 0));
      mc->AppendPoint(p);
    }
    auto* c = new KVXPolyMCNOCurve(*mc);
    EXPECT_EQ(c->IsClosed() != 0, k.closed);
    ASSERT_EQ(c->GetNbPoints(), k.points);
    EXPECT_EQ(c->GetPoint(1)->GetLocation().GetType(), KVXPoly::eVertex);
    EXPECT_TRUE(c->GetPoint(1)->IsPartOfCurvesAround(c));
    c->Release();
    mc->Release();
  }
}

// ---- Edges and loops -------------------------------------------------------

TEST(KVXPolyMCNOEdge, InvertingTwiceRestoresTheChain) {
  Points p(4);
  auto* e = new KVXPolyMCNOEdge(Chain({p[0], p[1], p[2], p[3]}));
  e->InvertExtremities();
  KVXPolyMCNOPoint *s = nullptr, *t = nullptr;
  e->GetExtremities(s, t);
  EXPECT_EQ(s, p[3]);
  // The chain now reads 3 2 1 0, so position 2 holds p[2]. The inner points turn round along with
  // the ends.
  EXPECT_EQ((*e->GetPoints())[2], p[2]);
  e->InvertExtremities();
  e->GetExtremities(s, t);
  EXPECT_EQ(s, p[0]);
  EXPECT_EQ(t, p[3]);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ((*e->GetPoints())[i], p[i - 1]);
  EXPECT_EQ(e->GetOtherExtremity(p[0]), p[3]);
  EXPECT_EQ(e->GetOtherExtremity(p[1]), nullptr);
  e->Release();
}

TEST(KVXPolyMCNOEdge, LocalDirectionSkipsPointsOnTheExtremity) {
  auto* a = new KVXPolyMCNOPoint(KVXMathPoint(0, 0, 0));
  auto* near = new KVXPolyMCNOPoint(KVXMathPoint(5e-9, -5e-9, 0));
  auto* b = new KVXPolyMCNOPoint(KVXMathPoint(2, 0, 0));
  auto* c = new KVXPolyMCNOPoint(KVXMathPoint(2, 3, 0));
  auto* e = new KVXPolyMCNOEdge(Chain({a, near, b, c}));
  KVXMathVector d;
  EXPECT_EQ(e->GetLocalEdgeDirection(a, d), 0);
  // The point about 7e-9 away is passed over and b gives the direction. The vector is the plain
  // difference (2, 0, 0), not a unit vector.
  EXPECT_EQ(d.GetX(), 2.0);
  EXPECT_EQ(e->GetLocalEdgeDirection(c, d), 0);  // from the end: the last-but-one first
  EXPECT_EQ(d.GetY(), -3.0);
  EXPECT_EQ(e->GetLocalEdgeDirection(nullptr, d), -666);
  auto* f = new KVXPolyMCNOEdge(Chain({a, near}));
  // No point of this chain lies clear of a, so there is no direction. The result 1 keeps this case
  // apart from the -666 for a null point.
  EXPECT_EQ(f->GetLocalEdgeDirection(a, d), 1);
  for (auto* x : {e, f}) x->Release();
  for (auto* x : {a, near, b, c}) x->Release();
}

TEST(KVXPolyMCNOLoop, SameAndConfusedLoops) {
  Points p(4);
  // A triangle 0-1-2 of edges x (0-1), y (1-2), z (2-0), and a second edge w (0-1).
  auto* x = new KVXPolyMCNOEdge(Chain({p[0], p[1]}));
  auto* y = new KVXPolyMCNOEdge(Chain({p[1], p[2]}));
  auto* z = new KVXPolyMCNOEdge(Chain({p[2], p[0]}));
  auto make = [](KVXPolyMCNOPoint* iStart, std::initializer_list<KVXPolyMCNOEdge*> iEdges) {
    auto* l = new KVXPolyMCNOLoop(iStart);
    for (auto* e : iEdges) l->AddEdge(e);
    return l;
  };
  KVXPolyMCNOLoop* abc = make(p[0], {x, y, z});
  KVXPolyMCNOLoop* bca = make(p[1], {y, z, x});
  KVXPolyMCNOLoop* acb = make(p[0], {z, y, x});
  KVXPolyMCNOLoop* oneEdge = make(p[0], {x});
  // Both walk 0-1-2-0 in the same sense and differ only in where they start, so the edge lists
  // match after a rotation.
  EXPECT_TRUE(abc->IsSameLoop(*bca));
  // acb has the same three edges but runs 0-2-1-0, and no rotation of z, y, x gives x, y, z.
  EXPECT_FALSE(abc->IsSameLoop(*acb));
  EXPECT_FALSE(abc->IsSameLoop(*oneEdge));
  EXPECT_TRUE(abc->IsConfusedWith(*bca));
  // acb walks y and x in the other direction: not confused.
  EXPECT_FALSE(abc->IsConfusedWith(*acb));
  EXPECT_FALSE(abc->IsConfusedWith(*oneEdge));
  for (auto* l : {abc, bca, acb, oneEdge}) l->Release();
  for (auto* e : {x, y, z}) e->Release();
}
