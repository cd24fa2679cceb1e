#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "KVXPolyAttributeVertexNormal.h"
#include "KVXPolyBarCollapseOper.h"
#include "KVXPolyTriangleUtil.h"
#include "KVXProcessorFeatures.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"
#include "internal/KVXPolyCollapseTriangleShape.h"

namespace {

using kvxtest::MeshPtr;

std::vector<int> ToVector(const KVXRawCollint& iList) { return {iList.begin(), iList.end()}; }

// Vertex (i, j) of kvxtest::Grid(n): row by row from 1.
int GridVertex(int n, int i, int j) { return j * (n + 1) + i + 1; }

KVXMathPoint Midpoint(const KVXMathPoint& a, const KVXMathPoint& b) { return a + 0.5 * (b - a); }

KVXMathPoint Position(const KVXIPolyMesh& iMesh, int iVertex) {
  KVXMathPoint p;
  EXPECT_GE(iMesh.GetVertexPosition(iVertex, p), 0);
  return p;
}

// Everything a failed collapse must leave as it was: the live vertices with
// their positions and the live triangles with their corners.
struct Snapshot {
  std::vector<std::array<double, 4>> vertices;
  std::vector<std::array<int, 4>> triangles;
  explicit Snapshot(const KVXIPolyMesh& iMesh) {
    for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
      KVXMathPoint p;
      if (iMesh.GetVertexPosition(v, p) >= 0) vertices.push_back({double(v), p.GetX(), p.GetY(), p.GetZ()});
    }
    for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
      int c[3];
      if (iMesh.GetTriangle(t, c) >= 0) triangles.push_back({t, c[0], c[1], c[2]});
    }
  }
  bool operator==(const Snapshot& o) const { return vertices == o.vertices && triangles == o.triangles; }
};

// The third corner of each triangle on the bar, in the mesh's order.
std::vector<int> ThirdCorners(const KVXIPolyMesh& iMesh, int a, int b, std::vector<int>* oTriangles = nullptr) {
  KVXRawCollint around;
  iMesh.GetTrianglesAroundBar(a, b, around);
  std::vector<int> thirds;
  for (int t : around) {
    int c[3];
    iMesh.GetTriangle(t, c);
    for (int k = 0; k < 3; ++k)
      if (c[k] != a && c[k] != b) thirds.push_back(c[k]);
    if (oTriangles) oTriangles->push_back(t);
  }
  return thirds;
}

// Triangles (A, B, R) and (R, B, K): collapsing R into K removes the second
// and moves R to the target in the first, so the target alone decides the
// geometric tests. A = 1, B = 2, R = 3, K = 4.
MeshPtr Hinge(const KVXMathPoint& iR) {
  return kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, iR, {iR.GetX() + 0.2, iR.GetY() + 0.5, iR.GetZ()}},
                           {{1, 2, 3}, {3, 2, 4}});
}

// Triangular bipyramid: equator 1, 2, 3, apexes 4 (top) and 5 (bottom).
MeshPtr Bipyramid() {
  return kvxtest::MakeMesh({{1, 0, 0}, {-0.5, 0.86, 0}, {-0.5, -0.86, 0}, {0, 0, 1}, {0, 0, -1}},
                           {{1, 2, 4}, {2, 3, 4}, {3, 1, 4}, {2, 1, 5}, {3, 2, 5}, {1, 3, 5}});
}

