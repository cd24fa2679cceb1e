/*
 * Checks how the faces of a body get texture coordinates: each face is projected onto a plane into
 * a chart, and a packing method then scales and moves the charts into the unit square. Packing is
 * first tested alone, on flat rectangles whose coordinates are set directly, so expected positions
 * can be worked out by hand. The atlas tests then run projection and packing together on a body
 * and read the results from the layers of the meshes. Two packings are covered, one placing
 * bounding boxes on shelves and one arranging six box faces in opposite pairs.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "KVXPolyBody.h"
#include "KVXPolyCell.h"
#include "KVXPolyMeshImpl.h"
#include "KVXPolySurfaceVertexTextureAtlas.h"
#include "KVXPolySurfaceVertexTexturePacking.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"
#include "TextureAtlasTestHelpers.h"

using kvxtest::MeshPtr;
using kvxtest::RefPtr;
using texturetest::ProjectOnXY;
using texturetest::Rectangle;

namespace {

using BBoxChart = KVXPolySurfaceVertexTextureChartBBox;
using BoxChart = KVXPolySurfaceVertexTextureChartBox;
using ShelfPacking = KVXPolySurfaceVertexTexturePackingBBox;
using BoxPacking = KVXPolySurfaceVertexTexturePackingBox;

// Bounds of a chart in texture space, with u0 <= u1 and v0 <= v1 once filled.
struct Box {
  double u0, u1, v0, v1;
};

Box BoxOf(const BBoxChart& iChart) {
  Box b{};
  EXPECT_EQ(iChart.GetBBox(b.u0, b.u1, b.v0, b.v1), KVX_S_OK);
  return b;
}

bool Overlap(const Box& a, const Box& b) {
  // The margin lets boxes share an edge: [0, 0.5] and [0.5, 1] do not overlap, and neither do
  // neighbours that rounding pushes together by less than 1e-12.
  return a.u0 < b.u1 - 1e-12 && b.u0 < a.u1 - 1e-12 && a.v0 < b.v1 - 1e-12 && b.v0 < a.v1 - 1e-12;
}

// Charts of rectangles, already projected, with the meshes that hold them.
template <class Chart>
struct Charts {
  // Members are destroyed in reverse order, so the charts are let go before this vector releases
  // the meshes they were made from.
  std::vector<MeshPtr> meshes;
  std::vector<RefPtr<Chart>> charts;
  KVXRawCollPV list;
  void Add(MeshPtr iMesh) {
    // The chart is projected before it enters the list, since packing works on its extent. The
    // mesh is moved away last because the lines before still use it.
    charts.emplace_back(new Chart(iMesh.get()));
    ProjectOnXY(*charts.back(), *iMesh);
    list.Append(charts.back().get());
    meshes.push_back(std::move(iMesh));
  }
};

// The six faces of the unit cube, each its own mesh, normals outward, in the
// order -z, +z, -y, +y, -x, +x.
std::vector<MeshPtr> CubeFaces() {
  // The corner order decides the direction of the normal. In the first face the edges (0, 1, 0)
  // and (1, 1, 0) from the first corner have the cross product (0, 0, -1), which points out of the
  // cube. The box packing pairs faces by opposite directions, so reordering corners would break
  // it.
  const std::array<std::array<double, 12>, 6> quads = {{
      {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0},
      {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1},
      {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1},
      {0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0},
      {0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0},
      {1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1},
  }};
  std::vector<MeshPtr> faces;
  for (const auto& q : quads)
    faces.push_back(kvxtest::MakeMesh(std::vector<double>(q.begin(), q.end()), std::vector<int>{1, 2, 3, 1, 3, 4}));
  return faces;
}

RefPtr<KVXPolyBody> BodyOf(const std::vector<MeshPtr>& iFaces) {
  RefPtr<KVXPolyBody> body(KVXPolyBody::NewNative());
  for (const MeshPtr& m : iFaces) {
    // Only the result of MakeFace is needed; the face it returns stays reachable through the body.
    KVXPolyFace* face = nullptr;
    EXPECT_EQ(body->MakeFace(m.get(), face), KVX_S_OK);
  }
  return body;
}

// Every vertex's coordinates, finite and within [0, 1] (with rounding).
void ExpectInUnitSquare(const KVXIPolyMesh& iMesh) {
  RefPtr<KVXIPolySurfaceVertexTextureCoordConstLayer> layer(iMesh.GetVertexTextureCoordConstLayer());
  ASSERT_TRUE(layer);
  // Vertices count from 1 and each must have coordinates, so a vertex missed by the projection
  // fails here too. The second coordinate is called t because v is the vertex.
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    double u = 0, t = 0;
    ASSERT_EQ(layer->GetUV(v, u, t), KVX_S_OK);
    // Tested apart from the bounds so that a NaN or an infinity is reported as such.
    EXPECT_TRUE(std::isfinite(u) && std::isfinite(t));
    EXPECT_GE(u, -1e-12);
    EXPECT_LE(u, 1 + 1e-12);
    EXPECT_GE(t, -1e-12);
    EXPECT_LE(t, 1 + 1e-12);
  }
}

}  // namespace

// Shelf packing ---------------------------------------------------------------------

TEST(KVXPolySurfaceVertexTexturePacking, SquareChartEndsAtOriginAfterEightTrials) {
  Charts<BBoxChart> c;
  c.Add(Rectangle(3, 3));
  // A space of 0 removes the gaps, so the expected bounds follow from the chart size alone.
  RefPtr<ShelfPacking> packing(new ShelfPacking(0.0));
  EXPECT_EQ(packing->Pack(c.list), KVX_S_OK);
  const Box b = BoxOf(*c.charts[0]);
  EXPECT_NEAR(b.u0, 0, 1e-12);
  EXPECT_NEAR(b.v0, 0, 1e-12);
  // 1.0078125 is 1 + 1/128, so the chart covers about 0.992 of the unit square in each direction:
  // the square found is slightly larger than the chart, and the size 3 of the input has dropped
  // out.
  EXPECT_NEAR(b.u1, 1 / 1.0078125, 1e-12);
  EXPECT_NEAR(b.v1, 1 / 1.0078125, 1e-12);
}

TEST(KVXPolySurfaceVertexTexturePacking, WideChartEndsOnThirdShelfOfEnlargedSquare) {
  Charts<BBoxChart> c;
  c.Add(Rectangle(2, 1));
  RefPtr<ShelfPacking> packing(new ShelfPacking(0.0));
  // A positive code is a success that differs from KVX_S_OK, which is why other tests only ask for
  // a result of at least 0.
  EXPECT_EQ(packing->Pack(c.list), 1);
  const Box b = BoxOf(*c.charts[0]);
  EXPECT_NEAR(b.u0, 0, 1e-12);
  EXPECT_NEAR(b.u1, 2.0 / 3, 1e-12);
  // The chart ends up 2/3 wide and 1/3 high, keeping its ratio of 2 to 1, and the two shelves of
  // height 1/3 below it account for the start at 2/3.
  EXPECT_NEAR(b.v0, 2.0 / 3, 1e-12);
  EXPECT_NEAR(b.v1, 1, 1e-12);
}

TEST(KVXPolySurfaceVertexTexturePacking, SpaceOutsideZeroToFiftyIsRefusedAndChartsStay) {
  // Both limits belong to the valid range, so 0 and 50 must pack while 50.5 and -0.1 must not.
  for (double space : {0.0, 50.0, 50.5, -0.1}) {
    SCOPED_TRACE(space);
    Charts<BBoxChart> c;
    c.Add(Rectangle(1, 1));
    c.Add(Rectangle(2, 1));
    RefPtr<ShelfPacking> packing(new ShelfPacking(space));
    // The constructor keeps any value as given; the range is checked only when Pack is called.
    EXPECT_EQ(packing->GetSpace(), space);
    const KVXResult r = packing->Pack(c.list);
    if (space >= 0 && space <= 50) {
      EXPECT_GE(r, 0);
      for (const MeshPtr& m : c.meshes) ExpectInUnitSquare(*m);
    } else {
      EXPECT_EQ(r, KVX_E_UNEXPECTED);
      // Scale 1 and width 2 are the values from before the call, so the refusal comes before any
      // chart is changed.
      EXPECT_EQ(c.charts[0]->GetScale(), 1.0);
      EXPECT_EQ(c.charts[1]->GetBBWidth(), 2.0);
    }
  }
}

TEST(KVXPolySurfaceVertexTexturePacking, ManyChartsFitWithoutOverlapTallestFirst) {
  Charts<BBoxChart> c;
  // The remainders give a fixed mixture of sizes, widths from 0.5 to 3.5 and heights from 0.4 to
  // 1.9. For i = 1 they are 4 and 3, so the rectangle is 1.7 by 1.15. With only seven heights for
  // 40 charts, equal heights are certain to occur.
  for (int i = 0; i < 40; ++i) c.Add(Rectangle(0.5 + (i * 37 % 11) * 0.3, 0.4 + (i * 17 % 7) * 0.25));
  RefPtr<ShelfPacking> packing(new ShelfPacking());
  ASSERT_GE(packing->Pack(c.list), 0);
  std::vector<Box> boxes;
  // Taken from the charts in their order of creation, because Pack reorders the list.
  for (const auto& chart : c.charts) boxes.push_back(BoxOf(*chart));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_GE(boxes[i].u0, 0);
    EXPECT_LE(boxes[i].u1, 1 + 1e-12);
    EXPECT_GE(boxes[i].v0, 0);
    EXPECT_LE(boxes[i].v1, 1 + 1e-12);
    for (std::size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(Overlap(boxes[i], boxes[j])) << i << " " << j;
  }
  // The list is sorted by decreasing height, equal heights in their old order.
  for (int i = 2; i <= c.list.Size(); ++i) {
    const auto* a = static_cast<const BBoxChart*>(c.list[i - 1]);
    const auto* b = static_cast<const BBoxChart*>(c.list[i]);
    EXPECT_GE(a->GetBBHeight(), b->GetBBHeight() - 1e-12);
  }
  for (const MeshPtr& m : c.meshes) ExpectInUnitSquare(*m);
}

TEST(KVXPolySurfaceVertexTexturePacking, ThinChartIsStretchedToTheLeastSize) {
  Charts<BBoxChart> c;
  c.Add(Rectangle(1, 1));
  // The height of 1e-6 is far below the gap between charts and would all but vanish in the atlas.
  c.Add(Rectangle(0.5, 1e-6));
  RefPtr<ShelfPacking> packing(new ShelfPacking(0.5));
  ASSERT_GE(packing->Pack(c.list), 0);
  const Box b = BoxOf(*c.charts[1]);
  // At least four gaps of 0.5 % of a trial square's side (against 1e-6
  // before; a stretch made by an earlier, larger trial stays), the width
  // scaled with the rest.
  EXPECT_GT(b.v1 - b.v0, 0.015);
  EXPECT_LT(b.v1 - b.v0, 0.05);
  // The widths began as 0.5 and 1 and must keep that ratio, so the stretch affects the height of
  // the thin chart only.
  EXPECT_NEAR((b.u1 - b.u0) / (BoxOf(*c.charts[0]).u1 - BoxOf(*c.charts[0]).u0), 0.5, 1e-9);
  for (const MeshPtr& m : c.meshes) ExpectInUnitSquare(*m);
}

TEST(KVXPolySurfaceVertexTexturePacking, BadListsAreRefused) {
  RefPtr<ShelfPacking> packing(new ShelfPacking());
  KVXRawCollPV empty;
  EXPECT_EQ(packing->Pack(empty), KVX_E_FAIL);

  // A plain chart in the list: refused, nothing scaled.
  MeshPtr m = Rectangle(1, 1);
  RefPtr<KVXPolySurfaceVertexTextureChart> plain(new KVXPolySurfaceVertexTextureChart(m.get()));
  Charts<BBoxChart> c;
  c.Add(Rectangle(1, 1));
  // The unsuitable chart comes second, after a good one. That the good one keeps scale 1 shows
  // that the kinds are checked before scaling starts.
  c.list.Append(plain.get());
  EXPECT_EQ(packing->Pack(c.list), KVX_E_UNEXPECTED);
  EXPECT_EQ(c.charts[0]->GetScale(), 1.0);
}

// Charts of zero area are passed over; with nothing to place, nothing is scaled
// (no infinite factor, no NaN in the layer).
TEST(KVXPolySurfaceVertexTexturePacking, ChartsWithoutAreaAreLeftAsTheyAre) {
  Charts<BBoxChart> c;
  // Three points on one line make a triangle without area, so a scale derived from the total area
  // would divide by zero.
  c.Add(kvxtest::MakeMesh(std::vector<double>{0, 0, 0, 1, 0, 0, 2, 0, 0}, std::vector<int>{1, 2, 3}));
  RefPtr<ShelfPacking> packing(new ShelfPacking());
  EXPECT_EQ(packing->Pack(c.list), KVX_S_OK);
  EXPECT_EQ(c.charts[0]->GetScale(), 1.0);
  const Box b = BoxOf(*c.charts[0]);
  EXPECT_EQ(b.u1, 2.0);

  // With a real chart in the list, packing has something to scale. The flat chart may now change,
  // but its coordinates must remain finite.
  c.Add(Rectangle(1, 1));
  EXPECT_GE(packing->Pack(c.list), 0);
  double u = 0, v = 0;
  ASSERT_EQ(c.charts[0]->GetUVCoord(3, u, v), KVX_S_OK);
  EXPECT_TRUE(std::isfinite(u) && std::isfinite(v));
}

// Box packing ------------------------------------------------------------------------

TEST(KVXPolySurfaceVertexTexturePackingBox, WrongCountOrKindIsRefused) {
  RefPtr<BoxPacking> packing(new BoxPacking());
  Charts<BoxChart> five;
  for (int i = 0; i < 5; ++i) five.Add(Rectangle(1, 1));
  EXPECT_EQ(packing->Pack(five.list), KVX_E_FAIL);
  Charts<BBoxChart> six;
  for (int i = 0; i < 6; ++i) six.Add(Rectangle(1, 1));
  // The count before the call is compared with the one after it, so a refusal has to give back any
  // reference taken while checking the kinds.
  const unsigned long refs = six.charts[0]->GetRefCount();
  EXPECT_EQ(packing->Pack(six.list), KVX_E_FAIL);
  EXPECT_EQ(six.charts[0]->GetRefCount(), refs);
}

TEST(KVXPolySurfaceVertexTexturePackingBox, FaceWithoutOppositeFailsAfterScaling) {
  Charts<BoxChart> c;
  for (int i = 0; i < 6; ++i) c.Add(Rectangle(1, 1));  // all facing +z
  RefPtr<BoxPacking> packing(new BoxPacking());
  // The search for opposite faces comes after the scaling, so unlike the refusals above this
  // failure leaves changed charts, though still inside the unit square.
  EXPECT_EQ(packing->Pack(c.list), KVX_E_UNEXPECTED);
  for (const auto& chart : c.charts) EXPECT_LT(chart->GetScale(), 1.0);
  for (const MeshPtr& m : c.meshes) ExpectInUnitSquare(*m);
}

// Atlas --------------------------------------------------------------------------------

TEST(KVXPolySurfaceVertexTextureAtlas, HorizontalFaceProjectsOntoXAndY) {
  // Moving the grid by (2, -1) and lifting it to z = 5 shows that the projection keeps x and y as
  // they are, without shifting them to the origin, and drops the height.
  MeshPtr m = kvxtest::Transformed(*kvxtest::Grid(3), [](const KVXMathPoint& p) {
    return KVXMathPoint(p.GetX() + 2, p.GetY() - 1, 5);
  });
  RefPtr<BBoxChart> chart(new BBoxChart(m.get()));
  RefPtr<KVXPolySurfaceVertexTextureProjectionPlane> plane(new KVXPolySurfaceVertexTextureProjectionPlane());
  EXPECT_EQ(plane->ProjectSurface(), KVX_E_FAIL);  // no chart yet
  ASSERT_EQ(plane->SetChart(chart.get()), KVX_S_OK);
  EXPECT_EQ(plane->GetPlaneNormal().GetZ(), 1.0);
  EXPECT_EQ(plane->GetPlaneUdir().GetX(), 1.0);
  EXPECT_EQ(plane->GetPlaneVdir().GetY(), 1.0);
  ASSERT_EQ(plane->ProjectSurface(), KVX_S_OK);
  for (int v = 1; v <= m->GetMaxVertexIndex(); ++v) {
    SCOPED_TRACE(v);
    KVXMathPoint p;
    m->GetVertexPosition(v, p);
    double u = 0, t = 0;
    ASSERT_EQ(chart->GetUVCoord(v, u, t), KVX_S_OK);
    EXPECT_DOUBLE_EQ(u, p.GetX());
    EXPECT_DOUBLE_EQ(t, p.GetY());
  }
  const Box b = BoxOf(*chart);
  // The grid spans 0 to 1 before the move, so the lowest u is 0 + 2 = 2 and the highest v is 1 - 1
  // = 0.
  EXPECT_DOUBLE_EQ(b.u0, 2);
  EXPECT_DOUBLE_EQ(b.v1, 0);
}

TEST(KVXPolySurfaceVertexTextureAtlas, BasisOfThePlaneLiesAlongXYAndIsOrthonormal) {
  // Vertical normals are the special case, since every horizontal direction is perpendicular to
  // them. The zero vector stands for a face without a direction and must still give a usable
  // basis.
  const KVXMathVector normals[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0.3, -0.4, 0.866}, {0, 0, 0}};
  for (const KVXMathVector& raw : normals) {
    KVXMathVector n = raw;
    n.Normalize();
    KVXMathVector u, v;
    KVXPolySurfaceVertexTextureUtils::GenerateBasis_xOyPlane(n, u, v);
    EXPECT_EQ(u.GetZ(), 0.0);
    EXPECT_NEAR(u.Norm(), 1, 1e-12);
    EXPECT_NEAR(v.Norm(), 1, 1e-12);
    EXPECT_NEAR(u.Dot(v), 0, 1e-12);
    if (n.SquareNorm() > 0) {
      EXPECT_NEAR(u.Dot(n), 0, 1e-12);
    }
  }
  KVXMathVector u, v;
  KVXPolySurfaceVertexTextureUtils::GenerateBasis_xOyPlane(KVXMathVector(0, 0, -1), u, v);
  // For a normal pointing down, u is -x and v is +y, so u x v = (0, 0, -1), the normal itself.
  // Keeping u at +x would turn the basis into a mirrored one.
  EXPECT_EQ(u.GetX(), -1.0);
  EXPECT_EQ(v.GetY(), 1.0);
}

TEST(KVXPolySurfaceVertexTextureAtlas, MethodsAreSetOnce) {
  KVXPolySurfaceVertexTextureAtlasBBox atlas;
  RefPtr<ShelfPacking> p1(new ShelfPacking()), p2(new ShelfPacking());
  RefPtr<KVXPolySurfaceVertexTextureProjectionPlane> plane(new KVXPolySurfaceVertexTextureProjectionPlane());
  MeshPtr m = Rectangle(1, 1);
  RefPtr<KVXPolyBody> body = BodyOf({});
  EXPECT_EQ(atlas.GenerateAtlas(body.get()), KVX_E_FAIL);  // no methods
  EXPECT_EQ(atlas.SetPackingMethod(nullptr), KVX_E_FAIL);
  EXPECT_EQ(atlas.SetPackingMethod(p1.get()), KVX_S_OK);
  EXPECT_EQ(atlas.SetPackingMethod(p2.get()), KVX_E_FAIL);
  // The accepted method is held by the test and the atlas, hence 2. The refused one must not keep
  // a reference from the attempt.
  EXPECT_EQ(p1->GetRefCount(), 2u);
  EXPECT_EQ(p2->GetRefCount(), 1u);
  EXPECT_EQ(atlas.SetProjectionMethod(plane.get()), KVX_S_OK);
  // A second call is refused even with the method already set.
  EXPECT_EQ(atlas.SetProjectionMethod(plane.get()), KVX_E_FAIL);
  EXPECT_EQ(atlas.GenerateAtlas(nullptr), KVX_E_FAIL);
  // A body without faces: the packing's code for an empty list.
  EXPECT_EQ(atlas.GenerateAtlas(body.get()), KVX_E_FAIL);
}

TEST(KVXPolySurfaceVertexTextureAtlas, FaceWithoutMeshStopsTheRunAndEarlierFacesKeepTheirCoordinates) {
  std::vector<MeshPtr> faces;
  faces.push_back(Rectangle(1, 1));
  RefPtr<KVXPolyBody> body = BodyOf(faces);
  KVXPolyFace* empty = nullptr;
  // A face without a mesh is accepted by the body; it fails only later, when the atlas reaches it
  // after the good face.
  ASSERT_EQ(body->MakeFace(nullptr, empty), KVX_S_OK);
  RefPtr<ShelfPacking> packing(new ShelfPacking());
  RefPtr<KVXPolySurfaceVertexTextureProjectionPlane> plane(new KVXPolySurfaceVertexTextureProjectionPlane());
  KVXPolySurfaceVertexTextureAtlasBBox atlas(packing.get(), plane.get());
  EXPECT_EQ(atlas.GenerateAtlas(body.get()), KVX_E_FAIL);
  RefPtr<KVXIPolySurfaceVertexTextureCoordConstLayer> layer(faces[0]->GetVertexTextureCoordConstLayer());
  ASSERT_TRUE(layer);
  double u = 0, v = 0;
  // Vertex 3 is the corner (1, 1) of the rectangle, so its projected coordinates are exactly 1 and
  // scaling by the packing would show.
  ASSERT_EQ(layer->GetUV(3, u, v), KVX_S_OK);
  EXPECT_EQ(u, 1.0);  // projected, not packed
  EXPECT_EQ(v, 1.0);
}

TEST(KVXPolySurfaceVertexTextureAtlas, BoxBodyByShelvesFitsTheUnitSquareWithDisjointCharts) {
  std::vector<MeshPtr> faces = CubeFaces();
  RefPtr<KVXPolyBody> body = BodyOf(faces);
  RefPtr<ShelfPacking> packing(new ShelfPacking());
  RefPtr<KVXPolySurfaceVertexTextureProjectionPlane> plane(new KVXPolySurfaceVertexTextureProjectionPlane());
  KVXPolySurfaceVertexTextureAtlasBBox atlas(packing.get(), plane.get());
  ASSERT_GE(atlas.GenerateAtlas(body.get()), 0);
  std::vector<Box> boxes;
  for (const MeshPtr& m : faces) {
    ExpectInUnitSquare(*m);
    RefPtr<KVXIPolySurfaceVertexTextureCoordConstLayer> layer(m->GetVertexTextureCoordConstLayer());
    // The bounds start inverted, so the first vertex replaces all four of them.
    Box b{1e9, -1e9, 1e9, -1e9};
    for (int v = 1; v <= 4; ++v) {
      double u = 0, t = 0;
      layer->GetUV(v, u, t);
      b = {std::fmin(b.u0, u), std::fmax(b.u1, u), std::fmin(b.v0, t), std::fmax(b.v1, t)};
    }
    // Guards the overlap check below, which charts collapsed to points or lines would pass without
    // effort.
    EXPECT_GT(b.u1 - b.u0, 0.1);
    boxes.push_back(b);
  }
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(Overlap(boxes[i], boxes[j])) << i << " " << j;
  // A second run replaces the charts and packs again.
  ASSERT_GE(atlas.GenerateAtlas(body.get()), 0);
  for (const MeshPtr& m : faces) ExpectInUnitSquare(*m);
}

TEST(KVXPolySurfaceVertexTextureAtlas, BoxBodyAsBoxFacesGivesThreeRowsOfOppositePairs) {
  std::vector<MeshPtr> faces = CubeFaces();
  RefPtr<KVXPolyBody> body = BodyOf(faces);
  RefPtr<BoxPacking> packing(new BoxPacking());
  RefPtr<KVXPolySurfaceVertexTextureProjectionPlane> plane(new KVXPolySurfaceVertexTextureProjectionPlane());
  KVXPolySurfaceVertexTextureAtlasBox atlas(packing.get(), plane.get());
  ASSERT_EQ(atlas.GenerateAtlas(body.get()), KVX_S_OK);
  // Pairs (-z, +z), (-y, +y), (-x, +x): same row, the second to the right,
  // mirrored (tangent against the first one's), opposite third coordinates.
  double rowV[3];
  for (int pair = 0; pair < 3; ++pair) {
    SCOPED_TRACE(pair);
    // CubeFaces lists opposite faces next to each other, so pair 1 takes faces 2 and 3, which are
    // -y and +y.
    const MeshPtr& a = faces[static_cast<std::size_t>(2 * pair)];
    const MeshPtr& b = faces[static_cast<std::size_t>(2 * pair + 1)];
    ExpectInUnitSquare(*a);
    ExpectInUnitSquare(*b);
    RefPtr<KVXIPolySurfaceVertexTextureCoordConstLayer> la(a->GetVertexTextureCoordConstLayer());
    RefPtr<KVXIPolySurfaceVertexTextureCoordConstLayer> lb(b->GetVertexTextureCoordConstLayer());
    // The extremes start outside [0, 1], maxima at -1 and minima at 2, so any vertex replaces
    // them.
    double aMaxU = -1, bMinU = 2, aMinV = 2, bMinV = 2, wa = 0, wb = 0, u = 0, v = 0;
    for (int k = 1; k <= 4; ++k) {
      la->GetUVW(k, u, v, wa);
      aMaxU = std::fmax(aMaxU, u);
      aMinV = std::fmin(aMinV, v);
      lb->GetUVW(k, u, v, wb);
      bMinU = std::fmin(bMinU, u);
      bMinV = std::fmin(bMinV, v);
    }
    // The right edge of the first chart must lie strictly left of the second's left edge, and
    // equal lowest v puts both on the same row.
    EXPECT_LT(aMaxU, bMinU);
    EXPECT_NEAR(aMinV, bMinV, 1e-12);
    EXPECT_GT(wa, 0);
    // wa and wb hold the third coordinate of the last vertex read. Its sign tells the two faces of
    // a pair apart, so both must have the same size with opposite signs.
    EXPECT_NEAR(wb, -wa, 1e-12);
    rowV[pair] = aMinV;
  }
  // The rows rise in the order of the pairs, with the z faces lowest and the x faces on top.
  EXPECT_LT(rowV[0], rowV[1]);
  EXPECT_LT(rowV[1], rowV[2]);
}
