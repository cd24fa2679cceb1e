#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveCleanOper.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshCurves.h"
#include "KVXTestMeshes.h"

namespace {

using Vertices = std::vector<int>;

// A list of curves owned by the test, as a trim would hold them: one
// reference per entry, released at the end. Grid(4): vertex (x, y), x and y in
// 0..4, is number 5 y + x + 1.
struct CurveList {
  CurveList() = default;
  CurveList(const CurveList&) = delete;
  CurveList& operator=(const CurveList&) = delete;
  ~CurveList() {
    for (int i = 1; i <= list.Size(); ++i)
      if (list[i]) list[i]->Release();
  }
  KVXPolyMCurve* Add(const Vertices& iVertices) {
    KVXPolyMCurve* curve = new KVXPolyMCurve(mesh.get());
    kvxtest::SetVertexCurve(*curve, iVertices);
    list.Append(curve);
    return curve;
  }
  std::vector<Vertices> Contents() const {
    std::vector<Vertices> contents;
    for (int i = 1; i <= list.Size(); ++i) contents.push_back(list[i] ? kvxtest::CurveVertices(*list[i]) : Vertices());
    return contents;
  }

  kvxtest::MeshPtr mesh = kvxtest::Grid(4);
  KVXListPtrKVXPolyMCurve list;
};

class CurveClean : public testing::Test, public CurveList {};

struct CleanCase {
  const char* name;
  std::vector<Vertices> curves;
  std::vector<Vertices> cleaned;
  bool flag;
  int loops;
  int opens;
};

TEST_F(CurveClean, ReplacesCurvesThatRunBackByTheirPieces) {
  const CleanCase cases[] = {
      {"no self-contact",
       {{1, 2, 7, 6, 1}, {1, 2, 3, 8}, {7, 8, 13, 12, 7, 6, 1, 2, 7}},
       {{1, 2, 7, 6, 1}, {1, 2, 3, 8}, {7, 8, 13, 12, 7, 6, 1, 2, 7}},
       false,
       0,
       0},
      {"consecutive duplicates only", {{1, 1, 2, 2, 2, 7}, {3, 3}}, {{1, 2, 7}, {3}}, false, 0, 0},
      {"closed curve with a spike", {{1, 2, 3, 4, 3, 8, 7, 1}}, {{1, 2, 3, 8, 7, 1}, {3, 4}}, true, 1, 1},
      {"spike behind a duplicate", {{1, 2, 3, 4, 4, 3, 8, 7, 1}}, {{1, 2, 3, 8, 7, 1}, {3, 4}}, true, 1, 1},
      {"open curve with a spike", {{1, 2, 3, 2, 7}}, {{1, 2, 3}, {2, 7}}, true, 0, 2},
      // The first piece takes the curve's place, the others go to the end,
      // loops before open stretches.
      {"two loops on a stalk, between two plain curves",
       {{21, 22}, {7, 8, 13, 12, 7, 9, 10, 15, 14, 9, 7}, {24, 25}},
       {{21, 22}, {7, 8, 13, 12, 7}, {24, 25}, {9, 10, 15, 14, 9}, {7, 9}},
       true,
       2,
       1},
      {"loop on a stalk", {{1, 7, 8, 13, 12, 7, 1}}, {{7, 8, 13, 12, 7}, {1, 7}}, true, 1, 1},
      // The first piece of this curve still runs back over itself: it is
      // split in turn, like the pieces appended.
      {"first piece split again", {{3, 4, 3, 2, 3, 2, 1, 3}}, {{2, 1, 3, 2}, {3, 2}, {3, 4}}, true, 2, 2},
  };
  for (const CleanCase& c : cases) {
    SCOPED_TRACE(c.name);
    CurveList fixture;  // a fresh list per case
    std::vector<KVXPolyMCurve*> masters;
    for (const Vertices& v : c.curves) {
      masters.push_back(fixture.Add(v));
      masters.back()->AddRef();  // kept alive to see that a replaced master is released
    }
    kvxtest::CountFatalErrors fatal;
    KVXPolyMCurveCleanOper op;
    EXPECT_EQ(op.Run(fixture.list), 0);
    EXPECT_EQ(fixture.Contents(), c.cleaned);
    EXPECT_EQ(op.CurvesHaveBeenCleaned(), c.flag);
    EXPECT_EQ(op.GetNbSubLoopCurves(), c.loops);
    EXPECT_EQ(op.GetNbSubOpenCurves(), c.opens);
    for (std::size_t i = 0; i < masters.size(); ++i) {
      const bool kept = fixture.list[static_cast<int>(i) + 1] == masters[i];
      EXPECT_EQ(masters[i]->GetRefCount(), kept ? 2u : 1u);
      masters[i]->Release();
    }
    for (int i = 1; i <= fixture.list.Size(); ++i) EXPECT_EQ(fixture.list[i]->GetPolyMesh(), fixture.mesh.get());
    EXPECT_EQ(fatal.Count(), 0) << fatal.Last();
  }
}

TEST_F(CurveClean, FlagAndCountsAreThoseOfTheLastRun) {
  Add({1, 2, 3, 2, 7});
  KVXPolyMCurveCleanOper op;
  EXPECT_EQ(op.Run(list), 0);
  EXPECT_TRUE(op.CurvesHaveBeenCleaned());
  EXPECT_EQ(op.Run(list), 0);  // the pieces have nothing left to split
  EXPECT_FALSE(op.CurvesHaveBeenCleaned());
  EXPECT_EQ(op.GetNbSubOpenCurves(), 0);
  EXPECT_EQ(Contents(), std::vector<Vertices>({{1, 2, 3}, {2, 7}}));
  const KVXPolyMCurveCleanOper copy(op);
  EXPECT_FALSE(copy.CurvesHaveBeenCleaned());
}

// Only equal locations with exactly equal coordinates are duplicates.
TEST_F(CurveClean, DuplicatesNeedTheSameLocationAndPosition) {
  KVXPolyMCurve* curve = Add({1, 7});
  KVXPolyMPoint onBar = kvxtest::VertexPoint(*mesh, 7);
  onBar.SetBar(7, 8);  // vertex 7's position, on a bar
  KVXPolyMPoint nudged = kvxtest::VertexPoint(*mesh, 7);
  KVXMathPoint x = nudged.GetPosition();
  x.SetX(x.GetX() + 1e-12);
  nudged.SetPosition(x);
  curve->AppendPoint(onBar);
  curve->AppendPoint(nudged);
  curve->AppendPoint(kvxtest::VertexPoint(*mesh, 7));
  KVXPolyMCurveCleanOper op;
  EXPECT_FALSE(KVXPolyMCurveCleanOper::AreSamePoints(kvxtest::VertexPoint(*mesh, 7), onBar));
  EXPECT_FALSE(KVXPolyMCurveCleanOper::AreSamePoints(kvxtest::VertexPoint(*mesh, 7), nudged));
  EXPECT_EQ(op.RemoveConsecutiveDuplicatePoints(curve), 0);
  EXPECT_EQ(curve->GetNumPoints(), 5);
  EXPECT_EQ(op.Run(list), 0);
  EXPECT_EQ(curve->GetNumPoints(), 5);
  EXPECT_FALSE(op.CurvesHaveBeenCleaned());
  EXPECT_EQ(op.RemoveConsecutiveDuplicatePoints(nullptr), KVX_E_POINTER);
}

TEST_F(CurveClean, BadInput) {
  KVXPolyMCurveCleanOper op;
  {
    SCOPED_TRACE("null entries are skipped, an empty curve fails the run");
    CurveList former;
    former.Add({1, 2, 3, 2, 7});
    ASSERT_EQ(op.Run(former.list), 0);
    ASSERT_EQ(op.GetNbSubOpenCurves(), 2);
    list.Append(nullptr);
    Add({1, 2, 3, 2, 7});
    KVXPolyMCurve* empty = Add({});
    Add({1, 2, 3, 2, 7});
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op.Run(list), KVX_E_FAIL);
    EXPECT_EQ(Contents(), std::vector<Vertices>({{}, {1, 2, 3}, {}, {1, 2, 3, 2, 7}, {2, 7}}));
    EXPECT_EQ(list[3], empty);
    EXPECT_NE(out.Text().find("curve 3 of 0 points cannot be split"), std::string::npos) << out.Text();
    EXPECT_TRUE(op.CurvesHaveBeenCleaned());  // curve 2 was split
    EXPECT_EQ(op.GetNbSubOpenCurves(), 2);    // the counts of the former run
  }
  {
    SCOPED_TRACE("AddCurves refuses a position outside the list and keeps the list on a bad index list");
    const KVXListPtrKVXPolyMCurve before(list);
    KVXRawCollint good({1, 2}), bad({1, 9});
    KVXRawCollPV loops, opens;
    opens.Append(&good);
    kvxtest::CountFatalErrors fatal;
    EXPECT_LT(op.AddCurves(list, 0, loops, opens), 0);
    EXPECT_LT(op.AddCurves(list, list.Size() + 1, loops, opens), 0);
    EXPECT_EQ(fatal.Count(), 2);
    EXPECT_EQ(op.AddCurves(list, 1, loops, opens), KVX_E_POINTER);  // null master
    opens.Append(&bad);
    EXPECT_EQ(op.AddCurves(list, 2, loops, opens), KVX_E_INVALIDARG);
    EXPECT_EQ(list, before);
    EXPECT_EQ(op.AddCurves(list, 2, KVXRawCollPV(), KVXRawCollPV()), 0);
    EXPECT_EQ(list, before);
  }
  {
    SCOPED_TRACE("CreateCurveFromIndices");
    KVXPolyMCurve* out = list[2];
    KVXRawCollint none, twoPoints({3, 1});
    EXPECT_EQ(op.CreateCurveFromIndices(nullptr, list[2], false, out), KVX_E_POINTER);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(op.CreateCurveFromIndices(&twoPoints, nullptr, false, out), KVX_E_POINTER);
    EXPECT_EQ(op.CreateCurveFromIndices(&none, list[2], false, out), KVX_E_FAIL);
    ASSERT_EQ(op.CreateCurveFromIndices(&twoPoints, list[2], true, out), 0);
    EXPECT_EQ(kvxtest::CurveVertices(*out), Vertices({3, 1, 3}));
    out->Release();
  }
}