TEST(KVXPolyBarCollapseOper, InteriorBarRemovesTwoTriangles) {
  const int n = 4;
  MeshPtr mesh = kvxtest::Grid(n);
  const int kept = GridVertex(n, 2, 2), removed = GridVertex(n, 3, 2);
  std::vector<int> onBar;
  const std::vector<int> thirds = ThirdCorners(*mesh, kept, removed, &onBar);
  ASSERT_EQ(onBar.size(), 2u);
  const KVXMathPoint keptAt = Position(*mesh, kept);
  const KVXMathPoint target = Midpoint(keptAt, Position(*mesh, removed));

  KVXPolyBarCollapseOper op(mesh.get());
  op.SetBarToCollapse(kept, removed, target);
  ASSERT_EQ(op.Run(), KVX_S_OK);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  int t1, t2, v1, v2, count;
  EXPECT_TRUE(op.GetCollapseResults(t1, t2, v1, v2, count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::set<int>({t1, t2}), std::set<int>(onBar.begin(), onBar.end()));
  EXPECT_EQ(v1, thirds[static_cast<std::size_t>(std::find(onBar.begin(), onBar.end(), t1) - onBar.begin())]);
  EXPECT_EQ(v2, thirds[static_cast<std::size_t>(std::find(onBar.begin(), onBar.end(), t2) - onBar.begin())]);
  EXPECT_EQ(ToVector(op.GetRemovedTriangles()), (std::vector<int>{t1, t2}));
  EXPECT_FALSE(mesh->IsTriangle(t1));
  EXPECT_FALSE(mesh->IsVertex(removed));
  EXPECT_EQ(mesh->GetNbTriangles(), 2 * n * n - 2);
  EXPECT_EQ(Position(*mesh, kept), keptAt);  // the operator never moves the kept vertex

  // Every survivor of either fan now uses the kept vertex and is reported.
  int m1, m2;
  KVXRawCollint modified;
  EXPECT_TRUE(op.GetModifiedTriangles(m1, m2, modified));
  EXPECT_EQ(std::set<int>({m1, m2}), std::set<int>({t1, t2}));
  KVXRawCollint around;
  mesh->GetTrianglesAroundVertex(kept, around);
  EXPECT_EQ(std::set<int>(modified.begin(), modified.end()), std::set<int>(around.begin(), around.end()));
  EXPECT_EQ(modified.Size(), around.Size());
}

TEST(KVXPolyBarCollapseOper, BoundaryBarRemovesOneTriangle) {
  const int n = 3;
  MeshPtr mesh = kvxtest::Grid(n);
  const int kept = GridVertex(n, 1, 0), removed = GridVertex(n, 2, 0);
  ASSERT_TRUE(mesh->IsBoundaryBar(kept, removed));
  const std::vector<int> thirds = ThirdCorners(*mesh, kept, removed);
  KVXPolyBarCollapseOper op(mesh.get());
  op.SetBarToCollapse(kept, removed, Midpoint(Position(*mesh, kept), Position(*mesh, removed)));
  ASSERT_EQ(op.Run(), KVX_S_OK);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  int t1, t2, v1, v2, count;
  op.GetCollapseResults(t1, t2, v1, v2, count);
  EXPECT_EQ(count, 1);
  EXPECT_NE(t1, 0);
  EXPECT_EQ(v1, thirds[0]);
  EXPECT_EQ(t2, 0);
  EXPECT_EQ(v2, 0);
  EXPECT_EQ(mesh->GetNbTriangles(), 2 * n * n - 1);
  EXPECT_EQ(kvxtest::ComputeStats(*mesh).nbBoundaryComponents, 1);
}

// An interior bar whose two ends lie on the border: the corner quad of the
// grid at (n, 0), cut by the diagonal (n - 1, 0) - (n, 1).
TEST(KVXPolyBarCollapseOper, HoleTestRefusesPinchingTheBorder) {
  const int n = 3;
  MeshPtr mesh = kvxtest::Grid(n);
  const int kept = GridVertex(n, n - 1, 0), removed = GridVertex(n, n, 1);
  ASSERT_EQ(mesh->GetNbTrianglesAroundBar(kept, removed), 2);
  ASSERT_TRUE(mesh->IsBoundaryVertex(kept) && mesh->IsBoundaryVertex(removed));
  KVXPolyBarCollapseOper op(mesh.get());
  op.DisableGeometricChecks();
  op.SetCheckSizes(0);
  op.SetBarToCollapse(kept, removed, Position(*mesh, kept));
  EXPECT_FALSE(op.CheckBeforeRun());
  // The caller's own knowledge of the border replaces the mesh's answer.
  op.SetVertexHoleStatus(1, 0);
  EXPECT_TRUE(op.CheckBeforeRun());
  op.SetVertexHoleStatus(1, 1);
  EXPECT_FALSE(op.CheckBeforeRun());
  op.SetBarToCollapse(kept, removed, Position(*mesh, kept));  // forgets the statuses
  const Snapshot before(*mesh);
  EXPECT_EQ(op.Run(), KVX_E_FAIL);
  EXPECT_TRUE(Snapshot(*mesh) == before);
  int t1, t2, v1, v2, count;
  op.GetCollapseResults(t1, t2, v1, v2, count);
  EXPECT_EQ(count, 0);

  op.SetCheckNonManifoldVertices(0);
  EXPECT_TRUE(op.CheckBeforeRun());
  EXPECT_TRUE(Snapshot(*mesh) == before);  // checking edits nothing
  ASSERT_EQ(op.Run(), KVX_S_OK);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  // What the test was there to stop: the corner is cut off the surface.
  EXPECT_FALSE(mesh->IsVertexReferenced(GridVertex(n, n, 0)));
}

TEST(KVXPolyBarCollapseOper, LinkTestRefusesAThirdCommonNeighbour) {
  struct Case {
    const char* name;
    MeshPtr mesh;
    int kept, removed;
    bool passes;
  };
  Case cases[] = {{"bipyramid equator bar (common neighbour 3)", Bipyramid(), 1, 2, false},
                  {"bipyramid apex bar", Bipyramid(), 4, 1, true},
                  {"tetrahedron bar", kvxtest::Tetrahedron(), 1, 2, true}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyBarCollapseOper op(c.mesh.get());
    op.DisableGeometricChecks();
    op.SetCheckSizes(0);
    op.SetBarToCollapse(c.kept, c.removed, Position(*c.mesh, c.kept));
    EXPECT_EQ(op.CheckBeforeRun() != 0, c.passes);
    const Snapshot before(*c.mesh);
    const KVXResult r = op.Run();
    EXPECT_EQ(r >= 0, c.passes);
    if (!c.passes) {
      EXPECT_TRUE(Snapshot(*c.mesh) == before);
    }
    EXPECT_EQ(kvxtest::CheckMesh(*c.mesh), "");
  }
}

// Bars collapsed at random (a vertex drawn, then one of its triangles and
// that triangle's first other corner), every collapse the checks let through,
// for iAttempts draws or until iKeepVertices are left: into the midpoint, or
// into the second vertex's place.
void CollapseAtRandom(KVXPolyMeshImpl& ioMesh, unsigned iSeed, int iAttempts, int iKeepVertices, bool iToMidpoint) {
  std::mt19937 random(iSeed);
  KVXPolyBarCollapseOper op(&ioMesh);
  for (int attempt = 0; attempt < iAttempts && ioMesh.GetNbVertices() > iKeepVertices; ++attempt) {
    const int v = 1 + static_cast<int>(random() % static_cast<unsigned>(ioMesh.GetMaxVertexIndex()));
    KVXRawCollint around;
    if (!ioMesh.IsVertex(v) || ioMesh.GetTrianglesAroundVertex(v, around) < 0 || around.Size() == 0) continue;
    int c[3];
    ioMesh.GetTriangle(around[1 + static_cast<int>(random() % static_cast<unsigned>(around.Size()))], c);
    const int w = c[0] != v ? c[0] : c[1];
    op.SetBarToCollapse(v, w, iToMidpoint ? Midpoint(Position(ioMesh, v), Position(ioMesh, w)) : Position(ioMesh, w));
    op.Run();
  }
}

// The link test's answer (CheckBeforeRun with the geometric tests off) for
// every bar of iMesh, both ways, with and without the non-manifold vertex
// test, in vertex order.
std::vector<int> LinkVerdicts(KVXIPolyMesh& ioMesh) {
  std::vector<int> verdicts;
  for (const bool manifoldVertices : {true, false}) {
    KVXPolyBarCollapseOper op(&ioMesh);
    op.DisableGeometricChecks();
    op.SetCheckSizes(0);
    op.SetCheckNonManifoldVertices(manifoldVertices ? 1 : 0);
    op.SetCheckNonManifoldBars(1);
    for (int v = 1; v <= ioMesh.GetMaxVertexIndex(); ++v) {
      KVXRawCollint around;
      if (!ioMesh.IsVertex(v) || ioMesh.GetTrianglesAroundVertex(v, around) < 0) continue;
      std::set<int> neighbours;
      for (const int t : around) {
        int c[3];
        ioMesh.GetTriangle(t, c);
        for (const int w : c)
          if (w != v) neighbours.insert(w);
      }
      for (const int w : neighbours) {
        op.SetBarToCollapse(v, w, Position(ioMesh, v));
        verdicts.push_back(v);
        verdicts.push_back(w);
        verdicts.push_back(op.CheckBeforeRun());
      }
    }
  }
  return verdicts;
}

// The link test's answer for every bar of a mesh, both ways, with and
// without the non-manifold vertex test, hashed in the order asked.
struct LinkAnswers {
  std::uint64_t hash = 1469598103934665603ull;
  int refused = 0, asked = 0;
  void Add(std::uint64_t iValue) {
    hash ^= iValue;
    hash *= 1099511628211ull;
  }
  void AskAll(KVXIPolyMesh& ioMesh) {
    const std::vector<int> verdicts = LinkVerdicts(ioMesh);
    for (std::size_t i = 0; i + 2 < verdicts.size(); i += 3) {
      const bool passes = verdicts[i + 2] != 0;
      Add(static_cast<std::uint64_t>(verdicts[i]) << 32 | static_cast<std::uint64_t>(verdicts[i + 1]));
      Add(passes ? 1u : 2u);
      ++asked;
      refused += passes ? 0 : 1;
    }
  }
};

// The link test's answers for every bar, both ways, of fixtures with
// regular, crowded, open and non-manifold fans (and of a half decimated mesh,
// whose fans are irregular), with and without the non-manifold vertex test,
// hashed and pinned: the answers the test gave when it counted the link ends
// in a sorted table.
TEST(KVXPolyBarCollapseOper, LinkTestAnswersArePinned) {
  const std::vector<std::function<MeshPtr()>> makers = {
      [] { return kvxtest::Icosphere(2); },
      [] { return kvxtest::GridWithHoles(8, 3); },
      [] { return kvxtest::PinchedVertex(); },
      [] { return kvxtest::BarSharedByThree(); },
      [] { return kvxtest::GridWithFin(4); },
      [] { return kvxtest::ConesTouchingAtApex(8); },
      [] { return kvxtest::DuplicateTriangle(); },
      [] { return kvxtest::TwoDisjointCubes(); },
      [] { return kvxtest::Tetrahedron(); },
      [] { return kvxtest::Strip(6); },
      [] { return kvxtest::VertexFan(0.1, std::vector<double>(30, 0.0), false); },
      [] { return Bipyramid(); },
  };

  LinkAnswers answers;
  for (const auto& make : makers) {
    MeshPtr mesh = make();
    ASSERT_TRUE(mesh);
    answers.AskAll(*mesh);
  }
  // A torus collapsed bar by bar at random, every collapse the checks let
  // through, until a third of its vertices are gone.
  MeshPtr torus = kvxtest::Torus(14, 9);
  ASSERT_TRUE(torus);
  CollapseAtRandom(*torus, 5, 5000, 2 * torus->GetNbVertices() / 3, true);
  ASSERT_EQ(kvxtest::CheckMesh(*torus), "");
  answers.AskAll(*torus);
  EXPECT_GT(answers.refused, 0);
  EXPECT_GT(answers.asked - answers.refused, 0);
  EXPECT_EQ(answers.hash, 12176120260755922719ull)
      << answers.asked << " bars asked, " << answers.refused << " refused";
}

// Crowded vertices (fans of 40 to 90 triangles: open, the poles of closed
// bipyramids, touching at an apex, and after random collapses), whose link ends the
// test counts by search rather than by plain passes: the answers the passes
// give, pinned.
TEST(KVXPolyBarCollapseOper, CrowdedLinkTestAnswersArePinned) {
  const std::vector<std::function<MeshPtr()>> makers = {
      [] { return kvxtest::VertexFan(0.1, std::vector<double>(40, 0.0), false); },
      [] { return kvxtest::VertexFan(0.0, std::vector<double>(90, 0.0), true); },
      [] { return kvxtest::ConesTouchingAtApex(45); },
      [] { return kvxtest::Bipyramid(40); },
      [] { return kvxtest::Bipyramid(70); },
  };
  LinkAnswers answers;
  for (const auto& make : makers) {
    MeshPtr mesh = make();
    ASSERT_TRUE(mesh);
    answers.AskAll(*mesh);
    // The fan's centre collapsed into ring vertices at random: the fans
    // left crowd the ring vertices that took it.
    CollapseAtRandom(*mesh, 11, 40, 0, false);
    ASSERT_EQ(kvxtest::CheckMesh(*mesh), "");
    answers.AskAll(*mesh);
  }
  EXPECT_GT(answers.refused, 0);
  EXPECT_GT(answers.asked - answers.refused, 0);
  EXPECT_EQ(answers.hash, 5312857217613306835ull) << answers.asked << " bars asked, " << answers.refused << " refused";
}

// On the concrete mesh a common link end that is a third vertex of the bar's
// triangles spares the walk for a component the collapse would wipe out; the
// interface path still makes that walk. Both answer alike for every bar of
// pieces that are all or mostly such components (lone triangles, a square, a
// tetrahedron, a doubled triangle, small shells) and of non-manifold
// fixtures, and every bar of lone triangles is refused.
TEST(KVXPolyBarCollapseOper, LinkTestOnSmallPiecesAnswersAsTheInterfacePath) {
  struct Case {
    const char* name;
    std::function<MeshPtr()> make;
    bool onlyLoneTriangles;  // every bar's collapse would wipe out its piece
  };
  const std::vector<Case> cases = {
      {"triangle soup", [] { return kvxtest::TriangleSoup(12); }, true},
      {"square", [] { return kvxtest::Grid(1); }, false},
      {"strip", [] { return kvxtest::Strip(3); }, false},
      {"tetrahedron", [] { return kvxtest::Tetrahedron(); }, false},
      {"duplicate triangle", [] { return kvxtest::DuplicateTriangle(); }, false},
      {"two cubes", [] { return kvxtest::TwoDisjointCubes(); }, false},
      {"bipyramid", [] { return kvxtest::Bipyramid(3); }, false},
      {"cones at an apex", [] { return kvxtest::ConesTouchingAtApex(4); }, false},
      {"pinched vertex", [] { return kvxtest::PinchedVertex(); }, false},
      {"bar shared by three", [] { return kvxtest::BarSharedByThree(); }, false},
      {"grid with fin", [] { return kvxtest::GridWithFin(2); }, false},
  };
  int everRefused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshPtr concrete = c.make();
    MeshPtr inner = c.make();
    ASSERT_TRUE(concrete && inner);
    kvxtest::ForwardingMesh forwarding(std::move(inner));
    const std::vector<int> direct = LinkVerdicts(*concrete);
    ASSERT_FALSE(direct.empty());
    EXPECT_EQ(LinkVerdicts(forwarding), direct);
    int refused = 0;
    for (std::size_t i = 2; i < direct.size(); i += 3) refused += direct[i] == 0 ? 1 : 0;
    if (c.onlyLoneTriangles) {
      EXPECT_EQ(static_cast<std::size_t>(refused), direct.size() / 3);
    }
    everRefused += refused;
  }
  EXPECT_GT(everRefused, 0);
}

