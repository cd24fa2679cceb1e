/*
 * Exercises the operator that moves the vertices of a mesh or a curve onto a grid, and the helper
 * that first chooses a grid for one or two meshes and then snaps them to it. The operator tests
 * supply a ready-made grid, start the work with SetMesh and Run or with Normalize, and look at the
 * positions afterwards. The helper tests get back a box and a newly made arithmetic, which the
 * caller has to delete. Forwarding meshes without an iterator, or with one failing write, provide
 * the error cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "KVXPolyMeshNormalizeUtils.h"
#include "KVXPolyNormalizeOper.h"
#include "KVXTestCurves.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// Collects the positions in ascending vertex order and skips unused numbers, so an index in the
// result is not a vertex number. Two results can be compared entry by entry as long as no vertex
// was added or removed in between.
std::vector<KVXMathPoint> Positions(const KVXIPolyMesh& iMesh) {
  std::vector<KVXMathPoint> out;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    if (iMesh.IsVertex(v) && iMesh.GetVertexPosition(v, p) >= 0) out.push_back(p);
  }
  return out;
}

// A mesh whose position writes fail on one vertex with a code of its own.
class FailingWriteMesh : public kvxtest::ForwardingMesh {
 public:
  FailingWriteMesh(MeshPtr iMesh, int iVertex) : ForwardingMesh(std::move(iMesh)), _vertex(iVertex) {}
  KVXResult SetVertexPosition(int v, const KVXMathPoint& p) override {
    // This code differs from the KVX_E_FAIL of the operator's own refusals, so a test can tell
    // that it came through from the write.
    if (v == _vertex) return KVX_E_UNEXPECTED;
    return ForwardingMesh::SetVertexPosition(v, p);
  }

 private:
  int _vertex;
};

// Positions can still be read and written here, but the operator has no means of listing the
// vertices.
class NoIteratorMesh : public kvxtest::ForwardingMesh {
 public:
  using ForwardingMesh::ForwardingMesh;
  KVXIPolySurfaceVertexIterator* GetVertexIterator() const override { return nullptr; }
};

TEST(KVXPolyNormalizeOper, SnapsEveryVertexAndASecondRunChangesNothing) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -10);
  // The mesh with index gaps matters because its vertex numbers do not run without breaks, so a
  // walk that simply counted would meet numbers without a vertex.
  MeshPtr meshes[] = {kvxtest::Torus(12, 7), kvxtest::WithIndexGaps(*kvxtest::Icosphere(2)),
                      kvxtest::GridWithHoles(10, 2), kvxtest::PinchedVertex()};
  for (const MeshPtr& mesh : meshes) {
    ASSERT_TRUE(mesh);
    const std::vector<KVXMathPoint> before = Positions(*mesh);
    KVXPolyNormalizeOper oper(grid);
    oper.SetMesh(mesh.get());
    ASSERT_EQ(oper.Run(), KVX_S_OK);
    const std::vector<KVXMathPoint> once = Positions(*mesh);
    ASSERT_EQ(once.size(), before.size());
    for (std::size_t i = 0; i < once.size(); ++i) {
      // The expected value is the original position rounded by the arithmetic itself, so the
      // operator may add no rounding of its own.
      KVXMathPoint expected = before[i];
      grid.Normalize(expected);
      EXPECT_EQ(once[i], expected) << i;
    }
    // Grid points round to themselves, so the positions must come out identical. The operator also
    // has to remember its mesh, as SetMesh is not called again.
    ASSERT_EQ(oper.Run(), KVX_S_OK);
    EXPECT_EQ(Positions(*mesh), once);
  }
}

TEST(KVXPolyNormalizeOper, RefusesWhatItCannotWalk) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, 0);
  KVXPolyNormalizeOper oper(grid);
  // Run comes before any SetMesh, so there is no mesh to work on.
  EXPECT_EQ(oper.Run(), KVX_E_FAIL);
  // The casts choose the overload; a bare nullptr would fit the mesh and the curve version alike.
  EXPECT_EQ(oper.Normalize(static_cast<KVXIPolyMesh*>(nullptr)), KVX_E_FAIL);
  EXPECT_EQ(oper.Normalize(static_cast<KVXIPolyCurve*>(nullptr)), KVX_E_FAIL);
  NoIteratorMesh mesh(kvxtest::Tetrahedron());
  EXPECT_EQ(oper.Normalize(&mesh), KVX_E_FAIL);
  EXPECT_EQ(oper.RunOnSelectedVertices(KVXRawCollint()), KVX_E_FAIL);
}

// A write that fails on one vertex is reported, and the vertices after it
// are snapped all the same.
TEST(KVXPolyNormalizeOper, AFailingWriteIsReportedAndTheOthersAreSnapped) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -3);
  MeshPtr inner = kvxtest::Icosphere(1, 0.77);
  // A vertex early in the numbering leaves many after it, which show whether the walk goes on past
  // the failure.
  const int failing = 5;
  // Writes that the wrapper lets through land in inner, which is where the checks below look.
  FailingWriteMesh mesh(kvxtest::MeshPtr::Share(inner.get()), failing);
  KVXMathPoint unsnapped;
  inner->GetVertexPosition(failing, unsnapped);
  KVXPolyNormalizeOper oper(grid);
  EXPECT_EQ(oper.Normalize(&mesh), KVX_E_UNEXPECTED);
  for (int v = 1; v <= inner->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    inner->GetVertexPosition(v, p);
    if (v == failing)
      EXPECT_EQ(p, unsnapped);
    else
      EXPECT_TRUE(grid.IsOnGrid(p)) << v;
  }
}

TEST(KVXPolyNormalizeOper, SnapsAPolyline) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -2);
  auto* layer = new kvxtest::VectorCurvePositions({{0.1, 0.2, 0.3}, {1.13, -2.6, 7.0}, {-0.9, 0.45, 3.3}});
  kvxtest::RefPtr<kvxtest::VectorCurvePositions> held(layer);
  // The curve visits vertex 1 first and last. The second visit finds it already on the grid and
  // must not move it again.
  kvxtest::RefPtr<KVXIPolyCurve> curve = kvxtest::MakeCurve(*layer, {1, 2, 3, 1});
  ASSERT_TRUE(curve);
  KVXPolyNormalizeOper oper(grid);
  ASSERT_EQ(oper.Normalize(curve.get()), KVX_S_OK);
  // With a step of 1/4, 0.1 is 0.4 steps and goes to 0, 1.13 is 4.52 steps and goes to 1.25, -2.6
  // is -10.4 steps and goes to -2.5, and 0.45 is 1.8 steps and goes to 0.5.
  const std::vector<KVXMathPoint> expected = {{0.0, 0.25, 0.25}, {1.25, -2.5, 7.0}, {-1.0, 0.5, 3.25}};
  EXPECT_EQ(layer->Positions(), expected);
  // A curve without vertices succeeds; a read-only layer makes the write fail.
  kvxtest::RefPtr<KVXIPolyCurve> empty = kvxtest::MakeCurve(*layer, {});
  EXPECT_EQ(oper.Normalize(empty.get()), KVX_S_OK);
  KVXPolyBars bars;
  KVXPolyBarsToPolyCurveFactory factory(bars, nullptr, nullptr, 0);
  KVXIPolyCurve* noLayer = nullptr;
  ASSERT_EQ(factory.NewCurve(noLayer), KVX_S_OK);
  // One vertex is needed to reach a write at all, since a curve without vertices succeeds.
  noLayer->AppendVertex(1);
  EXPECT_LT(oper.Normalize(noLayer), 0);
  // NewCurve hands its reference over through a raw pointer, so it is released by hand.
  noLayer->Release();
}

TEST(KVXPolyCurveVertexIterator, WalksTheCurveInOrder) {
  auto* layer = new kvxtest::VectorCurvePositions({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  kvxtest::RefPtr<kvxtest::VectorCurvePositions> held(layer);
  kvxtest::RefPtr<KVXIPolyCurve> curve = kvxtest::MakeCurve(*layer, {3, 1, 2, 3});
  kvxtest::RefPtr<KVXIPolyCurveVertexIterator> it(curve->GetVertexIterator());
  ASSERT_TRUE(it);
  std::vector<int> seen;
  for (it->Begin(); !it->End(); ++*it) seen.push_back(it->Get());
  EXPECT_EQ(seen, (std::vector<int>{3, 1, 2, 3}));
  KVXMathPoint p;
  // The argument is a place along the curve, counted from 1, and not a vertex number: place 2
  // holds vertex 1 at the origin, whereas vertex 2 lies at (1, 0, 0).
  ASSERT_EQ(curve->GetVertexPosition(2, p), KVX_S_OK);
  EXPECT_EQ(p, KVXMathPoint(0, 0, 0));
  ASSERT_EQ(curve->SetVertexPosition(1, KVXMathPoint(5, 5, 5)), KVX_S_OK);
  ASSERT_EQ(curve->GetVertexPosition(4, p), KVX_S_OK);
  EXPECT_EQ(p, KVXMathPoint(5, 5, 5)) << "both positions on vertex 3 moved";
  // The curve has four places, so 5 is just past the end.
  EXPECT_EQ(curve->SetVertexPosition(5, p), KVX_E_INVALIDARG);
}

TEST(KVXPolyMeshNormalizeUtils, TwoMeshesShareOneGridHoldingBoth) {
  MeshPtr first = kvxtest::Torus(20, 9, 3.0, 1.0);
  MeshPtr second = kvxtest::Icosphere(2, 2.0, {5.5, -1.25, 0.3});
  KVXMathBox box;
  KVXPolyExactArithmetic* made = nullptr;
  ASSERT_EQ(KVXPolyMeshNormalizeUtils::NormalizeOperands(first.get(), second.get(), box, made), KVX_S_OK);
  // The helper allocates the arithmetic and leaves its deletion to the caller.
  std::unique_ptr<KVXPolyExactArithmetic> arithmetic(made);
  ASSERT_TRUE(arithmetic);
  EXPECT_TRUE(arithmetic->IsGridded());
  // The cref wrappers let the braced list refer to the two mesh pointers instead of copying them.
  for (const MeshPtr& mesh : {std::cref(first), std::cref(second)}) {
    for (const KVXMathPoint& p : Positions(*mesh.get())) {
      EXPECT_TRUE(arithmetic->IsOnGrid(p));
      EXPECT_TRUE(box.IsContaining(p));
    }
  }
  EXPECT_TRUE(arithmetic->IsOnGrid(box.GetMin()));
  EXPECT_TRUE(arithmetic->IsOnGrid(box.GetMax()));
  // The sphere reaches x = 5.5 + 2 = 7.5 and the torus x = -(3 + 1) = -4, so these bounds hold
  // only for a box around both. They are inequalities because rounding may push the box outward.
  EXPECT_GE(box.GetMax().GetX(), 7.5);
  EXPECT_LE(box.GetMin().GetX(), -4.0);

  // One operand: the same with the second left out.
  MeshPtr alone = kvxtest::Icosphere(1, 0.5);
  KVXPolyExactArithmetic* made1 = nullptr;
  ASSERT_EQ(KVXPolyMeshNormalizeUtils::NormalizeOperand(alone.get(), box, made1), KVX_S_OK);
  std::unique_ptr<KVXPolyExactArithmetic> arithmetic1(made1);
  ASSERT_TRUE(arithmetic1);
  // The box still held the two earlier meshes, with a maximum x of at least 7.5, so this passes
  // only if the helper starts the box afresh. The small factor leaves room for rounding to the
  // grid.
  EXPECT_LE(box.GetMax().GetX(), 0.5 * (1 + 1e-4));
  for (const KVXMathPoint& p : Positions(*alone)) EXPECT_TRUE(arithmetic1->IsOnGrid(p));
}

// Boxes that no grid can hold are refused before anything is snapped.
TEST(KVXPolyMeshNormalizeUtils, RefusedBoxesLeaveTheMeshesUntouched) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    // The value 1e39 is finite as a double but exceeds the largest float, about 3.4e38.
    KVXMathPoint bad;
  } cases[] = {{"NaN", {0.5, nan, 0.25}}, {"infinite", {inf, 0.5, 0.25}}, {"beyond the grid", {0.5, 1e39, 0.25}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshPtr good = kvxtest::Icosphere(1, 0.3);
    MeshPtr bad = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0.1, 0.2, 0.3}, c.bad, {0.7, 0.1, 0.3}}, {{1, 2, 3}});
    const std::vector<KVXMathPoint> goodBefore = Positions(*good);
    // The bad mesh comes second, then first. If the good one were snapped before the other was
    // examined, one of the two orders would show it.
    for (int order = 0; order < 2; ++order) {
      KVXMathBox box;
      KVXPolyExactArithmetic* made = nullptr;
      const KVXResult rc = order == 0 ? KVXPolyMeshNormalizeUtils::NormalizeOperands(good.get(), bad.get(), box, made)
                                      : KVXPolyMeshNormalizeUtils::NormalizeOperands(bad.get(), good.get(), box, made);
      EXPECT_EQ(rc, KVX_E_FAIL);
      EXPECT_EQ(made, nullptr);
      EXPECT_EQ(Positions(*good), goodBefore);
      KVXMathPoint p;
      // Only this vertex is compared, because a NaN coordinate is unequal even to itself and would
      // spoil a comparison of all positions.
      bad->GetVertexPosition(1, p);
      EXPECT_EQ(p, KVXMathPoint(0.1, 0.2, 0.3));
    }
  }
  // Both meshes null: the box stays empty, and the empty box is refused.
  KVXMathBox box;
  KVXPolyExactArithmetic* made = nullptr;
  EXPECT_EQ(KVXPolyMeshNormalizeUtils::NormalizeOperands(nullptr, nullptr, box, made), KVX_E_FAIL);
  EXPECT_EQ(made, nullptr);
  EXPECT_TRUE(box.IsEmpty());
}

// Open, non-manifold and self-intersecting meshes snap like any other.
TEST(KVXPolyMeshNormalizeUtils, DefectiveMeshesSnapLikeOthers) {
  MeshPtr meshes[] = {kvxtest::OpenCone(9), kvxtest::BarSharedByThree(), kvxtest::DuplicateTriangle(),
                      kvxtest::ZeroAreaSliver()};
  for (const MeshPtr& mesh : meshes) {
    ASSERT_TRUE(mesh);
    KVXMathBox box;
    KVXPolyExactArithmetic* made = nullptr;
    ASSERT_EQ(KVXPolyMeshNormalizeUtils::NormalizeOperand(mesh.get(), box, made), KVX_S_OK);
    std::unique_ptr<KVXPolyExactArithmetic> arithmetic(made);
    for (const KVXMathPoint& p : Positions(*mesh)) EXPECT_TRUE(arithmetic->IsOnGrid(p));
  }
}

// A mesh write failing in the middle of the operands' snapping is the result,
// with the arithmetic handed over all the same.
TEST(KVXPolyMeshNormalizeUtils, AFailingWriteIsTheResult) {
  MeshPtr inner = kvxtest::Icosphere(1);
  FailingWriteMesh failing(kvxtest::MeshPtr::Share(inner.get()), 3);
  MeshPtr second = kvxtest::Tetrahedron();
  KVXMathBox box;
  KVXPolyExactArithmetic* made = nullptr;
  EXPECT_EQ(KVXPolyMeshNormalizeUtils::NormalizeOperands(&failing, second.get(), box, made), KVX_E_UNEXPECTED);
  // The arithmetic exists before the first write, so unlike with a refused box the caller has an
  // object to delete although the result is an error.
  std::unique_ptr<KVXPolyExactArithmetic> arithmetic(made);
  EXPECT_TRUE(arithmetic);
}

}  // namespace
