// Terrain operators on fractal terrains (regular and jittered grids of cell
// size 1) and on three_peaks.off (its height along y swapped with z, which
// also turns its triangles to face up), at 1, 2, 4 and 8 threads. Arguments:
// mesh index, threads.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <sstream>

#include "KVXGMQOutput.h"
#include "KVXPolyMeshCriticalMorseIndexOperator.h"
#include "KVXPolyMeshDropPathOnTerrainOperator.h"
#include "KVXPolyMeshRidgeValleyGraphOperator.h"
#include "KVXPolyMeshRidgeValleyOperator.h"
#include "KVXPolyMeshSteepestSlopeOperator.h"
#include "KVXPolyMeshTerrainChecker.h"
#include "KVXPolyMeshVertexGradientOperator.h"
#include "KVXPolyMeshWatershedCallback.h"
#include "KVXTaskParallel.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"
#include "internal/KVXPolyMeshDropPathOnTerrainOperatorImpl.h"
#include "internal/KVXPolyMeshRingOperatorImpl.h"

namespace {

// 0..2: regular fractal terrains of about 50K, 200K, 1M triangles; 3..5 the
// same jittered; 6: three_peaks.off.
const int kCells[] = {160, 320, 708};

// Builds each mesh on first use and keeps it until the program ends, so operators may hold the
// returned reference across benchmarks.
const KVXPolyMeshImpl& Terrain(int iIndex) {
  static std::map<int, kvxtest::MeshPtr> cache;
  auto& mesh = cache[iIndex];
  if (!mesh) {
    if (iIndex < 6) {
      // Index 4, for example, takes kCells[1] = 320 cells with a jitter of 0.2; index 1 is the
      // same grid without jitter.
      mesh = kvxtest::FractalTerrain(kCells[iIndex % 3], 7, iIndex >= 3 ? 0.2 : 0.0);
    } else {
      mesh = kvxtest::ReadDataMesh("three_peaks.off");
      KVXMathPoint p;
      for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v)
        if (mesh->IsVertex(v)) {
          mesh->GetVertexPosition(v, p);
          // Exchanging two axes is a reflection, so it reverses the side the triangles face as
          // well as making the height the z coordinate.
          mesh->SetVertexPosition(v, KVXMathPoint(p.GetX(), p.GetZ(), p.GetY()));
        }
    }
  }
  return *mesh;
}

// A callback that does next to nothing, so that runs with it show what reporting costs the
// operator itself. It never asks for an interruption, so the work is always carried to the end.
class CountingCallback : public KVXPolyMeshWatershedCallback {
 public:
  void SetComputeStage(const char*, const char*) override {}
  // The atomic lets several threads report at once. Relaxed order is enough because no other data
  // is published through this value.
  void SetProgress(double iFraction, const char*) override { last.store(iFraction, std::memory_order_relaxed); }
  bool IsInterrupted() override { return false; }
  std::atomic<double> last{0.0};
};

