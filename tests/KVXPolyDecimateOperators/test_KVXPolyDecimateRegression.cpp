// Decimation results pinned bit for bit: the order of collapses is part of
// what the decimation promises (heap order with its tie rule, the heap's
// sinking-only removal, the punishment of refused bars), so work on its speed
// must reproduce exactly the same final meshes. Each case hashes the live
// vertices (index and the bits of the three coordinates), the live triangles
// (index and corners) and the run's result code; the collapser cases hash the
// sequence of steps (triangles removed, vertex removed, the cost then at the
// top of the heap); one case hashes the stream of mesh notifications.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "KVXIPolySurfaceObserver.h"
#include "KVXPolyBarCollapseOper.h"
#include "KVXPolyBarLengthCollapser.h"
#include "KVXPolyDecimateOper.h"
#include "KVXPolyQuadricCollapser.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;
using Type = KVXPolyDecimateOper::DecimationType;
using Criterion = KVXPolyDecimateOper::StoppingCriterion;

class Hash {
 public:
  void Add(std::uint64_t iValue) {
    for (int k = 0; k < 8; ++k) {
      _h ^= (iValue >> (8 * k)) & 0xFFu;
      _h *= 1099511628211ull;
    }
  }
  void AddInt(int iValue) { Add(static_cast<std::uint64_t>(static_cast<std::int64_t>(iValue))); }
  void AddDouble(double iValue) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &iValue, sizeof bits);
    Add(bits);
  }
  std::uint64_t Get() const { return _h; }

 private:
  std::uint64_t _h = 1469598103934665603ull;
};

void AddMesh(Hash& ioHash, const KVXIPolyMesh& iMesh) {
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    if (!iMesh.IsVertex(v)) continue;
    KVXMathPoint p;
    iMesh.GetVertexPosition(v, p);
    ioHash.AddInt(v);
    ioHash.AddDouble(p.GetX());
    ioHash.AddDouble(p.GetY());
    ioHash.AddDouble(p.GetZ());
  }
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int c[3] = {0, 0, 0};
    if (!iMesh.IsTriangle(t) || iMesh.GetTriangle(t, c) < 0) continue;
    ioHash.AddInt(t);
    for (const int v : c) ioHash.AddInt(v);
  }
}

struct OperCase {
  const char* name;
  std::function<MeshPtr()> make;
  std::function<void(KVXPolyDecimateOper&, const KVXIPolyMesh&)> setup;
  std::uint64_t expected;
};

MeshPtr Data(const char* iName) { return kvxtest::ReadDataMesh(iName); }

void ByTriangles(KVXPolyDecimateOper& ioOper, const KVXIPolyMesh& iMesh, Type iType, double iKeep) {
  ioOper.SetDecimationType(iType);
  ioOper.SetStoppingCriterion(KVXPolyDecimateOper::TriangleCountCriterion);
  ioOper.SetTriangleCount(static_cast<int>(iMesh.GetNbTriangles() * iKeep));
}

