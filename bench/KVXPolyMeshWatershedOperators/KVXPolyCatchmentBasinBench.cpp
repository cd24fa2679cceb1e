// Catchment basins on fractal terrains of about 50K, 200K and 1M triangles
// (cell size 1), on a slope with noise (many small pits, about 200K triangles)
// and on three_peaks.off (its height along y swapped with z). One core.
// Argument: mesh index.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "KVXGMQOutput.h"
#include "KVXPolyCatchmentBasinOperator.h"
#include "KVXTaskParallel.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"
#include "internal/KVXPolyCatchmentBasinOperatorImpl.h"

namespace {

// Cells per side of the square grids; two triangles per cell give 49,928, 199,712 and 999,698.
const int kCells[] = {158, 316, 707};

double Noise(double x, double y) {
  std::uint32_t h = static_cast<std::uint32_t>(x * 73856093.0) ^ static_cast<std::uint32_t>(y * 19349663.0);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  // The low 16 bits scale to a height from 0 to 1, both ends included.
  return (h & 0xFFFF) / 65535.0;
}

const KVXPolyMeshImpl& Terrain(int iIndex) {
  static std::map<int, kvxtest::MeshPtr> cache;
  auto& mesh = cache[iIndex];
  if (!mesh) {
    if (iIndex < 3) {
      mesh = kvxtest::FractalTerrain(kCells[iIndex], 7);
    } else if (iIndex == 3) {
      // 316 cells over a length of 316 keep the cell size at 1. The slope rises by only 0.05 or
      // 0.03 per cell while the noise spans up to 1, so neighbouring heights often reverse and
      // form pits.
      mesh = kvxtest::HeightField(316, 316.0, [](double x, double y) { return 0.05 * x + 0.03 * y + Noise(x, y); });
    } else {
      mesh = kvxtest::ReadDataMesh("three_peaks.off");
      KVXMathPoint p;
      for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v)
        if (mesh->IsVertex(v)) {
          mesh->GetVertexPosition(v, p);
          mesh->SetVertexPosition(v, KVXMathPoint(p.GetX(), p.GetZ(), p.GetY()));
        }
    }
  }
  return *mesh;
}

// The process's peak resident size in MB (Linux), 0 elsewhere.
double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The number follows the six characters of the label and is in kB: 204800 gives 200 MB. Where
  // the file can't be opened, the loop ends at once and 0 is returned.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

void BM_CatchmentBasins(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = Terrain(static_cast<int>(state.range(0)));
  KVXTaskParallel::ScopedConcurrency limit(1);
  std::ostringstream sink;
  // The operator's messages go to a local buffer. The previous stream has to be restored before
  // this function returns, or the global output would point at a destroyed object.
  std::ostream* previous = KVXGMQOutput::GetOut().SetStream(&sink);
  KVXPolyCatchmentBasinOperatorImpl::PhaseTimes sum;
  double basins = 0, flows = 0, failed = 0;
  for (auto _ : state) {
    // The cast to the implementation class gives access to Times and Flows, which are read after
    // Run.
    std::unique_ptr<KVXPolyCatchmentBasinOperatorImpl> op(static_cast<KVXPolyCatchmentBasinOperatorImpl*>(
        KVXPolyCatchmentBasinOperator::CreateInstance(mesh, KVXGetDefaultTolerance())));
    KVXPolyCatchmentBasinOperator::Result_t result;
    // Failures add up over the iterations, whereas the basin and flow counts below are those of
    // the last one.
    if (op->Run(result) < 0) failed += 1;
    const auto& t = op->Times();
    sum.copy += t.copy;
    sum.init += t.init;
    sum.trace += t.trace;
    sum.complex += t.complex;
    sum.flood += t.flood;
    basins = static_cast<double>(result.m_Basins.size());
    flows = static_cast<double>(op->Flows().size());
    // Empties the buffer so that messages don't pile up from one iteration to the next.
    sink.str("");
  }
  KVXGMQOutput::GetOut().SetStream(previous);
  const double n = static_cast<double>(state.iterations());
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["basins"] = basins;
  state.counters["flows"] = flows;
  state.counters["failed"] = failed;
  // Phase times are summed in seconds and shown as mean milliseconds: 0.5 s over 10 iterations
  // gives 50.
  state.counters["copy_ms"] = 1e3 * sum.copy / n;
  state.counters["init_ms"] = 1e3 * sum.init / n;
  state.counters["trace_ms"] = 1e3 * sum.trace / n;
  state.counters["complex_ms"] = 1e3 * sum.complex / n;
  state.counters["flood_ms"] = 1e3 * sum.flood / n;
  // The peak belongs to the process, so it also includes the meshes and runs of earlier cases.
  state.counters["peak_MB"] = PeakMegabytes();
}

BENCHMARK(BM_CatchmentBasins)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
