// The mapping function written to a stream and read back, in each form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "KVXMathDebug.h"
#include "KVXPolyMeshMappingFunction.h"
#include "KVXSoftwareConfiguration.h"
#include "KVXTestDiagnostics.h"
#include "MappingTestHelpers.h"

namespace {

using kvxtest::MeshPtr;
using namespace mappingtest;

// Turns the debug switch AdvParamAlwaysTestStream on for one scope.
class ForcedForm {
 public:
  // The switch is an environment variable that is read only while the debug facility is available,
  // so both have to be set. They act on the whole process, which is why the destructor undoes
  // them.
  explicit ForcedForm(int iValue) {
    KVXGMQSetDebugAvailable(true);
    setenv("AdvParamAlwaysTestStream", std::to_string(iValue).c_str(), 1);
  }
  ~ForcedForm() {
    unsetenv("AdvParamAlwaysTestStream");
    KVXGMQSetDebugAvailable(false);
  }
};

struct Written {
  std::vector<unsigned char> bytes;
};

// Writes a mapping at a given stream version and returns the bytes. The version must be set before
// Stream, because it chooses the form: 1 and 1695 give the plain one, 1696 gives 32-bit floats and
// 1700 the compact one.
Written Write(KVXIPolyMesh* iMesh0, KVXIPolyMesh* iMesh1, int iVersion) {
  KVXPolyMeshMappingFunction* f = new KVXPolyMeshMappingFunction(iMesh0, iMesh1, nullptr);
  KVXMathStream stream;
  stream.SetVersion(iVersion);
  f->Stream(stream);
  f->Release();
  Written w;
  // The bytes are copied since the stream ends with this call. A refused write leaves no data, so
  // it shows as an empty vector.
  if (stream.GetData()) w.bytes.assign(stream.GetData(), stream.GetData() + stream.GetLength());
  return w;
}

// Builds a function from the first iLength bytes, which may be fewer than the vector holds. The
// caller has to release the result. An object comes back even when reading fails; the failure
// shows as a null mesh.
KVXPolyMeshMappingFunction* Read(const std::vector<unsigned char>& iBytes, std::size_t iLength, int iVersion) {
  KVXMathStream in(iBytes.data(), iLength);
  in.SetVersion(iVersion);
  KVXSoftwareConfiguration* configuration = new KVXSoftwareConfiguration();
  KVXPolyMeshMappingFunction* f = new KVXPolyMeshMappingFunction(configuration, in);
  configuration->Release();
  return f;
}

// Compares two meshes index by index and bit for bit in value, with no tolerance. This suits only
// the plain form, as the compressed ones renumber and round.
void ExpectSameMesh(const KVXIPolyMesh& iA, const KVXIPolyMesh& iB) {
  ASSERT_EQ(iA.GetMaxVertexIndex(), iB.GetMaxVertexIndex());
  ASSERT_EQ(iA.GetMaxTriangleIndex(), iB.GetMaxTriangleIndex());
  for (int v = 1; v <= iA.GetMaxVertexIndex(); ++v) {
    ASSERT_EQ(iA.IsVertex(v), iB.IsVertex(v));
    // Both meshes agree that this index is a gap, so there is no position to compare.
    if (!iA.IsVertex(v)) continue;
    KVXMathPoint p, q;
    iA.GetVertexPosition(v, p);
    iB.GetVertexPosition(v, q);
    EXPECT_EQ(p.GetX(), q.GetX());
    EXPECT_EQ(p.GetY(), q.GetY());
    EXPECT_EQ(p.GetZ(), q.GetZ());
  }
  for (int t = 1; t <= iA.GetMaxTriangleIndex(); ++t) {
    ASSERT_EQ(iA.IsTriangle(t), iB.IsTriangle(t));
    if (!iA.IsTriangle(t)) continue;
    int a[3], b[3];
    iA.GetTriangle(t, a);
    iB.GetTriangle(t, b);
    EXPECT_EQ(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));
  }
}

