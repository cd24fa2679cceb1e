/*
 * Checks a set of corrective shapes that pull chosen vertices of a base surface towards target
 * positions and normals. TwoShapes supplies the grid and the target lists, Make builds the shape
 * object from them, and a test then binds a surface, sets weights and reads the blended arrays by
 * vertex rank. Shapes are numbered from 1 while ranks start at 0. Positions are available only
 * after a base surface is bound. The later tests cover moving to another base surface and the
 * stream format, including bodies that must be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KVXPolyCorrectiveShape.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestRefPtr.h"
#include "SkinningTestHelpers.h"

namespace {

using kvxtest::CaptureOutput;
using kvxtest::RefPtr;
using skintest::MeshPtr;
using ShapePtr = RefPtr<KVXPolyCorrectiveShape>;

// Two shapes on a 2 x 2 grid (vertices 1..9): shape 1 lifts vertices 1 and 5
// to z = 1, shape 2 lifts vertex 5 to z = 3 and vertex 9 to z = 2.
struct TwoShapes {
  // Vertex 5 is in both shapes on purpose, so that the tests can see how two shapes combine on one
  // vertex.
  KVXRawCollint ids[2] = {{1, 5}, {5, 9}};
  KVXRawColldouble targets[2];
  KVXRawColldouble normals[2];
  MeshPtr grid = kvxtest::Grid(2);

  TwoShapes() {
    for (int s = 0; s < 2; ++s)
      for (int v : ids[s]) {
        KVXMathPoint p;
        grid->GetVertexPosition(v, p);
        // Targets are full positions, not offsets: x and y are copied from the grid and z alone
        // differs. Each vertex takes three doubles, so each list ends up with 6.
        const double z = s == 0 ? 1.0 : (v == 5 ? 3.0 : 2.0);
        targets[s].Append(p.GetX());
        targets[s].Append(p.GetY());
        targets[s].Append(z);
        normals[s].Append(1.0);
        normals[s].Append(0.0);
        normals[s].Append(0.0);
      }
  }
  // Reads the lists as they are at the time of the call, so a test that wants damaged input edits
  // ids, targets or normals first. Without iNormals a null array is passed, and the shape then has
  // position targets only.
  ShapePtr Make(const char* iName = "lift", bool iNormals = false) {
    return ShapePtr(KVXCreateKVXPolyCorrectiveShapeLinear(2, ids, targets, iNormals ? normals : nullptr, 7, iName));
  }
};

// Takes a rank, not a vertex id: on the plain grid rank 4 is vertex 5.
double Z(KVXPolyCorrectiveShape& iShape, int iRank) { return iShape.GetPositions()[iRank].GetZ(); }

TEST(KVXPolyCorrectiveShape, WeightsBlendTowardsTheTargets) {
  struct Case {
    const char* name;
    double w1, w2;
    double z1, z5, z9;  // ranks 0, 4, 8 of the grid
  };
  // Shapes apply one after the other, each moving the current position towards its target. For
  // weights 1 and 0.5, vertex 5 goes from 0 to 1, then to 1 + 0.5 * (3 - 1) = 2; adding offsets
  // from the base would give 2.5. Vertex 9 is in shape 2 only and reaches 0.5 * 2 = 1.
  const Case cases[] = {
      {"all weights 0 give the base", 0.0, 0.0, 0.0, 0.0, 0.0},
      {"2.5 acts as 1", 2.5, 0.0, 1.0, 1.0, 0.0},
      {"negative leaves the shape out", -1.0, 0.0, 0.0, 0.0, 0.0},
      {"NaN leaves the shape out", std::nan(""), 0.0, 0.0, 0.0, 0.0},
      {"1 then 0.5 on one vertex: half-way", 1.0, 0.5, 1.0, 2.0, 1.0},
      {"half of the first only", 0.5, 0.0, 0.5, 0.5, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoShapes f;
    ShapePtr shape = f.Make();
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->SetBaseSurface(f.grid.get()), 0);
    EXPECT_EQ(shape->SetWeight(1, c.w1), 0);
    EXPECT_EQ(shape->SetWeight(2, c.w2), 0);
    EXPECT_DOUBLE_EQ(Z(*shape, 0), c.z1);
    EXPECT_DOUBLE_EQ(Z(*shape, 4), c.z5);
    EXPECT_DOUBLE_EQ(Z(*shape, 8), c.z9);
    // x and y stay: the targets keep the base's.
    EXPECT_DOUBLE_EQ(shape->GetPositions()[4].GetX(), 0.5);
    // The surface itself is never moved.
    KVXMathPoint p;
    f.grid->GetVertexPosition(5, p);
    EXPECT_EQ(p.GetZ(), 0.0);
  }
}

TEST(KVXPolyCorrectiveShape, NormalsBlendWithTheSameWeights) {
  TwoShapes f;
  skintest::AddFrame(*f.grid, false);
  ShapePtr shape = f.Make("n", true);
  ASSERT_EQ(shape->SetBaseSurface(f.grid.get()), 0);
  shape->SetWeight(1, 0.25);
  const KVXMathVector n = shape->GetNormals()[0];
  // 0.75 * (0, 0, 1) + 0.25 * (1, 0, 0) = (0.25, 0, 0.75): the blended normal is not brought back
  // to unit length.
  EXPECT_DOUBLE_EQ(n.GetX(), 0.25);
  EXPECT_DOUBLE_EQ(n.GetZ(), 0.75);
  // A vertex no shape names keeps its base normal.
  EXPECT_DOUBLE_EQ(shape->GetNormals()[1].GetZ(), 1.0);
}

TEST(KVXPolyCorrectiveShape, IndicesAndBindingAreChecked) {
  TwoShapes f;
  ShapePtr shape = f.Make();
  EXPECT_EQ(shape->GetNbShapes(), 2);
  // With two shapes the valid indices are 1 and 2, so these are the values just outside the range
  // and a negative one. A refused read gives weight 0.
  for (int bad : {0, -1, 3}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(shape->SetWeight(bad, 1.0), 1);
    EXPECT_EQ(shape->GetWeight(bad), 0.0);
  }
  EXPECT_EQ(shape->GetPositions(), nullptr);
  EXPECT_EQ(shape->SetBaseSurface(nullptr), 666);
  EXPECT_EQ(shape->SetBaseSurface(f.grid.get()), 0);
  // A second bind is refused even with the same surface; moving to another one goes through
  // ChangeBaseSurface.
  EXPECT_EQ(shape->SetBaseSurface(f.grid.get()), 1);
  EXPECT_EQ(shape->GetNbPositions(), 9);
  EXPECT_STREQ(shape->GetName(), "lift");
  EXPECT_EQ(shape->GetTag(), 7);

  // No shapes at all is a valid set and needs no arrays. Index 1 is then already out of range,
  // while resetting the weights still succeeds.
  ShapePtr empty(KVXCreateKVXPolyCorrectiveShapeLinear(0, nullptr, nullptr, nullptr, 0, ""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetName(), nullptr);
  EXPECT_EQ(empty->SetWeight(1, 1.0), 1);
  EXPECT_EQ(empty->ResetWeights(), 0);
}

TEST(KVXPolyCorrectiveShape, ShortTargetListsAreRefusedAtCreation) {
  TwoShapes f;
  // Leaves 5 doubles for the two vertices of shape 2, so vertex 9 has no z. Too few values are
  // refused at creation, unlike the surplus value in InconsistentTargetsAreNotStreamed.
  f.targets[1].RemovePosition(f.targets[1].Size());
  EXPECT_FALSE(f.Make());
}

TEST(KVXPolyCorrectiveShape, VerticesTheSurfaceDoesNotHoldAreSkipped) {
  TwoShapes f;
  // The collection counts from 1, so this replaces vertex 5 and keeps vertex 1, whose lift must
  // still take effect.
  f.ids[0][2] = 999;
  ShapePtr shape = f.Make();
  shape->SetBaseSurface(f.grid.get());
  shape->SetWeight(1, 1.0);
  // Capturing starts after SetWeight, so the expected message comes from reading the positions,
  // which is when the blend meets the unknown vertex.
  CaptureOutput out;
  EXPECT_DOUBLE_EQ(Z(*shape, 0), 1.0);
  EXPECT_EQ(out.Text(), " Wrong index in CS!!\n");
}

TEST(KVXPolyCorrectiveShape, WorksOnSurfacesWithIndexGaps) {
  TwoShapes f;
  MeshPtr gapped = kvxtest::WithIndexGaps(*f.grid);
  // Vertex i of the grid is vertex 2i - 1 of the gapped copy.
  f.ids[0] = {1, 9};
  f.ids[1] = {9, 17};
  ShapePtr shape = f.Make();
  ASSERT_EQ(shape->SetBaseSurface(gapped.get()), 0);
  shape->SetWeight(1, 1.0);
  shape->SetWeight(2, 0.5);
  EXPECT_DOUBLE_EQ(Z(*shape, 4), 2.0);
  EXPECT_DOUBLE_EQ(Z(*shape, 8), 1.0);
}

TEST(KVXPolyCorrectiveShape, ChangeBaseSurfaceKeepsOffsetsOnATranslatedCopy) {
  TwoShapes f;
  ShapePtr shape = f.Make();
  ASSERT_EQ(shape->SetBaseSurface(f.grid.get()), 0);
  MeshPtr moved = skintest::Translated(*f.grid, KVXMathVector(10, -3, 5));
  ASSERT_EQ(shape->ChangeBaseSurface(moved.get()), 0);
  shape->SetWeight(1, 1.0);
  shape->SetWeight(2, 1.0);
  const std::vector<KVXMathPoint> base = skintest::Positions(*moved);
  const KVXMathPoint* blended = shape->GetPositions();
  EXPECT_NEAR(blended[0].GetZ() - base[0].GetZ(), 1.0, 1e-12);
  // Shape 2 at full weight replaces what shape 1 did to vertex 5: 1 + 1 * (3 - 1) = 3 above the
  // moved base, not 1 + 3.
  EXPECT_NEAR(blended[4].GetZ() - base[4].GetZ(), 3.0, 1e-12);
  EXPECT_NEAR(blended[8].GetZ() - base[8].GetZ(), 2.0, 1e-12);
  EXPECT_NEAR(blended[8].GetX(), base[8].GetX(), 1e-12);
  EXPECT_NEAR(blended[3].GetX(), base[3].GetX(), 1e-12);
  // Bound to the new surface now: a shape set releases the old one.
  EXPECT_EQ(f.grid->GetRefCount(), 1u);
}

TEST(KVXPolyCorrectiveShape, ChangeBaseSurfaceScalesOffsetsWithTheBox) {
  TwoShapes f;
  ShapePtr shape = f.Make();
  shape->SetBaseSurface(f.grid.get());
  // The same grid twice as large in x and y.
  MeshPtr big = kvxtest::Grid(2, 2.0);
  ASSERT_EQ(shape->ChangeBaseSurface(big.get()), 0);
  shape->SetWeight(1, 1.0);
  // x and y scale by 2; the boxes are flat in z, whose offsets stay as they were.
  EXPECT_NEAR(shape->GetPositions()[0].GetZ(), 1.0, 1e-12);
  // Vertex 5 sits at x = 0.5 on the first grid and at 1.0 on the larger one; an unscaled target
  // would pull it back to 0.5.
  EXPECT_NEAR(shape->GetPositions()[4].GetX(), 1.0, 1e-12);
  EXPECT_NEAR(shape->GetPositions()[4].GetZ(), 1.0, 1e-12);
}

TEST(KVXPolyCorrectiveShape, ChangeBaseSurfaceOfAnotherCountIsRefusedAndChangesNothing) {
  TwoShapes f;
  ShapePtr shape = f.Make();
  shape->SetBaseSurface(f.grid.get());
  shape->SetWeight(1, 1.0);
  // Copied out of the shape's own array, so that later evaluations cannot change the values
  // compared against.
  const std::vector<KVXMathPoint> before(shape->GetPositions(), shape->GetPositions() + 9);
  MeshPtr larger = kvxtest::Grid(3);
  EXPECT_EQ(shape->ChangeBaseSurface(larger.get()), 1);
  EXPECT_EQ(shape->ChangeBaseSurface(nullptr), 666);
  EXPECT_EQ(shape->GetNbPositions(), 9);
  // Weight 0 leaves shape 2 out, so the pose must stay the same, and a difference below could only
  // come from the two refused calls.
  shape->SetWeight(2, 0.0);
  for (int r = 0; r < 9; ++r) EXPECT_EQ(shape->GetPositions()[r], before[static_cast<std::size_t>(r)]) << r;
  EXPECT_EQ(larger->GetRefCount(), 1u);
}

TEST(KVXPolyCorrectiveShape, StreamRoundTrip) {
  for (bool withNormals : {false, true}) {
    SCOPED_TRACE(withNormals);
    TwoShapes f;
    skintest::AddFrame(*f.grid, false);
    ShapePtr shape = f.Make("lift", withNormals);
    KVXMathStream s;
    ASSERT_EQ(shape->Stream(s), 0);
    ShapePtr back(KVXUnstreamPolyCorrectiveShape(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(s.GetRemainingLength(), 0u);
    EXPECT_STREQ(back->GetName(), "lift");
    EXPECT_EQ(back->GetTag(), 7);
    EXPECT_EQ(back->GetNbShapes(), 2);
    back->SetBaseSurface(f.grid.get());
    shape->SetBaseSurface(f.grid.get());
    // Both objects get the same base and weights, so the results are compared exactly: the
    // streamed doubles must come back without rounding.
    for (KVXPolyCorrectiveShape* c : {shape.get(), back.get()}) {
      c->SetWeight(1, 0.3);
      c->SetWeight(2, 0.6);
    }
    for (int r = 0; r < 9; ++r) {
      EXPECT_EQ(back->GetPositions()[r], shape->GetPositions()[r]);
      EXPECT_EQ(back->GetNormals()[r], shape->GetNormals()[r]);
    }
  }
}

TEST(KVXPolyCorrectiveShape, InconsistentTargetsAreNotStreamed) {
  TwoShapes f;
  // Seven doubles for two vertices pass creation, but Stream refuses them before writing a single
  // byte.
  f.targets[0].Append(4.0);  // 3n + 1 doubles
  ShapePtr shape = f.Make();
  ASSERT_TRUE(shape);
  KVXMathStream s;
  CaptureOutput out;
  EXPECT_EQ(shape->Stream(s), KVX_E_FAIL);
  EXPECT_EQ(s.GetLength(), 0u);
  EXPECT_EQ(out.Text(), " Error  streamed not done for consistancy request\n");
}

TEST(KVXPolyCorrectiveShape, NormalTargetsOfTheWrongLengthAreLeftOut) {
  TwoShapes f;
  skintest::AddFrame(*f.grid, false);
  // One value missing in shape 2 drops the normals of both shapes from the stream. That is why
  // shape 1, whose own list is complete, leaves the base normal (0, 0, 1) unchanged after reading
  // back.
  f.normals[1].RemovePosition(1);
  ShapePtr shape = f.Make("n", true);
  KVXMathStream s;
  CaptureOutput out;
  ASSERT_EQ(shape->Stream(s), 0);
  EXPECT_EQ(out.Text(), " Warning Normal are not streamed for consistancy request\n");
  ShapePtr back(KVXUnstreamPolyCorrectiveShape(s));
  ASSERT_TRUE(back);
  back->SetBaseSurface(f.grid.get());
  back->SetWeight(1, 1.0);
  EXPECT_EQ(back->GetNormals()[0], KVXMathVector(0, 0, 1));
}

TEST(KVXPolyCorrectiveShape, VersionZeroHasNoNameAndTagZero) {
  KVXMathStream s;
  s.WriteString("KVXPolyCorrectiveShapeLinear");
  // In version 0 the shape count follows the version directly; version 1 puts a boolean and a
  // short between them, as the malformed bodies in the next test do.
  s.WriteShort(0);
  s.WriteLong(1);
  s.WriteBoolean(false);
  s.WriteLong(1);
  s.WriteLong(2);
  const double t[3] = {1, 2, 3};
  s.WriteDouble(t, 3);
  ShapePtr back(KVXUnstreamPolyCorrectiveShape(s));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetName(), nullptr);
  EXPECT_EQ(back->GetTag(), 0);
  EXPECT_EQ(back->GetNbShapes(), 1);
  EXPECT_EQ(back->GetWeight(1), 0.0);
}

TEST(KVXPolyCorrectiveShape, UnknownTypeAndMalformedBodiesGiveNull) {
  {
    KVXMathStream s;
    s.WriteString("SomethingElse");
    CaptureOutput out;
    EXPECT_EQ(KVXUnstreamPolyCorrectiveShape(s), nullptr);
    EXPECT_EQ(out.Text(), "PolyCorrectiveShape's type is unknown!\n");
  }
  struct Case {
    const char* name;
    short version;
    std::int32_t count, n;
  };
  // Each case spoils one field of a body that holds a single shape with one vertex id and three
  // doubles. The huge counts therefore promise far more data than the stream has.
  const Case cases[] = {
      {"version 2", 2, 1, 1},
      {"negative version", -1, 1, 1},
      {"huge count", 1, 0x7FFFFFFF, 1},
      {"negative count", 1, -1, 1},
      {"huge vertex count", 1, 1, 0x10000000},
      {"negative vertex count", 1, 1, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXMathStream s;
    s.WriteString("KVXPolyCorrectiveShapeLinear");
    s.WriteShort(c.version);
    s.WriteBoolean(false);
    s.WriteShort(0);
    s.WriteLong(c.count);
    s.WriteBoolean(false);
    s.WriteLong(c.n);
    s.WriteLong(1);
    const double t[3] = {0, 0, 0};
    s.WriteDouble(t, 3);
    CaptureOutput out;
    EXPECT_EQ(KVXUnstreamPolyCorrectiveShape(s), nullptr);
    EXPECT_EQ(out.Text(), " ERROR in KVXPolyCorrectiveShapeLinear UNSTREAM !!!\n");
  }
}

TEST(KVXPolyCorrectiveShape, MutatedStreamsAreRefusedOrReadSafely) {
  TwoShapes f;
  ShapePtr shape = f.Make("lift", true);
  KVXMathStream s;
  ASSERT_EQ(shape->Stream(s), 0);
  CaptureOutput quiet;
  // The flag that tells cut streams from altered ones is not needed here. Returning false means
  // refused, which Mutate demands for each cut stream, while an altered one may be accepted if it
  // can then be evaluated.
  skintest::Mutate(skintest::Bytes(s), [&](KVXMathStream& ioStream, bool) {
    ShapePtr back(KVXUnstreamPolyCorrectiveShape(ioStream));
    if (!back) return false;
    // Whatever was read must evaluate without reading out of bounds.
    back->SetBaseSurface(f.grid.get());
    for (int i = 1; i <= back->GetNbShapes(); ++i) back->SetWeight(i, 1.0);
    back->GetPositions();
    return true;
  });
}

}  // namespace
