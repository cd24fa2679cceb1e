#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DecimateTestTools.h"
#include "KVXPolyBarCollapseOper.h"
#include "KVXPolyBarLengthCollapser.h"
#include "KVXPolyBuildBarsOper.h"
#include "KVXGMQIndexOutOfRangeError.h"
#include "KVXPolyDecimateVAttBars.h"
#include "KVXPolyQMetricOper.h"
#include "KVXPolyQuadricCollapser.h"
#include "KVXPolyTetrahedronBar.h"
#include "KVXProcessorFeatures.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"
#include "internal/KVXPolyBarCollapseHeap.h"
#include "internal/KVXPolyDecimateCornerView.h"

namespace {

using decimatetest::Bar;
using decimatetest::Unordered;
using kvxtest::MeshPtr;

// A collapser with its protected parts in reach.
template <class C>
class Exposed : public C {
 public:
  explicit Exposed(KVXIPolyMesh* iMesh, KVXPolyBarCollapseOper* iOper = nullptr) : C(iMesh, iOper) {}
  using C::CheckBoundaryDeviation;
  using C::ComputeCost;
  using C::ComputePosition;
  using C::MergeVertexData;

  KVXPolyBuildBarsOper& Bars() { return *this->_barBuilder; }
  typename C::BarHeap& Heap() { return *this->_heap; }
  KVXPolyDecimateVAttBars& Records() { return *this->_vertexRecords; }
  int Position(int iBar) const { return this->HeapPosition(iBar); }

  // The number of the live bar (u, v), 0 when none.
  int FindBar(int iU, int iV) {
    for (int b = 1; b <= Bars().GetNbBars(); ++b) {
      int p = 0, q = 0;
      Bars().GetBar(b, p, q);
      if (Unordered(p, q) == Unordered(iU, iV)) return b;
    }
    return 0;
  }
  Bar TopBar() {
    int p = 0, q = 0;
    Bars().GetBar(Heap().GetNum(0).bar, p, q);
    return {p, q};
  }
};

// Records the pairs the base asks to cost.
class RecordingCollapser : public Exposed<KVXPolyBarLengthCollapser> {
 public:
  using Exposed<KVXPolyBarLengthCollapser>::Exposed;
  double ComputeCost(int iFirst, int iSecond) override {
    costed.push_back(Unordered(iFirst, iSecond));
    return KVXPolyBarLengthCollapser::ComputeCost(iFirst, iSecond);
  }
  std::vector<Bar> costed;
};

// "" when the bar table, the vertex records and the heap describe each other
// and the mesh: every live bar is a bar of the mesh (and, with iAllBars, every
// bar of the mesh is a live bar), each vertex lists exactly its live bars, and
// the heap holds every live bar once at the position the collapser recorded.
template <class C>
std::string CheckTables(Exposed<C>& ioCollapser, const KVXIPolyMesh& iMesh, bool iAllBars) {
  std::ostringstream out;
  std::map<Bar, int> live;
  std::map<int, std::set<int>> barsOf;
  for (int b = 1; b <= ioCollapser.Bars().GetNbBars(); ++b) {
    int p = 0, q = 0;
    ioCollapser.Bars().GetBar(b, p, q);
    if (p == 0 && q == 0) continue;
    if (!live.emplace(Unordered(p, q), b).second) out << "bar " << b << " repeats (" << p << "," << q << "); ";
    if (!iMesh.IsBar(p, q)) out << "bar " << b << " (" << p << "," << q << ") is no mesh bar; ";
    barsOf[p].insert(b);
    barsOf[q].insert(b);
  }
  if (iAllBars) {
    for (const Bar& bar : decimatetest::MeshBars(iMesh))
      if (!live.count(bar)) out << "mesh bar (" << bar.first << "," << bar.second << ") missing; ";
  }
  for (int v = 1; v <= ioCollapser.Records().GetMaxVertexIndex(); ++v) {
    const int* bars = ioCollapser.Records().GetBars(v);
    const std::set<int> listed(bars, bars + ioCollapser.Records().GetNbBars(v));
    if (listed != barsOf[v]) out << "vertex " << v << " lists other bars; ";
  }
  std::set<int> inHeap;
  for (int i = 0; i < ioCollapser.Heap().Size(); ++i) {
    const int b = ioCollapser.Heap().GetNum(i).bar;
    if (!inHeap.insert(b).second) out << "bar " << b << " twice in the heap; ";
    if (ioCollapser.Position(b) != i) out << "bar " << b << " recorded at a wrong position; ";
  }
  if (inHeap.size() != live.size()) out << inHeap.size() << " bars in the heap for " << live.size() << " live; ";
  return out.str();
}

KVXRawCollint AllTriangles(const KVXIPolyMesh& iMesh) {
  KVXRawCollint triangles;
  iMesh.GetTriangles(triangles);
  return triangles;
}

KVXMathPoint PositionOf(const KVXIPolyMesh& iMesh, int iVertex) {
  KVXMathPoint p;
  iMesh.GetVertexPosition(iVertex, p);
  return p;
}

void ExpectPointsNear(const KVXMathPoint& iA, const KVXMathPoint& iB, double iTolerance = 1e-12) {
  EXPECT_NEAR(iA.GetX(), iB.GetX(), iTolerance);
  EXPECT_NEAR(iA.GetY(), iB.GetY(), iTolerance);
  EXPECT_NEAR(iA.GetZ(), iB.GetZ(), iTolerance);
}

// A vertex of the grid Grid(n) at column i, row j.
int GridVertex(int iN, int iI, int iJ) { return iJ * (iN + 1) + iI + 1; }

// ---------------------------------------------------------------------------
// Collapser base

struct SequenceCase {
  std::string name;
  MeshPtr (*make)();
  bool quadric;
};

class CollapseSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(CollapseSequence, TablesFollowTheMeshCollapseAfterCollapse) {
  MeshPtr mesh = GetParam().make();
  ASSERT_TRUE(mesh);
  auto run = [&](auto& collapser) {
    ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*mesh)));
    ASSERT_EQ(CheckTables(collapser, *mesh, true), "");
    const int vertices = mesh->GetNbVertices();
    int collapses = 0, refusals = 0;
    for (int step = 0; step < 3 * vertices && mesh->GetNbVertices() > vertices / 3; ++step) {
      const int heapBefore = collapser.Heap().Size();
      int removedTriangles = -1, removedVertex = -1;
      ASSERT_EQ(collapser.CollapseNextBar(removedTriangles, removedVertex), KVX_S_OK) << "step " << step;
      if (removedTriangles == 0) {
        EXPECT_EQ(removedVertex, 0);
        EXPECT_EQ(collapser.Heap().Size(), heapBefore);
        ++refusals;
      } else {
        EXPECT_FALSE(mesh->IsVertex(removedVertex));
        ++collapses;
      }
      ASSERT_EQ(CheckTables(collapser, *mesh, true), "") << "step " << step;
    }
    EXPECT_GT(collapses, 0);
    EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
    RecordProperty("refusals", refusals);
  };
  if (GetParam().quadric) {
    Exposed<KVXPolyQuadricCollapser> collapser(mesh.get());
    run(collapser);
  } else {
    Exposed<KVXPolyBarLengthCollapser> collapser(mesh.get());
    run(collapser);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CollapseSequence,
    testing::Values(SequenceCase{"SphereQuadric", [] { return kvxtest::Icosphere(2); }, true},
                    SequenceCase{"SphereLength", [] { return kvxtest::Icosphere(2); }, false},
                    SequenceCase{"TorusQuadric", [] { return kvxtest::Torus(16, 8); }, true},
                    SequenceCase{"GridWithHolesQuadric", [] { return kvxtest::GridWithHoles(8, 3); }, true},
                    SequenceCase{"GridLength", [] { return kvxtest::Grid(7); }, false},
                    SequenceCase{"BoxQuadric", [] { return kvxtest::Box(3, 4, 5); }, true},
                    SequenceCase{"ConeLength", [] { return kvxtest::OpenCone(12); }, false}),
    [](const testing::TestParamInfo<SequenceCase>& iInfo) { return iInfo.param.name; });

// Collapses between two interior ends keep every bar of the kept vertex and
// its interior answer without reading its fan again: on meshes with pinched
// vertices, fins, bars of three triangles, repeated triangles and touching
// pieces, also with the collapse operator's topology, size and shape checks
// off (which lets the collapses make non-manifold fans), the tables describe
// the mesh after every step, the remembered boundary answers are the mesh's,
// and the steps are those made behind another mesh class (which always asks
// the mesh whether a bar stays). Fans too crowded for the link buffer are
// among them.
struct DefectSequenceCase {
  std::string name;
  MeshPtr (*make)();
  bool relaxed;
  int steps;
};

void PrintTo(const DefectSequenceCase& iCase, std::ostream* oStream) { *oStream << iCase.name; }

class DefectSequence : public testing::TestWithParam<DefectSequenceCase> {};

