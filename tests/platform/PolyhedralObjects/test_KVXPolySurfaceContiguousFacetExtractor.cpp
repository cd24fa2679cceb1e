/*
 * Tests three helpers around the triangle mesh: the extractor that groups triangles connected
 * through shared bars, the factory, and the copier. The extractor reports to an observer, and
 * Components collects its begin, add and end calls into one list per component, so that both
 * grouping and visiting order can be compared. The copier tests follow the index tables from
 * source to target, with gaps in the source and content already in the target.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXMapOfIntToInt.h"
#include "KVXPolyMeshCopier.h"
#include "KVXPolyMeshFactory.h"
#include "KVXPolySurfaceContiguousFacetExtractor.h"
#include "KVXTestMeshes.h"
#include "PolyMeshTestHelpers.h"

using namespace polymeshtest;

namespace {

// Also checks the call protocol: open is 0 between components and 1 inside one, so nested
// components or facets outside a component are reported.
class Components : public KVXPolySurfaceContiguousFacetExtractor::Observer {
 public:
  std::vector<std::vector<int>> list;
  int open = 0;
  void BeginComponent() override {
    EXPECT_EQ(open, 0);
    ++open;
    list.emplace_back();
  }
  void AddFacet(int iFacet) override {
    EXPECT_EQ(open, 1);
    // A facet with no component begun has already failed the check above; the guard keeps back()
    // off an empty list.
    if (!list.empty()) list.back().push_back(iFacet);
  }
  void EndComponent() override { --open; }
};

Components Extract(const KVXIPolySurface& iSurface) {
  Components c;
  EXPECT_EQ(KVXPolySurfaceContiguousFacetExtractor::Run(iSurface, c), KVX_S_OK);
  EXPECT_EQ(c.open, 0);
  return c;
}

// A mesh that does not show itself as a triangle mesh.
class NotATriangleMesh : public KVXPolyMeshImpl {
 public:
  // Both overloads return null, so neither a const nor a mutable caller can reach the triangle
  // interface.
  KVXIPolyMesh* CastToPolyMesh() override { return nullptr; }
  const KVXIPolyMesh* CastToPolyMesh() const override { return nullptr; }

 protected:
  ~NotATriangleMesh() override = default;
};

}  // namespace

TEST(KVXPolySurfaceContiguousFacetExtractor, ComponentsInOrderOfSmallestFacet) {
  // Two tetrahedra interleaved in the triangle numbering, a lone triangle,
  // a gap, and a triangle touching the first shell at one vertex only.
  MeshPtr m = FromArrays({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0, 6, 0, 0, 5, 1, 0, 5, 0, 1, 9, 9, 9, 9, 8, 9,
                          9, 9, 8, -1, -1, -1, -2, -1, -1},
                         {5, 7, 6, 1, 3, 2, 9, 10, 11, 1, 2, 4, 5, 6, 8, 1, 4, 3, 5, 8, 7, 2, 3, 4, 6, 7, 8, 1, 12,
                          13, 1, 12, 9});
  // Triangle 11 shared the bar 1-12 with triangle 10. Its removal leaves an index the extractor
  // has to pass over.
  m->RemoveTriangle(11);
  const Components c = Extract(*m);
  ASSERT_EQ(c.list.size(), 4u);
  // Triangle 1 is (5, 7, 6). Its sides 5-7, 7-6 and 6-5 lead to triangles 7, 9 and 5, in that
  // order.
  EXPECT_EQ(c.list[0], (std::vector<int>{1, 7, 9, 5}));
  EXPECT_EQ(c.list[1], (std::vector<int>{2, 6, 8, 4}));
  EXPECT_EQ(c.list[2], (std::vector<int>{3}));
  // Triangle 10 is (1, 12, 13). It meets the second shell at vertex 1 only, and a common vertex
  // does not connect.
  EXPECT_EQ(c.list[3], (std::vector<int>{10}));
}

TEST(KVXPolySurfaceContiguousFacetExtractor, BreadthFirstThroughAnyBar) {
  // Octahedron from triangle 1: its three neighbours in side order, then theirs.
  EXPECT_EQ(Extract(*Octahedron()).list, (std::vector<std::vector<int>>{{1, 5, 2, 4, 8, 6, 3, 7}}));
  // Three triangles on one bar, mixed orientations, plus a page hanging off the third.
  MeshPtr book = FromArrays({0, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0, 0, 0, 1, 0, 1, 1, 1},
                            {1, 5, 6, 1, 2, 3, 2, 1, 4, 1, 2, 5});
  // From triangle 1, (1, 5, 6), the side 1-5 leads to triangle 4, whose side 1-2 leads to
  // triangles 2 and 3. Triangle 3 runs along that bar in the opposite direction and is still
  // reached.
  EXPECT_EQ(Extract(*book).list, (std::vector<std::vector<int>>{{1, 4, 2, 3}}));
  MeshPtr empty(KVXPolyMeshImpl::New());
  EXPECT_TRUE(Extract(*empty).list.empty());
}

// With one call level per triangle, a walk down this strip would go 200000 deep and could exhaust
// the stack. The expected order is simply the numbering.
TEST(KVXPolySurfaceContiguousFacetExtractor, LongStripNeedsNoRecursion) {
  const int n = 200000;
  MeshPtr m = kvxtest::Strip(n);
  ASSERT_EQ(m->GetNbTriangles(), n);
  const Components c = Extract(*m);
  ASSERT_EQ(c.list.size(), 1u);
  ASSERT_EQ(c.list[0].size(), static_cast<std::size_t>(n));
  // ASSERT stops at the first wrong entry instead of reporting up to 200000 of them.
  for (int i = 0; i < n; ++i) ASSERT_EQ(c.list[0][static_cast<std::size_t>(i)], i + 1);
}

TEST(KVXPolySurfaceContiguousFacetExtractor, RefusesASurfaceThatIsNoTriangleMesh) {
  kvxtest::RefPtr<NotATriangleMesh> s(new NotATriangleMesh);
  Components c;
  // The refusal has to come before the first component is begun, so the list stays empty.
  EXPECT_EQ(KVXPolySurfaceContiguousFacetExtractor::Run(*s, c), KVX_E_INVALIDARG);
  EXPECT_TRUE(c.list.empty());
}

TEST(KVXPolyMeshFactory, NewAndRelease) {
  KVXIPolyMesh* m = KVXPolyMeshFactory::NewMesh();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetRefCount(), 1u);
  EXPECT_EQ(m->GetNbVertices(), 0);
  EXPECT_EQ(m->CastToPolyMesh(), m);
  // The pointer is passed by reference and set to null, which makes the second call below
  // harmless.
  KVXPolyMeshFactory::ReleaseMesh(m);
  EXPECT_EQ(m, nullptr);
  KVXPolyMeshFactory::ReleaseMesh(m);  // a null pointer is left alone
}

TEST(KVXPolyMeshCopier, IndexTablesHoldOnlyTheCopiedIndices) {
  MeshPtr src = Octahedron();
  src->RemoveTriangle(2);
  src->RemoveTriangle(7);
  MeshPtr dst(KVXPolyMeshImpl::New());
  KVXMapOfIntToInt vmap, tmap;
  vmap.Insert(99, 1);  // emptied by the copy
  ASSERT_EQ(KVXPolyMeshCopier::Copy(*src, *dst, vmap, tmap), KVX_S_OK);
  // The table holds the six vertices of the octahedron and no longer the entry for 99. Of eight
  // triangles, the six that remain have entries.
  EXPECT_EQ(vmap.Size(), 6);
  EXPECT_EQ(vmap.Locate(99), nullptr);
  EXPECT_EQ(tmap.Size(), 6);
  EXPECT_EQ(tmap.Locate(2), nullptr);
  EXPECT_EQ(tmap.Locate(7), nullptr);
  for (int t = 1; t <= 8; ++t) {
    const int* to = tmap.Locate(t);
    // A removed triangle has no entry at all here, unlike the array tables of the next test, which
    // hold 0.
    if (!to) continue;
    int a[3], b[3];
    src->GetTriangle(t, a);
    dst->GetTriangle(*to, b);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(*vmap.Locate(a[k]), b[k]);
  }
}

TEST(KVXPolyMeshCopier, CopiesWithGapsTagsAndSharedLayers) {
  MeshPtr src = Octahedron();
  src->SetTriangleTag(8, 5);
  src->RemoveTriangle(2);
  src->RemoveTriangle(3);
  src->RemoveTriangle(6);
  src->RemoveTriangle(7);  // vertex 2 is unreferenced, still a vertex
  int gap = 0;
  // This becomes vertex 7, and once removed it is a trailing gap that the vertex table must show
  // as 0.
  src->AddVertex(KVXMathPoint(), gap);
  src->RemoveVertex(gap);
  ASSERT_EQ(src->CreateVertexNormalLayer(), KVX_S_OK);
  ASSERT_EQ(src->CreateVertexTextureCoordinateLayer(), KVX_S_OK);
  {
    kvxtest::RefPtr<KVXIPolySurfaceVertexNormalLayer> n(src->GetVertexNormalLayer());
    n->Set(6, 0, 0, -1);
  }
  MeshPtr dst(KVXPolyMeshImpl::New());
  int pre = 0;
  // A vertex already in the target shifts the copied ones by one: source 1 to 6 become 2 to 7.
  dst->AddVertex(KVXMathPoint(9, 9, 9), pre);
  ASSERT_EQ(dst->CreateVertexNormalLayer(), KVX_S_OK);  // no texture coordinates on the target
  KVXRawCollint vmap, tmap;
  ASSERT_EQ(KVXPolyMeshCopier::Copy(*src, *dst, &vmap, &tmap), KVX_S_OK);
  EXPECT_EQ(ToVector(vmap), (std::vector<int>{2, 3, 4, 5, 6, 7, 0}));
  // Triangles 1, 4, 5 and 8 remain in the source and are numbered 1 to 4 in the target; the
  // removed ones map to 0. The tag of triangle 8 is therefore looked up on triangle 4.
  EXPECT_EQ(ToVector(tmap), (std::vector<int>{1, 0, 0, 2, 3, 0, 0, 4}));
  EXPECT_EQ(dst->GetNbTriangles(), 4);
  EXPECT_EQ(dst->GetNbVertices(), 7);
  EXPECT_EQ(dst->GetTriangleTag(4), 5);
  for (int t = 1; t <= 8; ++t) {
    if (!tmap[t]) continue;
    int a[3], b[3];
    src->GetTriangle(t, a);
    dst->GetTriangle(tmap[t], b);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(vmap[a[k]], b[k]);
  }
  for (int v = 1; v <= 6; ++v) {
    KVXMathPoint p, q;
    src->GetVertexPosition(v, p);
    dst->GetVertexPosition(vmap[v], q);
    EXPECT_EQ(p, q);
  }
  kvxtest::RefPtr<KVXIPolySurfaceVertexNormalConstLayer> n(dst->GetVertexNormalConstLayer());
  KVXMathVector nv;
  n->Get(vmap[6], nv);
  EXPECT_EQ(nv, KVXMathVector(0, 0, -1));
  // Only layers present on both sides are filled. The copier does not create the missing one on
  // the target.
  EXPECT_FALSE(dst->HasVertexTextureCoordinates());
  ExpectConsistent(*dst);

  // Into itself: the copy stops at the original content.
  ASSERT_EQ(KVXPolyMeshCopier::Copy(*dst, *dst), KVX_S_OK);
  // Four triangles become 8 and seven vertices 14, the one added beforehand included. Reading the
  // counts anew during the copy would make it chase its own additions.
  EXPECT_EQ(dst->GetNbTriangles(), 8);
  EXPECT_EQ(dst->GetNbVertices(), 14);
  ExpectConsistent(*dst);
}
