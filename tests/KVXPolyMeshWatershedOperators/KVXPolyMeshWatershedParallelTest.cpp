// The parallel loops: one and eight threads give the same results; the mesh,
// the neighbourhood and the finished operators answer from many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXPolyMeshCriticalMorseIndexOperator.h"
#include "KVXPolyMeshRidgeValleyOperator.h"
#include "KVXPolyMeshSteepestSlopeOperator.h"
#include "KVXPolyMeshTerrainChecker.h"
#include "KVXRawCollint.h"
#include "KVXTaskParallel.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"
#include "WatershedTestCallback.h"

namespace {

using Edge = KVXPolyMeshRidgeValleyOperator::Edge_t;

// What one pass of RunAll yields, in forms that compare with ==. The slopes hold three doubles per
// triangle and the kinds one int per vertex, both in index order from 1, so triangle t has its X
// at element 3 * (t - 1).
struct Results {
  std::vector<double> slopes;
  std::vector<int> kinds;
  std::vector<std::pair<int, int>> ridges, valleys;
  std::vector<int> overhanging;
};

Results RunAll(const KVXIPolyMesh& iMesh, const KVXIPolyMesh& iFlipped, int iThreads,
               KVXPolyMeshWatershedCallback* iCallback) {
  // A named object, so the limit lives to the end of the function and spans the three Run calls
  // and the checker.
  KVXTaskParallel::ScopedConcurrency limit(iThreads);
  const KVXTolerance& tol = KVXGetDefaultTolerance();
  Results r;
  std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> slope(KVXPolyMeshSteepestSlopeOperator::CreateInstance(iMesh, tol));
  slope->SetCallback(iCallback);
  EXPECT_EQ(slope->Run(), 0);
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    // A known start value: a triangle whose query writes nothing adds the same numbers in both
    // runs, not leftovers.
    KVXMathVector s(-9, -9, -9);
    slope->GetSlopeAtTriangle(t, s);
    r.slopes.insert(r.slopes.end(), {s.GetX(), s.GetY(), s.GetZ()});
  }
  std::unique_ptr<KVXPolyMeshCriticalMorseIndexOperator> morse(
      KVXPolyMeshCriticalMorseIndexOperator::CreateInstance(iMesh));
  morse->SetCallback(iCallback);
  EXPECT_EQ(morse->Run(), 0);
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    int k = -1;
    morse->GetIndex(v, k);
    r.kinds.push_back(k);
  }
  std::unique_ptr<KVXPolyMeshRidgeValleyOperator> rv(KVXPolyMeshRidgeValleyOperator::CreateInstance(iMesh, tol));
  rv->SetCallback(iCallback);
  EXPECT_EQ(rv->Run(), 0);
  std::vector<std::vector<Edge>> edges;
  rv->GetRidges(edges, [](const Edge&) { return true; });
  // Each entry is itself a list of edges and is recorded by its first, so it must not be empty.
  // The pair keeps the stored vertex order, and a reversed edge would count as a difference.
  for (const auto& e : edges) r.ridges.push_back({e[0].m_V1, e[0].m_V2});
  edges.clear();
  rv->GetValleys(edges, [](const Edge&) { return true; });
  for (const auto& e : edges) r.valleys.push_back({e[0].m_V1, e[0].m_V2});
  // Sorting takes the order of discovery out of the comparison. The slopes and kinds need none,
  // being read by index.
  std::sort(r.ridges.begin(), r.ridges.end());
  std::sort(r.valleys.begin(), r.valleys.end());
  KVXPolyMeshTerrainChecker checker(iFlipped);
  EXPECT_EQ(checker.GetOverhangingTriangles(r.overhanging), 0);
  std::sort(r.overhanging.begin(), r.overhanging.end());
  return r;
}