TEST_P(DefectSequence, TablesAndAnswersFollowTheMeshAsBehindAnotherMeshClass) {
  const DefectSequenceCase& c = GetParam();
  MeshPtr concrete = c.make();
  MeshPtr inner = c.make();
  ASSERT_TRUE(concrete && inner);
  kvxtest::ForwardingMesh forwarding(std::move(inner));
  // Each step's outcome, for the comparison of both meshes.
  auto run = [&](KVXIPolyMesh& ioMesh, bool iCheck) {
    KVXPolyBarCollapseOper oper(&ioMesh);
    if (c.relaxed) {
      oper.SetCheckNonManifoldVertices(0);
      oper.DisableGeometricChecks();
      oper.SetCheckSizes(0);
    }
    Exposed<KVXPolyQuadricCollapser> collapser(&ioMesh, &oper);
    std::vector<double> steps;
    if (!collapser.BuildFromTriangles(AllTriangles(ioMesh))) return steps;
    for (int step = 0; step < c.steps && collapser.Heap().Size() > 0; ++step) {
      int removedTriangles = 0, removedVertex = 0;
      const KVXResult r = collapser.CollapseNextBar(removedTriangles, removedVertex);
      steps.insert(steps.end(), {static_cast<double>(r), static_cast<double>(removedTriangles),
                                 static_cast<double>(removedVertex), collapser.GetMinimumCost()});
      if (r < 0) break;
      if (!iCheck) continue;
      EXPECT_EQ(CheckTables(collapser, ioMesh, true), "") << "step " << step;
      for (int v = 1; v <= ioMesh.GetMaxVertexIndex(); ++v) {
        if (collapser.Records().IsKnownInterior(v)) {
          EXPECT_FALSE(ioMesh.IsBoundaryVertex(v)) << "vertex " << v << " after step " << step;
        }
      }
      if (testing::Test::HasFailure()) break;
    }
    return steps;
  };
  const std::vector<double> direct = run(*concrete, true);
  ASSERT_FALSE(direct.empty());
  EXPECT_EQ(run(forwarding, false), direct);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DefectSequence,
    testing::Values(
        DefectSequenceCase{"NoisyTorus", [] { return kvxtest::Jittered(*kvxtest::Torus(24, 12), 0.01, 5); }, false,
                           250},
        DefectSequenceCase{"NoisyTorusRelaxed", [] { return kvxtest::Jittered(*kvxtest::Torus(24, 12), 0.01, 5); },
                           true, 280},
        DefectSequenceCase{"PinchedVertexRelaxed", [] { return kvxtest::PinchedVertex(); }, true, 200},
        DefectSequenceCase{"BarSharedByThreeRelaxed", [] { return kvxtest::BarSharedByThree(); }, true, 200},
        DefectSequenceCase{"DuplicateTriangleRelaxed", [] { return kvxtest::DuplicateTriangle(); }, true, 50},
        DefectSequenceCase{"GridWithFinRelaxed", [] { return kvxtest::GridWithFin(8); }, true, 150},
        DefectSequenceCase{"ConesTouchingAtApexRelaxed", [] { return kvxtest::ConesTouchingAtApex(10); }, true, 100},
        DefectSequenceCase{"BipyramidRelaxed", [] { return kvxtest::Bipyramid(9); }, true, 100},
        // Apexes of more triangles than the fan buffer holds.
        DefectSequenceCase{"CrowdedBipyramid", [] { return kvxtest::Subdivided(*kvxtest::Bipyramid(40), 1); }, false,
                           200},
        DefectSequenceCase{"CrowdedBipyramidRelaxed", [] { return kvxtest::Subdivided(*kvxtest::Bipyramid(40), 1); },
                           true, 200},
        DefectSequenceCase{"SubdividedPinchedVertex", [] { return kvxtest::Subdivided(*kvxtest::PinchedVertex(), 2); },
                           false, 300},
        DefectSequenceCase{"SubdividedBarSharedByThreeRelaxed",
                           [] { return kvxtest::Subdivided(*kvxtest::BarSharedByThree(), 2); }, true, 300}),
    [](const testing::TestParamInfo<DefectSequenceCase>& iInfo) { return iInfo.param.name; });

// The boundary answers the records remember (an interior answer of a vertex
// next to a collapse is kept rather than asked again when it must still
// hold) stay the mesh's after every step: with the answers left as the
// collapses leave them, and with every vertex asked after each step, so that
// every neighbour of the next collapse has one to keep.
TEST(KVXPolyBarCollapseBase, RememberedBoundaryAnswersStayTheMeshs) {
  const struct {
    const char* name;
    MeshPtr (*make)();
  } cases[] = {
      {"sphere with holes", [] { return kvxtest::SphereWithHoles(3, 6); }},
      {"grid with holes", [] { return kvxtest::GridWithHoles(10, 4); }},
      {"torus", [] { return kvxtest::Torus(16, 8); }},
      {"grid with fin", [] { return kvxtest::GridWithFin(6); }},
      {"cones at apex", [] { return kvxtest::ConesTouchingAtApex(12); }},
      {"bar shared by three", [] { return kvxtest::BarSharedByThree(); }},
      {"strip", [] { return kvxtest::Strip(12); }},
      {"elephant with holes", [] { return kvxtest::ReadDataMesh("elephant-with-holes.off"); }},
  };
  for (const auto& c : cases)
    for (const bool askAll : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (askAll ? ", every vertex asked" : ""));
      MeshPtr mesh = c.make();
      ASSERT_TRUE(mesh);
      Exposed<KVXPolyQuadricCollapser> collapser(mesh.get());
      ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*mesh)));
      const int vertices = mesh->GetNbVertices();
      int collapses = 0;
      for (int step = 0; step < 2 * vertices && mesh->GetNbVertices() > vertices / 4; ++step) {
        int removedTriangles = 0, removedVertex = 0;
        ASSERT_EQ(collapser.CollapseNextBar(removedTriangles, removedVertex), KVX_S_OK) << "step " << step;
        collapses += removedTriangles != 0 ? 1 : 0;
        for (int v = 1; v <= collapser.Records().GetMaxVertexIndex(); ++v) {
          if (collapser.Records().IsKnownInterior(v)) {
            ASSERT_FALSE(mesh->IsBoundaryVertex(v)) << "vertex " << v;
          }
          if (askAll) {
            ASSERT_EQ(collapser.Records().IsBoundaryVertex(v), mesh->IsBoundaryVertex(v)) << "vertex " << v;
          }
        }
      }
      EXPECT_GT(collapses, 0);
    }
}

// The tie rule reads the squared lengths kept in the heap entries: after every
// step each entry must hold exactly the length the mesh gives its bar now, so
// the order is the one the mesh's lengths would give.
template <class C>
std::string CheckKeptLengths(Exposed<C>& ioCollapser, const KVXIPolyMesh& iMesh) {
  for (int i = 0; i < ioCollapser.Heap().Size(); ++i) {
    const auto entry = ioCollapser.Heap().GetNum(i);
    int p = 0, q = 0;
    ioCollapser.Bars().GetBar(entry.bar, p, q);
    const double length = (PositionOf(iMesh, q) - PositionOf(iMesh, p)).SquareNorm();
    if (entry.squareLength != length) return "bar " + std::to_string(entry.bar) + " keeps a stale length";
  }
  return "";
}

TEST(KVXPolyBarCollapseBase, KeptLengthsAreTheMeshsLengths) {
  // Sphere costs all lie within the tie tolerance: the order is the lengths'.
  // On the concrete mesh the lengths are made from its position array; on a
  // forwarding mesh through the interface: the same bits either way.
  struct Case {
    const char* name;
    MeshPtr (*make)();
    bool forwarded;
  };
  const Case cases[] = {
      {"Icosphere", [] { return kvxtest::Icosphere(3); }, false},
      {"IcosphereForwarded", [] { return kvxtest::Icosphere(3); }, true},
      {"IcosphereWithIndexGaps", [] { return kvxtest::WithIndexGaps(*kvxtest::Icosphere(3)); }, false},
  };
  for (const Case& c : cases)
    for (bool quadric : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (quadric ? " quadric" : " length"));
      MeshPtr made = c.make();
      ASSERT_TRUE(made);
      std::unique_ptr<kvxtest::ForwardingMesh> forwarding;
      if (c.forwarded) forwarding = std::make_unique<kvxtest::ForwardingMesh>(std::move(made));
      KVXIPolyMesh* mesh = c.forwarded ? static_cast<KVXIPolyMesh*>(forwarding.get()) : made.get();
      auto run = [&](auto& collapser) {
        ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*mesh)));
        for (int i = 0; i < 500; ++i) {
          int removedTriangles = 0, removedVertex = 0;
          ASSERT_EQ(collapser.CollapseNextBar(removedTriangles, removedVertex), KVX_S_OK);
          ASSERT_EQ(CheckKeptLengths(collapser, *mesh), "") << "after step " << i;
        }
      };
      if (quadric) {
        Exposed<KVXPolyQuadricCollapser> collapser(mesh);
        run(collapser);
      } else {
        Exposed<KVXPolyBarLengthCollapser> collapser(mesh);
        run(collapser);
      }
      EXPECT_EQ(mesh->GetNbTriangles(), 1280 - 1000);
    }
}