TEST(KVXPolyMeshMappingStream, PlainFormKeepsBothMeshesExactly) {
  kvxtest::CaptureOutput capture;
  // Gapped numbering and a mesh 1 off the z = 0 plane.
  MeshPtr mesh0 = kvxtest::WithIndexGaps(*kvxtest::CutCylinder(8, 3));
  MeshPtr mesh1 = kvxtest::WithIndexGaps(*kvxtest::CutCylinder(8, 3, 1.0, true));
  // Vertex 1 keeps its index in the gapped numbering (2 * 1 - 1 = 1), so it exists. Its height of
  // 0.25 shows whether the plain form keeps z in mesh 1.
  mesh1->SetVertexPosition(1, KVXMathPoint(0.0, 0.0, 0.25));
  const Written w = Write(mesh0.get(), mesh1.get(), 1695);
  EXPECT_NE(capture.Text().find("  --> NO compression "), std::string::npos);
  KVXPolyMeshMappingFunction* f = Read(w.bytes, w.bytes.size(), 1695);
  ASSERT_NE(f->GetMesh0(), nullptr);
  ASSERT_NE(f->GetMesh1(), nullptr);
  ExpectSameMesh(*f->GetMesh0(), *mesh0);
  ExpectSameMesh(*f->GetMesh1(), *mesh1);
  f->Release();
}

class CompressedForms : public ::testing::TestWithParam<int> {};

TEST_P(CompressedForms, RenumberRoundToFloatAndFlattenMeshOne) {
  const int version = GetParam();
  kvxtest::CaptureOutput capture;
  MeshPtr mesh0 = kvxtest::CutCylinder(12, 4);
  MeshPtr mesh1 = kvxtest::CutCylinder(12, 4, 1.0, true);
  // Lifts one vertex off the plane. The compressed forms keep only x and y of mesh 1, so this
  // height must be gone after reading.
  mesh1->SetVertexPosition(1, KVXMathPoint(0.0, 0.0, 0.25));
  const Written w = Write(mesh0.get(), mesh1.get(), version);
  ASSERT_FALSE(w.bytes.empty());
  EXPECT_NE(capture.Text().find("CompressorSize : "), std::string::npos);
  KVXPolyMeshMappingFunction* f = Read(w.bytes, w.bytes.size(), version);
  ASSERT_NE(f->GetMesh0(), nullptr);
  ASSERT_NE(f->GetMesh1(), nullptr);
  // The vertices come back renumbered, so the triangles are compared as a set of positions rounded
  // to float, not by index.
  EXPECT_EQ(FaceSet(*f->GetMesh0()), FaceSet(*mesh0));
  KVXIPolyMesh& image = *f->GetMesh1();
  for (int v = 1; v <= image.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    ASSERT_GE(image.GetVertexPosition(v, p), 0);
    EXPECT_EQ(p.GetZ(), 0.0);
  }
  // The same triangle in both meshes, corner by corner; image coordinates are
  // the source's x and y rounded to float.
  MeshPtr flat1 = kvxtest::CutCylinder(12, 4, 1.0, true);
  // The reference is a fresh image without the lifted vertex, because the mesh that was written
  // would differ from the result in z.
  EXPECT_EQ(FaceSet(image), FaceSet(*flat1));
  // The function read back maps as the written one does, up to float rounding.
  KVXMathPoint a, b;
  KVXPolyMeshMappingFunction* original = new KVXPolyMeshMappingFunction(mesh0.get(), flat1.get(), nullptr);
  ASSERT_EQ(original->Eval(KVXMathPoint(0.2, 0.9, 0.3), a), KVX_S_OK);
  ASSERT_EQ(f->Eval(KVXMathPoint(0.2, 0.9, 0.3), b), KVX_S_OK);
  // The positions went through 32-bit floats, so exact equality cannot be expected.
  EXPECT_NEAR(a.DistanceTo(b), 0.0, 1e-5);
  original->Release();
  f->Release();
}

// The same expectations hold for the float form at 1696, for the compact form at 1700 and for the
// later version 2000.
INSTANTIATE_TEST_SUITE_P(Versions, CompressedForms, ::testing::Values(1696, 1699, 1700, 2000));

