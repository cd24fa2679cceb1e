// One skinning pass (Run) over 100 bones, dual-quaternion and linear, with 4 or
// 8 influences per vertex, without and with a corrective shape set of 50
// shapes over the same 10% of the vertices (their weights change before every
// run, so the shapes are blended again inside it); and the blend of the shapes
// alone. Meshes: npm_bunny.off subdivided 2, 3 and 4 times (59K, 235K, 940K
// triangles) and icospheres of levels 5, 6 and 8 (20K, 82K, 1.3M triangles).
// items_per_second counts vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KVXPolyCorrectiveShape.h"
#include "KVXPolyDQSkinningOper.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

constexpr int kBones = 100;
constexpr int kShapes = 50;

// Mesh ids: 2, 3, 4 are the bunny subdivided so many times; 105, 106, 108 the
// icospheres of levels 5, 6 and 8.
KVXPolyMeshImpl* Mesh(int iId) {
  static std::map<int, kvxtest::MeshPtr> meshes;
  auto it = meshes.find(iId);
  if (it != meshes.end()) return it->second.get();
  kvxtest::MeshPtr mesh;
  if (iId > 100) {
    mesh = kvxtest::Icosphere(iId - 100);
  } else {
    kvxtest::MeshPtr bunny = kvxtest::ReadOFF(std::string(KVX_TEST_DATA_DIR) + "/npm_bunny.off");
    if (bunny) mesh = kvxtest::Subdivided(*bunny, iId);
  }
  // Taken before the move below, which leaves the local pointer empty; the mesh itself stays where
  // it is, owned by the map.
  KVXPolyMeshImpl* raw = mesh.get();
  if (raw) raw->CreateVertexNormalLayer();
  meshes[iId] = std::move(mesh);
  return raw;
}

// Gives every shape the same vertices, at positions 1, 11, 21 and so on of the list. Shape s moves
// them by 0.001 * s in x and by the opposite in z, so shape 0 equals the base and shape 49 is
// 0.049 away on each axis. The caller releases the result.
KVXPolyCorrectiveShape* MakeShapes(KVXIPolySurface& iSurface) {
  KVXRawCollint ids;
  iSurface.GetVertices(ids);
  std::vector<KVXRawCollint> lists(kShapes);
  std::vector<KVXRawColldouble> targets(kShapes);
  for (int s = 0; s < kShapes; ++s)
    for (int i = 1; i <= ids.Size(); i += 10) {
      KVXMathPoint p;
      iSurface.GetVertexPosition(ids[i], p);
      lists[static_cast<std::size_t>(s)].Append(ids[i]);
      // Three numbers per vertex, in the same order as the vertex list of the shape.
      targets[static_cast<std::size_t>(s)].Append(p.GetX() + 0.001 * s);
      targets[static_cast<std::size_t>(s)].Append(p.GetY());
      targets[static_cast<std::size_t>(s)].Append(p.GetZ() - 0.001 * s);
    }
  return KVXCreateKVXPolyCorrectiveShapeLinear(kShapes, lists.data(), targets.data(), nullptr, 0, "bench");
}

