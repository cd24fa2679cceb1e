/*
 * Tests of an operator that simplifies the face meshes of polyhedral bodies in place, within a
 * chordal deviation and a boundary deviation. The helpers at the top build small bodies (boxes cut
 * at their sharp edges, spheres of one or two faces) and progress callbacks that stop a run at a
 * chosen report. A typical test builds a body, notes its triangle count, sets a mode on the
 * operator, calls Run and compares what is left. Because Run edits the meshes it is given, counts
 * and positions must be read before it, and each new setting gets a newly built body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "KVXMathDebug.h"
#include "KVXPolyBodyUtil.h"
#include "KVXPolyCell.h"
#include "KVXPolyCompactMesh.h"
#include "KVXPolyCustomDecimationOper.h"
#include "KVXProgressCallback.h"
#include "KVXTestBodies.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "internal/KVXPolyDecimationLogs.h"

namespace {

using kvxtest::BodyPtr;
using kvxtest::MeshPtr;

// A box of n x n quads a side, cut into its six sides, each with normals and
// (on request) texture coordinates; iSize scales it.
BodyPtr BoxBody(int iN, double iSize = 1.0, bool iTexture = true) {
  // The box test below asserts that this labelling yields 6 faces, 12 edges and 8 vertices. The
  // last argument shrinks as the box grows, which offsets iSize.
  MeshPtr box = kvxtest::Box(iN, iN, iN, {0, 0, 0}, {iSize, iSize, iSize});
  return kvxtest::MakeBody(*box, kvxtest::LabelBySharpEdges(*box, 30.0), iTexture, 1.0 / iSize);
}

// A sphere cut into two faces (upper and lower half): no body edge is free.
BodyPtr SphereBody(int iLevel) {
  MeshPtr sphere = kvxtest::Icosphere(iLevel);
  // Triangle indices run from 1 while labels run from 0, hence the t - 1 when a label is stored.
  std::vector<int> labels(static_cast<std::size_t>(sphere->GetMaxTriangleIndex()));
  for (int t = 1; t <= sphere->GetMaxTriangleIndex(); ++t) {
    KVXMathPoint p[3];
    sphere->GetTrianglePositions(t, p);
    // The sign of the summed heights is the sign of the centroid's height. A triangle whose sum is
    // exactly 0 goes to the lower half, so each one gets a label.
    labels[static_cast<std::size_t>(t - 1)] = p[0].GetZ() + p[1].GetZ() + p[2].GetZ() > 0 ? 0 : 1;
  }
  return kvxtest::MakeBody(*sphere, labels, true);
}

// Collects the positions of mesh vertices that lie on a body vertex, face by face and then by
// index. A corner shared by several face meshes is listed once for each of them. Two results can
// be compared entry by entry only if the operator keeps the relative order of these vertices.
std::vector<KVXMathPoint> Corners(const KVXPolyBody& iBody) {
  std::vector<KVXMathPoint> corners;
  for (KVXIPolyMesh* mesh : kvxtest::FaceMeshes(iBody)) {
    // The cell lookup is on the concrete mesh class, so the face meshes passed here must be
    // KVXPolyCompactMesh objects; the cast does not check it.
    auto* compact = static_cast<KVXPolyCompactMesh*>(mesh);
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
      const KVXPolyCell* cell = compact->GetVertexCell(v);
      // Dimension 0 marks a body vertex. A vertex with no cell, or with a cell of a higher
      // dimension, is not a corner.
      if (!cell || cell->GetDimension() != 0) continue;
      KVXMathPoint p;
      mesh->GetVertexPosition(v, p);
      corners.push_back(p);
    }
  }
  return corners;
}

// Answers false to the first iRefusals reports, then true.
class Refusing : public KVXProgressCallback {
 public:
  explicit Refusing(int iRefusals) : _refusals(iRefusals) {}
  bool SetProgress(double, double) override {
    // The count goes up before the comparison: with one refusal, report 1 gives 1 > 1, false, and
    // report 2 gives 2 > 1, true.
    ++calls;
    return calls > _refusals;
  }
  int calls = 0;

 private:
  int _refusals;
};

TEST(KVXPolyCustomDecimationOper, SettersKeepTheirRanges) {
  KVXPolyCustomDecimationOper oper;
  EXPECT_EQ(oper.GetMaxLevel(), 4);
  // Pairs of the value set and the value read back. Values are clamped to 0..10 and the call still
  // succeeds, so -3 becomes 0 and 25 becomes 10.
  const int cases[][2] = {{-3, 0}, {25, 10}, {0, 0}, {7, 7}, {10, 10}, {11, 10}};
  for (const auto& c : cases) {
    EXPECT_EQ(oper.SetMaxLevel(c[0]), KVX_S_OK);
    EXPECT_EQ(oper.GetMaxLevel(), c[1]) << c[0];
  }
  // The mode follows from the setter used: a level with a triangle target gives 2, a level alone
  // gives 1, explicit deviations give 0. The last setter called wins.
  EXPECT_EQ(oper.SetAutoMode(3, 100), KVX_S_OK);
  EXPECT_EQ(oper.GetMode(), 2);
  EXPECT_EQ(oper.SetChordalDeviationMode(0.1, 0.2), KVX_S_OK);
  EXPECT_EQ(oper.GetMode(), 0);
  EXPECT_EQ(oper.SetAutoMode(1), KVX_S_OK);
  EXPECT_EQ(oper.GetMode(), 1);
  EXPECT_EQ(oper.GetLevel(), 1);
}

// The area guard belongs to one operator: no copy may share it.
static_assert(!std::is_copy_constructible_v<KVXPolyCustomDecimationOper>);
static_assert(!std::is_copy_assignable_v<KVXPolyCustomDecimationOper>);

TEST(KVXPolyCustomDecimationOper, BadBodiesAndFacesAreSkipped) {
  // A face without surface, a face whose mesh has no triangle, a face mesh
  // without normals or texture coordinates, and a non-manifold face mesh.
  kvxtest::RefPtr<KVXPolyBody> body(KVXPolyBody::NewNative());
  KVXPolyFace* face = nullptr;
  body->MakeFace(nullptr, face);
  kvxtest::RefPtr<KVXPolyCompactMesh> empty(KVXPolyCompactMesh::New(0, 0, 0, false, false));
  body->MakeFace(empty.get(), face);
  MeshPtr bare = kvxtest::Icosphere(2);
  body->MakeFace(bare.get(), face);
  MeshPtr fan = kvxtest::BarSharedByThree();
  body->MakeFace(fan.get(), face);
  // Read now, because Run changes this mesh in place.
  const int fanVertices = fan->GetNbVertices();
  KVXPolyCustomDecimationOper oper;
  oper.AddPolyBody(nullptr);
  oper.AddPolyBody(body.get());
  // With the freeze on, border vertices that are on no body edge would stay put, and the open
  // borders of the fan could not be simplified.
  oper.SetFreezeNonEdgeFreeBars(0);
  oper.SetChordalDeviationMode(0.5, 0.5);
  EXPECT_EQ(oper.Run(), KVX_S_OK);
  // 320 is the triangle count of the level 2 icosphere, 20 * 4 * 4. A smaller count shows that a
  // mesh without normals or texture is still simplified, and that the faulty faces before it did
  // not end the run.
  EXPECT_LT(bare->GetNbTriangles(), 320);
  // Collapses in the fan are refused by the collapse checks or leave proper triangles.
  EXPECT_LE(fan->GetNbVertices(), fanVertices);
  for (int t = 1; t <= fan->GetMaxTriangleIndex(); ++t) {
    // Removing triangles can leave unused indices below the maximum, so each index is tested
    // before its corners are read.
    if (!fan->IsTriangle(t)) continue;
    int c[3];
    fan->GetTriangle(t, c);
    EXPECT_TRUE(c[0] != c[1] && c[1] != c[2] && c[0] != c[2]);
  }
}

TEST(KVXPolyCustomDecimationOper, NoBodyFails) {
  KVXPolyCustomDecimationOper oper;
  EXPECT_EQ(oper.Run(), KVX_E_FAIL);
  // A null body still counts as an entry in the list: Run then has nothing to simplify but
  // succeeds, unlike with an empty list.
  oper.AddPolyBody(nullptr);
  EXPECT_EQ(oper.Run(), KVX_S_OK);
}

TEST(KVXPolyCustomDecimationOper, LevelDeviationsDoubleFromAThousandTwentyFourthOfTheSize) {
  // A cube whose diagonal is 1024.
  const double side = 1024.0 / std::sqrt(3.0);
  for (const int level : {0, 3}) {
    SCOPED_TRACE(level);
    BodyPtr body = BoxBody(4, side);
    KVXPolyCustomDecimationOper oper;
    oper.AddPolyBody(body.get());
    oper.SetAutoMode(level);
    ASSERT_EQ(oper.Run(), KVX_S_OK);
    EXPECT_NEAR(oper.GetBoundingSize(), 1024.0, 1e-9);
    // The deviation is size / 1024 * 2^level: 1024 / 1024 * 1 = 1 at level 0, and 1 * 8 = 8 at
    // level 3.
    const double expected = level == 0 ? 1.0 : 8.0;
    EXPECT_NEAR(oper.GetChordalDeviation(), expected, 1e-12);
    EXPECT_NEAR(oper.GetBoundaryDeviation(), expected, 1e-12);
    // Without a target the level is applied once and does not advance.
    EXPECT_EQ(oper.GetLevel(), level);
  }
  // 2048 / 1024 = 2, doubled twice for level 2, gives 8.
  EXPECT_DOUBLE_EQ(KVXPolyCustomDecimationOper::LevelDeviation(2048.0, 2), 8.0);
}

TEST(KVXPolyCustomDecimationOper, LevelAboveTheMaximumDoesNothing) {
  BodyPtr body = BoxBody(4);
  const int before = Poly::GetNbFacets(body.get());
  KVXPolyCustomDecimationOper oper;
  oper.AddPolyBody(body.get());
  // Level 5 is above the default maximum of 4, so no level is run, although a target is given.
  // This is reported as success and the level stays as set.
  oper.SetAutoMode(5, 10);
  EXPECT_EQ(oper.Run(), KVX_S_OK);
  EXPECT_EQ(Poly::GetNbFacets(body.get()), before);
  EXPECT_EQ(oper.GetLevel(), 5);
}

TEST(KVXPolyCustomDecimationOper, TargetModeStopsAtTheFirstLevelThatMeetsIt) {
  struct Case {
    int target;
    int expectedLevel;
  };
  // A flat-sided box: level 0 already flattens every side, so a target above
  // the result is met after one level; a target of 0 can never be met.
  for (const Case c : {Case{100000, 0}, Case{0, 3}}) {
    SCOPED_TRACE(c.target);
    BodyPtr body = BoxBody(6);
    KVXPolyCustomDecimationOper oper;
    oper.AddPolyBody(body.get());
    // With a maximum of 2, the unreachable target runs levels 0, 1 and 2 and leaves the level at
    // 3, one past the maximum. The easy target is met after level 0, so the level stays 0.
    oper.SetMaxLevel(2);
    oper.SetAutoMode(0, c.target);
    EXPECT_EQ(oper.Run(), KVX_S_OK);
    EXPECT_EQ(oper.GetLevel(), c.expectedLevel);
    // A second run starts where the first stopped.
    if (c.target == 0) {
      const int before = Poly::GetNbFacets(body.get());
      // The stored level of 3 already exceeds the maximum of 2, so this run must change neither
      // the mesh nor the level.
      EXPECT_EQ(oper.Run(), KVX_S_OK);
      EXPECT_EQ(Poly::GetNbFacets(body.get()), before);
      EXPECT_EQ(oper.GetLevel(), 3);
    }
  }
}

TEST(KVXPolyCustomDecimationOper, ZeroDeviationLeavesEveryMeshUnchanged) {
  BodyPtr body = SphereBody(2);
  const int before = Poly::GetNbFacets(body.get());
  KVXPolyCustomDecimationOper oper;
  oper.AddPolyBody(body.get());
  oper.SetChordalDeviationMode(0.0, 0.0);
  EXPECT_EQ(oper.Run(), KVX_S_OK);
  EXPECT_EQ(Poly::GetNbFacets(body.get()), before);
}

TEST(KVXPolyCustomDecimationOper, BoxKeepsItsCellsAndItsShape) {
  for (const unsigned char areaGuard : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(areaGuard));
    BodyPtr body = BoxBody(8);
    ASSERT_EQ(body->GetNbFaces(), 6);
    ASSERT_EQ(body->GetNbEdges(), 12);
    ASSERT_EQ(body->GetNbVertices(), 8);
    const std::vector<KVXMathPoint> corners = Corners(*body);
    const int before = Poly::GetNbFacets(body.get());
    KVXPolyCustomDecimationOper oper;
    oper.AddPolyBody(body.get());
    oper.SetWithAreaObserver(areaGuard);
    oper.SetChordalDeviationMode(0.01, 0.01);
    EXPECT_EQ(oper.Run(), KVX_S_OK);
    const int after = Poly::GetNbFacets(body.get());
    EXPECT_LT(after, before / 4);
    EXPECT_EQ(body->GetNbVertices(), 8);
    EXPECT_EQ(body->GetNbEdges(), 12);
    const std::vector<KVXMathPoint> kept = Corners(*body);
    ASSERT_EQ(kept.size(), corners.size());
    // The distance must be exactly 0: corners may not move at all, not even within the deviation
    // of 0.01.
    for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k].DistanceTo(corners[k]), 0.0);
    EXPECT_TRUE(kvxtest::EdgesAreStitched(*body));
    // Every vertex stays on the box; normals stay unit; texture stays in [0, 1].
    for (KVXIPolyMesh* mesh : kvxtest::FaceMeshes(*body)) {
      // Each layer obtained here is a reference that must be released once the vertex loop is
      // done.
      KVXIPolySurfaceVertexNormalConstLayer* normals = mesh->GetVertexNormalConstLayer();
      KVXIPolySurfaceVertexTextureCoordinateConstLayer* texture = mesh->GetVertexTextureCoordinateConstLayer();
      for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
        if (!mesh->IsVertex(v)) continue;
        KVXMathPoint p;
        mesh->GetVertexPosition(v, p);
        // Distance to the nearest of the six planes that carry the unit box. For (0.5, 1, 0.25)
        // the y - 1 term gives 0, so the point is on a side.
        const double off = std::min({std::fabs(p.GetX()), std::fabs(p.GetX() - 1), std::fabs(p.GetY()),
                                     std::fabs(p.GetY() - 1), std::fabs(p.GetZ()), std::fabs(p.GetZ() - 1)});
        EXPECT_LT(off, 1e-9);
        KVXMathVector n;
        normals->Get(v, n);
        EXPECT_NEAR(n.Norm(), 1.0, 1e-9);
        double tu = 0, tv = 0;
        texture->Get(v, tu, tv);
        // The texture coordinates of this box equal x and y, so a kept or moved vertex must still
        // carry the values of its own position.
        EXPECT_NEAR(tu, p.GetX(), 1e-6);
        EXPECT_NEAR(tv, p.GetY(), 1e-6);
      }
      normals->Release();
      texture->Release();
    }
  }
}

TEST(KVXPolyCustomDecimationOper, FreeBordersFrozenByDefault) {
  MeshPtr grid = kvxtest::Grid(8);
  for (int v = 1; v <= grid->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    grid->GetVertexPosition(v, p);
    // Bends the grid into a parabola along x, so that simplifying has a real cost. A chord of
    // width h strays from it by at most 0.025 * h * h, so the limit of 0.05 used below allows
    // chords up to about 1.41 wide.
    p.SetCoord(p.GetX(), p.GetY(), 0.1 * p.GetX() * p.GetX());
    grid->SetVertexPosition(v, p);
  }
  for (const unsigned char freeze : {1, 0}) {
    SCOPED_TRACE(static_cast<int>(freeze));
    // One label for every triangle makes a single face, whose border is the outline of the grid.
    BodyPtr body = kvxtest::MakeBody(*grid, std::vector<int>(static_cast<std::size_t>(grid->GetMaxTriangleIndex()), 0));
    ASSERT_TRUE(body);
    KVXIPolyMesh* mesh = kvxtest::FaceMeshes(*body)[0];
    int borderBefore = 0;
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) borderBefore += mesh->IsBoundaryVertex(v) ? 1 : 0;
    KVXPolyCustomDecimationOper oper;
    oper.AddPolyBody(body.get());
    oper.SetFreezeNonEdgeFreeBars(freeze);
    oper.SetChordalDeviationMode(0.05, 0.05);
    EXPECT_EQ(oper.Run(), KVX_S_OK);
    int borderAfter = 0;
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) borderAfter += mesh->IsBoundaryVertex(v) ? 1 : 0;
    if (freeze) {
      EXPECT_EQ(borderAfter, borderBefore);
    } else {
      EXPECT_LT(borderAfter, borderBefore);
    }
    EXPECT_TRUE(kvxtest::EdgesAreStitched(*body));
  }
}

TEST(KVXPolyCustomDecimationOper, ScalesFollowTheDeviation) {
  MeshPtr plain = kvxtest::Grid(2);
  // Starting at -1 shows that the call writes both results, including a 0.
  double normalScale = -1, textureScale = -1;
  EXPECT_EQ(KVXPolyCustomDecimationOper::UpdateScales(*plain, 2.0, normalScale, textureScale), KVX_S_OK);
  // The normal scale is a thousandth of the deviation: 2 / 1000. Without a texture layer the
  // texture scale is 0.
  EXPECT_DOUBLE_EQ(normalScale, 0.002);
  EXPECT_EQ(textureScale, 0.0);
  MeshPtr textured = kvxtest::Grid(2);
  textured->CreateVertexTextureCoordinateLayer();
  KVXIPolySurfaceVertexTextureCoordinateLayer* layer = textured->GetVertexTextureCoordinateLayer();
  // The coordinate largest in absolute value sets the scale, so the negative sign must not matter:
  // 2 / (1000 * 4) = 0.0005.
  layer->Set(3, 0.5, -4.0);
  layer->Release();
  KVXPolyCustomDecimationOper::UpdateScales(*textured, 2.0, normalScale, textureScale);
  EXPECT_DOUBLE_EQ(textureScale, 2.0 / 4000.0);
  // All coordinates 0: no texture scale.
  MeshPtr zero = kvxtest::Grid(2);
  zero->CreateVertexTextureCoordinateLayer();
  // textureScale still holds 0.0005 from the previous call, so the 0 expected next must have been
  // written by this one.
  KVXPolyCustomDecimationOper::UpdateScales(*zero, 2.0, normalScale, textureScale);
  EXPECT_EQ(textureScale, 0.0);
}

TEST(KVXPolyCustomDecimationOper, ProgressStopEndsTheCurrentMeshOnly) {
  BodyPtr first = SphereBody(3), second = SphereBody(3);
  const int before = Poly::GetNbFacets(second.get());
  KVXPolyCustomDecimationOper oper;
  oper.AddPolyBody(first.get());
  oper.AddPolyBody(second.get());
  oper.SetChordalDeviationMode(0.05, 0.05);
  KVXProgressCallback* callback = new Refusing(1);
  oper.SetProgressCallback(callback);
  // The test gives up its reference before Run, so the operator has to hold one of its own for the
  // callback to survive.
  callback->Release();
  EXPECT_EQ(oper.Run(), KVX_S_OK);
  // The first face mesh stopped after one step; the others ran to the end.
  std::vector<KVXIPolyMesh*> firstMeshes = kvxtest::FaceMeshes(*first);
  const int firstFaceBefore = kvxtest::FaceMeshes(*second)[0]->GetNbTriangles();
  (void)firstFaceBefore;
  // Both bodies are built alike, so the same face of the second body shows how far a complete run
  // goes.
  EXPECT_GE(firstMeshes[0]->GetNbTriangles(), kvxtest::FaceMeshes(*second)[0]->GetNbTriangles());
  EXPECT_LT(firstMeshes[1]->GetNbTriangles() * 2, firstMeshes[0]->GetNbTriangles());
  EXPECT_LT(Poly::GetNbFacets(second.get()) * 2, before);
}

// Answers false to report iStopAt only; counts every report.
class StoppingAt : public KVXProgressCallback {
 public:
  explicit StoppingAt(int iStopAt) : _stopAt(iStopAt) {}
  bool SetProgress(double iCost, double iLimit) override {
    ++calls;
    // Checked at each report, so every run that uses this callback also verifies that the limit
    // passed is positive.
    EXPECT_GT(iLimit, 0.0);
    (void)iCost;
    // calls is at least 1 here, so a stop value of 0 never matches and the callback only counts.
    return calls != _stopAt;
  }
  int calls = 0;

 private:
  int _stopAt;
};

// A sphere as one face: one face mesh per body.
BodyPtr OneFaceSphere() {
  MeshPtr sphere = kvxtest::Icosphere(3);
  return kvxtest::MakeBody(*sphere, std::vector<int>(static_cast<std::size_t>(sphere->GetMaxTriangleIndex()), 0), true);
}

TEST(KVXPolyCustomDecimationOper, EveryStepIsReportedAndAStopLeavesThatManySteps) {
  // Steps of one full run, each reported once.
  BodyPtr reference = OneFaceSphere();
  const int before = Poly::GetNbFacets(reference.get());
  int fullSteps = 0, fullAfter = 0;
  {
    KVXPolyCustomDecimationOper oper;
    oper.AddPolyBody(reference.get());
    oper.SetChordalDeviationMode(0.05, 0.05);
    auto* counter = new StoppingAt(0);
    oper.SetProgressCallback(counter);
    EXPECT_EQ(oper.Run(), KVX_S_OK);
    // The count is read before the reference is released, as the callback may not outlive it.
    fullSteps = counter->calls;
    counter->Release();
    fullAfter = Poly::GetNbFacets(reference.get());
  }
  ASSERT_LT(fullAfter * 2, before);
  // A step removes two triangles at most: fewer reports than that would mean skipped steps.
  EXPECT_GE(fullSteps, (before - fullAfter) / 2);
  // Early stops and one halfway through the run. Each k must not exceed fullSteps, or the stop
  // would not fall in the first mesh.
  for (const int k : {1, 2, 3, 17, fullSteps / 2}) {
    SCOPED_TRACE(k);
    BodyPtr stopped = OneFaceSphere(), after = OneFaceSphere();
    KVXPolyCustomDecimationOper oper;
    oper.AddPolyBody(stopped.get());
    oper.AddPolyBody(after.get());
    oper.SetChordalDeviationMode(0.05, 0.05);
    auto* callback = new StoppingAt(k);
    oper.SetProgressCallback(callback);
    // The second sphere must repeat the reference run exactly, so these checks also rely on equal
    // input giving equal steps.
    EXPECT_EQ(oper.Run(), KVX_S_OK);
    // k steps on the first mesh, then the whole run of the second.
    EXPECT_EQ(callback->calls, k + fullSteps);
    callback->Release();
    // With k = 17, at most 34 triangles may be gone.
    EXPECT_GE(Poly::GetNbFacets(stopped.get()), before - 2 * k);
    EXPECT_EQ(Poly::GetNbFacets(after.get()), fullAfter);
  }
}

TEST(KVXPolyCustomDecimationOper, TracesCountNullBodiesAndFollowTheLevels) {
  BodyPtr body = BoxBody(4);
  const int before = Poly::GetNbFacets(body.get());
  KVXPolyCustomDecimationOper oper;
  oper.AddPolyBody(nullptr);
  oper.AddPolyBody(body.get());
  oper.SetMaxLevel(1);
  // An explicit target of 0 still selects mode 2, as the expected trace shows, and can never be
  // met, so both levels run.
  oper.SetAutoMode(0, 0);
  kvxtest::CaptureOutput capture;
  // The log switch is global. It is restored right after Run, before any check, so that other
  // tests do not inherit it.
  const int saved = kvxdecimation::DumpDecimationLogs;
  kvxdecimation::DumpDecimationLogs = 1;
  const KVXResult result = oper.Run();
  kvxdecimation::DumpDecimationLogs = saved;
  EXPECT_EQ(result, KVX_S_OK);
  const int after = Poly::GetNbFacets(body.get());
  // The null body is included in the count of 2. Both level lines show the same number because
  // level 0 already flattens the sides and level 1 finds nothing more to remove.
  const std::string expected = "******************KVXPolyCustomDecimationOper::Run**********************\n"
                               "Nb PolyBodies : 2\n"
                               "Nb Triangles : " + std::to_string(before) + "\n"
                               "Decimate Mode : 2\n"
                               "Level / Max Level : 0 / 1\n" + std::string(72, '*') + "\n"
                               "Level : 0 nb triangles after decim : " + std::to_string(after) + "\n"
                               "Level : 1 nb triangles after decim : " + std::to_string(after) + "\n";
  EXPECT_EQ(capture.Text(), expected);
  // The maximum is 1, so after levels 0 and 1 the level ends at 2.
  EXPECT_EQ(oper.GetLevel(), 2);
}

TEST(KVXPolyCustomDecimationOper, DebugSwitchesAreOffWithoutTheDebugFacility) {
  EXPECT_FALSE(KVXGMQDebugAvailable());
  EXPECT_EQ(kvxdecimation::DumpDecimationLogs, 0);
  KVXGMQSetDebugAvailable(true);
  EXPECT_TRUE(KVXGMQDebugAvailable());
  // Switched off again, since this state is shared by the whole test program.
  KVXGMQSetDebugAvailable(false);
  // An unset variable and a null name both read as 0, which means off.
  EXPECT_EQ(KVXMathDebug::_integerGetEnv("KVX_SWITCH_THAT_IS_NOT_SET"), 0);
  EXPECT_EQ(KVXMathDebug::_integerGetEnv(nullptr), 0);
}

}  // namespace
