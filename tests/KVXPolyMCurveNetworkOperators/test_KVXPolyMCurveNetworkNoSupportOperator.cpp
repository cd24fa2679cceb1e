// Network of 3D polylines: inputs, streams, crossings within the tolerance,
// merges, incremental updates, and the parallel reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "KVXMathStream.h"
#include "KVXPolyMCNOCurve.h"
#include "KVXPolyMCNOEdge.h"
#include "KVXPolyMCNOPoint.h"
#include "KVXPolyMCurveNetworkNoSupportOperator.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestPolylines.h"
#include "internal/KVXPolyMCurveNetworkNoSupportOperatorImpl.h"

namespace {

using Op = KVXPolyMCurveNetworkNoSupportOperator;

// Points go in exactly as listed, so repeats, NaN and infinities reach the operator under test
// unfiltered.
KVXMathSetOfPoints Polyline(std::initializer_list<KVXMathPoint> iPoints) {
  KVXMathSetOfPoints set;
  for (const KVXMathPoint& p : iPoints) set.AddPoint(p);
  return set;
}

// An operator released at the end of the scope, its diagnostics captured.
struct Network {
  explicit Network(double iTolerance) : op(KVXPolyCreateMCurveNetworkNoSupportOperator(iTolerance)) {}
  // The operator is reference counted, so it is released and not deleted. This body runs before
  // the members are destroyed, so anything written during the release is still captured.
  ~Network() { op->Release(); }
  // When given, oHandles needs room for one handle per set, in the order of the sets. The sets are
  // copied because the operator takes a pointer to a contiguous array and a count.
  int Add(std::initializer_list<KVXMathSetOfPoints> iSets, unsigned int* oHandles = nullptr) {
    std::vector<KVXMathSetOfPoints> sets(iSets);
    return op->AddPolyCurves(sets.data(), static_cast<int>(sets.size()), oHandles);
  }
  // Gives the tests the curves, handles and counters held behind the public operator.
  KVXPolyMCurveNetworkNoSupportOperatorImpl& Impl() { return *op->GetImpl(); }
  // Declared before op so that capturing starts before the operator is created; members are
  // initialised in declaration order.
  kvxtest::CaptureOutput out;
  Op* op;
};

// The network as text: sorted vertex positions and sorted edges (by the
// positions of their extremities), rounded to 1e-9. Chains are not compared:
// after a removal, a curve keeps the points its former crossings put in it.
struct Shape {
  std::vector<std::tuple<double, double, double>> vertices;
  std::vector<std::string> edges;
  bool operator==(const Shape& o) const { return vertices == o.vertices && edges == o.edges; }
};
// Two networks may compute the same crossing in a different order and differ in the last bits;
// rounding lets such positions compare equal.
std::tuple<double, double, double> Key(const KVXMathPoint& p) {
  auto r = [](double v) { return std::round(v * 1e9) / 1e9; };
  return {r(p.GetX()), r(p.GetY()), r(p.GetZ())};
}
// std::to_string writes six decimals, so edges are compared more coarsely than the vertices, which
// keep their rounded doubles.
std::string Text(const std::tuple<double, double, double>& k) {
  return std::to_string(std::get<0>(k)) + "," + std::to_string(std::get<1>(k)) + "," + std::to_string(std::get<2>(k));
}
Shape ShapeOf(const Op& iOp) {
  Shape s;
  const KVXPolyMCurveNetworkNoSupportOperatorImpl& impl = *iOp.GetImpl();
  for (int i = 1; i <= impl.NetworkVertices().Size(); ++i) s.vertices.push_back(Key(impl.NetworkVertices()[i]->GetPosition()));
  for (int i = 1; i <= impl.NetworkEdges().Size(); ++i) {
    KVXPolyMCNOPoint *a = nullptr, *b = nullptr;
    impl.NetworkEdges()[i]->GetExtremities(a, b);
    std::string ta = Text(Key(a->GetPosition())), tb = Text(Key(b->GetPosition()));
    // Putting the smaller text first makes an edge read the same whichever extremity is its start.
    if (tb < ta) std::swap(ta, tb);
    s.edges.push_back(ta + " " + tb);
  }
  // The order of vertices and edges depends on how the network was built up, so both lists are
  // sorted before they are compared.
  std::sort(s.vertices.begin(), s.vertices.end());
  std::sort(s.edges.begin(), s.edges.end());
  return s;
}

}  // namespace

