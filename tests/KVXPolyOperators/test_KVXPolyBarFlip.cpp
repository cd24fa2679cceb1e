/*
 * Exercises bar flipping: replacing the bar shared by two triangles with the other diagonal of the
 * quad they form. Mesh tests build a small mesh, register filters on the operator, call Run, and
 * compare the return code and the oriented triangle set with what was captured or listed
 * beforehand. Two tests bypass the operator and ask a single filter directly through
 * IsFlipAllowed. The last test runs on a jittered grid and compares worst shape values instead of
 * exact triangles. Vertex numbers start at 1 throughout.
 */
#include "KVXPolyBarFlip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "KVXIPolySurfaceIterators.h"
#include "KVXIPolySurfaceLayers.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"

namespace {

using Tri = std::array<int, 3>;

// Each triangle rotated so that its smallest vertex comes first: equal sets
// mean equal triangles with equal orientations.
std::set<Tri> Triangles(const KVXIPolyMesh& iMesh) {
  // A set collapses repeated triangles, so a duplicated face would not show up here; some tests
  // also check GetNbTriangles or CheckMesh.
  std::set<Tri> out;
  kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> it{iMesh.GetTriangleIterator()};
  for (it->Begin(); !it->End(); ++(*it)) {
    int v[3];
    iMesh.GetTriangle(it->Get(), v);
    // Rotation keeps the cyclic order, so winding survives: (4, 3, 1) has its minimum at s = 2 and
    // is stored as (1, 4, 3), while the reversed (1, 3, 4) stays different.
    const int s = static_cast<int>(std::min_element(v, v + 3) - v);
    out.insert({v[s], v[(s + 1) % 3], v[(s + 2) % 3]});
  }
  return out;
}

// Takes the minimum because a larger value means a better triangle here, so the result describes
// the worst one. A mesh without triangles yields the starting 1e9.
double MinShape(const KVXIPolyMesh& iMesh) {
  kvxtest::RefPtr<KVXPolyBarFlip::TriangleDataManager> m{CreateTriangleShapeFactorManager<0>()};
  double best = 1e9;
  kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> it{iMesh.GetTriangleIterator()};
  for (it->Begin(); !it->End(); ++(*it)) {
    KVXPolyBarFlip::Triangle_Data r;
    r.triangle = it->Get();
    m->ComputeData(r, iMesh);
    best = std::min(best, r.value);
  }
  return best;
}

// The two triangles run along the shared bar in opposite directions, 1 to 2 and 2 to 1, which
// makes their orientations agree. Flipping gives (1, 4, 3) and (2, 3, 4), with a shared bar of
// length 0.2 instead of 2.
kvxtest::MeshPtr ThinQuad() {
  // Bar 1-2 is long, the other diagonal 3-4 short.
  return kvxtest::MakeMesh(std::vector<KVXMathPoint>{{-1, 0, 0}, {1, 0, 0}, {0, 0.1, 0}, {0, -0.1, 0}},
                           std::vector<Tri>{{1, 2, 3}, {2, 1, 4}});
}

kvxtest::MeshPtr Hexagon() {
  const double h = std::sqrt(3.0) / 2.0;
  std::vector<KVXMathPoint> p{{0, 0, 0}};
  for (int k = 0; k < 6; ++k) p.push_back({std::cos(k * M_PI / 3), std::sin(k * M_PI / 3), 0});
  (void)h;
  std::vector<Tri> t;
  // Vertex 1 is the centre and 2 to 7 form the rim. The modulo closes the fan: k = 5 gives (1, 7,
  // 2).
  for (int k = 0; k < 6; ++k) t.push_back({1, 2 + k, 2 + (k + 1) % 6});
  return kvxtest::MakeMesh(p, t);
}

// Keeps the manager and the operator together. The manager must stay declared before op: members
// are initialized in declaration order, and op's initializer reads manager.get(). Destruction runs
// in reverse, so op goes first.
struct Flip {
  kvxtest::RefPtr<KVXPolyBarFlip::TriangleDataManager> manager{CreateTriangleShapeFactorManager<0>()};
  KVXPolyBarFlip op;
  explicit Flip(KVXIPolyMesh* iMesh) : op(iMesh, manager.get()) {}
};

TEST(KVXPolyBarFlip, EquilateralTrianglesAreLeftAlone) {
  auto mesh = Hexagon();
  const auto before = Triangles(*mesh);
  // Both passes share one mesh, which works because the first is expected to leave it unchanged.
  for (bool worse : {false, true}) {
    SCOPED_TRACE(worse);
    Flip f(mesh.get());
    f.op.AddShapeFactorValenceFilter(0.5, worse);
    EXPECT_EQ(f.op.Run(), KVX_S_OK);
    EXPECT_EQ(Triangles(*mesh), before);
  }
}

TEST(KVXPolyBarFlip, ThinQuadTakesTheOtherDiagonalOnceWithItsOrientation) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; adding a capture
    // would stop them converting.
    void (*setup)(KVXPolyBarFlip&);
  };
  const Case cases[] = {
      {"shape", [](KVXPolyBarFlip& o) { o.AddShapeFactorValenceFilter(0.5, false); }},
      {"shape r=1", [](KVXPolyBarFlip& o) { o.AddShapeFactorValenceFilter(1.0, false); }},
      {"shape+normal+distance",
       [](KVXPolyBarFlip& o) {
         o.AddShapeFactorValenceFilter(0.5, true);
         o.AddNormalAngleFilter(0.3);
         o.AddDistanceFilter(0.01);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = ThinQuad();
    Flip f(mesh.get());
    c.setup(f.op);
    // KVX_S_OK also shows that the run settled: with a filter that prefers the short diagonal, the
    // new bar is not flipped back.
    EXPECT_EQ(f.op.Run(), KVX_S_OK);
    EXPECT_EQ(Triangles(*mesh), (std::set<Tri>{{1, 4, 3}, {2, 3, 4}}));
    EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  }
}

TEST(KVXPolyBarFlip, FiltersThatRefuseTheThinQuad) {
  struct Case {
    const char* name;
    std::vector<KVXMathPoint> points;
    void (*setup)(KVXPolyBarFlip&);
  };
  // In the first case the diagonals cross at the origin, so their gap is 0 and a limit of 0 still
  // refuses. In the second they lie 0.5 apart in z, above the limit of 0.4. In the last, vertex 4
  // drops 0.3 over a width of 0.1, a fold of about 1.25 radians against a limit of 0.1.
  const Case cases[] = {
      {"distance 0",
       {{-1, 0, 0}, {1, 0, 0}, {0, 0.1, 0}, {0, -0.1, 0}},
       [](KVXPolyBarFlip& o) { o.AddDistanceFilter(0.0); }},
      {"distance below the gap between the diagonals",
       {{-1, 0, 0}, {1, 0, 0}, {0, 0.1, 0.5}, {0, -0.1, 0.5}},
       [](KVXPolyBarFlip& o) { o.AddDistanceFilter(0.4); }},
      // Coplanar, the far vertex 4 moved so that 1 lies inside the triangle
      // (2, 3, 4): the other diagonal would leave the quad.
      {"normal, non-convex",
       {{-1, 0, 0}, {1, 0, 0}, {0, 0.1, 0}, {-2, -0.1, 0}},
       [](KVXPolyBarFlip& o) {
         o.AddNormalAngleFilter(0.5);
         o.AddShapeFactorValenceFilter(0.5, false);
       }},
      {"normal, folded too much",
       {{-1, 0, 0}, {1, 0, 0}, {0, 0.1, 0}, {0, -0.1, -0.3}},
       [](KVXPolyBarFlip& o) {
         o.AddNormalAngleFilter(0.1);
         o.AddShapeFactorValenceFilter(0.5, false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = kvxtest::MakeMesh(c.points, std::vector<Tri>{{1, 2, 3}, {2, 1, 4}});
    const auto before = Triangles(*mesh);
    Flip f(mesh.get());
    c.setup(f.op);
    EXPECT_EQ(f.op.Run(), KVX_S_OK);
    EXPECT_EQ(Triangles(*mesh), before);
  }
}

TEST(KVXPolyBarFlip, DistanceFilterAcceptsCrossingDiagonals) {
  // The diagonals are 0.05 apart.
  auto mesh = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{-1, 0, 0}, {1, 0, 0}, {0, 0.1, 0.05}, {0, -0.1, 0.05}},
                                std::vector<Tri>{{1, 2, 3}, {2, 1, 4}});
  Flip f(mesh.get());
  f.op.AddDistanceFilter(0.06);
  // The gap is the same whichever diagonal is the bar, so distance gives no preferred direction;
  // the shape filter supplies one and lets the run settle.
  f.op.AddShapeFactorValenceFilter(0.5, false);
  EXPECT_EQ(f.op.Run(), KVX_S_OK);
  EXPECT_EQ(Triangles(*mesh), (std::set<Tri>{{1, 4, 3}, {2, 3, 4}}));
}

TEST(KVXPolyBarFlip, BoundaryBarsAndExistingDiagonalsStay) {
  // A single triangle has only boundary bars; in a tetrahedron every other
  // diagonal is already a bar, so no flip may be done even without filters.
  for (bool tetra : {false, true}) {
    SCOPED_TRACE(tetra);
    auto mesh = tetra ? kvxtest::Tetrahedron()
                      : kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {5, 0, 0}, {0, 0.1, 0}},
                                          std::vector<Tri>{{1, 2, 3}});
    const auto before = Triangles(*mesh);
    Flip f(mesh.get());
    EXPECT_EQ(f.op.Run(), KVX_S_OK);
    EXPECT_EQ(Triangles(*mesh), before);
    EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  }
}