const OperCase kOperCases[] = {
    {"Icosphere6QuadricTo10", [] { return kvxtest::Icosphere(6); },
     [](auto& o, auto& m) { ByTriangles(o, m, KVXPolyDecimateOper::QuadricDecimation, 0.1); }, 0x1ed5ca7188a1ee28ull},
    {"Icosphere5QuadricTo1", [] { return kvxtest::Icosphere(5); },
     [](auto& o, auto& m) { ByTriangles(o, m, KVXPolyDecimateOper::QuadricDecimation, 0.01); }, 0xbfe828249d5ecba6ull},
    {"Icosphere5LengthTo10", [] { return kvxtest::Icosphere(5); },
     [](auto& o, auto& m) { ByTriangles(o, m, KVXPolyDecimateOper::BarLengthDecimation, 0.1); }, 0xa73ad710bc202a51ull},
    {"FandiskQuadricTo10", [] { return Data("fandisk_large.off"); },
     [](auto& o, auto& m) { ByTriangles(o, m, KVXPolyDecimateOper::QuadricDecimation, 0.1); }, 0xf02caeadaf8b38d7ull},
    {"FandiskQuadricTo1", [] { return Data("fandisk_large.off"); },
     [](auto& o, auto& m) { ByTriangles(o, m, KVXPolyDecimateOper::QuadricDecimation, 0.01); }, 0xdf5c4be8362ee791ull},
    {"BunnyLengthTo10", [] { return Data("npm_bunny.off"); },
     [](auto& o, auto& m) { ByTriangles(o, m, KVXPolyDecimateOper::BarLengthDecimation, 0.1); }, 0xe4eb559e93f86ffull},
    {"ElephantWithHolesQuadricTo5", [] { return Data("elephant-with-holes.off"); },
     [](auto& o, auto& m) { ByTriangles(o, m, KVXPolyDecimateOper::QuadricDecimation, 0.05); }, 0xb08579f6c4e0f929ull},
    {"SharkBoundaryToleranceQuadric", [] { return Data("mech-holes-shark.off"); },
     [](auto& o, auto& m) {
       ByTriangles(o, m, KVXPolyDecimateOper::QuadricDecimation, 0.1);
       o.SetChordalDeviationForFreeBars(0.01);
     },
     0x1666632420b35a56ull},
    {"HolesFrozenBoundaryPercentage", [] { return Data("holes.off"); },
     [](auto& o, auto&) {
       o.SetDecimationType(KVXPolyDecimateOper::QuadricDecimation);
       o.SetStoppingCriterion(KVXPolyDecimateOper::PercentageCriterion);
       o.SetPercentage(80.0);
       o.SetFreezeBoundary(1);
     },
     0x48a93706cb049c2eull},
    {"ThreePeaksChordalDeviation", [] { return Data("three_peaks.off"); },
     [](auto& o, auto&) {
       o.SetDecimationType(KVXPolyDecimateOper::QuadricDecimation);
       o.SetStoppingCriterion(KVXPolyDecimateOper::ChordalDeviationCriterion);
       o.SetChordalDeviation(0.05);
     },
     0xe50fcddfa9bc779aull},
    {"GridWithHolesLengthCriterion", [] { return kvxtest::GridWithHoles(40, 6); },
     [](auto& o, auto&) {
       o.SetDecimationType(KVXPolyDecimateOper::BarLengthDecimation);
       o.SetStoppingCriterion(KVXPolyDecimateOper::BarLengthCriterion);
       o.SetBarLength(0.08);
     },
     0x54195635f0c33cb5ull},
    // 270K bars: the run takes the hint paths kept for large heaps.
    {"NoisyTorus300QuadricTo10",
     []() -> MeshPtr {
       const MeshPtr torus = kvxtest::Torus(300, 300, 1.0, 0.3);
       if (!torus) return nullptr;
       return kvxtest::Jittered(*torus, 0.1 * 2.0 * 3.141592653589793 * 0.3 / 300, 15);
     },
     [](auto& o, auto& m) { ByTriangles(o, m, KVXPolyDecimateOper::QuadricDecimation, 0.1); }, 0xae6a2e5138625a08ull},
    {"TorusQuadricToFewTriangles", [] { return kvxtest::Torus(40, 16); },
     [](auto& o, auto&) {
       o.SetDecimationType(KVXPolyDecimateOper::QuadricDecimation);
       o.SetStoppingCriterion(KVXPolyDecimateOper::TriangleCountCriterion);
       o.SetTriangleCount(10);
     },
     0xfe68e9b69d0aa2c3ull},
};

void PrintTo(const OperCase& iCase, std::ostream* oStream) { *oStream << iCase.name; }

class DecimationRegression : public testing::TestWithParam<OperCase> {};

TEST_P(DecimationRegression, FinalMeshIsUnchanged) {
  const OperCase& c = GetParam();
  MeshPtr mesh = c.make();
  ASSERT_TRUE(mesh);
  KVXPolyDecimateOper oper(mesh.get());
  c.setup(oper, *mesh);
  const KVXResult result = oper.Run();
  Hash hash;
  hash.AddInt(result);
  AddMesh(hash, *mesh);
  EXPECT_EQ(hash.Get(), c.expected) << std::hex << "0x" << hash.Get() << "ull";
}

