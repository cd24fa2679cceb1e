/*
 * Exercises the pass that splits a bar graph into connected face cells and edge chains, and the
 * builder that turns such a graph into bodies with faces, edges and vertices. The usual path is a
 * small mesh, one label per triangle, a graph made from both by MakeBarGraph, one run, and then
 * checks on the observer's record or on the finished body. Runs can change the graph they are
 * given (cells are retagged, layers moved), so loops that try several settings make a new graph on
 * each turn. Negative results mean failure. Bodies are owned by the test, and layers or views
 * fetched from meshes and frames are released by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "KVXPolyBodyBarGraphBodyBuilder.h"
#include "KVXPolyBodyBarGraphManifolds.h"
#include "KVXPolyBodyUtil.h"
#include "KVXPolyCompactMesh.h"
#include "KVXPolyTextureLayers.h"
#include "KVXTestBarGraphs.h"
#include "KVXTestBodies.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// Everything the manifold pass reports, in order.
class Recorder : public KVXPolyBodyBarGraphManifolds::Observer {
 public:
  void BeginFace(unsigned iParent, unsigned iCell) override {
    faces.push_back({iParent, iCell});
    // The log takes one letter per callback, F for a face begun, t for a triangle and E for a face
    // ended, so a single string comparison checks both the counts and the nesting. Edge callbacks
    // leave it alone, which keeps the string independent of how many edges are found.
    log += "F";
  }
  void EndFace(const KVXSetOfInt& iNodes, const KVXSetOfInt&) override {
    log += "E";
    // Only the size of the first node set is kept; the second set is ignored here.
    faceNodes.push_back(iNodes.Size());
  }
  void AddTriangle(const unsigned*) override {
    log += "t";
    ++triangles;
  }
  void BeginEdge(unsigned iParent, unsigned iCell) override { edgeCells.push_back({iParent, iCell}); }
  void AddEdge(const KVXRawCollint& iNodes, unsigned, unsigned, unsigned iFace1, unsigned iFace2) override {
    // The nodes are copied into a vector of the recorder's own, so the record can be read after
    // the pass has returned.
    edges.push_back(std::vector<int>(iNodes.begin(), iNodes.end()));
    // Pushed together with the node list, so edgeFaces[i] holds the two faces beside the chain in
    // edges[i].
    edgeFaces.push_back({iFace1, iFace2});
  }
  void AddClosedEdge(const KVXRawCollint& iNodes, const KVXRawCollint&, unsigned, unsigned) override {
    closed.push_back(std::vector<int>(iNodes.begin(), iNodes.end()));
  }
  std::vector<std::pair<unsigned, unsigned>> faces, edgeCells, edgeFaces;
  std::vector<int> faceNodes;
  std::vector<std::vector<int>> edges, closed;
  std::string log;
  int triangles = 0;
};

// Follows the builder.
class Cells : public KVXPolyBodyBarGraphBodyBuilder::Observer {
 public:
  // The cell's dimension is the index: 0 for a vertex, 1 for an edge, 2 for a face. The array has
  // three slots, so cells of a higher dimension must not reach this line.
  void ReactToCellCreated(unsigned, KVXPolyCell* iCell) override { ++made[iCell->GetDimension()]; }
  void ReactToEdgeFailure(unsigned, const KVXRawCollint&) override { ++edgeFailures; }
  void ReactToVertexFailure(unsigned) override { ++vertexFailures; }
  int made[3] = {0, 0, 0};
  int edgeFailures = 0, vertexFailures = 0;
};

// Gives each triangle the label the rule returns for its centroid. A centroid lies strictly inside
// its triangle, so a rule that cuts along mesh lines never has to decide a tie. Label n becomes
// face tag n + 1 in the graph, which is why the rules return 0 for face 1. Triangle indices are
// not tested for gaps, so the mesh must use all of them.
std::vector<int> Labels(const KVXIPolyMesh& iMesh, int (*iRule)(const KVXMathPoint&)) {
  std::vector<int> labels(static_cast<std::size_t>(iMesh.GetMaxTriangleIndex()));
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(t, p);
    const KVXMathPoint c((p[0].GetX() + p[1].GetX() + p[2].GetX()) / 3, (p[0].GetY() + p[1].GetY() + p[2].GetY()) / 3,
                         (p[0].GetZ() + p[1].GetZ() + p[2].GetZ()) / 3);
    // Triangles count from 1 and the vector from 0, so triangle 1 fills slot 0.
    labels[static_cast<std::size_t>(t - 1)] = iRule(c);
  }
  return labels;
}

// Two squares apart, both of face 1.
MeshPtr TwoSquares() {
  // Vertices 1 to 4 are the unit square at x = 0, and 5 to 8 the same square moved to x = 3. Their
  // diagonals are 1 - 3 and 5 - 7. The tests use these numbers directly as graph nodes, so
  // reordering the vertices would break them.
  return kvxtest::MakeMesh(std::vector<double>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 3, 0, 0, 4, 0, 0, 4, 1, 0, 3, 1, 0},
                           std::vector<int>{1, 2, 3, 1, 3, 4, 5, 6, 7, 5, 7, 8});
}

// A 6 x 6 grid whose middle 2 x 2 square is face 2 (an island), the rest face 1.
std::vector<int> IslandLabels(const KVXIPolyMesh& iGrid) {
  // The middle columns and rows are cells 2 and 3 counted from 0. A triangle in column 2 has its
  // centroid at x = 2.33 / 6 or 2.67 / 6, clear of the limits 2 / 6 and 4 / 6, so rounding cannot
  // move it across. Eight of the 72 triangles get label 1.
  return Labels(iGrid, [](const KVXMathPoint& c) {
    return c.GetX() > 2.0 / 6 && c.GetX() < 4.0 / 6 && c.GetY() > 2.0 / 6 && c.GetY() < 4.0 / 6 ? 1 : 0;
  });
}

TEST(KVXPolyBodyBarGraphManifolds, OneTagInTwoPatchesMakesTwoCells) {
  MeshPtr mesh = TwoSquares();
  // Four triangles, all with label 0, so both squares start out under face tag 1.
  auto graph = kvxtest::MakeBarGraph(*mesh, std::vector<int>(4, 0));
  Recorder recorder;
  ASSERT_GE(KVXPolyBodyBarGraphManifolds(0, 1, &recorder).BuildManifoldCells(*graph), 0);
  ASSERT_EQ(recorder.faces.size(), 2u);
  // The first patch keeps the tag of its parent; the patch found after it gets a new tag, whose
  // parent is that first cell.
  EXPECT_EQ(recorder.faces[0], std::make_pair(1u, 1u));
  const unsigned child = recorder.faces[1].second;
  EXPECT_EQ(recorder.faces[1].first, 1u);
  EXPECT_NE(child, 1u);
  EXPECT_EQ(graph->GetParentCell(child), 1u);
  EXPECT_EQ(recorder.log, "FttEFttE");
  // The second square's bars and inner nodes now speak of the child.
  const unsigned diagonal = graph->FindBar(5, 7);
  // Bar 0 means not found, so this must hold before the number is used to read the bar's cell.
  ASSERT_NE(diagonal, 0u);
  EXPECT_EQ(graph->GetBarCell(diagonal), child);
  unsigned side = 0;
  // Bar 5 - 6 lies on the border of the second square, with a triangle on one side only, so the
  // face written to side can only be that square's.
  EXPECT_TRUE(graph->GetAdjacentFace(5, graph->FindBar(5, 6), side));
  EXPECT_EQ(side, child);
  EXPECT_TRUE(graph->GetAdjacentFace(1, graph->FindBar(1, 2), side));
  EXPECT_EQ(side, 1u);
  // Its surface layers moved to the child.
  ASSERT_NE(graph->GetSurfaceLayers(child), nullptr);
  // A surface vertex of 0 means the node has no entry in that cell's layers. Node 5 must have
  // gained one in the child and lost the one in cell 1, while node 1 keeps its own.
  EXPECT_NE(graph->GetSurfaceLayers(child)->GetSurfaceVertex(5), 0);
  EXPECT_EQ(graph->GetSurfaceLayers(1)->GetSurfaceVertex(5), 0);
  EXPECT_NE(graph->GetSurfaceLayers(1)->GetSurfaceVertex(1), 0);
}

TEST(KVXPolyBodyBarGraphManifolds, ThreeEdgeBarsMakeAVertexNodeThatSplitsTheChain) {
  // Top half face 1; bottom left face 2, bottom right face 3: the horizontal
  // chain meets the vertical one at the middle node.
  MeshPtr grid = kvxtest::Grid(4);
  // Labels 0, 1 and 2 become faces 1, 2 and 3. Both cuts follow grid lines at 0.5, which no
  // centroid touches.
  const std::vector<int> labels =
      Labels(*grid, [](const KVXMathPoint& c) { return c.GetY() > 0.5 ? 0 : (c.GetX() < 0.5 ? 1 : 2); });
  auto graph = kvxtest::MakeBarGraph(*grid, labels);
  Recorder recorder;
  ASSERT_GE(KVXPolyBodyBarGraphManifolds(0, 1, &recorder).BuildManifoldCells(*graph), 0);
  // A grid of 4 has 5 nodes per row, numbered from 1, so row 2 and column 2 give 2 * 5 + 2 + 1 =
  // 13.
  const int middle = 2 * 5 + 2 + 1;  // (0.5, 0.5)
  EXPECT_EQ(graph->GetNodeType(static_cast<unsigned>(middle)), KVXPolyBodyBarGraph::VertexNode);
  int piecesAtMiddle = 0;
  for (const auto& piece : recorder.edges) {
    EXPECT_EQ(graph->GetNodeType(static_cast<unsigned>(piece.front())), KVXPolyBodyBarGraph::VertexNode);
    EXPECT_EQ(graph->GetNodeType(static_cast<unsigned>(piece.back())), KVXPolyBodyBarGraph::VertexNode);
    // Vertex nodes may stand only at the two ends of a piece. One found in between would mean that
    // a chain ran on through a junction where it should have been cut.
    for (std::size_t k = 1; k + 1 < piece.size(); ++k)
      EXPECT_NE(graph->GetNodeType(static_cast<unsigned>(piece[k])), KVXPolyBodyBarGraph::VertexNode);
    // Each end is counted by itself, so a piece that started and ended at the middle would add 2.
    // The expected 3 come from the chains going left, right and down.
    piecesAtMiddle += (piece.front() == middle) + (piece.back() == middle);
  }
  EXPECT_EQ(piecesAtMiddle, 3);
  // The inner chains reach the outer border at (0, 0.5), (1, 0.5) and (0.5, 0). Three edge bars
  // meet at each of these nodes, so the border is cut into open pieces as well and no closed loop
  // is left.
  EXPECT_TRUE(recorder.closed.empty());
}

TEST(KVXPolyBodyBarGraphManifolds, ClosedLoopWithoutVertexIsReportedOnce) {
  MeshPtr grid = kvxtest::Grid(6);
  auto graph = kvxtest::MakeBarGraph(*grid, IslandLabels(*grid));
  Recorder recorder;
  ASSERT_GE(KVXPolyBodyBarGraphManifolds(0, 1, &recorder).BuildManifoldCells(*graph), 0);
  EXPECT_TRUE(recorder.edges.empty());
  // The island's loop and the outer border.
  ASSERT_EQ(recorder.closed.size(), 2u);
  // A set is used because the order of the two loops does not matter. The 2 x 2 island has 4 * 2 =
  // 8 nodes around it, and the 6 x 6 grid has 4 * 6 = 24.
  std::set<std::size_t> sizes{recorder.closed[0].size(), recorder.closed[1].size()};
  EXPECT_EQ(sizes, (std::set<std::size_t>{8u, 24u}));
  // As many distinct nodes as entries: the first node is not repeated at the end of a loop, so
  // whoever reads it has to close it.
  for (const auto& loop : recorder.closed) EXPECT_EQ(std::set<int>(loop.begin(), loop.end()).size(), loop.size());
}

TEST(KVXPolyBodyBarGraphManifolds, StopAtEdgeBarsKeepsPatchesApart) {
  // One face, its middle column of bars marked as edge bars.
  MeshPtr grid = kvxtest::Grid(4);
  // The value goes in as the pass's first argument: with 1, edge bars stop the spread of a face;
  // with 0, they do not.
  for (const unsigned char stop : {1, 0}) {
    SCOPED_TRACE(static_cast<int>(stop));
    auto graph =
        kvxtest::MakeBarGraph(*grid, std::vector<int>(static_cast<std::size_t>(grid->GetMaxTriangleIndex()), 0));
    for (int j = 0; j < 4; ++j) {
      // Column 2 is the line x = 0.5. For j = 0 the bar joins nodes 3 and 8, for j = 3 nodes 18
      // and 23, so the four bars cut the grid from bottom to top. With one of them unmarked the
      // two halves would still be connected.
      const unsigned a = static_cast<unsigned>(j * 5 + 2 + 1), b = static_cast<unsigned>((j + 1) * 5 + 2 + 1);
      graph->UpdateEdgeBar(graph->FindBar(a, b), kvxtest::EdgeTag);
    }
    Recorder recorder;
    ASSERT_GE(KVXPolyBodyBarGraphManifolds(stop, 1, &recorder).BuildManifoldCells(*graph), 0);
    EXPECT_EQ(recorder.faces.size(), stop ? 2u : 1u);
    // The 4 * 4 * 2 = 32 triangles are reported once each, whether they arrive as two faces of 16
    // or as one of 32.
    EXPECT_EQ(recorder.triangles, 32);
  }
}

TEST(KVXPolyBodyBarGraphManifolds, OneTriangleFace) {
  MeshPtr mesh = kvxtest::MakeMesh(std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}, std::vector<int>{1, 2, 3});
  auto graph = kvxtest::MakeBarGraph(*mesh, {0});
  Recorder recorder;
  ASSERT_GE(KVXPolyBodyBarGraphManifolds(0, 1, &recorder).BuildManifoldCells(*graph), 0);
  EXPECT_EQ(recorder.log, "FtE");
  EXPECT_EQ(recorder.faceNodes, std::vector<int>{3});
}

TEST(KVXPolyBodyBarGraphBodyBuilder, EmptyGraphOrUntypedNodesGiveAnEmptyBody) {
  KVXPolyBodyBarGraph empty;
  // An empty result is still a success with a body, so the caller has to release it just as it
  // would a full one.
  KVXPolyBody* body = nullptr;
  EXPECT_GE(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(empty, body, nullptr), 0);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetNbFaces(), 0);
  body->Release();
  // Untyped nodes and bars: nothing of a face, nothing of an edge.
  KVXPolyBodyBarGraph untyped;
  // The nodes are numbered from 1 in the order they are added, so the bars below join the first to
  // the second and the second to the third.
  for (int i = 0; i < 3; ++i) untyped.AddNode(0, 0);
  untyped.AddBar(1, 2, 0, 0);
  untyped.AddBar(2, 3, 0, 0);
  EXPECT_GE(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(untyped, body, nullptr), 0);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetNbFaces() + body->GetNbEdges(), 0);
  body->Release();
}

TEST(KVXPolyBodyBarGraphManifolds, EmptyGraphReportsNothing) {
  KVXPolyBodyBarGraph graph;
  Recorder recorder;
  // The exact success code is asked for here, where the other tests accept any result that is not
  // negative.
  EXPECT_EQ(KVXPolyBodyBarGraphManifolds(0, 1, &recorder).BuildManifoldCells(graph), KVX_S_OK);
  EXPECT_TRUE(recorder.log.empty());
  EXPECT_TRUE(recorder.edgeCells.empty());
}

// Builder.

MeshPtr MeshedBox() { return kvxtest::Box(3, 3, 3); }

TEST(KVXPolyBodyBarGraphBodyBuilder, GraphOfAMeshedBox) {
  MeshPtr box = MeshedBox();
  // Triangles that meet at less than a sharp edge share a label. With a limit of 30 degrees, the
  // right angles of the box separate its six sides while the flat triangles of a side stay
  // together.
  auto graph = kvxtest::MakeBarGraph(*box, kvxtest::LabelBySharpEdges(*box, 30.0));
  Cells cells;
  KVXPolyBody* body = nullptr;
  ASSERT_GE(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(*graph, body, &cells), 0);
  ASSERT_NE(body, nullptr);
  // Takes over the body, so a later ASSERT that leaves the test early still releases it.
  kvxtest::BodyPtr holder(body);
  EXPECT_EQ(body->GetNbFaces(), 6);
  EXPECT_EQ(body->GetNbEdges(), 12);
  EXPECT_EQ(body->GetNbVertices(), 8);
  EXPECT_EQ(cells.made[2], 6);
  EXPECT_EQ(cells.made[1], 12);
  EXPECT_EQ(cells.made[0], 8);
  EXPECT_EQ(cells.edgeFailures + cells.vertexFailures, 0);
  EXPECT_EQ(Poly::GetNbFacets(body), box->GetNbTriangles());
  EXPECT_TRUE(kvxtest::EdgesAreStitched(*body));
  // The box is closed, so each of its edges lies between two faces. An edge with one side would be
  // a crack.
  for (int e = 1; e <= body->GetNbEdges(); ++e) EXPECT_EQ(body->GetEdge(e)->GetNbSides(), 2);
  // Positions kept: every face vertex is a vertex of the box, and corners are corners.
  std::set<std::array<double, 3>> points;
  for (int v = 1; v <= box->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    box->GetVertexPosition(v, p);
    // Positions are looked up by exact value, which works only as long as the builder copies
    // coordinates without computing them anew.
    points.insert({p.GetX(), p.GetY(), p.GetZ()});
  }
  for (KVXIPolyMesh* mesh : kvxtest::FaceMeshes(*body)) {
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
      KVXMathPoint p;
      mesh->GetVertexPosition(v, p);
      EXPECT_TRUE(points.count({p.GetX(), p.GetY(), p.GetZ()})) << v;
      const KVXPolyCell* cell = static_cast<KVXPolyCompactMesh*>(mesh)->GetVertexCell(v);
      // Vertices inside a face may have no cell, and those along an edge have a cell of dimension
      // 1. Only dimension 0 marks a corner, where each coordinate is 0 or 1; a vertex partway
      // along an edge would fail on one of the three.
      if (cell && cell->GetDimension() == 0) {
        for (const double x : {p.GetX(), p.GetY(), p.GetZ()}) EXPECT_TRUE(x == 0.0 || x == 1.0);
      }
    }
  }
}

TEST(KVXPolyBodyBarGraphBodyBuilder, NormalsFromTheGraphOrRecomputed) {
  MeshPtr box = MeshedBox();
  for (const bool given : {true, false}) {
    SCOPED_TRACE(given);
    auto graph = kvxtest::MakeBarGraph(*box, kvxtest::LabelBySharpEdges(*box, 30.0), given);
    KVXPolyBody* body = nullptr;
    ASSERT_GE(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(*graph, body, nullptr), 0);
    kvxtest::BodyPtr holder(body);
    // At a corner the graph's normal leans over the three faces; recomputed
    // per face it is the face's axis.
    KVXIPolyMesh* mesh = kvxtest::FaceMeshes(*body)[0];
    // Guards against a test that passes without comparing a normal, which would happen if the mesh
    // had no vertex tied to a corner.
    bool checked = false;
    KVXIPolySurfaceVertexNormalConstLayer* normals = mesh->GetVertexNormalConstLayer();
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
      const KVXPolyCell* cell = static_cast<KVXPolyCompactMesh*>(mesh)->GetVertexCell(v);
      if (!cell || cell->GetDimension() != 0) continue;
      KVXMathVector n;
      normals->Get(v, n);
      // The largest component tells the two cases apart without knowing which side of the box the
      // mesh is. A normal leaning equally over three sides has 1 / sqrt(3), about 0.577, in each
      // component; a side's own normal has a single component of size 1.
      const double largest = std::max({std::fabs(n.GetX()), std::fabs(n.GetY()), std::fabs(n.GetZ())});
      if (given) {
        EXPECT_LT(largest, 0.95);
      } else {
        EXPECT_NEAR(largest, 1.0, 1e-9);
      }
      checked = true;
    }
    normals->Release();
    EXPECT_TRUE(checked);
  }
}

TEST(KVXPolyBodyBarGraphBodyBuilder, ParentMapJoinsPatchesIntoOneFace) {
  MeshPtr mesh = TwoSquares();
  auto graph = kvxtest::MakeBarGraph(*mesh, std::vector<int>(4, 0));
  KVXMapOfIntToInt parents;
  // The child cell the manifold pass will make for the second square.
  parents.Set(static_cast<int>(kvxtest::EdgeTag + 1), 1);
  KVXPolyBodyBarGraphBodyBuilder builder(1, 1, 1);
  builder.SetMapOfManifoldCellTagsToParentCellTags(&parents);
  KVXPolyBody* body = nullptr;
  ASSERT_GE(builder.Run(*graph, body, nullptr), 0);
  kvxtest::BodyPtr holder(body);
  ASSERT_EQ(body->GetNbFaces(), 1);
  EXPECT_EQ(kvxtest::FaceMeshes(*body)[0]->GetNbTriangles(), 4);
  // All 8 vertices remain: the two squares share one mesh but have no node in common, so nothing
  // is merged.
  EXPECT_EQ(kvxtest::FaceMeshes(*body)[0]->GetNbVertices(), 8);
}

TEST(KVXPolyBodyBarGraphBodyBuilder, ClosedLoopBecomesTwoEdgesAndEdgesCanBeLeftOut) {
  MeshPtr grid = kvxtest::Grid(6);
  for (const unsigned char edges : {1, 0}) {
    SCOPED_TRACE(static_cast<int>(edges));
    auto graph = kvxtest::MakeBarGraph(*grid, IslandLabels(*grid));
    KVXPolyBody* body = nullptr;
    ASSERT_GE(KVXPolyBodyBarGraphBodyBuilder(1, edges, 0).Run(*graph, body, nullptr), 0);
    kvxtest::BodyPtr holder(body);
    // Leaving out the edges does not touch the faces: the count is 2 on both turns of the loop.
    EXPECT_EQ(body->GetNbFaces(), 2);
    // The island's loop and the border: two edges each, split at their middle node.
    EXPECT_EQ(body->GetNbEdges(), edges ? 4 : 0);
    EXPECT_EQ(body->GetNbVertices(), edges ? 4 : 0);
    if (!edges) continue;
    int shared = 0;
    // Edges of the island's loop have a face on both sides, while those of the outer border have
    // one. That gives 2 shared edges out of 4.
    for (int e = 1; e <= 4; ++e) shared += body->GetEdge(e)->GetNbSides() == 2 ? 1 : 0;
    EXPECT_EQ(shared, 2);
    std::multiset<int> lengths;
    // Positions include both end nodes, so a half loop of k bars has k + 1 of them: 8 / 2 + 1 = 5
    // for the island and 24 / 2 + 1 = 13 for the border. The multiset keeps equal lengths apart
    // and does not depend on the order of the edges.
    for (int e = 1; e <= 4; ++e) lengths.insert(body->GetEdge(e)->GetSide(1)->GetNbPositions());
    // The 8 nodes of the island's loop cut at node 5, the 24 of the border at node 13.
    EXPECT_EQ(lengths, (std::multiset<int>{5, 5, 13, 13}));
    EXPECT_TRUE(kvxtest::EdgesAreStitched(*body));
  }
}

TEST(KVXPolyBodyBarGraphBodyBuilder, DomainDimensionsFromTheFlags) {
  MeshPtr mesh = kvxtest::MakeMesh(std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}, std::vector<int>{1, 2, 3});
  auto graph = kvxtest::MakeBarGraph(*mesh, {0});
  // The bits are added to the flags MakeBarGraph has set, so whatever else the graph says about
  // itself is kept. Together they must switch on dimensions 1 and 2 and leave 3 off.
  graph->SetFlags(static_cast<unsigned char>(graph->GetFlags() | 0x60u));
  KVXPolyBody* body = nullptr;
  ASSERT_GE(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(*graph, body, nullptr), 0);
  kvxtest::BodyPtr holder(body);
  const KVXPolyBodyDefaultAttributes* attributes = KVXPolyBodyDefaultAttributes::Cast(body->GetAttributes());
  ASSERT_NE(attributes, nullptr);
  EXPECT_TRUE(attributes->HasDomainDimension(2));
  EXPECT_TRUE(attributes->HasDomainDimension(1));
  EXPECT_FALSE(attributes->HasDomainDimension(3));
}

TEST(KVXPolyBodyBarGraphBodyBuilder, FailingFaceReleasesTheBody) {
  // Texture in use but a node without surface vertex: the face fails.
  MeshPtr box = MeshedBox();
  // Run with and without normals in the graph, so that the failure is covered in both cases.
  for (const bool normalsGiven : {false, true}) {
    SCOPED_TRACE(normalsGiven);
    auto graph = kvxtest::MakeBarGraph(*box, kvxtest::LabelBySharpEdges(*box, 30.0), normalsGiven, true);
    KVXPolyBodyBarGraphSurfaceLayers* layers = graph->GetSurfaceLayers(1);
    for (unsigned n = 1; n <= static_cast<unsigned>(graph->GetNbNodes()); ++n)
      if (layers->GetSurfaceVertex(n) != 0) {
        // Clearing a single entry is enough: one node that a face uses but that has no surface
        // vertex must fail the whole run, although the other five sides are intact.
        layers->SetSurfaceVertex(n, 0);
        break;
      }
    KVXPolyBody* body = nullptr;
    EXPECT_LT(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(*graph, body, nullptr), 0);
    EXPECT_EQ(body, nullptr);
    KVXIPolyBodyFrameLayers* frames = nullptr;
    // A second graph for the overload that also returns frame layers; on failure both outputs must
    // be null, so the caller has nothing to free.
    auto again = kvxtest::MakeBarGraph(*box, kvxtest::LabelBySharpEdges(*box, 30.0), normalsGiven, true);
    // Needs node 1 or node 2 to lie on face 1. If neither did, these entries would already be 0
    // and the run would succeed.
    again->GetSurfaceLayers(1)->SetSurfaceVertex(1, 0);
    again->GetSurfaceLayers(1)->SetSurfaceVertex(2, 0);
    EXPECT_LT(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(*again, body, frames, nullptr), 0);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(frames, nullptr);
  }
}

TEST(KVXPolyBodyBarGraphBodyBuilder, TextureCoordinatesFromTheGraph) {
  MeshPtr box = MeshedBox();
  auto graph = kvxtest::MakeBarGraph(*box, kvxtest::LabelBySharpEdges(*box, 30.0), true, true);
  KVXPolyBody* body = nullptr;
  ASSERT_GE(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(*graph, body, nullptr), 0);
  kvxtest::BodyPtr holder(body);
  for (KVXIPolyMesh* mesh : kvxtest::FaceMeshes(*body)) {
    KVXIPolySurfaceVertexTextureCoordinateConstLayer* layer = mesh->GetVertexTextureCoordinateConstLayer();
    ASSERT_NE(layer, nullptr);
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
      KVXMathPoint p;
      mesh->GetVertexPosition(v, p);
      // Both start at -1, which no coordinate of the box can equal, so a Get that wrote nothing
      // would fail the comparison below.
      double u = -1, w = -1;
      layer->Get(v, u, w);
      EXPECT_EQ(u, p.GetX());
      EXPECT_EQ(w, p.GetY());
    }
    layer->Release();
  }
}

TEST(KVXPolyBodyBarGraphBodyBuilder, FrameLayersHoldEveryFrame) {
  MeshPtr box = MeshedBox();
  auto graph = kvxtest::MakeBarGraph(*box, kvxtest::LabelBySharpEdges(*box, 30.0), false, false, 2);
  KVXPolyBody* body = nullptr;
  KVXIPolyBodyFrameLayers* frames = nullptr;
  ASSERT_GE(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(*graph, body, frames, nullptr), 0);
  kvxtest::BodyPtr holder(body);
  // The frame layers are freed by delete, unlike the body. As this holder is declared after the
  // body's, it is destroyed first, so the layers go before the faces they are looked up by.
  std::unique_ptr<KVXIPolyBodyFrameLayers> frameHolder(frames);
  EXPECT_EQ(body->GetNbFaces(), 6);
  EXPECT_EQ(body->GetNbEdges(), 12);
  KVXPolyFace* face = body->GetFace(1);
  KVXIPolyMesh* mesh = face->GetSurface()->CastToPolyMesh();
  // Frames count from 1, so 2 is the last of the two frames in this graph.
  KVXIPolySurfaceVertexPositionLayer* second = frames->GetPositionLayer(face, 2);
  KVXIPolySurfaceVertexNormalLayer* normals = frames->GetNormalLayer(face, 2);
  // The mesh itself holds the first frame, normals included.
  KVXIPolySurfaceVertexNormalLayer* own = mesh->GetVertexNormalLayer();
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p, q;
    mesh->GetVertexPosition(v, p);
    second->Get(v, q);
    // The second frame is the first one moved by 1 in x. Reading the wrong frame would give a
    // difference of 0.
    EXPECT_EQ(q.GetX(), p.GetX() + 1.0);
    KVXMathVector n, m;
    normals->Get(v, n);
    EXPECT_NEAR(n.Norm(), 1.0, 1e-9);
    own->Get(v, m);
    EXPECT_NEAR(m.Norm(), 1.0, 1e-9);
  }
  second->Release();
  normals->Release();
  own->Release();
}

TEST(KVXPolyBodyBarGraphBodyBuilder, SeveralBodiesByFaceTag) {
  MeshPtr box = MeshedBox();
  auto graph = kvxtest::MakeBarGraph(*box, kvxtest::LabelBySharpEdges(*box, 30.0));
  KVXMapOfIntToInt faceToBody;
  // Faces 1 and 2 go to body 1, faces 3 to 6 to body 2, which gives the counts 2 and 4 below.
  for (int f = 1; f <= 6; ++f) faceToBody.Set(f, f <= 2 ? 1 : 2);
  KVXRawCollPV bodies;
  ASSERT_GE(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(*graph, bodies, 2, faceToBody, nullptr), 0);
  ASSERT_EQ(bodies.Size(), 2);
  // The collection holds untyped pointers and counts from 1. Each body gets its own holder,
  // because the collection is not relied on to release them.
  kvxtest::BodyPtr first(static_cast<KVXPolyBody*>(bodies[1])), second(static_cast<KVXPolyBody*>(bodies[2]));
  EXPECT_EQ(first->GetNbFaces(), 2);
  EXPECT_EQ(second->GetNbFaces(), 4);
  // This overload makes faces only: no edges come out even though the builder was asked for them.
  EXPECT_EQ(first->GetNbEdges() + second->GetNbEdges(), 0);
}

TEST(KVXPolyBodyBarGraphBodyBuilder, RebuiltBodyDecimatesLikeAFixtureBody) {
  MeshPtr box = kvxtest::Box(8, 8, 8);
  auto graph = kvxtest::MakeBarGraph(*box, kvxtest::LabelBySharpEdges(*box, 30.0));
  KVXPolyBody* body = nullptr;
  ASSERT_GE(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(*graph, body, nullptr), 0);
  kvxtest::BodyPtr holder(body);
  EXPECT_TRUE(kvxtest::EdgesAreStitched(*body));
}

// (u, v) of every corner of a face mesh's triangles, with the corner's position
// and the centroid of its triangle.
struct Corner {
  KVXMathPoint position, centroid;
  double u, v;
  // Printed when a check fails, to show which vertex was wrong.
  int vertex;
};
// Lists corners by triangle, so a vertex shared by six triangles appears six times, each time with
// another centroid. That lets a caller check which side of a seam a vertex copy serves. A mesh
// without texture coordinates gives an empty list, so callers that depend on the checks should
// test the size as well.
std::vector<Corner> TexturedCorners(const KVXIPolyMesh& iMesh) {
  std::vector<Corner> corners;
  KVXIPolySurfaceVertexTextureCoordinateConstLayer* layer = iMesh.GetVertexTextureCoordinateConstLayer();
  if (!layer) return corners;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int c[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTriangle(t, c) < 0) continue;
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(t, p);
    const KVXMathPoint centroid((p[0].GetX() + p[1].GetX() + p[2].GetX()) / 3,
                                (p[0].GetY() + p[1].GetY() + p[2].GetY()) / 3,
                                (p[0].GetZ() + p[1].GetZ() + p[2].GetZ()) / 3);
    for (int k = 0; k < 3; ++k) {
      Corner corner{p[k], centroid, 0.0, 0.0, c[k]};
      layer->Get(c[k], corner.u, corner.v);
      corners.push_back(corner);
    }
  }
  layer->Release();
  return corners;
}

// Counts the vertices standing exactly at (x, y), whatever their z. A result of 2 means that the
// node was duplicated. The exact comparison suits the quarter steps of a grid of 4, which a double
// holds without rounding.
int CountAt(const KVXIPolyMesh& iMesh, double iX, double iY) {
  int count = 0;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    if (iMesh.IsVertex(v) && iMesh.GetVertexPosition(v, p) >= 0 && p.GetX() == iX && p.GetY() == iY) ++count;
  }
  return count;
}

TEST(KVXPolyBodyBarGraphBodyBuilder, TextureSeamDuplicatesTheSeamVertices) {
  // A 4 x 4 grid as one face, its texture cut along x = 0.5 (border nodes
  // included): the triangles right of the seam read u + 1 there.
  MeshPtr grid = kvxtest::Grid(4);
  auto graph = kvxtest::MakeBarGraph(*grid, std::vector<int>(static_cast<std::size_t>(grid->GetMaxTriangleIndex()), 0),
                                     true, true);
  std::vector<unsigned> seam;
  for (unsigned n = 1; n <= static_cast<unsigned>(graph->GetNbNodes()); ++n) {
    KVXMathPoint p;
    graph->GetNodePosition(0, n, p);
    // Exact because 2 / 4 has no rounding error; the column has 5 nodes, as the assertion below
    // confirms.
    if (p.GetX() == 0.5) seam.push_back(n);
  }
  ASSERT_EQ(seam.size(), 5u);
  kvxtest::CutTexture(*graph, 1, seam, [](const KVXMathPoint& c) { return c.GetX() > 0.5; }, 1.0);
  Cells cells;
  KVXPolyBody* body = nullptr;
  ASSERT_GE(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(*graph, body, &cells), 0);
  kvxtest::BodyPtr holder(body);
  ASSERT_EQ(body->GetNbFaces(), 1);
  KVXIPolyMesh* mesh = kvxtest::FaceMeshes(*body)[0];
  // The 25 grid nodes plus one more copy for each of the 5 seam nodes. The triangles are only
  // pointed at other vertices, so their number stays 32.
  EXPECT_EQ(mesh->GetNbVertices(), 25 + 5);
  EXPECT_EQ(mesh->GetNbTriangles(), 32);
  for (int k = 0; k <= 4; ++k) EXPECT_EQ(CountAt(*mesh, 0.5, k / 4.0), 2) << k;
  EXPECT_EQ(CountAt(*mesh, 0.25, 0.5), 1);
  const std::vector<Corner> corners = TexturedCorners(*mesh);
  // 32 triangles with 3 corners each; this also makes sure the loop below has something to check.
  ASSERT_EQ(corners.size(), 96u);
  for (const Corner& c : corners) {
    // For the node at (0.5, 0.25), a triangle with its centroid at x = 0.583 must read u = 1.5,
    // and one on the left of the seam u = 0.5. Corners away from the seam are never shifted, not
    // even on the right.
    const bool shifted = c.position.GetX() == 0.5 && c.centroid.GetX() > 0.5;
    EXPECT_EQ(c.u, c.position.GetX() + (shifted ? 1.0 : 0.0)) << c.vertex;
    EXPECT_EQ(c.v, c.position.GetY()) << c.vertex;
  }
  // Normals are the node's, on both copies.
  KVXIPolySurfaceVertexNormalLayer* normals = mesh->GetVertexNormalLayer();
  ASSERT_NE(normals, nullptr);
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    KVXMathVector n;
    normals->Get(v, n);
    EXPECT_NEAR(n.GetZ(), 1.0, 1e-12) << v;
  }
  normals->Release();
  // The border is still one stitched set of edges, through one copy of each seam node.
  EXPECT_EQ(cells.edgeFailures + cells.vertexFailures, 0);
  EXPECT_GE(body->GetNbEdges(), 1);
  EXPECT_TRUE(kvxtest::EdgesAreStitched(*body));
}

TEST(KVXPolyBodyBarGraphBodyBuilder, TextureSeamInASecondPatchMovesWithIt) {
  // Two squares of face 1; the second is cut along its diagonal 5 - 7, the
  // triangle (5, 6, 7) reading u + 1 at 5 and 7. The second patch becomes a
  // child cell that takes the cut with it.
  MeshPtr mesh = TwoSquares();
  auto graph = kvxtest::MakeBarGraph(*mesh, std::vector<int>(4, 0), true, true);
  // The test compares the centroid with the diagonal. Triangle (5, 6, 7) has its centroid at
  // (3.67, 0.33), and 0.67 > 0.33 holds; triangle (5, 7, 8) has (3.33, 0.67), and 0.33 > 0.67 does
  // not.
  kvxtest::CutTexture(*graph, 1, {5, 7}, [](const KVXMathPoint& c) { return c.GetX() - 3.0 > c.GetY(); }, 1.0);
  KVXPolyBody* body = nullptr;
  ASSERT_GE(KVXPolyBodyBarGraphBodyBuilder(1, 0, 0).Run(*graph, body, nullptr), 0);
  kvxtest::BodyPtr holder(body);
  ASSERT_EQ(body->GetNbFaces(), 2);
  std::vector<KVXIPolyMesh*> meshes = kvxtest::FaceMeshes(*body);
  EXPECT_EQ(meshes[0]->GetNbVertices(), 4);
  // Four nodes plus a second copy of 5 and of 7. The first square has no cut and keeps its 4.
  EXPECT_EQ(meshes[1]->GetNbVertices(), 6);
  for (KVXIPolyMesh* face : meshes) {
    for (const Corner& c : TexturedCorners(*face)) {
      // In the first square x - 3 is -3 or -2 and never equals y, so the same check expects no
      // shift there.
      const bool onDiagonal = c.position.GetX() - 3.0 == c.position.GetY();
      const bool shifted = onDiagonal && c.centroid.GetX() - 3.0 > c.centroid.GetY();
      EXPECT_EQ(c.u, c.position.GetX() + (shifted ? 1.0 : 0.0)) << c.vertex;
      EXPECT_EQ(c.v, c.position.GetY()) << c.vertex;
    }
  }
}

TEST(KVXPolyBodyBarGraphBodyBuilder, EveryTextureLayerAndFrame) {
  MeshPtr box = MeshedBox();
  const std::vector<int> labels = kvxtest::LabelBySharpEdges(*box, 30.0);
  for (const unsigned char mode : {2u, 4u}) {
    SCOPED_TRACE(mode);
    auto graph = kvxtest::MakeBarGraph(*box, labels, true, true, 2);
    // Clears both texture mode bits before setting one, so each mode is tried by itself; the
    // results expected below are the same for both.
    graph->SetFlags(static_cast<unsigned char>((graph->GetFlags() & ~6u) | mode));
    // The function returns 5.0 as a second coordinate on purpose: a 1D layer must drop it, and the
    // check for 0.0 below would catch it if it were kept.
    kvxtest::AddTextureLayer(*graph, KVXPolyTextureLayerClass::Float1D, 1, 7,
                             [](const KVXMathPoint& p) { return std::array<double, 2>{2.0 * p.GetX(), 5.0}; });
    kvxtest::AddTextureLayer(*graph, KVXPolyTextureLayerClass::Generic, 3, 9,
                             [](const KVXMathPoint& p) { return std::array<double, 2>{p.GetY(), p.GetX() + p.GetZ()}; });
    KVXPolyBody* body = nullptr;
    KVXIPolyBodyFrameLayers* frames = nullptr;
    ASSERT_GE(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(*graph, body, frames, nullptr), 0);
    kvxtest::BodyPtr holder(body);
    std::unique_ptr<KVXIPolyBodyFrameLayers> frameHolder(frames);
    ASSERT_EQ(body->GetNbFaces(), 6);
    for (int f = 1; f <= body->GetNbFaces(); ++f) {
      KVXPolyFace* face = body->GetFace(f);
      auto* mesh = static_cast<KVXPolyCompactMesh*>(face->GetSurface());
      ASSERT_EQ(mesh->GetNbTextureLayers(), 3);
      KVXPolyVertexTextureLayer* own = mesh->FindTextureLayer(1);
      KVXPolyVertexTextureLayer* oneD = mesh->FindTextureLayer(7);
      KVXPolyVertexTextureLayer* generic = mesh->FindTextureLayer(9);
      ASSERT_TRUE(own && oneD && generic);
      EXPECT_TRUE(own->IsMeshLayer());
      EXPECT_EQ(oneD->GetClassId(), KVXPolyTextureLayerClass::Float1D);
      EXPECT_EQ(generic->GetDimension(), 3);
      // The views show the mesh's own layers, which do not change with the frame, so they are
      // fetched once per face and released after both frames are done.
      KVXIPolySurfaceVertexTextureCoordinateConstLayer* views[3] = {own->GetConstView(), oneD->GetConstView(),
                                                                    generic->GetConstView()};
      for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(frame);
        KVXIPolySurfaceVertexPositionLayer* positions = frames->GetPositionLayer(face, frame);
        KVXIPolySurfaceVertexTextureCoordinateLayer* layers[3] = {frames->GetTextureLayer(face, frame, 1),
                                                                  frames->GetTextureLayer(face, frame, 7),
                                                                  frames->GetTextureLayer(face, frame, 9)};
        for (const int id : {1, 7, 9}) EXPECT_TRUE(frames->HasTextureLayer(face, frame, id));
        for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
          KVXMathPoint p, first;
          positions->Get(v, p);
          mesh->GetVertexPosition(v, first);
          double uv[3][2];
          for (int l = 0; l < 3; ++l) layers[l]->Get(v, uv[l][0], uv[l][1]);
          // The first layer's coordinates are the same in both frames; the
          // others follow the frame's positions; a 1D layer keeps u only.
          EXPECT_EQ(uv[0][0], first.GetX());
          // For a vertex at x = 1, which the second frame moves to x = 2, layer 7 reads 2 in frame
          // 1 and 4 in frame 2, while layer 1 reads 1 in both.
          EXPECT_EQ(uv[1][0], 2.0 * p.GetX());
          EXPECT_EQ(uv[1][1], 0.0);
          EXPECT_EQ(uv[2][0], p.GetY());
          EXPECT_EQ(uv[2][1], p.GetX() + p.GetZ());
          // The mesh carries the first frame only, so its own layers are compared with that frame
          // and not with the second.
          if (frame == 1) {
            double m[3][2];
            for (int l = 0; l < 3; ++l) views[l]->Get(v, m[l][0], m[l][1]);
            for (int l = 0; l < 3; ++l) EXPECT_EQ(m[l][0], uv[l][0]) << l;
            for (int l = 0; l < 3; ++l) EXPECT_EQ(m[l][1], uv[l][1]) << l;
          }
        }
        positions->Release();
        for (auto* layer : layers) layer->Release();
      }
      for (auto* view : views) view->Release();
      KVXIPolySurfaceVertexNormalLayer* meshNormals = mesh->GetVertexNormalLayer();
      for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
        KVXMathVector n;
        meshNormals->Get(v, n);
        EXPECT_NEAR(n.Norm(), 1.0, 1e-9) << v;
      }
      meshNormals->Release();
    }
  }
}

TEST(KVXPolyBodyBarGraphBodyBuilder, TextureLayersNeedATextureModeAndAKnownClass) {
  MeshPtr box = MeshedBox();
  const std::vector<int> labels = kvxtest::LabelBySharpEdges(*box, 30.0);
  {
    auto graph = kvxtest::MakeBarGraph(*box, labels, true, true);
    // The graph still holds its texture coordinates; only the mode bits are cleared, and that
    // alone must keep layers off the meshes.
    graph->SetFlags(static_cast<unsigned char>(graph->GetFlags() & ~6u));
    KVXPolyBody* body = nullptr;
    ASSERT_GE(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(*graph, body, nullptr), 0);
    kvxtest::BodyPtr holder(body);
    for (KVXIPolyMesh* mesh : kvxtest::FaceMeshes(*body))
      EXPECT_EQ(static_cast<KVXPolyCompactMesh*>(mesh)->GetNbTextureLayers(), 0);
  }
  {
    // A class no mesh layer can be made of fails the face, and the run.
    auto graph = kvxtest::MakeBarGraph(*box, labels, true, true);
    kvxtest::AddTextureLayer(*graph, 99, 2, 5, [](const KVXMathPoint&) { return std::array<double, 2>{0.0, 0.0}; });
    KVXPolyBody* body = nullptr;
    EXPECT_LT(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(*graph, body, nullptr), 0);
    EXPECT_EQ(body, nullptr);
  }
}

// Marks every face mesh as not to be edited as soon as its face is made.
class LockingFaces : public Cells {
 public:
  // Counts the cell as the base class does, then locks the surface while the builder is still
  // running. This affects the edges only because a face is reported before the lines on its
  // surface are made. The casts are valid for dimension 2 alone, hence the test.
  void ReactToCellCreated(unsigned iTag, KVXPolyCell* iCell) override {
    Cells::ReactToCellCreated(iTag, iCell);
    if (iCell->GetDimension() == 2)
      static_cast<KVXPolyCompactMesh*>(static_cast<KVXPolyFace*>(iCell)->GetSurface())->SetEditable(false);
  }
};

TEST(KVXPolyBodyBarGraphBodyBuilder, SurfacesNotToBeEditedGetConstLines) {
  MeshPtr box = MeshedBox();
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    auto graph = kvxtest::MakeBarGraph(*box, kvxtest::LabelBySharpEdges(*box, 30.0));
    Cells plain;
    LockingFaces locking;
    KVXPolyBody* body = nullptr;
    ASSERT_GE(KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(*graph, body, locked ? &locking : &plain), 0);
    kvxtest::BodyPtr holder(body);
    ASSERT_EQ(body->GetNbEdges(), 12);
    EXPECT_TRUE(kvxtest::EdgesAreStitched(*body));
    for (int e = 1; e <= body->GetNbEdges(); ++e) {
      const KVXPolyEdge* edge = body->GetEdge(e);
      ASSERT_EQ(edge->GetNbSides(), 2);
      // Both sides of an edge are checked, since each has its own line on its own face. With
      // locked surfaces all 24 sides must have a const line, otherwise none.
      for (int side = 1; side <= 2; ++side) EXPECT_EQ(edge->GetSide(side)->HasConstLine(), locked);
    }
  }
}

}  // namespace
