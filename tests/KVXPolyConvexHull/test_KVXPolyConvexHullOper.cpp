/*
 * Checks a convex hull operator that appends the hull's corner points to a caller's list and
 * reports a grid step. Plain point sets go in through ToList, and a sentinel point placed in the
 * output beforehand shows whether Compute appends or leaves the list alone. The hook tests hand
 * Compute an observer through the static _Observer and log its reactions. That log lives in a
 * HookCounts reached through gCounts, which has to be set before a counting object is used and
 * stay set until that object is destroyed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KVXPolyConvexHullOper.h"
#include "KVXPolyConvexHullOperObserver.h"
#include "KVXechExt.h"
#include "KVXechHandle.h"
#include "KVXechSetup.h"

namespace {

KVXListValKVXMathPoint ToList(const std::vector<KVXMathPoint>& iPoints) {
  KVXListValKVXMathPoint list;
  for (const KVXMathPoint& p : iPoints) list.Append(p);
  return list;
}

// The bits of c choose the side on each axis: c = 5 (binary 101) gives iX1, iY0, iZ1.
std::vector<KVXMathPoint> CubeCorners(double iX0, double iX1, double iY0, double iY1, double iZ0, double iZ1) {
  std::vector<KVXMathPoint> corners;
  for (int c = 0; c < 8; ++c) corners.emplace_back((c & 1) ? iX1 : iX0, (c & 2) ? iY1 : iY0, (c & 4) ? iZ1 : iZ0);
  return corners;
}

// Compares each coordinate on its own. A tolerance of 0.0 asks for equal values, and a NaN
// coordinate makes the result false.
bool Near(const KVXMathPoint& a, const KVXMathPoint& b, double iTol) {
  return std::fabs(a.GetX() - b.GetX()) <= iTol && std::fabs(a.GetY() - b.GetY()) <= iTol &&
         std::fabs(a.GetZ() - b.GetZ()) <= iTol;
}

TEST(KVXPolyConvexHullOper, CubeCornersAmongInnerPointsAndCopies) {
  std::vector<KVXMathPoint> input = {{0.5, 0.5, -1.0}, {0.5, 0.25, 0.75}, {-2.0, 0.5, 1.0}, {0.0, 3.0, -1.0}};
  const std::vector<KVXMathPoint> corners = CubeCorners(-2.0, 3.0, 0.0, 3.0, -1.0, 1.0);
  input.insert(input.end(), corners.begin(), corners.end());
  input.insert(input.end(), corners.begin(), corners.end());
  input.emplace_back(3.0 - 1e-9, 3.0, 1.0);  // within one grid step of a corner
  KVXListValKVXMathPoint out;
  out.Append(KVXMathPoint(42.0, 42.0, 42.0));
  double step = -1.0;
  ASSERT_EQ(KVXPolyConvexHullOper::Compute(ToList(input), out, step), KVX_S_OK);
  // The step is the diagonal of the 5 x 3 x 2 box divided by 65535, about 9.4e-5, so the extra
  // point 1e-9 away from a corner is far closer than one step.
  EXPECT_NEAR(step, std::sqrt(25.0 + 9.0 + 4.0) / 65535.0, 1e-15);
  ASSERT_EQ(out.Size(), 9);
  EXPECT_TRUE(Near(out[1], KVXMathPoint(42.0, 42.0, 42.0), 0.0));
  for (const KVXMathPoint& c : corners) {
    int found = 0;
    // Index 1 holds the sentinel. The tolerance of 1e-12 is finer than the 1e-9 offset of the near
    // copy, so the corner itself has to come out, not its neighbour.
    for (int i = 2; i <= out.Size(); ++i) found += Near(out[i], c, 1e-12) ? 1 : 0;
    EXPECT_EQ(found, 1) << c.GetX() << " " << c.GetY() << " " << c.GetZ();
  }
}

struct BadSet {
  const char* name;
  std::vector<KVXMathPoint> points;
  // False where Compute returns without having stored a step, which the table expects for the
  // empty set alone.
  bool stepWritten;
};

TEST(KVXPolyConvexHullOper, RefusedSetsLeaveTheOutputAlone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double big = std::numeric_limits<double>::max();
  std::vector<KVXMathPoint> withNaN = CubeCorners(0, 1, 0, 1, 0, 1);
  withNaN.emplace_back(nan, 0.5, 0.5);
  std::vector<KVXMathPoint> withInf = CubeCorners(0, 1, 0, 1, 0, 1);
  withInf.emplace_back(0.5, inf, 0.5);
  // The tilted plane holds points with z = x. The overflow case has an x extent of max - (-max),
  // which is infinite, and 1e-320 is so small that 1 / 1e-320 exceeds the largest double.
  const std::vector<BadSet> cases = {
      {"no point", {}, false},
      {"three points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true},
      {"all equal", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, true},
      {"zero extent in z", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0.5, 0.2, 1}}, true},
      {"tilted plane", {{0, 0, 0}, {1, 0, 1}, {0, 1, 0}, {1, 1, 1}, {0.5, 0.25, 0.5}}, true},
      {"not a number", withNaN, true},
      {"infinite", withInf, true},
      {"extent overflows a double", CubeCorners(-big, big, 0, 1, 0, 1), true},
      {"extent too small to divide by", CubeCorners(0, 1e-320, 0, 1, 0, 1), true},
  };
  for (const BadSet& c : cases) {
    SCOPED_TRACE(c.name);
    KVXListValKVXMathPoint out;
    out.Append(KVXMathPoint(7.0, 8.0, 9.0));
    double step = -1.0;
    EXPECT_EQ(KVXPolyConvexHullOper::Compute(ToList(c.points), out, step), KVX_E_FAIL);
    ASSERT_EQ(out.Size(), 1);
    EXPECT_TRUE(Near(out[1], KVXMathPoint(7.0, 8.0, 9.0), 0.0));
    // EXPECT_NE also passes when the step became NaN, since NaN is unequal to -1.0.
    if (!c.stepWritten)
      EXPECT_EQ(step, -1.0);
    else
      EXPECT_NE(step, -1.0);
  }
}

// Counts what the record/replay hooks do to the observer and the extension.
struct HookCounts {
  int deleted = 0;
  int released = 0;
  int applied = 0;
  std::vector<std::string> calls;
};
// The destructors of the counting classes write through this pointer, so it must name a live
// HookCounts as long as one of their objects exists.
HookCounts* gCounts = nullptr;

class CountingObserver : public KVXPolyConvexHullOperObserver {
 public:
  ~CountingObserver() override { ++gCounts->deleted; }
  void ReactToSetInputPoints(const KVXListValKVXMathPoint& iPoints) override {
    gCounts->calls.push_back("input " + std::to_string(iPoints.Size()));
  }
  void ReactToComputeResult(KVXResult iResult, const KVXListValKVXMathPoint& iHull, double) override {
    gCounts->calls.push_back("result " + std::to_string(iResult) + " " + std::to_string(iHull.Size()));
  }
  void ReactToRunStart() override { gCounts->calls.push_back("start"); }
  void ReactToRunEnd() override { gCounts->calls.push_back("end"); }
};

class CountingExtension : public KVXechExt {
 public:
  long ApplyBehavior(void* iObject, unsigned int iEvent) override {
    ++gCounts->applied;
    EXPECT_EQ(*static_cast<int*>(iObject), 1);
    EXPECT_EQ(iEvent, 0x80000000u);
    return 0;
  }

 protected:
  ~CountingExtension() override { ++gCounts->released; }
};

KVXechExt* MakeCountingExtension(const char* iName) {
  EXPECT_STREQ(iName, "KVXPolyConvexHullOper");
  return new CountingExtension;
}

// Sets the hooks' answers for one test and puts the defaults back.
class HookSwitch {
 public:
  // Sets the playback flag and the domain mask together, and zeroes the call counter, which the
  // destructor leaves as it is.
  HookSwitch(int iMonitoring, bool iPlayback) {
    KVXechHandle::_MonitoringEnabled = iMonitoring;
    KVXechHandle::_LateTypeFactory = &MakeCountingExtension;
    KVXechSetup::_IsPlayBackActivated = iPlayback;
    KVXechSetup::_Domains = iPlayback ? 2u : 0u;
    KVXechHandle::_ManageBehaviorCalls = 0;
  }
  ~HookSwitch() {
    KVXechHandle::_MonitoringEnabled = 1;
    KVXechHandle::_LateTypeFactory = nullptr;
    KVXechSetup::_IsPlayBackActivated = false;
    KVXechSetup::_Domains = 0;
  }
};

struct HookCase {
  int monitoring;
  bool playback;
  int expectedManaged;
  int expectedDeleted;
  int expectedExtensions;
};

class KVXPolyConvexHullOperHook : public testing::TestWithParam<HookCase> {};

TEST_P(KVXPolyConvexHullOperHook, ObserverAndExtensionUnderTheHooksAnswers) {
  const HookCase& c = GetParam();
  HookCounts counts;
  gCounts = &counts;
  {
    HookSwitch hooks(c.monitoring, c.playback);
    // On the heap because Compute deletes it in three of the four cases. The last statement of the
    // block frees it in the remaining one, while gCounts is still set.
    CountingObserver* observer = new CountingObserver;
    KVXPolyConvexHullOper::_Observer = observer;
    KVXListValKVXMathPoint out;
    double step = 0.0;
    EXPECT_EQ(KVXPolyConvexHullOper::Compute(ToList(CubeCorners(0, 1, 0, 1, 0, 1)), out, step), KVX_S_OK);
    EXPECT_EQ(KVXPolyConvexHullOper::_Observer, nullptr);
    EXPECT_EQ(KVXPolyConvexHullOper::_QuellarExtension, nullptr);
    EXPECT_EQ(KVXechHandle::_ManageBehaviorCalls, c.expectedManaged);
    EXPECT_EQ(counts.deleted, c.expectedDeleted);
    EXPECT_EQ(counts.applied, c.expectedExtensions);
    EXPECT_EQ(counts.released, c.expectedExtensions);
    const std::vector<std::string> expectedCalls = {"input 8", "start", "result 0 8", "end"};
    EXPECT_EQ(counts.calls, expectedCalls);
    if (counts.deleted == 0) delete observer;
  }
  gCounts = nullptr;
}

// With monitoring at 1 and no playback the observer survives. Monitoring at 0 adds one managed
// call and deletes it; playback deletes it as well, and applies and releases one extension.
INSTANTIATE_TEST_SUITE_P(FourAnswers, KVXPolyConvexHullOperHook,
                         testing::Values(HookCase{1, false, 0, 0, 0}, HookCase{0, false, 1, 1, 0},
                                         HookCase{1, true, 0, 1, 1}, HookCase{0, true, 1, 1, 1}));

TEST(KVXPolyConvexHullOper, ObserverServesOneCall) {
  HookCounts counts;
  gCounts = &counts;
  {
    // Can live on the stack because the default hook answers, monitoring 1 and no playback, leave
    // the observer undeleted.
    CountingObserver observer;
    KVXPolyConvexHullOper::_Observer = &observer;
    KVXListValKVXMathPoint out;
    double step = 0.0;
    EXPECT_EQ(KVXPolyConvexHullOper::Compute(ToList({{0, 0, 0}}), out, step), KVX_E_FAIL);
    EXPECT_EQ(KVXPolyConvexHullOper::_Observer, nullptr);
    // The first call reset _Observer even though it failed, so this one adds nothing to the log.
    EXPECT_EQ(KVXPolyConvexHullOper::Compute(ToList(CubeCorners(0, 1, 0, 1, 0, 1)), out, step), KVX_S_OK);
    const std::vector<std::string> expectedCalls = {"input 1", "start", "result " + std::to_string(KVX_E_FAIL) + " 0",
                                                    "end"};
    EXPECT_EQ(counts.calls, expectedCalls);
  }
  EXPECT_EQ(counts.deleted, 1);  // by its owner only
  gCounts = nullptr;
}

}  // namespace
