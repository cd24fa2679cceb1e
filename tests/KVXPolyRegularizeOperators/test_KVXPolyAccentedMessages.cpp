// The library's French messages are written in the Windows-1252 code page: an
// accented letter is one byte (0xE9 for e acute, 0xE0 for a grave), never the
// two bytes of UTF-8. A host that shows or greps them relies on those bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KVXPolyFixNonManifoldVerticesOperator.h"
#include "KVXPolyMeshGeodesicOperator.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"

namespace {

// Four triangles around vertex 1, the ring 2 (top), 3, 4, 5 (left): the
// shortest path from 5 to 3 jumps across the bar 1-2.
kvxtest::MeshPtr FlatFan() {
  return kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {0, 2, 0}, {1, 0.5, 0}, {0, -2, 0}, {-1, 0.5, 0}},
                           {{1, 3, 2}, {1, 2, 5}, {1, 5, 4}, {1, 4, 3}});
}

// The flat fan, answering wrongly once asked often enough: the triangles
// around vertex 5 are missing from the ringCallToHide-th request on, or the
// bar 1-2 shows one triangle at its barCallToFree-th request. Counts both.
class LateLyingFan : public kvxtest::ForwardingMesh {
 public:
  LateLyingFan() : ForwardingMesh(FlatFan()) {}
  KVXResult GetBarTriangles(int a, int b, int& t1, int& t2) const override {
    const KVXResult r = ForwardingMesh::GetBarTriangles(a, b, t1, t2);
    if (a + b == 3 && a * b == 2 && ++barCalls == barCallToFree) t2 = 0;
    return r;
  }
  KVXResult GetTrianglesAroundVertex(int v, KVXRawCollint& o) const override {
    if (v == 5 && ++ringCalls >= ringCallToHide && ringCallToHide > 0) {
      o.RemoveAll();
      return KVX_S_OK;
    }
    return ForwardingMesh::GetTrianglesAroundVertex(v, o);
  }
  int barCallToFree = 0;
  int ringCallToHide = 0;
  mutable int barCalls = 0;
  mutable int ringCalls = 0;
};

std::string GeodesicOnFan(int iBarCallToFree, int iRingCallToHide) {
  kvxtest::RefPtr<LateLyingFan> fan(new LateLyingFan);
  fan->barCallToFree = iBarCallToFree;
  fan->ringCallToHide = iRingCallToHide;
  KVXPolyMeshGeodesicOperator oper(fan.get());
  oper.SetComputeGeodesic();
  oper.SetStartExtremity(5);
  oper.SetEndExtremity(3);
  kvxtest::CaptureOutput capture;
  oper.Run();
  return capture.Text();
}

// The number of requests for the bar 1-2 that an honest run makes: the last
// one is the straightening's look at the bar the middle point slides on.
int BarRequestsOfAnHonestRun() {
  kvxtest::RefPtr<LateLyingFan> fan(new LateLyingFan);
  KVXPolyMeshGeodesicOperator oper(fan.get());
  oper.SetComputeGeodesic();
  oper.SetStartExtremity(5);
  oper.SetEndExtremity(3);
  oper.Run();
  return fan->barCalls;
}

struct MessageCase {
  const char* name;
  std::function<std::string()> run;
  std::vector<std::string> expected;
};

TEST(AccentedMessages, AreWrittenAsSingleWindows1252Bytes) {
  const MessageCase cases[] = {
      {"GeodesicAlreadyComputed",
       [] {
         kvxtest::MeshPtr sphere = kvxtest::Icosphere(2);
         KVXPolyMeshGeodesicOperator oper(sphere.get());
         oper.SetVerbose();
         oper.SetStartExtremity(1);
         oper.SetEndExtremity(sphere->GetMaxVertexIndex());
         oper.Run();
         kvxtest::CaptureOutput capture;
         oper.SetEndExtremity(2);
         oper.Run();
         return capture.Text();
       },
       {"--> Le chemin entre 1 et 2 a d\xE9j\xE0 \xE9t\xE9 calcul\xE9\n"}},
      {"EndsOfTheJumpedBarNotFound", [] { return GeodesicOnFan(0, 2); },
       {"@@@@ Erreur dans la r\xE9"
        "cup\xE9ration des extr\xE9mit\xE9s de l'edge\n"}},
      {"PointOnAFreeBar", [] { return GeodesicOnFan(BarRequestsOfAnHonestRun(), 0); },
       {"@@@@ Attention: on a une edge libre, ce n'est pas g\xE9r\xE9\n"}},
      {"VertexOnAFreeBorder",
       [] {
         kvxtest::MeshPtr grid = kvxtest::Grid(4);
         KVXPolyMeshGeodesicOperator oper(grid.get());
         oper.SetComputeGeodesic();
         // Along the bottom border, from corner to corner.
         oper.SetStartExtremity(1);
         oper.SetEndExtremity(5);
         kvxtest::CaptureOutput capture;
         oper.Run();
         return capture.Text();
       },
       {"@@@@ Le vertex est sur un bord libre, pas g\xE9r\xE9\n"}},
      {"NonManifoldVerticesDetected",
       [] {
         kvxtest::MeshPtr mesh = kvxtest::PinchedVertex();
         KVXPolyFixNonManifoldVerticesOperator op(*mesh);
         kvxtest::CaptureOutput capture;
         op.Run();
         return capture.Text();
       },
       {"1 vertex non-manifold ont \xE9t\xE9 d\xE9tect\xE9s\n", "Nbre de secteurs identifi\xE9s autour du vertex "}},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.run();
    for (const std::string& e : c.expected) EXPECT_NE(text.find(e), std::string::npos) << text;
    // No byte of a UTF-8 sequence for the letters above.
    EXPECT_EQ(text.find('\xC3'), std::string::npos) << text;
  }
}

}  // namespace
