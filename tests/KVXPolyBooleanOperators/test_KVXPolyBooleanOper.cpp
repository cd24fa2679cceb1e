/*
 * Runs the boolean operator on whole meshes and judges it by return code, diagnostic text and the
 * resulting mesh. The usual path is to build the operator on an arithmetic, set the box, set both
 * operands, choose the operation and call Run, which leaves the result in the first mesh. The box
 * has to come first, because the operands are checked against it when they are set. The first
 * tests cover refusals that must leave the meshes unchanged, the later ones volumes, options,
 * failures during the work and the independence from the number of threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "KVXPolyBars.h"
#include "KVXPolyBooleanOper.h"
#include "KVXPolyNormalizeOper.h"
#include "KVXTaskParallel.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// The grid of every test: step 2^-20, coordinates up to 16.
const KVXPolyExactArithmetic& Arithmetic() {
  static const KVXPolyExactArithmetic arithmetic(KVXPolyExactArithmetic::GridMode, -20);
  return arithmetic;
}

const KVXMathBox kBox(KVXMathPoint(-8, -8, -8), KVXMathPoint(8, 8, 8));

// Works on the mesh it is given and hands the same one back, so a call can be wrapped around the
// making of a mesh.
MeshPtr Snapped(MeshPtr iMesh) {
  KVXPolyNormalizeOper(Arithmetic()).Normalize(iMesh.get());
  return iMesh;
}

// What a boolean's result must be: a closed, manifold, consistently oriented
// mesh.
void ExpectSolid(const KVXIPolyMesh& iMesh) {
  EXPECT_EQ(kvxtest::CheckMesh(iMesh), "");
  const kvxtest::MeshStats stats = kvxtest::ComputeStats(iMesh);
  EXPECT_TRUE(stats.IsClosed());
  EXPECT_EQ(stats.nbNonManifoldBars, 0);
  EXPECT_EQ(stats.nbMisorientedBars, 0);
}

// ---- Refusals before any edit ---------------------------------------------------

TEST(KVXPolyBooleanOper, BadBoxesAreRefusedAndLeaveNoBox) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each box spoils one condition: it has no extent, it has a coordinate that is not finite, or it
  // reaches 100 where the grid ends at 16.
  struct Case {
    const char* name;
    KVXMathBox box;
  } cases[] = {
      {"empty", KVXMathBox()},
      {"not a number", KVXMathBox(KVXMathPoint(-1, nan, -1), KVXMathPoint(1, 1, 1))},
      {"infinite", KVXMathBox(KVXMathPoint(-1, -1, -1), KVXMathPoint(1, inf, 1))},
      {"beyond the grid", KVXMathBox(KVXMathPoint(-1, -1, -1), KVXMathPoint(1, 1, 100))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyBooleanOper oper(Arithmetic());
    // A good box is set first so that the refusal can be seen to discard it, rather than to leave
    // it in force.
    ASSERT_EQ(oper.SetBoundingBox(kBox), 0);
    EXPECT_EQ(oper.SetBoundingBox(c.box), KVX_E_FAIL);
    // The earlier box is gone too: no operand fits.
    MeshPtr cube = Snapped(kvxtest::Cube());
    kvxtest::CaptureOutput out;
    EXPECT_EQ(oper.SetFirstOperand(cube.get()), KVX_E_FAIL);
    EXPECT_NE(out.Text().find("no box"), std::string::npos);
    // Identifiers are kept for operands that fail the closure test; a missing box is told only by
    // return code and text.
    EXPECT_EQ(oper.GetErrorID(), 0);
  }
}

TEST(KVXPolyBooleanOper, BadOperandsAreRefusedBeforeAnyEdit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first mesh reaches 9 where the box ends at 8, the second has no triangles, and the third
  // has one coordinate that is not a number.
  struct Case {
    const char* name;
    MeshPtr mesh;
    const char* line;  // expected in the diagnostic line
  } cases[] = {
      {"outside the box", Snapped(kvxtest::Cube({7, 7, 7}, {9, 9, 9})), "not inside the box"},
      {"empty", kvxtest::MakeMesh(std::vector<KVXMathPoint>{}, std::vector<std::array<int, 3>>{}), "empty"},
      {"not a number", kvxtest::WithVertexAt(*Snapped(kvxtest::Cube()), 3, KVXMathPoint(0.5, nan, 0.5)), "not finite"},
  };
  for (const Case& c : cases) {
    for (int index = 0; index < 2; ++index) {
      SCOPED_TRACE(testing::Message() << c.name << ", operand " << index);
      KVXPolyBooleanOper oper(Arithmetic());
      ASSERT_EQ(oper.SetBoundingBox(kBox), 0);
      MeshPtr good = Snapped(kvxtest::Cube({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}));
      // Taken after the mesh was prepared, so a later difference can only come from the operator.
      const std::string before = kvxtest::MeshText(*c.mesh);
      kvxtest::CaptureOutput out;
      const KVXResult set = index == 0 ? oper.SetFirstOperand(c.mesh.get()) : oper.SetSecondOperand(c.mesh.get());
      EXPECT_EQ(set, KVX_E_FAIL);
      EXPECT_NE(out.Text().find(c.line), std::string::npos) << out.Text();
      // The other operand is a good one and an operation is chosen, so that the refused mesh is
      // the only reason left for Run to fail.
      if (index == 0)
        oper.SetSecondOperand(good.get());
      else
        oper.SetFirstOperand(good.get());
      oper.SetBooleanOperation(1);
      // A refused operand does not count as set, so Run has to stop as well.
      EXPECT_EQ(oper.Run(), KVX_E_FAIL);
      EXPECT_EQ(kvxtest::MeshText(*c.mesh), before);
      EXPECT_EQ(oper.GetErrorID(), 0);
      EXPECT_EQ(oper.GetError(), nullptr);
    }
  }
  // A null mesh, and one mesh as both operands.
  KVXPolyBooleanOper oper(Arithmetic());
  ASSERT_EQ(oper.SetBoundingBox(kBox), 0);
  EXPECT_EQ(oper.SetFirstOperand(nullptr), KVX_E_FAIL);
  MeshPtr cube = Snapped(kvxtest::Cube());
  const std::string before = kvxtest::MeshText(*cube);
  ASSERT_EQ(oper.SetFirstOperand(cube.get()), 0);
  // Each setter looks at its own mesh and succeeds; the clash only shows in Run, which has both.
  ASSERT_EQ(oper.SetSecondOperand(cube.get()), 0);
  kvxtest::CaptureOutput out;
  EXPECT_EQ(oper.Run(), KVX_E_FAIL);
  EXPECT_NE(out.Text().find("same mesh"), std::string::npos);
  EXPECT_EQ(kvxtest::MeshText(*cube), before);
}

TEST(KVXPolyBooleanOper, WithoutABoxNoBooleanRuns) {
  KVXPolyBooleanOper oper(Arithmetic());
  MeshPtr a = Snapped(kvxtest::Cube()), b = Snapped(kvxtest::Cube({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}));
  kvxtest::CaptureOutput out;
  // Without a box there is nothing an operand could fit into, so both setters refuse, and Run then
  // has no operands.
  EXPECT_EQ(oper.SetFirstOperand(a.get()), KVX_E_FAIL);
  EXPECT_EQ(oper.SetSecondOperand(b.get()), KVX_E_FAIL);
  EXPECT_EQ(oper.Run(), KVX_E_FAIL);
  EXPECT_EQ(oper.GetErrorID(), 0);
  EXPECT_EQ(oper.GetError(), nullptr);
}

TEST(KVXPolyBooleanOper, OperandsOnAnotherArithmeticAreRefused) {
  MeshPtr a = Snapped(kvxtest::Cube()), b = Snapped(kvxtest::Cube({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}));
  // Same mode and same step as the shared arithmetic, but another object: equal settings are not
  // enough for the operands to be accepted.
  const KVXPolyExactArithmetic other(KVXPolyExactArithmetic::GridMode, -20);
  kvxtest::GriddedMeshPositions positionsA(*a, Arithmetic()), positionsB(*b, other);
  KVXPolyBars barsA, barsB;
  KVXPolyGriddedMeshAndBars gA(*a, barsA, positionsA), gB(*b, barsB, positionsB);
  KVXPolyBooleanOper oper(Arithmetic());
  ASSERT_EQ(oper.SetBoundingBox(kBox), 0);
  oper.SetBooleanOperation(1);
  const std::string before = kvxtest::MeshText(*a);
  kvxtest::CaptureOutput out;
  // Gridded operands are passed straight to Run, so their arithmetic is checked there instead of
  // in the setters.
  EXPECT_EQ(oper.Run(gA, gB, nullptr), KVX_E_FAIL);
  EXPECT_NE(out.Text().find("arithmetic"), std::string::npos);
  EXPECT_EQ(kvxtest::MeshText(*a), before);
}

TEST(KVXPolyBooleanOper, OpenOperandsAreRefusedWithTheirIdentifiersWhenChecked) {
  // The identifier tells which side is open: 4 for the first operand, 5 for the second, 6 for
  // both, 0 for neither.
  struct Case {
    bool open0, open1;
    int id;
  } cases[] = {{true, false, 4}, {false, true, 5}, {true, true, 6}, {false, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.open0 << c.open1);
    KVXPolyBooleanOper oper(Arithmetic());
    ASSERT_EQ(oper.SetBoundingBox(kBox), 0);
    // Has to be switched on before the operands are set, because the setters run the closure test.
    oper.SetCheckOperands(1);
    MeshPtr closed0 = Snapped(kvxtest::Icosphere(1)), closed1 = Snapped(kvxtest::Cube());
    // One open mesh is a sphere with a hole, the other a flat grid, which has a border all round.
    MeshPtr open0 = Snapped(kvxtest::SphereWithHoles(1, 1)), open1 = Snapped(kvxtest::Grid(2));
    kvxtest::CaptureOutput out;
    EXPECT_EQ(oper.SetFirstOperand(c.open0 ? open0.get() : closed0.get()), c.open0 ? KVX_E_FAIL : 0);
    EXPECT_EQ(oper.SetSecondOperand(c.open1 ? open1.get() : closed1.get()), c.open1 ? KVX_E_FAIL : 0);
    EXPECT_EQ(oper.GetErrorID(), c.id);
    EXPECT_NE(out.Text().find("Checking Operand 1\nChecking mesh (closure test)...\n"), std::string::npos);
    if (c.open1) {
      EXPECT_NE(out.Text().find(" bars fail the closure test! **\n"), std::string::npos);
    }
    if (!c.open0) {
      EXPECT_NE(out.Text().find("Operand is watertight. \n"), std::string::npos);
    }
    // Without an identifier there is no error object to look at.
    if (c.id == 0) continue;
    KVXPolyBooleanError* error = oper.GetError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetID(), c.id);
    // GetError hands out a counted reference that the caller has to release. The 1 left over
    // belongs to another holder, so the object outlives this call.
    EXPECT_EQ(error->Release(), 1u);
    // Setting the operand again clears its identifier.
    if (c.open0) {
      EXPECT_EQ(oper.SetFirstOperand(closed0.get()), 0);
    }
    if (c.open1) {
      EXPECT_EQ(oper.SetSecondOperand(closed1.get()), 0);
    }
    // With both operands open the identifier goes from 6 back to 0 only after each of them has
    // been replaced.
    EXPECT_EQ(oper.GetErrorID(), 0);
  }
}

// A capture observer that writes what it is told into the test's log.
class CaptureLog : public KVXPolyBooleanOperObserver {
 public:
  // Keeps a reference to the log, so the log has to outlive the observer; the tests declare it
  // before the operator.
  explicit CaptureLog(std::vector<std::string>& oLog) : _log(oLog) {}
  long ReactToSetBoundingBox(const KVXMathBox&) override { return Log("box"); }
  // std::to_string turns the unsigned char into a number, so the log shows the digit 1 and not a
  // control character.
  long ReactToSetCheckOperands(unsigned char iCheck) override { return Log("check " + std::to_string(iCheck)); }
  long ReactToSetOperand(int iIndex, KVXIPolyMesh*, KVXPolyGriddedMeshAndBars* iGridded) override {
    return Log("operand " + std::to_string(iIndex) + (iGridded ? " gridded" : ""));
  }
  // The line holds the operation and then four flags without spaces, in the order of the
  // parameters. A plain union gives "start 1 1000".
  long ReactToRunStart(const KVXPolyExactArithmetic*, int iOperation, unsigned char iShells, unsigned char iAccept,
                       unsigned char iDoNotAdd, unsigned char iKeep) override {
    return Log("start " + std::to_string(iOperation) + " " + std::to_string(iShells) + std::to_string(iAccept) +
               std::to_string(iDoNotAdd) + std::to_string(iKeep));
  }
  // Separates a run that delivered a mesh from one that failed, which passes null.
  long ReactToRunEnd(KVXIPolyMesh* iResult) override { return Log(iResult ? "end result" : "end null"); }

 private:
  long Log(const std::string& iLine) {
    _log.push_back(iLine);
    return 0;
  }
  std::vector<std::string>& _log;
};

// A mesh that does not answer as a triangle mesh: the shell search refuses it.
class NotAMesh : public kvxtest::ForwardingMesh {
 public:
  using ForwardingMesh::ForwardingMesh;
  const KVXIPolyMesh* CastToPolyMesh() const override { return nullptr; }
};

TEST(KVXPolyBooleanOper, AFailedShellSearchOfTheSecondOperandFailsTheBoolean) {
  std::vector<std::string> log;
  MeshPtr a = Snapped(kvxtest::Cube());
  NotAMesh b(Snapped(kvxtest::Cube({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5})));
  const std::string beforeA = kvxtest::MeshText(*a), beforeB = kvxtest::MeshText(b);
  KVXPolyBooleanOper oper(Arithmetic());
  oper.SetCaptureObserver(new CaptureLog(log));
  ASSERT_EQ(oper.SetBoundingBox(kBox), 0);
  ASSERT_EQ(oper.SetFirstOperand(a.get()), 0);
  // The setter accepts this mesh; the missing cast only shows when Run searches it for shells.
  ASSERT_EQ(oper.SetSecondOperand(&b), 0);
  oper.SetBooleanOperation(1);
  // The code of the failed search comes through, not the KVX_E_FAIL of the refusals above.
  EXPECT_EQ(oper.Run(), KVX_E_INVALIDARG);
  EXPECT_EQ(kvxtest::MeshText(*a), beforeA);
  EXPECT_EQ(kvxtest::MeshText(b), beforeB);
  // The start is logged before the failure and the end still follows with null, so an observer
  // sees both ends of a failed run.
  EXPECT_EQ(log, (std::vector<std::string>{"box", "operand 0", "operand 1", "start 1 1000", "end null"}));
}

TEST(KVXPolyBooleanOper, TheCaptureObserverIsToldWhatTheOperatorIsGiven) {
  std::vector<std::string> log;
  {
    KVXPolyBooleanOper oper(Arithmetic());
    oper.SetCaptureObserver(new CaptureLog(log));
    ASSERT_NE(oper.GetCaptureObserver(), nullptr);
    oper.SetCheckOperands(1);
    ASSERT_EQ(oper.SetBoundingBox(kBox), 0);
    // The four settings from here on write no line when they are set. They show up together in the
    // start line.
    oper.SetContactOnly(1);
    oper.SetKeepPartition(1);
    oper.DoNotAddSecondOperand(1);
    oper.DoAcceptSelfIntersectingOperands(1);
    oper.SetBooleanOperation(7);  // stored as 0
    EXPECT_EQ(oper.GetBooleanOperation(), 0);
    // The cubes are well apart, so the run succeeds with nothing to cut.
    MeshPtr a = Snapped(kvxtest::Cube({3, 3, 3}, {4, 4, 4})), b = Snapped(kvxtest::Cube());
    kvxtest::CaptureOutput out;
    ASSERT_EQ(oper.SetFirstOperand(a.get()), 0);
    ASSERT_EQ(oper.SetSecondOperand(b.get()), 0);
    EXPECT_EQ(oper.Run(), 0);
  }
  // Contact-only turns the shells flag off, hence 0 in first place where a default run has 1, and
  // the other three settings give 111. The operator is gone by now, so its destruction has added
  // no line either.
  EXPECT_EQ(log, (std::vector<std::string>{"check 1", "box", "operand 0", "operand 1", "start 0 0111", "end result"}));
}

}  // namespace

// ---- Whole booleans -------------------------------------------------------------

namespace {

// Moves the centre of the unit cube to the origin, turns twice by the same angle and moves back.
// After the two turns no face of the cube is parallel to a face of the unturned one, so the pair
// has no coplanar faces. A rotation keeps the volume, so the sums can still be checked.
KVXMathPoint RotatedXYZ(const KVXMathPoint& iP, double iAngle) {
  const double c = std::cos(iAngle), s = std::sin(iAngle);
  // About x, then about z, through (0.5, 0.5, 0.5).
  const double x = iP.GetX() - 0.5, y = iP.GetY() - 0.5, z = iP.GetZ() - 0.5;
  const double y1 = c * y - s * z, z1 = s * y + c * z;
  const double x2 = c * x - s * y1, y2 = s * x + c * y1;
  return KVXMathPoint(x2 + 0.5, y2 + 0.5, z1 + 0.5);
}

// Holds functions rather than meshes, because a boolean edits its operands and each run needs new
// ones. The lambdas capture nothing and so convert to plain function pointers.
struct PairCase {
  const char* name;
  MeshPtr (*first)();
  MeshPtr (*second)();
  double intersection;  // exact volume of the intersection; negative when not known
};

const PairCase kPairs[] = {
    {"cubes offset", [] { return kvxtest::Cube(); },
     [] {
       // The overlap runs from (0.5, 0.25, 0.125) to (1, 1, 1), with sides 0.5, 0.75 and 0.875, so
       // its volume is 0.328125.
       return kvxtest::Cube({0.5, 0.25, 0.125}, {1.5, 1.25, 1.125});
     },
     0.5 * 0.75 * 0.875},
    {"cube and rotated cube", [] { return kvxtest::Cube(); },
     [] { return kvxtest::Transformed(*kvxtest::Cube(), [](const KVXMathPoint& p) { return RotatedXYZ(p, 0.4); }); },
     -1},
    {"spheres offset", [] { return kvxtest::Icosphere(2, 1.0); },
     [] {
       return kvxtest::Icosphere(2, 0.8, {0.7, 0.3, 0.2});
     },
     -1},
    {"tori linked without contact", [] { return kvxtest::Torus(24, 12, 1.0, 0.3); },
     [] {
       // A quarter turn about the x axis and a shift by 1. The surfaces do not meet, so there is
       // no curve to cut along and whole shells have to be kept or dropped.
       return kvxtest::Transformed(*kvxtest::Torus(24, 12, 1.0, 0.3), [](const KVXMathPoint& p) {
         return KVXMathPoint(p.GetX() + 1.0, -p.GetZ(), p.GetY());
       });
     },
     0.0},
    {"tori offset and tilted", [] { return kvxtest::Torus(24, 12, 1.0, 0.3); },
     [] {
       return kvxtest::Transformed(*kvxtest::Torus(24, 12, 1.0, 0.3), [](const KVXMathPoint& p) {
         // Tilted by 0.3 about the x axis and shifted, so the tubes really cross each other.
         const double c = std::cos(0.3), s = std::sin(0.3);
         return KVXMathPoint(p.GetX() + 0.4, c * p.GetY() - s * p.GetZ() + 0.1, s * p.GetY() + c * p.GetZ());
       });
     },
     -1},
    {"coplanar faces", [] { return kvxtest::Cube(); },
     [] {
       // The bottoms lie in the plane z = 0 and the tops in z = 1, so these faces overlap instead
       // of crossing. The common part is 0.5 by 0.5 by 1.
       return kvxtest::Cube({0.5, 0.5, 0}, {1.5, 1.5, 1});
     },
     0.25},
    {"shared vertex", [] { return kvxtest::Cube(); },
     [] {
       // The cubes meet only at (1, 1, 1), so the intersection has no volume.
       return kvxtest::Cube({1, 1, 1}, {2, 2, 2});
     },
     0.0},
};

// The boolean of fresh snapped copies; the result is the first mesh.
MeshPtr Boolean(const PairCase& iPair, int iOperation, KVXResult& oCode) {
  MeshPtr a = Snapped(iPair.first()), b = Snapped(iPair.second());
  KVXPolyBooleanOper oper(Arithmetic());
  EXPECT_EQ(oper.SetBoundingBox(kBox), 0);
  EXPECT_EQ(oper.SetFirstOperand(a.get()), 0);
  EXPECT_EQ(oper.SetSecondOperand(b.get()), 0);
  oper.SetBooleanOperation(iOperation);
  oCode = oper.Run();
  return a;
}

}  // namespace

// Volumes are measured on snapped operands, since those are what the boolean works on. The three
// operations are then checked against each other, which also covers pairs whose exact overlap is
// not known.
TEST(KVXPolyBooleanOper, ResultsAreSolidsWhoseVolumesAddUp) {
  for (const PairCase& pair : kPairs) {
    SCOPED_TRACE(pair.name);
    const double volumeA = kvxtest::SignedVolume(*Snapped(pair.first()));
    const double volumeB = kvxtest::SignedVolume(*Snapped(pair.second()));
    // Indexed by the operation: 1 union, 2 intersection, 3 difference. Entry 0 stays unused.
    double volumes[4] = {0, 0, 0, 0};
    for (int operation = 1; operation <= 3; ++operation) {
      SCOPED_TRACE(operation);
      kvxtest::CaptureOutput out;
      KVXResult rc = 0;
      MeshPtr result = Boolean(pair, operation, rc);
      ASSERT_GE(rc, 0) << out.Text();
      ExpectSolid(*result);
      volumes[operation] = kvxtest::SignedVolume(*result);
    }
    // Snapping the intersection points moves the curves by a grid step.
    const double tolerance = 1e-4;
    // What both operands cover is counted twice in the sum of their volumes. For the offset cubes
    // the union is 1.671875 and the intersection 0.328125, together 2, and the difference is
    // 0.671875.
    EXPECT_NEAR(volumes[1] + volumes[2], volumeA + volumeB, tolerance);
    EXPECT_NEAR(volumes[3], volumeA - volumes[2], tolerance);
    if (pair.intersection >= 0) {
      EXPECT_NEAR(volumes[2], pair.intersection, tolerance);
    } else {
      // The sums would also hold for an overlap of nothing paired with an uncut union. These
      // bounds demand a real partial overlap, neither empty nor a whole operand.
      EXPECT_GT(volumes[2], 0.05);
      EXPECT_LT(volumes[2], std::min(volumeA, volumeB) - 0.05);
    }
  }
}

// A sphere against a copy turned about its own centre: the two surfaces
// cross everywhere at a grazing angle. On a grid whose step is a sizeable
// part of the triangles' size the constructed points cannot all be placed
// consistently; the boolean must then say so rather than crash or return a
// broken solid, and the first operand stays a closed mesh.
TEST(KVXPolyBooleanOper, OnAGridTooCoarseForTheOperandsTheBooleanFailsAndSaysWhy) {
  // A finer sphere has smaller triangles, so the grid step weighs more. The steps are 2^-6 =
  // 0.015625 and 2^-8 = 0.00390625. Each case is tied to the message of the stage that gives up.
  struct Case {
    int level;
    int gridExponent;
    const char* line;  // the diagnostic line of the failure
  } cases[] = {
      {3, -6, "** Cannot reconcile points. **"},
      {4, -8, "** Cannot reconcile points. **"},
      {5, -6, "** Update of triangle points failed: Mesh 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << ", grid 2^" << c.gridExponent);
    // The operator, the snapping of both meshes and the run all use this one arithmetic.
    const KVXPolyExactArithmetic coarse(KVXPolyExactArithmetic::GridMode, c.gridExponent);
    auto turned = [](const KVXMathPoint& p) {
      // By 0.35 about the axis (1, 1, 1) through the origin.
      const double k = 1.0 / std::sqrt(3.0), cs = std::cos(0.35), sn = std::sin(0.35);
      // The part of the point along the axis, already scaled by 1 - cos; the sums below add the
      // cosine part and the cross product with the axis, which together give the rotation.
      const double dot = k * (p.GetX() + p.GetY() + p.GetZ()) * (1 - cs);
      return KVXMathPoint(p.GetX() * cs + k * (p.GetZ() - p.GetY()) * sn + k * dot,
                          p.GetY() * cs + k * (p.GetX() - p.GetZ()) * sn + k * dot,
                          p.GetZ() * cs + k * (p.GetY() - p.GetX()) * sn + k * dot);
    };
    for (int operation = 1; operation <= 3; ++operation) {
      SCOPED_TRACE(operation);
      // The copy is turned before either mesh is snapped, so its vertices are rounded on their own
      // and the operands do not match vertex for vertex.
      MeshPtr a = kvxtest::Icosphere(c.level), b = kvxtest::Transformed(*a, turned);
      KVXPolyNormalizeOper(coarse).Normalize(a.get());
      KVXPolyNormalizeOper(coarse).Normalize(b.get());
      KVXPolyBooleanOper oper(coarse);
      ASSERT_EQ(oper.SetBoundingBox(kBox), 0);
      ASSERT_EQ(oper.SetFirstOperand(a.get()), 0);
      ASSERT_EQ(oper.SetSecondOperand(b.get()), 0);
      oper.SetBooleanOperation(operation);
      kvxtest::CaptureOutput out;
      EXPECT_EQ(oper.Run(), KVX_E_FAIL);
      EXPECT_NE(out.Text().find(c.line), std::string::npos) << out.Text();
      // Some edits may have been made by now, so the mesh is not compared with its earlier text.
      // It must still be closed, manifold and consistently oriented.
      ExpectSolid(*a);
    }
  }
}

// No operation is set, so the default of 0 applies: both surfaces are split along the intersection
// curve and no part is dropped.
TEST(KVXPolyBooleanOper, OperationNoneRetriangulatesButKeepsEverything) {
  MeshPtr a = Snapped(kvxtest::Cube()), b = Snapped(kvxtest::Cube({0.5, 0.25, 0.125}, {1.5, 1.25, 1.125}));
  KVXPolyBooleanOper oper(Arithmetic());
  ASSERT_EQ(oper.SetBoundingBox(kBox), 0);
  ASSERT_EQ(oper.SetFirstOperand(a.get()), 0);
  ASSERT_EQ(oper.SetSecondOperand(b.get()), 0);
  kvxtest::CaptureOutput out;
  ASSERT_EQ(oper.Run(), 0);
  // A cube starts with 12 triangles, so a higher count shows that the curve was worked into the
  // faces.
  EXPECT_GT(a->GetNbTriangles(), 12);
  EXPECT_GT(b->GetNbTriangles(), 12);
  ExpectSolid(*a);
  ExpectSolid(*b);
  // The corner coordinates are multiples of 1/8 and lie exactly on the grid, so the tolerance only
  // has to cover rounding in the sum.
  EXPECT_NEAR(kvxtest::SignedVolume(*a), 1.0, 1e-12);
  EXPECT_NEAR(kvxtest::SignedVolume(*b), 1.0, 1e-12);
}

TEST(KVXPolyBooleanOper, ContactOnlyLeavesUntouchedShellsAlone) {
  // Operand 0: a cube crossed by operand 1's first cube, and a cube around
  // operand 1's small second cube, which no curve touches.
  struct Case {
    // The crossed cubes share a corner of 0.5 cubed, 0.125, in both cases. Without contact-only,
    // the cube from 3 to 4 is replaced by the small cube inside it, again 0.125; with it, that
    // cube stays whole with volume 1. The number of components is 2 either way, so the volume has
    // to tell the cases apart.
    bool contactOnly;
    double volume;
    int components;
  } cases[] = {{false, 0.125 + 0.125, 2}, {true, 0.125 + 1.0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contactOnly);
    MeshPtr a = Snapped(kvxtest::Combined(*kvxtest::Cube(), *kvxtest::Cube({3, 3, 3}, {4, 4, 4})));
    MeshPtr b = Snapped(kvxtest::Combined(*kvxtest::Cube({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}),
                                          *kvxtest::Cube({3.25, 3.25, 3.25}, {3.75, 3.75, 3.75})));
    KVXPolyBooleanOper oper(Arithmetic());
    ASSERT_EQ(oper.SetBoundingBox(kBox), 0);
    ASSERT_EQ(oper.SetFirstOperand(a.get()), 0);
    ASSERT_EQ(oper.SetSecondOperand(b.get()), 0);
    oper.SetBooleanOperation(KVXPolyBooleanOper::Intersection);
    oper.SetContactOnly(c.contactOnly);
    kvxtest::CaptureOutput out;
    ASSERT_EQ(oper.Run(), 0);
    ExpectSolid(*a);
    EXPECT_NEAR(kvxtest::SignedVolume(*a), c.volume, 1e-12);
    EXPECT_EQ(kvxtest::ComputeStats(*a).nbComponents, c.components);
  }
}

TEST(KVXPolyBooleanOper, WithoutAddingTheSecondOperandOnlyTheFirstIsCut) {
  MeshPtr a = Snapped(kvxtest::Cube()), b = Snapped(kvxtest::Cube({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}));
  // Kept to show that the second mesh serves only for cutting and is not split itself.
  const std::string before = kvxtest::MeshText(*b);
  KVXPolyBooleanOper oper(Arithmetic());
  ASSERT_EQ(oper.SetBoundingBox(kBox), 0);
  ASSERT_EQ(oper.SetFirstOperand(a.get()), 0);
  ASSERT_EQ(oper.SetSecondOperand(b.get()), 0);
  oper.SetBooleanOperation(KVXPolyBooleanOper::Union);
  oper.DoNotAddSecondOperand(1);
  kvxtest::CaptureOutput out;
  ASSERT_EQ(oper.Run(), 0);
  EXPECT_EQ(kvxtest::MeshText(*b), before);
  // The first cube without its corner inside the second: open along the
  // intersection curve, nothing beyond the first cube.
  EXPECT_EQ(kvxtest::CheckMesh(*a), "");
  EXPECT_FALSE(kvxtest::ComputeStats(*a).IsClosed());
  for (int t = 1; t <= a->GetMaxTriangleIndex(); ++t) {
    KVXMathPoint p[3];
    // Indices may have gaps where triangles were removed, so the loop runs to the highest index
    // and skips the unused ones.
    if (!a->IsTriangle(t) || a->GetTrianglePositions(t, p) < 0) continue;
    const KVXMathPoint centre((p[0].GetX() + p[1].GetX() + p[2].GetX()) / 3,
                              (p[0].GetY() + p[1].GetY() + p[2].GetY()) / 3,
                              (p[0].GetZ() + p[1].GetZ() + p[2].GetZ()) / 3);
    // Checks the centre and not the corners, because triangles next to the cut have corners lying
    // on it.
    EXPECT_FALSE(centre.GetX() > 0.5 && centre.GetY() > 0.5 && centre.GetZ() > 0.5) << t;
  }
}

TEST(KVXPolyBooleanOper, AKeptPartitionServesANewSecondOperandWithoutStaleMarks) {
  // A first boolean of operation none leaves its curves' triangles marked;
  // the union that follows swallows those curves whole, and its flood fill
  // must cross them.
  MeshPtr a = Snapped(kvxtest::Cube());
  MeshPtr corner = Snapped(kvxtest::Cube({0.625, 0.5, 0.75}, {1.5, 1.5, 1.5}));
  MeshPtr large = Snapped(kvxtest::Cube({0.25, 0.25, 0.25}, {2, 2, 2}));
  MeshPtr below = Snapped(kvxtest::Cube({-0.5, -0.5, 0.25}, {0.125, 0.125, 0.75}));
  KVXPolyBooleanOper oper(Arithmetic());
  ASSERT_EQ(oper.SetBoundingBox(kBox), 0);
  // Has to be on before the first run, since the later runs rely on the partition made there.
  oper.SetKeepPartition(1);
  ASSERT_EQ(oper.SetFirstOperand(a.get()), 0);
  ASSERT_EQ(oper.SetSecondOperand(corner.get()), 0);
  kvxtest::CaptureOutput out;
  ASSERT_EQ(oper.Run(), 0);

  oper.SetBooleanOperation(KVXPolyBooleanOper::Union);
  // Only the second operand is replaced. The first stays set and holds the result of the run
  // before, so the volumes build up.
  ASSERT_EQ(oper.SetSecondOperand(large.get()), 0);
  ASSERT_EQ(oper.Run(), 0);
  ExpectSolid(*a);
  // The large cube has side 1.75 and shares a corner of side 0.75 with the unit cube: 1 + 5.359375
  // - 0.421875 = 5.9375.
  const double united = 1.0 + 1.75 * 1.75 * 1.75 - 0.75 * 0.75 * 0.75;
  EXPECT_NEAR(kvxtest::SignedVolume(*a), united, 1e-12);

  // Once more elsewhere, on the partition kept since the first boolean.
  ASSERT_EQ(oper.SetSecondOperand(below.get()), 0);
  ASSERT_EQ(oper.Run(), 0);
  ExpectSolid(*a);
  // The third cube adds 0.625 * 0.625 * 0.5 less the 0.125 * 0.125 * 0.5 already inside the unit
  // cube. It ends at 0.125 in x and y, short of the large cube's 0.25. The total is 6.125.
  EXPECT_NEAR(kvxtest::SignedVolume(*a), united + 0.625 * 0.625 * 0.5 - 0.125 * 0.125 * 0.5, 1e-12);
}

// Counts what a boolean on gridded operands tells its observer.
class BooleanRecorder : public KVXPolyBooleanObserver {
 public:
  // The comma operator counts first and then returns 0, the value for going on without complaint.
  long PrepareToRefineOperand(const KVXIPolyMesh&) override { return ++refined, 0; }
  long ReactToCopyTriangle(int, const KVXIPolyMesh&, int, const KVXIPolyMesh&) override { return ++triangles, 0; }
  long ReactToCopyVertex(int, const KVXIPolyMesh&, int, const KVXIPolyMesh&) override { return ++vertices, 0; }
  // Counts a call only when the bar exists in iBars and the triangle index is positive, so the
  // total can be compared with the number of stored bars.
  long ReactToDefineIntersectionBar(KVXPolyBars& iBars, int iBar, int iTriangle) override {
    if (iBars.IsBar(iBar) && iTriangle > 0) ++bars;
    return 0;
  }
  int refined = 0, triangles = 0, vertices = 0, bars = 0;
};

TEST(KVXPolyBooleanOper, GriddedOperandsTellTheObserverAndKeepTheIntersectionBars) {
  // The cubes are not snapped here, because gridded operands bring their own positions on the
  // grid.
  MeshPtr a = kvxtest::Cube(), b = kvxtest::Cube({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5});
  kvxtest::GriddedMeshPositions positionsA(*a, Arithmetic()), positionsB(*b, Arithmetic());
  KVXPolyBars barsA, barsB;
  KVXPolyGriddedMeshAndBars gA(*a, barsA, positionsA), gB(*b, barsB, positionsB);
  KVXPolyBooleanOper oper(Arithmetic());
  ASSERT_EQ(oper.SetBoundingBox(kBox), 0);
  oper.SetBooleanOperation(KVXPolyBooleanOper::Difference);
  BooleanRecorder recorder;
  kvxtest::CaptureOutput out;
  ASSERT_EQ(oper.Run(gA, gB, &recorder), 0);
  ExpectSolid(*a);
  // One call for each operand.
  EXPECT_EQ(recorder.refined, 2);
  EXPECT_GT(recorder.triangles, 0);
  EXPECT_GT(recorder.vertices, 0);
  // Six segments around the cut corner, each a bar of the first operand.
  EXPECT_EQ(recorder.bars, barsA.GetNbBars());
  EXPECT_GE(barsA.GetNbBars(), 6);
  // Volume at the gridded positions: the unit cube less its corner.
  EXPECT_NEAR(kvxtest::SignedVolume(*a, positionsA), 1.0 - 0.125, 1e-12);
}

TEST(KVXPolyBooleanOper, ABarOfThreeTrianglesFailsTheSearchBeforeAnyEdit) {
  // A fin on the cube's vertical edge x = y = 1, crossed by the second cube.
  MeshPtr a = Snapped(kvxtest::Cube());
  int top = 0, bottom = 0;
  for (int v = 1; v <= a->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    a->GetVertexPosition(v, p);
    // Exact comparison is fine on snapped coordinates. Only the edge's two ends have x and y both
    // equal to 1, and z tells bottom from top.
    if (p.GetX() == 1 && p.GetY() == 1) (p.GetZ() == 0 ? bottom : top) = v;
  }
  ASSERT_TRUE(a->IsBar(bottom, top));
  int tip = 0, fin = 0;
  ASSERT_GE(a->AddVertex(KVXMathPoint(1.5, 1.75, 0.5), tip), 0);
  ASSERT_GE(a->AddTriangle(bottom, top, tip, fin), 0);
  // The edge belonged to two triangles and the fin adds a third. The closure check is not switched
  // on, so the setters below accept the mesh and Run has to find the trouble.
  ASSERT_EQ(a->GetNbTrianglesAroundBar(bottom, top), 3);
  // Spans z from 0.25 to 0.75 around that edge, so the cut has to pass through the bar of three
  // triangles.
  MeshPtr b = Snapped(kvxtest::Cube({0.5, 0.5, 0.25}, {1.5, 1.5, 0.75}));
  const std::string beforeA = kvxtest::MeshText(*a), beforeB = kvxtest::MeshText(*b);
  KVXPolyBooleanOper oper(Arithmetic());
  ASSERT_EQ(oper.SetBoundingBox(kBox), 0);
  ASSERT_EQ(oper.SetFirstOperand(a.get()), 0);
  ASSERT_EQ(oper.SetSecondOperand(b.get()), 0);
  oper.SetBooleanOperation(KVXPolyBooleanOper::Union);
  kvxtest::CaptureOutput out;
  EXPECT_EQ(oper.Run(), KVX_E_FAIL);
  EXPECT_EQ(kvxtest::MeshText(*a), beforeA);
  EXPECT_EQ(kvxtest::MeshText(*b), beforeB);
}

TEST(KVXPolyBooleanOperParallel, ResultsDoNotDependOnTheWorkerCount) {
  // Two shells on each side, so that both shell searches have work.
  auto run = [](int iThreads) {
    // Holds until the lambda returns, so the whole boolean runs under the limit and the next run
    // sets its own.
    KVXTaskParallel::ScopedConcurrency limit(iThreads);
    MeshPtr a = Snapped(kvxtest::Combined(*kvxtest::Icosphere(2, 1.0), *kvxtest::Cube({3, 3, 3}, {4, 4, 4})));
    MeshPtr b = Snapped(
        kvxtest::Combined(*kvxtest::Icosphere(2, 0.8, {0.7, 0.3, 0.2}), *kvxtest::Cube({3.25, 3.25, 3.25}, {5, 5, 5})));
    KVXPolyBooleanOper oper(Arithmetic());
    EXPECT_EQ(oper.SetBoundingBox(kBox), 0);
    EXPECT_EQ(oper.SetFirstOperand(a.get()), 0);
    EXPECT_EQ(oper.SetSecondOperand(b.get()), 0);
    oper.SetBooleanOperation(KVXPolyBooleanOper::Union);
    kvxtest::CaptureOutput out;
    EXPECT_EQ(oper.Run(), 0);
    // Compares the mesh as text and not by volume, so even a different numbering of equal
    // triangles would count as a difference.
    return kvxtest::MeshText(*a);
  };
  const std::string serial = run(1);
  for (int threads : {2, 4}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(run(threads), serial);
  }
}

// Gridded positions that refuse every read once switched off.
class SwitchablePositions : public kvxtest::GriddedMeshPositions {
 public:
  using GriddedMeshPositions::Get;
  using GriddedMeshPositions::GriddedMeshPositions;
  // Overriding one Get would hide the other overloads of the base class; the using declaration
  // above keeps them callable.
  KVXResult Get(int iVertex, double& oX, double& oY, double& oZ) const override {
    return off ? KVX_E_FAIL : GriddedMeshPositions::Get(iVertex, oX, oY, oZ);
  }
  bool off = false;
};

// A mesh that switches the positions off at its second listing of all its
// triangles: the kept partition lists them when it lets the second operand go,
// right after the segment search and before the intersection points are built.
class ListingSwitch : public kvxtest::ForwardingMesh {
 public:
  // Takes the pointer by reference because the positions need the mesh and so are made after it.
  // The pointer is null at this time and is filled in later.
  ListingSwitch(MeshPtr iMesh, SwitchablePositions*& iPositions)
      : ForwardingMesh(std::move(iMesh)), _positions(iPositions) {}
  KVXResult GetTriangles(KVXRawCollint& oTriangles) const override {
    // The count goes up for each listing, also while the pointer is still null. One more or one
    // fewer listing in the code under test shifts the moment at which the positions are switched
    // off.
    if (++_listings == 2 && _positions) _positions->off = true;
    return ForwardingMesh::GetTriangles(oTriangles);
  }

 private:
  SwitchablePositions*& _positions;
  // Mutable because the listing is a const method.
  mutable int _listings = 0;
};

TEST(KVXPolyBooleanOper, FailedIntersectionPointsFailTheBooleanBeforeAnyEdit) {
  MeshPtr a = kvxtest::Cube();
  SwitchablePositions* switched = nullptr;
  ListingSwitch b(kvxtest::Cube({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}), switched);
  kvxtest::GriddedMeshPositions positionsA(*a, Arithmetic());
  SwitchablePositions positionsB(b, Arithmetic());
  // From here on the mesh can reach the positions; it sees the new value through its reference.
  switched = &positionsB;
  KVXPolyBars barsA, barsB;
  KVXPolyGriddedMeshAndBars gA(*a, barsA, positionsA), gB(b, barsB, positionsB);
  const std::string beforeA = kvxtest::MeshText(*a), beforeB = kvxtest::MeshText(b);
  KVXPolyBooleanOper oper(Arithmetic());
  ASSERT_EQ(oper.SetBoundingBox(kBox), 0);
  // The listing that throws the switch comes from the kept partition, so the setting is needed to
  // reach the failure.
  oper.SetKeepPartition(1);
  oper.SetBooleanOperation(KVXPolyBooleanOper::Union);
  kvxtest::CaptureOutput out;
  EXPECT_EQ(oper.Run(gA, gB, nullptr), KVX_E_FAIL);
  // Shows that the switch was thrown, so the run did not end before it reached the listing.
  EXPECT_TRUE(positionsB.off);
  EXPECT_EQ(kvxtest::MeshText(*a), beforeA);
  EXPECT_EQ(kvxtest::MeshText(b), beforeB);
}
