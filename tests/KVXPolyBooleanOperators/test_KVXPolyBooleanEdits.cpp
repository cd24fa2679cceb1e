/*
 * Exercises how an edit object turns operand 0 into the result of a Boolean operation: whole
 * shells of operand 0 are deleted, and shells or triangles of operand 1 are copied into its mesh.
 * SetShellsToDelete and SetShellsToAdd give flag vectors in the form that DeleteShells and
 * AddShells take, indexed by domain with entry 0 unused. Copying needs SetMaps beforehand, because
 * the map ties vertices of operand 1 to those of operand 0, and RemoveNonManifoldBars follows the
 * copies. Operations are 0 for none, 1 union, 2 intersection and 3 difference.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KVXPolyAttributeDomains.h"
#include "KVXPolyBars.h"
#include "KVXPolyBooleanSegments1.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyBooleanSegmentsOper.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"
#include "internal/KVXPolyBooleanEdits.h"

namespace {

using kvxtest::EditFailingMesh;
using kvxtest::MeshPtr;
using Edit = kvxtest::EditFailingMesh::Edit;

// Two operands on one grid, each mesh behind an edit-failing wrapper, with
// one domain per listed triangle range (in index order).
struct EditOperands {
  // Initialisation follows the order in which the members are declared, not this list. The bar
  // sets are not named here, but they are built before gridded0 and gridded1, which take them;
  // declaring them after those two would hand over objects whose lifetime has not begun.
  EditOperands(MeshPtr iMesh0, MeshPtr iMesh1)
      : mesh0(std::move(iMesh0)),
        mesh1(std::move(iMesh1)),
        arithmetic(KVXPolyExactArithmetic::GridMode, -10),
        positions0(mesh0, arithmetic),
        positions1(mesh1, arithmetic),
        gridded0(mesh0, bars0, positions0),
        gridded1(mesh1, bars1, positions1) {}

  // The edit object receives pointers into this fixture, so the fixture has to outlive it. Operand
  // 0 comes first and is the mesh that deletions and copies change.
  KVXPolyBooleanEdits Edits(int iOperation, KVXPolyBooleanObserver* iObserver = nullptr) {
    return KVXPolyBooleanEdits(&mesh0, &gridded0, &mesh1, &gridded1, nullptr, iOperation, iObserver);
  }
  static void AddRanges(KVXPolyAttributeDomains& oShells, const std::vector<std::pair<int, int>>& iRanges) {
    // Both ends of a range belong to it: {1, 12} and {13, 24} put twelve triangles into each of
    // two domains. Domains are added in the order of the ranges, and the flag vectors rely on that
    // order.
    for (const auto& [first, last] : iRanges) {
      const int d = oShells.AddDomain();
      for (int t = first; t <= last; ++t) oShells.AddTriangleIntoDomain(t, d);
    }
  }
  // Volume enclosed by operand 0's triangles at its gridded positions.
  double Volume0() const { return kvxtest::SignedVolume(mesh0, positions0); }

  EditFailingMesh mesh0, mesh1;
  KVXPolyExactArithmetic arithmetic;
  kvxtest::GriddedMeshPositions positions0, positions1;
  KVXPolyBars bars0, bars1;
  KVXPolyGriddedMeshAndBars gridded0, gridded1;
};

// Pairs hold the source index in operand 1, then the copy index in operand 0, in the order of the
// calls. A vertex that SetMaps ties to an existing one is reported too, so the list can be longer
// than the number of vertices created.
class CopyRecorder : public KVXPolyBooleanObserver {
 public:
  long ReactToCopyVertex(int iSource, const KVXIPolyMesh&, int iCopy, const KVXIPolyMesh&) override {
    vertices.push_back({iSource, iCopy});
    return 0;
  }
  long ReactToCopyTriangle(int iSource, const KVXIPolyMesh&, int iCopy, const KVXIPolyMesh&) override {
    triangles.push_back({iSource, iCopy});
    return 0;
  }
  std::vector<std::pair<int, int>> vertices, triangles;
};

// ---- Whole shells -------------------------------------------------------------

using P = KVXPolyBooleanSegmentsOper;

struct ShellCase {
  P::ShellPosition position;
  // Flags for union, intersection, difference: deleted from operand 0, copied
  // from operand 1.
  int deleted[3];
  int copied[3];
};

// The column is operation - 1. Row Inside has deleted {1, 0, 1}: a shell of operand 0 inside
// operand 1 goes for union and difference and stays for intersection. A ContactOnly shell is
// copied by no operation, and a Crossed one is neither deleted nor copied as a whole.
constexpr ShellCase kShellCases[] = {
    {P::Outside, {0, 1, 0}, {1, 0, 0}},     {P::OutsideWithContact, {0, 1, 0}, {1, 0, 0}},
    {P::ContactOnly, {0, 0, 1}, {0, 0, 0}}, {P::InsideWithContact, {1, 0, 1}, {0, 1, 1}},
    {P::Inside, {1, 0, 1}, {0, 1, 1}},      {P::Crossed, {0, 0, 0}, {0, 0, 0}},
};

// Operand 0: a cube inside operand 1's first shell and one outside it;
// operand 1: a large cube around the first, a small one inside the second.
struct NestedShells : EditOperands {
  // A cube has twelve triangles and Combined numbers those of its first argument first, hence the
  // ranges 1 to 12 and 13 to 24. The base is complete before view0 and view1 take its gridded
  // operands. The partition gets its box, which encloses all four cubes (they span -1 to 6),
  // before the search is built on it.
  NestedShells()
      : EditOperands(kvxtest::Combined(*kvxtest::Cube({0, 0, 0}, {1, 1, 1}), *kvxtest::Cube({5, 5, 5}, {6, 6, 6})),
                     kvxtest::Combined(*kvxtest::Cube({-1, -1, -1}, {2, 2, 2}),
                                       *kvxtest::Cube({5.25, 5.25, 5.25}, {5.75, 5.75, 5.75}))),
        view0(gridded0),
        view1(gridded1),
        partition(4, 4, 4) {
    AddRanges(shells0, {{1, 12}, {13, 24}});
    AddRanges(shells1, {{1, 12}, {13, 24}});
    partition.SetBox(KVXMathBox(KVXMathPoint(-8, -8, -8), KVXMathPoint(8, 8, 8)));
    search = std::make_unique<KVXPolyBooleanSegmentsOper>(view0, view1, partition);
    search->SetShells(&shells0, &shells1);
  }
  KVXPolyAttributeDomains shells0, shells1;
  KVXPolyGriddedMeshAndBarsConst view0, view1;
  KVXPolyMeshPartitionOper partition;
  std::unique_ptr<KVXPolyBooleanSegmentsOper> search;
};

TEST(KVXPolyBooleanEdits, ShellsAreDeletedOrCopiedByTheirPositionAndTheOperation) {
  for (const ShellCase& c : kShellCases) {
    for (int operation = 0; operation <= 3; ++operation) {
      SCOPED_TRACE(testing::Message() << "position " << c.position << " operation " << operation);
      // A new fixture for each pair keeps positions recorded for one case from reaching the next.
      // A recorded position decides even where the geometry disagrees: shell 1 of operand 0 lies
      // inside operand 1, yet under Outside it is expected to survive a union.
      NestedShells f;
      for (int d = 1; d <= 2; ++d) {
        f.search->UpdateShellPosition(0, d, c.position);
        f.search->UpdateShellPosition(1, d, c.position);
      }
      KVXPolyBooleanEdits edits = f.Edits(operation);
      const std::vector<int> deleted = edits.SetShellsToDelete(&f.shells0, f.search.get());
      const std::vector<int> copied = edits.SetShellsToAdd(&f.shells1, f.search.get());
      // Operation 0 has no column, so it must not index the table; it deletes and copies nothing.
      // For Inside and operation 3 the entries are deleted[2] = 1 and copied[2] = 1, so both
      // vectors are {0, 1, 1}.
      const int expectedDeleted = operation ? c.deleted[operation - 1] : 0;
      const int expectedCopied = operation ? c.copied[operation - 1] : 0;
      EXPECT_EQ(deleted, (std::vector<int>{0, expectedDeleted, expectedDeleted}));
      EXPECT_EQ(copied, (std::vector<int>{0, expectedCopied, expectedCopied}));
    }
  }
}

TEST(KVXPolyBooleanEdits, ShellsWithoutEvidenceAreTestedAgainstTheOtherOperand) {
  // Shell 1 of operand 0 is inside operand 1, shell 2 outside; shell 1 of
  // operand 1 is outside operand 0, shell 2 inside.
  struct Case {
    int operation;
    std::vector<int> deleted, copied;
  } cases[] = {
      {0, {0, 0, 0}, {0, 0, 0}}, {1, {0, 1, 0}, {0, 1, 0}}, {2, {0, 0, 1}, {0, 0, 1}}, {3, {0, 1, 0}, {0, 0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    NestedShells f;
    // No position has been recorded here, so it has to come from the geometry. For difference,
    // shell 1 of operand 0 is inside and is deleted, {0, 1, 0}, while shell 2 of operand 1 is
    // inside and is copied, {0, 0, 1}.
    KVXPolyBooleanEdits edits = f.Edits(c.operation);
    EXPECT_EQ(edits.SetShellsToDelete(&f.shells0, f.search.get()), c.deleted);
    EXPECT_EQ(edits.SetShellsToAdd(&f.shells1, f.search.get()), c.copied);
  }
}

TEST(KVXPolyBooleanEdits, NoShellFlagsWithoutShellsOrSearch) {
  NestedShells f;
  KVXPolyBooleanEdits edits = f.Edits(1);
  // A null shell set, a null search or an operand without its gridded data gives an empty vector
  // instead of zeros. DeleteShells accepts such a vector as nothing to do.
  EXPECT_TRUE(edits.SetShellsToDelete(nullptr, f.search.get()).empty());
  EXPECT_TRUE(edits.SetShellsToAdd(&f.shells1, nullptr).empty());
  KVXPolyBooleanEdits noGrid(&f.mesh0, nullptr, &f.mesh1, &f.gridded1, nullptr, 1, nullptr);
  EXPECT_TRUE(noGrid.SetShellsToDelete(&f.shells0, f.search.get()).empty());
}

// ---- Deletions ----------------------------------------------------------------

TEST(KVXPolyBooleanEdits, DeletedTrianglesTakeTheirUnusedVerticesExceptThoseOnBars) {
  EditOperands f(kvxtest::Cube(), kvxtest::Cube());
  // The bar set, not the mesh, is what keeps vertices 1 and 2 once the last triangle is gone. The
  // other 6 of the cube's 8 vertices are removed, which leaves 2.
  ASSERT_EQ(f.bars0.AddBar(1, 2), KVX_S_OK);
  KVXPolyBooleanEdits edits = f.Edits(1);
  KVXRawCollint face;
  face.Append(1);
  face.Append(2);
  ASSERT_EQ(edits.DeleteTriangles(face), 0);
  EXPECT_EQ(f.mesh0.GetNbTriangles(), 10);
  EXPECT_EQ(f.mesh0.GetNbVertices(), 8);  // still used by the other faces

  KVXRawCollint all;
  for (int t = 1; t <= 12; ++t) all.Append(t);  // 1 and 2 are gone: passed over
  ASSERT_EQ(edits.DeleteTriangles(all), 0);
  EXPECT_EQ(f.mesh0.GetNbTriangles(), 0);
  EXPECT_EQ(f.mesh0.GetNbVertices(), 2);
  EXPECT_TRUE(f.mesh0.IsVertex(1));
  EXPECT_TRUE(f.mesh0.IsVertex(2));
}

TEST(KVXPolyBooleanEdits, DeleteShellsVisitsEveryFlaggedShellAndReturnsTheFirstFailure) {
  EditOperands f(kvxtest::TwoDisjointCubes(), kvxtest::Cube());
  KVXPolyAttributeDomains shells;
  EditOperands::AddRanges(shells, {{1, 12}, {13, 24}});
  // The first removal of shell 1 is refused; shell 2 goes on.
  f.mesh0.FailAfter(Edit::RemoveTriangle, 0, KVX_E_UNEXPECTED, 1);
  KVXPolyBooleanEdits edits = f.Edits(1);
  // The refusal ends shell 1 but not the loop over the shells, so 12 of the 24 triangles remain.
  // The failure's code is returned although shell 2 was then deleted without trouble.
  EXPECT_EQ(edits.DeleteShells(&shells, {0, 1, 1}), KVX_E_UNEXPECTED);
  EXPECT_EQ(f.mesh0.GetNbTriangles(), 12);
  // One refusal is armed, so triangles 2 to 12 would be gone if the rest of shell 1 had been
  // tried. A shell is given up at its first failure.
  for (int t = 1; t <= 12; ++t) EXPECT_TRUE(f.mesh0.IsTriangle(t)) << t;

  // Unflagged shells stay; no flags, no shells: nothing to do.
  EditOperands g(kvxtest::TwoDisjointCubes(), kvxtest::Cube());
  // The same domains serve this mesh because both fixtures number their two cubes alike.
  KVXPolyBooleanEdits other = g.Edits(1);
  EXPECT_EQ(other.DeleteShells(&shells, {0, 0, 1}), 0);
  EXPECT_EQ(g.mesh0.GetNbTriangles(), 12);
  EXPECT_TRUE(g.mesh0.IsTriangle(1));
  EXPECT_EQ(other.DeleteShells(&shells, {}), 0);
  EXPECT_EQ(other.DeleteShells(nullptr, {0, 1, 1}), 0);
  EXPECT_EQ(g.mesh0.GetNbTriangles(), 12);
}

// ---- Copies -------------------------------------------------------------------

// Constructed points with the given locations on both meshes.
struct Points {
  // segments is given the address of source, so source is declared first and destroyed last.
  Points(const KVXIPolyMesh& iMesh0, const KVXIPolyMesh& iMesh1) : source(&iMesh0, &iMesh1) {
    source.AddIntersectionPoint(KVXPolyIntersectionPoint());
    segments = std::make_unique<KVXPolyBooleanSegments2>(&source);
  }
  // The third argument is the same for every point, so the results depend on where a point lies on
  // the two meshes.
  void Add(const KVXPolyMPointTopo& iOn0, const KVXPolyMPointTopo& iOn1) { segments->AddPoint(iOn0, iOn1, {0, 0, 0}); }
  static KVXPolyMPointTopo Vertex(int v) {
    KVXPolyMPointTopo at;
    at.SetVertex(v);
    return at;
  }
  KVXPolyBooleanSegments1 source;
  std::unique_ptr<KVXPolyBooleanSegments2> segments;
};

TEST(KVXPolyBooleanEdits, TheFirstConstructedPointNamingASecondOperandVertexFixesItsMap) {
  EditOperands f(kvxtest::Cube(), kvxtest::Cube());
  Points points(f.mesh0, f.mesh1);
  KVXPolyMPointTopo bar;
  bar.SetBar(1, 2);
  points.Add(Points::Vertex(1), Points::Vertex(3));
  points.Add(Points::Vertex(2), Points::Vertex(3));   // 3 is taken
  points.Add(bar, Points::Vertex(4));                 // not a vertex on operand 0
  points.Add(Points::Vertex(99), Points::Vertex(5));  // no such vertex
  points.Add(Points::Vertex(6), Points::Vertex(0));
  CopyRecorder recorder;
  KVXPolyBooleanEdits edits = f.Edits(1, &recorder);
  ASSERT_EQ(edits.SetMaps(points.segments.get()), 0);
  EXPECT_EQ(edits.GetMappedVertex(3), 1);
  EXPECT_EQ(edits.GetMappedVertex(4), 0);
  EXPECT_EQ(edits.GetMappedVertex(5), 0);
  // The mapping is reported as a copy of vertex 3 to vertex 1 although no vertex is created. The
  // four points that are passed over report nothing.
  EXPECT_EQ(recorder.vertices, (std::vector<std::pair<int, int>>{{3, 1}}));
  EXPECT_EQ(edits.SetMaps(points.segments.get()), KVX_E_FAIL);  // a map exists
  edits.ResetMaps();
  // A null argument fails without leaving a map behind; otherwise the next call would be refused
  // like the repeated one above.
  EXPECT_EQ(edits.SetMaps(nullptr), KVX_E_FAIL);
  EXPECT_EQ(edits.SetMaps(points.segments.get()), 0);
}

TEST(KVXPolyBooleanEdits, CopiesKeepOrReverseTheSecondOperandsOrientation) {
  struct Case {
    int operation;
    double volume;  // of operand 0 after copying the moved cube
  } cases[] = {{1, 2.0}, {2, 2.0}, {3, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    EditOperands f(kvxtest::Cube(), kvxtest::Cube({2, 0, 0}, {3, 1, 1}));
    Points points(f.mesh0, f.mesh1);
    CopyRecorder recorder;
    KVXPolyBooleanEdits edits = f.Edits(c.operation, &recorder);
    // There are no points, yet the call is needed because copying depends on a map being there.
    // With nothing mapped, all vertices of operand 1 become new ones: 8 + 8 = 16 vertices and 12 +
    // 12 = 24 triangles.
    ASSERT_EQ(edits.SetMaps(points.segments.get()), 0);
    KVXPolyAttributeDomains shells;
    EditOperands::AddRanges(shells, {{1, 12}});
    ASSERT_EQ(edits.AddShells(&shells, {0, 1}), 0);
    EXPECT_EQ(f.mesh0.GetNbVertices(), 16);
    EXPECT_EQ(f.mesh0.GetNbTriangles(), 24);
    // A vertex shared by several triangles is copied once, so 8 calls are expected and not three
    // per triangle.
    EXPECT_EQ(recorder.vertices.size(), 8u);
    EXPECT_EQ(recorder.triangles.size(), 12u);
    // The signed volume reveals the orientation: a copy that keeps it adds 1 to the first cube's
    // 1, and a reversed one, as difference needs, subtracts 1 and gives 0.
    EXPECT_NEAR(f.Volume0(), c.volume, 1e-12);
    EXPECT_EQ(edits.GetNonManifoldBars().Size(), 0);
    // Every copied vertex took its source's gridded position.
    for (const auto& [source, copy] : recorder.vertices) {
      KVXMathPoint p, q;
      ASSERT_GE(f.positions1.Get(source, p), 0);
      ASSERT_GE(f.positions0.Get(copy, q), 0);
      EXPECT_EQ(p, q);
    }
  }
}

TEST(KVXPolyBooleanEdits, OppositeDuplicatesLeftByCopiesAreRemoved) {
  // The second cube shares the face x = 1 of the first: its four vertices
  // are mapped, and the copied face lands on the first cube's face with the
  // opposite orientation.
  EditOperands f(kvxtest::Cube(), kvxtest::Cube({1, 0, 0}, {2, 1, 1}));
  Points points(f.mesh0, f.mesh1);
  for (int w = 1; w <= f.mesh1.GetMaxVertexIndex(); ++w) {
    KVXMathPoint q;
    f.mesh1.GetVertexPosition(w, q);
    // Exact comparison is enough because the corners of both cubes have whole-number coordinates.
    // Only the corners at x = 1 coincide, which gives four pairs.
    for (int v = 1; v <= f.mesh0.GetMaxVertexIndex(); ++v) {
      KVXMathPoint p;
      f.mesh0.GetVertexPosition(v, p);
      if (p == q) points.Add(Points::Vertex(v), Points::Vertex(w));
    }
  }
  ASSERT_EQ(points.segments->GetNbMeshPoints(), 4);
  KVXPolyBooleanEdits edits = f.Edits(1);
  ASSERT_EQ(edits.SetMaps(points.segments.get()), 0);
  KVXRawCollint all;
  for (int t = 1; t <= 12; ++t) all.Append(t);
  // Capturing starts before the copy because the first message is written while triangles are
  // added, and it stays active for the messages of the removal.
  kvxtest::CaptureOutput out;
  ASSERT_EQ(edits.AddTriangles(all), 0);
  EXPECT_EQ(f.mesh0.GetNbVertices(), 12);
  EXPECT_GT(edits.GetNonManifoldBars().Size(), 0);
  EXPECT_NE(out.Text().find("** Non-manifold bar **: "), std::string::npos);

  // AddTriangles gathers the bars; the removal is this separate step. Each border bar of the
  // shared face carries two triangles from either cube until the face's opposite triangles, two
  // from each cube, are removed. That leaves 24 - 4 = 20 triangles and two on each such bar, so
  // the surface is closed again.
  EXPECT_EQ(edits.RemoveNonManifoldBars(), 0);
  EXPECT_NE(out.Text().find("** Removed non-manifold bar **: "), std::string::npos);
  EXPECT_EQ(out.Text().find("** Could not remove"), std::string::npos);
  const kvxtest::MeshStats stats = kvxtest::ComputeStats(f.mesh0);
  EXPECT_EQ(stats.nbTriangles, 20);
  EXPECT_TRUE(stats.IsClosed());
  EXPECT_EQ(stats.nbNonManifoldBars, 0);
  EXPECT_EQ(stats.nbMisorientedBars, 0);
  EXPECT_DOUBLE_EQ(f.Volume0(), 2.0);
}

TEST(KVXPolyBooleanEdits, AFailedCopyEndsTheCopyingWithTheMeshsCode) {
  EditOperands f(kvxtest::Cube(), kvxtest::TwoDisjointCubes());
  Points points(f.mesh0, f.mesh1);
  KVXPolyBooleanEdits edits = f.Edits(1);
  ASSERT_EQ(edits.SetMaps(points.segments.get()), 0);
  KVXPolyAttributeDomains shells;
  EditOperands::AddRanges(shells, {{1, 12}, {13, 24}});
  // Three additions pass and the fourth is refused. The triangles already copied stay, and unlike
  // DeleteShells, AddShells does not go on to the next shell, which the single counted failure
  // confirms.
  f.mesh0.FailAfter(Edit::AddTriangle, 3, KVX_E_UNEXPECTED);
  EXPECT_EQ(edits.AddShells(&shells, {0, 1, 1}), KVX_E_UNEXPECTED);
  EXPECT_EQ(f.mesh0.GetNbTriangles(), 12 + 3);
  EXPECT_EQ(f.mesh0.Failures(Edit::AddTriangle), 1);
  // Without a map nothing is copied.
  EditOperands g(kvxtest::Cube(), kvxtest::Cube({2, 0, 0}, {3, 1, 1}));
  KVXRawCollint one;
  one.Append(1);
  // This edit object has had no SetMaps call, and it reports success while leaving the mesh
  // unchanged.
  EXPECT_EQ(g.Edits(1).AddTriangles(one), 0);
  EXPECT_EQ(g.mesh0.GetNbTriangles(), 12);
}

}  // namespace
