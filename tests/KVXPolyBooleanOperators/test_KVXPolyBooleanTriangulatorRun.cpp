/*
 * Runs the whole triangulator on pairs of closed meshes and on small hand-made setups, then
 * inspects the operands it has rebuilt in place. A BooleanPipeline supplies gridded operands,
 * segments and side tables, and MakeTriangulator wires them together. Run then changes the meshes,
 * fills the side tables and leaves lists of new triangles, so areas, volumes and counts needed for
 * comparison are read before it. CrossedStrip builds a setup whose segments contradict each other,
 * where an option or an environment variable decides between failure and success.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KVXTestBooleanPipeline.h"
#include "KVXPolyBooleanTriangulator.h"
#include "KVXTaskParallel.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::BooleanPipeline;
using kvxtest::MeshPtr;

MeshPtr Moved(const KVXIPolyMesh& iMesh, double iDx, double iDy, double iDz) {
  return kvxtest::Transformed(iMesh, [&](const KVXMathPoint& p) {
    return KVXMathPoint(p.GetX() + iDx, p.GetY() + iDy, p.GetZ() + iDz);
  });
}

// Turned by iAngle about the z axis, then about the x axis, around iCentre.
MeshPtr Rotated(const KVXIPolyMesh& iMesh, double iAngle, const KVXMathPoint& iCentre) {
  const double c = std::cos(iAngle), s = std::sin(iAngle);
  return kvxtest::Transformed(iMesh, [&](const KVXMathPoint& p) {
    const double x = p.GetX() - iCentre.GetX(), y = p.GetY() - iCentre.GetY(), z = p.GetZ() - iCentre.GetZ();
    const double x1 = c * x - s * y, y1 = s * x + c * y;
    const double y2 = c * y1 - s * z, z2 = s * y1 + c * z;
    return KVXMathPoint(x1 + iCentre.GetX(), y2 + iCentre.GetY(), z2 + iCentre.GetZ());
  });
}

std::unique_ptr<KVXPolyBooleanTriangulator> MakeTriangulator(BooleanPipeline& p, bool iFirst = true,
                                                             bool iSecond = true) {
  // An operand left out is passed as null together with its side table. The triangulator gets
  // plain pointers into p, so p has to outlive it.
  return std::make_unique<KVXPolyBooleanTriangulator>(
      iFirst ? p.operand[0].get() : nullptr, iFirst ? &p.sides[0] : nullptr, iSecond ? p.operand[1].get() : nullptr,
      iSecond ? &p.sides[1] : nullptr, p.segments.get(), &p.partition, p.arithmetic);
}

// Along every remaining segment, the triangle of operand k running from its
// first to its second end has side +1, the other -1.
void ExpectSidesAlongTheCurves(const BooleanPipeline& p, int k) {
  KVXRawCollint firsts, seconds;
  p.segments->GetSegments(firsts, seconds);
  ASSERT_GT(firsts.Size(), 0);
  int checked = 0;
  for (int i = 1; i <= firsts.Size(); ++i) {
    int va = 0, vb = 0;
    const KVXPolyMPointTopo& la = p.segments->GetMeshPoint(k, firsts[i]);
    const KVXPolyMPointTopo& lb = p.segments->GetMeshPoint(k, seconds[i]);
    // After a run the segment's ends must have become vertices of the operand. A failing ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(la.GetType(), KVXPoly::eVertex) << "segment " << i;
    ASSERT_EQ(lb.GetType(), KVXPoly::eVertex) << "segment " << i;
    la.GetVertex(va);
    lb.GetVertex(vb);
    // Both ends can end up as the same vertex, and then no bar is left to look at.
    if (va == vb) continue;
    ASSERT_TRUE(p.mesh[k]->IsBar(va, vb)) << va << " " << vb;
    int forward = 0, backward = 0;
    // The third argument receives the triangle that runs from va to vb, the fourth the one running
    // from vb to va, so swapping them would swap the expected sides.
    p.mesh[k]->GetBarTriangles(va, vb, forward, backward);
    EXPECT_EQ(p.sides[k].Get(forward), 1) << "operand " << k << " bar " << va << " " << vb;
    EXPECT_EQ(p.sides[k].Get(backward), -1) << "operand " << k << " bar " << va << " " << vb;
    ++checked;
  }
  // Catches a run in which all segments collapsed and nothing was compared.
  EXPECT_GT(checked, 0);
}

// Both lists must hold something, and each number in them must still name a triangle of the mesh
// whose side in the table is that of the list.
void ExpectNewTrianglesListed(KVXPolyBooleanTriangulator& t, const BooleanPipeline& p, int k) {
  for (int side : {1, -1}) {
    const KVXRawCollint* list = t.GetNewTriangles(k, side);
    ASSERT_TRUE(list);
    EXPECT_GT(list->Size(), 0);
    for (int i = 1; i <= list->Size(); ++i) {
      EXPECT_TRUE(p.mesh[k]->IsTriangle((*list)[i]));
      EXPECT_EQ(p.sides[k].Get((*list)[i]), side);
    }
  }
}

TEST(KVXPolyBooleanTriangulatorRun, RebuiltOperandsAreClosedTilesWithSidesAlongTheCurves) {
  struct Case {
    const char* name;
    std::function<MeshPtr()> first, second;
  };
  const Case cases[] = {
      {"cubes offset", [] { return kvxtest::Cube(); }, [] { return kvxtest::Cube({0.3, 0.4, 0.2}, {1.3, 1.4, 1.2}); }},
      {"cube and a turned copy", [] { return kvxtest::Cube(); },
       [] { return Rotated(*kvxtest::Cube(), 0.5, {0.6, 0.55, 0.5}); }},
      {"spheres offset", [] { return kvxtest::Icosphere(2); }, [] { return kvxtest::Icosphere(2, 1.0, {0.7, 0.3, 0.2}); }},
      {"sphere and a turned copy", [] { return kvxtest::Icosphere(3); },
       [] { return Rotated(*kvxtest::Icosphere(3), 0.3, {0.01, 0.02, 0.03}); }},
      {"tori offset", [] { return kvxtest::Torus(24, 12); }, [] { return Moved(*kvxtest::Torus(24, 12), 0.5, 0.3, 0.1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BooleanPipeline p(*c.first(), *c.second());
    ASSERT_EQ(p.searchResult, 1);
    ASSERT_GE(p.constructResult, 0);
    ASSERT_GT(p.segments->GetNbSegments(), 0);
    double area[2], volume[2];
    for (int k = 0; k < 2; ++k) {
      area[k] = kvxtest::SurfaceArea(*p.mesh[k]);
      volume[k] = kvxtest::SignedVolume(*p.mesh[k]);
    }
    auto t = MakeTriangulator(p);
    kvxtest::CaptureOutput out;
    ASSERT_EQ(t->Run(nullptr), KVX_S_OK) << out.Text();
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(kvxtest::CheckMesh(*p.mesh[k]), "");
      const kvxtest::MeshStats stats = kvxtest::ComputeStats(*p.mesh[k]);
      EXPECT_TRUE(stats.IsClosed());
      EXPECT_EQ(stats.nbNonManifoldBars, 0);
      EXPECT_EQ(stats.nbMisorientedBars, 0);
      // The pieces tile their triangles: the surface and its volume stay,
      // up to the rounding of the constructed points onto the grid.
      EXPECT_NEAR(kvxtest::SurfaceArea(*p.mesh[k]), area[k], 1e-3 * area[k]);
      // The volume is signed, and a negative tolerance would fail for any value, hence the
      // absolute value.
      EXPECT_NEAR(kvxtest::SignedVolume(*p.mesh[k]), volume[k], 1e-3 * std::fabs(volume[k]));
      ExpectSidesAlongTheCurves(p, k);
      ExpectNewTrianglesListed(*t, p, k);
      EXPECT_EQ(t->GetNonManifoldBars(k), nullptr);
    }
  }
}

// Counts the rebuild notifications per mesh.
class RefineCounter final : public KVXPolyBooleanObserver {
 public:
  long PrepareToRefineOperand(const KVXIPolyMesh& iMesh) override {
    ++prepared[&iMesh];
    return 0;
  }
  long ReactToRefineOperand(const KVXIPolyMesh& iMesh) override {
    ++reacted[&iMesh];
    return 0;
  }
  // Keyed by the mesh's address. Reading an address that was not announced adds it with 0, which
  // is the count the test expects then.
  std::map<const KVXIPolyMesh*, int> prepared, reacted;
};

TEST(KVXPolyBooleanTriangulatorRun, OperandsTakenAndRebuilt) {
  enum Mode { Apart, OnlySecond, SecondNotRebuilt };
  struct Case {
    const char* name;
    Mode mode;
    bool changed[2];
  };
  // Cubes from 0 to 1 and from 2 to 3 do not touch, so nothing is cut. In the other two cases the
  // cubes overlap, and only the operand that is handed over and not excluded may change.
  const Case cases[] = {
      {"no segment", Apart, {false, false}},
      {"only the second operand", OnlySecond, {false, true}},
      {"second operand not rebuilt", SecondNotRebuilt, {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshPtr second = c.mode == Apart ? kvxtest::Cube({2, 2, 2}, {3, 3, 3}) : kvxtest::Cube({0.3, 0.4, 0.2}, {1.3, 1.4, 1.2});
    BooleanPipeline p(*kvxtest::Cube(), *second);
    ASSERT_EQ(p.searchResult, 1);
    ASSERT_TRUE(p.segments);
    // Cutting adds triangles, so a changed count tells a rebuilt operand from an untouched one.
    const int before[2] = {p.mesh[0]->GetNbTriangles(), p.mesh[1]->GetNbTriangles()};
    auto t = MakeTriangulator(p, c.mode != OnlySecond, true);
    if (c.mode == SecondNotRebuilt) t->SetOperandNotToRebuild(1);
    kvxtest::CaptureOutput out;
    RefineCounter observer;
    ASSERT_EQ(t->Run(&observer), KVX_S_OK) << out.Text();
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(p.mesh[k]->GetNbTriangles() != before[k], c.changed[k]);
      // Each rebuilt operand is announced before and after its rebuild.
      EXPECT_EQ(observer.prepared[p.mesh[k].get()], c.changed[k] ? 1 : 0);
      EXPECT_EQ(observer.reacted[p.mesh[k].get()], c.changed[k] ? 1 : 0);
      EXPECT_EQ(kvxtest::CheckMesh(*p.mesh[k]), "");
      EXPECT_TRUE(kvxtest::ComputeStats(*p.mesh[k]).IsClosed());
      // The lists exist even for an operand that was left out or not rebuilt; they are just empty.
      for (int side : {1, -1}) EXPECT_EQ(t->GetNewTriangles(k, side)->Size() > 0, c.changed[k]);
    }
  }
}

TEST(KVXPolyBooleanTriangulatorRun, SplitBarsOfTheBarSetKeepTheirDirection) {
  BooleanPipeline p(*kvxtest::Cube(), *kvxtest::Cube({0.3, 0.4, 0.2}, {1.3, 1.4, 1.2}));
  KVXIPolyMesh& mesh = *p.mesh[0];
  // Every bar of the first cube, half of them against the vertex order.
  struct Bar {
    int a, b;
  };
  std::vector<Bar> original;
  for (int t = 1; t <= mesh.GetMaxTriangleIndex(); ++t) {
    int v[3];
    if (!mesh.IsTriangle(t) || mesh.GetTriangle(t, v) < 0) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = v[k], b = v[(k + 1) % 3];
      // Each bar is met once from either of its two triangles, and the second time the set already
      // holds it.
      if (p.bars[0].FindBar(a, b)) continue;
      const Bar bar = original.size() % 2 ? Bar{b, a} : Bar{a, b};
      ASSERT_EQ(p.bars[0].AddBar(bar.a, bar.b), KVX_S_OK);
      original.push_back(bar);
    }
  }
  auto t = MakeTriangulator(p);
  kvxtest::CaptureOutput out;
  ASSERT_EQ(t->Run(nullptr), KVX_S_OK) << out.Text();
  auto at = [&](int v) {
    KVXMathPoint x;
    p.positions[0]->Get(v, x);
    return x;
  };
  // Each original bar is now the chain of the vertices on it, every piece
  // running the way the bar ran.
  int expected = 0, split = 0;
  for (const Bar& bar : original) {
    const KVXMathPoint a = at(bar.a), b = at(bar.b);
    const KVXMathVector ab = b - a;
    int inside = 0;
    for (int v = 1; v <= mesh.GetMaxVertexIndex(); ++v) {
      if (!mesh.IsVertex(v) || v == bar.a || v == bar.b) continue;
      const KVXMathVector av = at(v) - a;
      // The vertex lies strictly between the ends when av is parallel to ab and their dot product
      // falls between 0 and the squared length. For a bar of length 1 and a vertex at its middle,
      // av.Dot(ab) is 0.5 against 1.
      if (av.Cross(ab).Norm() < 1e-12 && av.Dot(ab) > 0 && av.Dot(ab) < ab.Dot(ab)) ++inside;
    }
    // A bar with n vertices inside it becomes n + 1 pieces, for instance 3 pieces for 2 vertices.
    expected += 1 + inside;
    split += inside > 0;
  }
  // Without a split bar the direction check below would only see bars as they were added.
  EXPECT_GT(split, 0);
  // The total also rules out extra bars, such as those along the cut curve, and a whole bar left
  // in the set beside its pieces.
  EXPECT_EQ(p.bars[0].GetNbBars(), expected);
  KVXPolyBarsBarIterator it(p.bars[0]);
  for (it.Begin(); !it.End(); ++it) {
    int u = 0, w = 0;
    ASSERT_EQ(p.bars[0].GetBar(it.Get(), u, w), KVX_S_OK);
    EXPECT_TRUE(mesh.IsBar(u, w)) << u << " " << w;
    bool onOriginal = false;
    for (const Bar& bar : original) {
      const KVXMathVector ab = at(bar.b) - at(bar.a);
      const KVXMathVector au = at(u) - at(bar.a), aw = at(w) - at(bar.a);
      if (au.Cross(ab).Norm() > 1e-12 || aw.Cross(ab).Norm() > 1e-12) continue;
      // The ends are included here, as a piece may start or stop at an end of the original bar.
      if (au.Dot(ab) < 0 || aw.Dot(ab) < 0 || au.Dot(ab) > ab.Dot(ab) || aw.Dot(ab) > ab.Dot(ab)) continue;
      onOriginal = true;
      EXPECT_GT((at(w) - at(u)).Dot(ab), 0) << u << " " << w;
    }
    EXPECT_TRUE(onOriginal) << u << " " << w;
  }
}

TEST(KVXPolyBooleanTriangulatorRun, OppositeCoincidingPiecesAreRemovedAndTheirBarReported) {
  // Two copies of one triangle in opposite turning, both cut by one segment:
  // their pieces coincide two by two.
  MeshPtr mesh = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                   std::vector<std::array<int, 3>>{{1, 2, 3}, {1, 3, 2}});
  auto arithmetic = kvxtest::GridArithmeticFor(*kvxtest::Cube({-2, -2, -2}, {2, 2, 2}));
  KVXPolySurfaceVertexPositionGridded positions(*arithmetic, *mesh);
  KVXPolyBars bars;
  KVXPolyGriddedMeshAndBars operand(*mesh, bars, positions);
  KVXPolyBooleanSegments1 source(mesh.get(), nullptr);
  KVXPolyIntersectionPoint ip;
  ip.SetElement(0, 1);
  source.AddIntersectionPoint(ip);
  KVXPolyBooleanSegments2 segments(&source);
  KVXPolyMPointTopo ab, bc, none;
  ab.SetBar(1, 2);
  bc.SetBar(2, 3);
  const int p = segments.AddPoint(ab, none, {0.5, 0, 0});
  const int q = segments.AddPoint(bc, none, {0.5, 0.5, 0});
  // The segment joins the middles of two bars that both triangles share, so each triangle is cut
  // in two along it. Four pieces then meet at the new bar, where a manifold surface has two.
  ASSERT_TRUE(segments.AddSegment(p, q));
  KVXBucketsOfInt sides;
  KVXPolyBooleanTriangulator t(&operand, &sides, nullptr, nullptr, &segments, nullptr, *arithmetic);
  kvxtest::CaptureOutput out;
  ASSERT_EQ(t.Run(nullptr), KVX_S_OK) << out.Text();
  const std::string text = out.Text();
  EXPECT_NE(text.find("** Non-manifold bar **: "), std::string::npos) << text;
  EXPECT_NE(text.find("** Removed non-manifold bar **: "), std::string::npos) << text;
  EXPECT_EQ(text.find("** Could not remove"), std::string::npos) << text;
  EXPECT_EQ(t.GetNonManifoldBars(0), nullptr);
  EXPECT_EQ(kvxtest::ComputeStats(*mesh).nbNonManifoldBars, 0);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  // Removed pieces must be gone from the lists as well, so each number left there has to name a
  // live triangle.
  for (int side : {1, -1})
    for (int i = 1; i <= t.GetNewTriangles(0, side)->Size(); ++i)
      EXPECT_TRUE(mesh->IsTriangle((*t.GetNewTriangles(0, side))[i]));
}

TEST(KVXPolyBooleanTriangulatorRun, ManySlowRepairsStillSucceed) {
  // A torus against a turned copy: the rounding repairs keep requeueing
  // triangles (more than 512 rounds in which a pending set does not shrink)
  // while the sets keep reaching new smallest sizes.
  MeshPtr base = kvxtest::Torus(250, 100, 1.0, 0.3);
  const double c = std::cos(0.35), s = std::sin(0.35);
  MeshPtr copy = kvxtest::Transformed(*base, [&](const KVXMathPoint& p) {
    return KVXMathPoint(p.GetX(), c * p.GetY() - s * p.GetZ(), s * p.GetY() + c * p.GetZ());
  });
  BooleanPipeline p(*base, *copy, BooleanPipeline::FittedGrid{});
  ASSERT_EQ(p.searchResult, 1);
  auto t = MakeTriangulator(p);
  kvxtest::CaptureOutput out;
  ASSERT_EQ(t->Run(nullptr), KVX_S_OK);
  // Makes sure the case is a slow one; with few idle passes it would show nothing about when the
  // repairs give up.
  EXPECT_GT(t->GetIdlePasses(), 1024);
  for (int k = 0; k < 2; ++k) {
    const kvxtest::MeshStats stats = kvxtest::ComputeStats(*p.mesh[k]);
    EXPECT_TRUE(stats.IsClosed());
    EXPECT_EQ(stats.nbNonManifoldBars, 0);
    EXPECT_EQ(stats.nbMisorientedBars, 0);
  }
}

// Triangle 1 of a cube crossed by two segments running the same way: the
// strip between them is left of one and right of the other. Only the cube is
// an operand.
struct CrossedStrip {
  // The order of the steps matters: the segment set is made over source, and OnBar needs both the
  // set and the corners, so these are ready before the first point is added.
  CrossedStrip()
      : cube(kvxtest::Cube()),
        arithmetic(kvxtest::GridArithmeticFor(*kvxtest::Cube({-2, -2, -2}, {2, 2, 2}))),
        positions(*arithmetic, *cube),
        operand(*cube, bars, positions),
        source(cube.get(), nullptr) {
    KVXPolyIntersectionPoint ip;
    ip.SetElement(0, 1);
    source.AddIntersectionPoint(ip);
    segments = std::make_unique<KVXPolyBooleanSegments2>(&source);
    cube->GetTriangle(1, v);
    for (int k = 0; k < 3; ++k) positions.Get(v[k], corner[k]);
    // Both segments cut off corner 0, at a quarter and at half of its two bars. Bar 2 ends at
    // corner 0, so a fraction of 0.75 on it is a quarter of the bar away from that corner.
    const int a0 = OnBar(0, 0.25), a2 = OnBar(2, 0.75), b0 = OnBar(0, 0.5), b2 = OnBar(2, 0.5);
    segments->AddSegment(a0, a2);
    segments->AddSegment(b0, b2);
    triangulator = std::make_unique<KVXPolyBooleanTriangulator>(&operand, &sides, nullptr, nullptr, segments.get(),
                                                                nullptr, *arithmetic);
  }
  int OnBar(int k, double t) {
    KVXPolyMPointTopo at, none;
    at.SetBar(v[k], v[(k + 1) % 3]);
    const KVXMathPoint& a = corner[k];
    const KVXMathPoint& b = corner[(k + 1) % 3];
    return segments->AddPoint(at, none, a + (b - a) * t);
  }
  // Runs with the variable set to iVariable (null: unset); the result and
  // what was printed.
  KVXResult Run(const char* iVariable, std::string& oText) {
    // The variable is set after the constructor has run, so the value has to take effect in Run.
    // It is removed before an unset case and again after each run, so that no value leaks into a
    // later case.
    if (iVariable)
      setenv("KVXPolyBooleanAcceptSelfIntersectingOperands", iVariable, 1);
    else
      unsetenv("KVXPolyBooleanAcceptSelfIntersectingOperands");
    kvxtest::CaptureOutput out;
    const KVXResult rc = triangulator->Run(nullptr);
    unsetenv("KVXPolyBooleanAcceptSelfIntersectingOperands");
    oText = out.Text();
    return rc;
  }

  // Members are built from top to bottom: positions takes the arithmetic and the cube, and operand
  // takes the cube, bars and positions, so this order has to stay. The triangulator comes last and
  // is destroyed first, while all it points to still exists.
  MeshPtr cube;
  std::unique_ptr<KVXPolyExactArithmetic> arithmetic;
  KVXPolySurfaceVertexPositionGridded positions;
  KVXPolyBars bars;
  KVXPolyGriddedMeshAndBars operand;
  KVXPolyBooleanSegments1 source;
  std::unique_ptr<KVXPolyBooleanSegments2> segments;
  KVXBucketsOfInt sides;
  int v[3] = {0, 0, 0};
  KVXMathPoint corner[3];
  std::unique_ptr<KVXPolyBooleanTriangulator> triangulator;
};

TEST(KVXPolyBooleanTriangulatorRun, OppositeSidesFailUnlessAccepted) {
  struct Case {
    const char* variable;  // null: unset
    int option;
    KVXResult result;
    bool warning;
  };
  const Case cases[] = {
      {nullptr, 0, KVX_E_FAIL, false},
      {"0", 0, KVX_E_FAIL, false},
      {"1", 0, KVX_S_OK, true},
      {nullptr, 1, KVX_S_OK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + (c.option ? ", option" : ""));
    CrossedStrip f;
    f.triangulator->SetAcceptSelfIntersectingOperands(c.option);
    std::string text;
    EXPECT_EQ(f.Run(c.variable, text), c.result) << text;
    // The message is printed in the accepted cases too; only the result and the warning differ.
    EXPECT_NE(text.find("** Failed to set consistent face attributes (polygon construction). **"), std::string::npos);
    EXPECT_EQ(text.find("Warning") != std::string::npos, c.warning) << text;
    if (c.result != KVX_S_OK) continue;
    // The strip keeps side +1: a quarter of the triangle on +1 (corner and
    // strip), the rest on -1.
    double area[2] = {0, 0};
    for (int side : {1, -1})
      for (int i = 1; i <= f.triangulator->GetNewTriangles(0, side)->Size(); ++i) {
        int w[3];
        f.cube->GetTriangle((*f.triangulator->GetNewTriangles(0, side))[i], w);
        KVXMathPoint x[3];
        for (int k = 0; k < 3; ++k) f.positions.Get(w[k], x[k]);
        // The index is 1 for side +1 and 0 for side -1. Half the length of the cross product is
        // the area of the piece.
        area[side > 0] += (x[1] - x[0]).Cross(x[2] - x[0]).Norm() / 2;
      }
    const KVXMathPoint* q = f.corner;
    const double whole = (q[1] - q[0]).Cross(q[2] - q[0]).Norm() / 2;
    // The corner cut at a quarter of its bars is 1/4 * 1/4 = 1/16 of the triangle, and the strip
    // up to the half is 1/4 - 1/16 = 3/16, together 1/4.
    EXPECT_NEAR(area[1], whole / 4, 1e-12);
    EXPECT_NEAR(area[0], 3 * whole / 4, 1e-12);
    // The triangles across the cut bars must take up the new vertices as well, or gaps would open
    // along those bars.
    EXPECT_TRUE(kvxtest::ComputeStats(*f.cube).IsClosed());
  }
}

TEST(KVXPolyBooleanTriangulatorParallel, ReportsOfTheRebuildMatchASerialRun) {
  // The conflict is met while the polygons are cut side by side: the
  // messages and the result are those of a serial run.
  for (const char* variable : {static_cast<const char*>(nullptr), "1"}) {
    SCOPED_TRACE(variable ? variable : "(unset)");
    std::string serial, parallel;
    KVXTaskParallel::SetSerial(true);
    // Each run gets a strip of its own, which lives until the statement ends; only the result and
    // the text outlast it.
    const KVXResult serialResult = CrossedStrip().Run(variable, serial);
    KVXTaskParallel::SetSerial(false);
    KVXTaskParallel::ScopedConcurrency limit(4);
    EXPECT_EQ(CrossedStrip().Run(variable, parallel), serialResult);
    EXPECT_EQ(parallel, serial);
  }
}

TEST(KVXPolyBooleanTriangulatorRun, OnlyPlainYesValuesOfTheVariableAccept) {
  struct Case {
    const char* value;
    bool accepted;
  };
  const Case cases[] = {{nullptr, false}, {"", false},    {"0", false},  {"off", false}, {"no", false},
                        {"1", true},      {"true", true}, {"YES", true}, {"On", true},   {"tRuE", true},
                        {"2", false},     {" 1", false},  {"yes please", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    // The value is passed in directly, so the environment is not touched. Letter case does not
    // matter, as On and tRuE show, but the whole text must match: a leading blank or a further
    // word is refused.
    EXPECT_EQ(KVXPolyBooleanTriangulator::IsAcceptedByEnvironment(c.value), c.accepted);
  }
}

TEST(KVXPolyBooleanTriangulatorRun, QueriesOutsideTheOperandsAndSides) {
  BooleanPipeline p(*kvxtest::Cube(), *kvxtest::Cube({0.3, 0.4, 0.2}, {1.3, 1.4, 1.2}));
  // Run is not called here. The answers must be null for operands other than 0 and 1, for sides
  // other than 1 and -1, and for the non-manifold bars while no run has recorded any.
  auto t = MakeTriangulator(p);
  for (int k : {-1, 2})
    for (int side : {1, -1}) EXPECT_EQ(t->GetNewTriangles(k, side), nullptr);
  for (int side : {0, 2, -2}) EXPECT_EQ(t->GetNewTriangles(0, side), nullptr);
  for (int k : {-1, 0, 1, 2}) EXPECT_EQ(t->GetNonManifoldBars(k), nullptr);
}

}  // namespace