TEST(KVXPolyBarCollapseBase, InteriorCollapseDropsTwoDuplicatesAndRecostsTheKeptVertex) {
  MeshPtr grid = kvxtest::Grid(4);
  RecordingCollapser collapser(grid.get());
  ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*grid)));
  const int barsBefore = collapser.Heap().Size();
  // Collapse an interior bar by hand: raise every other bar out of the way.
  const int a = GridVertex(4, 1, 2), b = GridVertex(4, 2, 2);
  const int bar = collapser.FindBar(a, b);
  ASSERT_NE(bar, 0);
  for (int e = 1; e <= collapser.Bars().GetNbBars(); ++e)
    if (e != bar) {
      auto entry = collapser.Heap().GetNum(collapser.Position(e));
      entry.cost = 5.0f;
      collapser.Heap().Replace(collapser.Position(e), entry);
    }
  ASSERT_EQ(collapser.Heap().GetNum(0).bar, bar);

  KVXRawCollint onBar;
  grid->GetTrianglesAroundBar(a, b, onBar);
  ASSERT_EQ(onBar.Size(), 2);
  std::set<int> opposites;
  for (int t : onBar) {
    int c[3];
    grid->GetTriangle(t, c);
    for (int v : c)
      if (v != a && v != b) opposites.insert(v);
  }
  const int keptFirst = collapser.TopBar().first;
  collapser.costed.clear();
  int removedTriangles = 0, removedVertex = 0;
  ASSERT_EQ(collapser.CollapseNextBar(removedTriangles, removedVertex), KVX_S_OK);
  ASSERT_EQ(removedTriangles, 2);
  // Both ends are interior: the bar's first end survives.
  const int kept = keptFirst;
  EXPECT_EQ(removedVertex, keptFirst == a ? b : a);
  // The bar and the two bars from the removed vertex to the opposite vertices are gone.
  EXPECT_EQ(collapser.Heap().Size(), barsBefore - 3);
  for (int x : opposites) EXPECT_EQ(collapser.FindBar(removedVertex, x), 0) << "a bar still ends at the removed vertex";
  for (int x : opposites) EXPECT_NE(collapser.FindBar(kept, x), 0);
  EXPECT_EQ(CheckTables(collapser, *grid, true), "");
  // Every bar of the kept vertex, and only those, were costed again, once each.
  KVXRawCollint neighbours;
  grid->GetVerticesAroundVertex(kept, neighbours);
  std::multiset<Bar> expected;
  for (int x : neighbours) expected.insert(Unordered(kept, x));
  EXPECT_EQ(std::multiset<Bar>(collapser.costed.begin(), collapser.costed.end()), expected);
}

TEST(KVXPolyBarCollapseBase, CostsCloserThanTheTieToleranceGoToTheShorterBar) {
  // Bars of length 1 (axis) and sqrt(2) (diagonal) of a unit-spaced grid.
  MeshPtr grid = kvxtest::Grid(2, 2.0);
  Exposed<KVXPolyBarLengthCollapser> collapser(grid.get());
  ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*grid)));
  int shortBar = 0, longBar = 0;
  for (int e = 1; e <= collapser.Bars().GetNbBars(); ++e) {
    int p = 0, q = 0;
    collapser.Bars().GetBar(e, p, q);
    const double length = PositionOf(*grid, p).DistanceTo(PositionOf(*grid, q));
    if (std::fabs(length - 1.0) < 1e-9) shortBar = e;
    if (std::fabs(length - std::sqrt(2.0)) < 1e-9) longBar = e;
  }
  ASSERT_TRUE(shortBar && longBar);
  struct Case {
    float shortCost, longCost;
    int expected;  // Compare(short, long)
  };
  for (const Case& c : {Case{1.0f, 1.0f, -1}, Case{1.000005f, 1.0f, -1}, Case{1.0f, 1.000009f, -1},
                        Case{1.00002f, 1.0f, 1}, Case{1.0f, 0.9999f, 1}, Case{0.0f, 0.00002f, -1}}) {
    SCOPED_TRACE(testing::Message() << c.shortCost << " against " << c.longCost);
    EXPECT_EQ(collapser.Compare(KVXPolyBarCost(shortBar, c.shortCost), KVXPolyBarCost(longBar, c.longCost)),
              c.expected);
    EXPECT_EQ(collapser.Compare(KVXPolyBarCost(longBar, c.longCost), KVXPolyBarCost(shortBar, c.shortCost)),
              -c.expected);
  }
  // Equal bars with equal costs: neither goes first (1 both ways keeps the one in place).
  EXPECT_EQ(collapser.Compare(KVXPolyBarCost(shortBar, 2.0f), KVXPolyBarCost(shortBar, 2.0f)), 1);
}

TEST(KVXPolyBarCollapseBase, HeapEntryOrderIsTheTieRuleForAnyKeys) {
  // The heap's entry order against the rule spelled out: by cost unless the
  // costs are closer than the tolerance (a NaN difference is no distance),
  // then by squared length; 1 whenever the first does not go strictly first.
  auto rule = [](float iCost1, double iLength1, float iCost2, double iLength2) {
    if (std::fabs(iCost1 - iCost2) >= KVXPolyBarCollapseBase::TieTolerance) return iCost2 > iCost1 ? -1 : 1;
    return iLength2 > iLength1 ? -1 : 1;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float costs[] = {0.0f, 1e-9f, 9.99e-6f, 1e-5f, 1.1e-5f, 1.0f, 1.00001f, 3.4e38f, inf, nan};
  const double lengths[] = {0.0, 1e-12, 1.0, std::nextafter(1.0, 2.0), std::numeric_limits<double>::quiet_NaN()};
  std::vector<int> positions(4, 0);
  const KVXPolyBarCollapseHeapOrder order(&positions);
  for (const float c1 : costs)
    for (const float c2 : costs)
      for (const double l1 : lengths)
        for (const double l2 : lengths) {
          SCOPED_TRACE(testing::Message() << c1 << "/" << l1 << " against " << c2 << "/" << l2);
          ASSERT_EQ(order.Compare(KVXPolyBarCollapseHeapEntry(1, c1, l1), KVXPolyBarCollapseHeapEntry(2, c2, l2)),
                    rule(c1, l1, c2, l2));
        }
}

TEST(KVXPolyBarCollapseBase, BarBetweenBodyVerticesIsRefusedWithRisingCosts) {
  // One flat triangle whose three corners are body vertices: quadric costs 0,
  // every collapse refused, each refusal doubling the cost plus 0.001.
  MeshPtr triangle = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  auto face = decimatetest::CopyInto<decimatetest::FaceMesh>(*triangle);
  face->SetLayer(new decimatetest::BodyVertexLayer({1, 2, 3}));
  Exposed<KVXPolyQuadricCollapser> collapser(face.get());
  ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*face)));
  const std::vector<float> expectedMinimum = {0.0f, 0.0f, 0.001f, 0.001f, 0.001f, 0.003f, 0.003f, 0.003f, 0.007f};
  EXPECT_EQ(collapser.GetMinimumCost(), 0.0f);
  for (float expected : expectedMinimum) {
    int removedTriangles = -1, removedVertex = -1;
    ASSERT_EQ(collapser.CollapseNextBar(removedTriangles, removedVertex), KVX_S_OK);
    EXPECT_EQ(removedTriangles, 0);
    EXPECT_EQ(removedVertex, 0);
    EXPECT_FLOAT_EQ(collapser.GetMinimumCost(), expected);
  }
  EXPECT_EQ(face->GetNbTriangles(), 1);
  EXPECT_EQ(collapser.Heap().Size(), 3);
  // Repeated refusals end at KVXMathInfinite as a float, and stay there.
  for (int i = 0; i < 3 * 120; ++i) {
    int removedTriangles = 0, removedVertex = 0;
    collapser.CollapseNextBar(removedTriangles, removedVertex);
  }
  EXPECT_EQ(collapser.GetMinimumCost(), static_cast<float>(KVXMathInfinite));
  EXPECT_TRUE(std::isfinite(collapser.GetMinimumCost()));
}

TEST(KVXPolyBarCollapseBase, KeptVertexIsTheBodyVertexThenTheBoundaryVertex) {
  // Grid(2): centre 5 is interior, 4 and 6 are on the border. Exclusions
  // leave the single bar (5, 6) to collapse.
  MeshPtr grid = kvxtest::Grid(2);
  KVXSetOfInt excluded(16);
  for (int v : {1, 2, 3, 4, 7, 8, 9}) excluded.Insert(v);
  struct Case {
    std::string name;
    std::set<int> corners, edges;
    int removed;
  };
  for (const Case& c : {Case{"no cells: the boundary end stays", {}, {}, 5},
                        Case{"interior body vertex beats the boundary", {5}, {}, 6},
                        Case{"boundary body vertex stays", {6}, {}, 5},
                        Case{"an edge cell is no corner", {}, {5}, 5}}) {
    SCOPED_TRACE(c.name);
    auto face = decimatetest::CopyInto<decimatetest::FaceMesh>(*grid);
    auto* layer = new decimatetest::BodyVertexLayer(c.corners);
    layer->SetEdgeVertices(c.edges);
    face->SetLayer(layer);
    Exposed<KVXPolyBarLengthCollapser> collapser(face.get());
    collapser.SetExcludedVertices(&excluded);
    ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*face)));
    ASSERT_EQ(collapser.Heap().Size(), 1);
    const KVXMathPoint keptBefore = PositionOf(*face, c.removed == 5 ? 6 : 5);
    int removedTriangles = 0, removedVertex = 0;
    ASSERT_EQ(collapser.CollapseNextBar(removedTriangles, removedVertex), KVX_S_OK);
    ASSERT_EQ(removedTriangles, 2);
    EXPECT_EQ(removedVertex, c.removed);
    // The length collapser keeps a boundary end in place.
    if (c.removed == 5) ExpectPointsNear(PositionOf(*face, 6), keptBefore);
    EXPECT_EQ(kvxtest::CheckMesh(*face), "");
  }
}

