// Building and solving the attribute quadrics of the 1M vertices of a wavy
// height-field grid (1000 x 1000 vertices, each quadric summed over the six
// triangles of its fan), without attributes and with normals and texture
// coordinates. items_per_second counts vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "KVXPolyAttributeQuadric.h"

namespace {

constexpr int kSide = 1000;

// The normal is the upward gradient normal (-dz/dx, -dz/dy, 1) of the height z, scaled to unit
// length, so a change to the wave formula must be carried into nx and ny as well.
KVXPolyVertexAttributeVector GridVertex(int i, int j, bool iAttributes) {
  KVXPolyVertexAttributeVector v(iAttributes, iAttributes);
  const double x = i * 0.01, y = j * 0.01;
  const double z = 0.05 * std::sin(3 * x) * std::cos(2 * y);
  v.SetPosition(x, y, z);
  const double nx = -0.15 * std::cos(3 * x) * std::cos(2 * y), ny = 0.1 * std::sin(3 * x) * std::sin(2 * y);
  const double len = std::sqrt(nx * nx + ny * ny + 1);
  v.SetNormal(nx / len, ny / len, 1 / len);
  v.SetTexture(0.05 * x, 0.05 * y);
  return v;
}

// Rows are stored one after another: vertex (i, j) lands at index j * kSide + i, the order
// BuildQuadrics relies on for its lookups.
std::vector<KVXPolyVertexAttributeVector> MakeGrid(bool iAttributes) {
  std::vector<KVXPolyVertexAttributeVector> grid;
  grid.reserve(kSide * kSide);
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) grid.push_back(GridVertex(i, j, iAttributes));
  return grid;
}

// The six fan neighbours of a vertex of the regular triangulation, in order.
constexpr int kFan[7][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, 0}};

void BuildQuadrics(const std::vector<KVXPolyVertexAttributeVector>& iGrid, std::vector<KVXPolyAttributeQuadric>& oQ) {
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      KVXPolyAttributeQuadric& q = oQ[j * kSide + i];
      // The caller's timed loop passes the same array again and again; without the reset each pass
      // would add to the sums of the one before.
      q.Reset();
      for (int k = 0; k < 6; ++k) {
        // Entry 6 of kFan repeats entry 0, so k + 1 closes the fan at k = 5 without a modulo.
        const int i1 = i + kFan[k][0], j1 = j + kFan[k][1], i2 = i + kFan[k + 1][0], j2 = j + kFan[k + 1][1];
        // Border vertices keep only the triangles that lie inside the grid: three at (5, 0), two
        // at (0, 0), one at (999, 0).
        if (i1 < 0 || j1 < 0 || i2 < 0 || j2 < 0 || i1 >= kSide || j1 >= kSide || i2 >= kSide || j2 >= kSide) continue;
        q.AddTriangle(iGrid[j * kSide + i], iGrid[j1 * kSide + i1], iGrid[j2 * kSide + i2]);
      }
    }
  }
}

void BM_AttributeQuadricBuild(benchmark::State& state) {
  const bool attributes = state.range(0) != 0;
  const std::vector<KVXPolyVertexAttributeVector> grid = MakeGrid(attributes);
  std::vector<KVXPolyAttributeQuadric> quadrics(grid.size());
  for (auto _ : state) {
    BuildQuadrics(grid, quadrics);
    benchmark::DoNotOptimize(quadrics.data());
    // Together with the escaped data pointer, this makes the compiler treat the quadrics as read,
    // so the stores cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.size()));
}

void BM_AttributeQuadricSolve(benchmark::State& state) {
  const bool attributes = state.range(0) != 0;
  const std::vector<KVXPolyVertexAttributeVector> grid = MakeGrid(attributes);
  std::vector<KVXPolyAttributeQuadric> quadrics(grid.size());
  // Built before the timed loop, so the timing covers only copying, adding, solving and
  // evaluating.
  BuildQuadrics(grid, quadrics);
  // Each vertex's quadric plus its right neighbour's, as a bar collapse would.
  int64_t solved = 0;
  for (auto _ : state) {
    solved = 0;
    KVXPolyVertexAttributeVector x(attributes, attributes);
    for (size_t v = 0; v + 1 < quadrics.size(); ++v) {
      // Summing into a copy leaves the stored quadrics unchanged for the next iteration.
      KVXPolyAttributeQuadric sum = quadrics[v];
      sum.Add(quadrics[v + 1]);
      // Restarts from the vertex's own values, so nothing carries over from the previous pair.
      x = grid[v];
      solved += sum.Solve(x) ? 1 : 0;
      benchmark::DoNotOptimize(sum.Evaluate(x));
    }
  }
  // The count restarts in each iteration, so this is the share of one pass over 999,999 pairs.
  state.counters["solvedShare"] = static_cast<double>(solved) / static_cast<double>(quadrics.size() - 1);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(quadrics.size() - 1));
}

}  // namespace

BENCHMARK(BM_AttributeQuadricBuild)->ArgName("attributes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttributeQuadricSolve)->ArgName("attributes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
