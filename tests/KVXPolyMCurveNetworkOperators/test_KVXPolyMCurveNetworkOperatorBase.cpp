// Edge building and loop extraction of the shared network base, on networks
// whose curves and crossings the tests lay out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "KVXPolyMCNOCurve.h"
#include "KVXPolyMCNOEdge.h"
#include "KVXPolyMCNOLoop.h"
#include "KVXPolyMCNOPoint.h"
#include "KVXTestDiagnostics.h"
#include "internal/KVXPolyMCurveNetworkOperatorBaseImpl.h"

namespace {

// A network whose curves are lists of named points: the same name in two
// curves is one shared point; names in `crossings` are intersection points.
class HandNetwork : public KVXPolyMCurveNetworkOperatorBaseImpl {
 public:
  // Adds a curve through the named points (x = position in `positions`).
  KVXPolyMCNOCurve* AddCurve(const std::vector<std::string>& iNames, bool iClosed, bool iBorder = false) {
    auto* c = new KVXPolyMCNOCurve;
    for (const std::string& name : iNames) {
      auto it = _named.find(name);
      if (it == _named.end()) {
        KVXPolyMPoint location;
        location.SetVertex(static_cast<int>(_named.size()) + 1);
        location.SetPosition(Position(name));
        c->AddPoint(location, 1);
        _named[name] = c->GetPoint(c->GetNbPoints());
      } else {
        it->second->AddRef();
        c->InsertPoint(c->GetNbPoints() + 1, it->second);
        it->second->AddCurve(c);
      }
    }
    if (iClosed) c->SetClosed();
    c->SetBorderCurve(iBorder);
    _curves.Append(c);
    return c;
  }
  void Cross(const std::string& iName) {
    KVXPolyMCNOPoint* p = _named.at(iName);
    p->SetIntersectionPoint(1);
    _vertices.Append(p);
  }
  KVXPolyMCNOPoint* operator[](const std::string& iName) { return _named.at(iName); }
  // Each edge as "start-end" by point names.
  std::vector<std::string> Edges() {
    std::vector<std::string> out;
    for (int i = 1; i <= _edges.Size(); ++i) out.push_back(Name(_edges[i]));
    return out;
  }
  std::string Name(const KVXPolyMCNOEdge* iEdge) {
    KVXPolyMCNOPoint *s = nullptr, *t = nullptr;
    iEdge->GetExtremities(s, t);
    return NameOf(s) + "-" + NameOf(t);
  }
  std::string NameOf(const KVXPolyMCNOPoint* iPoint) {
    for (const auto& [name, point] : _named)
      if (point == iPoint) return name;
    return "?";
  }

  // Positions: a, b, c, d the corners of the unit square in turn, the other
  // letters on a circle of radius 3, distinct and stable.
  static KVXMathPoint Position(const std::string& iName) {
    const int corner = iName[0] - 'a';
    if (corner >= 0 && corner < 4) return KVXMathPoint(corner == 1 || corner == 2, corner >= 2, 0);
    const double t = 2 * 3.14159265358979 * (iName[0] - 'a') / 26.0;
    return KVXMathPoint(3 * std::cos(t), 3 * std::sin(t), 0);
  }

 private:
  std::map<std::string, KVXPolyMCNOPoint*> _named;
};

}  // namespace

TEST(KVXPolyMCurveNetworkOperatorBase, ClosedCurveWithoutCrossingGivesNoEdgeAndItsLine) {
  HandNetwork net;
  net.AddCurve({"a", "b", "c"}, true);
  kvxtest::CaptureOutput out;
  EXPECT_EQ(net.BuildEdgesNetwork(0, nullptr), 0);
  EXPECT_TRUE(net.Edges().empty());
  EXPECT_NE(out.Text().find("Pas de points d'intersection trouv\xE9s pour la courbe #1\n"), std::string::npos);
}

TEST(KVXPolyMCurveNetworkOperatorBase, ClosedCurveCrossedOnceNeedsItsMiddlePoint) {
  for (unsigned char middle : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(middle));
    HandNetwork net;
    net.AddCurve({"a", "b", "c", "d"}, true);  // the unit square
    net.Cross("a");
    kvxtest::CaptureOutput out;
    EXPECT_EQ(net.BuildEdgesNetwork(middle, nullptr), 0);
    if (!middle) {
      EXPECT_TRUE(net.Edges().empty());  // a-a from the point to itself never survives
    } else {
      // Half the perimeter from a is c: a-b-c and c-d-a.
      std::vector<std::string> edges = net.Edges();
      std::sort(edges.begin(), edges.end());
      EXPECT_EQ(edges, (std::vector<std::string>{"a-c", "c-a"}));
      EXPECT_TRUE(net["c"]->IsIntersectionPoint());
      EXPECT_EQ(net.NetworkVertices().Size(), 2);
    }
  }
}