TEST(KVXPolyBarCollapseBase, ShellsStopAtATetrahedronAndOpenPiecesAtOneTriangle) {
  struct Case {
    std::string name;
    MeshPtr mesh;
    int triangles;  // left when nothing more may go
  };
  Case cases[] = {
      {"tetrahedron", kvxtest::Tetrahedron(), 4},
      {"two triangles on the same three vertices",
       kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 2}}), 2},
      {"one triangle", kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}), 1},
      {"square", kvxtest::Grid(1), 1},
      {"octahedron", kvxtest::MakeMesh({{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
                                       {{1, 3, 5}, {3, 2, 5}, {2, 4, 5}, {4, 1, 5},
                                        {3, 1, 6}, {2, 3, 6}, {4, 2, 6}, {1, 4, 6}}),
       4},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    const bool closed = kvxtest::ComputeStats(*c.mesh).IsClosed();
    Exposed<KVXPolyBarLengthCollapser> collapser(c.mesh.get());
    ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*c.mesh)));
    for (int step = 0; step < 60 && collapser.Heap().Size() > 0; ++step) {
      int removedTriangles = 0, removedVertex = 0;
      ASSERT_EQ(collapser.CollapseNextBar(removedTriangles, removedVertex), KVX_S_OK);
    }
    EXPECT_EQ(c.mesh->GetNbTriangles(), c.triangles);
    EXPECT_EQ(kvxtest::CheckMesh(*c.mesh), "");
    EXPECT_EQ(kvxtest::ComputeStats(*c.mesh).IsClosed(), closed);
    // No vertex is left without a triangle.
    for (int v = 1; v <= c.mesh->GetMaxVertexIndex(); ++v) {
      if (c.mesh->IsVertex(v)) {
        EXPECT_TRUE(c.mesh->IsVertexReferenced(v)) << "vertex " << v;
      }
    }
  }
}

// The degeneration test's tetrahedron question, read from the fans of the
// bar's ends, is the mesh's answer (read from the third corner's fan) for
// every bar of every mesh met, each way round, on shells and open pieces,
// defective meshes, and the small shells a decimation leaves step by step.
TEST(KVXPolyBarCollapseBase, TetrahedronAnswersFromTheEndsAreTheMeshs) {
  struct Case {
    std::string name;
    MeshPtr mesh;
    bool decimate;
    bool meetsTetrahedronBars;  // a closed piece of genus 0 gets down to one
  };
  Case cases[] = {
      {"tetrahedron", kvxtest::Tetrahedron(), false, true},
      {"bipyramid 3", kvxtest::Bipyramid(3), true, true},
      {"bipyramid 5", kvxtest::Bipyramid(5), true, true},
      {"icosphere", kvxtest::Icosphere(2), true, true},
      {"torus", kvxtest::Torus(9, 5), true, false},
      {"grid with holes", kvxtest::GridWithHoles(8, 3), true, false},
      {"two disjoint cubes", kvxtest::TwoDisjointCubes(), true, true},
      {"bar shared by three", kvxtest::BarSharedByThree(), false, false},
      {"duplicate triangle", kvxtest::DuplicateTriangle(), false, false},
      {"pinched vertex", kvxtest::PinchedVertex(), false, false},
      {"index gaps", kvxtest::WithIndexGaps(*kvxtest::Icosphere(1)), true, true},
      {"triangle soup", kvxtest::TriangleSoup(30), false, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    int nbTetrahedronBars = 0;
    auto compareAll = [&](int iStep) {
      const KVXPolyDecimateCornerView view(*c.mesh);
      KVXRawCollint scratch;
      for (const Bar& bar : decimatetest::MeshBars(*c.mesh)) {
        for (const auto& [kept, removed] : {bar, Bar{bar.second, bar.first}}) {
          int t1 = 0, t2 = 0;
          if (!view.GetBarTriangles(kept, removed, t1, t2)) continue;
          const int tc = view.ThirdCorner(t1, kept, removed), td = view.ThirdCorner(t2, kept, removed);
          const bool expected = KVXPolyIsTetrahedronBar(*c.mesh, kept, removed, tc, td, scratch);
          ASSERT_EQ(view.IsTetrahedronBarFromEnds(kept, removed, tc, td), expected)
              << "step " << iStep << " bar " << kept << "-" << removed << " c " << tc << " d " << td;
          nbTetrahedronBars += expected ? 1 : 0;
        }
      }
    };
    compareAll(0);
    if (c.decimate) {
      KVXPolyQuadricCollapser collapser(c.mesh.get(), nullptr);
      ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*c.mesh)));
      for (int step = 1; step <= 400 && collapser.GetNbCandidates() > 0; ++step) {
        int removedTriangles = 0, removedVertex = 0;
        ASSERT_EQ(collapser.CollapseNextBar(removedTriangles, removedVertex), KVX_S_OK);
        compareAll(step);
      }
    }
    if (c.meetsTetrahedronBars) {
      EXPECT_GT(nbTetrahedronBars, 0);
    }
  }
}

TEST(KVXPolyBarCollapseBase, BoundaryBarsKeepTheBorderWithinTheTolerance) {
  MeshPtr grid = kvxtest::Grid(4);
  Exposed<KVXPolyBarLengthCollapser> collapser(grid.get());
  ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*grid)));
  // Along a straight side the border does not move; collapsing the corner
  // onto its midpoint with the next side vertex cuts the corner off.
  const int corner = GridVertex(4, 0, 0), side1 = GridVertex(4, 1, 0), side2 = GridVertex(4, 2, 0);
  const KVXMathPoint middle12 = KVXMathPoint(0.375, 0, 0), middleCorner = KVXMathPoint(0.125, 0, 0);
  EXPECT_TRUE(collapser.CheckBoundaryDeviation(side1, side2, middle12));  // infinite tolerance
  EXPECT_TRUE(collapser.CheckBoundaryDeviation(side1, corner, middleCorner));
  collapser.SetBoundaryTolerance(1e-9);
  EXPECT_TRUE(collapser.CheckBoundaryDeviation(side1, side2, middle12));
  EXPECT_FALSE(collapser.CheckBoundaryDeviation(side1, corner, middleCorner));
  EXPECT_FALSE(collapser.CheckBoundaryDeviation(corner, side1, middleCorner));
  // Both old ends are measured against both new border lines: even keeping the
  // corner in place, the removed side vertex lies 0.25 off the other side.
  EXPECT_FALSE(collapser.CheckBoundaryDeviation(corner, side1, PositionOf(*grid, corner)));
  collapser.SetBoundaryTolerance(0.26);
  EXPECT_TRUE(collapser.CheckBoundaryDeviation(corner, side1, PositionOf(*grid, corner)));
  // The cut corner lies 0.1118 from the new line (0.125, 0)-(0, 0.25).
  collapser.SetBoundaryTolerance(0.11);
  EXPECT_FALSE(collapser.CheckBoundaryDeviation(side1, corner, middleCorner));
  collapser.SetBoundaryTolerance(0.12);
  EXPECT_TRUE(collapser.CheckBoundaryDeviation(side1, corner, middleCorner));
}

TEST(KVXPolyBarCollapseBase, SelectionsWithoutBarsAndRepeatedBuilds) {
  // Every vertex of a two-triangle square is on its border.
  MeshPtr square = kvxtest::Grid(1);
  {
    Exposed<KVXPolyQuadricCollapser> collapser(square.get());
    collapser.SetExcludeBoundaryVertices(1);
    EXPECT_TRUE(collapser.BuildFromTriangles(AllTriangles(*square)));
    EXPECT_EQ(collapser.GetNbVertices(), 0);
    EXPECT_EQ(collapser.GetMinimumCost(), static_cast<float>(KVXMathInfinite));
    int removedTriangles = -1, removedVertex = -1;
    EXPECT_EQ(collapser.CollapseNextBar(removedTriangles, removedVertex), KVX_E_FAIL);
    EXPECT_EQ(removedTriangles, 0);
    EXPECT_EQ(removedVertex, 0);
  }
  {
    Exposed<KVXPolyQuadricCollapser> collapser(square.get());
    collapser.SetExcludeBoundaryVertices(1);
    EXPECT_FALSE(collapser.BuildFromVertices(KVXRawCollint{1, 2}));
  }
  MeshPtr sphere = kvxtest::Icosphere(1);
  Exposed<KVXPolyQuadricCollapser> collapser(sphere.get());
  ASSERT_TRUE(collapser.BuildFromVertices(KVXRawCollint{1}));
  EXPECT_EQ(collapser.GetNbVertices(), 6);  // vertex 1 and its five neighbours
  const int bars = collapser.Heap().Size();
  // A second build would renumber the bars under the heap: refused, and the
  // first build stays usable.
  EXPECT_FALSE(collapser.BuildFromTriangles(AllTriangles(*sphere)));
  EXPECT_EQ(collapser.Heap().Size(), bars);
  EXPECT_EQ(CheckTables(collapser, *sphere, false), "");

  KVXPolyQuadricCollapser none(nullptr, nullptr);
  EXPECT_FALSE(none.BuildFromTriangles(KVXRawCollint{1}));
  int removedTriangles = 0, removedVertex = 0;
  EXPECT_EQ(none.CollapseNextBar(removedTriangles, removedVertex), KVX_E_FAIL);
}

// A collapse operator that refuses every bar.
class RefusingCollapseOper : public KVXPolyBarCollapseOper {
 public:
  using KVXPolyBarCollapseOper::KVXPolyBarCollapseOper;
  int asked = 0;