TEST(KVXPolyBarCollapseOper, CheckBeforeRunNeedsTheLinkTest) {
  MeshPtr mesh = kvxtest::Grid(3);
  KVXPolyBarCollapseOper op(mesh.get());
  const int kept = GridVertex(3, 1, 1), removed = GridVertex(3, 2, 1);
  op.SetBarToCollapse(kept, removed, Position(*mesh, kept));
  EXPECT_TRUE(op.CheckBeforeRun());
  op.SetCheckNonManifoldBars(0);
  EXPECT_FALSE(op.CheckBeforeRun());
  // Run needs no link test: the bar is fine.
  EXPECT_EQ(op.Run(), KVX_S_OK);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  KVXPolyBarCollapseOper none(nullptr);
  EXPECT_EQ(none.Run(), KVX_E_FAIL);
  EXPECT_EQ(none.RunWithoutCheck(), KVX_E_FAIL);
  EXPECT_FALSE(none.CheckBeforeRun());
}

// R = (0.5, 1, 0) swung about the bar A-B (the x axis) by an angle: the
// normal of (A, B, R) turns by exactly that angle.
TEST(KVXPolyBarCollapseOper, NormalTestRefusesTurnsOverSixtyDegrees) {
  const double degree = std::acos(-1.0) / 180.0;
  for (double angle : {0.0, 30.0, 59.0, 61.0, 120.0, 180.0}) {
    SCOPED_TRACE(angle);
    const bool turns = angle > 60.0;
    for (int check : {1, 0}) {
      MeshPtr mesh = Hinge({0.5, 1, 0});
      KVXPolyBarCollapseOper op(mesh.get());
      op.SetCheckSizes(0);
      op.SetCheckNormals(static_cast<unsigned char>(check));
      op.SetBarToCollapse(4, 3, {0.5, std::cos(angle * degree), std::sin(angle * degree)});
      const bool refused = op.Run() < 0;
      EXPECT_EQ(refused, check && turns) << "normal test " << check;
      EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
    }
  }
}

TEST(KVXPolyBarCollapseOper, SizeTestLetsSmallTrianglesStayButNotShrink) {
  struct Case {
    const char* name;
    KVXMathPoint r, target;
    double minLength, minAngleDegrees;
    bool accepted;
  };
  const Case cases[] = {
      {"large enough", {0.5, 1, 0}, {0.5, 0.9, 0}, 0.001, 1e-4, true},
      {"new side below the minimum", {0.5, 1, 0}, {0.1, 0.2, 0}, 0.5, 1e-4, false},
      {"already that short, not shorter", {0.1, 0.2, 0}, {0.1, 0.2, 0}, 0.5, 1e-4, true},
      {"already short, shorter still", {0.1, 0.2, 0}, {0.05, 0.1, 0}, 0.5, 1e-4, false},
      {"already sharp, no sharper", {0.5, 0.05, 0}, {0.5, 0.05, 0}, 0.001, 10, true},
      {"already sharp, sharper", {0.5, 0.05, 0}, {1.5, 0.05, 0}, 0.001, 10, false},
      {"sharpened below the minimum angle", {0.5, 1, 0}, {0.5, 0.02, 0}, 0.001, 10, false},
  };
  const double degree = std::acos(-1.0) / 180.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshPtr mesh = Hinge(c.r);
    KVXPolyBarCollapseOper op(mesh.get());
    op.SetMinimumEdgeLength(c.minLength);
    op.SetMinimumAngle(c.minAngleDegrees * degree);
    op.SetBarToCollapse(4, 3, c.target);
    EXPECT_EQ(op.Run() >= 0, c.accepted);
    EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  }
}

