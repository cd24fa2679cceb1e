/*
 * Checks KVXPolyConvexHull from input bodies to output mesh: the shape of the hull, the failure
 * paths and the observer hooks. Test bodies are built from meshes and paired with an optional
 * transformation, then RunHull adds them in turn and runs the hull into a mesh supplied by the
 * test. Run appends to that mesh when it succeeds and must leave it as it was when it fails, so
 * some tests start from a tetrahedron instead of an empty mesh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KVXMathBox.h"
#include "KVXMathTransformation.h"
#include "KVXPolyConvexHull.h"
#include "KVXTestBodies.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::BodyPtr;
using kvxtest::MeshPtr;

// One face per pair of triangles (the cube's sides).
BodyPtr CubeBody(const KVXMathPoint& iMin, const KVXMathPoint& iMax) {
  MeshPtr cube = kvxtest::Cube(iMin, iMax);
  std::vector<int> faces(static_cast<std::size_t>(cube->GetMaxTriangleIndex()), 0);
  // Integer division gives slots 0 and 1 face 0, and slots 10 and 11 face 5. It relies on the cube
  // listing the two triangles of a side one after the other.
  for (std::size_t t = 0; t < faces.size(); ++t) faces[t] = static_cast<int>(t / 2);
  return kvxtest::MakeBody(*cube, faces);
}

BodyPtr OneFaceBody(const KVXIPolyMesh& iMesh) {
  return kvxtest::MakeBody(iMesh, std::vector<int>(static_cast<std::size_t>(iMesh.GetMaxTriangleIndex()), 0));
}

MeshPtr EmptyMesh() { return kvxtest::MakeMesh(std::vector<double>{}, std::vector<int>{}); }

// Neither pointer is owned, so the bodies and transformations must outlive the run. A null
// transformation leaves the body where it is.
struct Placed {
  KVXPolyBody* body;
  KVXMathTransformation* transformation;
};

// Returns -1 if no hull could be created and -2 if a body was refused; otherwise the code is that
// of Run, with 0 for success.
long RunHull(const std::vector<Placed>& iBodies, KVXIPolyMesh* ioMesh) {
  std::unique_ptr<KVXPolyConvexHull> hull(KVXPolyConvexHull::New());
  if (!hull) return -1;
  for (const Placed& p : iBodies)
    if (hull->AddPolyBody(p.body, p.transformation) != 0) return -2;
  return hull->Run(ioMesh);
}

class LogObserver : public KVXPolyConvexHullObserver {
 public:
  explicit LogObserver(std::ostringstream& ioLog) : _log(ioLog) {}
  // Logs only whether a transformation was given, as 1 or 0.
  void ReactToAddPolyBody(KVXPolyBody*, KVXMathTransformation* iT) override {
    _log << "add " << (iT != nullptr) << ";";
  }
  void ReactToSetOutputMesh(KVXIPolyMesh*) override { _log << "output;"; }
  void ReactToConstruction() override { _log << "construction;"; }
  void ReactToRunStart(KVXIPolyMesh*&) override { _log << "start;"; }
  void ReactToRunEnd() override { _log << "end;"; }
  void ReactToDestruction() override { _log << "destruction;"; }

 private:
  std::ostringstream& _log;
};

}  // namespace

TEST(KVXPolyConvexHull, HullsOfPlacedBodies) {
  BodyPtr unit = CubeBody({0, 0, 0}, {1, 1, 1});
  BodyPtr far = CubeBody({5, 0, 0}, {6, 1, 1});
  // Corners that single precision cannot hold at that distance.
  const double r0 = 1e6 + 0.3, r1 = 1e6 + 1.3;
  BodyPtr remote = CubeBody({r0, r0, r0}, {r1, r1, r1});
  MeshPtr sphereMesh = kvxtest::Icosphere(3);
  BodyPtr sphere = OneFaceBody(*sphereMesh);
  KVXMathTransformation shift(KVXMathVector(10, -2, 3));
  struct Case {
    const char* name;
    std::vector<Placed> bodies;
    int vertices;
    KVXMathBox box;
    double volume;
    double tolerance;  // on positions
  };
  // The two cubes apart bring 16 corners, but the 8 at x = 1 and x = 5 lie on the long edges of
  // the hull's box and must be dropped. The sphere keeps all its vertices, and its volume is that
  // of the faceted mesh, not of a true ball.
  const std::vector<Case> cases = {
      {"cube body", {{unit.get(), nullptr}}, 8, KVXMathBox({0, 0, 0}, {1, 1, 1}), 1.0, 1e-4},
      {"two bodies apart",
       {{unit.get(), nullptr}, {far.get(), nullptr}},
       8,
       KVXMathBox({0, 0, 0}, {6, 1, 1}),
       6.0,
       1e-3},
      {"moved by a transformation", {{unit.get(), &shift}}, 8, KVXMathBox({10, -2, 3}, {11, -1, 4}), 1.0, 1e-4},
      // Snapped far from the origin in double: no vertex is lost to rounding.
      {"1e6 extents from the origin", {{remote.get(), nullptr}}, 8, KVXMathBox({r0, r0, r0}, {r1, r1, r1}), 1.0, 0.07},
      {"sphere",
       {{sphere.get(), nullptr}},
       sphereMesh->GetNbVertices(),
       KVXMathBox({-1, -1, -1}, {1, 1, 1}),
       kvxtest::SignedVolume(*sphereMesh),
       1e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::CaptureOutput capture;
    MeshPtr out = EmptyMesh();
    KVXIPolyMesh* mesh = out.get();
    ASSERT_EQ(RunHull(c.bodies, mesh), 0);
    EXPECT_EQ(mesh, out.get());
    const kvxtest::MeshStats stats = kvxtest::ComputeStats(*out);
    EXPECT_EQ(stats.nbVertices, c.vertices);
    // A closed triangle mesh without holes has V - E + F = 2 and 3F = 2E, which gives F = 2V - 4:
    // 8 vertices need 12 triangles.
    EXPECT_EQ(stats.nbTriangles, 2 * c.vertices - 4);
    EXPECT_TRUE(stats.IsClosed());
    EXPECT_EQ(stats.nbMisorientedBars, 0);
    EXPECT_EQ(stats.nbComponents, 1);
    // The comparison counts as 0 or 1, so only the remote cube gets the extra 0.5: 0.501 in all,
    // against 0.006 for the volume of 6. As the volume is signed, a hull turned inside out would
    // fail here even with consistent bars.
    EXPECT_NEAR(kvxtest::SignedVolume(*out), c.volume, 1e-3 * c.volume + 0.5 * (c.tolerance > 0.01));
    KVXMathBox box;
    out->GetBoundingBox(box);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(box.GetMin()[k], c.box.GetMin()[k], c.tolerance) << k;
      EXPECT_NEAR(box.GetMax()[k], c.box.GetMax()[k], c.tolerance) << k;
    }
  }
}

TEST(KVXPolyConvexHull, FailuresLeaveTheMeshUnchanged) {
  MeshPtr flatMesh = kvxtest::Grid(4);
  BodyPtr flat = OneFaceBody(*flatMesh);
  BodyPtr unit = CubeBody({0, 0, 0}, {1, 1, 1});
  KVXPolyBody* bare = KVXPolyBody::NewNative();
  KVXPolyFace* face = nullptr;
  ASSERT_EQ(bare->MakeFace(nullptr, face), KVX_S_OK);
  BodyPtr noMesh(bare);
  struct Case {
    const char* name;
    std::vector<Placed> bodies;
  };
  // The flat grid encloses no volume. In the last case the cube alone would have a hull, yet one
  // body without a mesh fails the whole run.
  const std::vector<Case> cases = {
      {"no body", {}},
      {"flat body", {{flat.get(), nullptr}}},
      {"body without a meshed face", {{noMesh.get(), nullptr}}},
      {"a cube and a body without a meshed face", {{unit.get(), nullptr}, {noMesh.get(), nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::CaptureOutput capture;
    MeshPtr out = kvxtest::Tetrahedron();
    const std::string before = kvxtest::MeshText(*out);
    EXPECT_EQ(RunHull(c.bodies, out.get()), static_cast<long>(KVX_E_FAIL));
    EXPECT_EQ(kvxtest::MeshText(*out), before);
  }
  kvxtest::CaptureOutput capture;
  std::unique_ptr<KVXPolyConvexHull> hull(KVXPolyConvexHull::New());
  EXPECT_EQ(hull->AddPolyBody(nullptr, nullptr), static_cast<long>(KVX_E_FAIL));
  // A valid body is added after the refused one, so the failure of Run below comes from the null
  // mesh and not from an empty input.
  EXPECT_EQ(hull->AddPolyBody(unit.get(), nullptr), 0);
  KVXIPolyMesh* none = nullptr;
  EXPECT_EQ(hull->Run(none), static_cast<long>(KVX_E_FAIL));
}

TEST(KVXPolyConvexHull, HullIsAddedToTheMeshAndObserved) {
  kvxtest::CaptureOutput capture;
  BodyPtr unit = CubeBody({0, 0, 0}, {1, 1, 1});
  std::ostringstream log;
  LogObserver observer(log);
  MeshPtr out = kvxtest::Tetrahedron();
  {
    std::unique_ptr<KVXPolyConvexHull> hull(KVXPolyConvexHull::New());
    // Attached after New and detached before the hull is destroyed, so neither construction nor
    // destruction may appear in the log.
    hull->SetObserver(&observer);
    EXPECT_EQ(hull->GetObserver(), &observer);
    KVXMathTransformation identity;
    EXPECT_EQ(hull->AddPolyBody(unit.get(), &identity), 0);
    KVXIPolyMesh* mesh = out.get();
    EXPECT_EQ(hull->Run(mesh), 0);
    hull->SetObserver(nullptr);  // the hooks may delete an observer they own
    log << "|";
    hull->SetObserver(&observer);
    hull->SetObserver(nullptr);
  }
  // The output mesh is announced inside the run, between start and end. Nothing follows the bar
  // because attaching and detaching an observer triggers no hook.
  EXPECT_EQ(log.str(), "add 1;start;output;end;|");
  // The tetrahedron's 4 vertices and triangles stay; the hull is added.
  EXPECT_EQ(out->GetNbVertices(), 12);
  // 4 triangles of the tetrahedron plus 2 * 8 - 4 = 12 of the cube's hull.
  EXPECT_EQ(out->GetNbTriangles(), 16);
}
