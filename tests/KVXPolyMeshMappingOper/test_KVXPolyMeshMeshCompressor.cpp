// The compressed mesh form: round trips, holes, split symbols, and a reader
// that refuses damaged streams without reading outside them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "KVXGMQOutput.h"
#include "KVXPolyGetHolesOper.h"
#include "KVXTestDiagnostics.h"
#include "MappingTestHelpers.h"

namespace {

using namespace mappingtest;
using kvxtest::MeshPtr;

// One row of the round-trip table. The mesh comes from a function and not a stored pointer, so a
// test can build two independent copies: Compress works on one of them, the other stays untouched
// as the reference.
struct MeshCase {
  const char* name;
  MeshPtr (*make)();
  int extraTriangles;  // triangles the form adds (three-vertex holes come back filled)
};

// The captureless lambdas convert to the plain function pointer in MeshCase and fix each helper's
// arguments. A hole with three vertices closes with a single triangle, so that row expects 3 more;
// the other rows expect none, which means their larger holes must still be open after decoding.
const MeshCase kMeshCases[] = {
    {"tetrahedron", [] { return kvxtest::Tetrahedron(); }, 0},
    {"icosphere", [] { return kvxtest::Icosphere(2); }, 0},
    {"torus", [] { return kvxtest::Torus(12, 8); }, 0},
    {"three-vertex holes", [] { return kvxtest::SphereWithHoles(2, 3); }, 3},
    {"grid: outer boundary and square holes", [] { return kvxtest::GridWithHoles(9, 2); }, 0},
    {"open cone: apex and hole centre of valence 12", [] { return kvxtest::OpenCone(12); }, 0},
};

// The parameters are a mesh row and a stream version: 6 rows with 2 versions give 12 tests.
class CompressorRoundTrip : public ::testing::TestWithParam<std::tuple<MeshCase, int>> {};

TEST_P(CompressorRoundTrip, GivesTheSameTrianglesUpToNumbering) {
  const MeshCase& c = std::get<0>(GetParam());
  const int version = std::get<1>(GetParam());
  kvxtest::CaptureOutput quiet;
  MeshPtr source = c.make();
  ASSERT_TRUE(source);
  AddUV(*source);
  // A multiset keeps the count of equal faces, so a face that is written twice or lost from a pair
  // shows up; a plain set would hide it.
  const std::multiset<Face> before = FaceSet(*source);
  MeshPtr copy = c.make();
  AddUV(*copy);
  KVXMathStream stream;
  stream.SetVersion(version);
  ASSERT_EQ(Compress(*copy, stream), 0) << quiet.Text();
  // The coded mesh lost its temporary elements again.
  EXPECT_EQ(FaceSet(*copy), before);

  KVXMathStream in(stream.GetData(), stream.GetLength());
  // This reader is built from bare bytes and a length, so the version is set again here, to the
  // one the bytes were written with.
  in.SetVersion(version);
  MeshPtr decoded;
  ASSERT_EQ(Decompress(in, decoded), 0) << quiet.Text();
  ASSERT_TRUE(decoded);
  // The reader must stop exactly where the writer stopped. A leftover would mean that the two
  // disagree on the length, and data placed after the mesh in one stream would then be read from
  // the wrong place.
  EXPECT_EQ(in.GetRemainingLength(), 0u);
  const std::multiset<Face> after = FaceSet(*decoded);
  // The size check and the count checks work as a pair: each source face comes back as often as
  // before, and what is left over is exactly the expected fill. For the row with holes, three
  // faces may be new.
  EXPECT_EQ(static_cast<int>(after.size()), static_cast<int>(before.size()) + c.extraTriangles);
  for (const Face& f : before) EXPECT_EQ(after.count(f), before.count(f));
  EXPECT_EQ(decoded->GetNbVertices(), source->GetNbVertices());
  // Texture coordinates follow their vertices, rounded to float.
  std::map<Corner, std::pair<float, float>> expected;
  // Decoding renumbers the vertices, so the position is the only link between a source vertex and
  // its decoded one. The expected pair is (x + 0.5y, y), for example (4, 4) at x = 2, y = 4, and
  // has to stay in step with what AddUV writes.
  for (int v = 1; v <= source->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    ASSERT_GE(source->GetVertexPosition(v, p), 0);
    expected[{static_cast<float>(p.GetX()), static_cast<float>(p.GetY()), static_cast<float>(p.GetZ())}] = {
        static_cast<float>(p.GetX() + 0.5 * p.GetY()), static_cast<float>(p.GetY())};
  }
  KVXIPolySurfaceVertexTextureCoordinateConstLayer* uv = decoded->GetVertexTextureCoordinateConstLayer();
  ASSERT_NE(uv, nullptr);
  for (int v = 1; v <= decoded->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    double u = 0, w = 0;
    ASSERT_GE(decoded->GetVertexPosition(v, p), 0);
    ASSERT_GE(uv->Get(v, u, w), 0);
    // The lookup has no tolerance. It works because both positions go through the same cast to
    // float, so a decoded coordinate must round to the very float of its source.
    const auto found = expected.find({static_cast<float>(p.GetX()), static_cast<float>(p.GetY()), static_cast<float>(p.GetZ())});
    ASSERT_NE(found, expected.end());
    EXPECT_EQ(static_cast<float>(u), found->second.first);
    EXPECT_EQ(static_cast<float>(w), found->second.second);
  }
  // The layer is held by a raw pointer, so the test gives it back itself, after the last read.
  uv->Release();
}

INSTANTIATE_TEST_SUITE_P(Meshes, CompressorRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kMeshCases), ::testing::Values(1696, 1700)),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique, hence the replacement and the version suffix: "three-vertex
                           // holes" with 1696 becomes three_vertex_holes_v1696. The cast to
                           // unsigned char is needed because isalnum is undefined for negative
                           // values.
                           std::string name = std::get<0>(info.param).name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name + "_v" + std::to_string(std::get<1>(info.param));
                         });