class VetoOper : public KVXPolyBarCollapseOper {
 public:
  using KVXPolyBarCollapseOper::KVXPolyBarCollapseOper;
  bool vetoBar = false;
  int refuseAfter = -1;  // the test of new triangles refuses from this call on
  bool callBase = false;
  mutable int externalCalls = 0;

 protected:
  unsigned char IsBarOkToCollapse(int, int, const KVXMathPoint&) const override { return !vetoBar; }
  unsigned char CheckGeometryExternal(const KVXMathPoint* iEnds, const KVXMathPoint& iOld,
                                      const KVXMathPoint& iTarget) const override {
    ++externalCalls;
    if (callBase) return KVXPolyBarCollapseOper::CheckGeometryExternal(iEnds, iOld, iTarget);
    return refuseAfter < 0 || externalCalls <= refuseAfter;
  }
};

TEST(KVXPolyBarCollapseOper, DerivedClassesVetoBarsAndTriangles) {
  const int n = 4, kept = GridVertex(n, 2, 2), removed = GridVertex(n, 2, 1);
  KVXRawCollint around;
  {
    MeshPtr mesh = kvxtest::Grid(n);
    VetoOper op(mesh.get());
    op.vetoBar = true;
    op.SetBarToCollapse(kept, removed, Position(*mesh, kept));
    EXPECT_EQ(op.Run(), KVX_E_FAIL);
    EXPECT_EQ(op.externalCalls, 0);  // the veto comes before the geometry
    op.vetoBar = false;
    op.refuseAfter = 3;
    EXPECT_EQ(op.Run(), KVX_E_FAIL);
    EXPECT_EQ(op.externalCalls, 4);
    EXPECT_TRUE(mesh->IsVertex(removed));
  }
  {
    // Without an override of its own the base test answers once and then
    // turns itself off for good.
    MeshPtr mesh = kvxtest::Grid(n);
    VetoOper op(mesh.get());
    op.callBase = true;
    op.SetBarToCollapse(kept, removed, Position(*mesh, kept));
    EXPECT_EQ(op.Run(), KVX_S_OK);
    EXPECT_EQ(op.externalCalls, 1);
    op.SetBarToCollapse(GridVertex(n, 1, 1), GridVertex(n, 1, 2), Position(*mesh, GridVertex(n, 1, 1)));
    EXPECT_EQ(op.Run(), KVX_S_OK);
    EXPECT_EQ(op.externalCalls, 1);
    EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  }
}

// A mesh whose merges always fail, the way a host mesh may refuse an edit.
class RefusingMesh : public KVXPolyMeshImpl {
 public:
  KVXResult MergeVertices(int, int) override { return KVX_E_OUTOFMEMORY; }
  KVXResult RemoveVertex(int iVertex) override {
    ++removals;
    return KVXPolyMeshImpl::RemoveVertex(iVertex);
  }
  int removals = 0;

 protected:
  ~RefusingMesh() override = default;
};

TEST(KVXPolyBarCollapseOper, FailedMergeLeavesEverythingAsItWas) {
  MeshPtr grid = kvxtest::Grid(3);
  kvxtest::RefPtr<RefusingMesh> mesh(new RefusingMesh);
  std::vector<double> xyz;
  std::vector<int> corners;
  for (int v = 1; v <= grid->GetMaxVertexIndex(); ++v) {
    const KVXMathPoint p = Position(*grid, v);
    xyz.insert(xyz.end(), {p.GetX(), p.GetY(), p.GetZ()});
  }
  for (int t = 1; t <= grid->GetMaxTriangleIndex(); ++t) {
    int c[3];
    grid->GetTriangle(t, c);
    corners.insert(corners.end(), c, c + 3);
  }
  ASSERT_EQ(mesh->Build(xyz.data(), grid->GetNbVertices(), corners.data(), grid->GetNbTriangles()), KVX_S_OK);
  KVXPolyAttributeVertexNormal* attribute = KVXPolyAttributeVertexNormal::New();
  ASSERT_EQ(mesh->AddAttribute(attribute), KVX_S_OK);
  KVXPolySurfaceVertexNNormalsLayer* normals = attribute->GetNormalLayer();
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) normals->Set(v, 0, KVXMathVector(0, 0, v));
  attribute->Release();

  const int kept = GridVertex(3, 1, 1), removed = GridVertex(3, 2, 1);
  KVXPolyBarCollapseOper op(mesh.get());
  ASSERT_EQ(op.SetCheckSelfIntersections(1, 0.25), KVX_S_OK);
  op.SetBarToCollapse(kept, removed, Position(*mesh, kept));
  const Snapshot before(*mesh);
  EXPECT_EQ(op.Run(), KVX_E_OUTOFMEMORY);
  EXPECT_TRUE(Snapshot(*mesh) == before);
  EXPECT_EQ(mesh->removals, 0);
  for (int v : {kept, removed}) {
    KVXMathVector normal;
    EXPECT_EQ(normals->Get(v, 0, normal), KVX_S_OK);
    EXPECT_EQ(normal, KVXMathVector(0, 0, v));
  }
  int t1, t2, v1, v2, count;
  op.GetCollapseResults(t1, t2, v1, v2, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(op.GetRemovedTriangles().Size(), 0);
  EXPECT_EQ(op.RunWithoutCheck(), KVX_E_OUTOFMEMORY);
  EXPECT_EQ(mesh->removals, 0);
  EXPECT_EQ(op.GetRemovedTriangles().Size(), 0);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
}

TEST(KVXPolyBarCollapseOper, MissingVerticesFailThroughTheMerge) {
  MeshPtr mesh = kvxtest::Grid(2);
  const Snapshot before(*mesh);
  KVXPolyBarCollapseOper op(mesh.get());
  for (auto [kept, removed] : {std::pair{1, 999}, std::pair{0, 1}, std::pair{3, 3}}) {
    SCOPED_TRACE(kept * 1000 + removed);
    op.SetBarToCollapse(kept, removed, {0, 0, 0});
    EXPECT_LT(op.Run(), 0);
    EXPECT_LT(op.RunWithoutCheck(), 0);
    EXPECT_TRUE(Snapshot(*mesh) == before);
  }
}

int FindTriangle(const KVXIPolyMesh& iMesh, std::set<int> iCorners) {
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int c[3];
    if (iMesh.GetTriangle(t, c) >= 0 && std::set<int>(c, c + 3) == iCorners) return t;
  }
  return 0;
}