// ---- Inputs ----------------------------------------------------------------

TEST(KVXPolyMCurveNetworkNoSupportOperator, PointSetsBecomeCurves) {
  Network net(0.01);
  // The last point within 1e-3 of the first closes the curve; repeats are dropped.
  unsigned int handles[2] = {0, 0};
  ASSERT_EQ(net.Add({Polyline({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.0005, 0, 0}}),
                     Polyline({{5, 0, 0}, {6, 0, 0}, {5, 0.01, 0}})},
                    handles),
            0);
  EXPECT_EQ(handles[0], 1u);
  EXPECT_EQ(handles[1], 2u);
  const KVXRawCollPV& curves = net.Impl().NetworkCurves();
  ASSERT_EQ(curves.Size(), 2);
  // The collection holds untyped pointers and counts from 1, hence the casts and the indices 1 and
  // 2.
  auto* first = static_cast<KVXPolyMCNOCurve*>(curves[1]);
  auto* second = static_cast<KVXPolyMCNOCurve*>(curves[2]);
  EXPECT_TRUE(first->IsClosed());
  // Five points were given: the repeated (1, 0, 0) is dropped, and so is the last point, 0.0005
  // from the first, which leaves 3.
  EXPECT_EQ(first->GetNbPoints(), 3);
  EXPECT_FALSE(second->IsClosed());  // 0.01 apart: open
  EXPECT_EQ(second->GetNbPoints(), 3);
  // Forgets what was written while the curves were added, so that the text compared below is the
  // dump alone.
  net.out.Clear();
  net.op->Dump(KVXGMQOutput::GetOut());
  EXPECT_EQ(net.out.Text(), "NbCurves : 2\n\tCurve #1 : Closed \t 3 points\n\tCurve #2 : Opened \t 3 points\n");
}

TEST(KVXPolyMCurveNetworkNoSupportOperator, BadInputChangesNothing) {
  Network net(0.01);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(net.op->AddPolyCurves(nullptr, 1, nullptr), -666);
  KVXMathSetOfPoints one = Polyline({{0, 0, 0}, {1, 0, 0}});
  // A count of zero is a success that adds nothing, while the variant with given handles returns 1
  // for it, as checked at the end of this test.
  EXPECT_EQ(net.op->AddPolyCurves(&one, 0, nullptr), 0);
  struct Case {
    const char* name;
    KVXMathSetOfPoints bad;
  };
  std::vector<Case> cases = {{"empty set", KVXMathSetOfPoints()},
                             {"nan", Polyline({{0, 0, 0}, {nan, 0, 0}})},
                             {"inf", Polyline({{0, 0, 0}, {1, -inf, 0}})}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    net.out.Clear();
    // The good set comes first, so a call that stored curves one by one before meeting the bad set
    // would leave a trace in the counts checked after the loop.
    KVXMathSetOfPoints sets[2] = {one, c.bad};
    EXPECT_EQ(net.op->AddPolyCurves(sets, 2, nullptr), 1);
    EXPECT_NE(net.out.Text().find("@@@@ "), std::string::npos);
  }
  EXPECT_EQ(net.Impl().NetworkCurves().Size(), 0);
  // The failed calls must not use up handles either: the counter still has its starting value.
  EXPECT_EQ(net.Impl().HandleCounter(), 0u);
  unsigned int h = 1;
  EXPECT_EQ(net.op->AddPolyCurvesWithHandles(0, &one, &h), 1);
  EXPECT_EQ(net.op->AddPolyCurvesWithHandles(1, &one, nullptr), 1);
}

