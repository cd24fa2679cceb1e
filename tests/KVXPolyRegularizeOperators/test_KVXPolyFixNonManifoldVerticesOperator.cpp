/*
 * Runs the operator on meshes where separate fans of triangles meet at one vertex, and checks that
 * each further fan ends up with a vertex of its own at the same place while the number of
 * triangles stays the same. A test builds its mesh, records counts, area or text from it, opens a
 * CaptureOutput and then calls Run, which edits the mesh in place; both the result code and the
 * printed text are compared afterwards. CheckMesh returns an empty string for a valid mesh. The
 * failure tests put a forwarding mesh in between that answers wrongly or refuses edits.
 */
#include "KVXPolyFixNonManifoldVerticesOperator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "KVXResult.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

// Counted through the mesh's own queries, so it can confirm what the operator prints. Unreferenced
// indices are skipped, because a vertex without triangles also answers that it is not manifold.
int CountNonManifold(const KVXIPolyMesh& iMesh) {
  int n = 0;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v)
    if (iMesh.IsVertexReferenced(v) && !iMesh.IsManifoldVertex(v)) ++n;
  return n;
}

// Tetrahedron with apex at the origin (vertex 1) and the other three corners
// numbered from iFirst, shifted by iShift so that fans only meet at the apex.
void AddCone(std::vector<KVXMathPoint>& ioPoints, std::vector<std::array<int, 3>>& ioTriangles, double iShift) {
  // Vertices are numbered from 1, so this is the number the next point will get and must be taken
  // before the points are added. With only the apex present it is 2 and the corners are 2, 3, 4;
  // the next cone starts at 5.
  const int b = static_cast<int>(ioPoints.size()) + 1;
  ioPoints.push_back({iShift + 1, 0, 0});
  ioPoints.push_back({iShift, 1, 0});
  ioPoints.push_back({iShift, 0, 1});
  // The four windings run through each of the six bars once in either direction, so the
  // tetrahedron is closed and consistently oriented.
  ioTriangles.push_back({1, b + 1, b});
  ioTriangles.push_back({1, b, b + 2});
  ioTriangles.push_back({1, b + 2, b + 1});
  ioTriangles.push_back({b, b + 1, b + 2});
}

// One pinched mesh with the expected outcome. The number of fans at vertex 1 is newVertices + 1,
// since the first fan keeps the old vertex.
struct SplitCase {
  const char* name;
  kvxtest::MeshPtr (*make)();
  int newVertices;  // vertices the run adds
  int fixed;        // non-manifold vertices found
};

kvxtest::MeshPtr TwoCones() { return kvxtest::PinchedVertex(); }

// Ten vertices and twelve triangles; vertex 1 is the one index the three cones share, so two new
// vertices are expected.
kvxtest::MeshPtr ThreeCones() {
  std::vector<KVXMathPoint> p{{0, 0, 0}};
  std::vector<std::array<int, 3>> t;
  AddCone(p, t, 0.0);
  AddCone(p, t, -3.0);
  AddCone(p, t, 5.0);
  return kvxtest::MakeMesh(p, t);
}

// Two open wedges of two triangles each meeting only at vertex 1.
kvxtest::MeshPtr TwoOpenWedges() {
  // Neither fan closes around vertex 1: each has two free bars there, so a sector must be able to
  // end at a border as well as by coming back to its start.
  return kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {-1, -1, 0}, {0, -1, 0}},
                           {{1, 2, 3}, {1, 3, 4}, {1, 5, 6}, {1, 6, 7}});
}

// Two triangles touching at one corner (a bow tie).
kvxtest::MeshPtr BowTie() {
  // The smallest sectors there are: one triangle each, with no neighbour to walk to.
  return kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}}, {{1, 2, 3}, {1, 4, 5}});
}

class SplitSectors : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitSectors, OneVertexPerFurtherSectorAtTheSamePlace) {
  const SplitCase& c = GetParam();
  kvxtest::MeshPtr mesh = c.make();
  ASSERT_TRUE(mesh);
  // Taken before the run changes the mesh. The meshes are numbered without gaps, so nbV is also
  // the last old index and the added vertices start at nbV + 1.
  const int nbV = mesh->GetNbVertices(), nbT = mesh->GetNbTriangles();
  KVXMathPoint pinch;
  ASSERT_EQ(mesh->GetVertexPosition(1, pinch), KVX_S_OK);