// Normals indexed by tag on a 2 x 2 grid collapsing the bar (1, 1) -> (0, 1):
// the quad at (0, 0) has tag 1, the removed triangle (0, 1) (1, 1) (1, 2) tag 2,
// the rest tag 0. Each vertex starts with one normal (tag, 1, vertex) per tag
// of its triangles. Tag 2 is used by no survivor at any of its corners.
TEST(KVXPolyBarCollapseOper, NormalsFollowTheCollapse) {
  const int n = 2;
  MeshPtr mesh = kvxtest::Grid(n);
  auto v = [=](int i, int j) { return GridVertex(n, i, j); };
  const int kept = v(1, 1), removed = v(0, 1);
  const int quad1 = FindTriangle(*mesh, {v(0, 0), v(1, 0), v(1, 1)});
  const int quad2 = FindTriangle(*mesh, {v(0, 0), v(1, 1), v(0, 1)});
  const int lone = FindTriangle(*mesh, {v(0, 1), v(1, 1), v(1, 2)});
  ASSERT_TRUE(quad1 && quad2 && lone);
  mesh->SetTriangleTag(quad1, 1);
  mesh->SetTriangleTag(quad2, 1);
  mesh->SetTriangleTag(lone, 2);
  KVXPolyAttributeVertexNormal* attribute = KVXPolyAttributeVertexNormal::New();
  ASSERT_EQ(mesh->AddAttribute(attribute), KVX_S_OK);
  KVXPolySurfaceVertexNNormalsLayer* normals = attribute->GetNormalLayer();
  normals->AddRef();
  attribute->Release();
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
    int c[3];
    mesh->GetTriangle(t, c);
    const int tag = mesh->GetTriangleTag(t);
    for (int corner : c) normals->Set(corner, tag, KVXMathVector(tag, 1, corner));
  }
  KVXPolyBarCollapseOper op(mesh.get());
  op.SetBarToCollapse(kept, removed, Position(*mesh, kept));
  ASSERT_EQ(op.Run(), KVX_S_OK);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  EXPECT_EQ(std::set<int>(op.GetRemovedTriangles().begin(), op.GetRemovedTriangles().end()),
            std::set<int>({quad2, lone}));

  // Every vertex now holds exactly the tags of its triangles: tag 2 is gone
  // from (1, 2) and from the kept vertex, the removed vertex holds nothing.
  for (int w = 1; w <= mesh->GetMaxVertexIndex(); ++w) {
    SCOPED_TRACE(w);
    std::set<int> tags;
    KVXRawCollint around;
    if (mesh->IsVertex(w)) {
      mesh->GetTrianglesAroundVertex(w, around);
      for (int t : around) tags.insert(mesh->GetTriangleTag(t));
    }
    KVXRawCollint indices;
    normals->GetIndices(w, indices);
    EXPECT_EQ(std::set<int>(indices.begin(), indices.end()), tags);
  }
  // Tag 0, held by both ends, is averaged (not renormalised); tag 1, whose
  // last triangle at the removed vertex went, keeps the kept vertex's normal.
  KVXMathVector normal;
  ASSERT_EQ(normals->Get(kept, 0, normal), KVX_S_OK);
  EXPECT_EQ(normal, KVXMathVector(0, 1, 0.5 * (kept + removed)));
  ASSERT_EQ(normals->Get(kept, 1, normal), KVX_S_OK);
  EXPECT_EQ(normal, KVXMathVector(1, 1, kept));
  normals->Release();
}

TEST(KVXPolyBarCollapseOper, RunWithoutCheckCollapsesWhatTheChecksRefuse) {
  MeshPtr mesh = Bipyramid();
  KVXPolyBarCollapseOper op(mesh.get());
  op.SetBarToCollapse(1, 2, Position(*mesh, 1));
  EXPECT_EQ(op.Run(), KVX_E_FAIL);
  EXPECT_EQ(op.RunWithoutCheck(), KVX_S_OK);
  EXPECT_FALSE(mesh->IsVertex(2));
  EXPECT_EQ(op.GetRemovedTriangles().Size(), 2);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
}

// Two sheets: a grid at z = 0 and a smaller one at z = 0.1 above its middle.
MeshPtr TwoSheets(int n) {
  std::vector<KVXMathPoint> points;
  std::vector<std::array<int, 3>> triangles;
  for (int sheet = 0; sheet < 2; ++sheet) {
    const int base = static_cast<int>(points.size());
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i)
        points.push_back(sheet == 0 ? KVXMathPoint(double(i) / n, double(j) / n, 0.0)
                                    : KVXMathPoint(0.25 + 0.5 * i / n, 0.25 + 0.5 * j / n, 0.1));
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const int a = base + GridVertex(n, i, j), b = base + GridVertex(n, i + 1, j);
        const int c = base + GridVertex(n, i + 1, j + 1), d = base + GridVertex(n, i, j + 1);
        triangles.push_back({a, b, c});
        triangles.push_back({a, c, d});
      }
  }
  return kvxtest::MakeMesh(points, triangles);
}

TEST(KVXPolyBarCollapseOper, SelfIntersectionGridRefusesAFoldOver) {
  const int n = 8;
  const int kept = GridVertex(n, 4, 4), removed = GridVertex(n, 5, 4);
  // Lifting the collapsed vertex through the upper sheet crosses it.
  const KVXMathPoint through(0.5, 0.5, 0.2), below(0.5, 0.5, 0.05);
  for (bool grid : {false, true}) {
    for (const KVXMathPoint& target : {through, below}) {
      SCOPED_TRACE(::testing::Message() << "grid " << grid << " target z " << target.GetZ());
      MeshPtr mesh = TwoSheets(n);
      KVXPolyBarCollapseOper op(mesh.get());
      op.DisableGeometricChecks();
      op.SetCheckSizes(0);
      if (grid) {
        ASSERT_EQ(op.SetCheckSelfIntersections(1, 0.1), KVX_S_OK);
      }
      op.SetBarToCollapse(kept, removed, target);
      const bool refused = op.Run() < 0;
      EXPECT_EQ(refused, grid && target.GetZ() > 0.1);
      EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
    }
  }
}

TEST(KVXPolyBarCollapseOper, SelfIntersectionSwitch) {
  MeshPtr mesh = kvxtest::Grid(4);
  KVXPolyBarCollapseOper op(mesh.get());
  // No grid can be built with cells of no size: the switch is on and every
  // collapse is refused until a grid exists.
  EXPECT_LT(op.SetCheckSelfIntersections(1, 0.0), 0);
  const int kept = GridVertex(4, 2, 2), removed = GridVertex(4, 3, 2);
  op.SetBarToCollapse(kept, removed, Position(*mesh, kept));
  EXPECT_EQ(op.Run(), KVX_E_FAIL);
  EXPECT_EQ(op.SetCheckSelfIntersections(1, 0.3), KVX_S_OK);
  // A grid once made is kept: the second call builds nothing.
  EXPECT_EQ(op.SetCheckSelfIntersections(1, -1.0), KVX_S_OK);
  EXPECT_EQ(op.Run(), KVX_S_OK);
  EXPECT_EQ(op.SetCheckSelfIntersections(0, -1.0), KVX_S_OK);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
}

// The decimation's use: many collapses with one operator, every check on, the
// kept vertex moved to the target after each, the mesh checked after each.
TEST(KVXPolyBarCollapseOper, ManyCollapsesKeepTheMeshValid) {
  MeshPtr mesh = kvxtest::Icosphere(2);
  KVXPolyBarCollapseOper op(mesh.get());
  ASSERT_EQ(op.SetCheckSelfIntersections(1, 0.2), KVX_S_OK);
  std::mt19937 rng(3);
  int collapsed = 0;
  const double volume = kvxtest::SignedVolume(*mesh);
  for (int attempt = 0; attempt < 400 && mesh->GetNbTriangles() > 40; ++attempt) {
    const int t = 1 + static_cast<int>(rng() % static_cast<unsigned>(mesh->GetMaxTriangleIndex()));
    int c[3];
    if (mesh->GetTriangle(t, c) < 0) continue;
    const int k = static_cast<int>(rng() % 3);
    const int kept = c[k], removed = c[(k + 1) % 3];
    const KVXMathPoint target = Midpoint(Position(*mesh, kept), Position(*mesh, removed));
    op.SetBarToCollapse(kept, removed, target);
    const int before = mesh->GetNbTriangles();
    if (op.Run() < 0) {
      ASSERT_EQ(mesh->GetNbTriangles(), before);
      continue;
    }
    ++collapsed;
    int t1, t2, v1, v2, count;
    op.GetCollapseResults(t1, t2, v1, v2, count);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(mesh->GetNbTriangles(), before - 2);
    mesh->SetVertexPosition(kept, target);
    ASSERT_EQ(kvxtest::CheckMesh(*mesh), "") << "after collapse " << collapsed;
  }
  EXPECT_GT(collapsed, 50);
  const kvxtest::MeshStats stats = kvxtest::ComputeStats(*mesh);
  EXPECT_EQ(stats.EulerCharacteristic(), 2);
  EXPECT_EQ(stats.nbNonManifoldVertices, 0);
  EXPECT_GT(kvxtest::SignedVolume(*mesh), 0.5 * volume);
}