TEST(KVXPolyMCurveNetworkNoSupportOperator, GivenHandlesRaiseTheCounter) {
  Network net(0.01);
  ASSERT_EQ(net.Add({Polyline({{0, 0, 0}, {1, 0, 0}}), Polyline({{0, 1, 0}, {1, 1, 0}}),
                     Polyline({{0, 2, 0}, {1, 2, 0}})}),
            0);
  KVXMathSetOfPoints sets[2] = {Polyline({{0, 3, 0}, {1, 3, 0}}), Polyline({{0, 4, 0}, {1, 4, 0}})};
  const unsigned int given[2] = {7, 40};
  ASSERT_EQ(net.op->AddPolyCurvesWithHandles(2, sets, given), 0);
  const KVXRawCollKVXULONG32& handles = net.Impl().Handles();
  ASSERT_EQ(handles.Size(), 5);
  EXPECT_EQ(std::vector<std::uint32_t>(handles.begin(), handles.end()), (std::vector<std::uint32_t>{1, 2, 3, 7, 40}));
  // The counter moves past the largest given handle, 40 + 1 = 41, so it stands above the handles
  // in use and a later automatic one cannot repeat them.
  EXPECT_EQ(net.Impl().HandleCounter(), 41u);
  // Unknown handle: 1.
  const unsigned int unknown[2] = {7, 8};
  EXPECT_EQ(net.op->RemovePolyCurves(unknown, 2), 1);
}

TEST(KVXPolyMCurveNetworkNoSupportOperator, ChangeOfToleranceToZeroChangesNothing) {
  Network net(0.01);
  // A gap of 0.02 along the common normal: no crossing at 0.01.
  net.Add({Polyline({{0, 0, 0}, {2, 0, 0}}), Polyline({{1, -1, 0.02}, {1, 1, 0.02}})});
  // Zero and negative tolerances are both ignored; the network keeps working with 0.01.
  net.op->ChangeConfusionTolerance(0.0, 0);
  net.op->ChangeConfusionTolerance(-1.0, 0);
  ASSERT_EQ(net.op->Run(), 0);
  EXPECT_EQ(net.op->GetNbNetworkVertices(), 0);
}

// ---- Streams ---------------------------------------------------------------

TEST(KVXPolyMCurveNetworkNoSupportOperator, StreamedCurvesComeBackWithTheirHandles) {
  Network net(0.01);
  unsigned int handles[2];
  ASSERT_EQ(net.Add({Polyline({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}), Polyline({{3, 0, 0}, {4, 1, 2}})},
                    handles),
            0);
  KVXMathStream stream;
  ASSERT_EQ(net.op->StreamPolyCurves(stream), 0);
  KVXMathStream in(stream.GetData(), stream.GetLength());
  int count = 0;
  KVXMathSetOfPoints* curves = nullptr;
  unsigned int* read = nullptr;
  // On success the two arrays are allocated by the call and belong to the caller, who frees them
  // with delete[] as below.
  ASSERT_EQ(Op::UnstreamPolyCurves(in, count, curves, read, 1), 0);
  ASSERT_EQ(count, 2);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read[0], handles[0]);
  EXPECT_EQ(read[1], handles[1]);
  // Three points were kept for the closed curve; the stream repeats the first as a fourth, which
  // is what lets a later add see that the curve is closed.
  EXPECT_EQ(curves[0].GetNumberOfPoints(), 4);  // closed: first point repeated
  // Read back and added again, the closed curve is recognised as closed.
  Network again(0.01);
  ASSERT_EQ(again.op->AddPolyCurves(curves, count, nullptr), 0);
  EXPECT_TRUE(static_cast<KVXPolyMCNOCurve*>(again.Impl().NetworkCurves()[1])->IsClosed());
  delete[] curves;
  delete[] read;

  // Damaged streams: a failure code, zero and null, nothing left allocated.
  std::vector<unsigned char> bytes(stream.GetData(), stream.GetData() + stream.GetLength());
  for (std::size_t cut = 0; cut < bytes.size(); cut += 3) {
    SCOPED_TRACE(cut);
    KVXMathStream truncated(bytes.data(), cut);
    // The outputs start with a wrong count and non-null pointers, so the checks below prove that
    // the call resets them on failure. These pointers are compared but not dereferenced.
    count = 5;
    curves = reinterpret_cast<KVXMathSetOfPoints*>(&count);
    read = reinterpret_cast<unsigned int*>(&count);
    const int rc = Op::UnstreamPolyCurves(truncated, count, curves, read, 1);
    EXPECT_EQ(curves, nullptr);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(count, 0);
    // The stream opens with one byte and a four-byte count. Cuts at 0 and 3 end inside that
    // header, and there the return code is left open; from 6 on, curve data is missing and the
    // call must fail.
    if (cut > 5) {
      EXPECT_EQ(rc, -666);
    }
  }
  for (std::int32_t n : {-5, 0x7fffffff, 3}) {
    SCOPED_TRACE(n);
    std::vector<unsigned char> b = bytes;
    // Overwrites the curve count, which follows the first byte. A negative count reads as no
    // curves and succeeds, while 3 asks for more than the two curves stored, and the huge value
    // must fail before it leads to an allocation of that size.
    std::memcpy(b.data() + 1, &n, 4);
    KVXMathStream bad(b.data(), b.size());
    const int rc = Op::UnstreamPolyCurves(bad, count, curves, read, 1);
    EXPECT_EQ(curves, nullptr);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(rc, n < 1 ? 0 : -666);
  }
  // n = 0: no curve, null arrays.
  KVXMathStream empty;
  // The same header written by hand: one byte, then a count of zero.
  empty.WriteUChar(1);
  empty.WriteLong(0);
  KVXMathStream emptyIn(empty.GetData(), empty.GetLength());
  EXPECT_EQ(Op::UnstreamPolyCurves(emptyIn, count, curves, read, 1), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(curves, nullptr);
}