  kvxtest::CaptureOutput capture;
  KVXPolyFixNonManifoldVerticesOperator op(*mesh);
  EXPECT_EQ(op.Run(), 0);
  EXPECT_EQ(op.GetResult(), 0);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  EXPECT_EQ(mesh->GetNbVertices(), nbV + c.newVertices);
  EXPECT_EQ(mesh->GetNbTriangles(), nbT);
  EXPECT_EQ(CountNonManifold(*mesh), 0);
  for (int v = nbV + 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    ASSERT_EQ(mesh->GetVertexPosition(v, p), KVX_S_OK);
    // Exact equality is meant: the new vertex takes over the coordinates and is not computed from
    // its neighbours.
    EXPECT_EQ(p.GetX(), pinch.GetX());
    EXPECT_EQ(p.GetY(), pinch.GetY());
    EXPECT_EQ(p.GetZ(), pinch.GetZ());
  }
  // The whole output is compared, so an extra line fails too. ThreeCones expects a count of 1 and
  // then 3 sectors around vertex 1. A hex escape swallows any hex digits after it, so a message
  // with a letter from a to f behind an accent needs its literal split there.
  const std::string expected = std::to_string(c.fixed) + " vertex non-manifold ont \xE9t\xE9 d\xE9tect\xE9s\n" +
                               "Nbre de secteurs identifi\xE9s autour du vertex 1: " +
                               std::to_string(c.newVertices + 1) + "\n";
  EXPECT_EQ(capture.Text(), expected);
}

INSTANTIATE_TEST_SUITE_P(Fans, SplitSectors,
                         testing::Values(SplitCase{"TwoCones", &TwoCones, 1, 1},
                                         SplitCase{"ThreeCones", &ThreeCones, 2, 1},
                                         SplitCase{"TwoOpenWedges", &TwoOpenWedges, 1, 1},
                                         SplitCase{"BowTie", &BowTie, 1, 1}),
                         [](const testing::TestParamInfo<SplitCase>& i) { return std::string(i.param.name); });

TEST(FixNonManifoldVertices, MovedSectorKeepsItsTrianglesAndTags) {
  kvxtest::MeshPtr mesh = kvxtest::PinchedVertex();
  ASSERT_TRUE(mesh);
  // Gives the eight triangles the tags 101 to 108, which identify them even if the split stores
  // them under other indices.
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t)
    if (mesh->IsTriangle(t)) mesh->SetTriangleTag(t, 100 + t);
  const double area = kvxtest::SurfaceArea(*mesh), volume = kvxtest::SignedVolume(*mesh);
  kvxtest::CaptureOutput capture;
  KVXPolyFixNonManifoldVerticesOperator op(*mesh);
  ASSERT_EQ(op.Run(), 0);
  // Each tetrahedron is now closed on its own: two shells, each vertex in one fan.
  const kvxtest::MeshStats stats = kvxtest::ComputeStats(*mesh);
  EXPECT_TRUE(stats.IsClosed());
  // A closed shell without handles counts 2. Two separate tetrahedra give 8 vertices - 12 bars + 8
  // triangles = 4; while they shared the apex it was 7 - 12 + 8 = 3.
  EXPECT_EQ(stats.EulerCharacteristic(), 4);
  // The sums may run over the triangles in another order after the split, so a few units of
  // rounding are allowed here.
  EXPECT_DOUBLE_EQ(kvxtest::SurfaceArea(*mesh), area);
  EXPECT_DOUBLE_EQ(kvxtest::SignedVolume(*mesh), volume);
  std::vector<int> tags;
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t)
    if (mesh->IsTriangle(t)) tags.push_back(mesh->GetTriangleTag(t));
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tags, (std::vector<int>{101, 102, 103, 104, 105, 106, 107, 108}));
}