TEST(KVXPolyMCurveNetworkOperatorBase, OpenCurvesGiveEdgesBetweenTheirCrossingsOnly) {
  HandNetwork net;
  net.AddCurve({"a", "b", "c", "d", "e"}, false);
  net.AddCurve({"f", "b", "c", "d", "g"}, false);  // runs along the first between b and d
  net.Cross("b");
  net.Cross("d");
  kvxtest::CaptureOutput out;
  EXPECT_EQ(net.BuildEdgesNetwork(0, nullptr), 0);
  EXPECT_EQ(net.Edges(), (std::vector<std::string>{"b-d"}));
  EXPECT_NE(out.Text().find("Nbre d'edges valides apr\xE8s filtrage des doublons: 1\n"), std::string::npos);
  KVXPolyMCNOEdge* e = net.NetworkEdges()[1];
  EXPECT_EQ(e->GetPoints()->Size(), 3);
  EXPECT_NE(e->GetSupportCurveID(), 0u);
  EXPECT_EQ(net["b"]->GetNbEdgesAround(), 1);
  // A second build keeps the registered edge and makes no duplicate.
  EXPECT_EQ(net.BuildEdgesNetwork(0, nullptr), 0);
  EXPECT_EQ(net.Edges(), (std::vector<std::string>{"b-d"}));
}

TEST(KVXPolyMCurveNetworkOperatorBase, TwoPointChainAtOneLocationGivesNoEdge) {
  HandNetwork net;
  KVXPolyMCNOCurve* c = net.AddCurve({"a", "b", "c"}, false);
  // b moved onto a with a's location: a zero-length chain a-b.
  c->GetPoint(2)->GetLocation() = c->GetPoint(1)->GetLocation();
  net.Cross("a");
  net.Cross("b");
  net.Cross("c");
  kvxtest::CaptureOutput out;
  EXPECT_EQ(net.BuildEdgesNetwork(0, nullptr), 0);
  EXPECT_EQ(net.Edges(), (std::vector<std::string>{"b-c"}));
}

TEST(KVXPolyMCurveNetworkOperatorBase, DanglingEdgeIsWalkedOutAndBackInsideItsLoop) {
  HandNetwork net;
  net.AddCurve({"a", "b", "c", "d"}, true);
  net.AddCurve({"b", "e"}, false);  // e hangs off the square at b
  for (const char* n : {"a", "b", "c", "d", "e"}) net.Cross(n);
  kvxtest::CaptureOutput out;
  ASSERT_EQ(net.BuildEdgesNetwork(0, nullptr), 0);
  ASSERT_EQ(net.NetworkEdges().Size(), 5);
  ASSERT_EQ(net.RunLoopExtraction(), 0);
  const KVXPolyMCNOEdge* dangling = nullptr;
  for (int i = 1; i <= net.NetworkEdges().Size(); ++i)
    if (net.Name(net.NetworkEdges()[i]) == "b-e") dangling = net.NetworkEdges()[i];
  ASSERT_NE(dangling, nullptr);
  int loopsWithIt = 0;
  for (void* l : net.NetworkLoops()) {
    const auto* loop = static_cast<const KVXPolyMCNOLoop*>(l);
    int count = 0;
    for (int i = 1; i <= loop->GetNbEdges(); ++i) count += loop->GetEdge(i) == dangling;
    if (count) {
      ++loopsWithIt;
      EXPECT_EQ(count, 2);
    }
  }
  EXPECT_EQ(loopsWithIt, 1);
  // Every edge side is walked once.
  for (int i = 1; i <= net.NetworkEdges().Size(); ++i) EXPECT_EQ(net.NetworkEdges()[i]->GetNbVisitedTimes(), 2);
  EXPECT_NE(out.Text().find("*** Nombre de Loop apr\xE8s filtrage: "), std::string::npos);
}

TEST(KVXPolyMCurveNetworkOperatorBase, LoopsAlongTheFreeBorderAreHoles) {
  HandNetwork net;
  net.AddCurve({"a", "b", "c", "d"}, true, /*border*/ true);
  for (const char* n : {"a", "b", "c", "d"}) net.Cross(n);
  kvxtest::CaptureOutput out;
  ASSERT_EQ(net.BuildEdgesNetwork(0, nullptr), 0);
  for (int i = 1; i <= net.NetworkEdges().Size(); ++i) EXPECT_TRUE(net.NetworkEdges()[i]->IsFreeEdge());
  ASSERT_EQ(net.RunLoopExtraction(), 0);
  EXPECT_EQ(net.NetworkLoops().Size(), 0);
  EXPECT_NE(out.Text().find("Nombre de Loop calcul\xE9""es: 2 dont 2 trou(s)\n"), std::string::npos) << out.Text();
}

TEST(KVXPolyMCurveNetworkOperatorBase, FaceWalkedFromTwoVerticesIsKeptOnce) {
  HandNetwork net;
  // Two squares sharing the side b-c: a b c d and b e f c.
  net.AddCurve({"a", "b", "c", "d"}, true);
  net.AddCurve({"b", "e", "f", "c"}, true);
  for (const char* n : {"a", "b", "c", "d", "e", "f"}) net.Cross(n);
  kvxtest::CaptureOutput out;
  ASSERT_EQ(net.BuildEdgesNetwork(0, nullptr), 0);
  EXPECT_EQ(net.NetworkEdges().Size(), 7);
  ASSERT_EQ(net.RunLoopExtraction(), 0);
  // No two kept loops are the same walk.
  const KVXRawCollPV& loops = net.NetworkLoops();
  for (int i = 1; i <= loops.Size(); ++i)
    for (int j = i + 1; j <= loops.Size(); ++j)
      EXPECT_FALSE(static_cast<KVXPolyMCNOLoop*>(loops[i])->IsSameLoop(*static_cast<KVXPolyMCNOLoop*>(loops[j])));
  EXPECT_GT(loops.Size(), 0);
}