TEST(KVXPolyBarFlip, WithoutFiltersFlipsUndoEachOtherUntilTheBound) {
  auto mesh = ThinQuad();
  Flip f(mesh.get());
  // The unfiltered quad can always flip back, so Run stops at its bound and reports KVX_S_FALSE.
  // Which diagonal remains depends on that bound, hence only the triangle count and mesh
  // consistency are checked.
  EXPECT_EQ(f.op.Run(), KVX_S_FALSE);
  EXPECT_EQ(mesh->GetNbTriangles(), 2);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
}

TEST(KVXPolyBarFlip, RefusesWithoutMeshOrManager) {
  auto mesh = ThinQuad();
  KVXPolyBarFlip noManager(mesh.get(), nullptr);
  EXPECT_EQ(noManager.Run(), KVX_E_FAIL);
  Flip noMesh(nullptr);
  EXPECT_EQ(noMesh.op.Run(), KVX_E_FAIL);
  // The failed Run leaves the operator usable: once a mesh is set, the same object flips normally.
  noMesh.op.SetMesh(mesh.get());
  noMesh.op.AddShapeFactorValenceFilter(0.5, false);
  EXPECT_EQ(noMesh.op.Run(), KVX_S_OK);
  EXPECT_EQ(Triangles(*mesh), (std::set<Tri>{{1, 4, 3}, {2, 3, 4}}));
}