 protected:
  unsigned char IsBarOkToCollapse(int, int, const KVXMathPoint&) const override {
    ++const_cast<RefusingCollapseOper*>(this)->asked;
    return 0;
  }
};

TEST(KVXPolyBarCollapseBase, GivenCollapseOperatorDecidesAndIsNotOwned) {
  MeshPtr grid = kvxtest::Grid(3);
  RefusingCollapseOper refusing(grid.get());
  {
    Exposed<KVXPolyQuadricCollapser> collapser(grid.get(), &refusing);
    ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*grid)));
    // Flat grid: every cost 0, so the first refusals give 0.001.
    int removedTriangles = -1, removedVertex = -1;
    ASSERT_EQ(collapser.CollapseNextBar(removedTriangles, removedVertex), KVX_S_OK);
    EXPECT_EQ(removedTriangles, 0);
    EXPECT_EQ(refusing.asked, 1);
  }
  // The collapser is gone; the operator still works.
  refusing.SetBarToCollapse(1, 2, PositionOf(*grid, 1));
  EXPECT_EQ(refusing.Run(), KVX_E_FAIL);
  EXPECT_EQ(grid->GetNbTriangles(), 18);
}

// ---------------------------------------------------------------------------
// Bar-length collapser

TEST(KVXPolyBarLengthCollapser, CostIsTheLengthTargetTheMidpointOrTheBorderEnd) {
  MeshPtr grid = kvxtest::Grid(4, 8.0);  // spacing 2
  Exposed<KVXPolyBarLengthCollapser> collapser(grid.get());
  ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*grid)));
  const int a = GridVertex(4, 1, 1), b = GridVertex(4, 2, 1);  // (2, 2) and (4, 2), both interior
  EXPECT_DOUBLE_EQ(collapser.ComputeCost(a, b), 2.0);
  KVXMathPoint target;
  collapser.ComputePosition(a, b, target);
  ExpectPointsNear(target, KVXMathPoint(3, 2, 0));

  const int border = GridVertex(4, 1, 0), inner = GridVertex(4, 1, 1);
  collapser.ComputePosition(border, inner, target);
  ExpectPointsNear(target, PositionOf(*grid, border));
  collapser.ComputePosition(inner, border, target);
  ExpectPointsNear(target, PositionOf(*grid, border));
  // Both on the border: the midpoint.
  collapser.ComputePosition(GridVertex(4, 1, 0), GridVertex(4, 2, 0), target);
  ExpectPointsNear(target, KVXMathPoint(3, 0, 0));
}

// ---------------------------------------------------------------------------
// Quadric collapser

// Adds the plane of unit normal n through p to q.
void AddPlane(double* q, KVXMathVector n, const KVXMathPoint& p) {
  n.Normalize();
  const double a = n.GetX(), b = n.GetY(), c = n.GetZ();
  const double d = -(a * p.GetX() + b * p.GetY() + c * p.GetZ());
  const double terms[10] = {a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d};
  for (int k = 0; k < 10; ++k) q[k] += terms[k];
}

TEST(KVXPolyQuadricCollapser, FlatRegionIsSingularAndGivesTheMidpointAtCostZero) {
  MeshPtr grid = kvxtest::Grid(4);
  Exposed<KVXPolyQuadricCollapser> collapser(grid.get());
  ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*grid)));
  const int a = GridVertex(4, 1, 2), b = GridVertex(4, 2, 2);
  const double* qa = collapser.GetQuadric(a);
  ASSERT_NE(qa, nullptr);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(qa[k], k == 7 ? 6.0 : 0.0);
  EXPECT_EQ(collapser.ComputeCost(a, b), 0.0);
  KVXMathPoint target;
  collapser.ComputePosition(a, b, target);
  ExpectPointsNear(target, KVXMathPoint(0.375, 0.5, 0));
  EXPECT_EQ(collapser.GetNbMidpointReplacements(), 0);
}

TEST(KVXPolyQuadricCollapser, OptimumAtASharpCornerAndFarOptimaReplacedByTheMidpoint) {
  // Box(2, 2, 2): the corner (0, 0, 0) carries the planes x = 0, y = 0 and
  // z = 0, its neighbour (0.5, 0, 0) on an edge y = 0 and z = 0: the optimum of
  // the sum is the corner, at cost 0.
  MeshPtr box = kvxtest::Box(2, 2, 2);
  int corner = 0, edge = 0;
  for (int v = 1; v <= box->GetMaxVertexIndex(); ++v) {
    const KVXMathPoint p = PositionOf(*box, v);
    if (p == KVXMathPoint(0, 0, 0)) corner = v;
    if (p == KVXMathPoint(0.5, 0, 0)) edge = v;
  }
  ASSERT_TRUE(corner && edge);
  Exposed<KVXPolyQuadricCollapser> collapser(box.get());
  ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*box)));
  EXPECT_NEAR(collapser.ComputeCost(edge, corner), 0.0, 1e-15);
  KVXMathPoint target;
  collapser.ComputePosition(edge, corner, target);
  ExpectPointsNear(target, KVXMathPoint(0, 0, 0));
  // Three planes through F = (0.25, 10, 0.5), far from the bar (0,0,0)-(0.5,0,0)
  // of length 0.5: the cost is the optimum's (0), the target the midpoint.
  double* q1 = const_cast<double*>(collapser.GetQuadric(corner));
  double* q2 = const_cast<double*>(collapser.GetQuadric(edge));
  std::fill(q1, q1 + 10, 0.0);
  std::fill(q2, q2 + 10, 0.0);
  const KVXMathPoint far(0.25, 10, 0.5);
  AddPlane(q1, KVXMathVector(1, 0.1, 0), far);
  AddPlane(q1, KVXMathVector(0, 0.1, 1), far);
  AddPlane(q2, KVXMathVector(1, 0.2, -1), far);
  EXPECT_NEAR(collapser.ComputeCost(corner, edge), 0.0, 1e-12);
  const long before = collapser.GetNbMidpointReplacements();
  collapser.ComputePosition(corner, edge, target);
  ExpectPointsNear(target, KVXMathPoint(0.25, 0, 0));
  EXPECT_EQ(collapser.GetNbMidpointReplacements(), before + 1);
}

TEST(KVXPolyQuadricCollapser, BorderEndsAndBestOfEndsAndMidpoint) {
  // A bent open strip: the border vertices get their own position or the best
  // of the ends and the midpoint.
  MeshPtr grid = kvxtest::Grid(4);
  grid->SetVertexPosition(GridVertex(4, 2, 0), KVXMathPoint(0.5, 0, 0.3));
  Exposed<KVXPolyQuadricCollapser> collapser(grid.get());
  ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*grid)));
  const int border = GridVertex(4, 1, 0), inner = GridVertex(4, 1, 1);
  for (auto [first, second] : {std::pair{border, inner}, std::pair{inner, border}}) {
    KVXMathPoint target;
    collapser.ComputePosition(first, second, target);
    ExpectPointsNear(target, PositionOf(*grid, border));
    double q[10];
    for (int k = 0; k < 10; ++k) q[k] = collapser.GetQuadric(first)[k] + collapser.GetQuadric(second)[k];
    EXPECT_DOUBLE_EQ(collapser.ComputeCost(first, second),
                     std::max(0.0, KVXPolyQMetricOper::EvaluateQuadraticForm(q, PositionOf(*grid, border))));
  }
  // Both on the border of a flat stretch: all three candidates cost 0, the midpoint is kept.
  const int s1 = GridVertex(4, 0, 4), s2 = GridVertex(4, 1, 4);
  KVXMathPoint target;
  collapser.ComputePosition(s1, s2, target);
  ExpectPointsNear(target, KVXMathPoint(0.125, 1, 0));
  // Next to the raised vertex the end that keeps the planes wins.
  const int r1 = GridVertex(4, 1, 0), r2 = GridVertex(4, 2, 0);
  double q[10];
  for (int k = 0; k < 10; ++k) q[k] = collapser.GetQuadric(r1)[k] + collapser.GetQuadric(r2)[k];
  collapser.ComputePosition(r1, r2, target);
  const double chosen = KVXPolyQMetricOper::EvaluateQuadraticForm(q, target);
  for (const KVXMathPoint& p : {PositionOf(*grid, r1), PositionOf(*grid, r2),
                                KVXMathPoint(0.375, 0, 0.15)})
    EXPECT_LE(chosen, KVXPolyQMetricOper::EvaluateQuadraticForm(q, p));
}

