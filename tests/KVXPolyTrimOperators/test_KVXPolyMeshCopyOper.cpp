/*
 * Checks that KVXPolyMeshCopyOper copies triangles from one mesh into another and that its vertex
 * and triangle maps agree with the result. Most tests build a source with the kvxtest helpers, run
 * the copy, then pass both meshes and the operator to ExpectFaithfulCopy, which follows each
 * copied corner through the maps in both directions and compares positions. The maps are read from
 * the operator after Run, so the same object must stay alive for the checks. Mesh, triangle and
 * map indices start at 1, and a map answers 0 where nothing was copied.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXMathTransformation.h"
#include "KVXPolyMeshCopyOper.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"

namespace {

kvxtest::MeshPtr EmptyMesh() { return kvxtest::MeshPtr(KVXPolyMeshImpl::New()); }

// The status of GetVertexPosition is dropped, so callers must pass the index of an existing
// vertex; otherwise the comparison rests on whatever the point held before.
KVXMathPoint Position(const KVXIPolyMesh& iMesh, int iVertex) {
  KVXMathPoint p;
  iMesh.GetVertexPosition(iVertex, p);
  return p;
}

// Every copied triangle k has the source triangle's corners, in its order, at
// the mapped vertices, with the same positions (moved by iMove when given).
void ExpectFaithfulCopy(const KVXIPolyMesh& iSource, const KVXIPolyMesh& iTarget, const KVXPolyMeshCopyOper& iCopy,
                        const std::vector<int>& iCopiedTriangles, int iFirstNewTriangle,
                        const KVXMathTransformation* iMove = nullptr) {
  for (std::size_t k = 0; k < iCopiedTriangles.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "copied triangle " << k + 1);
    // k counts from 0 while the triangle map counts from 1, hence k + 1 below. The target index is
    // iFirstNewTriangle + k, which assumes that the copies sit in consecutive slots in list order.
    const int source = iCopiedTriangles[k];
    EXPECT_EQ(iCopy.GetOldNumTriangle(static_cast<int>(k) + 1), source);
    int s[3], t[3];
    // ASSERT leaves the helper at once, because s and t hold no values when a triangle cannot be
    // read.
    ASSERT_EQ(iSource.GetTriangle(source, s), KVX_S_OK);
    ASSERT_EQ(iTarget.GetTriangle(iFirstNewTriangle + static_cast<int>(k), t), KVX_S_OK);
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(t[j], iCopy.GetNewVertex(s[j]));
      EXPECT_EQ(iCopy.GetOldVertex(t[j]), s[j]);
      KVXMathPoint expected = Position(iSource, s[j]);
      if (iMove) expected = *iMove * expected;
      EXPECT_EQ(Position(iTarget, t[j]), expected);
    }
  }
}

TEST(KVXPolyMeshCopyOper, WholeMeshCopiesEveryTriangleInOrder) {
  kvxtest::MeshPtr source = kvxtest::Torus(6, 4);
  kvxtest::MeshPtr target = EmptyMesh();
  ASSERT_TRUE(source && target);
  KVXPolyMeshCopyOper copy;
  ASSERT_TRUE(copy.Run(source.get(), target.get()));
  EXPECT_EQ(target->GetNbTriangles(), source->GetNbTriangles());
  EXPECT_EQ(target->GetNbVertices(), source->GetNbVertices());
  EXPECT_EQ(copy.GetNbNewVertices(), source->GetNbVertices());
  std::vector<int> all;
  // No IsTriangle filter here: the list is right only while the torus numbers its triangles
  // without gaps.
  for (int t = 1; t <= source->GetMaxTriangleIndex(); ++t) all.push_back(t);
  ExpectFaithfulCopy(*source, *target, copy, all, 1);
  // One slot before the map and one past its end both answer 0 rather than failing.
  EXPECT_EQ(copy.GetOldNumTriangle(0), 0);
  EXPECT_EQ(copy.GetOldNumTriangle(static_cast<int>(all.size()) + 1), 0);
}

TEST(KVXPolyMeshCopyOper, TriangleListedTwiceIsCopiedTwiceWithItsVerticesOnce) {
  kvxtest::MeshPtr source = kvxtest::Cube();
  kvxtest::MeshPtr target = EmptyMesh();
  ASSERT_TRUE(source && target);
  KVXPolyMeshCopyOper copy;
  // The copies come from list entries 1, 3 and 4, so they become target triangles 1, 2 and 3. The
  // triangle map is indexed by list entry, not by target triangle, so entry 4 gives source
  // triangle 5.
  KVXRawCollint list{3, 0, 3, 5};
  ASSERT_TRUE(copy.Run(source.get(), list, target.get()));
  EXPECT_EQ(target->GetNbTriangles(), 3);
  int a[3], b[3];
  source->GetTriangle(3, a);
  source->GetTriangle(5, b);
  // Starts from the three corners of triangle 3 and adds those of triangle 5 that it lacks. If the
  // two share one corner, for example, 5 vertices are expected.
  int distinct = 3;
  for (int j = 0; j < 3; ++j)
    if (b[j] != a[0] && b[j] != a[1] && b[j] != a[2]) ++distinct;
  EXPECT_EQ(target->GetNbVertices(), distinct);
  EXPECT_EQ(copy.GetNbNewVertices(), distinct);
  // The skipped entry 0 leaves its slot of the triangle map at 0.
  EXPECT_EQ(copy.GetOldNumTriangle(2), 0);
  // Both copies of triangle 3 must use the same target vertices, which shows that the repeated
  // entry reused the mapped vertices instead of adding new ones.
  int t1[3], t2[3];
  target->GetTriangle(1, t1);
  target->GetTriangle(2, t2);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(t1[j], t2[j]);
  EXPECT_EQ(copy.GetOldNumTriangle(1), 3);
  EXPECT_EQ(copy.GetOldNumTriangle(3), 3);
  EXPECT_EQ(copy.GetOldNumTriangle(4), 5);
}

// A target that already holds a mesh gets the copy appended: new vertex
// indices lie past the target's own, beyond any map sized by the source alone.
TEST(KVXPolyMeshCopyOper, NonEmptyTargetGetsCorrectMapsPastItsOwnIndices) {
  kvxtest::MeshPtr source = kvxtest::Tetrahedron();
  kvxtest::MeshPtr target = kvxtest::Icosphere(2);
  ASSERT_TRUE(source && target);
  // Read before Run, since the copy raises both maxima. The vertex maximum also serves as the
  // vertex count below, which holds as long as the sphere has no index gaps.
  const int oldVertices = target->GetMaxVertexIndex(), oldTriangles = target->GetMaxTriangleIndex();
  KVXPolyMeshCopyOper copy;
  KVXRawCollint list{1, 2, 3, 4};
  ASSERT_TRUE(copy.Run(source.get(), list, target.get()));
  EXPECT_EQ(target->GetNbVertices(), oldVertices + 4);
  for (int v = 1; v <= 4; ++v) EXPECT_GT(copy.GetNewVertex(v), oldVertices);
  // The target's own vertices have no source, so the reverse map must answer 0 for each of them.
  for (int w = 1; w <= oldVertices; ++w) EXPECT_EQ(copy.GetOldVertex(w), 0);
  ExpectFaithfulCopy(*source, *target, copy, {1, 2, 3, 4}, oldTriangles + 1);
}

TEST(KVXPolyMeshCopyOper, SourceWithIndexGapsCopiesCorrectly) {
  kvxtest::MeshPtr dense = kvxtest::Box(2, 2, 2);
  ASSERT_TRUE(dense);
  kvxtest::MeshPtr source = kvxtest::WithIndexGaps(*dense);
  kvxtest::MeshPtr target = EmptyMesh();
  ASSERT_TRUE(source && target);
  KVXPolyMeshCopyOper copy;
  ASSERT_TRUE(copy.Run(source.get(), target.get()));
  EXPECT_EQ(target->GetNbTriangles(), source->GetNbTriangles());
  EXPECT_EQ(target->GetNbVertices(), source->GetNbVertices());
  std::vector<int> all;
  // Removed triangles leave holes below the maximum index, so only the existing ones are listed;
  // the copies themselves are expected without holes, from 1 upwards.
  for (int t = 1; t <= source->GetMaxTriangleIndex(); ++t)
    if (source->IsTriangle(t)) all.push_back(t);
  ExpectFaithfulCopy(*source, *target, copy, all, 1);
  // The even vertex indices are the gaps in this source, and a gap must map to 0.
  for (int v = 2; v <= source->GetMaxVertexIndex(); v += 2) EXPECT_EQ(copy.GetNewVertex(v), 0);
}

TEST(KVXPolyMeshCopyOper, IsolatedVertexIsNotCopiedAndForcedRangeUsesRealIndices) {
  // Triangle 1-2-3, vertex 4 isolated, vertex 5 removed: the maximum vertex
  // index stays 5 while the largest real vertex is 4.
  kvxtest::MeshPtr source =
      kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 6, 6}}, {{1, 2, 3}});
  ASSERT_TRUE(source);
  ASSERT_EQ(source->RemoveVertex(5), KVX_S_OK);
  ASSERT_EQ(source->GetMaxVertexIndex(), 5);
  // Both ways of finding the vertex range must give the same copy; only the size of the range
  // scanned may differ, 4 or 5 here.
  for (bool force : {false, true}) {
    SCOPED_TRACE(force ? "forced range" : "maximum index");
    kvxtest::MeshPtr target = EmptyMesh();
    KVXPolyMeshCopyOper copy;
    copy.ForceComputeVertexRange(force);
    ASSERT_TRUE(copy.Run(source.get(), target.get()));
    EXPECT_EQ(target->GetNbVertices(), 3);
    EXPECT_EQ(copy.GetNewVertex(4), 0);
    EXPECT_EQ(copy.GetNewVertex(5), 0);
    EXPECT_EQ(copy.GetNewVertex(1), 1);
  }
}

TEST(KVXPolyMeshCopyOper, TransformationMovesEveryCopiedVertex) {
  kvxtest::MeshPtr source = kvxtest::Icosphere(1);
  kvxtest::MeshPtr target = EmptyMesh();
  ASSERT_TRUE(source && target);
  KVXMathTransformation move(KVXMathVector(1, -2, 3));
  KVXPolyMeshCopyOper copy;
  // A null position is accepted, and the call after it replaces it, so the copy is moved by (1,
  // -2, 3).
  copy.SetPosition(nullptr);
  copy.SetPosition(&move);
  ASSERT_TRUE(copy.Run(source.get(), target.get()));
  std::vector<int> all;
  for (int t = 1; t <= source->GetMaxTriangleIndex(); ++t) all.push_back(t);
  ExpectFaithfulCopy(*source, *target, copy, all, 1, &move);
}

TEST(KVXPolyMeshCopyOper, BadInputFailsAndLeavesTheTargetAlone) {
  kvxtest::MeshPtr source = kvxtest::Cube();
  kvxtest::MeshPtr empty = EmptyMesh();
  kvxtest::MeshPtr target = EmptyMesh();
  ASSERT_TRUE(source && empty && target);
  KVXPolyMeshCopyOper copy;
  KVXRawCollint list{1}, none;
  EXPECT_FALSE(copy.Run(nullptr, list, target.get()));
  EXPECT_FALSE(copy.Run(source.get(), list, nullptr));
  EXPECT_FALSE(copy.Run(nullptr, target.get()));
  EXPECT_FALSE(copy.Run(source.get(), nullptr));
  {
    // The capture lives in its own block so that it ends with the check, and output of later runs
    // is not mixed into this text.
    kvxtest::CaptureOutput out;
    EXPECT_FALSE(copy.Run(source.get(), none, target.get()));
    EXPECT_EQ(out.Text(), "Error In Copy because triangleList.Size() = 0\n");
  }
  {
    kvxtest::CaptureOutput out;
    EXPECT_FALSE(copy.Run(empty.get(), target.get()));
  }
  // The list is not empty, but the cube has no triangle 99, so the refusal comes from the entry
  // itself.
  KVXRawCollint bad{99};
  EXPECT_FALSE(copy.Run(source.get(), bad, target.get()));
  // After this row of refused runs the target is still empty and both vertex maps answer 0.
  EXPECT_EQ(target->GetNbTriangles(), 0);
  EXPECT_EQ(copy.GetNewVertex(1), 0);
  EXPECT_EQ(copy.GetOldVertex(1), 0);
}

}  // namespace