// Everything a sequence of checks and collapses answers, and the mesh after
// each step: random bars of the mesh's triangles (and now and then an index
// that is no vertex), under changing switches.
std::vector<long long> CollapseTrace(KVXIPolyMesh& iMesh, unsigned iSeed, int iSteps) {
  std::vector<long long> trace;
  KVXPolyBarCollapseOper op(&iMesh);
  std::mt19937 rng(iSeed);
  for (int step = 0; step < iSteps && iMesh.GetNbTriangles() > 0; ++step) {
    const int t = 1 + static_cast<int>(rng() % static_cast<unsigned>(iMesh.GetMaxTriangleIndex()));
    int c[3];
    if (iMesh.GetTriangle(t, c) < 0) continue;
    const int k = static_cast<int>(rng() % 3);
    int kept = c[k], removed = c[(k + 1) % 3];
    const unsigned pick = rng() % 16;
    if (pick == 0) removed = iMesh.GetMaxVertexIndex() + 1;
    if (pick == 1) kept = 0;
    if (pick == 2) removed = c[(k + 2) % 3];
    op.SetCheckNonManifoldVertices(rng() % 4 != 0);
    if (rng() % 8 == 0) op.SetCheckNonManifoldBars(0);
    op.SetCheckSizes(rng() % 4 != 0);
    op.SetCheckNormals(rng() % 4 != 0);
    KVXMathPoint a, b;
    iMesh.GetVertexPosition(kept, a);
    iMesh.GetVertexPosition(removed, b);
    op.SetBarToCollapse(kept, removed, a + (0.25 + 0.5 * (rng() % 2)) * (b - a));
    if (rng() % 2) op.SetVertexHoleStatus(iMesh.IsBoundaryVertex(kept), iMesh.IsBoundaryVertex(removed));
    const unsigned how = rng() % 10;
    long long answer = 0;
    if (how == 0) {
      answer = 1000 + op.CheckBeforeRun();
    } else if (how == 1) {
      answer = op.RunWithoutCheck();
    } else {
      answer = op.Run();
    }
    trace.insert(trace.end(), {step, kept, removed, answer});
    int t1, t2, v1, v2, count;
    op.GetCollapseResults(t1, t2, v1, v2, count);
    trace.insert(trace.end(), {t1, t2, v1, v2, count});
    KVXRawCollint modified;
    op.GetModifiedTriangles(t1, t2, modified);
    trace.push_back(-1);
    trace.insert(trace.end(), modified.begin(), modified.end());
    trace.push_back(-2);
    trace.insert(trace.end(), op.GetRemovedTriangles().begin(), op.GetRemovedTriangles().end());
    const Snapshot after(iMesh);
    trace.push_back(-3);
    for (const auto& v : after.vertices)
      for (double x : v) trace.push_back(static_cast<long long>(std::llround(x * 1e9)));
    for (const auto& f : after.triangles) trace.insert(trace.end(), f.begin(), f.end());
  }
  return trace;
}

// The operator reads the concrete mesh's arrays where it can; through any
// other mesh it asks the interface. Both must answer and edit alike, on sound
// meshes and on defective ones.
TEST(KVXPolyBarCollapseOper, SameAnswersOnTheConcreteMeshAndThroughTheInterface) {
  struct Case {
    const char* name;
    std::function<MeshPtr()> make;
    int steps;
  };
  const std::vector<Case> cases = {
      {"jittered sphere", [] { return kvxtest::Jittered(*kvxtest::Icosphere(2), 0.05, 4); }, 300},
      {"grid with holes", [] { return kvxtest::GridWithHoles(8, 3); }, 300},
      {"index gaps", [] { return kvxtest::WithIndexGaps(*kvxtest::Torus(8, 6)); }, 300},
      {"pinched vertex", [] { return kvxtest::PinchedVertex(); }, 40},
      {"duplicate triangle", [] { return kvxtest::DuplicateTriangle(); }, 40},
      {"zero-area sliver", [] { return kvxtest::ZeroAreaSliver(); }, 40},
      {"bar shared by three", [] { return kvxtest::BarSharedByThree(); }, 40},
      {"grid with fin", [] { return kvxtest::GridWithFin(4); }, 80},
      {"two cubes", [] { return kvxtest::TwoDisjointCubes(); }, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned seed : {1u, 7u}) {
      MeshPtr concrete = c.make();
      MeshPtr inner = c.make();
      ASSERT_TRUE(concrete && inner);
      kvxtest::ForwardingMesh forwarding(std::move(inner));
      const std::vector<long long> direct = CollapseTrace(*concrete, seed, c.steps);
      EXPECT_EQ(CollapseTrace(forwarding, seed, c.steps), direct);
      EXPECT_GT(direct.size(), 0u);
    }
  }
}

}  // namespace

// The size test's in-place first answer (every side long enough, every corner
// open enough) is the platform routine's, on the triangles of a jittered
// sphere and a sliver mesh with their corners moved to nearby, far,
// coincident and non-finite places, under thresholds on either side of the
// triangles' own lengths and cosines.
TEST(KVXPolyBarCollapseOper, InPlaceShapeTestAnswersAsThePlatformRoutine) {
  auto platformAnswer = [](const KVXMathPoint& iP0, const KVXMathPoint& iP1, const KVXMathPoint& iP2,
                           double iMinimumLength, double iMostCosine) {
    double lengths[3], cosines[3];
    KVXPolyTriangleUtil::GetTriangleEdgeLengthsAngleCosines(iP0, iP1, iP2, lengths, cosines);
    bool good = true;
    for (int k = 0; k < 3; ++k) good = good && lengths[k] >= iMinimumLength && cosines[k] <= iMostCosine;
    return good;
  };
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<std::array<KVXMathPoint, 3>> triangles;
  MeshPtr meshes[] = {kvxtest::Jittered(*kvxtest::Icosphere(2), 0.05, 3), kvxtest::ZeroAreaSliver()};
  for (const MeshPtr& mesh : meshes) {
    for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
      std::array<KVXMathPoint, 3> p;
      if (mesh->GetTrianglePositions(t, p.data()) < 0) continue;
      triangles.push_back(p);
    }
  }
  ASSERT_GT(triangles.size(), 100u);
  // The first corner moved as a collapse moves it.
  const std::vector<std::function<KVXMathPoint(const std::array<KVXMathPoint, 3>&)>> moves = {
      [](const auto& iP) { return iP[0]; },
      [](const auto& iP) { return iP[1]; },
      [](const auto& iP) {
        return KVXMathPoint((iP[1].GetX() + iP[2].GetX()) / 2.0, (iP[1].GetY() + iP[2].GetY()) / 2.0,
                            (iP[1].GetZ() + iP[2].GetZ()) / 2.0);
      },
      [](const auto& iP) { return iP[0] + (iP[1] - iP[0]) * 1e-9; },
      [](const auto& iP) { return iP[0] + (iP[2] - iP[1]) * 3.0; },
      [nan](const auto&) { return KVXMathPoint(nan, 0.0, 0.0); },
      [inf](const auto& iP) { return KVXMathPoint(inf, iP[0].GetY(), iP[0].GetZ()); },
  };
  struct Thresholds {
    double minimumLength, mostCosine;
  };
  const Thresholds thresholds[] = {{0.001, std::cos(1e-4)}, {0.0, 1.0}, {0.0, -1.0}, {0.2, 0.5}, {0.3, 0.9},
                                   {1e-12, std::cos(0.3)},  {inf, 1.0}, {-1.0, 2.0}};
  int accepted = 0, refused = 0;
  for (const auto& triangle : triangles)
    for (const auto& move : moves) {
      const KVXMathPoint moved = move(triangle);
      for (const Thresholds& limits : thresholds) {
        const bool expected = platformAnswer(moved, triangle[1], triangle[2], limits.minimumLength, limits.mostCosine);
        const bool got = KVXPolyCollapseTriangleShape::IsWellShaped(moved, triangle[1], triangle[2],
                                                                    limits.minimumLength, limits.mostCosine);
        ASSERT_EQ(got, expected) << "at " << moved.GetX() << " " << moved.GetY() << " " << moved.GetZ() << " with "
                                 << limits.minimumLength << " / " << limits.mostCosine;
        (expected ? accepted : refused) += 1;
      }
    }
  // Both answers are met often.
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(refused, 1000);
}

