/*
 * Sets up two square faces that share an edge, then checks what the body, the face meshes and the
 * edge sides report and how an edit of one mesh reaches the other. TwoSquares does the set-up in
 * its constructor: meshes first, then faces, shared corners, and last the edge with one vertex
 * line per face; its addResult tells a test whether that last step worked. Further tests cover the
 * body's default attributes, per-frame position layers, and a bar graph with its fans, loops and
 * curve building.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXIPolyBodyFrameLayers.h"
#include "KVXIPolySurfaceVertexCellConstLayer.h"
#include "KVXPolyBody.h"
#include "KVXPolyBodyBarGraph.h"
#include "KVXPolyBodyUtil.h"
#include "KVXPolyCompactMesh.h"
#include "KVXPolySurfaceVertex.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"

namespace {

using kvxtest::RefPtr;

// Two unit squares side by side, faces A (x in [0, 1]) and B (x in [1, 2]),
// each a compact mesh of two triangles, sharing the edge x = 1 through its
// middle point: positions (1, 0), (1, 0.5), (1, 1).
struct TwoSquares {
  TwoSquares() {
    body.reset(KVXPolyBody::NewNative());
    a.reset(KVXPolyCompactMesh::New(1, 0, 0, true, false));
    b.reset(KVXPolyCompactMesh::New(1, 0, 0, true, false));
    // A: 1 (0,0) 2 (1,0) 3 (1,0.5) 4 (1,1) 5 (0,1);  B: 1 (1,0) 2 (2,0) 3 (2,1) 4 (1,1) 5 (1,0.5)
    const double pa[] = {0, 0, 0, 1, 0, 0, 1, 0.5, 0, 1, 1, 0, 0, 1, 0};
    const int ta[] = {1, 2, 3, 1, 3, 5, 5, 3, 4};
    const double pb[] = {1, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0, 1, 0.5, 0};
    const int tb[] = {1, 2, 5, 2, 3, 5, 5, 3, 4};
    a->Build(pa, 5, ta, 3);
    b->Build(pb, 5, tb, 3);
    body->MakeFace(a.get(), faceA);
    body->MakeFace(b.get(), faceB);
    RefPtr<KVXPolySurfaceVertex> a2(KVXPolySurfaceVertex::New(a.get(), 2)), a4(KVXPolySurfaceVertex::New(a.get(), 4));
    RefPtr<KVXPolySurfaceVertex> b1(KVXPolySurfaceVertex::New(b.get(), 1)), b4(KVXPolySurfaceVertex::New(b.get(), 4));
    // Each corner is made on A and then added on B, under the vertex number it has in that mesh:
    // the bottom corner is vertex 2 of A and vertex 1 of B, the top is 4 in both. The edge below
    // ends on these cells, so they come first.
    body->MakeFaceVertex(faceA, a2.get(), bottom);
    body->FaceAddVertex(faceB, bottom, b1.get());
    body->MakeFaceVertex(faceA, a4.get(), top);
    body->FaceAddVertex(faceB, top, b4.get());
    RefPtr<KVXPolyCompactSurfaceVertexLine> lineA(KVXPolyCompactSurfaceVertexLine::New(a.get(), 3, 0, 0));
    lineA->SetVertex(1, 2);
    lineA->SetVertex(2, 3);
    lineA->SetVertex(3, 4);
    // The edge takes its direction from this call, bottom to top, and lineA becomes side 1.
    body->MakeFaceEdge(faceA, bottom, nullptr, top, nullptr, lineA.get(), edge);
    // B runs along its own border: top to bottom.
    RefPtr<KVXPolyCompactSurfaceVertexLine> lineB(KVXPolyCompactSurfaceVertexLine::New(b.get(), 3, 0, 0));
    lineB->SetVertex(1, 4);
    lineB->SetVertex(2, 5);
    lineB->SetVertex(3, 1);
    // lineB lists 4, 5, 1 while the edge runs the other way; the side is kept turned round, so its
    // position 1 is vertex 1 of B. The result is stored for the tests to check, because ASSERT
    // macros cannot be used in a constructor.
    addResult = body->FaceAddEdge(faceB, nullptr, edge, nullptr, lineB.get());
  }
  RefPtr<KVXPolyBody> body;
  RefPtr<KVXPolyCompactMesh> a, b;
  KVXPolyFace *faceA = nullptr, *faceB = nullptr;
  KVXPolyVertex *bottom = nullptr, *top = nullptr;
  KVXPolyEdge* edge = nullptr;
  KVXResult addResult = KVX_E_FAIL;
};

TEST(KVXPolyBodyEdits, FaceCellsAreSeenThroughTheMeshes) {
  TwoSquares s;
  ASSERT_EQ(s.addResult, KVX_S_OK);
  ASSERT_NE(s.edge, nullptr);
  EXPECT_EQ(s.edge->GetStartVertex(), s.bottom);
  EXPECT_EQ(s.edge->GetEndVertex(), s.top);
  EXPECT_FALSE(s.edge->IsFree());
  ASSERT_EQ(s.edge->GetNbSides(), 2);
  // Both sides in the edge's direction.
  EXPECT_EQ(s.edge->GetSide(2)->GetVertex(1), 1);
  EXPECT_EQ(s.edge->GetSide(2)->GetVertex(3), 4);
  // The layer maps a mesh vertex to the cell it lies on: corner 1 to the bottom vertex, middle 5
  // to the edge, and vertex 2, which has no cell, to null.
  RefPtr<KVXIPolySurfaceVertexCellConstLayer> cells(s.b->GetVertexCellLayer());
  ASSERT_TRUE(cells);
  EXPECT_EQ(cells->Get(1), s.bottom);
  EXPECT_EQ(cells->Get(5), s.edge);
  EXPECT_EQ(cells->Get(2), nullptr);
  EXPECT_EQ(s.a->GetVertexCell(3), s.edge);
  EXPECT_EQ(s.a->GetPrecision(), 1);
  EXPECT_EQ(Poly::GetNbFacets(s.body.get()), 6);
  KVXMathBox box;
  EXPECT_EQ(KVXPolyGetBoundingBox(s.body.get(), box, nullptr), KVX_S_OK);
  EXPECT_EQ(box.GetMax().GetX(), 2.0);
  EXPECT_EQ(KVXPolyGetBoundingBox(nullptr, box, nullptr), KVX_E_INVALIDARG);
}

TEST(KVXPolyBodyEdits, MergeAlongAnEdgeIsMirroredInTheOtherFace) {
  TwoSquares s;
  // Merging 3 into 2 collapses triangle (1, 2, 3) of A and shortens the edge line to bottom and
  // top. B gets the same edit as 5 into 1, where (1, 2, 5) collapses, so two of its three
  // triangles remain.
  ASSERT_EQ(s.a->MergeVertices(2, 3), KVX_S_OK);
  EXPECT_EQ(s.a->RemoveVertex(3), KVX_S_OK);
  // B merged its middle vertex into its bottom corner too, and dropped it.
  EXPECT_FALSE(s.b->IsVertex(5));
  EXPECT_EQ(s.b->GetNbTriangles(), 2);
  EXPECT_EQ(s.edge->GetSide(1)->GetNbPositions(), 2);
  EXPECT_EQ(s.edge->GetSide(2)->GetNbPositions(), 2);
  EXPECT_EQ(s.edge->GetSide(2)->GetVertex(1), 1);
  EXPECT_EQ(s.edge->GetSide(2)->GetVertex(2), 4);
  // A merge of vertices on no edge stays local.
  TwoSquares t;
  ASSERT_EQ(t.a->MergeVertices(1, 5), KVX_S_OK);
  EXPECT_EQ(t.b->GetNbTriangles(), 3);
  EXPECT_EQ(t.edge->GetSide(1)->GetNbPositions(), 3);
}

TEST(KVXPolyBodyEdits, BadEditsAreRefused) {
  TwoSquares s;
  RefPtr<KVXPolyBody> other(KVXPolyBody::NewNative());
  RefPtr<KVXPolySurfaceVertex> onB(KVXPolySurfaceVertex::New(s.b.get(), 2));
  KVXPolyVertex* v = nullptr;
  EXPECT_EQ(s.body->MakeFaceVertex(s.faceA, onB.get(), v), KVX_E_INVALIDARG);  // not on A's surface
  EXPECT_EQ(other->MakeFaceVertex(s.faceA, onB.get(), v), KVX_E_INVALIDARG);   // a face of another body
  EXPECT_EQ(s.body->MakeFaceVertex(nullptr, onB.get(), v), KVX_E_INVALIDARG);
  // The shared edge has three positions; a line of two cannot become a side of it.
  RefPtr<KVXPolyCompactSurfaceVertexLine> shortLine(KVXPolyCompactSurfaceVertexLine::New(s.b.get(), 2, 0, 0));
  EXPECT_EQ(s.body->FaceAddEdge(s.faceB, nullptr, s.edge, nullptr, shortLine.get()), KVX_E_INVALIDARG);
  KVXPolyEdge* e = nullptr;
  // The end vertex, the fourth argument, is null where the fixture passes top.
  EXPECT_EQ(s.body->MakeFaceEdge(s.faceB, s.bottom, nullptr, nullptr, nullptr, shortLine.get(), e), KVX_E_INVALIDARG);
  EXPECT_EQ(KVXPolySurfaceVertex::New(nullptr, 1), nullptr);
  EXPECT_EQ(KVXPolyCompactSurfaceVertexLine::New(s.a.get(), -1, 0, 0), nullptr);
  // A face mesh whose vertices lie on cells keeps its numbering.
  EXPECT_EQ(s.a->Compact(), KVX_E_FAIL);
  EXPECT_EQ(s.a->SetVertexCell(99, s.edge), KVX_E_INVALIDARG);
}

// Dimensions are separate flags: setting 2 leaves 3 unset, and passing false clears the flag
// again.
TEST(KVXPolyBodyDefaultAttributes, DomainDimensions) {
  RefPtr<KVXPolyBody> body(KVXPolyBody::NewNative());
  KVXPolyBodyDefaultAttributes* attributes = KVXPolyBodyDefaultAttributes::Cast(body->GetAttributes());
  ASSERT_NE(attributes, nullptr);
  EXPECT_FALSE(attributes->HasDomainDimension(2));
  EXPECT_EQ(attributes->SetDomainDimension(2, true), KVX_S_OK);
  EXPECT_EQ(attributes->SetDomainDimension(4, true), KVX_E_INVALIDARG);
  EXPECT_TRUE(attributes->HasDomainDimension(2));
  EXPECT_FALSE(attributes->HasDomainDimension(3));
  attributes->SetDomainDimension(2, false);
  EXPECT_FALSE(attributes->HasDomainDimension(2));
}

TEST(KVXIPolyBodyFrameLayers, LayersPerFaceAndFrame) {
  TwoSquares s;
  KVXIPolyBodyFrameLayers frames;
  EXPECT_EQ(frames.GetPositionLayer(s.faceA, 0), nullptr);
  EXPECT_EQ(frames.GetPositionLayer(nullptr, 1), nullptr);
  RefPtr<KVXIPolySurfaceVertexPositionLayer> first(frames.GetPositionLayer(s.faceA, 1));
  RefPtr<KVXIPolySurfaceVertexPositionLayer> second(frames.GetPositionLayer(s.faceA, 2));
  first->Set(3, 1.0, 2.0, 3.0);
  KVXMathPoint p;
  // Vertex 3 was set in frame 1 alone; frame 2 answers success with a zero position for a vertex
  // nobody set.
  EXPECT_EQ(second->Get(3, p), KVX_S_OK);
  EXPECT_EQ(p.GetX(), 0.0);
  RefPtr<KVXIPolySurfaceVertexPositionLayer> again(frames.GetPositionLayer(s.faceA, 1));
  again->Get(3, p);
  EXPECT_EQ(p.GetZ(), 3.0);
  // Asking again for face A, frame 1 gives a handle to the same data, so two layers exist after
  // three requests.
  EXPECT_EQ(frames.GetNbLayers(), 2);
}

// The bar graph stand-in.

TEST(KVXPolyBodyBarGraph, RefusesBrokenTopology) {
  KVXPolyBodyBarGraph graph;
  const unsigned n1 = graph.AddNode(KVXPolyBodyBarGraph::FaceNode, 1), n2 = graph.AddNode(0, 0),
                 n3 = graph.AddNode(4, 1), n4 = graph.AddNode(4, 1);
  EXPECT_EQ(graph.AddBar(n1, 99, 4, 1), 0u);  // missing node
  EXPECT_EQ(graph.AddBar(n1, n1, 4, 1), 0u);
  // The five bars join all node pairs but (n1, n4).
  for (const auto& bar : {std::pair{n1, n2}, {n2, n3}, {n3, n1}, {n2, n4}, {n4, n3}})
    graph.AddBar(bar.first, bar.second, 4, 1);
  // A bar has one place for a triangle in either direction. (n1, n2, n3) takes n2 to n3, and (n3,
  // n2, n4) takes n3 to n2; after that neither direction is free for a third.
  EXPECT_EQ(graph.AddTriangle(n1, n2, n3, 1), KVX_S_OK);
  EXPECT_EQ(graph.AddTriangle(n1, n2, n3, 1), KVX_E_INVALIDARG);  // that side is taken
  EXPECT_EQ(graph.AddTriangle(n3, n2, n4, 1), KVX_S_OK);
  EXPECT_EQ(graph.AddTriangle(n2, n3, n4, 1), KVX_E_INVALIDARG);  // a third triangle on (n2, n3)
  EXPECT_EQ(graph.AddTriangle(n1, n4, 99, 1), KVX_E_INVALIDARG);
  // Sides and fans.
  unsigned face = 0;
  const unsigned shared = graph.FindBar(n2, n3);
  EXPECT_TRUE(graph.GetAdjacentFace(n2, shared, face));
  EXPECT_TRUE(graph.GetAdjacentFaceCW(n2, shared, face));
  EXPECT_FALSE(graph.IsBoundaryBar(shared));
  EXPECT_TRUE(graph.IsBoundaryBar(graph.FindBar(n1, n2)));
  // Around n2 the fan runs n4, n3, n1 in the next direction, with the shared bar in the middle;
  // stepping past the last bar gives 0.
  EXPECT_EQ(graph.NextBarInFan(n2, shared), graph.FindBar(n2, n1));
  EXPECT_EQ(graph.PreviousBarInFan(n2, shared), graph.FindBar(n2, n4));
  EXPECT_EQ(graph.NextBarInFan(n2, graph.FindBar(n2, n1)), 0u);
  EXPECT_EQ(graph.GetNodeType(99), 0);
  EXPECT_EQ(graph.UpdateEdgeBar(99, 1), KVX_E_INVALIDARG);
  // Loops of the two triangles.
  KVXPolyBarGraphNodeBarLoopIterator loop(graph);
  int pairs = 0;
  for (loop.Begin(n2, shared); !loop.End(); ++loop) ++pairs;
  EXPECT_EQ(pairs, 3);
}

TEST(KVXPolyBodyBarGraph, ChainsStopWhereOtherThanTwoCurveBarsMeet) {
  // A path 1-2-3-4 of edge bars with a branch 3-5.
  KVXPolyBodyBarGraph graph;
  for (int i = 0; i < 5; ++i) graph.AddNode(KVXPolyBodyBarGraph::EdgeNode, 9);
  graph.AddBar(1, 2, 2, 9);
  graph.AddBar(2, 3, 2, 9);
  graph.AddBar(3, 4, 2, 9);
  graph.AddBar(3, 5, 2, 9);
  KVXPolyBodyBarGraphBarQuery query(graph, false);
  KVXRawCollint nodes, bars;
  // Node 2 has two bars, so the chain passes through; node 3 has three and ends it. The bar list
  // is as long as the node list, and its final 0 says that no bar follows the last node.
  KVXPolyBarGraphCurveBuilder(query).Build(1, 1, nodes, bars);
  EXPECT_EQ(std::vector<int>(nodes.begin(), nodes.end()), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(std::vector<int>(bars.begin(), bars.end()), (std::vector<int>{1, 2, 0}));
  // A closed triangle of edge bars comes back to its start without a bar 0.
  KVXPolyBodyBarGraph ring;
  for (int i = 0; i < 3; ++i) ring.AddNode(KVXPolyBodyBarGraph::EdgeNode, 9);
  ring.AddBar(1, 2, 2, 9);
  ring.AddBar(2, 3, 2, 9);
  ring.AddBar(3, 1, 2, 9);
  KVXPolyBodyBarGraphBarQuery ringQuery(ring, false);
  KVXPolyBarGraphCurveBuilder(ringQuery).Build(1, 1, nodes, bars);
  // The start node is repeated at the end: four nodes, three bars. Build replaces what the
  // collections held from the first graph.
  EXPECT_EQ(std::vector<int>(nodes.begin(), nodes.end()), (std::vector<int>{1, 2, 3, 1}));
  EXPECT_EQ(std::vector<int>(bars.begin(), bars.end()), (std::vector<int>{1, 2, 3}));
}

}  // namespace
