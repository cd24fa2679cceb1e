/*
 * Checks that a boolean run gives the same outcome whatever the number of workers. One serial run
 * of each case is written out as a string, and the runs with 2 and 8 workers must produce that
 * same string. Each run builds its own pipeline from the two source meshes, so it does not see
 * what another run changed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KVXPolyBooleanTriangulator.h"
#include "KVXTaskParallel.h"
#include "KVXTestBooleanPipeline.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::BooleanPipeline;
using kvxtest::MeshPtr;

// Everything a run leaves behind, written out: result, messages, both
// meshes (triangles by number, vertex positions), side tables and the lists
// of new triangles.
std::string RunAndDescribe(const KVXIPolyMesh& iFirst, const KVXIPolyMesh& iSecond) {
  BooleanPipeline p(iFirst, iSecond, BooleanPipeline::FittedGrid{});
  KVXPolyBooleanTriangulator t(p.operand[0].get(), &p.sides[0], p.operand[1].get(), &p.sides[1], p.segments.get(),
                               &p.partition, p.arithmetic);
  std::string out;
  {
    kvxtest::CaptureOutput capture;
    out = "result " + std::to_string(t.Run(nullptr)) + "\n" + capture.Text();
  }
  for (int k = 0; k < 2; ++k) {
    const KVXIPolyMesh& mesh = *p.mesh[k];
    for (int tr = 1; tr <= mesh.GetMaxTriangleIndex(); ++tr) {
      int v[3];
      // Numbers without a live triangle are skipped, as the loop goes to the highest number and
      // not to the count.
      if (!mesh.IsTriangle(tr) || mesh.GetTriangle(tr, v) < 0) continue;
      out += std::to_string(tr) + ": " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " +
             std::to_string(v[2]) + " side " + std::to_string(p.sides[k].Get(tr)) + "\n";
    }
    for (int v = 1; v <= mesh.GetMaxVertexIndex(); ++v) {
      KVXMathPoint x;
      // std::to_string writes six decimals, so positions are compared to that precision.
      if (p.positions[k]->Get(v, x) >= 0)
        out += std::to_string(x.GetX()) + " " + std::to_string(x.GetY()) + " " + std::to_string(x.GetZ()) + "\n";
    }
    for (int side : {1, -1}) {
      const KVXRawCollint& list = *t.GetNewTriangles(k, side);
      // Written in list order, so the order of the new triangles has to match too.
      for (int i = 1; i <= list.Size(); ++i) out += std::to_string(list[i]) + " ";
      out += "\n";
    }
  }
  return out;
}

MeshPtr TurnedAboutX(const KVXIPolyMesh& iMesh, double iAngle) {
  const double c = std::cos(iAngle), s = std::sin(iAngle);
  return kvxtest::Transformed(iMesh, [&](const KVXMathPoint& p) {
    return KVXMathPoint(p.GetX(), c * p.GetY() - s * p.GetZ(), s * p.GetY() + c * p.GetZ());
  });
}

TEST(KVXPolyBooleanTriangulatorParallel, ResultsDoNotDependOnTheWorkers) {
  struct Case {
    const char* name;
    // Makers rather than meshes, so a mesh is built only when its case runs.
    std::function<MeshPtr()> first, second;
  };
  const Case cases[] = {
      {"spheres turned, with repairs", [] { return kvxtest::Icosphere(3); },
       [] { return TurnedAboutX(*kvxtest::Icosphere(3), 0.3); }},
      {"tori turned, with slow repairs", [] { return kvxtest::Torus(120, 48); },
       [] { return TurnedAboutX(*kvxtest::Torus(120, 48), 0.35); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshPtr first = c.first(), second = c.second();
    KVXTaskParallel::SetSerial(true);
    const std::string serial = RunAndDescribe(*first, *second);
    KVXTaskParallel::SetSerial(false);
    // A backward search from position 0 can only match at the very start. Without this check, two
    // runs failing in the same way would count as equal.
    ASSERT_EQ(serial.rfind("result 0\n", 0), 0u) << serial.substr(0, 2000);
    for (int workers : {2, 8}) {
      SCOPED_TRACE(workers);
      KVXTaskParallel::ScopedConcurrency limit(workers);
      EXPECT_TRUE(RunAndDescribe(*first, *second) == serial);
    }
  }
}

}  // namespace