// ---- Crossings -------------------------------------------------------------

TEST(KVXPolyMCurveNetworkNoSupportOperator, CrossingsWithinTheTolerance) {
  const double tol = 0.01;
  struct Case {
    const char* name;
    KVXMathSetOfPoints second;
    int vertices;
  };
  const double rad = 3.14159265358979 / 180;
  // The first curve runs from x = 0 to 2 along the axis. In the second case of 4 degrees the other
  // curve rises 0.1119 over 1.6, a slope of 0.0699, which is the tangent of 4 degrees; it does
  // cross the axis, yet so flat a crossing gives no vertex.
  std::vector<Case> cases = {
      {"right angle, gap half the tolerance", Polyline({{1, -1, tol / 2}, {1, 1, tol / 2}}), 1},
      {"right angle, gap twice the tolerance", Polyline({{1, -1, 2 * tol}, {1, 1, 2 * tol}}), 0},
      {"4 degrees apart, touching", Polyline({{0, 0, 0}, {2 * std::cos(4 * rad), 2 * std::sin(4 * rad), 0}}), 0},
      {"4 degrees apart, crossing", Polyline({{0.2, -0.05, 0}, {1.8, 0.0619, 0}}), 0},
      {"open end short of the curve", Polyline({{1, tol / 2, 0}, {1, 1, 0}}), 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Network net(tol);
    ASSERT_EQ(net.Add({Polyline({{0, 0, 0}, {2, 0, 0}}), c.second}), 0);
    ASSERT_EQ(net.op->Run(), 0);
    EXPECT_EQ(net.op->GetNbNetworkVertices(), c.vertices);
    // Where no vertex is expected this loop has nothing to visit. The other cases all meet at x =
    // 1, and with a gap in z only a finite height is required.
    for (int i = 1; i <= net.Impl().NetworkVertices().Size(); ++i) {
      const KVXMathPoint& p = net.Impl().NetworkVertices()[i]->GetPosition();
      EXPECT_NEAR(p.GetX(), 1.0, 1e-9);
      EXPECT_TRUE(std::isfinite(p.GetZ()));
    }
  }
}

TEST(KVXPolyMCurveNetworkNoSupportOperator, CrossingNearAnEndIsTakenAtTheEnd) {
  Network net(0.01);
  // The second curve crosses the first 0.0004 from its point (1, 0, 0).
  ASSERT_EQ(net.Add({Polyline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), Polyline({{1.0004, -1, 0}, {1.0004, 1, 0}})}), 0);
  ASSERT_EQ(net.op->Run(), 0);
  ASSERT_EQ(net.op->GetNbNetworkVertices(), 1);
  // The first curve keeps its 3 points because the crossing is taken at the existing point (1, 0,
  // 0). Inserting one at 1.0004 would have made 4.
  EXPECT_EQ(static_cast<KVXPolyMCNOCurve*>(net.Impl().NetworkCurves()[1])->GetNbPoints(), 3);  // no new point there
}

