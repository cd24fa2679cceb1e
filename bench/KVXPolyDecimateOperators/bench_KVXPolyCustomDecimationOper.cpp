// Decimation of bodies cut from fandisk_large.off (about 32K triangles) and
// its midpoint subdivisions (127K, 507K) into faces along their sharp edges
// (dihedral angle above 30 degrees), with vertex normals and planar texture
// coordinates (u, v) = (x, y) / diagonal, in each mode of the custom
// decimation: chordal deviation diagonal / 1024 * 4 (mode 0), automatic level
// 2 (mode 1), and a target of 10% of the triangles (mode 2, from level 0).
// Counters: removed triangles per second (items_per_second), peak memory
// allocated by the run (peakMB), the largest distance from a result vertex to
// the input surface relative to the diagonal (maxDistanceRel), the largest
// angle in degrees between the normal of a result vertex inside a face and
// the normal of the input triangle closest to it (maxNormalDeg), the largest drift of texture
// coordinates from the planar map at the vertex's place (maxTextureDev), and
// the largest angle between such a normal and the mean normal of the result's
// own triangles around the vertex (maxNormalVsOwnDeg).
// BM_CustomDecimation_NoAttributes is the peers' case: to 10% of the
// triangles without normals or texture coordinates.
// BM_AttributeCollapser_Midpoints drives the collapser of every face directly
// to the mode-0 deviation and reports the share of targets whose far optimum
// was replaced by the bar's midpoint.
// BM_BodyFromBarGraph rebuilds the bodies from bar graphs of the same cuts:
// nodes plus bars per second; BM_BodyFromBarGraphWithSeams the same with the
// texture of every face cut along the plane x = centre of the box (one
// duplicate vertex per node on the seam).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "KVXPolyAttributeQuadricCollapser.h"
#include "KVXPolyBodyBarGraphBodyBuilder.h"
#include "KVXPolyBodyUtil.h"
#include "KVXPolyCompactMesh.h"
#include "KVXPolyCustomDecimationOper.h"
#include "KVXPolyListTriangleIterator.h"
#include "KVXPolyPointMeshDistance.h"
#include "KVXPolyPointMeshDistanceAccelerator.h"
#include "KVXTestBarGraphs.h"
#include "KVXTestBodies.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "bench_memory.h"