TEST(FixNonManifoldVertices, ManifoldMeshesAreLeftAsTheyAre) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
  };
  // A vertex no triangle uses is not manifold to the mesh but has nothing to split.
  kvxtest::MeshPtr loose = kvxtest::Icosphere(1);
  int extra = 0;
  ASSERT_EQ(loose->AddVertex(KVXMathPoint(5, 5, 5), extra), KVX_S_OK);
  Case cases[] = {{"icosphere", kvxtest::Icosphere(3)}, {"grid", kvxtest::Grid(6)}, {"loose vertex", std::move(loose)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text form is compared as a whole, so a moved, renumbered or reordered element shows up
    // as well as a changed count.
    const std::string before = kvxtest::ToOFF(*c.mesh);
    kvxtest::CaptureOutput capture;
    KVXPolyFixNonManifoldVerticesOperator op(*c.mesh);
    EXPECT_EQ(op.Run(), 0);
    EXPECT_EQ(capture.Text(), "0 vertex non-manifold ont \xE9t\xE9 d\xE9tect\xE9s\n");
    EXPECT_EQ(kvxtest::ToOFF(*c.mesh), before);
  }
}

TEST(FixNonManifoldVertices, ElephantWithMergedVertices) {
  kvxtest::ReadOptions options;
  // Merging points at the same place is what makes fans meet at one vertex here; the check on
  // found below keeps the test from passing on a mesh with nothing to split.
  options.mergeCoincidentVertices = true;
  kvxtest::MeshPtr mesh = kvxtest::ReadDataMesh("elephant-with-holes.off", nullptr, options);
  ASSERT_TRUE(mesh);
  const int found = CountNonManifold(*mesh);
  ASSERT_GT(found, 0);
  const int nbT = mesh->GetNbTriangles(), nbV = mesh->GetNbVertices();
  const double area = kvxtest::SurfaceArea(*mesh);
  kvxtest::CaptureOutput capture;
  KVXPolyFixNonManifoldVerticesOperator op(*mesh);
  EXPECT_EQ(op.Run(), 0);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  EXPECT_EQ(CountNonManifold(*mesh), 0);
  EXPECT_EQ(mesh->GetNbTriangles(), nbT);
  // A lower bound: a vertex with two sectors adds one vertex, one with three adds two.
  EXPECT_GE(mesh->GetNbVertices(), nbV + found);
  EXPECT_DOUBLE_EQ(kvxtest::SurfaceArea(*mesh), area);
  // With start position 0, rfind matches at the beginning or not at all. The sector lines that
  // follow are left unchecked.
  EXPECT_EQ(capture.Text().rfind(std::to_string(found) + " vertex non-manifold", 0), 0u);
  // A second run finds nothing.
  capture.Clear();
  // The same operator object runs again, so it must detect afresh and not keep the vertices found
  // before.
  EXPECT_EQ(op.Run(), 0);
  EXPECT_EQ(capture.Text(), "0 vertex non-manifold ont \xE9t\xE9 d\xE9tect\xE9s\n");
}

TEST(FixNonManifoldVertices, BarsOfThreeTrianglesEndTheWalks) {
  // Every vertex of the hinge bar lies on three triangles of one bar: the walk
  // must end and the mesh stay valid whatever the run decides.
  kvxtest::MeshPtr mesh = kvxtest::BarSharedByThree();
  ASSERT_TRUE(mesh);
  const int nbT = mesh->GetNbTriangles();
  kvxtest::CaptureOutput capture;
  KVXPolyFixNonManifoldVerticesOperator op(*mesh);
  const long r = op.Run();
  // Either outcome is accepted, but GetResult must agree with what Run returned.
  EXPECT_TRUE(r == 0 || r == KVX_E_FAIL) << r;
  EXPECT_EQ(op.GetResult(), static_cast<int>(r));
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  EXPECT_EQ(mesh->GetNbTriangles(), nbT);
}

