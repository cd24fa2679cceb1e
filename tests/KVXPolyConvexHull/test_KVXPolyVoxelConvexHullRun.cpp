/*
 * Drives the voxel hull from single edges, faces and cells up to whole runs and the selector of
 * nested hulls. Feed sets a grid around the input meshes and hands over their triangles; Sweep
 * then emits pieces with component ids, and Run turns them into a finished hull in a mesh or
 * output polygon. Helpers judge the results by closedness, orientation, enclosure of the input and
 * signed volume. Other tests damage streams or input and expect Run to return 0 with the output
 * untouched. Hash values pin the exact output of several runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KVXIPolyFastMesh.h"
#include "KVXMathBox.h"
#include "KVXMathDebug.h"
#include "KVXPolyPointTriangleDistance.h"
#include "KVXPolyVoxelConvexHull.h"
#include "KVXProgressCallback.h"
#include "KVXSoftwareConfiguration.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXVCHConvexHull.h"
#include "KVXVCHOutputPolygon.h"
#include "KVXVCHullSelector.h"
#include "internal/KVXPolyVoxelConvexHullImp.h"
#include "internal/KVXVCHRecordIO.h"
#include "internal/KVXVCHVoxelElements.h"
#include "KVXTestScratchDir.h"

namespace {

using kvxtest::MeshPtr;

std::unique_ptr<KVXPolyVoxelConvexHullImp> NewImp(const char* iName = nullptr) {
  return std::unique_ptr<KVXPolyVoxelConvexHullImp>(
      dynamic_cast<KVXPolyVoxelConvexHullImp*>(KVXPolyVoxelConvexHull::New(iName)));
}

// Serves as the target of Run. It starts with no vertex, so a count of 0 after a failed run shows
// that nothing was delivered.
MeshPtr EmptyMesh() { return kvxtest::MakeMesh(std::vector<double>{}, std::vector<int>{}); }

// Joins the boxes of the meshes, starting from a default box that holds nothing.
KVXMathBox BoxOf(const std::vector<const KVXIPolyMesh*>& iMeshes) {
  KVXMathBox box;
  for (const KVXIPolyMesh* m : iMeshes) {
    KVXMathBox b;
    m->GetBoundingBox(b);
    box.AddInside(b);
  }
  return box;
}

// Gives every triangle of the meshes to the hull, over their box grown by a
// tenth of its diagonal. The number of triangles taken.
int Feed(KVXPolyVoxelConvexHull& ioHull, const std::vector<const KVXIPolyMesh*>& iMeshes, int iN) {
  KVXMathBox box = BoxOf(iMeshes);
  // The margin is needed because AddTriangle refuses a triangle with a vertex on the box itself.
  // It also absorbs the rounding of the positions to float further down.
  box.Inflate(0.1 * box.GetDiagonal().Norm());
  double l[6];
  box.GetLimits(l[0], l[1], l[2], l[3], l[4], l[5]);
  ioHull.InitVoxelGrid(l[0], l[1], l[2], l[3], l[4], l[5], iN, iN, iN);
  int taken = 0;
  for (const KVXIPolyMesh* m : iMeshes) {
    KVXIPolyMeshTriangleIterator* it = m->GetTriangleIterator();
    for (it->Begin(); !it->End(); ++*it) {
      KVXMathPoint p[3];
      m->GetTrianglePositions(it->Get(), p);
      float xyz[9];
      for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 3; ++k) xyz[3 * v + k] = static_cast<float>(p[v][k]);
      taken += ioHull.AddTriangle(xyz);
    }
    // The iterator is reference counted and is not freed by leaving the scope.
    it->Release();
  }
  return taken;
}

// "" when every vertex of the inputs lies inside the closed mesh or within
// iTolerance of it.
std::string EnclosureFault(const KVXIPolyMesh& iHull, const std::vector<const KVXIPolyMesh*>& iInputs,
                           double iTolerance) {
  // New takes a mutable mesh, hence the cast on an input that is const here.
  std::unique_ptr<KVXIPolyFastMesh> fast(
      KVXIPolyFastMesh::New(const_cast<KVXIPolyMesh&>(iHull), KVXIPolyFastMesh::UseVoxelTree, -1.0));
  if (!fast) return "no fast mesh";
  std::vector<std::array<KVXMathPoint, 3>> triangles;
  KVXIPolyMeshTriangleIterator* it = iHull.GetTriangleIterator();
  for (it->Begin(); !it->End(); ++*it) {
    std::array<KVXMathPoint, 3> p;
    iHull.GetTrianglePositions(it->Get(), p.data());
    triangles.push_back(p);
  }
  it->Release();
  const KVXPolyPointTriangleDistance distance(0.0, 0.0);
  for (const KVXIPolyMesh* m : iInputs) {
    KVXIPolySurfaceVertexIterator* vi = m->GetVertexIterator();
    for (vi->Begin(); !vi->End(); ++*vi) {
      KVXMathPoint p;
      m->GetVertexPosition(vi->Get(), p);
      // Vertices classified as inside or on the mesh are accepted at once. The search over all
      // triangles runs just for the others, which may lie slightly outside through grid rounding
      // or voxel size.
      int position = 0;
      fast->ClassifyPoint(p, position);
      if (position == KVXIPolyFastMesh::PointInside || position == KVXIPolyFastMesh::PointOnMesh) continue;
      // Holds the smallest squared distance, which is why the root is taken before comparing with
      // iTolerance. For a hull without triangles it stays at 1e300 and the vertex is reported.
      double best = 1e300;
      for (const auto& t : triangles) {
        KVXPolyPointTriangleDistance::Result r;
        distance.Run(p, t[0], t[1], t[2], r);
        best = std::min(best, r.distance);
      }
      if (std::sqrt(best) > iTolerance) {
        // The early return would skip the release after the loop.
        vi->Release();
        std::ostringstream text;
        text << "vertex " << p[0] << " " << p[1] << " " << p[2] << " outside by " << std::sqrt(best);
        return text.str();
      }
    }
    vi->Release();
  }
  return "";
}

// Closed, consistently oriented outward, one piece per expected component.
void ExpectSoundHull(const KVXIPolyMesh& iHull, int iComponents) {
  const kvxtest::MeshStats stats = kvxtest::ComputeStats(iHull);
  EXPECT_GT(stats.nbTriangles, 0);
  EXPECT_EQ(stats.nbBoundaryBars, 0);
  EXPECT_EQ(stats.nbNonManifoldBars, 0);
  EXPECT_EQ(stats.nbMisorientedBars, 0);
  EXPECT_EQ(stats.nbComponents, iComponents);
  // Consistent orientation alone does not tell outward from inward; a positive signed volume does.
  EXPECT_GT(kvxtest::SignedVolume(iHull), 0.0);
}

// The output polygon as a list, for sweeps run on their own.
class ListOutput : public KVXVCHOutputPolygon {
 public:
  // Returns the position of the new vertex in the list, counted from 0, as the handle for it.
  int AddVertex(const float iXYZ[3], int iComponentId) override {
    vertices.push_back({iXYZ[0], iXYZ[1], iXYZ[2]});
    vertexIds.push_back(iComponentId);
    return static_cast<int>(vertices.size()) - 1;
  }
  void AddTriangle(const int iVertices[3], int iComponentId) override {
    triangles.push_back({iVertices[0], iVertices[1], iVertices[2]});
    triangleIds.push_back(iComponentId);
  }
  std::vector<std::array<float, 3>> vertices;
  std::vector<int> vertexIds;
  std::vector<std::array<int, 3>> triangles;
  std::vector<int> triangleIds;
};

class CallbackProgress : public KVXProgressCallback {
 public:
  explicit CallbackProgress(std::function<bool(double)> iOnProgress) : _onProgress(std::move(iOnProgress)) {}
  // Returning false asks the sweep to stop. The total passed as second argument is ignored.
  bool SetProgress(double iDone, double) override { return _onProgress(iDone); }

 private:
  std::function<bool(double)> _onProgress;
};

// A triangle record (nine grid values).
struct Tri {
  // Three vertices one after the other, each as x, y, z in grid units, the same layout as a record
  // of the "_IF" stream.
  std::uint16_t v[9];
};

}  // namespace

// ---------------------------------------------------------------------------
// Edges and faces

TEST(KVXVCHEdgeV, CrossingsOfOneEdge) {
  // In the first case the triangle has z = 150 + 5/9 at (50, 60), cut to 150 and widened to 149
  // and 151. At the ends the widened pair is moved inside but stays two distinct points: 101 and
  // 102 at the start, 198 and 199 at the end. Two triangles give the range of their crossings, 120
  // to 170, with no widening.
  struct Case {
    const char* name;
    std::vector<Tri> triangles;
    int crossings;
    std::uint16_t min, max;  // on the edge's axis (z), from 100 to 200
  };
  // The edge runs along z at x = 50, y = 60.
  // Crossings are truncated toward the edge's start; a single one is widened
  // to the points one unit on either side, kept one unit inside the edge.
  const std::vector<Case> cases = {
      {"crossed once", {{{40, 50, 150, 70, 50, 151, 50, 80, 151}}}, 1, 149, 151},
      {"crossed at its lower end", {{{40, 50, 100, 70, 50, 100, 50, 80, 100}}}, 1, 101, 102},
      {"crossed at its upper end", {{{40, 50, 200, 70, 50, 200, 50, 80, 200}}}, 1, 198, 199},
      {"crossed below its lower end, within the slack", {{{40, 50, 99, 70, 50, 100, 50, 80, 100}}}, 0, 0, 0},
      {"two triangles",
       {{{40, 50, 120, 70, 50, 121, 50, 80, 121}}, {{40, 50, 170, 70, 50, 171, 50, 80, 171}}},
       2,
       120,
       170},
      {"edge in the triangle's plane", {{{50, 60, 90, 50, 60, 210, 50, 90, 150}}}, 0, 0, 0},
      {"triangle beside the edge", {{{0, 0, 150, 10, 0, 150, 0, 10, 150}}}, 0, 0, 0},
      {"beyond the edge's end", {{{40, 50, 230, 70, 50, 230, 50, 80, 230}}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto hull = NewImp();
    // Edges and triangles below are given in grid units already, so the world box has no influence
    // on the expected numbers.
    hull->InitVoxelGrid(0, 1, 0, 1, 0, 1, 2, 2, 2);
    // The arguments are the axis (2 for z), the two fixed coordinates x and y, and the range along
    // the axis.
    KVXVCHEdgeV edge(*hull, 2, 50, 60, 100, 200);
    for (const Tri& t : c.triangles) edge.AddTriangle(t.v);
    EXPECT_EQ(edge.GetNbCrossings(), c.crossings);
    std::uint16_t xyz[3];
    int record = 0, component = 0;
    if (c.crossings == 0) {
      // An edge without crossings has no points and takes no component ids, so the hull's id count
      // stays 0.
      EXPECT_EQ(edge.GetPoint(0, xyz, record, component), 0);
      EXPECT_EQ(hull->GetNbComponentIds(), 0);
      continue;
    }
    ASSERT_EQ(edge.GetPoint(0, xyz, record, component), 1);
    EXPECT_EQ(xyz[2], c.min);
    EXPECT_EQ(xyz[0], 50);
    EXPECT_EQ(xyz[1], 60);
    // The record number is -1 as long as the edge has not been written to an output.
    EXPECT_EQ(record, -1);
    EXPECT_EQ(component, 1);  // the max point takes the first id
    ASSERT_EQ(edge.GetPoint(1, xyz, record, component), 1);
    // Point 0 is the lower end of the range and point 1 the upper; an index of 2 is refused.
    EXPECT_EQ(xyz[2], c.max);
    EXPECT_EQ(component, 0);
    EXPECT_EQ(edge.GetPoint(2, xyz, record, component), 0);
    // Finished once, whatever the number of crossings.
    EXPECT_TRUE(edge.IsFinished());
    // Finishing again must change nothing. A second pass would widen the range once more and draw
    // further ids beyond the two expected.
    edge.Finish();
    EXPECT_EQ(hull->GetNbComponentIds(), 2);
  }
}

TEST(KVXVCHEdgeV, EdgeCrossedByTwoTrianglesIsFinishedOnceAndWritten) {
  // Two crossings used to read as the finished state: the edge kept its raw
  // range and handed out no ids.
  kvxtest::CaptureOutput capture;
  auto hull = NewImp();
  hull->InitVoxelGrid(0, 1, 0, 1, 0, 1, 2, 2, 2);
  KVXVCHEdgeV edge(*hull, 0, 10, 10, 0, 100);
  // Both triangles lie in the plane x = 50 and cross the edge at (50, 10, 10). The range therefore
  // has equal ends and is widened to 49 and 51, although two crossings were counted.
  const Tri a{{50, 0, 0, 50, 30, 0, 50, 0, 30}};
  const Tri b{{50, 30, 30, 50, 0, 30, 50, 0, 0}};  // the same crossing, on a shared side
  edge.AddTriangle(a.v);
  edge.AddTriangle(b.v);
  ASSERT_EQ(edge.GetNbCrossings(), 2);
  EXPECT_FALSE(edge.IsFinished());
  ListOutput output;
  // Takes id 0, so the edge's max point gets 1 and its min point 2.
  hull->NewComponentId();  // ids already handed out elsewhere
  edge.Write(&output);
  ASSERT_EQ(output.vertices.size(), 2u);
  EXPECT_EQ(output.vertexIds, (std::vector<int>{2, 1}));  // min point, then max point
  // Output vertices are in world units. The box is 1 wide, so the two grid units between the
  // points become 2 / 65535.
  EXPECT_NEAR(output.vertices[1][0] - output.vertices[0][0], 2.0 / 65535.0, 1e-7);
  std::uint16_t lower[3], upper[3];
  int record = -1, component = -1;
  ASSERT_EQ(edge.GetPoint(0, lower, record, component), 1);
  // Writing numbers the points: record 0 for the lower and 1 for the upper, in the order in which
  // they reached the output.
  EXPECT_EQ(record, 0);
  ASSERT_EQ(edge.GetPoint(1, upper, record, component), 1);
  EXPECT_EQ(upper[0] - lower[0], 2);
  EXPECT_EQ(record, 1);
  EXPECT_EQ(hull->GetNbComponentIds(), 3);
}

TEST(KVXVCHFaceV, PiercingPoints) {
  struct Case {
    const char* name;
    Tri triangle;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> points;  // (y, z) on the face x = 100
  };
  // Face x = 100 over y in [0, 200], z in [0, 200].
  const std::vector<Case> cases = {
      {"one side through", {{90, 50, 50, 110, 50, 50, 110, 60, 60}}, {{50, 50}, {55, 55}}},
      {"lying in the face plane", {{100, 10, 10, 100, 50, 10, 100, 10, 50}}, {}},
      {"outside the face rectangle", {{90, 250, 50, 110, 250, 50, 110, 260, 60}}, {}},
      {"at the rectangle's side", {{90, 0, 50, 110, 0, 50, 110, 0, 60}}, {{1, 50}, {1, 55}}},
      {"all on one side", {{110, 50, 50, 120, 50, 50, 110, 60, 60}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto hull = NewImp();
    hull->InitVoxelGrid(0, 1, 0, 1, 0, 1, 2, 2, 2);
    KVXVCHFaceV face(*hull, 0, 100, 0, 200, 0, 200);
    face.AddTriangle(c.triangle.v);
    // The comparison is on the number of points collected, before an outline is built from them.
    EXPECT_EQ(face.GetNbCollected(), static_cast<int>(c.points.size()));
  }
}

TEST(KVXVCHFaceV, HullOfAWideFace) {
  // Products of a face 60000 units wide overflow 32 bits: the angular order
  // broke and interior points became hull vertices.
  kvxtest::CaptureOutput capture;
  auto hull = NewImp();
  // One voxel over the whole grid makes the widest possible face. For the outline tested here,
  // 60000 * 60000 = 3600000000 is above the signed 32-bit limit of 2147483647.
  hull->InitVoxelGrid(0, 1, 0, 1, 0, 1, 1, 1, 1);
  KVXVCHFaceV face(*hull, 0, 100, 0, 65535, 0, 65535);
  // Points (y, z) made by sides from x = 99 to x = 101 (pierced halfway).
  const std::vector<std::pair<int, int>> corners = {{2000, 2000}, {62000, 2000}, {62000, 62000}, {2000, 62000}};
  // Inner points lie as little as 500 units from a side, such as (40000, 2500) above z = 2000, so
  // a small error in the orientation test would let one into the outline.
  const std::vector<std::pair<int, int>> inner = {{30000, 30000}, {61000, 40000}, {3000, 61000}, {40000, 2500}};
  for (const auto& list : {corners, inner})
    for (const auto& [y, z] : list) {
      // The third vertex makes the other pierced side cross at the same unit.
      const Tri t{{99, static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(z), 101, static_cast<std::uint16_t>(y),
                   static_cast<std::uint16_t>(z), 99, static_cast<std::uint16_t>(y + 1),
                   static_cast<std::uint16_t>(z)}};
      face.AddTriangle(t.v);
    }
  ASSERT_EQ(face.GetNbPoints(), 4);
  std::vector<std::pair<int, int>> got;
  for (const auto& p : face.GetHull()) got.emplace_back(static_cast<int>(p.u), static_cast<int>(p.v));
  // Compares the order as well: the outline starts at the smallest corner and turns from y towards
  // z.
  EXPECT_EQ(got, corners);
  // A face meeting no edge gives its outline one fresh id.
  for (const auto& p : face.GetHull()) EXPECT_EQ(p.componentId, 0);
  EXPECT_EQ(hull->GetNbComponentIds(), 1);
}

TEST(KVXVCHFaceV, FewerThanThreePointsMakeNoOutline) {
  kvxtest::CaptureOutput capture;
  auto hull = NewImp();
  hull->InitVoxelGrid(0, 1, 0, 1, 0, 1, 2, 2, 2);
  KVXVCHFaceV face(*hull, 0, 100, 0, 200, 0, 200);
  // The first side pierces the plane at (50, 50). The side back from z = 450 to z = 50 pierces it
  // at z = 250, beyond the face's limit of 200, which leaves one point.
  const Tri t{{90, 50, 50, 110, 50, 50, 110, 50, 450}};  // the second side pierces outside the face
  face.AddTriangle(t.v);
  EXPECT_EQ(face.GetNbPoints(), 0);  // a single point is no outline
  EXPECT_NE(capture.Text().find("KVXVCHFaceV::ComputeCH() : NbTotalPoints= 1\n"), std::string::npos);
  KVXVCHCellV cell(*hull, 0, 100, 0, 200, 0, 200);
  cell.AddFace(&face);  // refused: not an outline
  EXPECT_FALSE(cell.ComputeHull());
}

// Both triangles lie in the plane z = 50, so their four corners span no volume. ComputeHull has to
// report that and take no component id.
TEST(KVXVCHCellV, FlatPieceGivesNoCellHull) {
  kvxtest::CaptureOutput capture;
  auto hull = NewImp();
  hull->InitVoxelGrid(0, 1, 0, 1, 0, 1, 2, 2, 2);
  KVXVCHCellV cell(*hull, 0, 100, 0, 100, 0, 100);
  const Tri a{{10, 10, 50, 90, 10, 50, 90, 90, 50}}, b{{10, 10, 50, 90, 90, 50, 10, 90, 50}};
  cell.AddTriangle(a.v);
  cell.AddTriangle(b.v);
  EXPECT_FALSE(cell.ComputeHull());
  EXPECT_EQ(hull->GetNbComponentIds(), 0);
}

// ---------------------------------------------------------------------------
// Sweep

TEST(KVXPolyVoxelConvexHullSweep, ComponentsOfSeparateAndTouchingPieces) {
  MeshPtr cube = kvxtest::Cube({0, 0, 0}, {1, 1, 1}), far = kvxtest::Cube({3, 3, 3}, {4, 4, 4});
  MeshPtr bar = kvxtest::Box(4, 1, 1, {0, 0, 0}, {4, 1, 1});
  struct Case {
    const char* name;
    std::vector<const KVXIPolyMesh*> meshes;
    int n;
    int components;
  };
  // The two cubes lie in opposite corners of the box, on either side of its middle at 2, and share
  // no voxel. The bar from 0 to 4 is cut at x = 2 into two pieces, whose ids must be merged across
  // the common voxel face to count as one component.
  const std::vector<Case> cases = {
      {"one cube, one voxel", {cube.get()}, 1, 1},
      {"two cubes in different voxels", {cube.get(), far.get()}, 2, 2},
      {"a box across a voxel face", {bar.get()}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::CaptureOutput capture;
    auto hull = NewImp();
    Feed(*hull, c.meshes, c.n);
    ListOutput output;
    // Starts with the opposite of the expected value, so Sweep has to write it.
    bool stopped = true;
    const int components = hull->Sweep(&output, stopped);
    EXPECT_FALSE(stopped);
    // Outer skins; a fine grid adds the inner skins of the shells.
    EXPECT_GE(components, c.components);
    // Pieces that touch carry different ids with a common representative. Sorting and removing
    // duplicates leaves one entry per component, which must agree with the return value of Sweep.
    std::vector<int> reps;
    for (int id : output.triangleIds) reps.push_back(hull->GetRepresentative(id));
    std::sort(reps.begin(), reps.end());
    reps.erase(std::unique(reps.begin(), reps.end()), reps.end());
    EXPECT_EQ(static_cast<int>(reps.size()), components);
    // Holds one id for each component.
    EXPECT_EQ(static_cast<int>(hull->GetFirstIds().size()), components);
  }
}

TEST(KVXPolyVoxelConvexHullSweep, OneVoxelIsTheHullOfAllVertices) {
  kvxtest::CaptureOutput capture;
  MeshPtr box = kvxtest::Box(3, 2, 4, {-1, -2, -3}, {2, 1, 5});
  auto hull = NewImp();
  Feed(*hull, {box.get()}, 1);
  MeshPtr out = EmptyMesh();
  ASSERT_EQ(hull->Run(out.get()), 1);
  ExpectSoundHull(*out, 1);
  // A box keeps its eight corners, and its six faces give two triangles each.
  EXPECT_EQ(out->GetNbVertices(), 8);
  EXPECT_EQ(out->GetNbTriangles(), 12);
  // The extents are 3, 3 and 8. The tolerance leaves room for the rounding of corners to the grid.
  EXPECT_NEAR(kvxtest::SignedVolume(*out), 3.0 * 3.0 * 8.0, 1e-2);
}

TEST(KVXPolyVoxelConvexHullSweep, StopAfterTheFirstRow) {
  kvxtest::CaptureOutput capture;
  MeshPtr sphere = kvxtest::Icosphere(3);
  for (bool viaRun : {false, true}) {
    SCOPED_TRACE(viaRun);
    auto hull = NewImp();
    Feed(*hull, {sphere.get()}, 4);
    // Accepts progress up to 1.0 and asks for a stop at the next larger value, so part of the grid
    // is left unswept.
    auto* progress = new CallbackProgress([](double iDone) { return iDone <= 1.0; });
    hull->SetProgressCallback(progress);
    // Gives up the reference of the creator; the hull goes on using the callback through its own.
    progress->Release();
    if (!viaRun) {
      ListOutput output;
      // Starts as false here because the stopped sweep is expected to set it.
      bool stopped = false;
      EXPECT_GE(hull->Sweep(&output, stopped), 1);  // the pieces of the first row
      EXPECT_TRUE(stopped);
    } else {
      // A partial sweep is no hull.
      MeshPtr out = EmptyMesh();
      EXPECT_EQ(hull->Run(out.get()), 0);
      EXPECT_EQ(out->GetNbTriangles(), 0);
    }
  }
}

// ---------------------------------------------------------------------------
// Run

TEST(KVXPolyVoxelConvexHullRun, HullsAreClosedAndEncloseTheInput) {
  MeshPtr sphere = kvxtest::Icosphere(3), torus = kvxtest::Torus(48, 24);
  MeshPtr box = kvxtest::Box(5, 3, 2, {0, 0, 0}, {5, 3, 2});
  MeshPtr jittered = kvxtest::Jittered(*sphere, 0.02), cone = kvxtest::OpenCone(24);
  struct Case {
    const char* name;
    const KVXIPolyMesh* mesh;
    std::vector<int> grids;
  };
  // The grid sizes include odd ones such as 3, 7 and 13, where the middle of a symmetric shape
  // falls inside a voxel, and even ones, where voxel faces cut through it.
  const std::vector<Case> cases = {
      {"icosphere", sphere.get(), {1, 2, 4, 8, 13}},
      {"torus", torus.get(), {1, 4, 8, 16}},
      {"box", box.get(), {1, 3, 7}},
      {"jittered sphere", jittered.get(), {5, 12}},
      {"open cone", cone.get(), {1, 6}},
  };
  for (const Case& c : cases) {
    for (int n : c.grids) {
      SCOPED_TRACE(std::string(c.name) + " grid " + std::to_string(n));
      kvxtest::CaptureOutput capture;
      auto hull = NewImp();
      const int taken = Feed(*hull, {c.mesh}, n);
      // The margin added by Feed keeps each vertex strictly inside the box, so no triangle may be
      // refused.
      EXPECT_EQ(taken, c.mesh->GetNbTriangles());
      MeshPtr out = EmptyMesh();
      ASSERT_EQ(hull->Run(out.get()), 1);
      ExpectSoundHull(*out, 1);
      // Repeats the box computation of Feed to get the diagonal of one voxel. The factor 0.1 has
      // to match the one used there.
      KVXMathBox grid = BoxOf({c.mesh});
      grid.Inflate(0.1 * grid.GetDiagonal().Norm());
      const double cell = grid.GetDiagonal().Norm() / n;
      // With one voxel the hull can miss a vertex by grid rounding alone, and 1e-4 of the diagonal
      // is about six and a half grid steps of 1 / 65535. With more voxels the surface is built
      // voxel by voxel and may cut off details up to a voxel's diagonal.
      EXPECT_EQ(EnclosureFault(*out, {c.mesh}, n == 1 ? 1e-4 * cell : cell), "");
    }
  }
}

TEST(KVXPolyVoxelConvexHullRun, ChoiceOfTheOuterHull) {
  MeshPtr big = kvxtest::Icosphere(3, 1.0);
  MeshPtr small = kvxtest::Icosphere(2, 0.4, {4, 0, 0});
  MeshPtr inner = kvxtest::Cube({-0.3, -0.3, -0.3}, {0.3, 0.3, 0.3});
  MeshPtr outerCube = kvxtest::Cube({-1, -1, -1}, {1, 1, 1});
  struct Case {
    const char* name;
    std::vector<const KVXIPolyMesh*> inputs;
    int n;
    bool multiple;
    int components;
    double volume;  // of the delivered hulls
  };
  const double sphere3 = kvxtest::SignedVolume(*big), sphere2 = kvxtest::SignedVolume(*small);
  // The cubes have volumes 2 * 2 * 2 = 8 and 0.6 * 0.6 * 0.6 = 0.216. With six voxels per axis a
  // voxel is about 1.1 wide in x, and the gap of 2.6 between the spheres leaves at least one empty
  // layer between them.
  const std::vector<Case> cases = {
      {"nested boxes: the inner one is never chosen", {inner.get(), outerCube.get()}, 4, false, 1, 8.0},
      {"two bodies apart: the one with more ids", {small.get(), big.get()}, 6, false, 1, sphere3},
      {"two bodies apart, multiple outer hulls", {small.get(), big.get()}, 6, true, 2, sphere3 + sphere2},
      {"nested boxes, multiple outer hulls", {inner.get(), outerCube.get()}, 4, true, 2, 8.0 + 0.216},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::CaptureOutput capture;
    auto hull = NewImp();
    hull->SetMultipleOuterHulls(c.multiple);
    Feed(*hull, c.inputs, c.n);
    MeshPtr out = EmptyMesh();
    ASSERT_EQ(hull->Run(out.get()), 1);
    const kvxtest::MeshStats stats = kvxtest::ComputeStats(*out);
    // The component count has to tell whether the inner cube was delivered: its volume of 0.216 is
    // smaller than the 5 percent tolerance on 8.216 checked below.
    EXPECT_EQ(stats.nbComponents, c.components);
    EXPECT_EQ(stats.nbBoundaryBars, 0);
    EXPECT_EQ(stats.nbMisorientedBars, 0);
    EXPECT_NEAR(kvxtest::SignedVolume(*out), c.volume, 0.05 * c.volume);
  }
}

TEST(KVXPolyVoxelConvexHullRun, BoxInsideNeedsToBeLargerByTheTolerance) {
  // Builds a cube-shaped box from the same lower and upper limit on the three axes.
  const auto box = [](double a0, double a1) { return KVXMathBox({a0, a0, a0}, {a1, a1, a1}); };
  struct Case {
    const char* name;
    KVXMathBox a, b;
    bool inside;
  };
  // The second box is tested for lying inside the first. It may share sides, as with five of the
  // six in the "one side inside" case, but must be smaller on some side by more than the
  // tolerance. A difference of 1e-13 counts as equal.
  const std::vector<Case> cases = {
      {"strictly inside", box(0, 10), box(1, 9), true},
      {"equal", box(0, 10), box(0, 10), false},
      {"equal within the tolerance", box(0, 10), box(1e-13, 10 - 1e-13), false},
      {"sticking out", box(0, 10), box(1, 11), false},
      {"one side inside", box(0, 10), KVXMathBox({0, 0, 0}, {10, 10, 9}), true},
      {"empty A", KVXMathBox(), box(0, 1), false},
      {"empty B", box(0, 1), KVXMathBox(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KVXPolyVoxelConvexHullImp::IsBoxInside(c.a, c.b), c.inside);
  }
}

TEST(KVXPolyVoxelConvexHullRun, MemoryAndFilesGiveTheSameHull) {
  MeshPtr torus = kvxtest::Torus(32, 16);
  kvxtest::ScratchDir dir("kvxvoxelrun");
  std::string texts[2];
  // The first pass keeps its streams in memory and the second uses files. The hull is local to the
  // loop body, so its files are gone before the folder is checked.
  for (int files = 0; files < 2; ++files) {
    kvxtest::CaptureOutput capture;
    const std::string name = dir.File("hull");
    auto hull = NewImp(files ? name.c_str() : nullptr);
    ASSERT_TRUE(hull);
    Feed(*hull, {torus.get()}, 6);
    MeshPtr out = EmptyMesh();
    ASSERT_EQ(hull->Run(out.get()), 1);
    texts[files] = kvxtest::MeshText(*out);
  }
  // Equal texts mean the same vertices and triangles in the same order, not just the same shape.
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_TRUE(dir.IsEmpty());  // every scratch file removed
}

TEST(KVXPolyVoxelConvexHullRun, FailuresLeaveTheOutputUntouched) {
  MeshPtr sphere = kvxtest::Icosphere(2);
  // Records slipped into the output stream before the sweep writes its own.
  struct Case {
    const char* name;
    // The tag comes first, followed by the record's three other values.
    std::int32_t record[4];
    const char* line;
  };
  // The id printed as CC is the size of the tag less 2: 1000002 gives 1000000, and -2147483648
  // gives 2147483646. A tag of -2 therefore means component 0, followed by three vertex record
  // numbers. The most negative tag is written as a difference because 2147483648 is no int
  // literal.
  const std::vector<Case> cases = {
      {"tag 0", {0, 0, 0, 0}, "KVXPolyVoxelConvexHullImp::Run  compteurRecord =  1\n"},
      {"component id out of range", {1000002, 0, 0, 0}, "KVXPolyVoxelConvexHullImp::Run  CC  =  1000000"},
      {"most negative tag", {-2147483647 - 1, 0, 1, 2}, "KVXPolyVoxelConvexHullImp::Run  CC  =  2147483646"},
      {"vertex record number out of range", {-2, 0, 1, 99999999}, "pb au Pb. au translate  index "},
      {"negative vertex record number", {-2, -5, 1, 2}, "pb au Pb. au translate  index "},
  };
  // Runs the records through both ways of choosing hulls, since each has to refuse them.
  for (bool multiple : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (multiple ? " multiple" : " single"));
      kvxtest::CaptureOutput capture;
      auto hull = NewImp();
      hull->SetMultipleOuterHulls(multiple);
      Feed(*hull, {sphere.get()}, 1);
      KVXPolyVoxelConvexHullImp* imp = hull.get();
      auto* progress = new CallbackProgress([&](double iDone) {
        if (iDone == 1.0) {
          // For a hull in memory the stream opened for reading is also an output stream, which the
          // cast reveals. The bad record is written through it at progress 1.0, so Run meets it
          // first and counts it as record 1.
          std::istream* in = imp->GetStreamManager().OpenForRead(imp->StreamName("_OUTPUT").c_str());
          auto* io = dynamic_cast<std::iostream*>(in);
          if (io)
            for (std::int32_t v : c.record) kvxvch::PutI32(*io, v);
        }
        return true;
      });
      hull->SetProgressCallback(progress);
      progress->Release();
      MeshPtr out = EmptyMesh();
      // The sphere itself is sound, so the failure can come from the added record alone.
      EXPECT_EQ(hull->Run(out.get()), 0);
      EXPECT_EQ(out->GetNbVertices(), 0);
      EXPECT_NE(capture.Text().find(c.line), std::string::npos) << capture.Text();
    }
  }
}

TEST(KVXPolyVoxelConvexHullRun, ScratchFileRemovedDuringTheRun) {
  MeshPtr sphere = kvxtest::Icosphere(2);
  struct Case {
    const char* name;
    bool records;  // the output records, else the input tree's streams
    const char* line;
  };
  // Unreadable tree streams used to leave their nodes empty and the run
  // succeeded on part of the input.
  const std::vector<Case> cases = {
      {"output records", true, "KVXPolyVoxelConvexHullImp::Run : pb a l'open de OUTPUT file"},
      {"input tree streams", false, "KVXPolyVoxelConvexHullImp::Sweep : records of the input tree cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::ScratchDir dir("kvxvoxelrun");
    const std::string name = dir.File("gone");
    kvxtest::CaptureOutput capture;
    auto hull = NewImp(name.c_str());
    Feed(*hull, {sphere.get()}, 2);
    // Acts at progress 1.0, when the sweep has begun and the scratch files exist. The hull then
    // finds them missing when it opens them again.
    auto* progress = new CallbackProgress([&](double iDone) {
      if (iDone != 1.0) return true;
      for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(name).parent_path())) {
        const std::string file = entry.path().string();
        // The output file has to match exactly. For the input tree, rfind at position 0 tests for
        // the beginning of the path, so each file whose name starts with "_IF" after the hull's
        // name is removed.
        if (c.records ? file == name + "_OUTPUT" : file.rfind(name + "_IF", 0) == 0) std::filesystem::remove(file);
      }
      return true;
    });
    hull->SetProgressCallback(progress);
    progress->Release();
    MeshPtr out = EmptyMesh();
    EXPECT_EQ(hull->Run(out.get()), 0);
    EXPECT_EQ(out->GetNbVertices(), 0);
    EXPECT_NE(capture.Text().find(c.line), std::string::npos) << capture.Text();
  }
}

TEST(KVXPolyVoxelConvexHullRun, BadInputFailsTheRun) {
  struct Case {
    const char* name;
    // Brings the hull into the state to be tested, with or without a grid and triangles.
    std::function<void(KVXPolyVoxelConvexHull&)> feed;
  };
  MeshPtr grid = kvxtest::Grid(6);
  // The cases fail at different points: some grids are refused at once, some are accepted but
  // receive no triangle, and others take their triangles and fail in Run.
  const std::vector<Case> cases = {
      {"no grid", [](KVXPolyVoxelConvexHull&) {}},
      {"degenerate box",
       [](KVXPolyVoxelConvexHull& h) {
         h.InitVoxelGrid(0, 0, 0, 1, 0, 1, 1, 1, 1);
         const float t[9] = {0, 0.5f, 0.5f, 0, 0.6f, 0.5f, 0, 0.5f, 0.6f};
         h.AddTriangle(t);
       }},
      {"grid of 0", [](KVXPolyVoxelConvexHull& h) { h.InitVoxelGrid(0, 1, 0, 1, 0, 1, 0, 1, 1); }},
      {"no triangle", [](KVXPolyVoxelConvexHull& h) { h.InitVoxelGrid(0, 1, 0, 1, 0, 1, 2, 2, 2); }},
      {"NaN vertex",
       [](KVXPolyVoxelConvexHull& h) {
         h.InitVoxelGrid(0, 1, 0, 1, 0, 1, 1, 1, 1);
         const float t[9] = {std::nanf(""), 0.5f, 0.5f, 0.2f, 0.6f, 0.5f, 0.3f, 0.5f, 0.6f};
         EXPECT_EQ(h.AddTriangle(t), 0);
       }},
      {"flat input, one voxel", [&](KVXPolyVoxelConvexHull& h) { Feed(h, {grid.get()}, 1); }},
      {"slab of 65535 x 65535 voxels",
       [](KVXPolyVoxelConvexHull& h) {
         // InitVoxelGrid accepts this grid, since nx * ny is just 65535, and the triangle is
         // taken; the refusal comes from Run. One layer in x would hold 65535 * 65535 = 4294836225
         // voxels, beyond a signed 32-bit int.
         h.InitVoxelGrid(0, 1, 0, 1, 0, 1, 1, 65535, 65535);
         const float t[9] = {0.1f, 0.5f, 0.5f, 0.2f, 0.6f, 0.5f, 0.3f, 0.5f, 0.6f};
         EXPECT_EQ(h.AddTriangle(t), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::CaptureOutput capture;
    auto hull = NewImp();
    c.feed(*hull);
    MeshPtr out = EmptyMesh();
    EXPECT_EQ(hull->Run(out.get()), 0);
    EXPECT_EQ(out->GetNbVertices(), 0);
  }
  kvxtest::CaptureOutput capture;
  auto hull = NewImp();
  EXPECT_EQ(hull->Run(static_cast<KVXVCHOutputPolygon*>(nullptr)), 0);
}

// Unlike Sweep, which passes component ids on to the output, Run delivers its vertices and
// triangles with the id -1.
TEST(KVXPolyVoxelConvexHullRun, OutputPolygonGetsMinusOneIds) {
  kvxtest::CaptureOutput capture;
  MeshPtr sphere = kvxtest::Icosphere(2);
  auto hull = NewImp();
  Feed(*hull, {sphere.get()}, 3);
  ListOutput output;
  ASSERT_EQ(hull->Run(&output), 1);
  ASSERT_FALSE(output.triangles.empty());
  for (int id : output.vertexIds) EXPECT_EQ(id, -1);
  for (int id : output.triangleIds) EXPECT_EQ(id, -1);
}

// ---------------------------------------------------------------------------
// Hull selector

namespace {

// Lists the hulls in iteration order. Position 0 is the hull the point was found in, or null for a
// point outside, and the hulls directly below it follow.
std::vector<KVXIPolyMesh*> Hulls(KVXVCHullIterator* ioIterator) {
  std::vector<KVXIPolyMesh*> hulls;
  for (ioIterator->Begin(); !ioIterator->IsEnd(); ioIterator->Next()) hulls.push_back(ioIterator->GetHull());
  return hulls;
}

}  // namespace

TEST(KVXVCHullSelector, EmptySelectorAndAPointOnASurface) {
  KVXVCHullSelector* selector = KVXPolyVoxelConvexHull::NewHullSelector(nullptr);
  ASSERT_TRUE(selector);
  KVXVCHullIterator* it = selector->SelectOuterHulls();
  ASSERT_TRUE(it);
  // Without hulls the iterator is still valid and holds the null entry for the outside.
  EXPECT_EQ(Hulls(it), (std::vector<KVXIPolyMesh*>{nullptr}));
  it->Release();

  MeshPtr cube = kvxtest::Cube({0, 0, 0}, {2, 2, 2});
  EXPECT_EQ(selector->AddHull(cube.get()), 0);
  struct Case {
    const char* name;
    KVXMathPoint point;
    bool descends;
  };
  // A point on the surface counts as outside, so the result is the same as for a distant point:
  // null followed by the cube.
  const std::vector<Case> cases = {
      {"inside", {1, 1, 1}, true},
      {"on a face", {2, 1, 1}, false},
      {"outside", {3, 1, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    it = selector->SelectHulls(c.point);
    ASSERT_TRUE(it);
    if (c.descends)
      EXPECT_EQ(Hulls(it), (std::vector<KVXIPolyMesh*>{cube.get()}));
    else
      EXPECT_EQ(Hulls(it), (std::vector<KVXIPolyMesh*>{nullptr, cube.get()}));
    it->Release();
  }
  selector->Release();
}

TEST(KVXVCHullSelector, NestedShellsFromTheVoxelHull) {
  kvxtest::CaptureOutput capture;
  MeshPtr outer = kvxtest::Icosphere(3, 1.0);
  MeshPtr inner = kvxtest::Icosphere(3, 0.5);
  auto hull = NewImp();
  Feed(*hull, {outer.get(), inner.get()}, 10);
  KVXVCHullSelector* selector = hull->ComputeHullSelector();
  ASSERT_TRUE(selector);
  KVXVCHullIterator* it = selector->SelectOuterHulls();
  // The mesh pointers are used after the iterator has been released, but before the selector is.
  const std::vector<KVXIPolyMesh*> top = Hulls(it);
  it->Release();
  ASSERT_EQ(top.size(), 2u);  // null, the outer skin of the outer shell
  EXPECT_EQ(top[0], nullptr);
  EXPECT_NEAR(kvxtest::SignedVolume(*top[1]), kvxtest::SignedVolume(*outer), 0.1);

  // Solids and cavities alternate on the way down: the outer shell's skins,
  // then the inner shell's.
  struct Case {
    const char* name;
    KVXMathPoint point;
    double sign;  // of the hull at position 0; 0 for none
    std::size_t size;
  };
  // At x = 0.75 the point is inside the outer sphere of radius 1 and outside the inner one of
  // radius 0.5. It lies in the outer shell's cavity, whose skin is oriented inward and has a
  // negative volume.
  const std::vector<Case> cases = {
      {"outside", {3, 0, 0}, 0, 2},
      {"between the shells", {0.75, 0, 0}, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    it = selector->SelectHulls(c.point);
    ASSERT_TRUE(it);
    const std::vector<KVXIPolyMesh*> hulls = Hulls(it);
    it->Release();
    ASSERT_EQ(hulls.size(), c.size);
    if (c.sign == 0) {
      EXPECT_EQ(hulls[0], nullptr);
      continue;
    }
    ASSERT_NE(hulls[0], nullptr);
    const double v = kvxtest::SignedVolume(*hulls[0]);
    EXPECT_EQ(v > 0, c.sign > 0) << v;
    // Hulls one level down have the opposite orientation: below a cavity come solids, and below a
    // solid come cavities.
    for (std::size_t k = 1; k < hulls.size(); ++k) EXPECT_EQ(kvxtest::SignedVolume(*hulls[k]) > 0, v < 0);
  }
  selector->Release();
}

TEST(KVXVCHullSelector, DescentStopsAtTheDeepestSolidAndListsItsCavities) {
  // Solids (outward) and cavities (inward, mirrored) nested four deep, given
  // in no particular order.
  const auto solid = [](double a) { return kvxtest::Cube({-a, -a, -a}, {a, a, a}); };
  // Changing the sign of x maps the cube onto itself but reverses the turn of its triangles, so
  // the volume becomes negative.
  const auto cavity = [&](double a) {
    return kvxtest::Transformed(*solid(a), [](const KVXMathPoint& p) { return KVXMathPoint(-p[0], p[1], p[2]); });
  };
  // The half sizes 4, 3, 2 and 1 give the nesting solid, cavity, solid, cavity from the outside
  // in.
  MeshPtr s1 = solid(4), c1 = cavity(3), s2 = solid(2), c2 = cavity(1);
  ASSERT_LT(kvxtest::SignedVolume(*c1), 0.0);
  KVXVCHullSelector* selector = KVXPolyVoxelConvexHull::NewHullSelector(nullptr);
  for (KVXIPolyMesh* m : {c2.get(), s1.get(), s2.get(), c1.get()}) selector->AddHull(m);
  struct Case {
    const char* name;
    KVXMathPoint point;
    std::vector<KVXIPolyMesh*> hulls;
  };
  // The point at 1.5 lies within s1, c1 and s2 but not in c2, so s2 is the deepest hull around it
  // and c2 the one listed below. At 2 it sits on the surface of s2, which does not count as
  // inside, and the descent ends at c1.
  const std::vector<Case> cases = {
      {"in the inner solid", {1.5, 0, 0}, {s2.get(), c2.get()}},
      {"in the outer solid", {3.5, 0, 0}, {s1.get(), c1.get()}},
      {"in the outer cavity", {2.5, 0, 0}, {c1.get(), s2.get()}},
      {"in the inner cavity", {0.5, 0, 0}, {c2.get()}},
      {"outside", {5, 0, 0}, {nullptr, s1.get()}},
      {"on the inner solid's surface", {2, 0, 0}, {c1.get(), s2.get()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXVCHullIterator* it = selector->SelectHulls(c.point);
    ASSERT_TRUE(it);
    EXPECT_EQ(Hulls(it), c.hulls);
    it->Release();
  }
  selector->Release();
}

TEST(KVXPolyVoxelConvexHullRun, RawClassificationSwitchTakesEveryLargeBox) {
  MeshPtr big = kvxtest::Icosphere(3, 1.0);
  MeshPtr small = kvxtest::Icosphere(2, 0.4, {4, 0, 0});
  MeshPtr tiny = kvxtest::Icosphere(1, 0.05, {-2, 0, 0});
  struct Case {
    const char* name;
    bool available;
    const char* value;
    const char* line;  // expected in the diagnostics, or null when no selection is printed
  };
  // The selection is printed when the debug facility is available and the variable is "1". The
  // value "2", or the facility being off, gives the plain path without that text.
  const std::vector<Case> cases = {
      {"switch on", true, "1", " (Selected)\n"},
      {"switch at 2", true, "2", nullptr},
      {"debug facility off", false, "1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings belong to the whole process. They are undone at the end of each pass, which is
    // reached even after a mismatch because the checks in between are EXPECT and not ASSERT.
    KVXGMQSetDebugAvailable(c.available);
    ::setenv("KVXVCHRobustHullClassificationRawTest", c.value, 1);
    kvxtest::CaptureOutput capture;
    auto hull = NewImp();
    hull->SetMultipleOuterHulls(false);
    Feed(*hull, {big.get(), small.get(), tiny.get()}, 6);
    MeshPtr out = EmptyMesh();
    EXPECT_EQ(hull->Run(out.get()), 1);
    const std::string text = capture.Text();
    if (c.line) {
      EXPECT_NE(text.find("KVXVCHRobustHullClassificationRawTest MaxVolume="), std::string::npos);
      EXPECT_NE(text.find(c.line), std::string::npos) << text;
      EXPECT_NE(text.find(" Box(es) selected\n"), std::string::npos);
    } else {
      EXPECT_EQ(text.find("KVXVCHRobustHullClassificationRawTest"), std::string::npos);
    }
    // The big sphere wins either way (most ids).
    EXPECT_NEAR(kvxtest::SignedVolume(*out), kvxtest::SignedVolume(*big), 0.05 * kvxtest::SignedVolume(*big));
    ::unsetenv("KVXVCHRobustHullClassificationRawTest");
    KVXGMQSetDebugAvailable(false);
  }
}

// Defective meshes may either fail or give a hull, and both outcomes are accepted. A failure must
// leave the output empty, and a success must be closed and oriented outward. Non-manifold bars and
// the number of components are not checked here, unlike in ExpectSoundHull.
TEST(KVXPolyVoxelConvexHullRun, DefectiveInputGivesAHullOrZero) {
  MeshPtr soup = kvxtest::TriangleSoup(300), three = kvxtest::BarSharedByThree();
  MeshPtr holes = kvxtest::SphereWithHoles(3, 5), apex = kvxtest::ConesTouchingAtApex(12);
  MeshPtr fin = kvxtest::GridWithFin(6);
  struct Case {
    const char* name;
    const KVXIPolyMesh* mesh;
  };
  const std::vector<Case> cases = {{"self-intersecting soup", soup.get()},
                                   {"bar shared by three triangles", three.get()},
                                   {"sphere with holes", holes.get()},
                                   {"cones touching at their apex", apex.get()},
                                   {"grid with a fin", fin.get()}};
  for (const Case& c : cases) {
    for (int n : {1, 3, 8}) {
      SCOPED_TRACE(std::string(c.name) + " grid " + std::to_string(n));
      kvxtest::CaptureOutput capture;
      auto hull = NewImp();
      Feed(*hull, {c.mesh}, n);
      MeshPtr out = EmptyMesh();
      const int result = hull->Run(out.get());
      if (result == 0) {
        EXPECT_EQ(out->GetNbVertices(), 0);
        continue;
      }
      ASSERT_EQ(result, 1);
      const kvxtest::MeshStats stats = kvxtest::ComputeStats(*out);
      EXPECT_EQ(stats.nbBoundaryBars, 0);
      EXPECT_EQ(stats.nbMisorientedBars, 0);
      EXPECT_GT(kvxtest::SignedVolume(*out), 0.0);
    }
  }
}

TEST(KVXVCHEdgeV, SlackOfOneUnitWithoutFreeEdgeRemoval) {
  // Configurations older than the free-edge removal count crossings up to one
  // unit outside an edge or a face.
  const char* key = "KVXPolyVoxelConvexHullImp::KVXPolyVoxelConvexHullImp";
  // At (50, 60) this triangle has z = 99 + 5/9, less than one unit below the edge's start at 100.
  const Tri below{{40, 50, 99, 70, 50, 100, 50, 80, 100}};  // edge z 100..200 at (50, 60)
  // Its sides pierce the plane at (0, 50) and (0, 55), one unit below the face's lower limit of 1
  // in y.
  const Tri outside{{90, 0, 50, 110, 0, 50, 110, 0, 60}};   // face x = 100 over y, z in [1, 200]
  for (int level : {static_cast<int>(KVXGMQVersionLevel_Latest), 0}) {
    SCOPED_TRACE(level);
    kvxtest::CaptureOutput capture;
    // The level has to be set before the configuration and the hull are created, and is reset once
    // the hull exists so that later tests see the usual one.
    KVXSetGMQLevel(key, level);
    KVXSoftwareConfiguration* configuration = new KVXSoftwareConfiguration;
    std::unique_ptr<KVXPolyVoxelConvexHullImp> hull(
        dynamic_cast<KVXPolyVoxelConvexHullImp*>(KVXPolyVoxelConvexHull::New(nullptr, configuration)));
    configuration->Release();
    KVXResetGMQLevel(key);
    ASSERT_TRUE(hull);
    EXPECT_EQ(hull->GetRemoveFreeEdges(), level != 0);
    hull->InitVoxelGrid(0, 1, 0, 1, 0, 1, 2, 2, 2);
    KVXVCHEdgeV edge(*hull, 2, 50, 60, 100, 200);
    edge.AddTriangle(below.v);
    // With the slack the crossing at 99.56 is counted at level 0; at the latest level it lies
    // outside the edge and is dropped.
    EXPECT_EQ(edge.GetNbCrossings(), level == 0 ? 1 : 0);
    KVXVCHFaceV face(*hull, 0, 100, 1, 200, 0, 200);
    face.AddTriangle(outside.v);
    // The same slack of one unit lets both points at y = 0 count at level 0.
    EXPECT_EQ(face.GetNbCollected(), level == 0 ? 2 : 0);
  }
}

// ---------------------------------------------------------------------------
// Output fingerprints: the meshes, output polygons, components and progress
// calls of a few runs, pinned so that work on the speed of the sweep cannot
// change what it produces.

namespace {

// A running hash over bytes. The start value and the multiplier are part of the pinned results, so
// changing either one invalidates them.
struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  // Mixes in one byte by exclusive or and then multiplies, so the order of the bytes matters. The
  // unsigned product wraps modulo 2 to the power 64, which is well defined.
  void Bytes(const void* iData, std::size_t iSize) {
    const auto* p = static_cast<const unsigned char*>(iData);
    for (std::size_t i = 0; i < iSize; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  // Hashes the bytes of the value as they lie in memory. That suits the numbers and arrays of
  // numbers passed here; a type with padding would bring undefined bytes into the result.
  template <class T>
  void Value(const T& iValue) {
    Bytes(&iValue, sizeof(T));
  }
};

// Hash of the mesh text, of the output polygon of a second run, of the
// components of a sweep and of the progress values it reported.
std::uint64_t Fingerprint(const KVXIPolyMesh& iInput, int iN, const char* iName) {
  kvxtest::CaptureOutput capture;
  Fnv fnv;
  {
    // Each of the three parts has its own block, so its hull is destroyed and its scratch files
    // are gone before the next one starts under the same name.
    auto hull = NewImp(iName);
    Feed(*hull, {&iInput}, iN);
    MeshPtr out = EmptyMesh();
    fnv.Value(hull->Run(out.get()));
    const std::string text = kvxtest::MeshText(*out);
    fnv.Bytes(text.data(), text.size());
  }
  {
    auto hull = NewImp(iName);
    Feed(*hull, {&iInput}, iN);
    ListOutput output;
    // The second part covers the path to an output polygon, where the vertices are hashed as
    // floats and not as mesh text.
    fnv.Value(hull->Run(&output));
    for (const auto& v : output.vertices) fnv.Value(v);
    for (const auto& t : output.triangles) fnv.Value(t);
  }
  {
    auto hull = NewImp(iName);
    Feed(*hull, {&iInput}, iN);
    std::vector<double> calls;
    // Records the progress values in order and lets the sweep run to its end.
    auto* progress = new CallbackProgress([&calls](double iDone) {
      calls.push_back(iDone);
      return true;
    });
    hull->SetProgressCallback(progress);
    progress->Release();
    ListOutput output;
    bool stopped = false;
    fnv.Value(hull->Sweep(&output, stopped));
    fnv.Value(stopped);
    for (const auto& v : output.vertices) fnv.Value(v);
    // Hashes the representative of an id and not the id itself, so the result describes which
    // pieces belong together.
    for (int id : output.vertexIds) fnv.Value(hull->GetRepresentative(id));
    for (const auto& t : output.triangles) fnv.Value(t);
    for (int id : output.triangleIds) fnv.Value(hull->GetRepresentative(id));
    for (int id : hull->GetFirstIds()) fnv.Value(id);
    for (double c : calls) fnv.Value(c);
  }
  return fnv.h;
}

}  // namespace

TEST(KVXPolyVoxelConvexHullRun, OutputOfFewVoxelGridsIsPinned) {
  const MeshPtr bunny = kvxtest::ReadDataMesh("npm_bunny.off");
  ASSERT_TRUE(bunny);
  const MeshPtr bunny1 = kvxtest::Subdivided(*bunny, 1);
  // Two spheres of radius 1 and 0.7 whose centres are more than 3 apart, so the input has two
  // separate bodies.
  const MeshPtr apart = kvxtest::Combined(*kvxtest::Icosphere(3), *kvxtest::Icosphere(2, 0.7, {3.0, 0.5, -0.25}));
  const MeshPtr torus = kvxtest::Torus(40, 12);
  // The expected hashes depend on vertex and triangle order, ids, progress values and return
  // codes. A change that is meant to alter one of these needs new values here, while a pure change
  // of speed must leave them alone.
  const struct {
    const char* mesh;
    const KVXIPolyMesh* input;
    int n;
    std::uint64_t expected;
  } cases[] = {
      {"bunny", bunny1.get(), 1, 0x30572b68dba87625ull}, {"bunny", bunny1.get(), 2, 0x888431580ec0dc0dull},
      {"bunny", bunny1.get(), 4, 0x603be654b06000e7ull}, {"apart", apart.get(), 1, 0x76222a3ddc4fcb35ull},
      {"apart", apart.get(), 2, 0x22109dc11400e4bcull},  {"apart", apart.get(), 4, 0x6cec221d2c0c061aull},
      {"torus", torus.get(), 1, 0x727b69a9165a3a07ull},  {"torus", torus.get(), 2, 0xcecd2727714b2d62ull},
      {"torus", torus.get(), 4, 0x98b2d3f9f20d30abull},
  };
  kvxtest::ScratchDir dir("kvxvoxelrun");
  for (const auto& c : cases) {
    // Memory and files are held to the same expected value, so a difference between the two kinds
    // of stream shows up as well.
    for (bool files : {false, true}) {
      SCOPED_TRACE(std::string(c.mesh) + " n=" + std::to_string(c.n) + (files ? " files" : " memory"));
      const std::string name = dir.File("pinned");
      const std::uint64_t print = Fingerprint(*c.input, c.n, files ? name.c_str() : nullptr);
      EXPECT_EQ(print, c.expected);
    }
  }
  EXPECT_TRUE(dir.IsEmpty());
}

// Covers one voxel and several, since a run that loses its input records must fail for either
// grid.
TEST(KVXPolyVoxelConvexHullRun, UnreadableInputRecordsFailEveryGrid) {
  MeshPtr sphere = kvxtest::Icosphere(2);
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    kvxtest::ScratchDir dir("kvxvoxelrun");
    const std::string name = dir.File("lost");
    kvxtest::CaptureOutput capture;
    auto hull = NewImp(name.c_str());
    ASSERT_GT(Feed(*hull, {sphere.get()}, n), 0);
    // Removed after the triangles were accepted and before Run, so the loss is noticed when the
    // records are opened for reading. The expected message names the file.
    std::filesystem::remove(name + "_IF");
    MeshPtr out = EmptyMesh();
    EXPECT_EQ(hull->Run(out.get()), 0);
    EXPECT_EQ(out->GetNbVertices(), 0);
    EXPECT_NE(capture.Text().find("pb a l'open de " + name + "_IF"), std::string::npos) << capture.Text();
  }
}