TEST(KVXPolyMeshWatershedOperatorsParallel, OneAndEightThreadsGiveTheSameResults) {
  auto mesh = kvxtest::FractalTerrain(64, 21, 0.2);
  // A few overhanging triangles for the checker.
  auto flipped = kvxtest::FractalTerrain(64, 21, 0.2);
  // Turns over triangles 10, 1007, 2004 and so on; only the checker gets this mesh.
  for (int t = 10; t <= flipped->GetMaxTriangleIndex(); t += 997) flipped->ReverseTriangle(t);
  const Results one = RunAll(*mesh, *flipped, 1, nullptr);
  RecordingCallback cb;
  const Results eight = RunAll(*mesh, *flipped, 8, &cb);
  // Exact equality of doubles, without a tolerance: no slope may depend on how the triangles were
  // shared out.
  EXPECT_EQ(one.slopes, eight.slopes);
  EXPECT_EQ(one.kinds, eight.kinds);
  EXPECT_EQ(one.ridges, eight.ridges);
  EXPECT_EQ(one.valleys, eight.valleys);
  EXPECT_EQ(one.overhanging, eight.overhanging);
  // Two empty lists would also be equal, so the terrain must really produce each kind.
  EXPECT_FALSE(one.ridges.empty());
  EXPECT_FALSE(one.valleys.empty());
  EXPECT_FALSE(one.overhanging.empty());
  // Progress from the workers: one call per triangle (slopes, ridges) or
  // interior vertex (Morse), each fraction below 1.
  for (double f : cb.fractions) {
    EXPECT_GE(f, 0.0);
    EXPECT_LT(f, 1.0);
  }
}

TEST(KVXPolyMeshWatershedOperatorsParallel, UnreadableTriangleInAWorkerReachesTheCaller) {
  // Triangle 500 cannot be read though the iterator lists it.
  struct Unreadable : kvxtest::ForwardingMesh {
    using ForwardingMesh::ForwardingMesh;
    KVXResult GetTriangle(int t, int v[3]) const override {
      return t == 500 ? static_cast<KVXResult>(0x80070057u) : ForwardingMesh::GetTriangle(t, v);
    }
  } mesh(kvxtest::FractalTerrain(128, 24));
  KVXTaskParallel::ScopedConcurrency limit(8);
  std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> slope(
      KVXPolyMeshSteepestSlopeOperator::CreateInstance(mesh, KVXGetDefaultTolerance()));
  // An exception that leaves a std::thread's function ends the program, so it has to be carried
  // from the worker to the thread that called Run.
  EXPECT_THROW(slope->Run(), std::runtime_error);
  KVXMathVector s;
  EXPECT_LT(slope->GetSlopeAtTriangle(500, s), 0);
}

TEST(KVXPolyMeshWatershedOperatorsParallel, MeshNeighborhoodAndFinishedOperatorsAnswerFromManyThreads) {
  auto mesh = kvxtest::FractalTerrain(32, 23);
  std::unique_ptr<KVXPolyMeshRidgeValleyOperator> rv(
      KVXPolyMeshRidgeValleyOperator::CreateInstance(*mesh, KVXGetDefaultTolerance()));
  ASSERT_EQ(rv->Run(), 0);
  KVXIPolySurfaceVertexFacetNeighborhood* nbh = mesh->GetVertexFacetNeighborhood();
  ASSERT_TRUE(nbh);
  // Sequential answers first, then the same questions from eight threads.
  const int maxV = mesh->GetMaxVertexIndex();
  std::vector<int> expected(static_cast<std::size_t>(maxV) + 1, 0);
  // Packs the answers about one vertex into a single int. With 6 triangles, 6 neighbours, no ridge
  // or valley, off the boundary and at positive Z, it gives 6000 + 60 + 1 = 6061. The lists and
  // the point are local to each call.
  auto answer = [&](int v) {
    KVXRawCollint tris, verts;
    nbh->GetFacetNeighborsOfVertex(v, tris);
    nbh->GetVertexNeighborsOfVertex(v, verts);
    int sum = tris.Size() * 1000 + verts.Size() * 10 + (nbh->IsBoundaryVertex(v) ? 1 : 0);
    // Ridges are asked as (v, neighbour) and valleys as (neighbour, v), so both directions of an
    // edge get used.
    for (int k = 1; k <= verts.Size(); ++k) sum += rv->IsRidge({v, verts[k]}) * 100000 + rv->IsValley({verts[k], v});
    KVXMathPoint p;
    mesh->GetVertexPosition(v, p);
    return sum + (mesh->IsBoundaryVertex(v) ? 7 : 0) + static_cast<int>(p.GetZ() > 0);
  };
  for (int v = 1; v <= maxV; ++v) expected[static_cast<std::size_t>(v)] = answer(v);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k)
    threads.emplace_back([&, k]() {
      // The stride of 3 is smaller than the thread count, so the threads overlap: threads 0, 3 and
      // 6 all ask about vertex 7, while threads 0 to 2 already cover every vertex.
      for (int v = 1 + k; v <= maxV; v += 3)
        if (answer(v) != expected[static_cast<std::size_t>(v)]) ++mismatches;
    });
  for (auto& t : threads) t.join();
  // Released only after the joins, since the threads call through this pointer.
  nbh->Release();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