namespace {

struct Input {
  kvxtest::MeshPtr mesh;
  std::vector<int> labels;
  double diagonal = 0.0;
  std::unique_ptr<KVXPolyPointMeshDistanceAccelerator> accelerator;
};

Input& GetInput(int iLevels) {
  static std::map<int, Input> cache;
  auto it = cache.find(iLevels);
  if (it != cache.end()) return it->second;
  Input& input = cache[iLevels];
  kvxtest::MeshPtr mesh = kvxtest::ReadDataMesh("fandisk_large.off");
  if (!mesh) return input;
  if (iLevels > 0) mesh = kvxtest::Subdivided(*mesh, iLevels);
  mesh->Compact();
  KVXMathBox box;
  mesh->GetBoundingBox(box);
  input.diagonal = (box.GetMax() - box.GetMin()).Norm();
  input.labels = kvxtest::LabelBySharpEdges(*mesh, 30.0);
  KVXRawCollint none;
  KVXPolyListTriangleIterator iterator(none);
  input.accelerator.reset(KVXPolyPointMeshDistanceAccelerator::New(*mesh, iterator));
  input.mesh = std::move(mesh);
  return input;
}

struct Deviations {
  double distance = 0.0, normalDegrees = 0.0, ownNormalDegrees = 0.0, texture = 0.0;
};

double AngleDegrees(const KVXMathVector& iA, const KVXMathVector& iB) {
  const double denominator = iA.Norm() * iB.Norm();
  if (!(denominator > 0.0)) return 0.0;
  return std::acos(std::clamp(iA * iB / denominator, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

Deviations Measure(Input& ioInput, const KVXPolyBody& iBody) {
  Deviations d;
  const KVXPolyPointMeshDistance distance(1e-9, 1e-12);
  for (KVXIPolyMesh* mesh : kvxtest::FaceMeshes(iBody)) {
    if (!mesh) continue;
    KVXIPolySurfaceVertexNormalConstLayer* normals = mesh->GetVertexNormalConstLayer();
    KVXIPolySurfaceVertexTextureCoordinateConstLayer* texture = mesh->GetVertexTextureCoordinateConstLayer();
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
      if (!mesh->IsVertex(v)) continue;
      KVXMathPoint p;
      mesh->GetVertexPosition(v, p);
      KVXPolyPointMeshDistance::Result r;
      if (distance.Run(p, *ioInput.accelerator, r) != 0) continue;
      d.distance = std::max(d.distance, std::sqrt(r.distance));
      // Vertices on body edges and corners average the normals of their face
      // only: compared with a triangle across the edge they would measure the
      // crease, not the decimation.
      const bool onCell = static_cast<KVXPolyCompactMesh*>(mesh)->GetVertexCell(v) != nullptr;
      if (normals && r.triangle > 0 && !onCell) {
        KVXMathPoint c[3];
        ioInput.mesh->GetTrianglePositions(r.triangle, c);
        KVXMathVector n;
        normals->Get(v, n);
        d.normalDegrees = std::max(d.normalDegrees, AngleDegrees((c[1] - c[0]) ^ (c[2] - c[0]), n));
        // Against the result's own triangles around the vertex.
        KVXRawCollint around;
        mesh->GetTrianglesAroundVertex(v, around);
        KVXMathVector sum;
        for (const int t : around) {
          KVXMathPoint q[3];
          mesh->GetTrianglePositions(t, q);
          KVXMathVector tn = (q[1] - q[0]) ^ (q[2] - q[0]);
          const double length = tn.Norm();
          if (length > 0.0) sum = sum + tn * (1.0 / length);
        }
        d.ownNormalDegrees = std::max(d.ownNormalDegrees, AngleDegrees(sum, n));
      }
      if (texture) {
        double u = 0.0, w = 0.0;
        texture->Get(v, u, w);
        d.texture = std::max(d.texture, std::hypot(u - p.GetX() / ioInput.diagonal, w - p.GetY() / ioInput.diagonal));
      }
    }
    KVXPolyReleasePtr(normals);
    KVXPolyReleasePtr(texture);
  }
  d.distance /= ioInput.diagonal;
  return d;
}

kvxtest::BodyPtr Cut(const Input& iInput, bool iAttributes) {
  return kvxtest::MakeBody(*iInput.mesh, iInput.labels, iAttributes, 1.0 / iInput.diagonal, iAttributes);
}

void RunCustom(benchmark::State& state, int iMode, bool iAttributes) {
  Input& input = GetInput(static_cast<int>(state.range(0)));
  if (!input.mesh) {
    state.SkipWithError("cannot read fandisk_large.off");
    return;
  }
  const int triangles = input.mesh->GetNbTriangles();
  long long removed = 0, peak = 0;
  int result = 0, level = 0;
  kvxtest::BodyPtr last;
  for (auto _ : state) {
    state.PauseTiming();
    last.reset();
    kvxtest::BodyPtr body = Cut(input, iAttributes);
    const long long before = bench::LiveBytes().load();
    bench::PeakBytes() = before;
    state.ResumeTiming();

    KVXPolyCustomDecimationOper oper;
    oper.AddPolyBody(body.get());
    if (iMode == 0) oper.SetChordalDeviationMode(input.diagonal / 256.0, input.diagonal / 256.0);
    if (iMode == 1) oper.SetAutoMode(2);
    if (iMode == 2) oper.SetAutoMode(0, triangles / 10);
    result = oper.Run();
    level = oper.GetLevel();

    state.PauseTiming();
    peak = std::max(peak, bench::PeakBytes().load() - before);
    removed += triangles - Poly::GetNbFacets(body.get());
    last = std::move(body);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(removed);
  state.counters["triangles"] = triangles;
  state.counters["left"] = last ? Poly::GetNbFacets(last.get()) : 0;
  state.counters["faces"] = last ? last->GetNbFaces() : 0;
  state.counters["result"] = result;
  state.counters["level"] = level;
  state.counters["peakMB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  if (last) {
    const Deviations d = Measure(input, *last);
    state.counters["maxDistanceRel"] = d.distance;
    if (iAttributes) {
      state.counters["maxNormalDeg"] = d.normalDegrees;
      state.counters["maxNormalVsOwnDeg"] = d.ownNormalDegrees;
      state.counters["maxTextureDev"] = d.texture;
    }
  }
}

void BM_CustomDecimation_Deviation(benchmark::State& state) { RunCustom(state, 0, true); }
void BM_CustomDecimation_AutoLevel(benchmark::State& state) { RunCustom(state, 1, true); }
void BM_CustomDecimation_Target(benchmark::State& state) { RunCustom(state, 2, true); }
void BM_CustomDecimation_NoAttributes(benchmark::State& state) { RunCustom(state, 2, false); }
BENCHMARK(BM_CustomDecimation_Deviation)->ArgName("subdivisions")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomDecimation_AutoLevel)->ArgName("subdivisions")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomDecimation_Target)->ArgName("subdivisions")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomDecimation_NoAttributes)->ArgName("subdivisions")->Arg(0)->Unit(benchmark::kMillisecond);

void BM_AttributeCollapser_Midpoints(benchmark::State& state) {
  Input& input = GetInput(static_cast<int>(state.range(0)));
  if (!input.mesh) {
    state.SkipWithError("cannot read fandisk_large.off");
    return;
  }
  long positions = 0, midpoints = 0;
  const double d = input.diagonal / 256.0;
  for (auto _ : state) {
    state.PauseTiming();
    kvxtest::BodyPtr body = Cut(input, true);
    state.ResumeTiming();
    positions = midpoints = 0;
    for (KVXIPolyMesh* mesh : kvxtest::FaceMeshes(*body)) {
      KVXPolyAttributeQuadricCollapser collapser(mesh, nullptr, 1, 1);
      double normalScale = 0.0, textureScale = 0.0;
      KVXPolyCustomDecimationOper::UpdateScales(*mesh, d, normalScale, textureScale);
      collapser.SetNormalScale(normalScale);
      collapser.SetTextureScale(textureScale);
      collapser.SetBoundaryTolerance(d);
      collapser.SetFreezeNonEdgeFreeBars(1);
      KVXRawCollint triangles;
      mesh->GetTriangles(triangles);
      if (!collapser.BuildFromTriangles(triangles)) continue;
      while (d * d > static_cast<double>(collapser.GetMinimumCost())) {
        int removedTriangles = 0, removedVertex = 0;
        if (collapser.CollapseNextBar(removedTriangles, removedVertex) < 0) break;
      }
      positions += collapser.GetNbPositions();
      midpoints += collapser.GetNbMidpointReplacements();
    }
  }
  state.counters["targets"] = static_cast<double>(positions);
  state.counters["midpoints"] = static_cast<double>(midpoints);
  state.counters["midpointShare"] =
      positions > 0 ? static_cast<double>(midpoints) / static_cast<double>(positions) : 0.0;
}
BENCHMARK(BM_AttributeCollapser_Midpoints)->ArgName("subdivisions")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Cuts the texture of every face along x = the centre of the graph's box:
// the nodes of triangles on both sides get a second texture id for the right side.
void CutAlongMiddle(KVXPolyBodyBarGraph& ioGraph, std::size_t& oSeamNodes) {
  double lo = 1e300, hi = -1e300;
  for (unsigned n = 1; n <= static_cast<unsigned>(ioGraph.GetNbNodes()); ++n) {
    KVXMathPoint p;
    ioGraph.GetNodePosition(0, n, p);
    lo = std::min(lo, p.GetX());
    hi = std::max(hi, p.GetX());
  }
  const double middle = 0.5 * (lo + hi);
  auto centroidX = [&](unsigned iA, unsigned iB, unsigned iC) {
    KVXMathPoint a, b, c;
    ioGraph.GetNodePosition(0, iA, a);
    ioGraph.GetNodePosition(0, iB, b);
    ioGraph.GetNodePosition(0, iC, c);
    return (a.GetX() + b.GetX() + c.GetX()) / 3.0;
  };
  std::map<unsigned, std::vector<unsigned>> seams;  // face -> nodes with triangles on both sides
  for (unsigned n = 1; n <= static_cast<unsigned>(ioGraph.GetNbNodes()); ++n) {
    std::map<unsigned, int> sides;
    for (const unsigned b : ioGraph.GetNodeBars(n)) {
      unsigned f = 0;
      const unsigned apex = ioGraph.GetLoopNode(n, b);
      if (!apex || !ioGraph.GetAdjacentFace(n, b, f)) continue;
      unsigned n0 = 0, n1 = 0;
      ioGraph.GetBar(b, n0, n1);
      sides[f] |= centroidX(n0, n1, apex) > middle ? 2 : 1;
    }
    for (const auto& entry : sides)
      if (entry.second == 3) seams[entry.first].push_back(n);
  }
  oSeamNodes = 0;
  for (const auto& entry : seams) {
    kvxtest::CutTexture(ioGraph, entry.first, entry.second, [middle](const KVXMathPoint& c) { return c.GetX() > middle; },
                        1.0);
    oSeamNodes += entry.second.size();
  }
}

void BodyFromBarGraph(benchmark::State& state, bool iSeams) {
  Input& input = GetInput(static_cast<int>(state.range(0)));
  if (!input.mesh) {
    state.SkipWithError("cannot read fandisk_large.off");
    return;
  }
  long long elements = 0;
  std::size_t seamNodes = 0;
  int faces = 0, edges = 0, vertices = 0;
  KVXResult result = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto graph = kvxtest::MakeBarGraph(*input.mesh, input.labels, true, true);
    if (iSeams) CutAlongMiddle(*graph, seamNodes);
    elements += graph->GetNbNodes() + graph->GetNbBars();
    state.ResumeTiming();
    KVXPolyBody* body = nullptr;
    result = KVXPolyBodyBarGraphBodyBuilder(1, 1, 0).Run(*graph, body, nullptr);
    state.PauseTiming();
    if (body) {
      faces = body->GetNbFaces();
      edges = body->GetNbEdges();
      vertices = body->GetNbVertices();
      body->Release();
    }
    graph.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(elements);
  state.counters["triangles"] = input.mesh->GetNbTriangles();
  state.counters["faces"] = faces;
  state.counters["edges"] = edges;
  state.counters["vertices"] = vertices;
  state.counters["result"] = result;
  if (iSeams) state.counters["seamNodes"] = static_cast<double>(seamNodes);
}
void BM_BodyFromBarGraph(benchmark::State& state) { BodyFromBarGraph(state, false); }
void BM_BodyFromBarGraphWithSeams(benchmark::State& state) { BodyFromBarGraph(state, true); }
BENCHMARK(BM_BodyFromBarGraph)->ArgName("subdivisions")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodyFromBarGraphWithSeams)->ArgName("subdivisions")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