TEST(KVXPolyMCurveNetworkNoSupportOperator, SharedEndPointStaysWhereItIs) {
  Network net(0.01);
  ASSERT_EQ(net.Add({Polyline({{0, 0, 0}, {1, 0, 0}}), Polyline({{1, 0, 0}, {1, 1, 0}})}), 0);
  ASSERT_EQ(net.op->Run(), 0);
  ASSERT_EQ(net.op->GetNbNetworkVertices(), 1);
  const KVXMathPoint& p = net.Impl().NetworkVertices()[1]->GetPosition();
  // Compared exactly and not within a margin: a shared end must keep its coordinates, without the
  // rounding that averaging or recomputing could bring.
  EXPECT_EQ(p.GetX(), 1.0);
  EXPECT_EQ(p.GetY(), 0.0);
  // The vertex is one point object that both curves refer to, so it counts two curves around it.
  EXPECT_EQ(net.Impl().NetworkVertices()[1]->GetNbCurvesAround(), 2);
}

namespace {
// A network whose vertices the test lays down by hand.
class HandVertices : public KVXPolyMCurveNetworkNoSupportOperatorImpl {
 public:
  using KVXPolyMCurveNetworkNoSupportOperatorImpl::KVXPolyMCurveNetworkNoSupportOperatorImpl;
  // A one-point curve at iAt whose point is a network vertex.
  KVXPolyMCNOPoint* AddVertex(const KVXMathPoint& iAt) {
    // Fills the protected collections directly, so the merge can be tested on chosen positions
    // without a search for crossings.
    auto* c = new KVXPolyMCNOCurve;
    c->AddPoint(iAt, 1);
    _curves.Append(c);
    KVXPolyMCNOPoint* p = c->GetPoint(1);
    // The point is marked as an intersection before it joins the vertices, as the merge works on
    // intersection points.
    p->SetIntersectionPoint(1);
    _vertices.Append(p);
    return p;
  }
};
}  // namespace

TEST(KVXPolyMCurveNetworkNoSupportOperator, CloseCrossingsMergeAtTheirCentroid) {
  kvxtest::CaptureOutput out;
  HandVertices net(0.01);
  KVXPolyMCNOPoint* leader = net.AddVertex({1, 0, 0});
  net.AddVertex({1.006, 0, 0});   // within the tolerance of the leader
  net.AddVertex({1, 0.009, 0});   // too
  KVXPolyMCNOPoint* far = net.AddVertex({1.016, 0, 0});  // within 0.01 of the second only: measured from the leader
  ASSERT_EQ(net.MergeClosedIntersectionPoints(), 0);
  ASSERT_EQ(net.NetworkVertices().Size(), 2);
  EXPECT_EQ(net.NetworkVertices()[1], leader);
  EXPECT_EQ(net.NetworkVertices()[2], far);
  // The centroid is taken over the three merged points: x = (1 + 1.006 + 1) / 3 = 1.002 and y =
  // 0.009 / 3 = 0.003. The far vertex has no part in it.
  EXPECT_NEAR(leader->GetPosition().GetX(), 3.006 / 3, 1e-12);
  EXPECT_NEAR(leader->GetPosition().GetY(), 0.003, 1e-12);
  // Each merged vertex brought its own one-point curve, and the leader now answers for all three.
  EXPECT_EQ(leader->GetNbCurvesAround(), 3);
  // The curves must point at the leader itself. One still holding a merged point would no longer
  // be connected to the network vertex.
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(static_cast<KVXPolyMCNOCurve*>(net.NetworkCurves()[i])->GetPoint(1), leader);
}

TEST(KVXPolyMCurveNetworkNoSupportOperator, HugeCoordinatesGiveNoNaNPoint) {
  Network net(0.01);
  ASSERT_EQ(net.Add({Polyline({{-1e300, 0, 0}, {1e300, 0, 0}}), Polyline({{0, -1e300, 0}, {0, 1e300, 0}}),
                     Polyline({{-1e308, -1e308, 0}, {1e308, 1e308, 1e308}})}),
            0);
  // Squares of 1e300 overflow to infinity, and the extent from -1e308 to 1e308 does so even as a
  // plain difference; infinity minus infinity then gives NaN. The number of vertices is left open,
  // but any vertex found must be finite.
  ASSERT_EQ(net.op->Run(), 0);
  for (int i = 1; i <= net.Impl().NetworkVertices().Size(); ++i) {
    const KVXMathPoint& p = net.Impl().NetworkVertices()[i]->GetPosition();
    EXPECT_TRUE(std::isfinite(p.GetX()) && std::isfinite(p.GetY()) && std::isfinite(p.GetZ()));
  }
}

