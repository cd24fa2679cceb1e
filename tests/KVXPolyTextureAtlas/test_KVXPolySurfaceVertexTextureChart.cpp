/*
 * These tests drive the plain, BBox and Box charts over small generated meshes and check what they
 * report against what they store. Coordinates, tangents and binormals live in the mesh's vertex
 * texture layer, and the chart writes through to it while the BBox kind also tracks a u/v box. A
 * typical test builds a mesh, attaches a chart, fills it with ProjectOnXY, applies an edit, then
 * compares return codes, the box and the layer contents. Other tests cover attaching a surface,
 * reference counts, the vertex walk and casts between the kinds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "KVXPolyMeshImpl.h"
#include "KVXPolySurfaceVertexTextureChart.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"
#include "TextureAtlasTestHelpers.h"

using kvxtest::MeshPtr;
using kvxtest::RefPtr;
using texturetest::ProjectOnXY;

namespace {

using BBoxChart = KVXPolySurfaceVertexTextureChartBBox;
using BoxChart = KVXPolySurfaceVertexTextureChartBox;

// The bounds come in the order of GetBBox: u min, u max, v min, v max. A failed ASSERT returns
// from this helper and not from the calling test, which carries on.
void ExpectBox(const BBoxChart& iChart, double iUMin, double iUMax, double iVMin, double iVMax) {
  double a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(iChart.GetBBox(a, b, c, d), KVX_S_OK);
  EXPECT_NEAR(a, iUMin, 1e-12);
  EXPECT_NEAR(b, iUMax, 1e-12);
  EXPECT_NEAR(c, iVMin, 1e-12);
  EXPECT_NEAR(d, iVMax, 1e-12);
}

// Box of the coordinates actually stored in the layer.
void StoredBox(const KVXPolySurfaceVertexTextureChart& iChart, const KVXIPolyMesh& iMesh, double oBox[4]) {
  // The box starts inverted so that the first vertex read replaces all four bounds. A mesh without
  // vertices would leave it inverted.
  oBox[0] = oBox[2] = 1e300;
  oBox[1] = oBox[3] = -1e300;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    // Vertex indices start at 1 and may have gaps, so the loop runs to the largest index and skips
    // the unused ones.
    if (!iMesh.IsVertex(v)) continue;
    double u = 0, t = 0;
    ASSERT_EQ(iChart.GetUVCoord(v, u, t), KVX_S_OK);
    oBox[0] = std::fmin(oBox[0], u);
    oBox[1] = std::fmax(oBox[1], u);
    oBox[2] = std::fmin(oBox[2], t);
    oBox[3] = std::fmax(oBox[3], t);
  }
}

}  // namespace

TEST(KVXPolySurfaceVertexTextureChart, MeshWithoutCoordinatesGetsTheDefaultSet) {
  MeshPtr mesh = kvxtest::Grid(2);
  ASSERT_FALSE(mesh->HasVertexTextureCoordinates());
  RefPtr<BBoxChart> chart(new BBoxChart(mesh.get()));
  EXPECT_EQ(chart->GetSurface(), mesh.get());
  // Constructing the chart on a bare mesh is enough to create the layer; no coordinate has been
  // added at this point.
  ASSERT_TRUE(mesh->HasVertexTextureCoordinates());
  EXPECT_STREQ(mesh->GetVertexTextureCoordLayerName(), "DEFAULT_TC_SET");
  RefPtr<KVXIPolySurfaceVertexTextureCoordConstLayer> layer(mesh->GetVertexTextureCoordConstLayer());
  ASSERT_TRUE(layer);
  EXPECT_TRUE(layer->HasTangents());
  EXPECT_TRUE(layer->HasBinormals());

  // A mesh that has coordinates keeps its layer (and its values).
  MeshPtr textured = kvxtest::Grid(1);
  // The layer exists before the chart does, so the constructor has to find it and leave it in
  // place. Reading 0.25 and 0.75 back through the chart shows that both use the same layer.
  ASSERT_GE(textured->CreateVertexTextureCoordinateLayer(), 0);
  RefPtr<KVXIPolySurfaceVertexTextureCoordLayer> own(textured->GetVertexTextureCoordLayer());
  ASSERT_GE(own->SetUV(1, 0.25, 0.75), 0);
  RefPtr<KVXPolySurfaceVertexTextureChart> plain(new KVXPolySurfaceVertexTextureChart(textured.get()));
  EXPECT_STREQ(textured->GetVertexTextureCoordLayerName(), "");
  double u = 0, v = 0;
  EXPECT_EQ(plain->GetUVCoord(1, u, v), KVX_S_OK);
  EXPECT_EQ(u, 0.25);
  EXPECT_EQ(v, 0.75);
}

TEST(KVXPolySurfaceVertexTextureChart, SurfaceIsGivenOnceAndNeverNull) {
  MeshPtr a = kvxtest::Grid(1), b = kvxtest::Grid(1);
  RefPtr<KVXPolySurfaceVertexTextureChart> chart(new KVXPolySurfaceVertexTextureChart());
  EXPECT_EQ(chart->SetSurface(nullptr), KVX_E_INVALIDARG);
  EXPECT_EQ(chart->GetSurface(), nullptr);
  // The count is taken before attaching so that the end of the test can require exactly this value
  // again. The check after attaching asks only for an increase, because the chart may hold more
  // than one reference.
  const unsigned long before = a->GetRefCount();
  EXPECT_EQ(chart->SetSurface(a.get()), KVX_S_OK);
  EXPECT_GT(a->GetRefCount(), before);
  const unsigned long bBefore = b->GetRefCount();
  // A second surface is refused even though it is valid, and the refusal must not leave a
  // reference on it. The first surface stays attached.
  EXPECT_EQ(chart->SetSurface(b.get()), KVX_E_FAIL);
  EXPECT_EQ(b->GetRefCount(), bBefore);
  EXPECT_EQ(chart->GetSurface(), a.get());
  chart.reset();  // the surface and its vertex iterator are released
  EXPECT_EQ(a->GetRefCount(), before);
}

TEST(KVXPolySurfaceVertexTextureChart, ChartWithoutSurfaceAnswersPointerCode) {
  RefPtr<BoxChart> chart(new BoxChart());
  double u = 0, v = 0, w = 0;
  EXPECT_EQ(chart->GetUVCoord(1, u, v), KVX_E_POINTER);
  EXPECT_EQ(chart->GetUVWCoord(1, u, v, w), KVX_E_POINTER);
  EXPECT_EQ(chart->GetXYZCoord(1, u, v, w), KVX_E_POINTER);
  EXPECT_EQ(chart->AddTextureCoordinate(1, 0, 0, KVXMathVector(), KVXMathVector()), KVX_E_POINTER);
  EXPECT_EQ(chart->TranslateTexture(1, 1), KVX_E_POINTER);
  EXPECT_EQ(chart->ScaleTexture(2, 0), KVX_E_POINTER);
  EXPECT_EQ(chart->RotateTexture(1), KVX_E_POINTER);
  EXPECT_EQ(chart->ReflexionU(), KVX_E_POINTER);
  EXPECT_EQ(chart->SetDeltaU(1), KVX_E_POINTER);
  int first = 0;
  // The walk answers differently from the other calls: without a surface it gives KVX_E_FAIL, not
  // KVX_E_POINTER, and asking for the next vertex returns false.
  EXPECT_EQ(chart->InitVertexIterator(first), KVX_E_FAIL);
  EXPECT_FALSE(chart->GetNextVertexIndex(first));
  // The refused ScaleTexture(2, 0) above must not have changed the chart's scale, so it still has
  // its starting value.
  EXPECT_EQ(chart->GetScale(), 1.0);
}

TEST(KVXPolySurfaceVertexTextureChart, VertexWalkVisitsEveryVertexOnceAcrossIndexGaps) {
  MeshPtr mesh = kvxtest::WithIndexGaps(*kvxtest::Grid(3));
  RefPtr<KVXPolySurfaceVertexTextureChart> chart(new KVXPolySurfaceVertexTextureChart(mesh.get()));
  int v = 0, count = 0, last = 0;
  // InitVertexIterator already delivers the first vertex, so the body runs before
  // GetNextVertexIndex is first called. Starting the loop with GetNextVertexIndex would lose that
  // vertex.
  for (bool more = chart->InitVertexIterator(v) == KVX_S_OK; more; more = chart->GetNextVertexIndex(v)) {
    EXPECT_TRUE(mesh->IsVertex(v));
    // Strictly rising indices rule out a vertex visited twice. Together with the final count equal
    // to GetNbVertices, this proves that none was missed either.
    EXPECT_GT(v, last);
    last = v;
    ++count;
  }
  EXPECT_EQ(count, mesh->GetNbVertices());
  // Asking again after the end must keep returning false and not start the walk over.
  EXPECT_FALSE(chart->GetNextVertexIndex(v));

  MeshPtr empty = kvxtest::MakeMesh(std::vector<double>{}, std::vector<int>{});
  RefPtr<KVXPolySurfaceVertexTextureChart> none(new KVXPolySurfaceVertexTextureChart(empty.get()));
  // An empty mesh gives KVX_S_FALSE, which is neither KVX_S_OK nor the KVX_E_FAIL of a chart
  // without surface. Callers should therefore compare with KVX_S_OK, as the loop above does,
  // before using the index.
  EXPECT_EQ(none->InitVertexIterator(v), KVX_S_FALSE);
  EXPECT_EQ(v, 0);
}

TEST(KVXPolySurfaceVertexTextureChart, AddWritesCoordinatesAndFrameAndWidensTheBox) {
  MeshPtr mesh = kvxtest::Grid(2, 2.0);
  RefPtr<BBoxChart> chart(new BBoxChart(mesh.get()));
  double a = 0, b = 0, c = 0, d = 0;
  // Until a first coordinate is added the BBox chart has no box, and GetBBox says so with a
  // failure instead of returning zeros.
  EXPECT_EQ(chart->GetBBox(a, b, c, d), KVX_E_FAIL);
  ProjectOnXY(*chart, *mesh);
  ExpectBox(*chart, 0, 2, 0, 2);
  EXPECT_DOUBLE_EQ(chart->GetBBWidth(), 2.0);
  EXPECT_DOUBLE_EQ(chart->GetBBArea(), 4.0);
  RefPtr<KVXIPolySurfaceVertexTextureCoordConstLayer> layer(mesh->GetVertexTextureCoordConstLayer());
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    SCOPED_TRACE(v);
    double x = 0, y = 0, z = 0;
    // The frame is written for each vertex along with its coordinates: the tangent points along x
    // and the binormal along y.
    ASSERT_EQ(layer->GetTangent(v, x, y, z), KVX_S_OK);
    EXPECT_EQ(x, 1.0);
    ASSERT_EQ(layer->GetBinormal(v, x, y, z), KVX_S_OK);
    EXPECT_EQ(y, 1.0);
  }
  // The first coordinate sets the box, even far from the origin.
  MeshPtr other = kvxtest::Grid(1);
  RefPtr<BBoxChart> far(new BBoxChart(other.get()));
  // One point gives a box of zero size at (5, 7). Had the box started at the origin, it would now
  // read [0, 5] x [0, 7].
  ASSERT_EQ(far->AddTextureCoordinate(1, 5, 7, KVXMathVector(), KVXMathVector()), KVX_S_OK);
  ExpectBox(*far, 5, 5, 7, 7);
  // The point (4, 9) lowers u min from 5 to 4 and raises v max from 7 to 9, while the other two
  // bounds stay.
  ASSERT_EQ(far->AddTextureCoordinate(2, 4, 9, KVXMathVector(), KVXMathVector()), KVX_S_OK);
  ExpectBox(*far, 4, 5, 7, 9);
  // A vertex that is not one of the surface's is refused and leaves the box.
  EXPECT_EQ(far->AddTextureCoordinate(99, 100, 100, KVXMathVector(), KVXMathVector()), KVX_E_FAIL);
  ExpectBox(*far, 4, 5, 7, 9);
}

// Every edit moves the stored coordinates and the box alike.
TEST(KVXPolySurfaceVertexTextureChart, EditsKeepTheBoxOnTheStoredCoordinates) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing. The expected
    // box uses the order u min, u max, v min, v max.
    void (*edit)(BoxChart&);
    double box[4];
  };
  // Each expected box follows from the start box [0, 2] x [0, 1]. Translating by (0.5, -1) gives
  // [0.5, 2.5] x [-1, 0], and scaling works from the origin, so the zero bounds stay at zero.
  // Setting the corner to (-1, 4) moves the box but keeps its 2 x 1 size. Mirroring negates u, so
  // the old maximum 2 becomes the new minimum -2. An unknown scale mode returns KVX_S_OK and
  // changes nothing.
  const Case cases[] = {
      {"translate", [](BoxChart& c) { EXPECT_EQ(c.TranslateTexture(0.5, -1), KVX_S_OK); }, {0.5, 2.5, -1, 0}},
      {"scale all", [](BoxChart& c) { EXPECT_EQ(c.ScaleTexture(3, 0), KVX_S_OK); }, {0, 6, 0, 3}},
      {"scale u", [](BoxChart& c) { EXPECT_EQ(c.ScaleTexture(3, 1), KVX_S_OK); }, {0, 6, 0, 1}},
      {"scale v", [](BoxChart& c) { EXPECT_EQ(c.ScaleTexture(3, 2), KVX_S_OK); }, {0, 2, 0, 3}},
      {"scale w", [](BoxChart& c) { EXPECT_EQ(c.ScaleTexture(3, 3), KVX_S_OK); }, {0, 2, 0, 1}},
      {"unknown mode", [](BoxChart& c) { EXPECT_EQ(c.ScaleTexture(3, 7), KVX_S_OK); }, {0, 2, 0, 1}},
      {"corner", [](BoxChart& c) { EXPECT_EQ(c.SetBottomLeftCorner(-1, 4), KVX_S_OK); }, {-1, 1, 4, 5}},
      {"mirror", [](BoxChart& c) { EXPECT_EQ(c.ReflexionU(), KVX_S_OK); }, {-2, 0, 0, 1}},
  };
  // Mesh and chart are rebuilt for each case, since edits change the mesh's layer and would
  // otherwise add up.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A 2 x 1 rectangle over [0, 2] x [0, 1].
    MeshPtr mesh = kvxtest::Transformed(*kvxtest::Grid(2), [](const KVXMathPoint& p) {
      return KVXMathPoint(2 * p.GetX(), p.GetY(), 0);
    });
    RefPtr<BoxChart> chart(new BoxChart(mesh.get()));
    ProjectOnXY(*chart, *mesh);
    k.edit(*chart);
    ExpectBox(*chart, k.box[0], k.box[1], k.box[2], k.box[3]);
    double stored[4];
    // The chart's box and the layer are checked separately against the same numbers, so an edit
    // that updates one and forgets the other fails here.
    StoredBox(*chart, *mesh, stored);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(stored[i], k.box[i], 1e-12) << i;
  }
}

TEST(KVXPolySurfaceVertexTextureChart, ScaleModesOnThirdCoordinateAndChartScale) {
  MeshPtr mesh = kvxtest::Grid(1);
  RefPtr<BoxChart> chart(new BoxChart(mesh.get()));
  ProjectOnXY(*chart, *mesh);
  // The value set here is read back as the third coordinate w. It starts at 2, so the w-only
  // scaling by 0.5 below must give 1.
  ASSERT_EQ(chart->SetDeltaU(2.0), KVX_S_OK);
  RefPtr<KVXIPolySurfaceVertexTextureCoordConstLayer> layer(mesh->GetVertexTextureCoordConstLayer());

  ASSERT_EQ(chart->ScaleTexture(0.5, 3), KVX_S_OK);  // w only: box, u, v and scale stay
  EXPECT_EQ(chart->GetScale(), 1.0);
  EXPECT_EQ(layer->GetScale(), 1.0);
  ExpectBox(*chart, 0, 1, 0, 1);
  for (int v = 1; v <= 4; ++v) {
    double u = 0, t = 0, w = 0;
    ASSERT_EQ(chart->GetUVWCoord(v, u, t, w), KVX_S_OK);
    EXPECT_EQ(w, 1.0);
  }
  // Mode 0 scales multiply up: 4 * 0.5 = 2 for the chart's scale. The same factor takes w from 1
  // to 2 and the box from [0, 1] to [0, 2] in both directions.
  ASSERT_EQ(chart->ScaleTexture(4, 0), KVX_S_OK);  // all three, and the scale
  ASSERT_EQ(chart->ScaleTexture(0.5, 0), KVX_S_OK);
  EXPECT_EQ(chart->GetScale(), 2.0);
  EXPECT_EQ(layer->GetScale(), 2.0);
  ExpectBox(*chart, 0, 2, 0, 2);
  double u = 0, t = 0, w = 0;
  // Vertex 4 is the corner at (1, 1), so after the total factor of 2 both u and t are 2.
  ASSERT_EQ(chart->GetUVWCoord(4, u, t, w), KVX_S_OK);
  EXPECT_EQ(w, 2.0);
  EXPECT_EQ(u, 2.0);
  EXPECT_EQ(t, 2.0);
}

TEST(KVXPolySurfaceVertexTextureChart, MirrorNegatesTangentsAndKeepsBinormals) {
  MeshPtr mesh = kvxtest::Grid(1);
  RefPtr<BoxChart> chart(new BoxChart(mesh.get()));
  ProjectOnXY(*chart, *mesh);
  ASSERT_EQ(chart->ReflexionU(), KVX_S_OK);
  RefPtr<KVXIPolySurfaceVertexTextureCoordConstLayer> layer(mesh->GetVertexTextureCoordConstLayer());
  for (int v = 1; v <= 4; ++v) {
    SCOPED_TRACE(v);
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(layer->GetTangent(v, x, y, z), KVX_S_OK);
    // ProjectOnXY stored tangents with x = 1. The mirror flips u, so the tangent has to turn with
    // it, while v and the binormal are untouched.
    EXPECT_EQ(x, -1.0);
    ASSERT_EQ(layer->GetBinormal(v, x, y, z), KVX_S_OK);
    EXPECT_EQ(y, 1.0);
  }
}

TEST(KVXPolySurfaceVertexTextureChart, RotationWidensTheBoxWithoutClearingIt) {
  MeshPtr mesh = kvxtest::Grid(1);
  RefPtr<BBoxChart> chart(new BBoxChart(mesh.get()));
  ProjectOnXY(*chart, *mesh);
  ASSERT_EQ(chart->RotateTexture(std::acos(-1.0) / 2), KVX_S_OK);  // (u, v) -> (-v, u)
  // The rotated coordinates fill [-1, 0] x [0, 1], but the box is only widened from its old [0, 1]
  // x [0, 1]. It therefore ends as [-1, 1] x [0, 1], larger than what is stored, so after a
  // rotation it is a bound and not a tight fit.
  ExpectBox(*chart, -1, 1, 0, 1);
  double stored[4];
  StoredBox(*chart, *mesh, stored);
  EXPECT_NEAR(stored[0], -1, 1e-12);
  EXPECT_NEAR(stored[1], 0, 1e-12);
  // Tangents stay as they were.
  RefPtr<KVXIPolySurfaceVertexTextureCoordConstLayer> layer(mesh->GetVertexTextureCoordConstLayer());
  double x = 0, y = 0, z = 0;
  ASSERT_EQ(layer->GetTangent(2, x, y, z), KVX_S_OK);
  EXPECT_EQ(x, 1.0);
}

TEST(KVXPolySurfaceVertexTextureChart, CastFollowsTheKindAndTakesAReference) {
  MeshPtr mesh = kvxtest::Grid(1);
  RefPtr<KVXPolySurfaceVertexTextureChart> plain(new KVXPolySurfaceVertexTextureChart(mesh.get()));
  RefPtr<BBoxChart> bbox(new BBoxChart(mesh.get()));
  RefPtr<BoxChart> box(new BoxChart(mesh.get()));
  EXPECT_EQ(BBoxChart::Cast(nullptr), nullptr);
  // A cast to a kind the chart does not have gives null, just as a null argument does.
  EXPECT_EQ(BBoxChart::Cast(plain.get()), nullptr);
  EXPECT_EQ(BoxChart::Cast(bbox.get()), nullptr);
  const unsigned long before = box->GetRefCount();
  // A Box chart also counts as a BBox chart, so both casts below succeed and return the same
  // object.
  RefPtr<BBoxChart> asBBox(BBoxChart::Cast(box.get()));
  EXPECT_EQ(asBBox.get(), box.get());
  RefPtr<BoxChart> asBox(BoxChart::Cast(box.get()));
  EXPECT_EQ(asBox.get(), box.get());
  // The two successful casts leave two extra references, one for each of the RefPtr objects that
  // now hold the chart.
  EXPECT_EQ(box->GetRefCount(), before + 2);
  // The kinds are numbered 0 for plain, 1 for BBox and 2 for Box, and each chart refuses the
  // number above its own.
  EXPECT_TRUE(plain->IsInstanceOf(0));
  EXPECT_FALSE(plain->IsInstanceOf(1));
  EXPECT_TRUE(bbox->IsInstanceOf(1));
  EXPECT_FALSE(bbox->IsInstanceOf(2));
  EXPECT_TRUE(box->IsInstanceOf(2));
  EXPECT_FALSE(box->IsInstanceOf(3));
  // The plain chart has no box and its hooks do nothing.
  double a = 7, b = 7, c = 7, d = 7;
  // The plain chart returns KVX_S_OK without writing the arguments, so the 7 survives. Success
  // here does not mean that a box was delivered.
  EXPECT_EQ(plain->GetBBox(a, b, c, d), KVX_S_OK);
  EXPECT_EQ(a, 7.0);
}