TEST(KVXPolyQuadricCollapser, CostsAreTheMetricOperatorsValuesBitForBit) {
  // Every bar of a noisy mesh with holes, both ways, part way through a
  // decimation: the cost is the metric operator's value of the summed
  // quadric at the best point, to the bit, wherever that point is known from
  // outside (a border end; the target, when it was not replaced).
  MeshPtr mesh = kvxtest::Jittered(*kvxtest::GridWithHoles(12, 3), 0.02, 3);
  ASSERT_TRUE(mesh);
  Exposed<KVXPolyQuadricCollapser> collapser(mesh.get());
  ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*mesh)));
  for (int step = 0; step < 60; ++step) {
    int removedTriangles = 0, removedVertex = 0;
    ASSERT_EQ(collapser.CollapseNextBar(removedTriangles, removedVertex), KVX_S_OK);
  }
  int compared = 0;
  for (int e = 1; e <= collapser.Bars().GetNbBars(); ++e) {
    int p = 0, q = 0;
    collapser.Bars().GetBar(e, p, q);
    if (p == 0 || q == 0) continue;
    for (auto [first, second] : {std::pair{p, q}, std::pair{q, p}}) {
      double sum[10];
      for (int k = 0; k < 10; ++k) sum[k] = collapser.GetQuadric(first)[k] + collapser.GetQuadric(second)[k];
      const bool border1 = collapser.Records().IsBoundaryVertex(first);
      const bool border2 = collapser.Records().IsBoundaryVertex(second);
      KVXMathPoint at;
      if (border1 != border2) {
        at = PositionOf(*mesh, border1 ? first : second);
      } else {
        const long replaced = collapser.GetNbMidpointReplacements();
        collapser.ComputePosition(first, second, at);
        if (collapser.GetNbMidpointReplacements() != replaced) continue;
      }
      const double expected = std::max(0.0, KVXPolyQMetricOper::EvaluateQuadraticForm(sum, at));
      const double cost = collapser.ComputeCost(first, second);
      ASSERT_EQ(std::memcmp(&cost, &expected, sizeof cost), 0) << "bar " << first << "-" << second;
      ++compared;
    }
  }
  EXPECT_GT(compared, 200);
}

TEST(KVXPolyQuadricCollapser, MergeSumsTheQuadricsAndInitRunsOnce) {
  MeshPtr sphere = kvxtest::Icosphere(1);
  Exposed<KVXPolyQuadricCollapser> collapser(sphere.get());
  EXPECT_EQ(collapser.GetQuadric(1), nullptr);  // before the build
  ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*sphere)));
  double sum[10];
  for (int k = 0; k < 10; ++k) sum[k] = collapser.GetQuadric(3)[k] + collapser.GetQuadric(7)[k];
  collapser.MergeVertexData(3, 7);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(collapser.GetQuadric(3)[k], sum[k]);
  EXPECT_EQ(collapser.GetQuadric(0), nullptr);
  EXPECT_EQ(collapser.GetQuadric(sphere->GetMaxVertexIndex() + 1), nullptr);
}

// On the concrete mesh the quadrics are summed from normals computed once per
// triangle: every one must be bit for bit the one KVXPolyQMetricOper gives,
// also with triangles without area, duplicate and non-manifold triangles,
// index gaps, a selection of part of the mesh and vertices outside it.
TEST(KVXPolyQuadricCollapser, QuadricsAreTheMetricOperatorsBitForBit) {
  const struct {
    const char* name;
    MeshPtr mesh;
    bool half;  // build on the first half of the triangles only
    // Built after a first collapser on the same mesh is built and dropped:
    // its records (a huge-page block, over 2 MB) then come back from the
    // block pool with that collapser's quadrics still in them.
    bool afterAnother = false;
  } cases[] = {
      {"icosphere", kvxtest::Icosphere(3), false},
      {"torus", kvxtest::Torus(16, 9), false},
      {"grid with holes", kvxtest::GridWithHoles(12, 3), true},
      {"zero-area sliver", kvxtest::ZeroAreaSliver(), false},
      {"duplicate triangle", kvxtest::DuplicateTriangle(), false},
      {"bar shared by three", kvxtest::BarSharedByThree(), false},
      {"pinched vertex", kvxtest::PinchedVertex(), false},
      {"index gaps", kvxtest::WithIndexGaps(*kvxtest::Icosphere(2)), true},
      {"shark", kvxtest::ReadDataMesh("mech-holes-shark.off"), false},
      {"bunny", kvxtest::ReadDataMesh("npm_bunny.off"), true},
      {"large noisy torus after another build", kvxtest::Jittered(*kvxtest::Torus(180, 160), 0.01, 3), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    KVXRawCollint triangles = AllTriangles(*c.mesh);
    if (c.afterAnother) {
      KVXPolyQuadricCollapser first(c.mesh.get(), nullptr);
      ASSERT_TRUE(first.BuildFromTriangles(triangles));
    }
    if (c.half) {
      KVXRawCollint half;
      for (int i = 1; i <= triangles.Size() / 2; ++i) half.Append(triangles[i]);
      triangles = half;
    }
    KVXPolyQuadricCollapser collapser(c.mesh.get(), nullptr);
    ASSERT_TRUE(collapser.BuildFromTriangles(triangles));
    std::set<int> selected;
    for (const int t : triangles) {
      int v[3];
      ASSERT_EQ(c.mesh->GetTriangle(t, v), KVX_S_OK);
      selected.insert(v, v + 3);
    }
    int compared = 0;
    for (int v = 1; v <= c.mesh->GetMaxVertexIndex(); ++v) {
      const double* q = collapser.GetQuadric(v);
      ASSERT_NE(q, nullptr);
      double expected[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      if (selected.count(v) && c.mesh->IsVertex(v)) {
        ASSERT_EQ(KVXPolyQMetricOper(c.mesh.get(), v).Run(expected), KVX_S_OK);
        ++compared;
      }
      for (int k = 0; k < 10; ++k) {
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, &q[k], sizeof a);
        std::memcpy(&b, &expected[k], sizeof b);
        ASSERT_EQ(a, b) << "vertex " << v << " coefficient " << k;
      }
    }
    EXPECT_GT(compared, 0);
  }
}

}  // namespace

namespace {

// The four-triangle build of the build's triangle pass on or off, the
// setting restored on leaving.
class WidePlanes {
 public:
  explicit WidePlanes(bool iOn) : _was(KVXPolyQuadricCollapser::SetWidePlanes(iOn)) {}
  ~WidePlanes() { KVXPolyQuadricCollapser::SetWidePlanes(_was); }
  WidePlanes(const WidePlanes&) = delete;
  WidePlanes& operator=(const WidePlanes&) = delete;

 private:
  bool _was;
};

// Every quadric of a collapser built on iTriangles (10 coefficients a vertex
// index, 0 to the highest), as bits.
std::vector<std::uint64_t> QuadricBits(const KVXIPolyMesh& iMesh, const KVXRawCollint& iTriangles, bool iWide) {
  WidePlanes setting(iWide);
  KVXPolyQuadricCollapser collapser(const_cast<KVXIPolyMesh*>(&iMesh), nullptr);
  EXPECT_TRUE(collapser.BuildFromTriangles(iTriangles));
  std::vector<std::uint64_t> bits;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    const double* q = collapser.GetQuadric(v);
    EXPECT_NE(q, nullptr) << "vertex " << v;
    for (int k = 0; q && k < 10; ++k) {
      std::uint64_t b = 0;
      std::memcpy(&b, &q[k], sizeof b);
      bits.push_back(b);
    }
  }
  return bits;
}

}  // namespace