std::unique_ptr<KVXPolyDQSkinningOper> MakeOper(KVXPolyMeshImpl& iMesh, int iInfluences, bool iLinear,
                                                KVXPolyCorrectiveShape* iShape) {
  std::unique_ptr<KVXPolyDQSkinningOper> oper(KVXCreatePolyDQSkinningOper(&iMesh, kBones, iLinear ? 1 : 0, iShape));
  const int n = iMesh.GetNbVertices();
  std::vector<short> bones(static_cast<std::size_t>(iInfluences));
  std::vector<float> weights(static_cast<std::size_t>(iInfluences));
  // Weights are given by rank from 0, unlike vertex indices, which start at 1.
  for (int r = 0; r < n; ++r) {
    float sum = 0;
    for (int k = 0; k < iInfluences; ++k) {
      // Runs of 64 vertices share their bones: rank 640 with k = 1 gets bone 10 + 17 = 27. For up
      // to 8 influences the steps of 17 give different remainders modulo 100, so no vertex names a
      // bone twice.
      bones[static_cast<std::size_t>(k)] = static_cast<short>((r / 64 + 17 * k) % kBones);
      weights[static_cast<std::size_t>(k)] = 1.0f / static_cast<float>(k + 1);
      sum += weights[static_cast<std::size_t>(k)];
    }
    // Makes the weights sum to one: for 4 influences, 1, 1/2, 1/3 and 1/4 become 0.48, 0.24, 0.16
    // and 0.12.
    for (float& w : weights) w /= sum;
    oper->AddWeight(r, static_cast<short>(iInfluences), bones.data(), weights.data(), 0);
  }
  for (int b = 0; b < kBones; ++b) {
    // The constant third component keeps the axis from being null for any bone.
    const KVXMathVector axis(std::cos(b), std::sin(b), 0.5);
    // Each bone gets its own shift and angle; the angles go from -150 to 147 and are zero for bone
    // 50.
    const KVXMathTransformation m = KVXMathTransformation(KVXMathVector(0.01 * b, -0.02 * b, 0.005 * b)) *
                                    KVXMathTransformation(KVXMathLine(KVXMathPoint(), axis), 3.0 * b - 150.0);
    oper->SetBoneTransformation(b, m);
  }
  return oper;
}

// Args: mesh id, influences, linear (0/1), shapes (0/1).
void BM_Run(benchmark::State& state) {
  KVXPolyMeshImpl* mesh = Mesh(static_cast<int>(state.range(0)));
  if (!mesh) {
    state.SkipWithError("mesh not available");
    return;
  }
  KVXPolyCorrectiveShape* shape = state.range(3) ? MakeShapes(*mesh) : nullptr;
  std::unique_ptr<KVXPolyDQSkinningOper> oper =
      MakeOper(*mesh, static_cast<int>(state.range(1)), state.range(2) != 0, shape);
  int i = 0;
  for (auto _ : state) {
    if (shape)
      for (int s = 1; s <= kShapes; ++s) shape->SetWeight(s, 0.01 * ((s + i) % 50));
    ++i;
    if (oper->Run() != 0) state.SkipWithError("Run failed");
  }
  // The mesh is cached and serves later benchmarks, so the surface is restored before the operator
  // goes. The shape is released last, because the operator was made with it.
  oper->RestoreSurface();
  oper.reset();
  if (shape) shape->Release();
  state.SetItemsProcessed(state.iterations() * mesh->GetNbVertices());
  state.counters["triangles"] = mesh->GetNbTriangles();
}

void BM_EvaluateShapes(benchmark::State& state) {
  KVXPolyMeshImpl* mesh = Mesh(static_cast<int>(state.range(0)));
  if (!mesh) {
    state.SkipWithError("mesh not available");
    return;
  }
  KVXPolyCorrectiveShape* shape = MakeShapes(*mesh);
  // No skinning operator takes part here, so the shape is given its base surface directly, once
  // and outside the timing.
  shape->SetBaseSurface(mesh);
  int i = 0;
  for (auto _ : state) {
    for (int s = 1; s <= kShapes; ++s) shape->SetWeight(s, 0.01 * ((s + i) % 50));
    ++i;
    benchmark::DoNotOptimize(shape->GetPositions());
  }
  shape->Release();
  state.SetItemsProcessed(state.iterations() * mesh->GetNbVertices());
}

// The bunny meshes take every combination of influences, method and shapes, 24 runs; the
// icospheres vary only the method, with 4 influences and no shapes, 6 more.
void RunArgs(benchmark::internal::Benchmark* b) {
  for (int mesh : {2, 3, 4})
    for (int influences : {4, 8})
      for (int linear : {0, 1})
        for (int shapes : {0, 1}) b->Args({mesh, influences, linear, shapes});
  for (int mesh : {105, 106, 108})
    for (int linear : {0, 1}) b->Args({mesh, 4, linear, 0});
}

BENCHMARK(BM_Run)->Apply(RunArgs)->ArgNames({"mesh", "influences", "linear", "shapes"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateShapes)->Arg(2)->Arg(3)->Arg(4)->ArgName("mesh")->Unit(benchmark::kMillisecond);

}  // namespace
