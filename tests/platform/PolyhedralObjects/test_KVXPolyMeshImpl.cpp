/*
 * Checks an editable triangle mesh: adjacency queries, single and bulk edits, iterators, attribute
 * layers and refusals. Tests build a small mesh, edit it and call ExpectConsistent on the result.
 * Vertices and triangles are numbered from 1, and removal leaves gaps until Compact renumbers. The
 * mesh keeps a list of corners per vertex, and the later tests watch its order and its tails:
 * BulkStateOf copies those arrays so that two meshes edited by different paths can be compared
 * exactly. MergeCases supplies the fixtures for the merge tests, which add triangles between
 * merges to expose a wrong tail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "KVXFatalError.h"
#include "KVXPolyCompactMesh.h"
#include "KVXPolyMeshImpl.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"
#include "PolyMeshTestHelpers.h"

using namespace polymeshtest;

namespace {

// Corners of t rotated so that iFirst comes first (0s when iFirst is absent).
std::array<int, 3> Rotated(const KVXPolyMeshImpl& m, int t, int iFirst) {
  int v[3];
  m.GetTriangle(t, v);
  for (int k = 0; k < 3; ++k)
    if (v[k] == iFirst) return {v[k], v[(k + 1) % 3], v[(k + 2) % 3]};
  // Vertex numbers start at 1, so the zeros cannot equal a real corner triple.
  return {0, 0, 0};
}

}  // namespace

TEST(KVXPolyMeshImpl, BuildAnswersAdjacencyOfAClosedMesh) {
  MeshPtr m = Octahedron();
  EXPECT_EQ(m->GetNbVertices(), 6);
  EXPECT_EQ(m->GetNbTriangles(), 8);
  ExpectConsistent(*m);
  for (int v = 1; v <= 6; ++v) {
    EXPECT_TRUE(m->IsManifoldVertex(v));
    EXPECT_FALSE(m->IsBoundaryVertex(v));
  }
  int n[3];
  // Entry k is the triangle across the side from corner k to corner k + 1. For (1, 3, 5) these are
  // the sides 1-3, 3-5 and 5-1.
  ASSERT_EQ(m->GetTriangleNeighbors(1, n), KVX_S_OK);  // (1, 3, 5)
  EXPECT_EQ(n[0], 5);                                   // (3, 1, 6)
  EXPECT_EQ(n[1], 2);                                   // (3, 2, 5)
  EXPECT_EQ(n[2], 4);                                   // (4, 1, 5)
  int a = 0, b = 0;
  // The shared bar comes in the direction the first triangle runs it: (1, 3, 5) goes from 3 to 5,
  // while its neighbour (3, 2, 5) goes from 5 to 3.
  ASSERT_EQ(m->GetSharedBar(1, 2, a, b), KVX_S_OK);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(m->GetSharedBar(1, 7, a, b), KVX_E_FAIL);  // (4, 2, 6) shares nothing with (1, 3, 5)
  // Side 2 closes the triangle, from the third corner back to the first.
  ASSERT_EQ(m->GetBar(1, 2, a, b), KVX_S_OK);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 1);
  KVXMathBox box;
  m->GetBoundingBox(box);
  EXPECT_EQ(box.GetMin(), KVXMathPoint(-1, -1, -1));
  EXPECT_EQ(box.GetMax(), KVXMathPoint(1, 1, 1));
}

TEST(KVXPolyMeshImpl, BarWithThreeTrianglesIsNonManifold) {
  // Three pages hinged on the bar (1, 2); the third runs the same way as the first.
  MeshPtr m = FromArrays({0, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0, 0, 0, 1, 0}, {1, 2, 3, 2, 1, 4, 1, 2, 5});
  ExpectConsistent(*m);
  // Three triangles make the bar neither manifold nor boundary, whereas a bar of one triangle is
  // both. The two ends stop being manifold with it; vertex 3, on a single triangle, stays so.
  EXPECT_EQ(m->GetNbTrianglesAroundBar(1, 2), 3);
  EXPECT_FALSE(m->IsManifoldBar(1, 2));
  EXPECT_FALSE(m->IsBoundaryBar(1, 2));
  EXPECT_TRUE(m->IsBoundaryBar(2, 3));
  EXPECT_FALSE(m->IsManifoldVertex(1));
  EXPECT_FALSE(m->IsManifoldVertex(2));
  EXPECT_TRUE(m->IsManifoldVertex(3));
  int n[3];
  m->GetTriangleNeighbors(3, n);
  EXPECT_EQ(n[0], 1) << "the first other triangle on the bar is the smallest index";
  int t1 = 0, t2 = 0;
  // The first output is a triangle running from the first vertex to the second, the other one
  // running back. Triangles 1 and 3 both run 1 to 2 and the lower number is reported; asking for
  // (2, 1) swaps the outputs.
  m->GetBarTriangles(1, 2, t1, t2);
  EXPECT_EQ(t1, 1);
  EXPECT_EQ(t2, 2);
  m->GetBarTriangles(2, 1, t1, t2);
  EXPECT_EQ(t1, 2);
  EXPECT_EQ(t2, 1);
}

TEST(KVXPolyMeshImpl, BarTrianglesOfEveryOrientationCase) {
  // Two triangles on (1, 2) running the same way, then a bar with a single one.
  MeshPtr m = FromArrays({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0}, {1, 2, 3, 1, 2, 4});
  int t1 = -1, t2 = -1;
  // Both triangles run 1 to 2, so neither order finds one running back. The pair then comes in
  // index order whichever way the bar is named.
  ASSERT_EQ(m->GetBarTriangles(1, 2, t1, t2), KVX_S_OK);
  EXPECT_EQ(t1, 1);
  EXPECT_EQ(t2, 2);
  ASSERT_EQ(m->GetBarTriangles(2, 1, t1, t2), KVX_S_OK);
  EXPECT_EQ(t1, 1);
  EXPECT_EQ(t2, 2);
  // A single triangle goes to the output of its direction and the other one gets 0: (1, 2, 3) runs
  // 2 to 3, so it is second when asked as (3, 2).
  ASSERT_EQ(m->GetBarTriangles(2, 3, t1, t2), KVX_S_OK);
  EXPECT_EQ(t1, 1);
  EXPECT_EQ(t2, 0);
  ASSERT_EQ(m->GetBarTriangles(3, 2, t1, t2), KVX_S_OK);
  EXPECT_EQ(t1, 0);
  EXPECT_EQ(t2, 1);
  // Both vertices exist but no triangle joins them, which is KVX_E_FAIL and not a bad argument;
  // the outputs are cleared all the same.
  EXPECT_EQ(m->GetBarTriangles(3, 4, t1, t2), KVX_E_FAIL);
  EXPECT_EQ(t1, 0);
  EXPECT_EQ(t2, 0);
  KVXRawCollint list{7};
  EXPECT_EQ(m->GetTrianglesAroundBar(3, 4, list), KVX_E_FAIL);
  EXPECT_EQ(list.Size(), 0);
  ExpectConsistent(*m);
}

TEST(KVXPolyMeshImpl, PinchedVertexIsNotManifold) {
  // Two triangles touching at vertex 1 only, then two fans of a closed
  // tetrahedron pair sharing vertex 1.
  MeshPtr touching = FromArrays({0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0}, {1, 2, 3, 1, 4, 5});
  // Vertex 1 has two separate open fans. Its bars are manifold, yet the vertex is not, and it is
  // boundary because those fans have border bars.
  EXPECT_TRUE(touching->IsManifoldBar(1, 2));
  EXPECT_FALSE(touching->IsManifoldVertex(1));
  EXPECT_TRUE(touching->IsBoundaryVertex(1));
  ExpectConsistent(*touching);

  MeshPtr tetras = FromArrays({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0, 0, -1, 0, 0, 0, -1},
                              {1, 3, 2, 1, 2, 4, 1, 4, 3, 2, 3, 4, 1, 5, 6, 1, 6, 7, 1, 7, 5, 5, 7, 6});
  // Two closed tetrahedra meet at vertex 1: no bar there has a single triangle, so it is not
  // boundary, but its triangles form two fans and it is not manifold either.
  EXPECT_FALSE(tetras->IsManifoldVertex(1));
  EXPECT_FALSE(tetras->IsBoundaryVertex(1));
  EXPECT_TRUE(tetras->IsManifoldVertex(2));
  ExpectConsistent(*tetras);

  // An open fan is manifold; an unreferenced vertex is neither manifold nor boundary.
  MeshPtr grid = kvxtest::Grid(2, 2);
  int v = 0;
  grid->AddVertex(KVXMathPoint(5, 5, 5), v);
  EXPECT_TRUE(grid->IsManifoldVertex(1));
  EXPECT_TRUE(grid->IsBoundaryVertex(1));
  // Vertex 5 is the centre of the 3 by 3 vertices.
  EXPECT_FALSE(grid->IsBoundaryVertex(5));
  EXPECT_FALSE(grid->IsManifoldVertex(v));
  EXPECT_FALSE(grid->IsBoundaryVertex(v));
}

TEST(KVXPolyMeshImpl, AdjacencyStaysConsistentThroughEveryEdit) {
  MeshPtr m = kvxtest::Grid(3, 3);  // 16 vertices, 18 triangles
  struct Step {
    const char* name;
    std::function<KVXResult(KVXPolyMeshImpl&)> edit;
  };
  int out = 0;
  // The steps form one script on one mesh. Later ones rely on earlier ones: vertex 12 can be
  // removed because the merge before it took its triangles away, and the last split uses the
  // numbers Compact gave.
  const std::vector<Step> steps = {
      {"remove triangle", [](KVXPolyMeshImpl& x) { return x.RemoveTriangle(8); }},
      {"remove triangle and vertices", [](KVXPolyMeshImpl& x) { return x.RemoveTriangle(1, 1); }},
      {"add triangle", [&](KVXPolyMeshImpl& x) { return x.AddTriangleWithTag(6, 7, 10, 9, out); }},
      {"set triangle", [](KVXPolyMeshImpl& x) { return x.SetTriangle(3, 7, 3, 2); }},
      {"set triangle, same vertices rotated", [](KVXPolyMeshImpl& x) { return x.SetTriangle(4, 7, 8, 3); }},
      {"reverse triangle", [](KVXPolyMeshImpl& x) { return x.ReverseTriangle(10); }},
      {"reverse back", [](KVXPolyMeshImpl& x) { return x.ReverseTriangle(10); }},
      {"split interior bar", [&](KVXPolyMeshImpl& x) { return x.SplitBar(6, 11, out); }},
      {"split boundary bar", [&](KVXPolyMeshImpl& x) { return x.SplitBar(13, 14, out); }},
      {"flip bar", [](KVXPolyMeshImpl& x) { return x.FlipBar(10, 15); }},
      {"merge vertices", [](KVXPolyMeshImpl& x) { return x.MergeVertices(11, 12); }},
      {"remove merged vertex", [](KVXPolyMeshImpl& x) { return x.RemoveVertex(12); }},
      {"add vertex", [&](KVXPolyMeshImpl& x) { return x.AddVertex(KVXMathPoint(9, 9, 0), out); }},
      {"triangle on new vertex", [&](KVXPolyMeshImpl& x) { return x.AddTriangle(16, 15, x.GetMaxVertexIndex(), out); }},
      {"compact", [](KVXPolyMeshImpl& x) { return x.Compact(); }},
      {"split after compact", [&](KVXPolyMeshImpl& x) { return x.SplitBar(2, 3, out); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(s.edit(*m), KVX_S_OK);
    ExpectConsistent(*m);
    // A fatal failure inside ExpectConsistent would end that helper alone, so the test has to stop
    // itself.
    if (HasFatalFailure()) return;
  }
}

TEST(KVXPolyMeshImpl, SplitBarCutsEveryTriangleOnTheBar) {
  struct Case {
    const char* name;
    std::vector<int> triangles;
    int a, b, cut;
  };
  // The cases all load these five points, so the vertex added by the split is 6, at (1, 0, 0), the
  // middle of bar (1, 2).
  const std::vector<double> p = {0, 0, 0, 2, 0, 0, 1, 1, 0, 1, -1, 0, 1, 0, 1};
  const std::vector<Case> cases = {
      {"interior", {1, 2, 3, 2, 1, 4}, 1, 2, 2},
      {"interior, given reversed", {1, 2, 3, 2, 1, 4}, 2, 1, 2},
      {"boundary", {1, 2, 3}, 1, 2, 1},
      {"boundary, bar runs b->a", {1, 2, 3}, 2, 1, 1},
      {"three triangles, mixed orientations", {1, 2, 3, 2, 1, 4, 1, 2, 5}, 1, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshPtr m = FromArrays(p, c.triangles);
    ASSERT_EQ(m->CreateVertexNormalLayer(), KVX_S_OK);
    ASSERT_EQ(m->CreateVertexTextureCoordinateLayer(), KVX_S_OK);
    {
      kvxtest::RefPtr<KVXIPolySurfaceVertexNormalLayer> normals(m->GetVertexNormalLayer());
      kvxtest::RefPtr<KVXIPolySurfaceVertexTextureCoordinateLayer> uv(m->GetVertexTextureCoordinateLayer());
      // The normals (1, 0, 0) and (0, 1, 0) average to (0.5, 0.5, 0); the expected sqrt(0.5)
      // components show that the split also normalises the result. Texture coordinates are
      // averaged as they are.
      normals->Set(1, 1, 0, 0);
      normals->Set(2, 0, 1, 0);
      uv->Set(1, 0.0, 1.0);
      uv->Set(2, 1.0, 0.0);
    }
    const int nT = m->GetNbTriangles();
    std::vector<std::array<int, 3>> before;
    // Stored with a first, so that entry 0 is the corner to replace in the new half, whatever
    // order the triangle had.
    for (int t = 1; t <= nT; ++t) before.push_back(Rotated(*m, t, c.a));
    int n = 0;
    ASSERT_EQ(m->SplitBar(c.a, c.b, n), KVX_S_OK);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(m->GetNbTriangles(), nT + c.cut);
    EXPECT_FALSE(m->IsBar(c.a, c.b));
    KVXMathPoint pn;
    m->GetVertexPosition(n, pn);
    EXPECT_EQ(pn, KVXMathPoint(1, 0, 0));
    KVXMathVector nn;
    kvxtest::RefPtr<KVXIPolySurfaceVertexNormalConstLayer> normals(m->GetVertexNormalConstLayer());
    normals->Get(n, nn);
    EXPECT_NEAR(nn.GetX(), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(nn.GetY(), std::sqrt(0.5), 1e-12);
    double u = 0, v = 0;
    kvxtest::RefPtr<KVXIPolySurfaceVertexTextureCoordinateConstLayer> uv(m->GetVertexTextureCoordinateConstLayer());
    uv->Get(n, u, v);
    EXPECT_EQ(u, 0.5);
    EXPECT_EQ(v, 0.5);
    // Each cut triangle keeps its number on the half holding a, in the same
    // orientation; the new half on b follows.
    for (int t = 1; t <= nT; ++t) {
      // For (1, 2, 3) split on (1, 2) the kept half is (1, 6, 3) and the new one (6, 2, 3). The
      // new half of t is nT + t because all triangles of these cases lie on the bar and are cut in
      // index order.
      const std::array<int, 3>& o = before[static_cast<std::size_t>(t - 1)];
      std::array<int, 3> kept = o;
      for (int& x : kept)
        if (x == c.b) x = n;
      EXPECT_EQ(Rotated(*m, t, c.a), kept) << "triangle " << t;
      std::array<int, 3> added = o;
      added[0] = n;
      EXPECT_EQ(Rotated(*m, nT + t, n), added) << "half of " << t;
    }
    ExpectConsistent(*m);
  }
}

TEST(KVXPolyMeshImpl, FlipBarAcceptedAndRefused) {
  // Quad 1-2-3-4 cut by the bar (1, 3): triangles (1, 2, 3) and (3, 4, 1).
  const std::vector<double> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  MeshPtr m = FromArrays(quad, {1, 2, 3, 3, 4, 1});
  ASSERT_EQ(m->FlipBar(3, 1), KVX_S_OK);  // t1 = (3, 1, 2) runs 3->1, t2 = (1, 3, 4)
  // Both triangles keep their numbers and take the new bar (2, 4): (1, 2, 3) and (3, 4, 1) become
  // (3, 4, 2) and (1, 2, 4). The four outer sides still run in their old directions.
  EXPECT_EQ(Rotated(*m, 1, 3), (std::array<int, 3>{3, 4, 2}));
  EXPECT_EQ(Rotated(*m, 2, 1), (std::array<int, 3>{1, 2, 4}));
  EXPECT_FALSE(m->IsBar(1, 3));
  EXPECT_TRUE(m->IsManifoldBar(2, 4));
  ExpectConsistent(*m);

  struct Refused {
    const char* name;
    std::vector<double> p;
    std::vector<int> t;
    int a, b;
    KVXResult expected;
  };
  // In the tetrahedron the triangles on (1, 2) have opposite corners 3 and 4, already joined by a
  // bar; flipping would put further triangles on it.
  const std::vector<double> tetra = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  // KVX_E_FAIL marks valid vertices between which no flip is possible, such as (2, 4), which is
  // not a bar; KVX_E_INVALIDARG marks bad or equal vertex numbers.
  const std::vector<Refused> refused = {
      {"boundary bar", quad, {1, 2, 3, 3, 4, 1}, 1, 2, KVX_E_FAIL},
      {"same orientation", quad, {1, 2, 3, 3, 1, 4}, 1, 3, KVX_E_FAIL},
      {"three triangles", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3, 3, 4, 1, 1, 3, 5}, 1, 3, KVX_E_FAIL},
      {"other diagonal is a bar", tetra, {1, 3, 2, 1, 2, 4, 1, 4, 3, 2, 3, 4}, 1, 2, KVX_E_FAIL},
      {"no bar", quad, {1, 2, 3, 3, 4, 1}, 2, 4, KVX_E_FAIL},
      {"same vertex", quad, {1, 2, 3, 3, 4, 1}, 1, 1, KVX_E_INVALIDARG},
      {"bad vertex", quad, {1, 2, 3, 3, 4, 1}, 1, 9, KVX_E_INVALIDARG},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    MeshPtr x = FromArrays(r.p, r.t);
    EXPECT_EQ(x->FlipBar(r.a, r.b), r.expected);
    // A refused flip must leave the triangles as they were, down to the corner they start with.
    for (int t = 1; t <= x->GetMaxTriangleIndex(); ++t) {
      int v[3];
      x->GetTriangle(t, v);
      EXPECT_EQ(v[0], r.t[static_cast<std::size_t>(3 * (t - 1))]);
      EXPECT_EQ(v[1], r.t[static_cast<std::size_t>(3 * (t - 1) + 1)]);
      EXPECT_EQ(v[2], r.t[static_cast<std::size_t>(3 * (t - 1) + 2)]);
    }
  }
}

TEST(KVXPolyMeshImpl, MergeVerticesRemovesTheTrianglesOnTheBar) {
  // Vertex (i, j) is 1 + i + 3j; the bar (5, 6) carries (2, 6, 5) and (5, 6, 9).
  MeshPtr m = kvxtest::Grid(2, 2);
  // The list is taken before the merge, since afterwards the bar no longer exists to be asked
  // about.
  KVXRawCollint onBar;
  ASSERT_EQ(m->GetTrianglesAroundBar(5, 6, onBar), KVX_S_OK);
  ASSERT_EQ(onBar.Size(), 2);
  const int nT = m->GetNbTriangles();
  ASSERT_EQ(m->MergeVertices(5, 6), KVX_S_OK);
  EXPECT_EQ(m->GetNbTriangles(), nT - 2);
  for (int t : onBar) EXPECT_FALSE(m->IsTriangle(t));
  // The merge strips vertex 6 of its triangles but leaves it live; removing it is a separate call
  // that would fail while triangles use it.
  EXPECT_TRUE(m->IsVertex(6));
  EXPECT_FALSE(m->IsVertexReferenced(6));
  // The bars (6, 9) and (6, 3) have been moved to vertex 5.
  EXPECT_TRUE(m->IsBar(5, 9));
  EXPECT_TRUE(m->IsBar(5, 3));
  ExpectConsistent(*m);
  EXPECT_EQ(m->MergeVertices(5, 5), KVX_E_INVALIDARG);
  EXPECT_EQ(m->MergeVertices(5, 42), KVX_E_INVALIDARG);
  EXPECT_EQ(m->RemoveVertex(5), KVX_E_FAIL) << "a referenced vertex cannot go";
  EXPECT_EQ(m->RemoveVertex(6), KVX_S_OK);
  EXPECT_EQ(m->RemoveVertex(6), KVX_E_INVALIDARG);
}

TEST(KVXPolyMeshImpl, CompactRenumbersDenselyInOrder) {
  MeshPtr m = kvxtest::Grid(2, 2);  // 9 vertices, 8 triangles
  ASSERT_EQ(m->SetTriangleTag(8, 42), KVX_S_OK);
  // Order matters: triangle 2, (1, 5, 4), goes first so that removing triangle 1 leaves vertex 1
  // unreferenced, and the flag then drops it.
  m->RemoveTriangle(2);
  m->RemoveTriangle(1, 1);  // (1, 2, 5): vertex 1 goes with it
  int v = 0;
  m->AddVertex(KVXMathPoint(7, 7, 7), v);
  int t = 0;
  // This is triangle 9, on the new vertex 10. Compaction then maps vertices 2 to 10 onto 1 to 9
  // and triangles 3 to 9 onto 1 to 7, so it becomes (8, 7, 9) as triangle 7, and the tag of
  // triangle 8 is found on 6.
  m->AddTriangle(9, 8, v, t);
  ASSERT_EQ(m->Compact(), KVX_S_OK);
  EXPECT_EQ(m->GetMaxVertexIndex(), 9);
  EXPECT_EQ(m->GetMaxTriangleIndex(), 7);
  EXPECT_EQ(m->GetTriangleTag(6), 42);
  int tv[3];
  m->GetTriangle(7, tv);
  EXPECT_EQ(tv[0], 8);
  EXPECT_EQ(tv[1], 7);
  EXPECT_EQ(tv[2], 9);
  KVXMathPoint p;
  m->GetVertexPosition(1, p);
  EXPECT_EQ(p, KVXMathPoint(1, 0, 0));
  m->GetVertexPosition(9, p);
  EXPECT_EQ(p, KVXMathPoint(7, 7, 7));
  ExpectConsistent(*m);
}

TEST(KVXPolyMeshImpl, BadIndicesAreRefusedWithoutTouchingMemory) {
  kvxtest::ThrowOnFatalError noAssertion;
  MeshPtr m = kvxtest::Grid(2, 2);
  m->RemoveTriangle(3);
  int v = 0;
  m->AddVertex(KVXMathPoint(), v);
  m->RemoveVertex(v);  // vertex 10 is a gap
  // The values cover zero, negatives, the gap 10, the first number past the end and a huge one,
  // for which a product by three would overflow a 32-bit int.
  const int badVertices[] = {0, -1, -1000, 10, 11, 1 << 30};
  const int badTriangles[] = {0, -1, 3, 9, 1 << 30};
  int tri[3], nb[3], a = 0, b = 0, t = 0;
  KVXRawCollint list;
  KVXMathPoint p;
  KVXMathPoint pos[3];
  for (int bad : badVertices) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(m->IsVertex(bad));
    EXPECT_FALSE(m->IsVertexReferenced(bad));
    EXPECT_EQ(m->GetVertexPosition(bad, p), KVX_E_INVALIDARG);
    EXPECT_EQ(m->SetVertexPosition(bad, p), KVX_E_INVALIDARG);
    EXPECT_EQ(m->RemoveVertex(bad), KVX_E_INVALIDARG);
    EXPECT_EQ(m->GetTrianglesAroundVertex(bad, list), KVX_E_INVALIDARG);
    EXPECT_EQ(m->GetVerticesAroundVertex(bad, list), KVX_E_INVALIDARG);
    EXPECT_EQ(m->GetTrianglesAroundBar(1, bad, list), KVX_E_INVALIDARG);
    EXPECT_EQ(m->GetBarTriangles(bad, 1, a, b), KVX_E_INVALIDARG);
    // Counts and yes-or-no queries have no error code to return, so they answer 0 or false.
    EXPECT_EQ(m->GetNbTrianglesAroundBar(1, bad), 0);
    EXPECT_FALSE(m->IsBar(bad, 1));
    EXPECT_FALSE(m->IsBoundaryBar(1, bad));
    EXPECT_FALSE(m->IsManifoldBar(1, bad));
    EXPECT_FALSE(m->IsBoundaryVertex(bad));
    EXPECT_FALSE(m->IsManifoldVertex(bad));
    EXPECT_EQ(m->AddTriangle(1, 2, bad, t), KVX_E_INVALIDARG);
    EXPECT_EQ(m->SetTriangle(1, bad, 2, 5), KVX_E_INVALIDARG);
    EXPECT_EQ(m->MergeVertices(1, bad), KVX_E_INVALIDARG);
    EXPECT_EQ(m->MergeVertices(bad, 1), KVX_E_INVALIDARG);
    EXPECT_EQ(m->SplitBar(1, bad, t), KVX_E_INVALIDARG);
    EXPECT_EQ(m->FlipBar(bad, 5), KVX_E_INVALIDARG);
  }
  for (int bad : badTriangles) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(m->IsTriangle(bad));
    EXPECT_FALSE(m->IsFacet(bad));
    EXPECT_EQ(m->GetTriangle(bad, tri), KVX_E_INVALIDARG);
    EXPECT_EQ(m->GetFacetVertices(bad, list), KVX_E_INVALIDARG);
    EXPECT_EQ(m->GetTriangleNeighbors(bad, nb), KVX_E_INVALIDARG);
    EXPECT_EQ(m->GetTriangleAndNeighbors(bad, tri, nb), KVX_E_INVALIDARG);
    EXPECT_EQ(m->GetBar(bad, 0, a, b), KVX_E_INVALIDARG);
    EXPECT_EQ(m->GetSharedBar(bad, 1, a, b), KVX_E_INVALIDARG);
    EXPECT_EQ(m->GetTriangleTag(bad), 0);
    EXPECT_EQ(m->SetTriangleTag(bad, 1), KVX_E_INVALIDARG);
    EXPECT_EQ(m->GetTrianglePositions(bad, pos), KVX_E_INVALIDARG);
    EXPECT_EQ(m->RemoveTriangle(bad), KVX_E_INVALIDARG);
    EXPECT_EQ(m->SetTriangle(bad, 1, 2, 5), KVX_E_INVALIDARG);
    EXPECT_EQ(m->ReverseTriangle(bad), KVX_E_INVALIDARG);
  }
  // Sides run from 0 to 2.
  EXPECT_EQ(m->GetBar(1, 3, a, b), KVX_E_INVALIDARG);
  EXPECT_EQ(m->GetBar(1, -1, a, b), KVX_E_INVALIDARG);
  EXPECT_EQ(m->AddTriangle(1, 2, 2, t), KVX_E_INVALIDARG);
  EXPECT_EQ(m->SetTriangle(1, 5, 2, 5), KVX_E_INVALIDARG);
  EXPECT_EQ(m->GetSharedBar(1, 1, a, b), KVX_E_INVALIDARG);
  EXPECT_EQ(m->Reserve(-1, 5), KVX_E_INVALIDARG);
  EXPECT_EQ(m->CompleteUpdate(), KVX_S_OK);
  // After the whole series of refused calls the mesh must still agree with itself.
  ExpectConsistent(*m);
}

TEST(KVXPolyMeshImpl, BuildRefusesBadInputAndKeepsTheMesh) {
  MeshPtr m = Octahedron();
  const double p[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  struct Case {
    const char* name;
    std::vector<int> t;
    int nV;
  };
  const std::vector<Case> cases = {
      {"index 0", {0, 1, 2}, 3},  {"index beyond", {1, 2, 4}, 3},  {"negative", {1, -2, 3}, 3},
      {"repeated", {1, 2, 1}, 3}, {"negative count", {1, 2, 3}, -1},
  };
  // Build has to check its input before it replaces anything, since the eight triangles of the
  // octahedron must survive a refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(m->Build(p, c.nV, c.t.data(), 1), KVX_E_INVALIDARG);
    EXPECT_EQ(m->GetNbTriangles(), 8);
    EXPECT_EQ(m->GetNbVertices(), 6);
  }
  // Three vertices are announced with no array: a pointer error, not an argument error.
  EXPECT_EQ(m->Build(nullptr, 3, nullptr, 0), KVX_E_POINTER);
  const int t[] = {1, 2, 3};
  // A good Build replaces the old mesh whole, index counters included.
  ASSERT_EQ(m->Build(p, 3, t, 1), KVX_S_OK);
  EXPECT_EQ(m->GetNbTriangles(), 1);
  EXPECT_EQ(m->GetMaxVertexIndex(), 3);
  ExpectConsistent(*m);
  m->Clear();
  EXPECT_EQ(m->GetMaxVertexIndex(), 0);
  EXPECT_EQ(m->GetMaxTriangleIndex(), 0);
  int v = 0;
  m->AddEmptyVertex(v);
  EXPECT_EQ(v, 1) << "Clear resets the index counters";
}

TEST(KVXPolyMeshImpl, IteratorsSkipGapsAndHoldTheMesh) {
  // raw owns nothing. It is usable after the block because the iterators hold references.
  KVXPolyMeshImpl* raw = nullptr;
  kvxtest::RefPtr<KVXIPolySurfaceVertexIterator> vit;
  kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> tit;
  kvxtest::RefPtr<KVXIPolySurfaceFacetIterator> fit;
  kvxtest::RefPtr<KVXIPolyMeshTriangleVertexIterator> tvit;
  {
    MeshPtr m = kvxtest::Grid(2, 2);
    m->RemoveTriangle(2);
    m->RemoveTriangle(1, 1);  // removes vertex 1 too
    m->RemoveTriangle(8);
    m->RemoveTriangle(5);
    raw = m.get();
    vit.reset(m->GetVertexIterator());
    tit.reset(m->GetTriangleIterator());
    fit.reset(m->GetFacetIterator());
    tvit.reset(m->GetTriangleVertexIterator());
    // One reference from m and one from each of the four iterators.
    EXPECT_EQ(raw->GetRefCount(), 5u);
  }
  // The mesh's own holder is gone; the iterators keep it alive.
  std::vector<int> got;
  for (vit->Begin(); !vit->End(); ++*vit) got.push_back(vit->Get());
  EXPECT_EQ(got, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
  got.clear();
  for (tit->Begin(); !tit->End(); ++*tit) got.push_back(tit->Get());
  EXPECT_EQ(got, (std::vector<int>{3, 4, 6, 7}));
  got.clear();
  for (fit->Begin(); !fit->End(); ++*fit) got.push_back(fit->Get());
  EXPECT_EQ(got, (std::vector<int>{3, 4, 6, 7}));
  got.clear();
  for (tvit->Begin(); !tvit->End(); ++*tvit) {
    // tvit hands out the corners itself; they must match those looked up by triangle number.
    int v[3], w[3];
    tvit->GetVertices(v);
    raw->GetTriangle(tvit->Get(), w);
    EXPECT_EQ(std::vector<int>(v, v + 3), std::vector<int>(w, w + 3));
    got.push_back(tvit->Get());
  }
  EXPECT_EQ(got.size(), 4u);
  ++*tvit;  // stepping past the end stays at the end
  EXPECT_TRUE(tvit->End());
  EXPECT_EQ(tvit->Get(), 0);
  KVXRawCollint all;
  raw->GetTriangles(all);
  EXPECT_EQ(ToVector(all), (std::vector<int>{3, 4, 6, 7}));
  raw->GetVertices(all);
  EXPECT_EQ(all.Size(), 8);

  MeshPtr empty(KVXPolyMeshImpl::New());
  kvxtest::RefPtr<KVXIPolySurfaceVertexIterator> none(empty->GetVertexIterator());
  none->Begin();
  EXPECT_TRUE(none->End());
}

TEST(KVXPolyMeshImpl, LayersAbsentUntilMadeAndCheckedOnEveryIndex) {
  MeshPtr m = kvxtest::Grid(1, 1);
  EXPECT_EQ(m->GetVertexNormalLayer(), nullptr);
  EXPECT_EQ(m->GetVertexNormalConstLayer(), nullptr);
  EXPECT_EQ(m->GetVertexTextureCoordinateLayer(), nullptr);
  EXPECT_EQ(m->GetVertexTextureCoordinateConstLayer(), nullptr);
  EXPECT_EQ(m->GetVertexTangentLayer(), nullptr);
  EXPECT_EQ(m->GetVertexTangentConstLayer(), nullptr);
  EXPECT_EQ(m->GetVertexBinormalLayer(), nullptr);
  EXPECT_EQ(m->GetVertexBinormalConstLayer(), nullptr);
  EXPECT_FALSE(m->HasVertexNormals());

  ASSERT_EQ(m->CreateVertexNormalLayer(), KVX_S_OK);
  ASSERT_EQ(m->CreateVertexTangentLayer(), KVX_S_OK);
  ASSERT_EQ(m->CreateVertexBinormalLayer(), KVX_S_OK);
  ASSERT_EQ(m->CreateVertexTextureCoordinateLayer(), KVX_S_OK);
  EXPECT_TRUE(m->HasVertexNormals());
  EXPECT_TRUE(m->HasVertexTextureCoordinates());
  int added = 0;
  m->AddVertex(KVXMathPoint(3, 3, 3), added);
  m->RemoveVertex(added);  // vertex 5 is a gap
  // Vertex numbers are not reused: 5 stays a gap and this vertex is 6, so the bad indices below
  // include both a hole in the middle and the number past the end.
  m->AddVertex(KVXMathPoint(3, 3, 3), added);
  // The unary plus turns each lambda into a function pointer; without it the closures would have
  // three different types and the braced list could not be deduced.
  for (auto get : {+[](KVXPolyMeshImpl& x) { return x.GetVertexNormalLayer(); },
                   +[](KVXPolyMeshImpl& x) { return x.GetVertexTangentLayer(); },
                   +[](KVXPolyMeshImpl& x) { return x.GetVertexBinormalLayer(); }}) {
    kvxtest::RefPtr<KVXIPolySurfaceVertexVectorLayer> layer(get(*m));
    ASSERT_TRUE(layer);
    // Starts at nines so that the zeros must come from Get.
    KVXMathVector n(9, 9, 9);
    EXPECT_EQ(layer->Get(added, n), KVX_S_OK);
    EXPECT_EQ(n, KVXMathVector(0, 0, 0)) << "new vertices start with zero vectors";
    EXPECT_EQ(layer->Set(2, 0, 0, 1), KVX_S_OK);
    EXPECT_EQ(layer->Get(2, n), KVX_S_OK);
    EXPECT_EQ(n, KVXMathVector(0, 0, 1));
    for (int bad : {0, -3, 5, added + 1}) {
      EXPECT_EQ(layer->Get(bad, n), KVX_E_INVALIDARG);
      EXPECT_EQ(layer->Set(bad, 1, 1, 1), KVX_E_INVALIDARG);
    }
  }
  kvxtest::RefPtr<KVXIPolySurfaceVertexTextureCoordinateLayer> uv(m->GetVertexTextureCoordinateLayer());
  double u = 0, v = 0;
  EXPECT_EQ(uv->Set(3, 0.25, 0.75), KVX_S_OK);
  EXPECT_EQ(uv->Get(3, u, v), KVX_S_OK);
  EXPECT_EQ(u, 0.25);
  EXPECT_EQ(v, 0.75);
  EXPECT_EQ(uv->Get(5, u, v), KVX_E_INVALIDARG);
  EXPECT_EQ(uv->Set(0, u, v), KVX_E_INVALIDARG);

  kvxtest::RefPtr<KVXIPolySurfaceVertexPositionLayer> pos(m->GetVertexPositionLayer());
  kvxtest::RefPtr<KVXIPolySurfaceVertexPositionConstLayer> cpos(m->GetVertexPositionConstLayer());
  ASSERT_TRUE(pos && cpos);
  EXPECT_EQ(pos->Set(1, 5, 6, 7), KVX_S_OK);
  double xyz[3];
  EXPECT_EQ(cpos->Get(1, xyz), KVX_S_OK);
  EXPECT_EQ(xyz[2], 7);
  KVXMathPoint p;
  EXPECT_EQ(cpos->Get(5, p), KVX_E_INVALIDARG);
  EXPECT_EQ(pos->Set(0, 1, 1, 1), KVX_E_INVALIDARG);

  // A layer object outliving its layer answers failure rather than reading freed data.
  m->RemoveVertexTextureCoordinateLayer();
  EXPECT_FALSE(m->HasVertexTextureCoordinates());
  // uv was obtained before the removal and still exists; it has to notice that its layer is gone.
  EXPECT_LT(uv->Get(3, u, v), 0);
  EXPECT_EQ(m->GetVertexTextureCoordinateLayer(), nullptr);
  m->RemoveVertexNormalLayer();
  EXPECT_EQ(m->GetVertexNormalLayer(), nullptr);
  kvxtest::RefPtr<KVXIPolySurfaceVertexTangentConstLayer> tangents(m->GetVertexTangentConstLayer());
  EXPECT_TRUE(tangents) << "other layers stay";

  // Every layer object holds the mesh: it stays readable after the last other holder goes.
  const unsigned long held = m->GetRefCount();
  kvxtest::RefPtr<KVXIPolySurfaceVertexPositionConstLayer> kept(m->GetVertexPositionConstLayer());
  EXPECT_EQ(m->GetRefCount(), held + 1);
  EXPECT_EQ(kept->GetRefCount(), 1u);
  // After these resets kept is the last holder, so the position set earlier on vertex 1 can be
  // read below because kept holds the mesh itself.
  m.reset();
  pos.reset();
  cpos.reset();
  uv.reset();
  tangents.reset();
  EXPECT_EQ(kept->Get(1, p), KVX_S_OK);
  EXPECT_EQ(p, KVXMathPoint(5, 6, 7));
}

TEST(KVXPolyMeshImpl, MemoryStaysUnderOneHundredBytesPerTriangle) {
  MeshPtr m = kvxtest::Torus(64, 32);
  EXPECT_LT(static_cast<double>(m->GetMemoryFootprint()) / m->GetNbTriangles(), 100.0);
  // Samples every 97th vertex; on a closed torus they are manifold and none is boundary.
  for (int v = 1; v <= m->GetMaxVertexIndex(); v += 97) {
    EXPECT_TRUE(m->IsManifoldVertex(v));
    EXPECT_FALSE(m->IsBoundaryVertex(v));
  }
}

TEST(KVXPolyMeshImpl, RandomEditsKeepAdjacencyConsistent) {
  // Long mixed edit sequences reach list states the scripted steps do not:
  // corners moved into the middle or the end of long lists, removals of list
  // tails, merges of high-valence vertices.
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    MeshPtr m = kvxtest::Grid(5, 5);
    // Returns 1 to n. Drawing up to the maximum index plus one lets a number past the end come up,
    // and keeps the modulus above zero on an emptied mesh.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)) + 1; };
    auto anyTriangle = [&]() {
      for (int tries = 0; tries < 50; ++tries) {
        const int t = pick(m->GetMaxTriangleIndex() + 1);
        if (m->IsTriangle(t)) return t;
      }
      return 0;
    };
    auto anyVertex = [&]() {
      for (int tries = 0; tries < 50; ++tries) {
        const int v = pick(m->GetMaxVertexIndex() + 1);
        if (m->IsVertex(v)) return v;
      }
      return 0;
    };
    int out = 0;
    for (int step = 0; step < 400; ++step) {
      const int kind = pick(11);
      const int t = anyTriangle();
      int a = 0, b = 0;
      // Without a live triangle a and b stay 0, which the edits below get as bad arguments. The
      // switch ignores their results: refused edits are part of the test, as the mesh must be
      // consistent after them too.
      if (t) m->GetBar(t, pick(3) - 1, a, b);
      switch (kind) {
        // The order in which the three arguments are drawn is up to the compiler, so a seed may
        // lead to different edits on different builds.
        case 1: m->AddTriangle(anyVertex(), anyVertex(), anyVertex(), out); break;
        case 2: m->RemoveTriangle(t, static_cast<int>(rng() % 2)); break;
        case 3: m->SetTriangle(t, anyVertex(), anyVertex(), anyVertex()); break;
        case 4: m->ReverseTriangle(t); break;
        case 5: m->MergeVertices(a, b); break;
        case 6: m->MergeVertices(anyVertex(), anyVertex()); break;
        case 7: m->SplitBar(a, b, out); break;
        case 8: m->FlipBar(a, b); break;
        case 9: m->AddVertex(KVXMathPoint(step, 0, 0), out); break;
        case 10: m->RemoveVertex(anyVertex()); break;
        default:
          // Compaction comes when kind 11 meets a step divisible by five, which leaves gaps time
          // to build up.
          if (step % 5 == 0) m->Compact();
          break;
      }
      ExpectConsistent(*m);
      if (HasFatalFailure() || HasNonfatalFailure()) {
        // Names the step and the edit kind; together with the seed in the trace they locate the
        // failing edit.
        ADD_FAILURE() << "after step " << step << " (edit " << kind << ")";
        return;
      }
    }
  }
}

namespace {

// Meshes the merge tests edit: border bars, bars of one or three triangles,
// pinched and gapped vertices.
struct MergeCase {
  const char* name;
  // A maker rather than a mesh, because the tests edit what they get and some need two equal
  // copies.
  std::function<MeshPtr()> make;
};
std::vector<MergeCase> MergeCases() {
  return {
      {"icosphere", [] { return kvxtest::Icosphere(2); }},
      {"index gaps", [] { return kvxtest::WithIndexGaps(*kvxtest::Torus(6, 5)); }},
      {"bar shared by three", [] { return kvxtest::BarSharedByThree(); }},
      {"grid with holes", [] { return kvxtest::GridWithHoles(8, 2); }},
      {"pinched vertex", [] { return kvxtest::PinchedVertex(); }},
      {"grid with fin", [] { return kvxtest::GridWithFin(5); }},
      {"duplicate triangle", [] { return kvxtest::DuplicateTriangle(); }},
      // A merge leaves two triangles on the same three vertices; the next
      // one removes both and empties lists.
      {"tetrahedron", [] { return kvxtest::Tetrahedron(); }},
      // Ends of one triangle: merging their bars empties whole lists.
      {"strip", [] { return kvxtest::Strip(7); }},
      // The apex's long list holds the bar's triangles anywhere along it,
      // head and tail included.
      {"open cone", [] { return kvxtest::OpenCone(11); }},
      // Subdivision numbers the new triangles after the old ones, so the
      // kept and removed vertices' lists interleave.
      {"subdivided torus", [] { return kvxtest::Subdivided(*kvxtest::Torus(5, 4), 1); }},
  };
}

// The live triangle of the highest index; 0 for none.
int NewestTriangle(const KVXPolyMeshImpl& iMesh) {
  // The maximum index may belong to a removed triangle, so the search steps down to a live one.
  int t = iMesh.GetMaxTriangleIndex();
  while (t > 0 && !iMesh.IsTriangle(t)) --t;
  return t;
}

}  // namespace

// The newest triangle's corners end their vertices' lists: merging along one
// of its bars removes list tails (and moves corners behind them), and the
// next triangle is appended after whatever each list's tail then is. A tail
// left pointing at an unlinked corner would splice the appended corner into
// a dead chain, which the brute-force lists catch.
TEST(KVXPolyMeshImpl, MergesOfTheNewestTriangleKeepListTailsForLaterAppends) {
  for (const MergeCase& c : MergeCases()) {
    SCOPED_TRACE(c.name);
    MeshPtr m = c.make();
    int merges = 0;
    // The appends below add triangles back between merges, so the step limit bounds the loop where
    // the triangle count does not.
    for (int step = 0; step < 40 && m->GetNbTriangles() > 2; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const int t = NewestTriangle(*m);
      ASSERT_GT(t, 0);
      int a = 0, b = 0;
      ASSERT_EQ(m->GetBar(t, step % 3, a, b), KVX_S_OK);
      // Alternate which end is kept, so both the kept and the removed lists
      // lose their tails.
      if (step % 2) std::swap(a, b);
      // A merge may be refused; b then still has its triangles and is left alone.
      if (m->MergeVertices(a, b) == KVX_S_OK) {
        ++merges;
        EXPECT_EQ(m->RemoveVertex(b), KVX_S_OK);
      }
      ExpectConsistent(*m);
      // Appended on the kept vertex and two vertices of the newest live
      // triangle: each of their lists gets a new tail.
      const int u = NewestTriangle(*m);
      if (u == 0) break;
      int v[3];
      ASSERT_EQ(m->GetTriangle(u, v), KVX_S_OK);
      int added = 0;
      // The same three vertices in reverse order: a valid triangle, and one whose corners land at
      // the end of three existing lists.
      ASSERT_EQ(m->AddTriangle(v[0], v[2], v[1], added), KVX_S_OK);
      // A triangle that names a vertex twice is refused, so a is used when it is live and not
      // among the three.
      if (m->IsVertex(a) && a != v[0] && a != v[1] && a != v[2]) {
        ASSERT_EQ(m->AddTriangle(a, v[0], v[1], added), KVX_S_OK);
      }
      ExpectConsistent(*m);
      if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
    // A fixture on which no merge succeeds would prove nothing.
    EXPECT_GT(merges, 0);
  }
}

TEST(KVXPolyMeshImpl, SharedCheckerAcceptsFixtureMeshesAndTheirEdits) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
  };
  std::vector<Case> cases;
  cases.push_back({"tetrahedron", kvxtest::Tetrahedron()});
  cases.push_back({"torus", kvxtest::Torus(6, 4)});
  cases.push_back({"open cone", kvxtest::OpenCone(7)});
  cases.push_back({"pinched vertex", kvxtest::PinchedVertex()});
  cases.push_back({"duplicate triangle", kvxtest::DuplicateTriangle()});
  cases.push_back({"bar shared by three", kvxtest::BarSharedByThree()});
  cases.push_back({"grid with holes", kvxtest::GridWithHoles(6, 2)});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    KVXPolyMeshImpl& m = *c.mesh;
    // CheckMesh answers with a text of what it finds; empty means no complaint.
    EXPECT_EQ(kvxtest::CheckMesh(m), "");
    ExpectConsistent(m);
    int a = 0, b = 0, n = 0;
    m.GetBar(1, 0, a, b);
    ASSERT_EQ(m.SplitBar(a, b, n), KVX_S_OK);
    EXPECT_EQ(kvxtest::CheckMesh(m), "");
    m.GetBar(m.GetMaxTriangleIndex(), 1, a, b);
    // The flip's result is ignored: on a border bar or one with three triangles it is refused, and
    // the mesh must then still pass the check.
    m.FlipBar(a, b);
    EXPECT_EQ(kvxtest::CheckMesh(m), "");
    m.GetBar(2, 2, a, b);
    ASSERT_EQ(m.MergeVertices(a, b), KVX_S_OK);
    EXPECT_EQ(kvxtest::CheckMesh(m), "");
    // The answer is ignored, as the merge may already have removed that triangle.
    m.RemoveTriangle(m.GetMaxTriangleIndex(), 1);
    ASSERT_EQ(m.Compact(), KVX_S_OK);
    EXPECT_EQ(kvxtest::CheckMesh(m), "");
    ExpectConsistent(m);
  }
}

// The third texture coordinate follows splits and compaction like u and v.
TEST(KVXPolyMeshImplTextureCoords, NamedLayerWithThirdCoordinateFollowsEdits) {
  kvxtest::MeshPtr m = kvxtest::Grid(1);
  ASSERT_EQ(m->AddVertexTextureCoordLayer(nullptr), KVX_E_POINTER);
  EXPECT_FALSE(m->HasVertexTextureCoordinates());
  ASSERT_EQ(m->AddVertexTextureCoordLayer("SET"), KVX_S_OK);
  EXPECT_STREQ(m->GetVertexTextureCoordLayerName(), "SET");
  // A mesh carries one texture layer: a second name fails and the first stays.
  EXPECT_EQ(m->AddVertexTextureCoordLayer("OTHER"), KVX_E_FAIL);
  EXPECT_STREQ(m->GetVertexTextureCoordLayerName(), "SET");
  {
    kvxtest::RefPtr<KVXIPolySurfaceVertexTextureCoordLayer> uv(m->GetVertexTextureCoordLayer());
    ASSERT_TRUE(uv->HasTangents() && uv->HasBinormals());
    // Vertex v gets (v, 10v, 100v), so a value found later tells which vertex it came from.
    for (int v = 1; v <= 4; ++v) ASSERT_EQ(uv->SetUVW(v, v, 10 * v, 100 * v), KVX_S_OK);
    EXPECT_EQ(uv->SetUVW(9, 0, 0, 0), KVX_E_INVALIDARG);
    EXPECT_EQ(uv->GetScale(), 1.0);
    EXPECT_EQ(uv->SetScale(0.25), KVX_S_OK);
    EXPECT_EQ(uv->GetScale(), 0.25);
  }
  int n = 0;
  // The diagonal joins vertices 1 and 4, so the new vertex 5 gets u = (1 + 4) / 2 = 2.5 and w =
  // (100 + 400) / 2 = 250.
  ASSERT_EQ(m->SplitBar(1, 4, n), KVX_S_OK);
  // The cut leaves (1, 2, 5), (1, 5, 3), (5, 2, 4) and (5, 4, 3). Removing triangles 1 and 3 takes
  // away both uses of vertex 2, so Compact later has a gap to close and vertices to renumber.
  ASSERT_EQ(m->RemoveTriangle(1), KVX_S_OK);
  ASSERT_EQ(m->RemoveTriangle(3), KVX_S_OK);
  KVXRawCollint vs;
  ASSERT_GE(m->GetVertices(vs), 0);
  // Record (position -> w) before compaction, and check after.
  std::vector<std::pair<KVXMathPoint, double>> before;
  {
    kvxtest::RefPtr<KVXIPolySurfaceVertexTextureCoordConstLayer> uv(m->GetVertexTextureCoordConstLayer());
    double u = 0, v = 0, w = 0;
    ASSERT_EQ(uv->GetUVW(n, u, v, w), KVX_S_OK);
    EXPECT_DOUBLE_EQ(u, 2.5);
    EXPECT_DOUBLE_EQ(w, 250.0);
    for (int x : vs) {
      // Unreferenced vertices are removed before Compact and so have no counterpart to look for.
      if (!m->IsVertexReferenced(x)) continue;
      KVXMathPoint p;
      m->GetVertexPosition(x, p);
      ASSERT_EQ(uv->GetUVW(x, u, v, w), KVX_S_OK);
      before.emplace_back(p, w);
    }
  }
  for (int x : vs) {
    if (!m->IsVertexReferenced(x)) {
      ASSERT_EQ(m->RemoveVertex(x), KVX_S_OK);
    }
  }
  ASSERT_GE(m->Compact(), 0);
  kvxtest::RefPtr<KVXIPolySurfaceVertexTextureCoordConstLayer> uv(m->GetVertexTextureCoordConstLayer());
  for (const auto& [p, w] : before) {
    bool found = false;
    for (int x = 1; x <= m->GetMaxVertexIndex(); ++x) {
      KVXMathPoint q;
      m->GetVertexPosition(x, q);
      // Positions identify a vertex across the renumbering; x and y suffice because the grid's
      // vertices differ in them.
      if (q.GetX() != p.GetX() || q.GetY() != p.GetY()) continue;
      double u = 0, v = 0, got = 0;
      ASSERT_EQ(uv->GetUVW(x, u, v, got), KVX_S_OK);
      EXPECT_EQ(got, w);
      found = true;
    }
    EXPECT_TRUE(found);
  }
  m->RemoveVertexTextureCoordinateLayer();
  EXPECT_STREQ(m->GetVertexTextureCoordLayerName(), "");
}

namespace {

// What a later query can see of a mesh: counts, live flags, positions, the
// normal layer, corners, tags, corner lists and the bytes its arrays hold.
struct BulkState {
  int maxV = 0, maxT = 0, nbV = 0, nbT = 0;
  std::vector<unsigned char> live;
  std::vector<double> positions, normals;
  std::vector<int> corners, next, first, last, tags;
  std::size_t footprint = 0;
  // Compares member by member and exactly, doubles included: the two paths must give identical
  // values, not just close ones.
  bool operator==(const BulkState&) const = default;
};

BulkState BulkStateOf(const KVXPolyMeshImpl& m) {
  BulkState s;
  s.maxV = m.GetMaxVertexIndex();
  s.maxT = m.GetMaxTriangleIndex();
  s.nbV = m.GetNbVertices();
  s.nbT = m.GetNbTriangles();
  const std::size_t nv = static_cast<std::size_t>(s.maxV), nc = 3u * static_cast<std::size_t>(s.maxT);
  // An empty mesh has nothing to copy, so its array pointers are not touched.
  if (nv > 0) {
    s.live.assign(m.GetVertexLiveFlags(), m.GetVertexLiveFlags() + nv);
    // first and last hold the ends of each vertex's list and next links the corners, so equality
    // covers the order within the lists and not just their content.
    s.first.assign(m.GetFirstCorners(), m.GetFirstCorners() + nv);
    s.last.assign(m.GetLastCorners(), m.GetLastCorners() + nv);
    s.positions.assign(m.GetVertexPositions(), m.GetVertexPositions() + 3 * nv);
  }
  if (nc > 0) {
    s.corners.assign(m.GetCornerVertices(), m.GetCornerVertices() + nc);
    s.next.assign(m.GetNextCorners(), m.GetNextCorners() + nc);
  }
  if (KVXIPolySurfaceVertexNormalConstLayer* layer = m.GetVertexNormalConstLayer()) {
    for (int v = 1; v <= s.maxV; ++v) {
      KVXMathVector n;
      // Gaps are skipped, so normals holds live vertices alone; the live flags tell which.
      if (layer->Get(v, n) < 0) continue;
      s.normals.insert(s.normals.end(), {n.GetX(), n.GetY(), n.GetZ()});
    }
    // The getter hands over a reference; without this release the layer object would keep the mesh
    // alive.
    layer->Release();
  }
  for (int t = 1; t <= s.maxT; ++t) s.tags.push_back(m.IsTriangle(t) ? m.GetTriangleTag(t) : 0);
  // Makes equality cover the memory held as well; tests whose meshes differ there by design set it
  // to 0.
  s.footprint = m.GetMemoryFootprint();
  return s;
}

// A batch on a mesh: new vertices, triangles over old and new vertices, and
// removals of old triangles.
struct Batch {
  // Three coordinates per new vertex, three vertex numbers and one tag per new triangle. The new
  // vertices are named by the numbers they are going to get.
  std::vector<double> positions;
  std::vector<int> triangles, tags, removed;
};

// Splits every iStep-th triangle at a new vertex, fans of three tagged with
// the parent's index, and removes the parent.
Batch SplitEvery(const KVXPolyMeshImpl& m, int iStep) {
  Batch b;
  // A new vertex gets the number after the current maximum, so the fans can name theirs before any
  // is added. The batch therefore fits a mesh in this exact state.
  int next = m.GetMaxVertexIndex();
  for (int t = 1; t <= m.GetMaxTriangleIndex(); t += iStep) {
    int v[3];
    if (m.GetTriangle(t, v) < 0) continue;
    KVXMathPoint p[3];
    m.GetTrianglePositions(t, p);
    b.positions.insert(b.positions.end(), {(p[0].GetX() + p[1].GetX() + p[2].GetX()) / 3,
                                           (p[0].GetY() + p[1].GetY() + p[2].GetY()) / 3,
                                           (p[0].GetZ() + p[1].GetZ() + p[2].GetZ()) / 3});
    ++next;
    for (int k = 0; k < 3; ++k) {
      // The triples (v[k], v[k + 1], next) give three triangles that keep the parent's
      // orientation.
      b.triangles.insert(b.triangles.end(), {v[k], v[(k + 1) % 3], next});
      b.tags.push_back(t);
    }
    b.removed.push_back(t);
  }
  return b;
}

// Vertices come first, since the triangles refer to them, and removals last; the new triangles
// thus get the same numbers as in bulk. The function is void because a failing ASSERT returns
// without a value.
void ApplyOneByOne(KVXPolyMeshImpl& m, const Batch& b) {
  for (std::size_t i = 0; i < b.positions.size(); i += 3) {
    int v = 0;
    ASSERT_EQ(m.AddVertex(KVXMathPoint(b.positions[i], b.positions[i + 1], b.positions[i + 2]), v), KVX_S_OK);
  }
  for (std::size_t i = 0; i < b.tags.size(); ++i) {
    int t = 0;
    ASSERT_EQ(m.AddTriangleWithTag(b.triangles[3 * i], b.triangles[3 * i + 1], b.triangles[3 * i + 2], b.tags[i], t),
              KVX_S_OK);
  }
  for (int t : b.removed) ASSERT_EQ(m.RemoveTriangle(t, 0), KVX_S_OK);
}

KVXResult ApplyInBulk(KVXPolyMeshImpl& m, const Batch& b) {
  return m.AddAndRemoveInBulk(b.positions.data(), static_cast<int>(b.positions.size() / 3), b.triangles.data(),
                              b.tags.data(), static_cast<int>(b.tags.size()), b.removed.data(),
                              static_cast<int>(b.removed.size()));
}

}  // namespace

// A small batch links its corners one by one, a large one relinks every list:
// both leave the mesh the one-by-one edits leave, and the next edit too.
TEST(KVXPolyMeshImpl, BulkEditsLeaveTheMeshTheSingleEditsLeave) {
  struct Case {
    const char* name;
    std::function<MeshPtr()> make;
  };
  const Case cases[] = {
      {"icosphere", [] { return kvxtest::Icosphere(2); }},
      {"index gaps", [] { return kvxtest::WithIndexGaps(*kvxtest::Torus(6, 5)); }},
      {"bar shared by three", [] { return kvxtest::BarSharedByThree(); }},
      {"grid with holes and normals",
       [] {
         MeshPtr m = kvxtest::GridWithHoles(8, 2);
         m->CreateVertexNormalLayer();
         return m;
       }},
  };
  for (const Case& c : cases) {
    // Step 1 replaces all triangles and step 40 a handful, to reach both ways of linking the
    // corners.
    for (const int step : {1, 2, 40}) {
      SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
      MeshPtr bulk = c.make(), single = c.make();
      // One batch serves both meshes, as they start out equal.
      const Batch batch = SplitEvery(*bulk, step);
      ASSERT_EQ(ApplyInBulk(*bulk, batch), KVX_S_OK);
      ApplyOneByOne(*single, batch);
      EXPECT_TRUE(BulkStateOf(*bulk) == BulkStateOf(*single));
      ExpectConsistent(*bulk);
      // The lists' tails: the next triangle is appended to them alike.
      int t1 = 0, t2 = 0, v[3];
      ASSERT_EQ(bulk->GetTriangle(bulk->GetMaxTriangleIndex(), v), KVX_S_OK);
      ASSERT_EQ(bulk->AddTriangle(v[0], v[2], v[1], t1), KVX_S_OK);
      ASSERT_EQ(single->AddTriangle(v[0], v[2], v[1], t2), KVX_S_OK);
      EXPECT_TRUE(BulkStateOf(*bulk) == BulkStateOf(*single));
    }
  }
}

TEST(KVXPolyMeshImpl, BulkEditsRefuseBadInputAndKeepTheMesh) {
  struct Case {
    const char* name;
    std::function<void(Batch&)> spoil;
    KVXResult expected;
  };
  // Icosphere(1) has 80 triangles, so 81 is the first one the batch adds; a removal must name a
  // triangle that was there before. The last entry of triangles is the last new vertex, and one
  // more is past the end.
  const Case cases[] = {
      {"vertex 0", [](Batch& b) { b.triangles[4] = 0; }, KVX_E_INVALIDARG},
      {"vertex beyond the new ones", [](Batch& b) { b.triangles.back() += 1; }, KVX_E_INVALIDARG},
      {"repeated vertex", [](Batch& b) { b.triangles[1] = b.triangles[0]; }, KVX_E_INVALIDARG},
      {"removed twice", [](Batch& b) { b.removed.back() = b.removed.front(); }, KVX_E_INVALIDARG},
      {"removal of no triangle", [](Batch& b) { b.removed.back() = 100000; }, KVX_E_INVALIDARG},
      {"removal of a new triangle", [](Batch& b) { b.removed.back() = 81; }, KVX_E_INVALIDARG},
  };
  // Step 1 replaces all 80 triangles, step 7 replaces 12 of them (1, 8, up to 78), so refusals are
  // tried on a large and a small batch.
  for (const int step : {1, 7}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
      MeshPtr m = kvxtest::Icosphere(1);
      Batch batch = SplitEvery(*m, step);
      c.spoil(batch);
      const BulkState before = BulkStateOf(*m);
      EXPECT_EQ(ApplyInBulk(*m, batch), c.expected);
      EXPECT_TRUE(BulkStateOf(*m) == before);
    }
  }
  MeshPtr m = kvxtest::Icosphere(1);
  const Batch batch = SplitEvery(*m, 3);
  const BulkState before = BulkStateOf(*m);
  EXPECT_EQ(m->AddAndRemoveInBulk(batch.positions.data(), -1, nullptr, nullptr, 0, nullptr, 0), KVX_E_INVALIDARG);
  // This call and the next two leave one array null while its count is 1.
  EXPECT_EQ(m->AddAndRemoveInBulk(nullptr, 1, nullptr, nullptr, 0, nullptr, 0), KVX_E_POINTER);
  EXPECT_EQ(m->AddAndRemoveInBulk(nullptr, 0, nullptr, nullptr, 1, nullptr, 0), KVX_E_POINTER);
  EXPECT_EQ(m->AddAndRemoveInBulk(nullptr, 0, nullptr, nullptr, 0, nullptr, 1), KVX_E_POINTER);
  EXPECT_TRUE(BulkStateOf(*m) == before);
  // An observer is owed one notification per edit: the bulk write is refused.
  KVXIPolySurfaceObserver* observer = new KVXIPolySurfaceObserver;
  ASSERT_EQ(m->RegisterObserver(observer), KVX_S_OK);
  EXPECT_TRUE(m->IsObserved());
  EXPECT_EQ(ApplyInBulk(*m, batch), KVX_E_FAIL);
  // Corners alone are compared here, as the observer list adds to the footprint.
  EXPECT_TRUE(BulkStateOf(*m).corners == before.corners);
  m->UnregisterObserver(observer);
  observer->Release();
  EXPECT_FALSE(m->IsObserved());
  // The batch still fits because the refusals left the numbering unchanged.
  EXPECT_EQ(ApplyInBulk(*m, batch), KVX_S_OK);
}

namespace {

// A bar of a live triangle drawn at random, its ends in a random order; false
// when a hundred draws find no live triangle.
bool RandomBar(const KVXPolyMeshImpl& iMesh, std::mt19937& ioRng, int& oFirst, int& oSecond) {
  // Triangle 0 is not live, so the loop draws at least once. The modulus needs a maximum triangle
  // index above zero; the callers stop before the mesh gets that small.
  int t = 0;
  for (int tries = 0; tries < 100 && !iMesh.IsTriangle(t); ++tries)
    t = static_cast<int>(ioRng() % static_cast<unsigned>(iMesh.GetMaxTriangleIndex())) + 1;
  if (!iMesh.IsTriangle(t)) return false;
  const int side = static_cast<int>(ioRng() % 3u);
  EXPECT_EQ(iMesh.GetBar(t, side, oFirst, oSecond), KVX_S_OK);
  // The order decides which end a merge keeps.
  if (ioRng() % 2) std::swap(oFirst, oSecond);
  return true;
}

// A random bar of iPlain (RandomBar) merged on both meshes, which must give
// the same answer, and its removed end removed from both after a merge:
// oKept is the kept end and oMerged whether the merge was made. False when
// no bar was drawn.
bool MergeRandomBarOnBoth(KVXPolyMeshImpl& iPlain, KVXPolyMeshImpl& iOther, std::mt19937& ioRng, int& oKept,
                          bool& oMerged) {
  int removed = 0;
  oMerged = false;
  if (!RandomBar(iPlain, ioRng, oKept, removed)) return false;
  const KVXResult r = iPlain.MergeVertices(oKept, removed);
  EXPECT_EQ(r, iOther.MergeVertices(oKept, removed));
  // A refused merge still returns true, with oMerged false: the caller goes on and compares the
  // two meshes after the refusal as well.
  if (r != KVX_S_OK) return true;
  oMerged = true;
  EXPECT_EQ(iPlain.RemoveVertex(removed), iOther.RemoveVertex(removed));
  return true;
}

}  // namespace

// A merge on a mesh nobody observes takes its one-pass path; an observed mesh
// takes the corner-by-corner edits it is told of. Both leave the same arrays,
// and the same list tails (the triangle appended after each merge goes to the
// same place), through merges of every bar kind the fixtures have: border
// bars, bars of one or three triangles, pinched and gapped vertices.
TEST(KVXPolyMeshImpl, UnobservedMergesLeaveTheArraysObservedMergesLeave) {
  auto stateOf = [](const KVXPolyMeshImpl& m) {
    BulkState s = BulkStateOf(m);
    s.footprint = 0;  // the observed mesh also holds its observer list
    return s;
  };
  for (const MergeCase& c : MergeCases()) {
    SCOPED_TRACE(c.name);
    // Both copies come from the same maker and so start equal; from then on the one difference is
    // the observer.
    MeshPtr plain = c.make(), observed = c.make();
    kvxtest::RefPtr<RecordingObserver> recorder(new RecordingObserver);
    ASSERT_EQ(observed->RegisterObserver(recorder.get()), KVX_S_OK);
    std::mt19937 rng(7);
    int merges = 0;
    for (int step = 0; step < 60 && plain->GetNbTriangles() > 2; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      int a = 0;
      bool merged = false;
      if (!MergeRandomBarOnBoth(*plain, *observed, rng, a, merged)) break;
      // Failed expectations in the helper do not stop the test; this does, before the states are
      // compared.
      ASSERT_FALSE(HasFailure());
      merges += merged ? 1 : 0;
      ASSERT_TRUE(stateOf(*plain) == stateOf(*observed));
      ExpectConsistent(*plain);
      // A new tail on the kept vertex and the ends of the newest triangle.
      const int u = NewestTriangle(*plain);
      if (u == 0) break;
      int v[3];
      ASSERT_EQ(plain->GetTriangle(u, v), KVX_S_OK);
      int added1 = 0, added2 = 0;
      // a may equal v[2], which gives the newest triangle reversed; equal to v[0] or v[1] it would
      // repeat a vertex.
      if (plain->IsVertex(a) && a != v[0] && a != v[1]) {
        // Both answers are compared, so a refusal is fine as long as it is the same.
        ASSERT_EQ(plain->AddTriangle(a, v[1], v[0], added1), observed->AddTriangle(a, v[1], v[0], added2));
      }
      ASSERT_TRUE(stateOf(*plain) == stateOf(*observed));
      if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
    EXPECT_GT(merges, 0);
    observed->UnregisterObserver(recorder.get());
  }
}

// A compact mesh merges through the concrete mesh's own edit: after the same
// merges it holds the arrays and list tails a plain mesh built from the same
// arrays holds.
TEST(KVXPolyMeshImpl, CompactMeshMergesLeaveThePlainMeshArrays) {
  auto stateOf = [](const KVXPolyMeshImpl& m) {
    BulkState s = BulkStateOf(m);
    s.footprint = 0;  // the compact mesh has its own members
    return s;
  };
  for (const MergeCase& c : MergeCases()) {
    SCOPED_TRACE(c.name);
    MeshPtr source = c.make();
    // Build numbers vertices and triangles densely from 1, so the source has its gaps closed
    // before its arrays are passed on.
    ASSERT_EQ(source->Compact(), KVX_S_OK);
    const int nv = source->GetMaxVertexIndex(), nt = source->GetMaxTriangleIndex();
    const std::vector<double> positions(source->GetVertexPositions(), source->GetVertexPositions() + 3 * nv);
    const std::vector<int> triangles(source->GetCornerVertices(), source->GetCornerVertices() + 3 * nt);
    MeshPtr plain = FromArrays(positions, triangles);
    kvxtest::RefPtr<KVXPolyCompactMesh> compact(KVXPolyCompactMesh::New(1, 0, 0, false, false));
    ASSERT_TRUE(compact);
    ASSERT_EQ(compact->Build(positions.data(), nv, triangles.data(), nt), KVX_S_OK);
    // Checked before any merge, so a later difference is due to the merges and not to Build.
    ASSERT_TRUE(stateOf(*plain) == stateOf(*compact));
    std::mt19937 rng(11);
    int merges = 0;
    for (int step = 0; step < 60 && plain->GetNbTriangles() > 2; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      int a = 0;
      bool merged = false;
      // The draw looks at the plain mesh alone; equal states make the bar exist in the compact one
      // too.
      if (!MergeRandomBarOnBoth(*plain, *compact, rng, a, merged)) break;
      ASSERT_FALSE(HasFailure());
      merges += merged ? 1 : 0;
      ASSERT_TRUE(stateOf(*plain) == stateOf(*compact));
      ExpectConsistent(*compact);
      if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
    EXPECT_GT(merges, 0);
  }
}