// The table heads the stream: reserved long, table size, maximum valence, then
// (symbol, code length) pairs.
std::vector<int> TableSymbols(const KVXMathStream& iStream, int& oMaxValence) {
  // Reading goes through a second stream over the same bytes, so the stream passed in keeps its
  // own position.
  KVXMathStream in(iStream.GetData(), iStream.GetLength());
  std::int32_t reserved = 0, n = 0, maxValence = 0;
  in.ReadLong(reserved);
  in.ReadLong(n);
  in.ReadLong(maxValence);
  oMaxValence = maxValence;
  std::vector<int> symbols;
  for (int i = 0; i < n; ++i) {
    std::int32_t s = 0, l = 0;
    in.ReadLong(s);
    // The code length is not returned, but it must be read to reach the next pair. For the longs
    // 0, 2, 6, 3, 1, 4, 1 the result is the symbols 3 and 4 with maximum valence 6.
    in.ReadLong(l);
    symbols.push_back(s);
  }
  return symbols;
}

// Looks into the coded table and sorts its symbols by range: values above the maximum valence are
// splits that pack two numbers, and a negative value -v stands for a temporary hole centre of
// valence v. The packing factor depends on the maximum valence, so both factors are covered.
TEST(KVXPolyMeshMeshCompressor, SymbolsOfValencesHoleCentresAndSplits) {
  kvxtest::CaptureOutput quiet;
  {
    SCOPED_TRACE("maximum valence 10: split symbols p x 100 + r");
    // A torus (its handle makes the walk meet itself) with a hole of 10
    // vertices, whose temporary centre has valence 10: 2 x 3 quads removed.
    MeshPtr torus = kvxtest::Torus(12, 8);
    for (int i = 5; i <= 6; ++i)
      for (int j = 2; j <= 4; ++j) {
        // Each quad owns two consecutive triangles, numbered from 1. For i = 5, j = 2 the quad is
        // 42 and its triangles are 85 and 86. The rim of a 2 x 3 block has 2 x (2 + 3) = 10
        // vertices, which gives the hole its valence.
        const int quad = i * 8 + j;
        torus->RemoveTriangle(2 * quad + 1, 0);
        torus->RemoveTriangle(2 * quad + 2, 0);
      }
    torus->Compact();
    AddUV(*torus);
    KVXMathStream stream;
    stream.SetVersion(1696);
    ASSERT_EQ(Compress(*torus, stream), 0);
    int maxValence = 0;
    const std::vector<int> symbols = TableSymbols(stream, maxValence);
    EXPECT_EQ(maxValence, 10);
    bool sawSplit = false, sawCentre = false;
    for (int s : symbols) {
      // With a maximum of 10 the factor is 100, so a symbol such as 307 would unpack to p = 3 and
      // r = 7. The checks keep r below the maximum and p at 1 or more.
      if (s > maxValence) {
        sawSplit = true;
        EXPECT_LT(s % 100, maxValence) << s;
        EXPECT_GE(s / 100, 1) << s;
      }
      if (s == -10) sawCentre = true;
    }
    EXPECT_TRUE(sawSplit);
    EXPECT_TRUE(sawCentre);
  }
  {
    SCOPED_TRACE("maximum valence below 10: split symbols p x 10 + r");
    MeshPtr sphere = kvxtest::Torus(10, 6);
    AddUV(*sphere);
    KVXMathStream stream;
    stream.SetVersion(1696);
    ASSERT_EQ(Compress(*sphere, stream), 0);
    int maxValence = 0;
    bool sawSplit = false;
    // The call is evaluated once, before the first pass of the loop, so maxValence is already
    // filled when the first symbol is compared with it.
    for (int s : TableSymbols(stream, maxValence)) {
      if (s > maxValence) {
        sawSplit = true;
        EXPECT_LT(s % 10, maxValence) << s;
      }
    }
    EXPECT_TRUE(sawSplit);
    // The maximum is 6, a single digit, so the factor is 10 here: a symbol 23 would mean p = 2 and
    // r = 3.
    EXPECT_EQ(maxValence, 6);
  }
}