INSTANTIATE_TEST_SUITE_P(Meshes, DecimationRegression, testing::ValuesIn(kOperCases),
                         [](const auto& iInfo) { return std::string(iInfo.param.name); });

// The collapser's steps one by one, refusals included.
struct StepCase {
  const char* name;
  std::function<MeshPtr()> make;
  bool quadric;
  int steps;
  std::uint64_t expected;
};

const StepCase kStepCases[] = {
    {"BunnyQuadric", [] { return Data("npm_bunny.off"); }, true, 4000, 0x7ba1832c09a161d0ull},
    {"ElephantWithHolesQuadric", [] { return Data("elephant-with-holes.off"); }, true, 6000, 0xd5b77991c8dcb3e3ull},
    {"SphereWithHolesLength", [] { return kvxtest::SphereWithHoles(4, 12); }, false, 4000, 0xe366e3315c39c2e8ull},
};

void PrintTo(const StepCase& iCase, std::ostream* oStream) { *oStream << iCase.name; }

class CollapserStepRegression : public testing::TestWithParam<StepCase> {};

// The hash of iSteps collapser steps on iMesh and of the mesh after them (0
// when the build fails).
std::uint64_t HashSteps(KVXIPolyMesh& iMesh, bool iQuadric, int iSteps) {
  std::unique_ptr<KVXPolyBarCollapseBase> collapser;
  if (iQuadric)
    collapser = std::make_unique<KVXPolyQuadricCollapser>(&iMesh, nullptr);
  else
    collapser = std::make_unique<KVXPolyBarLengthCollapser>(&iMesh, nullptr);
  KVXRawCollint all;
  iMesh.GetTriangles(all);
  if (!collapser->BuildFromTriangles(all)) return 0;
  Hash hash;
  for (int s = 0; s < iSteps; ++s) {
    int removedTriangles = 0, removedVertex = 0;
    const KVXResult r = collapser->CollapseNextBar(removedTriangles, removedVertex);
    hash.AddInt(r);
    if (r < 0) break;
    hash.AddInt(removedTriangles);
    hash.AddInt(removedVertex);
    hash.AddDouble(collapser->GetMinimumCost());
  }
  hash.AddInt(collapser->GetNbCandidates());
  AddMesh(hash, iMesh);
  return hash.Get();
}

TEST_P(CollapserStepRegression, StepsAreUnchanged) {
  const StepCase& c = GetParam();
  MeshPtr mesh = c.make();
  ASSERT_TRUE(mesh);
  const std::uint64_t steps = HashSteps(*mesh, c.quadric, c.steps);
  EXPECT_EQ(steps, c.expected) << std::hex << "0x" << steps << "ull";
}

// On the platform's concrete mesh the collapser reads some of the mesh's
// arrays directly; on any other mesh it asks through the interface. Both
// must give the same steps, also on non-manifold meshes, meshes with index
// gaps and runs that collapse down to the smallest shells.
struct SameStepsCase {
  const char* name;
  std::function<MeshPtr()> make;
  bool quadric;
  int steps;
};

const SameStepsCase kSameStepsCases[] = {
    {"BunnyQuadric", [] { return Data("npm_bunny.off"); }, true, 4000},
    {"ElephantWithHolesQuadric", [] { return Data("elephant-with-holes.off"); }, true, 6000},
    {"SphereWithHolesLength", [] { return kvxtest::SphereWithHoles(4, 12); }, false, 4000},
    {"TorusQuadricToTheEnd", [] { return kvxtest::Torus(40, 16); }, true, 3000},
    {"IcosphereWithIndexGapsQuadric", [] { return kvxtest::WithIndexGaps(*kvxtest::Icosphere(3)); }, true, 2000},
    {"TwoDisjointCubesQuadric", [] { return kvxtest::TwoDisjointCubes(); }, true, 200},
    {"PinchedVertexQuadric", [] { return kvxtest::PinchedVertex(); }, true, 200},
    {"BarSharedByThreeQuadric", [] { return kvxtest::BarSharedByThree(); }, true, 200},
    {"GridWithFinLength", [] { return kvxtest::GridWithFin(8); }, false, 400},
    {"DuplicateTriangleQuadric", [] { return kvxtest::DuplicateTriangle(); }, true, 50},
};