namespace {
// A network whose curve collection the test can break.
class BreakableNetwork : public KVXPolyMCurveNetworkNoSupportOperatorImpl {
 public:
  using KVXPolyMCurveNetworkNoSupportOperatorImpl::KVXPolyMCurveNetworkNoSupportOperatorImpl;
  // A null curve makes the next run fail inside its computation.
  void Break() { _curves.Append(nullptr); }
  // Removes the last entry, so it undoes Break only if nothing was appended in between.
  void Mend() { _curves.RemovePosition(_curves.Size()); }
};
}  // namespace

TEST(KVXPolyMCurveNetworkNoSupportOperator, RunAfterAFailedRunReturnsItsCodeAndWritesNothing) {
  kvxtest::CaptureOutput out;
  BreakableNetwork net(0.01);
  KVXMathSetOfPoints sets[2] = {Polyline({{0, 0, 0}, {2, 0, 0}}), Polyline({{1, -1, 0}, {1, 1, 0}})};
  ASSERT_EQ(net.AddPolyCurves(sets, 2, nullptr), 0);
  net.Break();
  EXPECT_EQ(net.Run(), -666);
  EXPECT_NE(out.Text().find("ComputeIntersectionPoints()"), std::string::npos);
  // With the null gone the curves are sound again, so the second failure can come only from the
  // error kept from the first run. Clearing the output shows that this run writes no message of
  // its own.
  net.Mend();
  out.Clear();
  EXPECT_EQ(net.Run(), -666);
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(net.GetLastRunError(), -666);
}

// ---- Incremental updates ---------------------------------------------------

TEST(KVXPolyMCurveNetworkNoSupportOperator, RemovingACrossingCurveJoinsTheEdgesOfTheOther) {
  Network net(0.01);
  unsigned int h[3];
  // The horizontal is crossed at x = 1 and x = 2, its one edge between them.
  // Removing the x = 1 curve takes that crossing and that edge out.
  ASSERT_EQ(net.Add({Polyline({{0, 0, 0}, {3, 0, 0}}), Polyline({{1, -1, 0}, {1, 1, 0}}),
                     Polyline({{2, -1, 0}, {2, 1, 0}})},
                    h),
            0);
  ASSERT_EQ(net.op->Run(), 0);
  EXPECT_EQ(net.op->GetNbNetworkVertices(), 2);
  EXPECT_EQ(net.op->GetNbNetworkEdges(), 1);  // between the two crossings on the horizontal
  // h[1] is the handle of the curve at x = 1. The removal shows in the network after the next run,
  // which also records what disappeared.
  ASSERT_EQ(net.op->RemovePolyCurves(&h[1], 1), 0);
  ASSERT_EQ(net.op->Run(), 0);
  EXPECT_EQ(net.op->GetNbNetworkVertices(), 1);
  EXPECT_EQ(net.op->GetNbNetworkEdges(), 0);
  KVXListPtrKVXPolyMCNOPoint removedVertices;
  EXPECT_EQ(net.op->GetNetworkVerticesRemovedDuringLastRun(removedVertices), 1);
  // The removed vertex can still be read after the run, through the list filled by the operator.
  EXPECT_NEAR(removedVertices[1]->GetPosition().GetX(), 1.0, 1e-12);
  KVXListPtrKVXPolyMCNOEdge removedEdges;
  EXPECT_EQ(net.op->GetNetworkEdgesRemovedDuringLastRun(removedEdges), 1);
  EXPECT_EQ(net.Impl().NetworkCurves().Size(), 2);
  EXPECT_EQ(net.Impl().Handles().Size(), 2);
  // Handles stay in step with the curves: with the second entry gone, the handle of the x = 2
  // curve moves from place 3 to place 2 and keeps its value.
  EXPECT_EQ(net.Impl().Handles()[2], h[2]);
}

