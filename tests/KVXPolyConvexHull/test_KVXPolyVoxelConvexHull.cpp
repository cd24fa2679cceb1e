/*
 * Exercises the input side of the voxel hull: its creation by name, the setting of the grid, and
 * the triangles that arrive singly, as a polygon or as a body. Accepted vertices are scaled to
 * 16-bit grid values and written to the "_IF" stream, which InputBytes reads back and Values
 * decodes, so the tests compare the stored numbers themselves. A grid has to be set before
 * triangles are taken, and setting another one empties the stream. Diagnostics are caught by
 * CaptureOutput, and observer calls by RecordingObserver.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KVXMathTransformation.h"
#include "KVXPolyTessellatedPolygon.h"
#include "KVXPolyVoxelConvexHull.h"
#include "KVXTestBodies.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "KVXTestScratchDir.h"
#include "internal/KVXPolyVoxelConvexHullImp.h"

namespace {

// The cast to the implementation class gives access to its stream names and stream manager. A null
// result of New stays null through the cast, which the name tests rely on.
std::unique_ptr<KVXPolyVoxelConvexHullImp> NewImp(const char* iName = nullptr) {
  return std::unique_ptr<KVXPolyVoxelConvexHullImp>(
      dynamic_cast<KVXPolyVoxelConvexHullImp*>(KVXPolyVoxelConvexHull::New(iName)));
}

// The bytes of the in-memory "_IF" stream written so far.
std::string InputBytes(KVXPolyVoxelConvexHullImp& ioHull) {
  KVXVCHStreamManager& streams = ioHull.GetStreamManager();
  std::istream* in = streams.OpenForRead(ioHull.StreamName("_IF").c_str());
  // Keeps a stream that was never opened apart from one that is open but holds no bytes, which
  // gives "".
  if (!in) return "<none>";
  std::ostringstream all;
  // Inserting a stream buffer that yields no character sets the fail bit of the target, so an
  // empty stream is skipped. The peek may set the end-of-file bit, which is cleared below.
  if (in->peek() != std::char_traits<char>::eof()) all << in->rdbuf();
  in->clear();  // the hull goes on writing to the same memory stream
  streams.Close(in);
  return all.str();
}

// Joins byte pairs, low byte first: 0x4C, 0x04 gives 0x044C = 1100. The casts to unsigned char
// stop bytes from 0x80 upward being sign-extended. A trailing odd byte is dropped.
std::vector<std::uint16_t> Values(const std::string& iBytes) {
  std::vector<std::uint16_t> values;
  for (std::size_t i = 0; i + 1 < iBytes.size(); i += 2)
    values.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(iBytes[i]) |
                                                (static_cast<unsigned char>(iBytes[i + 1]) << 8)));
  return values;
}

class RecordingObserver : public KVXPolyVoxelConvexHullObserver {
 public:
  void ReactToInitVoxelGrid(double, double, double, double, double, double, int iNx, int, int) override {
    log << "init " << iNx << ";";
  }
  void ReactToAddTriangle(const float iCoords[9]) override { log << "tri " << iCoords[0] << ";"; }
  // Logs the value before the change, so setting true and then false adds the default first and 1
  // second.
  void ReactToSetMultipleOuterHulls(bool iPrevious) override { log << "multiple " << iPrevious << ";"; }
  void ReactToSetRemoveFreeEdges(bool) override {}
  void ReactToSetSoftwareConfiguration(KVXSoftwareConfiguration*) override {}
  void ReactToSetOutputMesh(KVXIPolyMesh*) override {}
  void ReactToRunResult(int) override {}
  void ReactToSelectHulls(const KVXMathPoint&) override {}
  void ReactToSelectResult(KVXVCHullIterator*) override {}
  void ReactToComputeHullSelector() override {}
  void ReactToConstruction() override {}
  void ReactToRunStart() override {}
  void ReactToRunEnd() override {}
  void ReactToDestruction() override { log << "destruction;"; }
  std::ostringstream log;
};

TEST(KVXPolyVoxelConvexHull, TriangleBecomesEighteenLittleEndianBytes) {
  kvxtest::CaptureOutput capture;
  auto hull = NewImp();
  ASSERT_TRUE(hull);
  EXPECT_EQ(hull->GetName(), "InMemory");
  EXPECT_TRUE(hull->IsInMemory());
  hull->InitVoxelGrid(0, 65535, 0, 65535, -100, 65435, 1, 1, 1);  // one world unit per grid unit
  const float tri[9] = {1.0f, 2.0f, 3.0f, 256.5f, 513.0f, 1000.0f, 65534.5f, 7.0f, 8.0f};
  EXPECT_EQ(hull->AddTriangle(tri), 1);
  const std::string bytes = InputBytes(*hull);
  ASSERT_EQ(bytes.size(), 18u);
  // Nine coordinates of two bytes each. The z minimum of -100 moves z by 100, so 3 becomes 103 and
  // 1000 becomes 1100, and fractions are cut off: 256.5 gives 256 and 65534.5 gives 65534.
  EXPECT_EQ(Values(bytes), (std::vector<std::uint16_t>{1, 2, 103, 256, 513, 1100, 65534, 7, 108}));
  EXPECT_EQ(bytes.substr(6, 2), std::string("\x00\x01", 2));  // 256, low byte first
  EXPECT_NE(capture.Text().find("KVXPolyVoxelConvexHullImp::InitVoxelGrid : XMin=0 XMax=65535 YMin=0 YMax=65535 "
                                "ZMin=-100 ZMax=65435 iNVx=1 iNVy=1 iNVz=1\n"),
            std::string::npos)
      << capture.Text();
}

TEST(KVXPolyVoxelConvexHull, SecondGridStartsTheInputOver) {
  kvxtest::CaptureOutput capture;
  auto hull = NewImp();
  hull->InitVoxelGrid(0, 10, 0, 10, 0, 10, 1, 1, 1);
  const float tri[9] = {1, 1, 1, 2, 2, 2, 3, 1, 1};
  EXPECT_EQ(hull->AddTriangle(tri), 1);
  hull->InitVoxelGrid(0, 20, 0, 20, 0, 20, 1, 1, 1);
  EXPECT_EQ(InputBytes(*hull), "");
  EXPECT_EQ(hull->AddTriangle(tri), 1);
  EXPECT_EQ(InputBytes(*hull).size(), 18u);
  // The scale follows the new box: 1 / 20 * 65535 = 3276.75, stored as 3276. The first grid would
  // have given 6553.
  EXPECT_EQ(Values(InputBytes(*hull))[0], 3276);
}

TEST(KVXPolyVoxelConvexHull, VertexOnOrOutsideTheBoxRejectsTheTriangle) {
  kvxtest::CaptureOutput capture;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float coordinate;
  } cases[] = {{"on the minimum", 0.0f}, {"on the maximum", 10.0f}, {"below", -1.0f}, {"above", 11.0f},
               {"not a number", nan}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto hull = NewImp();
    hull->InitVoxelGrid(0, 10, 0, 10, 0, 10, 2, 2, 2);
    // The tested value is the z of the second vertex. The first vertex lies well inside, so the
    // empty stream also shows that a triangle is written whole or not at all.
    const float tri[9] = {1, 1, 1, 2, 2, c.coordinate, 3, 1, 1};
    EXPECT_EQ(hull->AddTriangle(tri), 0);
    EXPECT_EQ(InputBytes(*hull), "");
  }
}

TEST(KVXPolyVoxelConvexHull, DegenerateOrRefusedGridsTakeNoTriangle) {
  kvxtest::CaptureOutput capture;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double xmax, ymax;
    int nx, ny, nz;
  } cases[] = {{"flat box", 10, 1e-13, 1, 1, 1},        {"reversed box", 10, -10, 1, 1, 1},
               {"infinite box", inf, 10, 1, 1, 1},      {"box not a number", nan, 10, 1, 1, 1},
               {"no voxel", 10, 10, 0, 1, 1},           {"negative count", 10, 10, 1, -3, 1},
               {"count above the grid", 10, 10, 65536, 1, 1}, {"columns overflowing", 10, 10, 65535, 65535, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto hull = NewImp();
    hull->InitVoxelGrid(0, c.xmax, 0, c.ymax, 0, 10, c.nx, c.ny, c.nz);
    // The y values of 1e-14 and 2e-14 lie strictly inside even the flat box of height 1e-13, so
    // there it is the refused grid, not the position, that turns the triangle away.
    const float tri[9] = {1, 1e-14f, 1, 2, 2e-14f, 2, 3, 1e-14f, 1};
    EXPECT_EQ(hull->AddTriangle(tri), 0);
    EXPECT_EQ(InputBytes(*hull), "<none>");
    // Run is overloaded for meshes and output polygons, so a bare nullptr needs the cast to pick
    // one.
    EXPECT_EQ(hull->Run(static_cast<KVXVCHOutputPolygon*>(nullptr)), 0);
  }
}

TEST(KVXPolyVoxelConvexHull, ProgressTotalAndLargestCounts) {
  kvxtest::CaptureOutput capture;
  // The totals equal the nx * ny columns plus a twentieth of them, at least 1: 1 + 1 = 2, 100 + 5
  // = 105 and 65535 + 3276 = 68811. The three layers in z of the second case do not count. The
  // last total, 2100000000, still fits a signed 32-bit int.
  struct Case {
    int nx, ny, nz, total;
  } cases[] = {{1, 1, 1, 2}, {10, 10, 3, 105}, {65535, 1, 1, 68811}, {40000, 50000, 1, 2100000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nx);
    auto hull = NewImp();
    hull->InitVoxelGrid(0, 10, 0, 10, 0, 10, c.nx, c.ny, c.nz);
    EXPECT_EQ(hull->GetProgressTotal(), c.total);
    const float tri[9] = {1, 1, 1, 2, 2, 2, 3, 1, 1};
    EXPECT_EQ(hull->AddTriangle(tri), 1);
  }
}

TEST(KVXPolyVoxelConvexHull, NamesAreCheckedAndLong) {
  kvxtest::ScratchDir dir("kvxvoxel");
  const std::string base = dir.File("");
  // Keeps 248 - base.size() positive; the subtraction is unsigned and would wrap for a longer
  // folder name.
  ASSERT_LT(base.size(), 200u);
  // 248 characters is the longest name accepted, and with the seven of "_OUTPUT" it makes 255. One
  // more character, or none at all, is refused by New.
  const std::string longest = base + std::string(248 - base.size(), 'h');
  EXPECT_EQ(NewImp(""), nullptr);
  EXPECT_EQ(NewImp((longest + "h").c_str()), nullptr);
  auto hull = NewImp(longest.c_str());
  ASSERT_TRUE(hull);
  EXPECT_FALSE(hull->IsInMemory());
  EXPECT_EQ(hull->StreamName("_OUTPUT").size(), 255u);
}

TEST(KVXPolyVoxelConvexHull, ScratchFileIsOwnerOnlyAndRemoved) {
  kvxtest::CaptureOutput capture;
  kvxtest::ScratchDir dir("kvxvoxel");
  const std::string name = dir.File("hull");
  {
    auto hull = NewImp(name.c_str());
    ASSERT_TRUE(hull);
    hull->InitVoxelGrid(0, 10, 0, 10, 0, 10, 1, 1, 1);
    const float tri[9] = {1, 1, 1, 2, 2, 2, 3, 1, 1};
    EXPECT_EQ(hull->AddTriangle(tri), 1);
    struct stat info {};
    ASSERT_EQ(::stat((name + "_IF").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  // The hull went out of scope above, and its destruction is what removes the file.
  EXPECT_FALSE(std::filesystem::exists(name + "_IF"));
}

TEST(KVXPolyVoxelConvexHull, NameInMissingFolderFailsWritingNothing) {
  kvxtest::CaptureOutput capture;
  kvxtest::ScratchDir dir("kvxvoxel");
  const std::string name = dir.File("missing/hull");
  auto hull = NewImp(name.c_str());
  // Creation succeeds although the folder is missing. The failure shows up when InitVoxelGrid
  // opens the stream, and the triangles after it are refused.
  ASSERT_TRUE(hull);
  hull->InitVoxelGrid(0, 10, 0, 10, 0, 10, 1, 1, 1);
  EXPECT_NE(capture.Text().find("KVXPolyVoxelConvexHullImp::InitVoxelGrid : pb a l'open de Initial File ( _IF )\n"),
            std::string::npos);
  const float tri[9] = {1, 1, 1, 2, 2, 2, 3, 1, 1};
  EXPECT_EQ(hull->AddTriangle(tri), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(KVXPolyVoxelConvexHull, MultipleOuterHullsSwitchIsPresenceOnly) {
  const char* kVariable = "KVXPolyVCH_MultipleOuterHulls";
  const char* saved = std::getenv(kVariable);
  // Copied at once, because the setenv and unsetenv calls below may invalidate the pointer that
  // getenv returned.
  const std::string savedValue = saved ? saved : "";
  ::unsetenv(kVariable);
  EXPECT_FALSE(KVXPolyVoxelConvexHullImp::ReadMultipleOuterHullsSwitch());
  for (const char* value : {"0", "", "1"}) {
    SCOPED_TRACE(value);
    ::setenv(kVariable, value, 1);
    EXPECT_TRUE(KVXPolyVoxelConvexHullImp::ReadMultipleOuterHullsSwitch());
  }
  if (saved)
    ::setenv(kVariable, savedValue.c_str(), 1);
  else
    ::unsetenv(kVariable);

  auto hull = NewImp();
  // Compared with the class's own default instead of a literal, so the test holds whichever way
  // that default falls.
  EXPECT_EQ(hull->GetMultipleOuterHulls(), KVXPolyVoxelConvexHullImp::MultipleOuterHullsDefault());
  RecordingObserver observer;
  hull->SetObserver(&observer);
  hull->SetMultipleOuterHulls(true);
  EXPECT_TRUE(hull->GetMultipleOuterHulls());
  hull->SetMultipleOuterHulls(false);
  EXPECT_FALSE(hull->GetMultipleOuterHulls());
  std::ostringstream expected;
  expected << "multiple " << KVXPolyVoxelConvexHullImp::MultipleOuterHullsDefault() << ";multiple 1;";
  EXPECT_EQ(observer.log.str(), expected.str());
  // The hull was declared before the observer and would otherwise be destroyed after it, reporting
  // its destruction to an object already gone.
  hull.reset();
  EXPECT_EQ(observer.log.str(), expected.str() + "destruction;");
}

TEST(KVXPolyVoxelConvexHull, PolygonFarFromOriginKeepsItsPrecision) {
  kvxtest::CaptureOutput capture;
  RecordingObserver observer;  // outlives the hull, which tells it of its destruction
  auto hull = NewImp();
  hull->SetObserver(&observer);
  const double o = 1e6;
  // Near 1e6 neighbouring floats are 0.0625 apart, so o + 0.001 as a float would be o itself, on
  // the box minimum, and its triangle would be rejected.
  hull->InitVoxelGrid(o, o + 1, o, o + 1, o, o + 1, 1, 1, 1);
  // Within a float step of the box minimum: rounded to floats they would sit on it.
  const double coords[] = {o + 0.001, o + 0.001, o + 0.001, o + 0.5, o + 0.001, o + 0.001,
                           o + 0.001, o + 0.5,   o + 0.001, o + 0.5, o + 0.5,   o + 0.5};
  const int triangles[] = {0, 1, 2, 1, 3, 2, 0, 1, 4, -1, 0, 1};  // the last two name missing vertices
  KVXPolyTessellatedPolygonArrays polygon(4, coords, 4, triangles);
  // Vertex numbers run from 0 to 3, so the triangles naming 4 and -1 are skipped and two of four
  // are taken. The diagnostic below still counts four.
  EXPECT_EQ(hull->AddPolygon(&polygon), 2);
  EXPECT_NE(capture.Text().find("KVXPolyVoxelConvexHullImp::AddPolygon : NbVertices =  4 ,NbTriangles = 4\n"),
            std::string::npos);
  const std::vector<std::uint16_t> values = Values(InputBytes(*hull));
  ASSERT_EQ(values.size(), 18u);
  EXPECT_EQ(values[0], 65);  // 0.001 * 65535, truncated
  EXPECT_EQ(values[3], 32767);
  // The first 11 characters end right before the coordinate, whose printed form is left out of the
  // comparison.
  EXPECT_EQ(observer.log.str().substr(0, 11), "init 1;tri ");

  KVXPolyTessellatedPolygonArrays empty(0, nullptr, 0, nullptr);
  EXPECT_EQ(hull->AddPolygon(&empty), 0);
  EXPECT_EQ(hull->AddPolygon(nullptr), 0);
}

TEST(KVXPolyVoxelConvexHull, BodyTrianglesMovedByTheTransformation) {
  kvxtest::CaptureOutput capture;
  kvxtest::MeshPtr cube = kvxtest::Cube({1, 1, 1}, {2, 2, 2});
  ASSERT_TRUE(cube);
  std::vector<int> faces(static_cast<std::size_t>(cube->GetMaxTriangleIndex()), 0);
  for (std::size_t t = 0; t < faces.size(); ++t) faces[t] = static_cast<int>(t / 2);
  kvxtest::BodyPtr body = kvxtest::MakeBody(*cube, faces);
  ASSERT_TRUE(body);

  KVXMathTransformation shift(KVXMathVector(4, 0, 0));
  // The shifted case moves both cube and box by 4 in x, so the same grid values are expected.
  // Without the shift the cube would lie outside the box from 4 to 7 and be refused.
  struct Case {
    const char* what;
    KVXMathTransformation* transformation;
    double xmin;
  } cases[] = {{"untransformed", nullptr, 0.0}, {"shifted", &shift, 4.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto hull = NewImp();
    hull->InitVoxelGrid(c.xmin, c.xmin + 3, 0, 3, 0, 3, 1, 1, 1);
    EXPECT_EQ(hull->AddPolyBody(body.get(), c.transformation), 12);
    const std::vector<std::uint16_t> values = Values(InputBytes(*hull));
    ASSERT_EQ(values.size(), 12u * 9u);
    // The cube spans 1 to 2 in a box from 0 to 3: 65535 / 3 = 21845 and twice that is 43690.
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_TRUE(values[i] == 21845 || values[i] == 43690) << i;
  }
  auto hull = NewImp();
  EXPECT_EQ(hull->AddPolyBody(nullptr, nullptr), 0);
  EXPECT_EQ(hull->AddPolyBody(body.get(), nullptr), 0);  // no grid yet
}

}  // namespace