// The two-lane normal and shape tests, and the column tests in two or four
// lanes (four on AVX2), answer, in each lane, as the one-triangle tests do: on the fans of fixture meshes (every vertex's
// opposite bars, neighbouring ones and the first with the last paired) with
// the vertex moved as collapses move it, and on hand-made triangles (flat,
// slivers, zero-area ones, corners that are not numbers or not finite)
// paired every way, under thresholds on either side of their lengths and
// cosines.
TEST(KVXPolyBarCollapseOper, TwoLaneTriangleTestsAnswerAsTheOneTriangleTests) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Thresholds {
    double minimumLength, mostCosine;
  };
  const Thresholds thresholds[] = {{0.001, std::cos(1e-4)}, {0.0, 1.0}, {0.2, 0.5}, {1e-12, std::cos(0.3)},
                                   {inf, 1.0},              {-1.0, 2.0}};
  int normalRefusals = 0, normalAccepts = 0, shapeRefusals = 0, shapeAccepts = 0;
  auto compare = [&](const KVXMathPoint& iOld, const KVXMathPoint& iNew, const KVXMathPoint (&iEnds)[4]) {
    for (const Thresholds& limits : thresholds) {
      bool normal[2], shaped[2];
      KVXPolyCollapseTriangleShape::TestTwo(iOld, iNew, iEnds, limits.minimumLength, limits.mostCosine, normal,
                                            shaped);
      for (int lane = 0; lane < 2; ++lane) {
        const KVXMathPoint& a = iEnds[2 * lane];
        const KVXMathPoint& b = iEnds[2 * lane + 1];
        const bool expectedNormal = KVXPolyCollapseTriangleShape::NormalTurnsLittle(iOld, iNew, a, b);
        const bool expectedShape =
            KVXPolyCollapseTriangleShape::IsWellShaped(iNew, a, b, limits.minimumLength, limits.mostCosine);
        ASSERT_EQ(normal[lane], expectedNormal) << "lane " << lane << " new " << iNew.GetX() << " " << iNew.GetY()
                                                << " " << iNew.GetZ();
        ASSERT_EQ(shaped[lane], expectedShape) << "lane " << lane << " with " << limits.minimumLength << " / "
                                               << limits.mostCosine;
        (expectedNormal ? normalAccepts : normalRefusals) += 1;
        (expectedShape ? shapeAccepts : shapeRefusals) += 1;
      }
      // The column tests, two and (with AVX2) four lanes at a time, each
      // triangle around its own moving vertex: the same two triangles, and
      // the same again around two of their ends; all four and the first
      // three (the group's last lane then repeats the third).
      const KVXMathPoint olds[4] = {iOld, iOld, iEnds[2], iEnds[1]};
      const KVXMathPoint* bars[4] = {iEnds, iEnds + 2, iEnds, iEnds + 2};
      double columns[9][4];
      for (int t = 0; t < 4; ++t) {
        const KVXMathPoint* points[3] = {&olds[t], &bars[t][0], &bars[t][1]};
        for (int p = 0; p < 3; ++p) {
          columns[3 * p][t] = points[p]->GetX();
          columns[3 * p + 1][t] = points[p]->GetY();
          columns[3 * p + 2][t] = points[p]->GetZ();
        }
      }
      const KVXPolyCollapseTriangleShape::TriangleColumns view = {columns[0], columns[1], columns[2],
                                                                  columns[3], columns[4], columns[5],
                                                                  columns[6], columns[7], columns[8]};
      for (const bool wide : {false, true}) {
        if (wide && !KVXProcessorHasAVX2()) continue;
        for (const int count : {4, 3}) {
          if (count == 3)
            for (int c = 0; c < 9; ++c) columns[c][3] = columns[c][2];
          bool columnNormal[4], columnShaped[4];
          KVXPolyCollapseTriangleShape::TestColumns(view, count, iNew, limits.minimumLength, limits.mostCosine, wide,
                                                    columnNormal, columnShaped);
          for (int t = 0; t < count; ++t) {
            const bool expectedNormal =
                KVXPolyCollapseTriangleShape::NormalTurnsLittle(olds[t], iNew, bars[t][0], bars[t][1]);
            const bool expectedShape = KVXPolyCollapseTriangleShape::IsWellShaped(
                iNew, bars[t][0], bars[t][1], limits.minimumLength, limits.mostCosine);
            ASSERT_EQ(columnNormal[t], expectedNormal) << "column " << t << (wide ? " wide" : " two lanes");
            ASSERT_EQ(columnShaped[t], expectedShape) << "column " << t << (wide ? " wide" : " two lanes");
          }
        }
        // The fourth triangle again, for the next pass.
        for (int p = 0; p < 3; ++p) {
          columns[3 * p][3] = (p == 0 ? olds[3] : bars[3][p - 1]).GetX();
          columns[3 * p + 1][3] = (p == 0 ? olds[3] : bars[3][p - 1]).GetY();
          columns[3 * p + 2][3] = (p == 0 ? olds[3] : bars[3][p - 1]).GetZ();
        }
      }
    }
  };
  // Where a collapse may move the vertex iOld whose opposite bar starts at iA.
  auto targets = [nan, inf](const KVXMathPoint& iOld, const KVXMathPoint& iA) {
    return std::vector<KVXMathPoint>{iOld,
                                     iA,
                                     iOld + 0.5 * (iA - iOld),
                                     iOld + (iA - iOld) * 1e-9,
                                     iOld + (iA - iOld) * -3.0,
                                     iOld + KVXMathVector(0.0, 0.0, 0.4),
                                     KVXMathPoint(nan, 0.0, 0.0),
                                     KVXMathPoint(inf, iOld.GetY(), iOld.GetZ())};
  };

  MeshPtr meshes[] = {kvxtest::Jittered(*kvxtest::Icosphere(2), 0.05, 3), kvxtest::Torus(8, 6),
                      kvxtest::GridWithHoles(6, 2), kvxtest::ZeroAreaSliver()};
  for (const MeshPtr& mesh : meshes) {
    // Each vertex's opposite bars, as the fan reader lists them.
    std::vector<std::vector<std::array<int, 2>>> bars(static_cast<std::size_t>(mesh->GetMaxVertexIndex()) + 1);
    for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
      int c[3];
      if (mesh->GetTriangle(t, c) < 0) continue;
      for (int k = 0; k < 3; ++k) bars[static_cast<std::size_t>(c[k])].push_back({c[(k + 1) % 3], c[(k + 2) % 3]});
    }
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
      const auto& fan = bars[static_cast<std::size_t>(v)];
      if (fan.size() < 2) continue;
      const KVXMathPoint old = Position(*mesh, v);
      for (std::size_t i = 0; i < fan.size(); ++i) {
        const std::size_t j = i + 1 < fan.size() ? i + 1 : 0;
        const KVXMathPoint ends[4] = {Position(*mesh, fan[i][0]), Position(*mesh, fan[i][1]),
                                      Position(*mesh, fan[j][0]), Position(*mesh, fan[j][1])};
        for (const KVXMathPoint& target : targets(old, ends[0])) compare(old, target, ends);
      }
    }
  }

  // Hand-made opposite bars around a vertex at the origin of the plane z = 0.
  const KVXMathPoint origin(0.0, 0.0, 0.0);
  const std::vector<std::array<KVXMathPoint, 2>> made = {
      {KVXMathPoint(1.0, 0.0, 0.0), KVXMathPoint(0.0, 1.0, 0.0)},           // open
      {KVXMathPoint(1.0, 0.0, 0.0), KVXMathPoint(2.0, 0.0, 0.0)},           // flat: on a line with the vertex
      {KVXMathPoint(1.0, 0.0, 0.0), KVXMathPoint(1.0, 1e-9, 0.0)},          // sliver
      {KVXMathPoint(1.0, 0.0, 0.0), KVXMathPoint(-1.0, 1e-7, 0.0)},         // needle through the vertex
      {KVXMathPoint(1.0, 1.0, 0.0), KVXMathPoint(1.0, 1.0, 0.0)},           // zero area: ends coincide
      {KVXMathPoint(0.0, 0.0, 0.0), KVXMathPoint(0.0, 1.0, 0.0)},           // an end on the vertex
      {KVXMathPoint(nan, 0.0, 0.0), KVXMathPoint(0.0, 1.0, 0.0)},           // a corner not a number
      {KVXMathPoint(1.0, 0.0, 0.0), KVXMathPoint(0.0, inf, 0.0)},           // a corner at infinity
      {KVXMathPoint(1e-4, 0.0, 0.0), KVXMathPoint(0.0, 1e-4, 1e-4)},        // small
      {KVXMathPoint(1e150, 0.0, 0.0), KVXMathPoint(0.0, 1e150, 0.0)},       // huge: squares overflow
      {KVXMathPoint(-0.5, 0.8, 0.1), KVXMathPoint(-0.9, -0.3, -0.05)},      // wide
  };
  const KVXMathPoint moves[] = {origin,
                                KVXMathPoint(0.3, 0.3, 0.0),
                                KVXMathPoint(1.0, 0.0, 0.0),
                                KVXMathPoint(0.5, 0.5, 0.0),
                                KVXMathPoint(2.0, 2.0, 0.0),
                                KVXMathPoint(0.0, 0.0, 1.0),
                                KVXMathPoint(-1.0, 0.0, 0.0),
                                KVXMathPoint(nan, nan, nan),
                                KVXMathPoint(0.0, -inf, 0.0)};
  for (const auto& first : made)
    for (const auto& second : made) {
      const KVXMathPoint ends[4] = {first[0], first[1], second[0], second[1]};
      for (const KVXMathPoint& target : moves) {
        compare(origin, target, ends);
        compare(KVXMathPoint(0.0, 0.0, nan), target, ends);
      }
    }
  // Both answers of both tests are met often.
  EXPECT_GT(normalAccepts, 1000);
  EXPECT_GT(normalRefusals, 1000);
  EXPECT_GT(shapeAccepts, 1000);
  EXPECT_GT(shapeRefusals, 1000);
}