TEST(KVXPolyBarFlip, RemovedFilterNoLongerDecidesAndCopiesKeepTheirs) {
  auto mesh = ThinQuad();
  Flip f(mesh.get());
  // A limit of 0 refuses even the crossing diagonals of the thin quad, so this filter blocks a
  // flip that the shape filter alone would accept.
  kvxtest::RefPtr<KVXPolyBarFlip::Filter> never{KVXPolyBarFlip::Filter::CreateDistanceFilter(0.0)};
  f.op.AddFilter(never.get());
  f.op.AddFilter(never.get());
  f.op.AddShapeFactorValenceFilter(0.5, false);
  KVXPolyBarFlip copy(f.op);
  // One reference each for the local pointer, f.op and the copy. Adding the filter twice to f.op
  // counts once, so a single RemoveFilter brings the count to 2.
  EXPECT_EQ(never->GetRefCount(), 3u);
  f.op.RemoveFilter(never.get());
  EXPECT_EQ(never->GetRefCount(), 2u);
  // The copy works on the same mesh and still holds the blocking filter, so nothing changes. It
  // has to run before f.op, whose flip would alter the triangles expected here.
  EXPECT_EQ(copy.Run(), KVX_S_OK);
  EXPECT_EQ(mesh->GetNbTriangles(), 2);
  EXPECT_EQ(Triangles(*mesh), (std::set<Tri>{{1, 2, 3}, {1, 4, 2}}));
  EXPECT_EQ(f.op.Run(), KVX_S_OK);
  EXPECT_EQ(Triangles(*mesh), (std::set<Tri>{{1, 4, 3}, {2, 3, 4}}));
}