void PrintTo(const SameStepsCase& iCase, std::ostream* oStream) { *oStream << iCase.name; }

class CollapserOnAnyMesh : public testing::TestWithParam<SameStepsCase> {};

TEST_P(CollapserOnAnyMesh, SameStepsAsOnTheConcreteMesh) {
  const SameStepsCase& c = GetParam();
  MeshPtr concrete = c.make();
  MeshPtr inner = c.make();
  ASSERT_TRUE(concrete && inner);
  kvxtest::ForwardingMesh forwarding(std::move(inner));
  const std::uint64_t direct = HashSteps(*concrete, c.quadric, c.steps);
  EXPECT_NE(direct, 0u);
  EXPECT_EQ(HashSteps(forwarding, c.quadric, c.steps), direct);
}

INSTANTIATE_TEST_SUITE_P(Meshes, CollapserOnAnyMesh, testing::ValuesIn(kSameStepsCases),
                         [](const auto& iInfo) { return std::string(iInfo.param.name); });

// The walk ahead of the next step's corner lists (made for large heaps only)
// is a hint: made for every heap, it leaves the pinned runs' steps and those
// on meshes with defects, index gaps and shells collapsed to the end as they
// are without it.
TEST(CollapserWalkAhead, StepsAreTheSameWithAndWithout) {
  struct Restore {
    unsigned previous;
    ~Restore() { KVXPolyBarCollapseBase::SetLeastBarsWalkedAhead(previous); }
  } restore{KVXPolyBarCollapseBase::SetLeastBarsWalkedAhead(0)};
  for (const StepCase& c : kStepCases) {
    SCOPED_TRACE(c.name);
    MeshPtr mesh = c.make();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(HashSteps(*mesh, c.quadric, c.steps), c.expected);
  }
  for (const SameStepsCase& c : kSameStepsCases) {
    SCOPED_TRACE(c.name);
    MeshPtr with = c.make();
    MeshPtr without = c.make();
    ASSERT_TRUE(with && without);
    KVXPolyBarCollapseBase::SetLeastBarsWalkedAhead(0);
    const std::uint64_t walked = HashSteps(*with, c.quadric, c.steps);
    KVXPolyBarCollapseBase::SetLeastBarsWalkedAhead(std::numeric_limits<unsigned>::max());
    EXPECT_NE(walked, 0u);
    EXPECT_EQ(HashSteps(*without, c.quadric, c.steps), walked);
  }
}