// Times creation, Run and destruction together, since iMake is called anew in each iteration.
// iMake must return an owning pointer, or the operators would leak.
template <class Make>
void RunOperator(benchmark::State& state, Make&& iMake, bool iCallback = false) {
  const KVXPolyMeshImpl& mesh = Terrain(static_cast<int>(state.range(0)));
  // The limit lasts as long as this object, so it has to stay in scope around the whole loop.
  KVXTaskParallel::ScopedConcurrency limit(static_cast<int>(state.range(1)));
  CountingCallback cb;
  for (auto _ : state) {
    auto op = iMake(mesh);
    // The test is made at run time, so the operator type needs a SetCallback member even when no
    // callback is wanted. The callback is declared outside the loop and so outlives the operator.
    if (iCallback) op->SetCallback(&cb);
    benchmark::DoNotOptimize(op->Run());
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["threads"] = static_cast<double>(state.range(1));
}

void BM_SteepestSlope(benchmark::State& state) {
  RunOperator(state, [](const KVXIPolyMesh& m) {
    return std::unique_ptr<KVXPolyMeshSteepestSlopeOperator>(
        KVXPolyMeshSteepestSlopeOperator::CreateInstance(m, KVXGetDefaultTolerance()));
  });
}
// Differs from BM_SteepestSlope only in the final true, so the gap between the two is the cost of
// the callback.
void BM_SteepestSlopeWithCallback(benchmark::State& state) {
  RunOperator(
      state,
      [](const KVXIPolyMesh& m) {
        return std::unique_ptr<KVXPolyMeshSteepestSlopeOperator>(
            KVXPolyMeshSteepestSlopeOperator::CreateInstance(m, KVXGetDefaultTolerance()));
      },
      true);
}
void BM_RidgeValley(benchmark::State& state) {
  RunOperator(state, [](const KVXIPolyMesh& m) {
    return std::unique_ptr<KVXPolyMeshRidgeValleyOperator>(
        KVXPolyMeshRidgeValleyOperator::CreateInstance(m, KVXGetDefaultTolerance()));
  });
}
void BM_MorseParallel(benchmark::State& state) {
  RunOperator(state, [](const KVXIPolyMesh& m) {
    return std::unique_ptr<KVXPolyMeshCriticalMorseIndexOperator>(
        KVXPolyMeshCriticalMorseIndexOperator::CreateInstance(m));
  });
}
void BM_MorseParallelWithCallback(benchmark::State& state) {
  RunOperator(
      state,
      [](const KVXIPolyMesh& m) {
        return std::unique_ptr<KVXPolyMeshCriticalMorseIndexOperator>(
            KVXPolyMeshCriticalMorseIndexOperator::CreateInstance(m));
      },
      true);
}
// Uses the second factory function but takes the same mesh and thread arguments as
// BM_MorseParallel, so the results can be compared row by row.
void BM_MorseSequential(benchmark::State& state) {
  RunOperator(state, [](const KVXIPolyMesh& m) {
    return std::unique_ptr<KVXPolyMeshCriticalMorseIndexOperator>(
        KVXPolyMeshCriticalMorseIndexOperator::CreateInstance2(m));
  });
}
// Constructs the implementation directly; this operator takes no tolerance.
void BM_Ring(benchmark::State& state) {
  RunOperator(state, [](const KVXIPolyMesh& m) { return std::make_unique<KVXPolyMeshRingOperatorImpl>(m); });
}
// Has its own loop, without a callback, and like RunOperator times creation together with Run.
void BM_VertexGradient(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = Terrain(static_cast<int>(state.range(0)));
  KVXTaskParallel::ScopedConcurrency limit(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    std::unique_ptr<KVXPolyMeshVertexGradientOperator> op(
        KVXPolyMeshVertexGradientOperator::CreateInstance(mesh, KVXGetDefaultTolerance()));
    benchmark::DoNotOptimize(op->Run());
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["threads"] = static_cast<double>(state.range(1));
}
void BM_TerrainChecker(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = Terrain(static_cast<int>(state.range(0)));
  KVXTaskParallel::ScopedConcurrency limit(static_cast<int>(state.range(1)));
  std::vector<int> found;
  for (auto _ : state) {
    // Clearing limits the reported count to one pass and keeps the capacity, so later iterations
    // need not grow the vector again.
    found.clear();
    KVXPolyMeshTerrainChecker checker(mesh);
    benchmark::DoNotOptimize(checker.GetOverhangingTriangles(found));
  }
  state.counters["overhanging"] = static_cast<double>(found.size());
  state.counters["threads"] = static_cast<double>(state.range(1));
}

// Per-triangle result storage: the runtime's concurrent hash map against a
// dense array with presence flags, filled by the same parallel loop.
void BM_StoreConcurrentHashMap(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  KVXTaskParallel::ScopedConcurrency limit(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    KVXConcurrentHashMap<int, KVXMathVector> map(8);
    map.max_load_factor(4.0f);
    // Keys run from 1 to n like triangle indices. Every iteration of the loop inserts a different
    // key, but threads still share the map's structure.
    KVXTaskParallel::For(n, [&map](std::int64_t i) { map[static_cast<int>(i) + 1] = KVXMathVector(1, 2, 3); });
    benchmark::DoNotOptimize(map.size());
  }
}
void BM_StoreDenseArray(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  KVXTaskParallel::ScopedConcurrency limit(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    // One extra entry lets the one-based index be used directly; entry 0 stays unused. Allocation
    // and initialisation are timed, as the map's construction is above.
    std::vector<KVXMathVector> values(static_cast<std::size_t>(n) + 1);
    // Flags are char and not bool because std::vector<bool> packs several flags into one word, and
    // threads setting neighbouring flags would then race.
    std::vector<char> present(static_cast<std::size_t>(n) + 1, 0);
    KVXTaskParallel::For(n, [&](std::int64_t i) {
      values[static_cast<std::size_t>(i) + 1] = KVXMathVector(1, 2, 3);
      present[static_cast<std::size_t>(i) + 1] = 1;
    });
    benchmark::DoNotOptimize(present.data());
  }
}

// Drop paths: Init (sub-operators and tables), the vertex slope tables alone,
// and one descending and one ascending path from every vertex.
std::unique_ptr<KVXPolyMeshDropPathOnTerrainOperatorImpl> MakeDropPath(const KVXIPolyMesh& iMesh) {
  // The cast exposes Init and ComputeSlopesAtVertex of the implementation. Init is left to the
  // caller, so that it can be timed or kept out of the timing.
  std::unique_ptr<KVXPolyMeshDropPathOnTerrainOperatorImpl> op(static_cast<KVXPolyMeshDropPathOnTerrainOperatorImpl*>(
      KVXPolyMeshDropPathOnTerrainOperator::CreateInstance(iMesh, KVXGetDefaultTolerance())));
  op->ChangeSlopeTestStatus(false);
  return op;
}
void BM_DropPathInit(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = Terrain(static_cast<int>(state.range(0)));
  KVXTaskParallel::ScopedConcurrency limit(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    // A new operator for each iteration, so that Init does its full work every time.
    auto op = MakeDropPath(mesh);
    benchmark::DoNotOptimize(op->Init());
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["threads"] = static_cast<double>(state.range(1));
}
void BM_DropPathVertexSlopes(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = Terrain(static_cast<int>(state.range(0)));
  auto op = MakeDropPath(mesh);
  // Prepares the tables before the timing starts; only the slope queries are measured.
  op->Init();
  std::vector<KVXPolyMeshDropPathOnTerrainOperator::Slope_t> slopes;
  for (auto _ : state)
    for (int v = 1; v <= mesh.GetMaxVertexIndex(); ++v)
      for (int d = 0; d < 2; ++d) {
        // Reusing the vector's capacity keeps most allocations out of the measurement.
        slopes.clear();
        benchmark::DoNotOptimize(op->ComputeSlopesAtVertex(v, d, slopes));
      }
  // The vertex count is multiplied by the iterations and divided by the time: 25,000 vertices, 10
  // iterations and 0.5 s give 500,000 per second. Each vertex stands for two calls, one per
  // direction.
  state.counters["vertices/s"] =
      benchmark::Counter(static_cast<double>(mesh.GetNbVertices()), benchmark::Counter::kIsIterationInvariantRate);
}
void BM_DropPathAllVertices(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = Terrain(static_cast<int>(state.range(0)));
  // Operators are kept per mesh, so Init is not repeated for each thread count. Terrain is called
  // above, before this map is built, so the mesh cache is destroyed after the operators that were
  // created from it.
  static std::map<int, std::unique_ptr<KVXPolyMeshDropPathOnTerrainOperatorImpl>> ops;
  auto& op = ops[static_cast<int>(state.range(0))];
  if (!op) {
    op = MakeDropPath(mesh);
    op->Init();
  }
  // Set after Init, so the thread count applies to the path tracing and not to the preparation.
  KVXTaskParallel::ScopedConcurrency limit(static_cast<int>(state.range(1)));
  const int n = mesh.GetMaxVertexIndex();
  std::atomic<std::int64_t> elements{0};
  // All threads share one operator, and the const reference restricts them to its const Run.
  const KVXPolyMeshDropPathOnTerrainOperatorImpl& flow = *op;
  for (auto _ : state) {
    // Each k encodes a vertex and a direction: k = 5 gives vertex 5 / 2 + 1 = 3 and direction 1.
    // Running to 2n covers both directions of vertices 1 to n.
    KVXTaskParallel::For(2 * static_cast<std::int64_t>(n), [&](std::int64_t k) {
      KVXPolyMeshDropPathOnTerrainOperator::Path_t path;
      flow.Run(static_cast<int>(k / 2) + 1, static_cast<int>(k % 2), path);
      elements.fetch_add(static_cast<std::int64_t>(path.size()), std::memory_order_relaxed);
    });
  }
  // 2n is the number of paths of one iteration, so the counter scales it by the iterations. The
  // element total below has already been summed over all of them and is only divided by time.
  state.counters["paths/s"] = benchmark::Counter(2.0 * n, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["elements/s"] = benchmark::Counter(static_cast<double>(elements.load()), benchmark::Counter::kIsRate);
  state.counters["threads"] = static_cast<double>(state.range(1));
}
// The graph of the ridge and valley bars, without (0) and with (1) extension
// of ridge and valley ends (length filter 0), 8 threads.
void BM_RidgeValleyGraph(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = Terrain(static_cast<int>(state.range(0)));
  std::unique_ptr<KVXPolyMeshRidgeValleyOperator> bars(
      KVXPolyMeshRidgeValleyOperator::CreateInstance(mesh, KVXGetDefaultTolerance()));
  // The bars and the flow operator are prepared once, outside the timing, and shared by all
  // iterations.
  bars->Run();
  auto flow = MakeDropPath(mesh);
  flow->Init();
  KVXPolyMeshRidgeValleyGraphOperator::RunOptions options;
  options.m_TypesToExtend = {0, 1};
  options.m_UseLengthFilter = true;
  std::ostringstream sink;
  std::ostream* previous = KVXGMQOutput::GetOut().SetStream(&sink);
  std::size_t nodes = 0;
  for (auto _ : state) {
    auto op = KVXPolyMeshRidgeValleyGraphOperator::CreateInstanceNew(*bars, mesh, KVXGetDefaultTolerance());
    // Passes a plain pointer while flow keeps ownership; flow is declared before the loop and so
    // outlives each graph operator.
    op->SetFlowOperator(flow.get());
    // A null pointer selects the run without extension.
    benchmark::DoNotOptimize(op->Run(state.range(1) ? &options : nullptr));
    nodes = op->GetGraph().m_Nodes.size();
    sink.str("");
  }
  // Restored before sink is destroyed at the end of the function.
  KVXGMQOutput::GetOut().SetStream(previous);
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["triangles"] = mesh.GetNbTriangles();
}

// Four meshes times four thread counts, 16 runs; the jittered terrains 3 to 5 are left out.
void DropPathArgs(benchmark::internal::Benchmark* b) {
  for (int mesh : {0, 1, 2, 6})
    for (int threads : {1, 2, 4, 8}) b->Args({mesh, threads});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}
void MeshArgs(benchmark::internal::Benchmark* b) {
  for (int mesh : {0, 1, 2, 6}) b->Args({mesh, 1});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}
// The second argument is the extension switch here, not a thread count.
void GraphArgs(benchmark::internal::Benchmark* b) {
  for (int mesh : {0, 1, 2, 6})
    for (int extend : {0, 1}) b->Args({mesh, extend});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void TerrainArgs(benchmark::internal::Benchmark* b) {
  for (int mesh = 0; mesh <= 6; ++mesh)
    for (int threads : {1, 2, 4, 8}) b->Args({mesh, threads});
  // Wall time is needed because the default CPU time covers the main thread only and would miss
  // the work of the others.
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}
// The first argument is the number of entries, not a mesh index.
void StoreArgs(benchmark::internal::Benchmark* b) {
  for (int n : {1000000})
    for (int threads : {1, 8}) b->Args({n, threads});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_SteepestSlope)->Apply(TerrainArgs);
BENCHMARK(BM_SteepestSlopeWithCallback)->Apply(TerrainArgs);
BENCHMARK(BM_RidgeValley)->Apply(TerrainArgs);
BENCHMARK(BM_MorseParallel)->Apply(TerrainArgs);
BENCHMARK(BM_MorseParallelWithCallback)->Apply(TerrainArgs);
BENCHMARK(BM_MorseSequential)->Apply(TerrainArgs);
BENCHMARK(BM_Ring)->Apply(TerrainArgs);
BENCHMARK(BM_VertexGradient)->Apply(TerrainArgs);
BENCHMARK(BM_TerrainChecker)->Apply(TerrainArgs);
BENCHMARK(BM_StoreConcurrentHashMap)->Apply(StoreArgs);
BENCHMARK(BM_StoreDenseArray)->Apply(StoreArgs);
BENCHMARK(BM_DropPathInit)->Apply(MeshArgs);
BENCHMARK(BM_DropPathVertexSlopes)->Apply(MeshArgs);
BENCHMARK(BM_DropPathAllVertices)->Apply(DropPathArgs);
BENCHMARK(BM_RidgeValleyGraph)->Apply(GraphArgs);

}  // namespace