TEST(KVXPolyQuadricCollapser, FourTrianglePlanesGiveTheOneByOneQuadricsToTheBit) {
  // On AVX2 the build's triangle pass makes four triangles' planes at a time
  // and adds them triangle after triangle. Every quadric must be the
  // one-by-one pass's to the bit: random shapes, triangles without area
  // anywhere in a group of four, huge, tiny and overflowing coordinates, a
  // vertex at infinity, index gaps, a selection of part of a mesh (corners
  // not listed) and meshes of fewer triangles than a group.
  if (!KVXProcessorHasAVX2()) GTEST_SKIP() << "no AVX2: only the one-by-one pass runs here";
  auto snapped = [](const KVXPolyMeshImpl& iMesh) {
    // Columns of the grid moved onto one another: zero-area triangles
    // scattered through the groups.
    return kvxtest::Transformed(iMesh, [](const KVXMathPoint& p) {
      return KVXMathPoint(std::floor(p.GetX() * 4.0) / 4.0, p.GetY(), 0.1 * p.GetX() * p.GetY());
    });
  };
  const MeshPtr noisyTorus = kvxtest::Jittered(*kvxtest::Torus(24, 13), 0.02, 11);
  const struct {
    const char* name;
    MeshPtr mesh;
    bool half;  // build on the first half of the triangles only
  } cases[] = {
      {"noisy torus", kvxtest::Jittered(*kvxtest::Torus(24, 13), 0.02, 11), false},
      {"triangle soup", kvxtest::TriangleSoup(203, 1.0, 5), false},
      {"snapped grid", snapped(*kvxtest::Grid(13)), false},
      {"zero-area sliver", kvxtest::ZeroAreaSliver(), false},
      {"duplicate triangle", kvxtest::DuplicateTriangle(), false},
      {"pinched vertex", kvxtest::PinchedVertex(), false},
      {"huge coordinates", kvxtest::Scaled(*noisyTorus, 1e70), false},
      {"tiny coordinates", kvxtest::Scaled(*noisyTorus, 1e-70), false},
      {"subnormal products", kvxtest::Scaled(*noisyTorus, 1e-160), false},
      {"overflowing products", kvxtest::Scaled(*noisyTorus, 1e160), false},
      {"vertex at infinity",
       kvxtest::WithVertexAt(*noisyTorus, 40, KVXMathPoint(std::numeric_limits<double>::infinity(), 0.0, 0.0)),
       false},
      {"index gaps", kvxtest::WithIndexGaps(*kvxtest::Jittered(*kvxtest::Icosphere(2), 0.01, 2)), false},
      {"half of a grid with holes", kvxtest::Jittered(*kvxtest::GridWithHoles(12, 3), 0.02, 4), true},
      {"half of the bunny", kvxtest::ReadDataMesh("npm_bunny.off"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    KVXRawCollint triangles = AllTriangles(*c.mesh);
    if (c.half) {
      KVXRawCollint half;
      for (int i = 1; i <= triangles.Size() / 2; ++i) half.Append(triangles[i]);
      triangles = half;
    }
    // Every count of the last group, from a mesh's first triangles on.
    for (int drop = 0; drop < 4 && drop < triangles.Size(); ++drop) {
      SCOPED_TRACE(drop);
      KVXRawCollint kept;
      for (int i = 1; i + drop <= triangles.Size(); ++i) kept.Append(triangles[i]);
      const std::vector<std::uint64_t> wide = QuadricBits(*c.mesh, kept, true);
      const std::vector<std::uint64_t> oneByOne = QuadricBits(*c.mesh, kept, false);
      ASSERT_EQ(wide.size(), oneByOne.size());
      for (std::size_t i = 0; i < wide.size(); ++i)
        ASSERT_EQ(wide[i], oneByOne[i]) << "vertex " << i / 10 + 1 << " coefficient " << i % 10;
    }
  }
}

namespace {

// The meshes the re-costing tests decimate: closed, open (boundary ends),
// flat (singular systems) and real.
struct RecostingMesh {
  const char* name;
  MeshPtr (*make)();
};
const RecostingMesh kRecostingMeshes[] = {
    {"noisy torus", [] { return kvxtest::Jittered(*kvxtest::Torus(24, 12), 0.01, 5); }},
    {"noisy grid with holes", [] { return kvxtest::Jittered(*kvxtest::GridWithHoles(12, 3), 0.02, 3); }},
    {"flat grid", [] { return kvxtest::Grid(10); }},
    {"noisy sphere with holes", [] { return kvxtest::Jittered(*kvxtest::SphereWithHoles(3, 4), 0.01, 7); }},
    {"elephant with holes", [] { return kvxtest::ReadDataMesh("elephant-with-holes.off"); }},
};
// Meshes scaled past the range of doubles (nothing collapses on them): costs
// from products past the largest double (infinite and NaN) and below the
// smallest normal one.
const RecostingMesh kScaledRecostingMeshes[] = {
    {"overflowing noisy torus", [] { return kvxtest::Scaled(*kvxtest::Jittered(*kvxtest::Torus(24, 12), 0.01, 5), 1e160); }},
    {"subnormal noisy torus", [] { return kvxtest::Scaled(*kvxtest::Jittered(*kvxtest::Torus(24, 12), 0.01, 5), 1e-150); }},
};

// A collapser of a class derived from the quadric one: its ComputeCost is
// what the heap must hold, for the bars of the build and of every re-costing.
class QuadricCostPlus : public KVXPolyQuadricCollapser {
 public:
  QuadricCostPlus(KVXIPolyMesh* iMesh, double iAdded) : KVXPolyQuadricCollapser(iMesh, nullptr), _added(iAdded) {}
  double ComputeCost(int iFirst, int iSecond) override {
    ++calls;
    return KVXPolyQuadricCollapser::ComputeCost(iFirst, iSecond) + _added;
  }
  long calls = 0;

 private:
  double _added;
};

// What a run of collapses shows from outside: per step the top cost's bits,
// the result and the outputs; then every vertex position's bits.
std::vector<std::uint64_t> CollapseTrace(KVXPolyBarCollapseBase& ioCollapser, const KVXIPolyMesh& iMesh, int iSteps) {
  std::vector<std::uint64_t> trace;
  for (int step = 0; step < iSteps && ioCollapser.GetNbCandidates() > 0; ++step) {
    const float top = ioCollapser.GetMinimumCost();
    std::uint32_t bits = 0;
    std::memcpy(&bits, &top, sizeof bits);
    int removedTriangles = 0, removedVertex = 0;
    const KVXResult result = ioCollapser.CollapseNextBar(removedTriangles, removedVertex);
    trace.push_back(bits);
    trace.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(result)));
    trace.push_back(static_cast<std::uint64_t>(removedTriangles) << 32 | static_cast<std::uint32_t>(removedVertex));
  }
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    if (!iMesh.IsVertex(v)) continue;
    const KVXMathPoint p = PositionOf(iMesh, v);
    for (const double x : {p.GetX(), p.GetY(), p.GetZ()}) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &x, sizeof bits);
      trace.push_back(bits);
    }
  }
  return trace;
}

}  // namespace

TEST(KVXPolyQuadricCollapser, RecostingOfTheClassItselfIsTheCostCallsAndADerivedCostIsCalled) {
  // The class itself re-costs a collapse's bars in one loop (two bars at a
  // time); a derived class goes through its ComputeCost for each. On closed,
  // open, flat and real meshes (interior ends, boundary ends, singular
  // systems) the two give the same collapses, top costs and positions to the bit, and a
  // derived cost that differs is the one the heap keeps.
  for (const RecostingMesh& c : kRecostingMeshes) {
    SCOPED_TRACE(c.name);
    MeshPtr plainMesh = c.make(), derivedMesh = c.make(), shiftedMesh = c.make();
    ASSERT_TRUE(plainMesh && derivedMesh && shiftedMesh);
    const int steps = plainMesh->GetNbTriangles() / 3;
    KVXPolyQuadricCollapser plain(plainMesh.get(), nullptr);
    QuadricCostPlus derived(derivedMesh.get(), 0.0);
    ASSERT_TRUE(plain.BuildFromTriangles(AllTriangles(*plainMesh)));
    ASSERT_TRUE(derived.BuildFromTriangles(AllTriangles(*derivedMesh)));
    const long buildCalls = derived.calls;
    EXPECT_EQ(CollapseTrace(plain, *plainMesh, steps), CollapseTrace(derived, *derivedMesh, steps));
    EXPECT_GT(derived.calls, buildCalls + steps) << "the derived cost is not asked after the collapses";

    // Every cost of the derived class is at least 1: a re-costed bar costed
    // by the class's own loop instead would come to the top below 1.
    QuadricCostPlus shifted(shiftedMesh.get(), 1.0);
    ASSERT_TRUE(shifted.BuildFromTriangles(AllTriangles(*shiftedMesh)));
    for (int step = 0; step < steps && shifted.GetNbCandidates() > 0; ++step) {
      ASSERT_GE(shifted.GetMinimumCost(), 1.0f) << "step " << step;
      int removedTriangles = 0, removedVertex = 0;
      ASSERT_EQ(shifted.CollapseNextBar(removedTriangles, removedVertex), KVX_S_OK);
    }
  }
}

namespace {

// The heap of any collapser, read through the base's protected parts.
struct HeapReader : KVXPolyBarCollapseBase {
  struct Item {
    int bar;
    std::uint32_t cost;
    std::uint64_t squareLength;
    int position;
    bool operator==(const Item&) const = default;
  };
  // Every entry in heap order, with the position the collapser holds for it.
  static std::vector<Item> Items(KVXPolyBarCollapseBase& iCollapser) {
    const BarHeap* heap = iCollapser.*(&HeapReader::_heap);
    std::vector<Item> items;
    if (!heap) return items;
    for (int i = 0; i < heap->Size(); ++i) {
      const HeapEntry& entry = heap->GetNum(i);
      Item item{entry.bar, 0, 0, (iCollapser.*(&HeapReader::HeapPosition))(entry.bar)};
      std::memcpy(&item.cost, &entry.cost, sizeof item.cost);
      std::memcpy(&item.squareLength, &entry.squareLength, sizeof item.squareLength);
      items.push_back(item);
    }
    return items;
  }
  // Per vertex index whose record lists bars: 1 for a remembered "interior"
  // answer, 0 otherwise.
  static KVXPolyDecimateVAttBars* Records(KVXPolyBarCollapseBase& iCollapser) {
    return iCollapser.*(&HeapReader::_vertexRecords);
  }
  static std::vector<int> KnownInterior(KVXPolyBarCollapseBase& iCollapser) {
    KVXPolyDecimateVAttBars* records = Records(iCollapser);
    std::vector<int> known;
    for (int v = 1; records && v <= records->GetMaxVertexIndex(); ++v)
      if (records->GetNbBars(v) > 0) known.push_back(records->IsKnownInterior(v) ? 1 : 0);
    return known;
  }
};

// A derived quadric collapser that notes, at each cost it is asked for, how
// many bars the heap already holds.
class HeapWatchingCost : public KVXPolyQuadricCollapser {
 public:
  explicit HeapWatchingCost(KVXIPolyMesh* iMesh) : KVXPolyQuadricCollapser(iMesh, nullptr) {}
  double ComputeCost(int iFirst, int iSecond) override {
    candidates.push_back(GetNbCandidates());
    return KVXPolyQuadricCollapser::ComputeCost(iFirst, iSecond);
  }
  std::vector<int> candidates;
};

}  // namespace