// A grid with an ear on a border bar whose tip is a corner of a second grid:
// with the hole and geometric tests off, collapsing the bar under the ear is
// allowed and leaves the kept vertex without its bar to the tip, which the
// tables must drop. The same steps on both kinds of mesh, for every bar of the
// first grid's border under the ear.
TEST(CollapserOnAnyMesh, KeptVertexLosingABarToAPinchedTip) {
  auto make = [](int iA, int iB) {
    MeshPtr grid = kvxtest::Grid(3);
    MeshPtr far = kvxtest::Transformed(*kvxtest::Grid(1), [](const KVXMathPoint& p) {
      return KVXMathPoint(p.GetX() + 0.2, p.GetY() - 1.5, p.GetZ() + 0.4);
    });
    MeshPtr mesh = kvxtest::Combined(*grid, *far);
    if (!mesh) return mesh;
    const int tip = grid->GetMaxVertexIndex() + 1;
    int t1 = 0, t2 = 0, c[3] = {0, 0, 0}, ear = 0;
    if (mesh->GetBarTriangles(iA, iB, t1, t2) < 0 || mesh->GetTriangle(t1 ? t1 : t2, c) < 0) return MeshPtr();
    // Against the grid triangle's direction along the bar.
    const bool runsAB = (c[0] == iA && c[1] == iB) || (c[1] == iA && c[2] == iB) || (c[2] == iA && c[0] == iB);
    if ((runsAB ? mesh->AddTriangle(iB, iA, tip, ear) : mesh->AddTriangle(iA, iB, tip, ear)) < 0) return MeshPtr();
    return mesh;
  };
  auto steps = [](KVXIPolyMesh& iMesh) {
    KVXPolyBarCollapseOper oper(&iMesh);
    oper.SetCheckNonManifoldVertices(0);
    oper.DisableGeometricChecks();
    oper.SetCheckSizes(0);
    KVXPolyBarLengthCollapser collapser(&iMesh, &oper);
    KVXRawCollint all;
    iMesh.GetTriangles(all);
    Hash hash;
    if (!collapser.BuildFromTriangles(all)) return hash.Get();
    for (int s = 0; s < 40; ++s) {
      int removedTriangles = 0, removedVertex = 0;
      const KVXResult r = collapser.CollapseNextBar(removedTriangles, removedVertex);
      hash.AddInt(r);
      if (r < 0) break;
      hash.AddInt(removedTriangles);
      hash.AddInt(removedVertex);
      hash.AddDouble(collapser.GetMinimumCost());
    }
    hash.AddInt(collapser.GetNbCandidates());
    AddMesh(hash, iMesh);
    return hash.Get();
  };
  for (const auto& bar : {std::pair{1, 2}, std::pair{2, 3}, std::pair{3, 4}, std::pair{1, 5}}) {
    SCOPED_TRACE(testing::Message() << bar.first << "-" << bar.second);
    MeshPtr concrete = make(bar.first, bar.second);
    MeshPtr inner = make(bar.first, bar.second);
    ASSERT_TRUE(concrete && inner);
    kvxtest::ForwardingMesh forwarding(std::move(inner));
    EXPECT_EQ(steps(forwarding), steps(*concrete));
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, CollapserStepRegression, testing::ValuesIn(kStepCases),
                         [](const auto& iInfo) { return std::string(iInfo.param.name); });

// Every notification the mesh sends during a decimation, with its arguments.
class RecordingObserver : public KVXIPolySurfaceObserver {
 public:
  Hash hash;
  KVXResult ReactToAddVertex(int v) override { return Note(1, v); }
  KVXResult PrepareToRemoveVertex(int v) override { return Note(2, v); }
  KVXResult ReactToMoveVertex(int v) override { return Note(3, v); }
  KVXResult PrepareToMergeVertices(int k, int r) override { return Note(4, k, r); }
  KVXResult ReactToMergeVertices(int k, int r) override { return Note(5, k, r); }
  KVXResult ReactToAddTriangle(int a, int b, int c, int t) override { return Note(6, a, b, c, t); }
  KVXResult PrepareToRemoveTriangle(int t) override { return Note(7, t); }
  KVXResult ReactToUpdateTriangle(int t1, int t2, int v1, int v2) override { return Note(8, t1, t2, v1, v2); }
  KVXResult ReactToSplitTriangle(int t, int t1, int t2) override { return Note(9, t, t1, t2); }
  KVXResult ReactToSplitBar(int a, int b, int n) override { return Note(10, a, b, n); }
  KVXResult ReactToFlipBar(int a, int b, int t1, int t2) override { return Note(11, a, b, t1, t2); }
  KVXResult ReactToReverseTriangle(int t) override { return Note(12, t); }

 private:
  template <class... A>
  KVXResult Note(int iKind, A... iArgs) {
    hash.AddInt(iKind);
    (hash.AddInt(iArgs), ...);
    return KVX_S_OK;
  }
};

TEST(DecimationRegression, NotificationsAreUnchanged) {
  MeshPtr mesh = kvxtest::SphereWithHoles(4, 6);
  ASSERT_TRUE(mesh);
  kvxtest::RefPtr<RecordingObserver> observer(new RecordingObserver);
  ASSERT_EQ(mesh->RegisterObserver(observer.get()), KVX_S_OK);
  KVXPolyDecimateOper oper(mesh.get());
  ByTriangles(oper, *mesh, KVXPolyDecimateOper::QuadricDecimation, 0.2);
  oper.Run();
  mesh->UnregisterObserver(observer.get());
  AddMesh(observer->hash, *mesh);
  EXPECT_EQ(observer->hash.Get(), 0xab82fcf244fddebeull) << std::hex << "0x" << observer->hash.Get() << "ull";
}

}  // namespace