// Curves that go back and forth many times: the clean ends without a fatal
// error, and every curve left has points, no consecutive duplicates and
// nothing that a second clean would split.
TEST_F(CurveClean, BackAndForthCurvesEnd) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 500; ++trial) {
    CurveList fixture;
    std::vector<Vertices> walks;
    for (int c = 0; c < 3; ++c) {
      walks.push_back(kvxtest::RandomGridWalk(rng, 5, 2 + static_cast<int>(rng() % 16), rng() % 2 == 0));
      fixture.Add(walks.back());
    }
    SCOPED_TRACE(::testing::PrintToString(walks));
    kvxtest::CountFatalErrors fatal;
    KVXPolyMCurveCleanOper op;
    ASSERT_EQ(op.Run(fixture.list), 0);
    ASSERT_EQ(fatal.Count(), 0) << fatal.Last();
    if (!op.CurvesHaveBeenCleaned()) {
      EXPECT_EQ(fixture.list.Size(), 3);
    }
    // What is left has nothing to split.
    const std::vector<Vertices> cleaned = fixture.Contents();
    KVXPolyMCurveCleanOper again;
    ASSERT_EQ(again.Run(fixture.list), 0);
    EXPECT_FALSE(again.CurvesHaveBeenCleaned());
    EXPECT_EQ(fixture.Contents(), cleaned);
    for (int i = 1; i <= fixture.list.Size(); ++i) {
      const Vertices v = kvxtest::CurveVertices(*fixture.list[i]);
      ASSERT_FALSE(v.empty());
      for (std::size_t k = 1; k < v.size(); ++k) ASSERT_NE(v[k], v[k - 1]);
    }
  }
}

}  // namespace