TEST(KVXPolyMeshMappingStream, CompactedFormIsSmallerOnSmoothMeshes) {
  kvxtest::CaptureOutput quiet;
  // 65 columns of 33 vertices and 4096 triangles give the coding enough regular data to outweigh
  // its tables.
  MeshPtr mesh0 = kvxtest::CutCylinder(64, 32);
  MeshPtr mesh1 = kvxtest::CutCylinder(64, 32, 1.0, true);
  const Written plain = Write(mesh0.get(), mesh1.get(), 1);
  const Written floats = Write(mesh0.get(), mesh1.get(), 1696);
  const Written compact = Write(mesh0.get(), mesh1.get(), 1700);
  EXPECT_LT(floats.bytes.size(), plain.bytes.size());
  EXPECT_LT(compact.bytes.size(), floats.bytes.size());
}

TEST(KVXPolyMeshMappingStream, DebugSwitchForcesTheForm) {
  kvxtest::CaptureOutput quiet;
  MeshPtr mesh0 = kvxtest::CutCylinder(8, 2);
  MeshPtr mesh1 = kvxtest::CutCylinder(8, 2, 1.0, true);
  // Both references are written before any switch is set, so they show what the version alone
  // chooses.
  const Written floats = Write(mesh0.get(), mesh1.get(), 1696);
  const Written plain = Write(mesh0.get(), mesh1.get(), 1);
  {
    SCOPED_TRACE("switch 2 at version 1700: 32-bit floats");
    ForcedForm form(2);
    const Written w = Write(mesh0.get(), mesh1.get(), 1700);
    EXPECT_EQ(w.bytes, floats.bytes);
    // The bytes equal those of version 1696, yet the stream says 1700. Reading must cope with that
    // while the switch is still on.
    KVXPolyMeshMappingFunction* f = Read(w.bytes, w.bytes.size(), 1700);
    EXPECT_NE(f->GetMesh0(), nullptr);
    f->Release();
  }
  {
    SCOPED_TRACE("switch 1 at version 1700: plain");
    ForcedForm form(1);
    EXPECT_EQ(Write(mesh0.get(), mesh1.get(), 1700).bytes, plain.bytes);
  }
  {
    SCOPED_TRACE("without the debug facility the switch is not read");
    // Sets the variable by hand, without ForcedForm, so the debug facility stays off and the form
    // still follows the version.
    setenv("AdvParamAlwaysTestStream", "1", 1);
    EXPECT_EQ(Write(mesh0.get(), mesh1.get(), 1696).bytes, floats.bytes);
    // Must be removed here, since no destructor does it and the variable would reach later tests
    // that turn the facility on.
    unsetenv("AdvParamAlwaysTestStream");
  }
}

TEST(KVXPolyMeshMappingStream, GappedMeshIsCodedWhole) {
  kvxtest::CaptureOutput quiet;
  MeshPtr mesh0 = kvxtest::WithIndexGaps(*kvxtest::CutCylinder(10, 3));
  MeshPtr mesh1 = kvxtest::WithIndexGaps(*kvxtest::CutCylinder(10, 3, 1.0, true));
  const Written w = Write(mesh0.get(), mesh1.get(), 1700);
  KVXPolyMeshMappingFunction* f = Read(w.bytes, w.bytes.size(), 1700);
  ASSERT_NE(f->GetMesh0(), nullptr);
  // Counts are compared instead of highest indices: the gaps are closed by the renumbering, but no
  // triangle or vertex may be lost.
  EXPECT_EQ(f->GetMesh0()->GetNbTriangles(), mesh0->GetNbTriangles());
  EXPECT_EQ(f->GetMesh0()->GetNbVertices(), mesh0->GetNbVertices());
  EXPECT_EQ(FaceSet(*f->GetMesh0()), FaceSet(*mesh0));
  f->Release();
}