// Each cube has 12 triangles and 8 vertices, so half of the input is left out while Compress still
// returns 0. A caller with several separate parts gets no error and has to code them one by one.
TEST(KVXPolyMeshMeshCompressor, OnlyThePartHoldingTriangleOneIsCoded) {
  kvxtest::CaptureOutput quiet;
  MeshPtr cubes = kvxtest::TwoDisjointCubes();
  AddUV(*cubes);
  KVXMathStream stream;
  stream.SetVersion(1700);
  ASSERT_EQ(Compress(*cubes, stream), 0);
  KVXMathStream in(stream.GetData(), stream.GetLength());
  in.SetVersion(1700);
  MeshPtr decoded;
  ASSERT_EQ(Decompress(in, decoded), 0);
  EXPECT_EQ(decoded->GetNbTriangles(), 12);
  EXPECT_EQ(decoded->GetNbVertices(), 8);
}

TEST(KVXPolyMeshMeshCompressor, VersionBelowTheCompressedFormsIsRefused) {
  kvxtest::CaptureOutput capture;
  MeshPtr mesh = kvxtest::Tetrahedron();
  AddUV(*mesh);
  KVXMathStream stream;
  stream.SetVersion(1695);
  EXPECT_NE(Compress(*mesh, stream), 0);
  EXPECT_NE(capture.Text().find(" unknown version"), std::string::npos);
  // The refusal comes before the first byte is written, so the caller's stream is still empty.
  EXPECT_EQ(stream.GetLength(), 0u);
}

// Either outcome is accepted here; what matters is that both calls return.
TEST(KVXPolyMeshMeshCompressor, MeshesThatCannotBeWalkedFailWithoutHanging) {
  kvxtest::CaptureOutput quiet;
  // The braced list deduces one pointer type, so the three helpers must keep the same signature.
  for (auto make : {kvxtest::BarSharedByThree, kvxtest::PinchedVertex, kvxtest::DuplicateTriangle}) {
    MeshPtr mesh = make();
    ASSERT_TRUE(mesh);
    AddUV(*mesh);
    KVXMathStream stream;
    stream.SetVersion(1700);
    const int written = Compress(*mesh, stream);
    if (written != 0) continue;
    // What was written reads back into a mesh or fails cleanly.
    KVXMathStream in(stream.GetData(), stream.GetLength());
    in.SetVersion(1700);
    MeshPtr decoded;
    Decompress(in, decoded);
  }
}

// A compressed stream of a mesh with holes, in both geometry forms.
std::vector<unsigned char> SampleStream(int iVersion) {
  kvxtest::CaptureOutput quiet;
  MeshPtr mesh = kvxtest::GridWithHoles(6, 1);
  AddUV(*mesh);
  KVXMathStream stream;
  stream.SetVersion(iVersion);
  // EXPECT is used because the ASSERT macros need a function that returns void. After a failure
  // the caller still gets whatever bytes were written.
  EXPECT_EQ(Compress(*mesh, stream), 0);
  return std::vector<unsigned char>(stream.GetData(), stream.GetData() + stream.GetLength());
}