namespace {

// Records each test of a new triangle (its bar ends, the old and new place of
// the moved vertex) and refuses some of them, by where their first end lies.
class RecordingOper : public KVXPolyBarCollapseOper {
 public:
  using KVXPolyBarCollapseOper::KVXPolyBarCollapseOper;
  mutable std::vector<double> calls;

 protected:
  unsigned char CheckGeometryExternal(const KVXMathPoint* iEnds, const KVXMathPoint& iOld,
                                      const KVXMathPoint& iTarget) const override {
    for (const KVXMathPoint* p : {&iEnds[0], &iEnds[1], &iOld, &iTarget})
      calls.insert(calls.end(), {p->GetX(), p->GetY(), p->GetZ()});
    return std::fmod(std::fabs(iEnds[0].GetX()) * 1000.0, 7.0) >= 1.0;
  }
};

}  // namespace

// The geometric checks decide a fan's triangles in the same order, with the
// same first refusal, whether they read the concrete mesh (two triangles at
// a time) or ask through the interface (one at a time): the same answers and
// the same sequence of external tests, with the normal and size tests on and
// off, on every bar of fixtures with slivers, holes and defects.
TEST(KVXPolyBarCollapseOper, GeometricChecksDecideInFanOrderOnEveryPath) {
  // A closed fan of iRing vertices, its ring going up and down.
  auto crowdedFan = [](int iRing) {
    std::vector<double> ringZ;
    for (int i = 0; i < iRing; ++i) ringZ.push_back(i % 3 == 0 ? 0.6 : (i % 3 == 1 ? -0.2 : 0.05));
    return kvxtest::VertexFan(0.1, ringZ);
  };
  const std::vector<std::function<MeshPtr()>> makers = {
      [] { return kvxtest::Jittered(*kvxtest::Icosphere(2), 0.05, 4); },
      [] { return kvxtest::GridWithHoles(8, 3); },
      [] { return kvxtest::ZeroAreaSliver(); },
      [] { return kvxtest::WithIndexGaps(*kvxtest::Torus(8, 6)); },
      // Crowded centres: both fans' new triangles, around the limit of those
      // the concrete mesh's checks gather at once, and past it.
      [crowdedFan] { return crowdedFan(30); },
      [crowdedFan] { return crowdedFan(33); },
      [crowdedFan] { return crowdedFan(41); },
  };
  int refusals = 0, accepts = 0;
  for (std::size_t m = 0; m < makers.size(); ++m) {
    SCOPED_TRACE(m);
    MeshPtr concrete = makers[m]();
    kvxtest::ForwardingMesh forwarding(makers[m]());
    for (int checks = 0; checks < 4; ++checks) {
      RecordingOper direct(concrete.get()), asked(&forwarding);
      for (RecordingOper* op : {&direct, &asked}) {
        op->SetCheckNormals(checks & 1);
        op->SetCheckSizes(checks & 2 ? 1 : 0);
      }
      for (int t = 1; t <= concrete->GetMaxTriangleIndex(); ++t) {
        int c[3];
        if (concrete->GetTriangle(t, c) < 0) continue;
        for (int k = 0; k < 3; ++k) {
          const int kept = c[k], removed = c[(k + 1) % 3];
          const KVXMathPoint a = Position(*concrete, kept), b = Position(*concrete, removed);
          for (const KVXMathPoint& target : {b, a + 0.5 * (b - a)}) {
            direct.SetBarToCollapse(kept, removed, target);
            asked.SetBarToCollapse(kept, removed, target);
            const unsigned char answer = direct.CheckBeforeRun();
            ASSERT_EQ(asked.CheckBeforeRun(), answer) << "bar " << kept << " " << removed;
            ASSERT_EQ(asked.calls, direct.calls) << "bar " << kept << " " << removed;
            (answer ? accepts : refusals) += 1;
          }
        }
      }
    }
  }
  EXPECT_GT(accepts, 100);
  EXPECT_GT(refusals, 100);
}
