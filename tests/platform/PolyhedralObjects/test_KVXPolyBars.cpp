/*
 * Exercises a set of undirected bars between numbered vertices, and the extractor that fills such
 * a set from a triangle mesh. Bars are numbered from 1 in the order they are added, and that
 * number is what lookup, removal and iteration exchange. Small helpers read a bar's stored ends,
 * collect a walk, and rebuild the sides of a mesh from its triangles alone, so that the extractor
 * is compared with an independent answer. Larger tests compare the set with a std::map or with
 * counts worked out from a lattice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "KVXPolyBars.h"
#include "KVXPolyBarsExtractor.h"
#include "KVXTestMeshes.h"

namespace {

// Returns the ends in stored order, so a comparison also checks the direction. A failing GetBar is
// recorded and the caller carries on with whatever the ends then hold.
std::pair<int, int> Ends(const KVXPolyBars& iBars, int iBar) {
  int a = -1, b = -1;
  EXPECT_GE(iBars.GetBar(iBar, a, b), 0) << "bar " << iBar;
  return {a, b};
}

std::vector<int> Walk(const KVXPolyBars& iBars) {
  std::vector<int> bars;
  for (KVXPolyBarsBarIterator it(iBars); !it.End(); ++it) bars.push_back(it.Get());
  return bars;
}

// Unordered pairs of every triangle side, from the triangle list alone.
std::set<std::pair<int, int>> SidesOf(const KVXIPolyMesh& iMesh) {
  std::set<std::pair<int, int>> sides;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int v[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTriangle(t, v) < 0) continue;
    // std::minmax returns a pair of references into v; the insertion copies them as ints before v
    // goes out of scope.
    for (int k = 0; k < 3; ++k) sides.insert(std::minmax(v[k], v[(k + 1) % 3]));
  }
  return sides;
}

// The first AddBar fixes both number and direction: (7, 3) becomes bar 1, and adding (3, 7) or (7,
// 3) again answers KVX_S_FALSE with bar 1 and leaves the stored ends as (7, 3).
TEST(KVXPolyBars, BarIsFoundInEitherDirectionAndKeepsItsOwn) {
  KVXPolyBars bars;
  int bar = -1;
  ASSERT_EQ(bars.AddBar(7, 3, bar), KVX_S_OK);
  EXPECT_EQ(bar, 1);
  EXPECT_EQ(bars.AddBar(3, 7, bar), KVX_S_FALSE);
  EXPECT_EQ(bar, 1);
  EXPECT_EQ(bars.AddBar(7, 3, bar), KVX_S_FALSE);
  EXPECT_EQ(bars.GetNbBars(), 1);
  EXPECT_EQ(bars.FindBar(3, 7), 1);
  EXPECT_EQ(bars.FindBar(7, 3), 1);
  EXPECT_EQ(bars.FindBar(3, 8), 0);
  EXPECT_EQ(Ends(bars, 1), std::make_pair(7, 3));
  EXPECT_EQ(bars.GetMaxVertexIndex(), 7);
  EXPECT_EQ(bars.GetNbBarsAtVertex(7), 1);
  EXPECT_EQ(bars.GetNbBarsAtVertex(3), 1);
  EXPECT_EQ(bars.GetNbBarsAtVertex(5), 0);
}

TEST(KVXPolyBars, InvalidBarsAreRefusedAndChangeNothing) {
  KVXPolyBars bars;
  ASSERT_EQ(bars.AddBar(1, 2), KVX_S_OK);
  const std::pair<int, int> refused[] = {{0, 1}, {1, 0}, {-4, 2}, {3, 3}, {0, 0}};
  for (auto [a, b] : refused) {
    SCOPED_TRACE(testing::Message() << "(" << a << ", " << b << ")");
    // The -1 shows that a refused AddBar writes 0 to its output and does not leave it alone.
    int bar = -1;
    EXPECT_EQ(bars.AddBar(a, b, bar), KVX_E_INVALIDARG);
    EXPECT_EQ(bar, 0);
    EXPECT_EQ(bars.FindBar(a, b), 0);
  }
  EXPECT_EQ(bars.GetNbBars(), 1);
  EXPECT_EQ(bars.GetMaxBarIndex(), 1);
  EXPECT_EQ(bars.GetMaxVertexIndex(), 2);
  for (int bad : {-1, 0, 2, 1000}) {
    int a = -1, b = -1;
    EXPECT_EQ(bars.GetBar(bad, a, b), KVX_E_INVALIDARG) << bad;
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(bars.RemoveBar(bad), KVX_E_INVALIDARG) << bad;
  }
  for (int vertex : {-1, 0, 3, 1000}) EXPECT_EQ(bars.GetNbBarsAtVertex(vertex), 0) << vertex;
  EXPECT_EQ(bars.GetNbBarsAtVertex(1), 1);
}

// Bar v - 1 joins vertices 1 and v, so bar 2 is (1, 3) and bar 3 is (1, 4). Removing bar 2 lowers
// the count to 4 while the maximum index stays 5, and a walk steps over the hole.
TEST(KVXPolyBars, RemovalLeavesAGapAndUpdatesTheVertexCounts) {
  KVXPolyBars bars;
  // A star around vertex 1.
  for (int v = 2; v <= 6; ++v) ASSERT_EQ(bars.AddBar(1, v), KVX_S_OK);
  EXPECT_EQ(bars.GetNbBarsAtVertex(1), 5);
  ASSERT_EQ(bars.RemoveBar(2), KVX_S_OK);
  EXPECT_EQ(bars.RemoveBar(2), KVX_E_INVALIDARG);
  EXPECT_FALSE(bars.IsBar(2));
  EXPECT_EQ(bars.FindBar(1, 3), 0);
  EXPECT_EQ(bars.GetNbBarsAtVertex(1), 4);
  EXPECT_EQ(bars.GetNbBarsAtVertex(3), 0);
  EXPECT_EQ(bars.GetNbBars(), 4);
  EXPECT_EQ(bars.GetMaxBarIndex(), 5);
  EXPECT_EQ(Walk(bars), (std::vector<int>{1, 3, 4, 5}));
  // Numbers are not reused.
  int bar = 0;
  // The removed pair comes back as a new bar: number 6, with the direction of this call and not
  // that of the old bar 2.
  ASSERT_EQ(bars.AddBar(3, 1, bar), KVX_S_OK);
  EXPECT_EQ(bar, 6);
  EXPECT_EQ(Ends(bars, 6), std::make_pair(3, 1));
  EXPECT_EQ(bars.FindBar(1, 4), 3);

  bars.RemoveAll();
  EXPECT_EQ(bars.GetNbBars(), 0);
  EXPECT_EQ(bars.GetMaxBarIndex(), 0);
  EXPECT_EQ(bars.GetMaxVertexIndex(), 0);
  EXPECT_EQ(bars.FindBar(1, 4), 0);
  EXPECT_TRUE(Walk(bars).empty());
  // RemoveAll, unlike RemoveBar, restarts the numbering, so this bar is 1 again.
  ASSERT_EQ(bars.AddBar(1, 4, bar), KVX_S_OK);
  EXPECT_EQ(bar, 1);
}

// Many additions and removals against a plain map: probe chains that wrap
// around the table, growth, and the backward shift of removals all show here.
TEST(KVXPolyBars, RandomEditsAgreeWithAReferenceMap) {
  KVXPolyBars bars;
  std::map<std::pair<int, int>, int> reference;
  // 301 entries let a vertex number from 1 to 300 index directly; entry 0 stays unused.
  std::vector<int> counts(301, 0);
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> vertex(1, 300);
  for (int step = 0; step < 60000; ++step) {
    const int a = vertex(rng), b = vertex(rng);
    if (a == b) continue;
    // key holds references to a and b, which live as long as it does within the step; the map
    // stores a converted copy.
    const auto key = std::minmax(a, b);
    const auto found = reference.find(key);
    // A pair already present is removed on a third of the steps and added again on the others,
    // which must return its old number. An absent pair is added on any step, including those meant
    // for removal.
    if (step % 3 == 2 && found != reference.end()) {
      ASSERT_EQ(bars.RemoveBar(found->second), KVX_S_OK);
      --counts[static_cast<std::size_t>(a)];
      --counts[static_cast<std::size_t>(b)];
      reference.erase(found);
      continue;
    }
    int bar = 0;
    const KVXResult r = bars.AddBar(a, b, bar);
    if (found != reference.end()) {
      ASSERT_EQ(r, KVX_S_FALSE);
      ASSERT_EQ(bar, found->second);
    } else {
      ASSERT_EQ(r, KVX_S_OK);
      reference[key] = bar;
      ++counts[static_cast<std::size_t>(a)];
      ++counts[static_cast<std::size_t>(b)];
    }
  }
  ASSERT_GT(reference.size(), 1000u);
  EXPECT_EQ(bars.GetNbBars(), static_cast<int>(reference.size()));
  for (int a = 1; a <= 300; ++a) {
    ASSERT_EQ(bars.GetNbBarsAtVertex(a), counts[static_cast<std::size_t>(a)]) << a;
    for (int b = a + 1; b <= 300; ++b) {
      const auto it = reference.find({a, b});
      // Looks up the larger end first, over all 44850 pairs, so absent pairs are tested too.
      ASSERT_EQ(bars.FindBar(b, a), it == reference.end() ? 0 : it->second) << a << " " << b;
    }
  }
  std::vector<int> expected;
  for (const auto& [key, bar] : reference) expected.push_back(bar);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Walk(bars), expected);
}

// Past some hundred thousand bars the index is rebuilt in windows; growth by
// AddBar and a bulk extraction both go that way.
TEST(KVXPolyBars, LargeSetsStayConsistent) {
  KVXPolyBars bars;
  const int n = 400;  // bars (i, i + 1) and (i, i + n) of an n by n lattice
  auto id = [=](int i, int j) { return i * n + j + 1; };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (j + 1 < n) {
        ASSERT_EQ(bars.AddBar(id(i, j), id(i, j + 1)), KVX_S_OK);
      }
      if (i + 1 < n) {
        // Added with the larger vertex first, against the smaller first in the other direction, so
        // both orders enter the index.
        ASSERT_EQ(bars.AddBar(id(i + 1, j), id(i, j)), KVX_S_OK);
      }
    }
  const int total = 2 * n * (n - 1);
  ASSERT_EQ(bars.GetNbBars(), total);
  // Removes bars 1, 4, 7 and so on: 106400 of 319200, leaving 212800. The (total + 2) / 3 below is
  // this count, a third rounded up.
  for (int bar = 1; bar <= total; bar += 3) ASSERT_EQ(bars.RemoveBar(bar), KVX_S_OK);
  int found = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (j + 1 < n && bars.FindBar(id(i, j + 1), id(i, j))) ++found;
      if (i + 1 < n && bars.FindBar(id(i, j), id(i + 1, j))) ++found;
    }
  EXPECT_EQ(found, bars.GetNbBars());
  EXPECT_EQ(found, total - (total + 2) / 3);
  for (int bar = 1; bar <= total; ++bar) {
    int a = 0, b = 0;
    if (bars.GetBar(bar, a, b) < 0) continue;
    ASSERT_EQ(bars.FindBar(b, a), bar);
  }
}

TEST(KVXPolyBars, CopiesAndMovesAreIndependentSets) {
  KVXPolyBars bars;
  // Bar v - 1 joins v - 1 and v, which gives 39 bars in a chain; (5, 6) is bar 5.
  for (int v = 2; v <= 40; ++v) ASSERT_EQ(bars.AddBar(v - 1, v), KVX_S_OK);
  KVXPolyBars copy(bars);
  ASSERT_EQ(copy.RemoveBar(5), KVX_S_OK);
  // The copy carries the numbering along: its next bar is 40, though it holds 38 at this point.
  ASSERT_EQ(copy.AddBar(1, 40), KVX_S_OK);
  EXPECT_EQ(bars.FindBar(5, 6), 5);
  EXPECT_EQ(bars.FindBar(1, 40), 0);
  EXPECT_EQ(copy.FindBar(5, 6), 0);
  EXPECT_EQ(copy.FindBar(40, 1), 40);

  KVXPolyBars moved(std::move(copy));
  EXPECT_EQ(moved.FindBar(40, 1), 40);
  EXPECT_EQ(moved.GetNbBars(), 39);
  bars = moved;
  EXPECT_EQ(bars.FindBar(5, 6), 0);
  EXPECT_EQ(bars.GetNbBarsAtVertex(40), 2);
}

TEST(KVXPolyBarsBarIterator, MeetsBarsAddedDuringTheWalk) {
  KVXPolyBars bars;
  KVXPolyBarsBarIterator empty(bars);
  EXPECT_TRUE(empty.End());
  ASSERT_EQ(bars.AddBar(1, 2), KVX_S_OK);
  ASSERT_EQ(bars.AddBar(2, 3), KVX_S_OK);
  std::vector<int> seen;
  for (KVXPolyBarsBarIterator it(bars); !it.End(); ++it) {
    seen.push_back(it.Get());
    // Splitting bar 1 in two, as a refinement would.
    if (it.Get() == 1) {
      // The current bar is removed under the iterator, which must still advance. The halves get
      // numbers 3 and 4, past bar 2, so the same walk reaches them.
      ASSERT_EQ(bars.RemoveBar(1), KVX_S_OK);
      ASSERT_EQ(bars.AddBar(1, 4), KVX_S_OK);
      ASSERT_EQ(bars.AddBar(4, 2), KVX_S_OK);
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
}

TEST(KVXPolyBarsExtractor, GivesEveryBarOnceFromItsLowerVertex) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
    int bars;
  };
  // A closed triangle mesh has 3T / 2 bars, as for the icospheres. Grid(5) has 30 + 30 bars along
  // its two directions and 25 diagonals, 85 in all. Three triangles on one bar have 9 sides, of
  // which 3 coincide: 7 bars.
  Case cases[] = {
      {"tetrahedron", kvxtest::Tetrahedron(), 6},
      {"cube", kvxtest::Cube(), 18},
      {"grid 5", kvxtest::Grid(5), 3 * 25 + 2 * 5},
      {"icosphere 3", kvxtest::Icosphere(3), 3 * 1280 / 2},
      {"icosphere 6", kvxtest::Icosphere(6), 3 * 81920 / 2},
      {"bar shared by three", kvxtest::BarSharedByThree(), 7},
      {"pinched vertex", kvxtest::PinchedVertex(), 12},
      {"tetrahedron with gaps", kvxtest::WithIndexGaps(*kvxtest::Tetrahedron()), 6},
      {"empty", kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}}, {}), 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    KVXPolyBars bars;
    ASSERT_EQ(KVXPolyBarsExtractor::Run(*c.mesh, bars), KVX_S_OK);
    EXPECT_EQ(bars.GetNbBars(), c.bars);
    std::set<std::pair<int, int>> got;
    std::vector<int> degree(static_cast<std::size_t>(c.mesh->GetMaxVertexIndex()) + 1, 0);
    std::pair<int, int> previous{0, 0};
    for (int bar : Walk(bars)) {
      const auto [a, b] = Ends(bars, bar);
      EXPECT_LT(a, b);
      EXPECT_LT(previous, std::make_pair(a, b)) << "bars are not in increasing order";
      previous = {a, b};
      got.insert({a, b});
      ++degree[static_cast<std::size_t>(a)];
      ++degree[static_cast<std::size_t>(b)];
      EXPECT_EQ(bars.FindBar(b, a), bar);
    }
    // With the count above and the strict order, equality of the sets means no side is missed,
    // added or repeated.
    EXPECT_EQ(got, SidesOf(*c.mesh));
    for (int v = 1; v <= c.mesh->GetMaxVertexIndex(); ++v)
      EXPECT_EQ(bars.GetNbBarsAtVertex(v), degree[static_cast<std::size_t>(v)]) << "vertex " << v;
  }
}

TEST(KVXPolyBarsExtractor, KeepsTheBarsAlreadyInTheSet) {
  kvxtest::MeshPtr mesh = kvxtest::Tetrahedron();
  KVXPolyBars bars;
  ASSERT_EQ(bars.AddBar(3, 1), KVX_S_OK);  // a bar of the mesh, reversed
  ASSERT_EQ(bars.AddBar(2, 9), KVX_S_OK);  // a wire that no triangle has
  ASSERT_EQ(KVXPolyBarsExtractor::Run(*mesh, bars), KVX_S_OK);
  // One mesh bar was present, five are new, and the wire stays: 7.
  EXPECT_EQ(bars.GetNbBars(), 7);
  EXPECT_EQ(Ends(bars, 1), std::make_pair(3, 1));
  EXPECT_EQ(Ends(bars, 2), std::make_pair(2, 9));
  EXPECT_EQ(bars.FindBar(1, 3), 1);
  EXPECT_EQ(bars.GetNbBarsAtVertex(2), 4);
  // A second extraction adds nothing.
  ASSERT_EQ(KVXPolyBarsExtractor::Run(*mesh, bars), KVX_S_OK);
  EXPECT_EQ(bars.GetNbBars(), 7);
  EXPECT_EQ(bars.GetMaxBarIndex(), 7);
}

}  // namespace