TEST(FixNonManifoldVertices, FailuresAreReported) {
  struct NoIterator : kvxtest::ForwardingMesh {
    using ForwardingMesh::ForwardingMesh;
    KVXIPolySurfaceVertexIterator* GetVertexIterator() const override { return nullptr; }
  };
  // Every vertex looks non-manifold, so manifold ones end with one sector.
  struct AllNonManifold : kvxtest::ForwardingMesh {
    using ForwardingMesh::ForwardingMesh;
    bool IsManifoldVertex(int) const override { return false; }
  };
  {
    NoIterator mesh(kvxtest::PinchedVertex());
    kvxtest::CaptureOutput capture;
    KVXPolyFixNonManifoldVerticesOperator op(mesh);
    // Without an iterator the detection itself fails, so no count is printed before the error.
    EXPECT_EQ(op.Run(), KVX_E_POINTER);
    EXPECT_EQ(op.GetResult(), KVX_E_POINTER);
    EXPECT_EQ(capture.Text(),
              "@@@@ Erreur dans KVXPolyFixNonManifoldVerticesOperator::DetectNonManifoldVertices(...)\n");
  }
  {
    AllNonManifold mesh(kvxtest::Tetrahedron());
    const std::string before = kvxtest::ToOFF(mesh.Inner());
    kvxtest::CaptureOutput capture;
    KVXPolyFixNonManifoldVerticesOperator op(mesh);
    // All four corners are reported as non-manifold, but the first has a single sector. The run
    // stops there: the text holds no line for vertices 2 to 4, and the mesh is unchanged.
    EXPECT_EQ(op.Run(), KVX_E_FAIL);
    EXPECT_EQ(op.GetResult(), KVX_E_FAIL);
    EXPECT_EQ(capture.Text(),
              "4 vertex non-manifold ont \xE9t\xE9 d\xE9tect\xE9s\n"
              "Nbre de secteurs identifi\xE9s autour du vertex 1: 1\n"
              "@@@@ Erreur dans le nombre de secteurs\n"
              "@@@@ Erreur dans KVXPolyFixNonManifoldVerticesOperator::FixNonManifoldVertices(...)\n");
    EXPECT_EQ(kvxtest::ToOFF(mesh.Inner()), before);
  }
}

TEST(FixNonManifoldVertices, ARefusedEditLosesNoTriangle) {
  using Edit = kvxtest::EditFailingMesh::Edit;
  struct Case {
    const char* name;
    Edit edit;
    // How many edits of this kind go through before one is refused.
    int successes;
    // Removals are refused just once, so a later removal, such as taking back a triangle already
    // added, can still succeed.
    int failures;
    // The first triangle edit failed: the mesh is exactly as it was.
    bool unchanged;
  };
  const Case cases[] = {{"first addition refused", Edit::AddTriangle, 0, -1, true},
                        {"first removal refused", Edit::RemoveTriangle, 0, 1, true},
                        {"second addition refused", Edit::AddTriangle, 1, -1, false},
                        {"second removal refused", Edit::RemoveTriangle, 1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::RefPtr<kvxtest::EditFailingMesh> mesh(new kvxtest::EditFailingMesh(kvxtest::PinchedVertex()));
    const std::string before = kvxtest::ToOFF(*mesh);
    const int nbT = mesh->GetNbTriangles();
    const int nbV = mesh->GetNbVertices();
    mesh->FailAfter(c.edit, c.successes, KVX_E_OUTOFMEMORY, c.failures);
    kvxtest::CaptureOutput capture;
    KVXPolyFixNonManifoldVerticesOperator op(*mesh);
    // The mesh's own error code must come through, not a general KVX_E_FAIL. One failure counted
    // below means that the refused kind of edit is not tried again in vain.
    EXPECT_EQ(op.Run(), KVX_E_OUTOFMEMORY);
    EXPECT_EQ(mesh->Failures(c.edit), 1);
    // Holds in the half-done cases too: some triangles may already have moved to the new vertex,
    // but none is lost or doubled.
    EXPECT_EQ(mesh->GetNbTriangles(), nbT);
    EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
    // If nothing could be moved, the vertex added for the new sector has to be gone as well.
    if (c.unchanged) {
      EXPECT_EQ(kvxtest::ToOFF(*mesh), before);
      EXPECT_EQ(mesh->GetNbVertices(), nbV);
    }
  }
}

}  // namespace