TEST(KVXPolyMCurveNetworkNoSupportOperator, RemovingTheMiddleCrossingJoinsTwoEdgesIntoOne) {
  Network net(0.01);
  unsigned int h[4];
  ASSERT_EQ(net.Add({Polyline({{0, 0, 0}, {4, 0, 0}}), Polyline({{1, -1, 0}, {1, 1, 0}}),
                     Polyline({{2, -1, 0}, {2, 1, 0}}), Polyline({{3, -1, 0}, {3, 1, 0}})},
                    h),
            0);
  ASSERT_EQ(net.op->Run(), 0);
  // Crossings at x = 1, 2 and 3 give two edges on the horizontal; the stretches outside them end
  // at no vertex and are not edges.
  EXPECT_EQ(net.op->GetNbNetworkEdges(), 2);
  ASSERT_EQ(net.op->RemovePolyCurves(&h[2], 1), 0);
  ASSERT_EQ(net.op->Run(), 0);
  ASSERT_EQ(net.op->GetNbNetworkEdges(), 1);
  KVXPolyMCNOPoint *a = nullptr, *b = nullptr;
  net.Impl().NetworkEdges()[1]->GetExtremities(a, b);
  // The direction of the joined edge is not fixed, so its ends are compared as smaller and larger
  // x.
  EXPECT_NEAR(std::min(a->GetPosition().GetX(), b->GetPosition().GetX()), 1.0, 1e-12);
  EXPECT_NEAR(std::max(a->GetPosition().GetX(), b->GetPosition().GetX()), 3.0, 1e-12);
  Op::History history;
  EXPECT_EQ(net.op->GetNetworkEdgesRemovedDuringLastRun(history), 2);
  // Both former edges are recorded as removed, but joining is not a split: neither record names
  // the new edge, which has to be found among the network edges.
  for (const auto& record : history) EXPECT_TRUE(record._newEdges.empty());
}

TEST(KVXPolyMCurveNetworkNoSupportOperator, AddedCurveSplitsTheEdgeItCrosses) {
  Network net(0.01);
  ASSERT_EQ(net.Add({Polyline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}),
                     Polyline({{0.5, -1, 0}, {0.5, 1, 0}}), Polyline({{3.5, -1, 0}, {3.5, 1, 0}})}),
            0);
  ASSERT_EQ(net.op->Run(), 0);
  ASSERT_EQ(net.op->GetNbNetworkEdges(), 1);
  // Kept to compare identity later: the old edge must be the one in the record, and its two
  // extremities must reappear as the outer ends of the new edges.
  KVXPolyMCNOEdge* old = net.Impl().NetworkEdges()[1];
  KVXPolyMCNOPoint *s = nullptr, *t = nullptr;
  old->GetExtremities(s, t);
  // Crossing nothing: the history stays empty.
  ASSERT_EQ(net.Add({Polyline({{10, 10, 10}, {11, 10, 10}})}), 0);
  ASSERT_EQ(net.op->Run(), 0);
  Op::History history;
  // The new curve lies far from the others, so the existing edge survives the run and is not
  // rebuilt.
  EXPECT_EQ(net.op->GetNetworkEdgesRemovedDuringLastRun(history), 0);
  EXPECT_EQ(net.op->GetNbNetworkEdges(), 1);
  // Crossing the edge at x = 2.5: the old edge's record gets two edges in chain order from its start.
  ASSERT_EQ(net.Add({Polyline({{2.5, -1, 0}, {2.5, 1, 0}})}), 0);
  ASSERT_EQ(net.op->Run(), 0);
  EXPECT_EQ(net.op->GetNbNetworkEdges(), 2);
  ASSERT_EQ(net.op->GetNetworkEdgesRemovedDuringLastRun(history), 1);
  const auto& record = *history.begin();
  EXPECT_EQ(record._removed, old);
  ASSERT_EQ(record._newEdges.size(), 2u);
  KVXPolyMCNOPoint *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
  record._newEdges[0]->GetExtremities(a, b);
  record._newEdges[1]->GetExtremities(c, d);
  // The new edges run s to the crossing and the crossing to t. The comparisons are between
  // pointers, so the two edges share one vertex object at x = 2.5.
  EXPECT_EQ(a, s);
  EXPECT_EQ(b, c);
  EXPECT_EQ(d, t);
  EXPECT_NEAR(b->GetPosition().GetX(), 2.5, 1e-12);
}

