// Tests of the shared fixture library (tests/support): the generators make
// what they promise, the readers load the data files, the checker finds
// faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KVXTestDiagnostics.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshIO.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"
#include "KVXTestScratchDir.h"

namespace {

using kvxtest::MeshPtr;

// One row of the generator table. It stores a factory rather than a mesh, so each test builds its
// own copy when it runs. The topology counts are compared exactly; euler is vertices minus bars
// plus triangles, so Cube gives 8 - 18 + 12 = 2.
struct GeneratorCase {
  const char* name;
  std::function<MeshPtr()> make;
  int vertices, triangles;
  int euler;
  // Components are joined through bars, not through single vertices: PinchedVertex is two
  // tetrahedra meeting at one vertex and is listed with 2.
  int components;
  // Bars with one triangle, and the closed loops they form. GridWithHoles(8, 3) has 4 * 8 = 32
  // outer bars and 3 holes of 4 bars each, so 44 bars in 1 + 3 = 4 loops.
  int boundaryBars, boundaryComponents;
  // Bars with more than two triangles, and vertices whose triangles do not form a single fan. In
  // DuplicateTriangle the repeated triangle puts a third triangle on 3 bars, which also spoils the
  // 3 vertices at their ends.
  int nonManifoldBars, nonManifoldVertices;
  // The sign selects the check: a positive value is compared, a negative one asks only for a
  // volume above 0, and 0 checks nothing.
  double volume;  // closed meshes: the enclosed volume (checked to 1e-9 relative, or a range below)
};

void PrintTo(const GeneratorCase& c, std::ostream* os) { *os << c.name; }

constexpr double kNoVolume = 0.0;

const double kSphere3Volume = 4.0 / 3.0 * std::numbers::pi;

const GeneratorCase kGenerators[] = {
    {"Tetrahedron", [] { return kvxtest::Tetrahedron(); }, 4, 4, 2, 1, 0, 0, 0, 0, 1.0 / 6.0},
    {"Cube", [] { return kvxtest::Cube(); }, 8, 12, 2, 1, 0, 0, 0, 0, 1.0},
    {"CubeOffCentre", [] { return kvxtest::Cube({-1, -2, -3}, {1, 2, 3}); }, 8, 12, 2, 1, 0, 0, 0, 0, 48.0},
    {"Box234", [] { return kvxtest::Box(2, 3, 4); }, 54, 104, 2, 1, 0, 0, 0, 0, 1.0},
    {"Box111IsCube", [] { return kvxtest::Box(1, 1, 1, {0, 0, 0}, {2, 1, 1}); }, 8, 12, 2, 1, 0, 0, 0, 0, 2.0},
    {"Icosphere0", [] { return kvxtest::Icosphere(0); }, 12, 20, 2, 1, 0, 0, 0, 0, -1},
    {"Icosphere3", [] { return kvxtest::Icosphere(3, 2.0, {5, 5, 5}); }, 642, 1280, 2, 1, 0, 0, 0, 0, -1},
    {"Grid4", [] { return kvxtest::Grid(4); }, 25, 32, 1, 1, 16, 1, 0, 0, kNoVolume},
    {"Torus", [] { return kvxtest::Torus(8, 5); }, 40, 80, 0, 1, 0, 0, 0, 0, -1},
    {"OpenCone", [] { return kvxtest::OpenCone(12); }, 13, 12, 1, 1, 12, 1, 0, 0, kNoVolume},
    {"TwoDisjointCubes", [] { return kvxtest::TwoDisjointCubes(); }, 16, 24, 4, 2, 0, 0, 0, 0, 2.0},
    {"PinchedVertex", [] { return kvxtest::PinchedVertex(); }, 7, 8, 3, 2, 0, 0, 0, 1, 2.0 / 6.0},
    {"DuplicateTriangle", [] { return kvxtest::DuplicateTriangle(); }, 4, 5, 3, 1, 0, 0, 3, 3, kNoVolume},
    {"ZeroAreaSliver", [] { return kvxtest::ZeroAreaSliver(); }, 5, 4, 1, 1, 4, 1, 0, 0, kNoVolume},
    {"BarSharedByThree", [] { return kvxtest::BarSharedByThree(); }, 5, 3, 1, 1, 6, 1, 1, 2, kNoVolume},
    {"SphereWithHoles", [] { return kvxtest::SphereWithHoles(2, 5); }, 162, 315, -3, 1, 15, 5, 0, 0, kNoVolume},
    {"GridWithHoles", [] { return kvxtest::GridWithHoles(8, 3); }, 81, 122, -2, 1, 44, 4, 0, 0, kNoVolume},
    {"Strip", [] { return kvxtest::Strip(10); }, 12, 10, 1, 1, 12, 1, 0, 0, kNoVolume},
};

class Generators : public testing::TestWithParam<GeneratorCase> {};

TEST_P(Generators, MakeConsistentMeshesWithTheExpectedTopology) {
  const GeneratorCase& c = GetParam();
  MeshPtr m = c.make();
  ASSERT_TRUE(m);
  // CheckMesh returns the text of the fault it found, or an empty string, so comparing with ""
  // prints the fault on failure.
  EXPECT_EQ(kvxtest::CheckMesh(*m), "");
  EXPECT_EQ(m->GetNbVertices(), c.vertices);
  EXPECT_EQ(m->GetNbTriangles(), c.triangles);
  EXPECT_EQ(m->GetMaxVertexIndex(), c.vertices) << "dense indices";
  EXPECT_EQ(m->GetMaxTriangleIndex(), c.triangles);
  const kvxtest::MeshStats s = kvxtest::ComputeStats(*m);
  EXPECT_EQ(s.nbReferencedVertices, c.vertices) << "every vertex is used";
  EXPECT_EQ(s.EulerCharacteristic(), c.euler);
  EXPECT_EQ(s.nbComponents, c.components);
  EXPECT_EQ(s.nbBoundaryBars, c.boundaryBars);
  EXPECT_EQ(s.nbBoundaryComponents, c.boundaryComponents);
  EXPECT_EQ(s.nbNonManifoldBars, c.nonManifoldBars);
  EXPECT_EQ(s.nbNonManifoldVertices, c.nonManifoldVertices);
  EXPECT_EQ(s.nbMisorientedBars, 0) << "consistently oriented";
  const double volume = kvxtest::SignedVolume(*m);
  if (c.volume > 0) {
    EXPECT_NEAR(volume, c.volume, 1e-9 * c.volume) << "closed and oriented outward";
  } else if (c.volume < 0) {
    // Curved shapes: outward (positive) and below the smooth shape's volume.
    EXPECT_GT(volume, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Generators, testing::ValuesIn(kGenerators),
                         [](const testing::TestParamInfo<GeneratorCase>& i) { return std::string(i.param.name); });

// Vertices lie on the smooth surface and flat triangles span between them, so the volume must stay
// below the smooth one and approach it as the mesh gets finer. The 20-faced Icosphere0 fills about
// 0.605 of its ball, just above the 0.6 asked; the finer meshes must pass 0.98. The torus volume
// is 2 * pi^2 * R * r^2 with R = 1 and r = 0.3.
TEST(Generators, CurvedShapesApproachTheirSmoothVolume) {
  struct Case {
    const char* name;
    MeshPtr mesh;
    double smooth, ratioAbove;
  } cases[] = {
      {"Icosphere0", kvxtest::Icosphere(0), kSphere3Volume, 0.6},
      {"Icosphere3", kvxtest::Icosphere(3, 2.0, {5, 5, 5}), 8.0 * kSphere3Volume, 0.98},
      {"Torus", kvxtest::Torus(48, 32), 2.0 * std::numbers::pi * std::numbers::pi * 1.0 * 0.09, 0.98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double v = kvxtest::SignedVolume(*c.mesh);
    EXPECT_LT(v, c.smooth) << "inscribed";
    EXPECT_GT(v, c.ratioAbove * c.smooth);
  }
  MeshPtr sphere = kvxtest::Icosphere(2, 3.0, {1, 2, 3});
  for (int v = 1; v <= sphere->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    sphere->GetVertexPosition(v, p);
    EXPECT_NEAR(p.DistanceTo({1, 2, 3}), 3.0, 1e-12) << v;
  }
}

TEST(Generators, OpenShapesFaceTheirDocumentedSide) {
  // The cross product of two sides points to the side from which the corners run anticlockwise. It
  // is not normalised: its length is twice the triangle's area, and 0 for a degenerate triangle.
  auto normal = [](const KVXIPolyMesh& m, int t) {
    KVXMathPoint p[3];
    m.GetTrianglePositions(t, p);
    return (p[1] - p[0]).Cross(p[2] - p[0]);
  };
  MeshPtr flat[] = {kvxtest::Grid(5, 2.0), kvxtest::GridWithHoles(8, 2), kvxtest::Strip(7)};
  for (const MeshPtr& grid : flat)
    for (int t = 1; t <= grid->GetMaxTriangleIndex(); ++t) EXPECT_GT(normal(*grid, t).GetZ(), 0.0) << t;
  MeshPtr cone = kvxtest::OpenCone(9, 2.0, 3.0);
  for (int t = 1; t <= cone->GetMaxTriangleIndex(); ++t) {
    KVXMathPoint p[3];
    cone->GetTrianglePositions(t, p);
    // Adding x and y of two corners gives a direction away from the z axis, even if one of them is
    // an apex on that axis, which adds nothing. The z part is dropped, as only the sideways facing
    // decides between outward and inward.
    const KVXMathVector radial(p[0].GetX() + p[1].GetX(), p[0].GetY() + p[1].GetY(), 0.0);
    EXPECT_GT(normal(*cone, t).Dot(radial), 0.0) << "outward, triangle " << t;
  }
  MeshPtr sliver = kvxtest::ZeroAreaSliver();
  EXPECT_EQ(normal(*sliver, 2).Norm(), 0.0);
  EXPECT_DOUBLE_EQ(kvxtest::SurfaceArea(*sliver), 2.0);
}

// Each level splits a triangle into 4, hence 20 * 4^level faces: 20480 at level 5 and 81920 at
// level 6. A closed triangle mesh has 3 * faces / 2 bars, and with an Euler characteristic of 2
// this gives faces / 2 + 2 vertices, so 10242 and 40962.
TEST(Generators, LargeSpheresHaveTheDocumentedCounts) {
  for (int level : {5, 6}) {
    SCOPED_TRACE(level);
    MeshPtr m = kvxtest::Icosphere(level);
    ASSERT_TRUE(m);
    const int faces = 20 << (2 * level);
    EXPECT_EQ(m->GetNbTriangles(), faces);
    EXPECT_EQ(m->GetNbVertices(), faces / 2 + 2);
    if (level == 6) {
      EXPECT_EQ(kvxtest::CheckMesh(*m), "");
    }
    const kvxtest::MeshStats s = kvxtest::ComputeStats(*m);
    EXPECT_TRUE(s.IsClosed());
    EXPECT_EQ(s.EulerCharacteristic(), 2);
    EXPECT_EQ(s.nbMisorientedBars, 0);
  }
}

// Consecutive triangles share one bar, so a strip of n has n - 1 inner bars and 3n - 2(n - 1) = n
// + 2 boundary bars, together 2n + 1. With n = 30000 that is 29999 + 30002 = 60001. A single
// component means that no link of the chain is broken.
TEST(Generators, LongStripIsOneChainOfNeighbours) {
  constexpr int n = 30000;
  MeshPtr m = kvxtest::Strip(n);
  ASSERT_TRUE(m);
  EXPECT_EQ(kvxtest::CheckMesh(*m), "");
  const kvxtest::MeshStats s = kvxtest::ComputeStats(*m);
  EXPECT_EQ(s.nbComponents, 1);
  EXPECT_EQ(s.nbBars, 2 * n + 1);
  EXPECT_EQ(s.nbBoundaryBars, n + 2);
  int neighbours[3];
  for (int t : {1, n / 2, n}) {
    m->GetTriangleNeighbors(t, neighbours);
    int count = 0;
    // A neighbour of 0 stands for an open side, so the non-zero entries count the neighbours: one
    // at either end of the strip, two in between.
    for (int k : neighbours) count += k != 0;
    EXPECT_EQ(count, (t == 1 || t == n) ? 1 : 2) << t;
  }
}

// Index i of the source becomes 2 * i - 1 in the result, for vertices and triangles alike: 1, 2, 3
// turn into 1, 3, 5 and the even indices stay free. A loop that runs to GetNbVertices instead of
// GetMaxVertexIndex misses vertices on such a mesh.
TEST(Generators, WithIndexGapsKeepsTheShapeAndLeavesEveryOtherIndexEmpty) {
  MeshPtr source = kvxtest::TwoDisjointCubes();
  // Triangle 3 moves to 2 * 3 - 1 = 5, where the tag is looked up below.
  source->SetTriangleTag(3, 7);
  MeshPtr m = kvxtest::WithIndexGaps(*source);
  ASSERT_TRUE(m);
  EXPECT_EQ(kvxtest::CheckMesh(*m), "");
  EXPECT_EQ(m->GetNbVertices(), 16);
  EXPECT_EQ(m->GetNbTriangles(), 24);
  EXPECT_GE(m->GetMaxVertexIndex(), 31);
  EXPECT_GE(m->GetMaxTriangleIndex(), 47);
  for (int i = 1; i <= 16; ++i) {
    EXPECT_TRUE(m->IsVertex(2 * i - 1));
    // For i = 16 this asks for index 32, which may lie beyond the largest index and must still be
    // answered with false.
    EXPECT_FALSE(m->IsVertex(2 * i));
    KVXMathPoint p, q;
    source->GetVertexPosition(i, p);
    m->GetVertexPosition(2 * i - 1, q);
    EXPECT_EQ(p, q);
  }
  for (int t = 1; t <= 24; ++t) {
    EXPECT_TRUE(m->IsTriangle(2 * t - 1));
    EXPECT_FALSE(m->IsTriangle(2 * t));
    int a[3], b[3];
    source->GetTriangle(t, a);
    m->GetTriangle(2 * t - 1, b);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(b[k], 2 * a[k] - 1);
  }
  EXPECT_EQ(m->GetTriangleTag(5), 7) << "tags follow their triangles";
  EXPECT_NEAR(kvxtest::SignedVolume(*m), 2.0, 1e-12);
}

TEST(Generators, ArgumentsOutOfRangeGiveNull) {
  const std::function<MeshPtr()> cases[] = {
      [] { return kvxtest::Box(0, 1, 1); },
      [] { return kvxtest::Icosphere(-1); },
      [] { return kvxtest::Grid(0); },
      [] { return kvxtest::Torus(2, 5); },
      [] { return kvxtest::Torus(5, 2); },
      [] { return kvxtest::OpenCone(2); },
      [] { return kvxtest::Strip(0); },
      [] { return kvxtest::SphereWithHoles(0, 5); },  // 12 vertices hold 4 disjoint triangles at most
      [] { return kvxtest::GridWithHoles(4, 2); },    // room for one interior hole only
      [] { return kvxtest::MakeMesh(std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}, std::vector<int>{1, 2, 4}); },
      [] { return kvxtest::MakeMesh(std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}, std::vector<int>{1, 2, 2}); },
  };
  int i = 0;
  for (const auto& make : cases) EXPECT_FALSE(make()) << "case " << i++;
  // Smaller requests on the same base shapes succeed, which shows that the number of holes causes
  // the two refusals above, not the base shape.
  EXPECT_TRUE(kvxtest::SphereWithHoles(0, 3));
  EXPECT_TRUE(kvxtest::GridWithHoles(4, 1));
}

// Data files and the counts of tests/data/README.md.
struct DataCase {
  const char* file;
  int vertices, triangles;
  bool closed;
  int boundaryComponents, components;
};

void PrintTo(const DataCase& c, std::ostream* os) { *os << c.file; }

class DataFiles : public testing::TestWithParam<DataCase> {};

TEST_P(DataFiles, LoadWithTheirDocumentedCounts) {
  const DataCase& c = GetParam();
  kvxtest::ReadReport report;
  MeshPtr m = kvxtest::ReadDataMesh(c.file, &report);
  ASSERT_TRUE(m) << report.error;
  EXPECT_EQ(report.error, "");
  EXPECT_EQ(m->GetNbVertices(), c.vertices);
  EXPECT_EQ(m->GetNbTriangles(), c.triangles);
  EXPECT_EQ(kvxtest::CheckMesh(*m), "");
  const kvxtest::MeshStats s = kvxtest::ComputeStats(*m);
  EXPECT_EQ(s.IsClosed(), c.closed);
  EXPECT_EQ(s.nbBoundaryComponents, c.boundaryComponents);
  EXPECT_EQ(s.nbComponents, c.components);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DataFiles,
                         testing::Values(DataCase{"npm_bunny.off", 1839, 3674, true, 0, 1},
                                         DataCase{"fandisk_large.off", 15843, 31682, true, 0, 1},
                                         DataCase{"holes.off", 4291, 8288, false, 7, 1},
                                         DataCase{"mech-holes-shark.off", 5246, 10192, false, 4, 1},
                                         DataCase{"three_peaks.off", 1907, 3671, false, 1, 1},
                                         DataCase{"elephant-with-holes.off", 2798, 4463, false, 106, 1}),
                         [](const testing::TestParamInfo<DataCase>& i) {
                           // Test names may hold only letters, digits and underscores, so
                           // npm_bunny.off becomes npm_bunny_off. The cast matters because isalnum
                           // is undefined for negative char values.
                           std::string name = i.param.file;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(DataFiles, ClosedScansAreOrientedOutward) {
  for (const char* file : {"npm_bunny.off", "fandisk_large.off"}) {
    MeshPtr m = kvxtest::ReadDataMesh(file);
    ASSERT_TRUE(m) << file;
    EXPECT_GT(kvxtest::SignedVolume(*m), 0.0) << file;
  }
}

// Merging by position takes away 2798 - 2733 = 65 vertices, as many as there are non-manifold
// vertices afterwards, which fits pairs of coincident vertices becoming one vertex with two fans.
// No triangle is lost, and the boundary loops stay at 106, so loops that touch at a vertex still
// count separately.
TEST(DataFiles, ElephantMergedByPositionHasItsNonManifoldVertices) {
  kvxtest::ReadOptions options;
  options.mergeCoincidentVertices = true;
  MeshPtr m = kvxtest::ReadDataMesh("elephant-with-holes.off", nullptr, options);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNbVertices(), 2733);
  EXPECT_EQ(m->GetNbTriangles(), 4463);
  EXPECT_EQ(kvxtest::CheckMesh(*m), "");
  const kvxtest::MeshStats s = kvxtest::ComputeStats(*m);
  EXPECT_EQ(s.nbNonManifoldVertices, 65);
  EXPECT_EQ(s.nbBoundaryComponents, 106);
}

// An STL file stores three corners per triangle without sharing, so 1368 faces give 4104 file
// vertices, and merging equal positions leaves 722. Triangles that no longer have three distinct
// corners are dropped by default: 1368 - 56 = 1312.
TEST(DataFiles, SpiderSoupMergesCoincidentCorners) {
  kvxtest::ReadReport report;
  MeshPtr m = kvxtest::ReadDataMesh("assimp_spider.stl", &report);
  ASSERT_TRUE(m) << report.error;
  EXPECT_EQ(report.nbFileFaces, 1368);
  EXPECT_EQ(report.nbFileVertices, 3 * 1368);
  EXPECT_EQ(m->GetNbVertices(), 722);
  EXPECT_EQ(report.nbSkippedTriangles, 56) << "triangles whose corners merged";
  EXPECT_EQ(m->GetNbTriangles(), 1368 - 56);
  EXPECT_EQ(kvxtest::CheckMesh(*m), "");
  EXPECT_EQ(kvxtest::ComputeStats(*m).nbComponents, 18);

  // With this option the 56 collapsed triangles stay, and each repeated corner gets a vertex of
  // its own so that a triangle still has three different indices. 28 of them are single points
  // with 2 repeats each and the other 28 have 1 repeat: 56 + 28 = 84.
  kvxtest::ReadOptions keep;
  keep.keepCollapsedTriangles = true;
  // The same report is passed again. Expecting 0 skipped triangles after the 56 of the first read
  // means that a read must not add to old counts.
  MeshPtr all = kvxtest::ReadDataMesh("assimp_spider.stl", &report, keep);
  ASSERT_TRUE(all) << report.error;
  EXPECT_EQ(all->GetNbTriangles(), 1368);
  EXPECT_EQ(report.nbSkippedTriangles, 0);
  EXPECT_EQ(all->GetNbVertices(), 722 + 84) << "one vertex per repeated corner (28 triangles are single points)";
  EXPECT_EQ(kvxtest::CheckMesh(*all), "");
}

TEST(DataFiles, PathsPointIntoTheTestTree) {
  const std::string path = kvxtest::DataPath("npm_bunny.off");
  EXPECT_EQ(path.substr(path.size() - std::strlen("/data/npm_bunny.off")), "/data/npm_bunny.off");
  kvxtest::ReadReport report;
  EXPECT_FALSE(kvxtest::ReadDataMesh("no_such_file.off", &report));
  EXPECT_NE(report.error, "");
  EXPECT_FALSE(kvxtest::ReadMesh(kvxtest::DataPath("README.md"), &report)) << "unknown extension";
}

// Readers on small texts.
struct ParseCase {
  const char* what;
  MeshPtr (*parse)(std::string_view, kvxtest::ReadReport*, const kvxtest::ReadOptions&);
  // Held as a std::string because binary STL contains zero bytes, at which a C string would end.
  std::string text;
  int vertices, triangles;  // -1: the text is refused
  // Triangles and faces dropped without refusing the text, for example one for the OFF face "3 0 1
  // 1". Rows that leave it out expect none.
  int skipped = 0;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.what; }

// Builds a binary STL image: 80 header bytes, a 4-byte count, then 50 bytes per triangle (12 for
// the normal, 36 for the corners, 2 for attributes), so two triangles take 84 + 100 = 184 bytes.
// iCountDelta changes only the stored count, which makes count and length disagree.
std::string BinarySTL(const std::vector<std::array<float, 9>>& iTriangles, const char* iHeader, int iCountDelta = 0) {
  std::string bytes(80, '\0');
  std::memcpy(bytes.data(), iHeader, std::min<std::size_t>(80, std::strlen(iHeader)));
  const std::uint32_t count = static_cast<std::uint32_t>(static_cast<int>(iTriangles.size()) + iCountDelta);
  bytes.append(reinterpret_cast<const char*>(&count), 4);
  for (const auto& t : iTriangles) {
    const float normal[3] = {0, 0, 0};
    bytes.append(reinterpret_cast<const char*>(normal), 12);
    bytes.append(reinterpret_cast<const char*>(t.data()), 36);
    bytes.append(2, '\0');
  }
  return bytes;
}

// Two halves of a unit square: 6 corners at 4 positions. The -0.0f must merge with the 0 of the
// first triangle although their bits differ, otherwise 5 vertices remain. This stands above
// kParseCases because that table reads it during initialisation.
const std::vector<std::array<float, 9>> kTwoSTLTriangles = {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0, -0.0f, 1, 0}};

// Faces with more than three corners are cut into corners - 2 triangles, so the OBJ pentagon gives
// 3. Negative OBJ indices count back from the latest vertex: with 4 vertices read, "f -4 -2 -1"
// means 1, 3, 4. Binary STL must be recognised by more than its first word, since one header here
// starts with "solid", the keyword of the ASCII form.
const ParseCase kParseCases[] = {
    {"off plain", kvxtest::ParseOFF, "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 3, 1},
    {"off comments counts on keyword line", kvxtest::ParseOFF,
     "# made by hand\nOFF 4 1 0 # counts\n\n0 0 0\n1 0 0 # a vertex\n1 1 0\n0 1 0\n4 0 1 2 3 255 0 0\n", 4, 2},
    {"off colour prefix and extra vertex fields", kvxtest::ParseOFF,
     "COFF\n3 1 0\n0 0 0 1 1 1 1\n1 0 0 1 1 1 1\n0 1 0 1 1 1 1\n3 2 1 0\n", 3, 1},
    {"off repeated index is skipped", kvxtest::ParseOFF, "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 1 1\n", 3, 1, 1},
    {"off exponent and plus signs", kvxtest::ParseOFF, "OFF\n3 1 0\n1e-3 +2 -0\n1E2 0 0\n0 1 0\n3 0 1 2\n", 3, 1},
    {"off empty", kvxtest::ParseOFF, "", -1, -1},
    {"off keyword only", kvxtest::ParseOFF, "OFF\n", -1, -1},
    {"off wrong keyword", kvxtest::ParseOFF, "PLY\n3 1 0\n", -1, -1},
    {"off binary", kvxtest::ParseOFF, "OFF BINARY\n", -1, -1},
    {"off negative count", kvxtest::ParseOFF, "OFF\n-3 1 0\n", -1, -1},
    {"off huge counts", kvxtest::ParseOFF, "OFF\n2000000000 2000000000 0\n0 0 0\n", -1, -1},
    {"off count beyond int", kvxtest::ParseOFF, "OFF\n99999999999 1 0\n", -1, -1},
    {"off truncated vertices", kvxtest::ParseOFF, "OFF\n3 1 0\n0 0 0\n1 0 0\n", -1, -1},
    {"off truncated faces", kvxtest::ParseOFF, "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", -1, -1},
    {"off index out of range", kvxtest::ParseOFF, "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", -1, -1},
    {"off negative index", kvxtest::ParseOFF, "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 -1 2\n", -1, -1},
    {"off face longer than its line", kvxtest::ParseOFF, "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n4 0 1 2\n", -1, -1},
    {"off nan coordinate", kvxtest::ParseOFF, "OFF\n3 1 0\nnan 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", -1, -1},
    {"off infinite coordinate", kvxtest::ParseOFF, "OFF\n3 1 0\ninf 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", -1, -1},
    {"off word as coordinate", kvxtest::ParseOFF, "OFF\n3 1 0\nx 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", -1, -1},
    {"off two coordinates", kvxtest::ParseOFF, "OFF\n3 1 0\n0 0\n1 0 0\n0 1 0\n3 0 1 2\n", -1, -1},
    {"obj with texture and normal indices", kvxtest::ParseOBJ,
     "# cube corner\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvn 0 0 1\nv 0 1 0\ng part\ns off\nf 1/1/1 2//1 3/1\n"
     "f -4 -2 -1\n",
     4, 2},
    {"obj pentagon fan", kvxtest::ParseOBJ, "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 3 0\nv -1 1 0\nf 1 2 3 4 5\n", 5, 3},
    {"obj line and point elements ignored", kvxtest::ParseOBJ, "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\np 3\nf 1 2 3\n", 3, 1},
    {"obj two-corner face skipped", kvxtest::ParseOBJ, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\nf 1 2 3\n", 3, 1, 1},
    {"obj face before its vertices", kvxtest::ParseOBJ, "f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0\n", -1, -1},
    {"obj index zero", kvxtest::ParseOBJ, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", -1, -1},
    {"obj relative index too far back", kvxtest::ParseOBJ, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -4 1 2\n", -1, -1},
    {"obj short vertex", kvxtest::ParseOBJ, "v 0 0\n", -1, -1},
    {"obj word as index", kvxtest::ParseOBJ, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 a\n", -1, -1},
    {"stl ascii", kvxtest::ParseSTL,
     "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
     "facet normal 0 0 1\nouter loop\nvertex 1 0 0\nvertex 1 1 0\nvertex -0 1 0\nendloop\nendfacet\nendsolid t\n",
     4, 2},
    {"stl ascii collapsed facet", kvxtest::ParseSTL,
     "solid\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 0 0\nendloop\nendfacet\nendsolid\n", 2, 0,
     1},
    {"stl binary", kvxtest::ParseSTL, BinarySTL(kTwoSTLTriangles, "binary"), 4, 2},
    {"stl binary whose header says solid", kvxtest::ParseSTL, BinarySTL(kTwoSTLTriangles, "solid lies"), 4, 2},
    {"stl binary empty", kvxtest::ParseSTL, BinarySTL({}, "nothing"), 0, 0},
    {"stl binary count too large", kvxtest::ParseSTL, BinarySTL(kTwoSTLTriangles, "binary", 1), -1, -1},
    {"stl binary count too small", kvxtest::ParseSTL, BinarySTL(kTwoSTLTriangles, "binary", -1), -1, -1},
    {"stl binary nan", kvxtest::ParseSTL,
     BinarySTL({{0, 0, 0, 1, 0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0}}, "binary"), -1, -1},
    {"stl short file", kvxtest::ParseSTL, std::string(40, '\0'), -1, -1},
    {"stl ascii ends inside a facet", kvxtest::ParseSTL,
     "solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n", -1, -1},
    {"stl ascii facet of two vertices", kvxtest::ParseSTL,
     "solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\nendsolid\n", -1, -1},
    {"stl ascii bad number", kvxtest::ParseSTL,
     "solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 zero\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n", -1,
     -1},
};

class Readers : public testing::TestWithParam<ParseCase> {};

TEST_P(Readers, ReadValidTextsAndRefuseMalformedOnes) {
  const ParseCase& c = GetParam();
  kvxtest::ReadReport report;
  MeshPtr m = c.parse(c.text, &report, {});
  // A refusal must give both a null mesh and a reason; no partly read mesh may come back.
  if (c.vertices < 0) {
    EXPECT_FALSE(m);
    EXPECT_NE(report.error, "") << "a refusal says why";
    return;
  }
  ASSERT_TRUE(m) << report.error;
  EXPECT_EQ(report.error, "");
  EXPECT_EQ(m->GetNbVertices(), c.vertices);
  EXPECT_EQ(m->GetNbTriangles(), c.triangles);
  EXPECT_EQ(report.nbSkippedTriangles + report.nbSkippedFaces, c.skipped);
  EXPECT_EQ(kvxtest::CheckMesh(*m), "");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Readers, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& i) {
                           std::string name = i.param.what;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The file's 0-based corners 4 3 2 1 0 become vertices 5 4 3 2 1, and each triangle of the fan
// starts at the first corner: 5 4 3, then 5 3 2, then 5 2 1. This keeps the winding of the face.
TEST(Readers, FanTriangulationAndVertexOrderFollowTheFile) {
  MeshPtr m = kvxtest::ParseOFF("OFF\n5 1 0\n0 0 0\n2 0 0\n3 1 0\n1 3 0\n-1 1 0\n5 4 3 2 1 0\n");
  ASSERT_TRUE(m);
  const int expected[3][3] = {{5, 4, 3}, {5, 3, 2}, {5, 2, 1}};
  for (int t = 1; t <= 3; ++t) {
    int v[3];
    m->GetTriangle(t, v);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(v[k], expected[t - 1][k]) << "triangle " << t;
  }
  KVXMathPoint p;
  m->GetVertexPosition(3, p);
  EXPECT_EQ(p, KVXMathPoint(3, 1, 0));
}

TEST(Readers, OffRoundTripIsExact) {
  // A radius of 1/3 gives coordinates without a short decimal form, so the exact comparison below
  // needs enough digits to be written. The gaps force a renumbering: an OFF file has no empty
  // indices, so source vertex 2 * v - 1 comes back as v.
  MeshPtr source = kvxtest::WithIndexGaps(*kvxtest::Icosphere(2, 1.0 / 3.0));
  const kvxtest::ScratchDir dir("kvx_fixture");
  ASSERT_TRUE(dir.Ok());
  const std::string path = dir.File("roundtrip.off");
  ASSERT_TRUE(kvxtest::WriteOFF(*source, path));
  MeshPtr copy = kvxtest::ReadOFF(path);
  ASSERT_TRUE(copy);
  std::remove(path.c_str());
  ASSERT_EQ(copy->GetNbTriangles(), source->GetNbTriangles());
  ASSERT_EQ(copy->GetNbVertices(), source->GetNbVertices());
  for (int v = 1; v <= copy->GetMaxVertexIndex(); ++v) {
    KVXMathPoint a, b;
    source->GetVertexPosition(2 * v - 1, a);
    copy->GetVertexPosition(v, b);
    ASSERT_EQ(a, b) << v;
  }
  for (int t = 1; t <= copy->GetMaxTriangleIndex(); ++t) {
    int a[3], b[3];
    source->GetTriangle(2 * t - 1, a);
    copy->GetTriangle(t, b);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(2 * b[k] - 1, a[k]) << t;
  }
}

TEST(Readers, RandomBytesNeverCrashAReader) {
  // Mangled versions of valid files: whatever comes out must be a valid mesh.
  const std::string seeds[] = {
      "OFF\n4 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n",
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 -1\n",
      "solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid\n",
      BinarySTL(kTwoSTLTriangles, "binary"),
  };
  // A fixed seed and plain modulo on mt19937 give the same edits on each run, so a failure can be
  // reproduced; the standard's distributions may differ between libraries.
  std::mt19937 random(12345);
  const char alphabet[] = "0123456789 -.e\n/#OFvfsolidnax";
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = seeds[round % 4];
    const int edits = 1 + static_cast<int>(random() % 4);
    // The empty check is needed because erasing can use up the text, and random() % text.size()
    // would then divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
        case 1: text.erase(at, 1 + random() % 8); break;
        default: text.insert(at, 1, static_cast<char>(random() % 256)); break;
      }
    }
    // Each text goes to all three parsers, so each of them also meets formats that are not its
    // own. A null result is a valid answer here.
    for (auto parse : {kvxtest::ParseOFF, kvxtest::ParseOBJ, kvxtest::ParseSTL}) {
      MeshPtr m = parse(text, nullptr, {});
      if (!m) continue;
      ++accepted;
      ASSERT_EQ(kvxtest::CheckMesh(*m), "") << text;
    }
  }
  // Without one accepted text the mesh check in the loop would not have run at all.
  EXPECT_GT(accepted, 0);
}

// The checker must notice a mesh that answers wrongly. This mesh forwards to a
// real one and falsifies one kind of answer.
class LyingMesh : public kvxtest::ForwardingMesh {
 public:
  // An object tells one lie, and with kNone the calls pass through unchanged. Several lies touch a
  // single element, such as facet 2, triangle 3 or vertex 4, so the checker has to visit each
  // element to notice them.
  enum Lie { kNone, kCount, kNeighbour, kVertexFan, kBoundaryBar, kBarTriangles, kIterator, kManifoldVertex, kDangling };
  LyingMesh(MeshPtr iMesh, Lie iLie) : ForwardingMesh(std::move(iMesh)), _lie(iLie) {}

  int GetNbVertices() const override { return Inner().GetNbVertices() + (_lie == kCount); }
  KVXResult GetFacetVertices(int f, KVXRawCollint& o) const override {
    const KVXResult r = Inner().GetFacetVertices(f, o);
    if (_lie == kDangling && f == 2 && o.Size() == 3) o[1] = Inner().GetMaxVertexIndex() + 5;
    return r;
  }
  KVXIPolySurfaceVertexIterator* GetVertexIterator() const override {
    return _lie == kIterator ? nullptr : Inner().GetVertexIterator();
  }
  using KVXIPolyMesh::GetTriangle;
  KVXResult GetTriangleNeighbors(int t, int o[3]) const override {
    const KVXResult r = Inner().GetTriangleNeighbors(t, o);
    // 0 claims an open side, which is wrong anywhere on a closed mesh such as the Cube used below.
    if (_lie == kNeighbour && t == 3) o[1] = 0;
    return r;
  }
  // Goes through the overridden GetTriangleNeighbors, so both methods tell the same lie and do not
  // contradict each other.
  KVXResult GetTriangleAndNeighbors(int t, int v[3], int n[3]) const override {
    GetTriangle(t, v);
    return GetTriangleNeighbors(t, n);
  }
  KVXResult GetBarTriangles(int a, int b, int& t1, int& t2) const override {
    const KVXResult r = Inner().GetBarTriangles(a, b, t1, t2);
    // Both triangles are right but swapped, so the checker has to compare their order and not just
    // the pair. Bars with a single triangle are left alone.
    if (_lie == kBarTriangles && t1 && t2) std::swap(t1, t2);
    return r;
  }
  KVXResult GetTrianglesAroundVertex(int v, KVXRawCollint& o) const override {
    const KVXResult r = Inner().GetTrianglesAroundVertex(v, o);
    if (_lie == kVertexFan && v == 4 && o.Size() > 0) o.RemovePosition(o.Size());
    return r;
  }
  bool IsBoundaryBar(int a, int b) const override {
    // Claims any bar with at most two triangles, so inner bars are wrongly reported while true
    // boundary bars stay right.
    return _lie == kBoundaryBar ? Inner().GetNbTrianglesAroundBar(a, b) <= 2 && Inner().IsBar(a, b)
                                : Inner().IsBoundaryBar(a, b);
  }
  bool IsManifoldVertex(int v) const override {
    // Calls each referenced vertex manifold, which is wrong only where the mesh has a non-manifold
    // one; hence PinchedVertex below.
    return _lie == kManifoldVertex ? Inner().IsVertexReferenced(v) : Inner().IsManifoldVertex(v);
  }

 private:
  Lie _lie;
};

// Each lie is paired with a mesh on which it changes an answer; the boundary lie, for instance,
// needs the inner bars of a Grid. The fault text must mention the falsified answer, so an
// unrelated complaint does not pass.
TEST(CheckMesh, FindsEachKindOfWrongAnswer) {
  struct Case {
    LyingMesh::Lie lie;
    std::function<MeshPtr()> make;
    const char* mentions;
  } cases[] = {
      {LyingMesh::kCount, [] { return kvxtest::Cube(); }, "GetNbVertices"},
      {LyingMesh::kNeighbour, [] { return kvxtest::Cube(); }, "neighbour across side 1"},
      {LyingMesh::kVertexFan, [] { return kvxtest::Icosphere(1); }, "GetTrianglesAroundVertex"},
      {LyingMesh::kBoundaryBar, [] { return kvxtest::Grid(3); }, "IsBoundaryBar"},
      {LyingMesh::kBarTriangles, [] { return kvxtest::Torus(4, 3); }, "GetBarTriangles"},
      {LyingMesh::kIterator, [] { return kvxtest::Tetrahedron(); }, "GetVertexIterator is null"},
      {LyingMesh::kManifoldVertex, [] { return kvxtest::PinchedVertex(); }, "IsManifoldVertex"},
      {LyingMesh::kDangling, [] { return kvxtest::Cube(); }, "GetFacetVertices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mentions);
    // The wrapper without a lie must pass on the same kind of mesh, so a fault reported for the
    // liar comes from the lie and not from the forwarding. Both are raw pointers to counted
    // objects and are given back with Release.
    auto* honest = new LyingMesh(c.make(), LyingMesh::kNone);
    EXPECT_EQ(kvxtest::CheckMesh(*honest), "");
    honest->Release();
    auto* liar = new LyingMesh(c.make(), c.lie);
    const std::string fault = kvxtest::CheckMesh(*liar);
    EXPECT_NE(fault.find(c.mentions), std::string::npos) << fault;
    liar->Release();
  }
}

TEST(CheckMesh, AcceptsMeshesAfterEditsAndEmptyMeshes) {
  MeshPtr empty(KVXPolyMeshImpl::New());
  EXPECT_EQ(kvxtest::CheckMesh(*empty), "");
  const kvxtest::MeshStats none = kvxtest::ComputeStats(*empty);
  EXPECT_EQ(none.nbTriangles, 0);
  EXPECT_EQ(none.nbComponents, 0);

  // Icosphere(1) has 42 vertices, 120 bars and 80 triangles. Removing one triangle opens a loop of
  // 3 bars but keeps all bars, so the Euler characteristic becomes 42 - 120 + 79 = 1. The vertex
  // added next raises nbVertices to 43 but must stay out of that sum, which would otherwise give
  // 2.
  MeshPtr m = kvxtest::Icosphere(1);
  ASSERT_EQ(m->RemoveTriangle(7, 1), KVX_S_OK);
  int added = 0;
  ASSERT_EQ(m->AddVertex({5, 5, 5}, added), KVX_S_OK);  // unreferenced
  EXPECT_EQ(kvxtest::CheckMesh(*m), "");
  const kvxtest::MeshStats s = kvxtest::ComputeStats(*m);
  EXPECT_EQ(s.nbVertices, 43);
  EXPECT_EQ(s.nbReferencedVertices, 42);
  EXPECT_EQ(s.nbBoundaryComponents, 1);
  EXPECT_EQ(s.EulerCharacteristic(), 1);
}

}  // namespace