TEST(KVXPolyMeshMappingStream, LossesOfTheCompressedFormAreReported) {
  const struct {
    const char* name;
    // A function makes the mesh, so each case can build two equal ones, which then have the same
    // topology as the writer requires.
    MeshPtr (*make)();
    const char* line;
  } cases[] = {
      {"two connected parts", [] { return kvxtest::TwoDisjointCubes(); }, "only the part of triangle 1 is written"},
      {"three-vertex hole", [] { return kvxtest::SphereWithHoles(1, 1); }, "a hole of three vertices is read back filled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::CaptureOutput capture;
    MeshPtr mesh0 = c.make(), mesh1 = c.make();
    const Written w = Write(mesh0.get(), mesh1.get(), 1700);
    // These losses are only reported: the stream is still written, unlike in the refusals below.
    EXPECT_FALSE(w.bytes.empty());
    // The located line: message, " in ", the source file, the line number.
    EXPECT_NE(capture.Text().find(std::string(c.line) + " in KVXPolyMeshMappingStream.cpp ("), std::string::npos)
        << capture.Text();
  }
}

TEST(KVXPolyMeshMappingStream, RefusedBeforeWriting) {
  const struct {
    const char* name;
    MeshPtr mesh0, mesh1;
  } cases[] = {
      {"different topology", kvxtest::CutCylinder(8, 2), kvxtest::CutCylinder(8, 3, 1.0, true)},
      {"no triangles", kvxtest::MakeMesh(std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}, std::vector<int>{}),
       kvxtest::MakeMesh(std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}, std::vector<int>{})},
  };
  // In the first case the meshes have 9 * 3 = 27 and 9 * 4 = 36 vertices, so they cannot match. In
  // the second they match but hold nothing to code. Either way the stream must stay empty, not
  // half written.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::CaptureOutput capture;
    const Written w = Write(c.mesh0.get(), c.mesh1.get(), 1700);
    EXPECT_TRUE(w.bytes.empty());
    EXPECT_NE(capture.Text().find("KVXGMQnull"), std::string::npos);
  }
}

TEST(KVXPolyMeshMappingStreamReader, RefusesEveryTruncationOfEachForm) {
  kvxtest::CaptureOutput capture;
  MeshPtr mesh0 = kvxtest::CutCylinder(6, 2);
  MeshPtr mesh1 = kvxtest::CutCylinder(6, 2, 1.0, true);
  for (int version : {1, 1696, 1700}) {
    SCOPED_TRACE(version);
    const Written w = Write(mesh0.get(), mesh1.get(), version);
    // Covers each length from nothing up to one byte short, so even the loss of the last byte has
    // to be noticed.
    for (std::size_t length = 0; length < w.bytes.size(); ++length) {
      SCOPED_TRACE(length);
      // Without this, a message from an earlier length would satisfy the search below.
      capture.Clear();
      KVXPolyMeshMappingFunction* f = Read(w.bytes, length, version);
      // A cut late in the data may come after the first mesh is complete, so it is enough that one
      // of the two is missing. Eval must then fail instead of using the other.
      EXPECT_TRUE(f->GetMesh0() == nullptr || f->GetMesh1() == nullptr);
      EXPECT_NE(capture.Text().find("KVXGMQnull"), std::string::npos);
      KVXMathPoint out;
      EXPECT_EQ(f->Eval(KVXMathPoint(1, 0, 0), out), KVX_E_FAIL);
      f->Release();
    }
  }
}

TEST(KVXPolyMeshMappingStreamReader, SurvivesSeededByteFlips) {
  kvxtest::CaptureOutput quiet;
  MeshPtr mesh0 = kvxtest::CutCylinder(6, 2);
  MeshPtr mesh1 = kvxtest::CutCylinder(6, 2, 1.0, true);
  // The fixed seed makes the same build repeat the same damage, so a failing trial can be run
  // again.
  std::mt19937 random(1700);
  for (int version : {1, 1696, 1700}) {
    const Written w = Write(mesh0.get(), mesh1.get(), version);
    std::uniform_int_distribution<std::size_t> at(0, w.bytes.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int trial = 0; trial < 300; ++trial) {
      std::vector<unsigned char> damaged = w.bytes;
      // Changes one to three bytes, depending on the trial. A position can be drawn twice and a
      // new value can equal the old one, so some trials may damage less.
      for (int k = 0; k <= trial % 3; ++k) damaged[at(random)] = static_cast<unsigned char>(value(random));
      KVXPolyMeshMappingFunction* f = Read(damaged, damaged.size(), version);
      KVXMathPoint out;
      // The result is not checked, as damaged bytes may still decode to a usable mapping. The test
      // passes if reading, mapping and releasing all come to an end without a crash.
      f->Eval(KVXMathPoint(1, 0, 0.5), out);
      f->Release();
    }
  }
}

}  // namespace
