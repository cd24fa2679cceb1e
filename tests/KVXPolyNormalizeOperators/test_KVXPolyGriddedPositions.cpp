/*
 * Checks the adapters that stand between an operation and a mesh's vertex positions. One snaps
 * each position as it is read, one snaps the whole mesh on construction and again on each write,
 * and one passes values through unchanged while carrying the arithmetic along. The tests wrap the
 * position layer of a small mesh and compare what the adapter returns with what the mesh itself
 * stores. The last tests bundle mesh, bars and positions into an operand and check its box and its
 * read-only view.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KVXPolyBars.h"
#include "KVXPolyGriddedMeshAndBars.h"
#include "KVXPolySurfaceVertexPositionConstGridded.h"
#include "KVXPolySurfaceVertexPositionGridOnGet.h"
#include "KVXPolySurfaceVertexPositionGridOnSet.h"
#include "KVXPolySurfaceVertexPositionGridded.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"

namespace {

using kvxtest::MeshPtr;

// Vertex 1 is the point under test; the two others, one unit away in x and in y, only complete a
// triangle. Vertex numbers start at 1.
MeshPtr OnePoint(double x, double y, double z) {
  return kvxtest::MakeMesh(std::vector<KVXMathPoint>{{x, y, z}, {x + 1, y, z}, {x, y + 1, z}}, {{1, 2, 3}});
}

// A mesh whose surface offers no vertex-position layer.
class NoLayerMesh : public kvxtest::ForwardingMesh {
 public:
  using ForwardingMesh::ForwardingMesh;
  // Both getters are overridden, so neither the writable nor the read-only adapter can reach a
  // layer by the other route.
  KVXIPolySurfaceVertexPositionLayer* GetVertexPositionLayer() override { return nullptr; }
  KVXIPolySurfaceVertexPositionConstLayer* GetVertexPositionConstLayer() const override { return nullptr; }
};

// Reading snaps through single precision first: a value between two floats
// comes back as the nearest float, then as the grid value nearest to that
// float (which is not always the grid value nearest to the double).
TEST(KVXPolySurfaceVertexPositionGridOnGet, ReadsTheNearestFloatSnapped) {
  const KVXPolyExactArithmetic floating(KVXPolyExactArithmetic::FloatingMode);
  // The second argument is the exponent of the grid step: -4 gives a step of 1/16, and 0 gives
  // whole units.
  const KVXPolyExactArithmetic sixteenths(KVXPolyExactArithmetic::GridMode, -4);
  const KVXPolyExactArithmetic units(KVXPolyExactArithmetic::GridMode, 0);
  struct Case {
    const char* name;
    const KVXPolyExactArithmetic* arithmetic;
    double stored;
    // On the 1/16 grid 0.1 is 1.6 steps and rounds to 2 steps, 0.125, while -3.0625 is exactly -49
    // steps and stays.
    double expected;
  } cases[] = {
      {"floating: the float only", &floating, 0.1, static_cast<double>(0.1f)},
      {"grid of 1/16", &sixteenths, 0.1, 0.125},
      {"grid value kept", &sixteenths, -3.0625, -3.0625},
      // 4194304.6 is the float 4194304.5, a tie that goes to the even 4194304
      // (the double alone would snap to 4194305).
      {"float first, then the grid", &units, 4194304.6, 4194304.0},
      {"beyond the grid: clamped", &units, 1e9, 16777216.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The negated value goes into y, so each case also shows that rounding and clamping are
    // symmetric about zero.
    MeshPtr mesh = OnePoint(c.stored, -c.stored, 0.0);
    kvxtest::RefPtr<KVXIPolySurfaceVertexPositionLayer> layer(mesh->GetVertexPositionLayer());
    KVXPolySurfaceVertexPositionGridOnGet positions(*c.arithmetic, *layer);
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(positions.Get(1, x, y, z), KVX_S_OK);
    EXPECT_EQ(x, c.expected);
    EXPECT_EQ(y, -c.expected);
    EXPECT_EQ(z, 0.0);
    KVXMathPoint stored;
    mesh->GetVertexPosition(1, stored);
    EXPECT_EQ(stored.GetX(), c.stored) << "reading leaves the mesh alone";
    // Writing is unchanged; an unknown vertex gives the layer's code.
    ASSERT_EQ(positions.Set(2, c.stored, 0.5, 0.25), KVX_S_OK);
    mesh->GetVertexPosition(2, stored);
    EXPECT_EQ(stored.GetX(), c.stored);
    // Only the sign is checked, because failure codes are negative.
    EXPECT_LT(positions.Get(99, x, y, z), 0);
  }
}

TEST(KVXPolySurfaceVertexPositionGridOnSet, SnapsEveryVertexOnConstructionAndOnWrite) {
  const KVXPolyExactArithmetic sixteenths(KVXPolyExactArithmetic::GridMode, -4);
  MeshPtr mesh = kvxtest::Icosphere(2, 1.3);
  ASSERT_TRUE(mesh);
  kvxtest::RefPtr<KVXIPolySurfaceVertexPositionLayer> layer(mesh->GetVertexPositionLayer());
  kvxtest::RefPtr<KVXIPolySurfaceVertexIterator> vertices(mesh->GetVertexIterator());
  // The iterator tells the constructor which vertices to snap, so the mesh is on the grid before
  // the first Get or Set.
  KVXPolySurfaceVertexPositionGridOnSet positions(sixteenths, *layer, *vertices);
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    ASSERT_EQ(mesh->GetVertexPosition(v, p), KVX_S_OK);
    EXPECT_TRUE(sixteenths.IsOnGrid(p)) << v;
    double x, y, z;
    ASSERT_EQ(positions.Get(v, x, y, z), KVX_S_OK);
    EXPECT_EQ(KVXMathPoint(x, y, z), p) << "read unchanged";
  }
  ASSERT_EQ(positions.Set(1, 0.1, 0.2, 0.3), KVX_S_OK);
  KVXMathPoint p;
  // Reading from the mesh and not through the adapter shows what was really stored.
  mesh->GetVertexPosition(1, p);
  // In steps of 1/16 the written values are 1.6, 3.2 and 4.8, which round to 2, 3 and 5 steps.
  EXPECT_EQ(p, KVXMathPoint(0.125, 0.1875, 0.3125));
  EXPECT_LT(positions.Set(9999, 0, 0, 0), 0);
}

// A null layer leaves the adapter constructed but unusable: its calls answer KVX_E_FAIL, and a
// copy made from it behaves the same way.
TEST(KVXPolySurfaceVertexPositionGridded, WithoutLayerEveryCallFails) {
  const KVXPolyExactArithmetic units(KVXPolyExactArithmetic::GridMode, 0);
  NoLayerMesh mesh(OnePoint(1, 2, 3));
  KVXPolySurfaceVertexPositionGridded positions(units, mesh);
  // The starting value 7 makes it visible that a failed Get leaves the caller's x alone.
  double x = 7, y = 7, z = 7;
  EXPECT_EQ(positions.Get(1, x, y, z), KVX_E_FAIL);
  EXPECT_EQ(x, 7.0);
  EXPECT_EQ(positions.Set(1, 0, 0, 0), KVX_E_FAIL);
  KVXPolySurfaceVertexPositionGridded copy(positions);
  EXPECT_EQ(copy.Get(1, x, y, z), KVX_E_FAIL);
  KVXPolySurfaceVertexPositionConstGridded reader(units, static_cast<const KVXIPolyMesh&>(mesh));
  EXPECT_EQ(reader.Get(1, x, y, z), KVX_E_FAIL);
}

// The grid of whole units is carried but not applied: 0.3 comes back as 0.3, and 0.7 is stored as
// 0.7.
TEST(KVXPolySurfaceVertexPositionGridded, ReadsAndWritesUnchangedHoldingItsOwnReference) {
  const KVXPolyExactArithmetic units(KVXPolyExactArithmetic::GridMode, 0);
  MeshPtr mesh = OnePoint(0.3, 0.4, 0.5);
  kvxtest::RefPtr<KVXIPolySurfaceVertexPositionLayer> layer(mesh->GetVertexPositionLayer());
  // The count is taken once the test has its own reference, so the difference measured later is
  // the adapters' share alone.
  const unsigned long before = layer->GetRefCount();
  {
    KVXPolySurfaceVertexPositionGridded positions(units, *layer);
    KVXPolySurfaceVertexPositionGridded copy(positions);
    // The original and the copy hold one reference each. All of them, the reader's included, must
    // be gone when the block ends.
    EXPECT_EQ(layer->GetRefCount(), before + 2);
    double x, y, z;
    ASSERT_EQ(copy.Get(1, x, y, z), KVX_S_OK);
    EXPECT_EQ(KVXMathPoint(x, y, z), KVXMathPoint(0.3, 0.4, 0.5));
    ASSERT_EQ(positions.Set(1, 0.7, 0.8, 0.9), KVX_S_OK);
    // Both adapters refer to the same layer, so a write through one is seen through the other.
    ASSERT_EQ(copy.Get(1, x, y, z), KVX_S_OK);
    EXPECT_EQ(KVXMathPoint(x, y, z), KVXMathPoint(0.7, 0.8, 0.9));
    KVXPolySurfaceVertexPositionConstGridded reader(units, static_cast<const KVXIPolyMesh&>(*mesh));
    ASSERT_EQ(reader.Get(1, x, y, z), KVX_S_OK);
    EXPECT_EQ(x, 0.7);
  }
  EXPECT_EQ(layer->GetRefCount(), before);
}

// The box of an operand is the box of its positions as the gridded layers
// read them, also where snapping the double directly would differ.
TEST(KVXPolyGriddedMeshAndBarsConst, BoxIsThatOfTheSnappedPositions) {
  const KVXPolyExactArithmetic units(KVXPolyExactArithmetic::GridMode, 0);
  const KVXPolyExactArithmetic floating(KVXPolyExactArithmetic::FloatingMode);
  KVXPolyBars bars;
  for (const KVXPolyExactArithmetic* a : {&units, &floating}) {
    SCOPED_TRACE(a->IsGridded() ? "grid" : "floating");
    // The extremes -7.5 and 1.5 are ties on a grid of units, so the box agrees only if it breaks
    // ties as the layer does.
    MeshPtr mesh = kvxtest::MakeMesh(
        std::vector<KVXMathPoint>{{4194304.6, -2.4, 0.5}, {-7.5, 3.5, 1.5}, {0.2, 1e6 + 0.4, -2.6}}, {{1, 2, 3}});
    kvxtest::RefPtr<KVXIPolySurfaceVertexPositionLayer> layer(mesh->GetVertexPositionLayer());
    KVXPolySurfaceVertexPositionGridOnGet positions(*a, *layer);
    // The operand keeps the addresses it is given, as the next checks show, so bars and positions,
    // plain locals here, have to outlive it.
    KVXPolyGriddedMeshAndBarsConst operand(*mesh, bars, positions);
    EXPECT_EQ(operand.GetMesh(), mesh.get());
    EXPECT_EQ(operand.GetBars(), &bars);
    EXPECT_EQ(operand.GetVertexPositions(), &positions);
    KVXMathBox box;
    ASSERT_EQ(operand.GetBoundingBox(box), KVX_S_OK);
    KVXMathBox expected;
    // The mesh still stores unsnapped positions, so on a grid its own box would be wrong. The
    // expected box is gathered vertex by vertex through the snapping layer.
    if (a->IsGridded()) {
      for (int v = 1; v <= 3; ++v) {
        KVXMathPoint p;
        ASSERT_EQ(positions.Get(v, p), KVX_S_OK);
        expected.AddInside(p);
      }
    } else {
      mesh->GetBoundingBox(expected);  // no grid: the mesh's box as it is
    }
    EXPECT_EQ(box.GetMin(), expected.GetMin());
    EXPECT_EQ(box.GetMax(), expected.GetMax());
  }
  // An empty mesh is no error: the call succeeds and the box stays empty.
  MeshPtr empty = kvxtest::MakeMesh(std::vector<KVXMathPoint>{}, {});
  kvxtest::RefPtr<KVXIPolySurfaceVertexPositionLayer> layer(empty->GetVertexPositionLayer());
  KVXPolySurfaceVertexPositionGridOnGet positions(units, *layer);
  KVXMathBox box;
  EXPECT_EQ(KVXPolyGriddedMeshAndBarsConst(*empty, bars, positions).GetBoundingBox(box), KVX_S_OK);
  EXPECT_TRUE(box.IsEmpty());
}

TEST(KVXPolyGriddedMeshAndBars, HandsItsThreeMembersToTheReadOnlyView) {
  const KVXPolyExactArithmetic units(KVXPolyExactArithmetic::GridMode, 0);
  MeshPtr mesh = OnePoint(1, 2, 3);
  KVXPolyBars bars;
  KVXPolySurfaceVertexPositionGridded positions(units, *mesh);
  KVXPolyGriddedMeshAndBars operand(*mesh, bars, positions);
  EXPECT_EQ(operand.GetMesh(), mesh.get());
  EXPECT_EQ(operand.GetBars(), &bars);
  EXPECT_EQ(operand.GetVertexPositions(), &positions);
  KVXPolyGriddedMeshAndBarsConst view(operand);
  EXPECT_EQ(view.GetMesh(), mesh.get());
  // Comparing addresses proves that the view refers to the caller's own arithmetic and not to an
  // equal copy.
  EXPECT_EQ(&view.GetVertexPositions()->GetExactArithmetic(), &units);
}

}  // namespace
