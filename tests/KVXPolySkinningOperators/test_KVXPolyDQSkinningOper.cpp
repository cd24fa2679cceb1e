/*
 * Checks skinning of a surface by weighted bone transformations, in a linear mode and a
 * dual-quaternion mode. A test builds an operator on a small fan, binds bones to vertex ranks with
 * AddWeight, sets the bone transformations and calls Run, which writes the pose into the mesh
 * itself. The operator keeps the base pose, so runs do not build on each other and RestoreSurface
 * can undo them. Dual-quaternion results are compared with a blend written out in ReferenceBlend.
 * The last tests cover corrective shapes, change of surface and missing or mismatched input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "KVXMathAngles.h"
#include "KVXPolyDQSkinningOper.h"
#include "KVXTestDiagnostics.h"
#include "SkinningTestHelpers.h"
#include "internal/KVXPolyDQSkinningOperImpl.h"

namespace {

using kvxtest::CaptureOutput;
using skintest::MeshPtr;
using OperPtr = std::unique_ptr<KVXPolyDQSkinningOper>;

KVXMathTransformation Rotation(double iDegrees, const KVXMathVector& iAxis = {0, 0, 1},
                               const KVXMathPoint& iThrough = {0, 0, 0}) {
  return KVXMathTransformation(KVXMathLine(iThrough, iAxis), iDegrees);
}

// Vertex (1, 0, 0) and a few others: a small open fan in z = 0.
MeshPtr Fan() {
  // Vertex ids run from 1 to 4 and ranks from 0 to 3, so rank 0 in Bind is vertex 1 in At.
  return kvxtest::MakeMesh({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}}, {{4, 1, 2}, {4, 2, 3}});
}

OperPtr Make(KVXIPolySurface* iSurface, int iBones, bool iLinear, KVXPolyCorrectiveShape* iShape = nullptr) {
  return OperPtr(KVXCreatePolyDQSkinningOper(iSurface, iBones, iLinear ? 1 : 0, iShape));
}

KVXMathPoint At(const KVXIPolySurface& iSurface, int iVertex) {
  KVXMathPoint p;
  iSurface.GetVertexPosition(iVertex, p);
  return p;
}

void ExpectNear(const KVXMathPoint& a, const KVXMathPoint& b, double tol) {
  EXPECT_NEAR(a.GetX(), b.GetX(), tol);
  EXPECT_NEAR(a.GetY(), b.GetY(), tol);
  EXPECT_NEAR(a.GetZ(), b.GetZ(), tol);
}

// The count comes from iBones alone, so iWeights must be at least as long.
int Bind(KVXPolyDQSkinningOper& ioOper, int iRank, std::vector<short> iBones, std::vector<float> iWeights,
         bool iWarn = false) {
  return ioOper.AddWeight(iRank, static_cast<short>(iBones.size()), iBones.data(), iWeights.data(), iWarn ? 1 : 0);
}

TEST(KVXPolyDQSkinningOper, AddWeightNormalisesAndRecordsCoInfluence) {
  MeshPtr mesh = Fan();
  OperPtr oper = Make(mesh.get(), 3, false);
  auto* impl = dynamic_cast<KVXPolyDQSkinningOperImpl*>(oper.get());
  ASSERT_NE(impl, nullptr);
  {
    CaptureOutput out;
    EXPECT_EQ(Bind(*oper, 0, {0, 2}, {0.3f, 0.3f}, true), 0);
    EXPECT_EQ(out.Text(), " AddWeight not normalized! \n");
  }
  short count = 0;
  short* bones = nullptr;
  float* weights = nullptr;
  ASSERT_EQ(oper->GetWeights(0, count, bones, weights), 0);
  ASSERT_EQ(count, 2);
  // 0.3 + 0.3 = 0.6 is scaled to a sum of 1, giving 0.5 each.
  EXPECT_FLOAT_EQ(weights[0], 0.5f);
  EXPECT_FLOAT_EQ(weights[1], 0.5f);
  // The co-influence uses the weights as passed in, 0.3 * 0.3 = 0.09, not the normalised 0.5 * 0.5
  // = 0.25. It is the same in both index orders.
  EXPECT_FLOAT_EQ(impl->GetCoInfluence(0, 2), 0.09f);
  EXPECT_FLOAT_EQ(impl->GetCoInfluence(2, 0), 0.09f);
  EXPECT_EQ(impl->GetCoInfluence(0, 1), 0.0f);

  // A sum of 0.0005 is kept as it is.
  EXPECT_EQ(Bind(*oper, 1, {1}, {0.0005f}), 0);
  oper->GetWeights(1, count, bones, weights);
  EXPECT_FLOAT_EQ(weights[0], 0.0005f);
  // A co-influence keeps its largest product.
  EXPECT_EQ(Bind(*oper, 2, {2, 0}, {0.1f, 0.9f}), 0);
  EXPECT_FLOAT_EQ(impl->GetCoInfluence(0, 2), 0.09f);
}

TEST(KVXPolyDQSkinningOper, AddWeightRefusals) {
  MeshPtr mesh = Fan();
  OperPtr oper = Make(mesh.get(), 2, false);
  ASSERT_EQ(Bind(*oper, 0, {1}, {1.0f}), 0);
  // With two bones the valid ids are 0 and 1, so the second id is just out of range. Cases with
  // count 1 read only the valid first id, which leaves the fault they are named after as the sole
  // reason for refusal.
  const short bones[2] = {0, 2};
  const float weights[2] = {0.5f, 0.5f};
  const float nan[1] = {std::nanf("")};
  struct Case {
    const char* name;
    int rank;
    short count;
    const short* bones;
    const float* weights;
    int expected;
  };
  // Bad bones or weights give 1 and a bad rank gives 2. A negative count returns 0, yet it changes
  // nothing either: the vertex still has its one bone afterwards.
  const Case cases[] = {
      {"bone index = nb bones", 0, 2, bones, weights, 1},
      {"count 0", 0, 0, bones, weights, 1},
      {"null bones", 0, 1, nullptr, weights, 1},
      {"null weights", 0, 1, bones, nullptr, 1},
      {"rank = vertex count", 4, 1, bones, weights, 2},
      {"negative rank", -1, 1, bones, weights, 2},
      {"negative count", 0, -3, bones, weights, 0},
      {"NaN weight", 0, 1, bones, nan, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureOutput out;
    EXPECT_EQ(oper->AddWeight(c.rank, c.count, c.bones, c.weights, 0), c.expected);
    // The vertex keeps what it had.
    short count = 0;
    short* b = nullptr;
    float* w = nullptr;
    ASSERT_EQ(oper->GetWeights(0, count, b, w), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(b[0], 1);
  }
  CaptureOutput out;
  oper->AddWeight(0, 2, bones, weights, 0);
  EXPECT_EQ(out.Text(), " AddWeight KO for vertex num : 0\n");
  short count;
  short* b;
  float* w;
  EXPECT_EQ(oper->GetWeights(4, count, b, w), 2);
}

TEST(KVXPolyDQSkinningOper, BoneSettersAndGetters) {
  MeshPtr mesh = Fan();
  OperPtr dq = Make(mesh.get(), 2, false);
  OperPtr linear = Make(mesh.get(), 2, true);
  KVXMathTransformation t;
  // 2 means the bone exists but was never given a transformation; 1 means there is no such bone.
  EXPECT_EQ(dq->GetBoneTransformation(0, t), 2);
  EXPECT_EQ(dq->GetBoneTransformation(2, t), 1);
  EXPECT_EQ(dq->IsLinear(), 0);
  EXPECT_EQ(linear->IsLinear(), 1);
  EXPECT_EQ(linear->GetNbBones(), 2);
  const KVXMathTransformation r = Rotation(30.0);
  EXPECT_EQ(linear->SetBoneTransformation(1, r), 0);
  EXPECT_EQ(linear->GetBoneTransformation(1, t), 0);
  EXPECT_EQ(t, r);
  EXPECT_EQ(linear->SetBoneTransformation(2, r), 1);
  EXPECT_EQ(dq->SetBoneTransformation(-1, r), 1);
  // One non-finite number is enough for refusal, whether in the translation, as here, or in the
  // matrix, as below.
  KVXMathTransformation bad(KVXMathVector(std::nan(""), 0, 0));
  EXPECT_EQ(dq->SetBoneTransformation(0, bad), 1);
  EXPECT_EQ(dq->SetGlobalTransformation(bad), 1);
  KVXMath3x3Matrix inf;
  inf.Set(1, 1, INFINITY);
  EXPECT_EQ(linear->SetBoneTransformation(0, KVXMathTransformation(inf, KVXMathVector())), 1);
}

TEST(KVXPolyDQSkinningOper, NeverSetBonesKeepTheInputPosition) {
  MeshPtr mesh = Fan();
  OperPtr oper = Make(mesh.get(), 3, false);
  // Bones 1 and 2 have weights but no transformation. Run still succeeds, and the zero tolerance
  // demands the exact input position.
  Bind(*oper, 0, {1, 2}, {0.5f, 0.5f});
  ASSERT_EQ(oper->Run(), 0);
  ExpectNear(At(*mesh, 1), KVXMathPoint(1, 0, 0), 0.0);
}

TEST(KVXPolyDQSkinningOper, OpposedRotationsBlendThroughTheShortWay) {
  struct Case {
    const char* name;
    double a, b;
    bool linear;
    KVXMathPoint expected;
    double tol;
  };
  // At +179 and -179 degrees the quaternions have dot product cos 179, about -1, so one is
  // negated; the real parts then cancel and a half turn about z remains. At +90 and -90 the dot
  // product is 0 and the z parts cancel, giving the identity. Linear blending averages the points
  // (0, 1, 0) and (0, -1, 0) instead and lands on the axis.
  const Case cases[] = {
      // +179 and -179 share the vertex: the second is brought into the first's
      // hemisphere, the blend is a half turn.
      {"+179/-179 dual quaternion", 179.0, -179.0, false, {-1, 0, 0}, 1e-12},
      {"+90/-90 dual quaternion: identity", 90.0, -90.0, false, {1, 0, 0}, 1e-12},
      {"+90/-90 linear: on the axis", 90.0, -90.0, true, {0, 0, 0}, 1e-12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshPtr mesh = Fan();
    OperPtr oper = Make(mesh.get(), 2, c.linear);
    ASSERT_EQ(Bind(*oper, 0, {0, 1}, {0.5f, 0.5f}), 0);
    oper->SetBoneTransformation(0, Rotation(c.a));
    oper->SetBoneTransformation(1, Rotation(c.b));
    ASSERT_EQ(oper->Run(), 0);
    ExpectNear(At(*mesh, 1), c.expected, c.tol);
  }
}

// Dual-quaternion blend written out independently: q = (cos a/2, sin a/2 u),
// dual = t q / 2, weighted sum, unit length, p' = q p q* + 2 dual q*.
KVXMathPoint ReferenceBlend(const std::vector<double>& iAngles, const std::vector<KVXMathVector>& iAxes,
                            const std::vector<KVXMathVector>& iShifts, const std::vector<double>& iWeights,
                            const KVXMathPoint& iP) {
  // Holds the real part in 0 to 3 and the dual part in 4 to 7, scalar first in each. Signs are not
  // aligned here, so the reference fits only bones whose quaternions have a non-negative dot
  // product; for the 35 and -60 degree bones it is about 0.89.
  double b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (std::size_t k = 0; k < iAngles.size(); ++k) {
    KVXMathVector u = iAxes[k];
    u.Normalize();
    const double h = KVXDegreeToRadian(iAngles[k]) / 2;
    const double q[4] = {std::cos(h), std::sin(h) * u.GetX(), std::sin(h) * u.GetY(), std::sin(h) * u.GetZ()};
    const KVXMathVector& t = iShifts[k];
    // (0, t) q / 2
    const double d[4] = {-0.5 * (t.GetX() * q[1] + t.GetY() * q[2] + t.GetZ() * q[3]),
                         0.5 * (t.GetX() * q[0] + t.GetY() * q[3] - t.GetZ() * q[2]),
                         0.5 * (t.GetY() * q[0] + t.GetZ() * q[1] - t.GetX() * q[3]),
                         0.5 * (t.GetZ() * q[0] + t.GetX() * q[2] - t.GetY() * q[1])};
    for (int i = 0; i < 4; ++i) {
      b[i] += iWeights[k] * q[i];
      b[4 + i] += iWeights[k] * d[i];
    }
  }
  const double n = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2] + b[3] * b[3]);
  // The dual part is divided by the length of the real part too, because both have to be scaled
  // alike for the translation to come out right.
  for (double& c : b) c /= n;
  const KVXMathVector v(b[1], b[2], b[3]), dv(b[5], b[6], b[7]);
  const KVXMathVector p(iP.GetX(), iP.GetY(), iP.GetZ());
  // Rotation of p by the unit quaternion (w, v): p + 2w (v x p) + 2 v x (v x p).
  const KVXMathVector rp = p + (v ^ p) * (2 * b[0]) + (v ^ (v ^ p)) * 2.0;
  // Vector part of 2 dual q*. A weighted sum can also leave a scalar part there, which is dropped
  // since it is not a translation.
  const KVXMathVector t = (dv * b[0] - v * b[4] + (v ^ dv)) * 2.0;
  const KVXMathVector out = rp + t;
  return {out.GetX(), out.GetY(), out.GetZ()};
}

TEST(KVXPolyDQSkinningOper, DualQuaternionBlendMatchesAReference) {
  const std::vector<double> angles = {35.0, -60.0};
  const std::vector<KVXMathVector> axes = {{0, 0, 1}, {1, 2, -1}};
  const std::vector<KVXMathVector> shifts = {{0.5, -1, 2}, {-3, 0.25, 1}};
  const std::vector<double> weights = {0.25, 0.75};
  MeshPtr mesh = Fan();
  OperPtr oper = Make(mesh.get(), 2, false);
  for (int k = 0; k < 2; ++k) {
    // The rotation acts first and the shift second, the order that dual = t q / 2 stands for in
    // the reference.
    const KVXMathTransformation m = KVXMathTransformation(shifts[static_cast<std::size_t>(k)]) *
                                    Rotation(angles[static_cast<std::size_t>(k)], axes[static_cast<std::size_t>(k)]);
    oper->SetBoneTransformation(k, m);
  }
  // 0.25 and 0.75 are exact in float as well as in double, so storing the weights as float adds no
  // error to a comparison at 1e-12.
  for (int r = 0; r < 4; ++r) Bind(*oper, r, {0, 1}, {0.25f, 0.75f});
  // Must be read before Run, which overwrites the positions in the mesh.
  const std::vector<KVXMathPoint> before = skintest::Positions(*mesh);
  ASSERT_EQ(oper->Run(), 0);
  const std::vector<KVXMathPoint> after = skintest::Positions(*mesh);
  for (std::size_t r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    ExpectNear(after[r], ReferenceBlend(angles, axes, shifts, weights, before[r]), 1e-12);
  }
}

TEST(KVXPolyDQSkinningOper, FrameVectorsAreRotatedAndRunsStartFromTheBase) {
  for (bool linear : {false, true}) {
    SCOPED_TRACE(linear);
    MeshPtr mesh = Fan();
    skintest::AddFrame(*mesh, true);
    OperPtr oper = Make(mesh.get(), 1, linear);
    Bind(*oper, 0, {0}, {1.0f});
    const KVXMathTransformation m = KVXMathTransformation(KVXMathVector(0, 0, 5)) * Rotation(90.0, {1, 0, 0});
    oper->SetBoneTransformation(0, m);
    ASSERT_EQ(oper->Run(), 0);
    // Starting from the first result (1, 0, 5) instead of the base would give (1, -5, 5).
    ASSERT_EQ(oper->Run(), 0);  // a second run gives the same pose
    ExpectNear(At(*mesh, 1), KVXMathPoint(1, 0, 5), 1e-12);
    // The getter hands over a reference to the layer, and Vectors releases it after reading.
    const std::vector<KVXMathVector> n = skintest::Vectors(mesh->GetVertexNormalLayer(), *mesh);
    const std::vector<KVXMathVector> t = skintest::Vectors(mesh->GetVertexTangentLayer(), *mesh);
    const std::vector<KVXMathVector> b = skintest::Vectors(mesh->GetVertexBinormalLayer(), *mesh);
    // A quarter turn about x takes the normal (0, 0, 1) to (0, -1, 0) and the binormal (0, 1, 0)
    // to (0, 0, 1). The tangent lies on the axis and stays. The shift by 5 must not reach any of
    // these vectors.
    EXPECT_NEAR(n[0].GetY(), -1.0, 1e-12);
    EXPECT_NEAR(t[0].GetX(), 1.0, 1e-12);
    EXPECT_NEAR(b[0].GetZ(), 1.0, 1e-12);
    // Unweighted vertices are not written.
    EXPECT_EQ(n[1], KVXMathVector(0, 0, 1));
    ExpectNear(At(*mesh, 2), KVXMathPoint(0, 1, 0), 0.0);

    ASSERT_EQ(oper->RestoreSurface(), 0);
    ExpectNear(At(*mesh, 1), KVXMathPoint(1, 0, 0), 0.0);
    EXPECT_EQ(skintest::Vectors(mesh->GetVertexNormalLayer(), *mesh)[0], KVXMathVector(0, 0, 1));
  }
}

TEST(KVXPolyDQSkinningOper, GlobalTransformationAppliesAfterTheBlend) {
  for (bool linear : {false, true}) {
    SCOPED_TRACE(linear);
    MeshPtr mesh = Fan();
    OperPtr oper = Make(mesh.get(), 1, linear);
    Bind(*oper, 0, {0}, {1.0f});
    oper->SetBoneTransformation(0, KVXMathTransformation(KVXMathVector(1, 0, 0)));
    ASSERT_EQ(oper->SetGlobalTransformation(Rotation(90.0)), 0);
    ASSERT_EQ(oper->Run(), 0);
    // The bone moves (1, 0, 0) to (2, 0, 0) and the global quarter turn takes that to (0, 2, 0).
    // The opposite order would give (1, 1, 0).
    ExpectNear(At(*mesh, 1), KVXMathPoint(0, 2, 0), 1e-12);
  }
}

TEST(KVXPolyDQSkinningOper, CorrectiveShapeFeedsTheRun) {
  MeshPtr mesh = Fan();
  KVXRawCollint ids[1] = {{1}};
  KVXRawColldouble targets[1] = {{1.0, 0.0, 4.0}};
  KVXPolyCorrectiveShape* shape = KVXCreateKVXPolyCorrectiveShapeLinear(1, ids, targets, nullptr, 0, nullptr);
  // The shape is not bound to a surface by the test; creating the operator binds it to the mesh,
  // as the reference counts at the end show.
  OperPtr oper = Make(mesh.get(), 1, false, shape);
  shape->SetWeight(1, 0.5);
  Bind(*oper, 0, {0}, {1.0f});
  oper->SetBoneTransformation(0, KVXMathTransformation(KVXMathVector(0, 1, 0)));
  ASSERT_EQ(oper->Run(), 0);
  // Half weight lifts the vertex from z = 0 to 2, half-way to the target 4, and the bone then adds
  // 1 in y.
  ExpectNear(At(*mesh, 1), KVXMathPoint(1, 1, 2), 1e-12);
  oper.reset();
  // The operator gives back its own reference when it is destroyed, so the one from creation is
  // left and the test has to release it.
  EXPECT_EQ(shape->GetRefCount(), 1u);
  EXPECT_EQ(mesh->GetRefCount(), 2u);  // the shape still holds its base surface
  shape->Release();
  EXPECT_EQ(mesh->GetRefCount(), 1u);
}

TEST(KVXPolyDQSkinningOper, AShapeReadFromASmallerSurfaceIsRefused) {
  MeshPtr small = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  MeshPtr mesh = Fan();
  KVXRawCollint ids[1] = {{1}};
  KVXRawColldouble targets[1] = {{1.0, 0.0, 4.0}};
  KVXPolyCorrectiveShape* shape = KVXCreateKVXPolyCorrectiveShapeLinear(1, ids, targets, nullptr, 0, nullptr);
  // Binding first to a surface of three vertices leaves the shape with three positions, while rank
  // 3 of the fan needs a fourth. The operator can still be created; it is Run that refuses, and
  // vertex 4 stays where it was.
  shape->SetBaseSurface(small.get());
  OperPtr oper = Make(mesh.get(), 1, false, shape);
  Bind(*oper, 3, {0}, {1.0f});
  oper->SetBoneTransformation(0, KVXMathTransformation(KVXMathVector(0, 1, 0)));
  CaptureOutput out;
  EXPECT_EQ(oper->Run(), KVX_E_FAIL);
  EXPECT_EQ(out.Text(), "PTR NULL\nSkinning Echec ! \n");
  ExpectNear(At(*mesh, 4), KVXMathPoint(0, 0, 0), 0.0);
  shape->Release();
}

TEST(KVXPolyDQSkinningOper, SetSurfaceOfAnotherCountKeepsTheOldSurface) {
  MeshPtr mesh = Fan();
  MeshPtr other = kvxtest::Grid(1);  // 4 vertices too, other ids order
  MeshPtr bigger = kvxtest::Grid(2);
  OperPtr oper = Make(mesh.get(), 1, false);
  Bind(*oper, 0, {0}, {1.0f});
  oper->SetBoneTransformation(0, KVXMathTransformation(KVXMathVector(0, 0, 1)));
  EXPECT_EQ(oper->SetSurface(bigger.get()), 1);
  EXPECT_EQ(oper->SetSurface(nullptr), 666);
  // A refused surface is not held: the count shows only the test's own pointer.
  EXPECT_EQ(bigger->GetRefCount(), 1u);
  // The operator must still work on the first mesh after both refusals.
  ASSERT_EQ(oper->Run(), 0);
  EXPECT_EQ(At(*mesh, 1).GetZ(), 1.0);
  ASSERT_EQ(oper->SetSurface(other.get()), 0);
  EXPECT_EQ(mesh->GetRefCount(), 1u);
  ASSERT_EQ(oper->Run(), 0);
  EXPECT_EQ(At(*other, 1).GetZ(), 1.0);  // the influences stay with the rank
}

TEST(KVXPolyDQSkinningOper, SurfacesWithGapsAndChangedCounts) {
  MeshPtr base = Fan();
  MeshPtr gapped = kvxtest::WithIndexGaps(*base);
  OperPtr oper = Make(gapped.get(), 1, true);
  for (int r = 0; r < 4; ++r) ASSERT_EQ(Bind(*oper, r, {0}, {1.0f}), 0);
  oper->SetBoneTransformation(0, KVXMathTransformation(KVXMathVector(0, 0, 2)));
  ASSERT_EQ(oper->Run(), 0);
  // The gapped copy numbers vertex i as 2i - 1, so vertex 4 becomes 7 while its rank stays 3.
  EXPECT_EQ(At(*gapped, 7).GetZ(), 2.0);  // vertex 4 of the fan

  // A vertex added after creation: the ranks no longer match, nothing is written.
  int added = 0;
  gapped->AddVertex(KVXMathPoint(5, 5, 5), added);
  ASSERT_EQ(oper->RestoreSurface(), 1);
  CaptureOutput out;
  EXPECT_EQ(oper->Run(), KVX_E_FAIL);
  // Still the pose of the first run: neither the refused RestoreSurface nor the failed Run moved
  // the vertex.
  EXPECT_EQ(At(*gapped, 7).GetZ(), 2.0);
  short count;
  short* b;
  float* w;
  EXPECT_EQ(oper->GetWeights(3, count, b, w), 0);
  // The weights just read are valid input, so the rank alone causes the refusal: the operator
  // keeps the four ranks it was created with, although the mesh now has five vertices.
  EXPECT_EQ(oper->AddWeight(4, 1, b, w, 0), 2);
}

TEST(KVXPolyDQSkinningOper, BoneCountsBeyondShortIdsAreRefused) {
  MeshPtr mesh = Fan();
  // Bone ids are shorts, whose largest value is 32767, so 32768 bones is the most they can number;
  // one more would need id 32768.
  EXPECT_FALSE(Make(mesh.get(), 32769, false));
  EXPECT_FALSE(Make(mesh.get(), 0x7FFFFFFF, true));
  EXPECT_EQ(mesh->GetRefCount(), 1u);
  // Zero bones is accepted at creation, but then even bone 0 is out of range, so no weight can be
  // added and Run fails.
  OperPtr none = Make(mesh.get(), 0, false);
  ASSERT_TRUE(none);
  const short bones[1] = {0};
  const float weights[1] = {1.0f};
  CaptureOutput out;
  EXPECT_EQ(none->AddWeight(0, 1, bones, weights, 0), 1);
  EXPECT_EQ(none->Run(), KVX_E_FAIL);
}

TEST(KVXPolyDQSkinningOper, NoSurface) {
  // An operator can be made without a surface. Calls that need one then answer 666, except
  // AddWeight with 1 and Run with KVX_E_FAIL.
  OperPtr oper = Make(nullptr, 2, false);
  ASSERT_TRUE(oper);
  const short bones[1] = {0};
  const float weights[1] = {1.0f};
  EXPECT_EQ(oper->AddWeight(0, 1, bones, weights, 0), 1);
  EXPECT_EQ(oper->RestoreSurface(), 666);
  EXPECT_EQ(oper->SetSurface(nullptr), 666);
  CaptureOutput out;
  EXPECT_EQ(oper->Run(), KVX_E_FAIL);
  short count;
  short* b;
  float* w;
  EXPECT_EQ(oper->GetWeights(0, count, b, w), 666);
}

}  // namespace