// The length is separate from the vector, so a test can offer a shorter stream without copying the
// bytes. Only the return code matters; the decoded mesh is dropped.
int ReadBytes(const std::vector<unsigned char>& iBytes, std::size_t iLength, int iVersion) {
  KVXMathStream in(iBytes.data(), iLength);
  in.SetVersion(iVersion);
  MeshPtr decoded;
  return Decompress(in, decoded);
}

TEST(KVXPolyMeshMeshCompressorReader, RefusesEveryTruncation) {
  kvxtest::CaptureOutput quiet;
  for (int version : {1696, 1700}) {
    const std::vector<unsigned char> bytes = SampleStream(version);
    ASSERT_FALSE(bytes.empty());
    // The full stream has to be readable first, otherwise the refusals in the loop would prove
    // nothing about truncation.
    ASSERT_EQ(ReadBytes(bytes, bytes.size(), version), 0);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      SCOPED_TRACE(length);
      EXPECT_NE(ReadBytes(bytes, length, version), 0);
    }
  }
}

TEST(KVXPolyMeshMeshCompressorReader, SurvivesRandomByteFlips) {
  kvxtest::CaptureOutput quiet;
  // The fixed seed repeats the same damage from run to run with a given standard library, so a
  // failing trial can be reproduced.
  std::mt19937 random(32);
  for (int version : {1696, 1700}) {
    const std::vector<unsigned char> bytes = SampleStream(version);
    // Both bounds are inclusive, hence size - 1. This relies on SampleStream giving at least one
    // byte, as an empty vector would wrap the bound around.
    std::uniform_int_distribution<std::size_t> at(0, bytes.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int trial = 0; trial < 400; ++trial) {
      std::vector<unsigned char> damaged = bytes;
      // The number of changed bytes cycles through 1 to 4: trial 0 changes one, trial 3 four,
      // trial 4 one again.
      const int flips = 1 + trial % 4;
      for (int f = 0; f < flips; ++f) damaged[at(random)] = static_cast<unsigned char>(value(random));
      // The result is ignored on purpose: a new value can equal the old one, or alter a coordinate
      // and still leave a readable mesh.
      ReadBytes(damaged, damaged.size(), version);
    }
    // Random bytes of the same length.
    for (int trial = 0; trial < 100; ++trial) {
      std::vector<unsigned char> noise(bytes.size());
      for (unsigned char& b : noise) b = static_cast<unsigned char>(value(random));
      ReadBytes(noise, noise.size(), version);
    }
  }
}

// Hand-made headers: reserved, table size, maximum valence, then pairs.
std::vector<unsigned char> Header(std::initializer_list<std::int32_t> iLongs, std::size_t iPadding) {
  KVXMathStream s;
  for (std::int32_t v : iLongs) s.WriteLong(v);
  // Zero bytes follow the longs, so a reader that accepts the table has data to go on with and
  // does not meet the end at once.
  for (std::size_t i = 0; i < iPadding; ++i) s.WriteUChar(0);
  return std::vector<unsigned char>(s.GetData(), s.GetData() + s.GetLength());
}

TEST(KVXPolyMeshMeshCompressorReader, RefusesCorruptTables) {
  kvxtest::CaptureOutput quiet;
  // A row such as 0, 1, 6, 3, 65 reads as reserved 0, one pair, maximum valence 6, then symbol 3
  // with a code of 65 bits. INT32_MIN has its own row because its negation does not fit in 32
  // bits, so a check made on the negated symbol could miss it.
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"huge table size", Header({0, 0x7FFFFFFF, 6}, 64)},
      {"negative table size", Header({0, -3, 6}, 64)},
      {"huge maximum valence", Header({0, 1, 0x7FFFFFFF, 3, 1}, 64)},
      {"maximum valence below 3", Header({0, 1, 2, 3, 1}, 64)},
      {"code of 65 bits", Header({0, 1, 6, 3, 65}, 64)},
      {"code of 0 bits", Header({0, 1, 6, 3, 0}, 64)},
      {"symbol INT_MIN", Header({0, 1, 6, INT32_MIN, 1}, 64)},
      {"temporary valence above the maximum", Header({0, 1, 6, -7, 1}, 64)},
      {"symbol 0", Header({0, 1, 6, 0, 1}, 64)},
      // Codes 0 and 0 again: not prefix-free.
      {"repeated code", Header({0, 2, 6, 3, 1, 4, 1}, 64)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(ReadBytes(c.bytes, c.bytes.size(), 1700), 0);
  }
}

}  // namespace