TEST(KVXPolyQuadricCollapser, HeapBuildOfTheClassItselfIsThePerBarBuildItemForItem) {
  // The class itself costs the bars of its heap build in blocks before adding
  // them; a derived class is asked bar by bar, each bar added before the next
  // is costed. Both heaps hold the same bars, costs and lengths to the bit at
  // the same positions, on closed, open, flat and real meshes, and on a mesh
  // that is not the concrete class (lengths asked from the mesh).
  struct Case {
    const char* name;
    MeshPtr (*make)();
    bool forwarded;
  };
  const Case cases[] = {
      {"noisy torus", [] { return kvxtest::Jittered(*kvxtest::Torus(40, 20), 0.01, 5); }, false},
      {"noisy grid with holes", [] { return kvxtest::Jittered(*kvxtest::GridWithHoles(16, 3), 0.02, 3); }, false},
      {"flat grid", [] { return kvxtest::Grid(12); }, false},
      {"noisy sphere with holes", [] { return kvxtest::Jittered(*kvxtest::SphereWithHoles(3, 4), 0.01, 7); }, false},
      {"elephant with holes", [] { return kvxtest::ReadDataMesh("elephant-with-holes.off"); }, false},
      {"noisy torus behind another mesh class", [] { return kvxtest::Jittered(*kvxtest::Torus(16, 8), 0.01, 9); },
       true},
      {"grid with fin", [] { return kvxtest::GridWithFin(12); }, false},
      {"pinched vertex and index gaps", [] { return kvxtest::WithIndexGaps(*kvxtest::PinchedVertex()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshPtr plainMesh = c.make(), derivedMesh = c.make();
    ASSERT_TRUE(plainMesh && derivedMesh);
    kvxtest::ForwardingMesh plainForwarding(std::move(plainMesh));
    kvxtest::ForwardingMesh derivedForwarding(std::move(derivedMesh));
    KVXIPolyMesh* plainTarget = c.forwarded ? static_cast<KVXIPolyMesh*>(&plainForwarding) : &plainForwarding.Inner();
    KVXIPolyMesh* derivedTarget =
        c.forwarded ? static_cast<KVXIPolyMesh*>(&derivedForwarding) : &derivedForwarding.Inner();
    KVXPolyQuadricCollapser plain(plainTarget, nullptr);
    HeapWatchingCost derived(derivedTarget);
    ASSERT_TRUE(plain.BuildFromTriangles(AllTriangles(*plainTarget)));
    ASSERT_TRUE(derived.BuildFromTriangles(AllTriangles(*derivedTarget)));
    const std::vector<HeapReader::Item> plainItems = HeapReader::Items(plain);
    ASSERT_GT(plainItems.size(), 10u);
    // Every bar end's boundary answer is remembered, and it is the mesh's.
    std::vector<int> interior;
    for (int v = 1; v <= plainTarget->GetMaxVertexIndex(); ++v) {
      if (HeapReader::Records(plain)->GetNbBars(v) > 0) interior.push_back(plainTarget->IsBoundaryVertex(v) ? 0 : 1);
    }
    EXPECT_EQ(HeapReader::KnownInterior(plain), interior);
    EXPECT_EQ(HeapReader::KnownInterior(derived), interior);
    EXPECT_TRUE(plainItems == HeapReader::Items(derived));
    for (std::size_t i = 0; i < plainItems.size(); ++i) ASSERT_EQ(plainItems[i].position, static_cast<int>(i));

    // The derived cost was asked once a bar, with the bars before it in the
    // heap and the bar itself not yet.
    std::vector<int> expected(plainItems.size());
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i);
    EXPECT_EQ(derived.candidates, expected);
  }
}

namespace {

// The class's own re-costing loop, called as the bar update calls it.
struct CostsReader : KVXPolyQuadricCollapser {
  static std::vector<std::uint32_t> CostBits(KVXPolyQuadricCollapser& ioCollapser, const int* iEnds, int iNbBars) {
    std::vector<float> costs(static_cast<std::size_t>(iNbBars), -1.0f);
    (ioCollapser.*(&CostsReader::ComputeCosts))(iEnds, iNbBars, costs.data());
    std::vector<std::uint32_t> bits(costs.size());
    std::memcpy(bits.data(), costs.data(), sizeof(float) * costs.size());
    return bits;
  }
  static std::uint32_t OneCostBits(KVXPolyQuadricCollapser& ioCollapser, int iFirst, int iSecond) {
    const float cost = static_cast<float>((ioCollapser.*(&CostsReader::ComputeCost))(iFirst, iSecond));
    std::uint32_t bits = 0;
    std::memcpy(&bits, &cost, sizeof bits);
    return bits;
  }
};

// The four-bar build of the re-costing on or off, the setting restored on
// leaving.
class WideCosts {
 public:
  explicit WideCosts(bool iOn) : _was(KVXPolyQuadricCollapser::SetWideCosts(iOn)) {}
  ~WideCosts() { KVXPolyQuadricCollapser::SetWideCosts(_was); }
  WideCosts(const WideCosts&) = delete;
  WideCosts& operator=(const WideCosts&) = delete;

 private:
  bool _was;
};

}  // namespace

TEST(KVXPolyQuadricCollapser, FourBarRecostingGivesTheTwoLaneCostsToTheBit) {
  // On AVX2 the re-costing takes four bars at a time, a shorter last group
  // filling its spare lanes. On closed, open (boundary ends), flat (singular
  // systems) and real meshes, every bar each way round, costed in lists of 1
  // to 9 bars (every group length and tail), gives the two-lane loop's and
  // the one-bar cost's bits; an end past the records raises the index error
  // in both builds; and decimations with either build make the same heaps,
  // collapses, top costs and positions. Also on meshes scaled past the range
  // of doubles (infinite, NaN and subnormal costs).
  if (!KVXProcessorHasAVX2()) GTEST_SKIP() << "no AVX2: only the two-lane loop runs here";
  std::vector<RecostingMesh> meshes(std::begin(kRecostingMeshes), std::end(kRecostingMeshes));
  meshes.insert(meshes.end(), std::begin(kScaledRecostingMeshes), std::end(kScaledRecostingMeshes));
  for (const RecostingMesh& c : meshes) {
    SCOPED_TRACE(c.name);
    MeshPtr mesh = c.make();
    ASSERT_TRUE(mesh);
    KVXPolyQuadricCollapser collapser(mesh.get(), nullptr);
    ASSERT_TRUE(collapser.BuildFromTriangles(AllTriangles(*mesh)));

    std::vector<int> ends;
    const KVXRawCollint triangles = AllTriangles(*mesh);
    for (const int t : triangles) {
      int v[3] = {0, 0, 0};
      ASSERT_EQ(mesh->GetTriangle(t, v), KVX_S_OK);
      for (int k = 0; k < 3; ++k) {
        ends.push_back(v[k]);
        ends.push_back(v[(k + 1) % 3]);
      }
    }
    const int nbBars = static_cast<int>(ends.size() / 2u);
    ASSERT_GT(nbBars, 100);
    std::vector<std::uint32_t> oneByOne(static_cast<std::size_t>(nbBars));
    for (int i = 0; i < nbBars; ++i)
      oneByOne[static_cast<std::size_t>(i)] = CostsReader::OneCostBits(collapser, ends[2u * i], ends[2u * i + 1u]);
    for (int length = 1; length <= 9; ++length) {
      SCOPED_TRACE(length);
      for (int first = 0; first + length <= nbBars; first += length) {
        const int* list = ends.data() + 2 * first;
        std::vector<std::uint32_t> wide, narrow;
        {
          WideCosts on(true);
          wide = CostsReader::CostBits(collapser, list, length);
        }
        {
          WideCosts off(false);
          narrow = CostsReader::CostBits(collapser, list, length);
        }
        const std::vector<std::uint32_t> expected(oneByOne.begin() + first, oneByOne.begin() + first + length);
        ASSERT_EQ(wide, expected) << "bars from " << first;
        ASSERT_EQ(narrow, expected) << "bars from " << first;
      }
    }

    // An end past the records, at each place of two groups of four.
    const int pastRecords = mesh->GetMaxVertexIndex() + 1;
    for (int at = 0; at < 16; ++at) {
      std::vector<int> list(ends.begin(), ends.begin() + 16);
      list[static_cast<std::size_t>(at)] = pastRecords;
      for (const bool on : {true, false}) {
        WideCosts setting(on);
        EXPECT_THROW(CostsReader::CostBits(collapser, list.data(), 8), KVXGMQIndexOutOfRangeError)
            << "end " << at << (on ? " (four-bar build)" : " (two-lane loop)");
      }
    }

    MeshPtr wideMesh = c.make(), narrowMesh = c.make();
    ASSERT_TRUE(wideMesh && narrowMesh);
    const int steps = wideMesh->GetNbTriangles() / 3;
    KVXPolyQuadricCollapser wideCollapser(wideMesh.get(), nullptr), narrowCollapser(narrowMesh.get(), nullptr);
    std::vector<std::uint64_t> wideTrace, narrowTrace;
    {
      WideCosts on(true);
      ASSERT_TRUE(wideCollapser.BuildFromTriangles(AllTriangles(*wideMesh)));
      EXPECT_TRUE(HeapReader::Items(wideCollapser) == HeapReader::Items(collapser));
      wideTrace = CollapseTrace(wideCollapser, *wideMesh, steps);
    }
    {
      WideCosts off(false);
      ASSERT_TRUE(narrowCollapser.BuildFromTriangles(AllTriangles(*narrowMesh)));
      EXPECT_TRUE(HeapReader::Items(narrowCollapser) == HeapReader::Items(collapser));
      narrowTrace = CollapseTrace(narrowCollapser, *narrowMesh, steps);
    }
    EXPECT_EQ(wideTrace, narrowTrace);
    EXPECT_TRUE(HeapReader::Items(wideCollapser) == HeapReader::Items(narrowCollapser));
  }
}