// Oracle: an updated network has the vertices and edges of a full rebuild;
// the box filters change nothing.
TEST(KVXPolyMCurveNetworkNoSupportOperator, IncrementalNetworkMatchesAFullRebuild) {
  const double tol = 1e-4;
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::vector<KVXMathSetOfPoints> sets = kvxtest::RandomPolylines(30, 20, seed);
    // full and unfiltered hold the first 25 curves, while incremental starts with all 30 and is
    // taken down to 25 and back.
    Network full(tol), unfiltered(tol), incremental(tol);
    // Set before any curve is added, so the whole computation of this network goes without the
    // filters.
    unfiltered.Impl().SetUseBoxFilters(false);
    ASSERT_EQ(full.op->AddPolyCurves(sets.data(), 25, nullptr), 0);
    ASSERT_EQ(unfiltered.op->AddPolyCurves(sets.data(), 25, nullptr), 0);
    ASSERT_EQ(full.op->Run(), 0);
    ASSERT_EQ(unfiltered.op->Run(), 0);
    EXPECT_TRUE(ShapeOf(*full.op) == ShapeOf(*unfiltered.op));
    // Guards the comparisons: two empty networks would agree without showing anything.
    EXPECT_GT(full.op->GetNbNetworkVertices(), 10);

    unsigned int handles[30];
    ASSERT_EQ(incremental.op->AddPolyCurves(sets.data(), 30, handles), 0);
    ASSERT_EQ(incremental.op->Run(), 0);
    // Remove the last five and add them back: back to the 30-curve network.
    Network all(tol);
    ASSERT_EQ(all.op->AddPolyCurves(sets.data(), 30, nullptr), 0);
    ASSERT_EQ(all.op->Run(), 0);
    EXPECT_TRUE(ShapeOf(*incremental.op) == ShapeOf(*all.op));
    ASSERT_EQ(incremental.op->RemovePolyCurves(handles + 25, 5), 0);
    ASSERT_EQ(incremental.op->Run(), 0);
    // With the last five curves removed, the network must match one that never held them.
    EXPECT_TRUE(ShapeOf(*incremental.op) == ShapeOf(*full.op));
    // The five curves go in as new ones with new handles, which are not asked for here.
    ASSERT_EQ(incremental.op->AddPolyCurves(sets.data() + 25, 5, nullptr), 0);
    ASSERT_EQ(incremental.op->Run(), 0);
    EXPECT_TRUE(ShapeOf(*incremental.op) == ShapeOf(*all.op));
  }
}

// The reset after a change of tolerance gives each curve its points back on
// worker threads, sharing points between curves.
TEST(KVXPolyMCurveNetworkNoSupportOperatorParallel, ResetAfterAToleranceChangeRebuildsTheSameNetwork) {
  std::vector<KVXMathSetOfPoints> sets = kvxtest::RandomPolylines(60, 30, 7);
  Network net(1e-4), fresh(2e-4);
  ASSERT_EQ(net.op->AddPolyCurves(sets.data(), 60, nullptr), 0);
  ASSERT_EQ(fresh.op->AddPolyCurves(sets.data(), 60, nullptr), 0);
  // A first run at the old tolerance is needed so that curves share points and the reset has
  // something to undo; the check below makes sure there are more than 20 vertices.
  ASSERT_EQ(net.op->Run(), 0);
  ASSERT_GT(net.op->GetNbNetworkVertices(), 20);
  net.op->ChangeConfusionTolerance(2e-4, 0);
  ASSERT_EQ(net.op->Run(), 0);
  ASSERT_EQ(fresh.op->Run(), 0);
  // The network that was reset must agree with one built at 2e-4 from the start. The numbers of
  // vertices and edges are compared here, not the positions.
  EXPECT_EQ(net.op->GetNbNetworkVertices(), fresh.op->GetNbNetworkVertices());
  EXPECT_EQ(net.op->GetNbNetworkEdges(), fresh.op->GetNbNetworkEdges());
  for (void* c : net.Impl().NetworkCurves()) {
    auto* curve = static_cast<KVXPolyMCNOCurve*>(c);
    // The links must hold in both directions: a point in a curve's chain has to list that curve
    // among those around it. An update lost while curves sharing a point are reset together would
    // show here even if the counts agree.
    for (int i = 1; i <= curve->GetNbPoints(); ++i) ASSERT_TRUE(curve->GetPoint(i)->IsPartOfCurvesAround(curve));
  }
}