TEST(KVXPolyBarFlip, ShapeFilterValencesDecideModerateChangesOnly) {
  // Quad 0-1-2-3 whose flipped pair is a little better: b < a < 2b.
  const int vertices[4] = {1, 2, 3, 4};
  // Points go around the quad, so the current bar joins indices 0 and 2 and the flip would join 1
  // and 3. This differs from the mesh tests, where the bar joins vertices 1 and 2.
  const KVXMathPoint quad[4] = {{-1, 0, 0}, {0, 0.8, 0}, {1, 0, 0}, {0, -0.8, 0}};
  struct Case {
    double ratio;
    std::array<int, 4> valences;
    bool expected;
  };
  // A flip takes one bar from vertices 0 and 2 and gives one to 1 and 3: valences 7, 5, 7, 5
  // become 6, 6, 6, 6, whereas 6, 6, 6, 6 become 5, 7, 5, 7. At ratio 1.0 the small shape gain
  // suffices by itself; at 0.5 it does not, and the valences decide.
  const Case cases[] = {
      {0.5, {7, 5, 7, 5}, true},  // valences even out
      {0.5, {6, 6, 6, 6}, false},  // valences spread
      {1.0, {6, 6, 6, 6}, true},  // valences never matter
      {1.0, {7, 5, 7, 5}, true},
      {0.0, {6, 6, 6, 6}, false},  // no gain is large enough to skip the valences
      {0.0, {7, 5, 7, 5}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ratio << " " << c.valences[0]);
    kvxtest::RefPtr<KVXPolyBarFlip::Filter> filter{KVXPolyBarFlip::Filter::CreateShapeFactorValenceFilter(c.ratio, false)};
    EXPECT_EQ(filter->IsFlipAllowed(vertices, quad, c.valences.data()), c.expected);
  }
}

TEST(KVXPolyBarFlip, NormalFilterMeasuresFoldAndConvexity) {
  const int vertices[4] = {1, 2, 3, 4};
  const int valences[4] = {6, 6, 6, 6};
  const double fold = 0.3;
  struct Case {
    const char* name;
    KVXMathPoint p3;
    double angle;
    bool expected;
  };
  // The bar lies on the x axis, so rotating the fourth vertex about it by 0.3 folds the quad by
  // exactly that angle. The flat case passes at a limit of 0, so the limit is inclusive. In the
  // non-convex case the other diagonal meets the x axis near -1.82, outside the bar from -1 to 1.
  // A fourth vertex on the bar leaves a zero-area triangle with no normal, refused even at 1.0.
  const Case cases[] = {
      {"flat convex", {0, -1, 0}, 0.0, true},
      {"flat non-convex", {-2, -0.1, 0}, 0.5, false},
      {"folded within the angle", {0, -std::cos(fold), -std::sin(fold)}, 0.5, true},
      {"folded beyond the angle", {0, -std::cos(fold), -std::sin(fold)}, 0.1, false},
      {"fourth vertex on the bar", {0.5, 0, 0}, 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KVXMathPoint quad[4] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, c.p3};
    kvxtest::RefPtr<KVXPolyBarFlip::Filter> filter{KVXPolyBarFlip::Filter::CreateNormalAngleFilter(c.angle)};
    EXPECT_EQ(filter->IsFlipAllowed(vertices, quad, valences), c.expected);
  }
}

TEST(KVXPolyBarFlip, JitteredGridNeverWorsensItsWorstTriangle) {
  auto mesh = kvxtest::Grid(30);
  {
    kvxtest::RefPtr<KVXIPolySurfaceVertexPositionLayer> layer{mesh->GetVertexPositionLayer()};
    // The fixed seed repeats the same random sequence on each run, keeping a failure reproducible.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-0.012, 0.012);
    kvxtest::RefPtr<KVXIPolySurfaceVertexIterator> it{mesh->GetVertexIterator()};
    for (it->Begin(); !it->End(); ++(*it)) {
      KVXMathPoint p;
      layer->Get(it->Get(), p);
      layer->Set(it->Get(), KVXMathPoint{p.GetX() + jitter(rng), p.GetY() + jitter(rng), p.GetZ() + jitter(rng)});
    }
  }
  const int count = mesh->GetNbTriangles();
  // Must be measured after the jitter and before Run, since it is the baseline for the final
  // comparison.
  const double before = MinShape(*mesh);
  Flip f(mesh.get());
  f.op.AddShapeFactorValenceFilter(0.7, false);
  f.op.AddNormalAngleFilter(0.5);
  const auto original = Triangles(*mesh);
  EXPECT_EQ(f.op.Run(), KVX_S_OK);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  EXPECT_EQ(mesh->GetNbTriangles(), count);
  // Proves that at least one flip took place; otherwise the shape comparison below would hold
  // trivially on an untouched mesh.
  EXPECT_NE(Triangles(*mesh), original);
  EXPECT_GE(MinShape(*mesh), before);
}

}  // namespace
