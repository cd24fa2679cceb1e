// The ridge and valley graph: nodes, graph vertices, arcs and loops from given
// bars, and its extension by drop paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "KVXPolyMeshDropPathOnTerrainOperator.h"
#include "KVXPolyMeshRidgeValleyGraphOperator.h"
#include "KVXPolyMeshRidgeValleyOperator.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"
#include "WatershedTestCallback.h"

namespace {

using Edge = KVXPolyMeshRidgeValleyOperator::Edge_t;
using Graph = KVXPolyMeshRidgeValleyGraph;
using Options = KVXPolyMeshRidgeValleyGraphOperator::RunOptions;
constexpr KVXResult kFail = static_cast<KVXResult>(0x80004005u);

// Ridge and valley bars given by the test.
class GivenBars : public KVXPolyMeshRidgeValleyOperator {
 public:
  // Both lists are taken by value and moved in, so the fake owns its bars and a test can pass
  // temporaries.
  GivenBars(std::vector<std::pair<int, int>> iRidges, std::vector<std::pair<int, int>> iValleys)
      : _ridges(std::move(iRidges)), _valleys(std::move(iValleys)) {}
  void SetSteepestSlopeOperator(KVXPolyMeshSteepestSlopeOperator*) override {}
  void SetCallback(KVXPolyMeshWatershedCallback*) override {}
  // There is nothing to compute: the bars are complete once the constructor ends, so GetRidges and
  // GetValleys work whether or not Run was called.
  KVXResult Run() override { return 0; }
  // The filter is unnamed and ignored, so the graph operator under test receives each given ridge
  // bar whatever predicate it passes.
  KVXResult GetRidges(std::vector<std::vector<Edge>>& ioEdges,
                      const std::function<bool(const Edge&)>&) const override {
    return Get(_ridges, ioEdges);
  }
  KVXResult GetValleys(std::vector<std::vector<Edge>>& ioEdges,
                       const std::function<bool(const Edge&)>&) const override {
    return Get(_valleys, ioEdges);
  }
  // False even for the given bars. A graph built on this fake has to take its bar types from
  // GetRidges and GetValleys, not from these queries.
  bool IsRidge(const std::pair<int, int>&) const override { return false; }
  bool IsValley(const std::pair<int, int>&) const override { return false; }

 private:
  // Appends one group of one edge per bar and keeps what ioEdges already held. The two ids are
  // sorted, so {7, 3} and {3, 7} both become an edge starting 3, 7. The last two values are 1 and
  // 2 for each bar, not the triangles that really border it.
  static KVXResult Get(const std::vector<std::pair<int, int>>& iBars, std::vector<std::vector<Edge>>& ioEdges) {
    for (const auto& [a, b] : iBars) ioEdges.push_back({Edge{std::min(a, b), std::max(a, b), 1, 2}});
    return 0;
  }
  std::vector<std::pair<int, int>> _ridges, _valleys;
};

// A flow operator whose paths are given by the test.
class GivenFlow : public KVXPolyMeshDropPathOnTerrainOperator {
 public:
  explicit GivenFlow(Path_t iPath) : _path(std::move(iPath)) {}
  void SetSlopeOperator(KVXPolyMeshSteepestSlopeOperator*) override {}
  void SetIndexOperator(KVXPolyMeshCriticalMorseIndexOperator*) override {}
  void SetRidgeValleyOperator(KVXPolyMeshRidgeValleyOperator*) override {}
  void SetCallback(KVXPolyMeshWatershedCallback*) override {}
  KVXResult Init() override { return 0; }
  // Appends the same stored path whatever the start, and reports success even when that path is
  // empty. This lets a test feed the extension step a path that a real flow would be unlikely to
  // give.
  KVXResult Run(int, int, Path_t& ioPath) const override {
    ioPath.insert(ioPath.end(), _path.begin(), _path.end());
    return 0;
  }
  // This overload succeeds without touching the path, so an operator that called it would see an
  // extension with no elements added.
  KVXResult Run(const KVXMathPoint&, int, int, Path_t&) const override { return 0; }

 private:
  Path_t _path;
};

// The 8 must stay equal to the cell count used in Grid, or the ids would name other vertices than
// the intended (i, j).
int V(int i, int j) { return kvxtest::HeightFieldVertex(8, i, j); }

// A tilted plane with cells of side 1, so V(i, j) lies at height 0.01 i + 0.02 j. The slope gives
// the ends of a chain different heights: V(1, 1) is at 0.03 and V(3, 1) at 0.05, which makes V(3,
// 1) the upper end in the extension tests.
kvxtest::MeshPtr Grid() {
  return kvxtest::HeightField(8, 8.0, [](double x, double y) { return 0.01 * x + 0.02 * y; });
}

// The vertex ids along an arc's elements, in list order (each element's ids).
std::vector<std::set<int>> ArcIds(const Graph::Arc_t& iArc) {
  // Element ends are weak pointers and are locked without a check, so the Graph that owns the
  // nodes must still be alive. A set is used because the two ends of an element come in no
  // promised order.
  std::vector<std::set<int>> ids;
  for (const auto& e : iArc.m_ArcElems) ids.push_back({e->m_Ends[0].lock()->m_VertexId, e->m_Ends[1].lock()->m_VertexId});
  return ids;
}

TEST(KVXPolyMeshRidgeValleyGraphOperator, InitialGraphShapes) {
  auto mesh = Grid();
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> ridges, valleys;
    // Nodes count the distinct mesh vertices on the bars, while graph vertices count only the
    // places where arcs end. The straight chain has 3 bars and 4 nodes but 2 graph vertices and 1
    // arc. In "ridge into valley" only two bars meet at V(3, 1), yet the change of type splits the
    // chain there: 3 graph vertices and 2 arcs. A closed ring has no end at all, so it becomes a
    // loop with 4 nodes and no graph vertex.
    std::size_t vertices, arcs, loops, nodes;
  } cases[] = {
      {"empty", {}, {}, 0, 0, 0, 0},
      {"one ridge bar", {{V(1, 1), V(2, 1)}}, {}, 2, 1, 0, 2},
      {"straight chain", {{V(1, 1), V(2, 1)}, {V(2, 1), V(3, 1)}, {V(3, 1), V(4, 1)}}, {}, 2, 1, 0, 4},
      {"three chains", {{V(2, 2), V(3, 2)}, {V(3, 2), V(4, 2)}, {V(2, 2), V(2, 3)}, {V(2, 2), V(1, 1)}}, {}, 4, 3, 0, 5},
      {"ridge into valley", {{V(1, 1), V(2, 1)}, {V(2, 1), V(3, 1)}}, {{V(3, 1), V(4, 1)}, {V(4, 1), V(5, 1)}}, 3, 2,
       0, 5},
      {"closed ring", {{V(1, 1), V(2, 1)}, {V(2, 1), V(2, 2)}, {V(2, 2), V(1, 2)}, {V(1, 2), V(1, 1)}}, {}, 0, 0, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GivenBars bars(c.ridges, c.valleys);
    auto op = KVXPolyMeshRidgeValleyGraphOperator::CreateInstanceNew(bars, *mesh, KVXGetDefaultTolerance());
    kvxtest::CaptureOutput out;
    // Null options ask for the graph of the bars alone, with no extension step.
    EXPECT_EQ(op->Run(nullptr), 0);
    EXPECT_EQ(op->GetReserved(), 0);
    // The graph is held in a local for the rest of the case, because arcs, elements and vertices
    // refer to each other through weak pointers that are locked below.
    const Graph g = op->GetGraph();
    EXPECT_EQ(g.m_Vertices.size(), c.vertices);
    EXPECT_EQ(g.m_Arcs.size(), c.arcs);
    EXPECT_EQ(g.m_Loops.size(), c.loops);
    EXPECT_EQ(g.m_Nodes.size(), c.nodes);
    EXPECT_TRUE(g.m_Spare.empty());
    std::size_t elems = 0;
    for (const auto& a : g.m_Arcs) {
      elems += a->m_ArcElems.size();
      ASSERT_TRUE(a->m_Start.lock() && a->m_End.lock());
      // Consecutive elements share a node; the ends are the arc's vertices.
      auto ids = ArcIds(*a);
      // An arc of one element skips this loop. For longer arcs, 0 shared ids would mean a gap in
      // the chain and 2 would mean the same bar twice in a row.
      for (std::size_t k = 1; k < ids.size(); ++k) {
        int shared = 0;
        for (int id : ids[k]) shared += static_cast<int>(ids[k - 1].count(id));
        EXPECT_EQ(shared, 1);
      }
      const int start = a->m_Start.lock()->m_Node.lock()->m_VertexId;
      const int end = a->m_End.lock()->m_Node.lock()->m_VertexId;
      // The element list must run from m_Start to m_End: a list stored in the opposite direction
      // would fail for arcs of two or more elements.
      EXPECT_EQ(ids.front().count(start), 1u);
      EXPECT_EQ(ids.back().count(end), 1u);
      for (const auto& e : a->m_ArcElems) EXPECT_EQ(e->m_Arc.lock(), a);
    }
    for (const auto& l : g.m_Loops) {
      elems += l->m_ArcElems.size();
      // A loop is closed, so it has no graph vertex to start from and its weak start pointer stays
      // empty.
      EXPECT_FALSE(l->m_Start.lock());
    }
    // Each bar must end up in exactly one arc or loop. For "three chains" the arcs hold 2 + 1 + 1
    // = 4 elements, the number of given bars.
    EXPECT_EQ(elems, c.ridges.size() + c.valleys.size());
    // The link between a graph vertex and its node goes both ways: weak from vertex to node, a raw
    // pointer from node back to vertex. The raw one is valid only while the graph vertex lives.
    for (const auto& v : g.m_Vertices) EXPECT_EQ(v->m_Node.lock()->m_GraphVertex, v.get());
    if (std::string(c.name) == "three chains") {
      for (const auto& v : g.m_Vertices) {
        if (v->m_Node.lock()->m_VertexId == V(2, 2)) {
          // V(2, 2) is where the three chains meet, so it has to list all three arcs.
          EXPECT_EQ(v->m_Arcs.size(), 3u);
        }
      }
    }
  }
}

TEST(KVXPolyMeshRidgeValleyGraphOperator, DoublonSecondRunAndTiming) {
  auto mesh = Grid();
  // The valley list repeats both ridge bars with their ends swapped. GivenBars sorts the ids, so
  // the graph operator meets the same two bars a second time under the other type.
  GivenBars bars({{V(1, 1), V(2, 1)}, {V(2, 1), V(3, 1)}}, {{V(2, 1), V(1, 1)}, {V(3, 1), V(2, 1)}});
  auto op = KVXPolyMeshRidgeValleyGraphOperator::CreateInstanceNew(bars, *mesh, KVXGetDefaultTolerance());
  kvxtest::CaptureOutput out;
  EXPECT_EQ(op->Run(nullptr), 0);
  const std::string text = out.Text();
  const std::string doublon = "KVXPolyMeshRidgeValleyGraphOperatorImpl::RunImpl : doublon !\n";
  EXPECT_NE(text.find(doublon), std::string::npos);
  // Equal first and last positions mean the message occurs exactly once, although two bars are
  // repeated.
  EXPECT_EQ(text.find(doublon), text.rfind(doublon));
  EXPECT_NE(text.find("KVXPolyMeshRidgeValleyGraphOperatorImpl::RunImpl : End Build Initial Graph = "),
            std::string::npos);
  const Graph g = op->GetGraph();
  ASSERT_EQ(g.m_Arcs.size(), 1u);
  // The first bar wins: each element keeps type 0 with count 1, and the repeated valley bar
  // neither adds its own type nor raises the count.
  for (const auto& e : g.m_Arcs[0]->m_ArcElems) EXPECT_EQ(e->m_Types, (std::map<int, std::uint64_t>{{0, 1}}));
  // Cleared so that the whole text of the second run can be compared, which proves that it logs
  // the skip message and nothing else.
  out.Clear();
  EXPECT_EQ(op->Run(nullptr), 0);
  EXPECT_EQ(out.Text(), "KVXPolyMeshRidgeValleyGraphOperatorImpl::RunImpl : has already results, skip\n");
  const Graph g2 = op->GetGraph();
  // These vectors hold pointers, so equality means the same objects. A second run that rebuilt an
  // identical graph would fail here.
  EXPECT_EQ(g2.m_Nodes, g.m_Nodes);
  EXPECT_EQ(g2.m_Arcs, g.m_Arcs);
}

// Extensions on a real terrain, with its own ridge and valley bars.
struct Terrain {
  // Declared before bars because members are initialised in order and bars is created from *mesh.
  // Destruction runs the other way, so the mesh also outlives the operator.
  kvxtest::MeshPtr mesh = kvxtest::FractalTerrain(24, 3);
  std::unique_ptr<KVXPolyMeshRidgeValleyOperator> bars{
      KVXPolyMeshRidgeValleyOperator::CreateInstance(*mesh, KVXGetDefaultTolerance())};
  // EXPECT rather than ASSERT, since a fatal assertion returns from its function and cannot be
  // used in a constructor.
  Terrain() { EXPECT_EQ(bars->Run(), 0); }
  // A new graph operator is made on each call. Reusing one would make the later calls skip, since
  // an operator that already has results does not run again with new options. The returned Graph
  // stays usable after the operator is gone.
  Graph Run(const Options* iOptions, KVXResult iExpected = 0, std::string* oText = nullptr) {
    auto op = KVXPolyMeshRidgeValleyGraphOperator::CreateInstanceNew(*bars, *mesh, KVXGetDefaultTolerance());
    RecordingCallback callback;
    op->SetCallback(&callback);
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op->Run(iOptions), iExpected);
    if (oText) *oText = out.Text();
    return op->GetGraph();
  }
};

std::size_t PathNodes(const Graph& iGraph) {
  std::size_t n = 0;
  // Nodes made from path points carry origin 1, so this count is 0 exactly when no extension added
  // a node.
  for (const auto& node : iGraph.m_Nodes) n += node->m_Origin == 1 ? 1 : 0;
  return n;
}

TEST(KVXPolyMeshRidgeValleyGraphOperator, ExtensionOptions) {
  Terrain t;
  const Graph initial = t.Run(nullptr);
  ASSERT_FALSE(initial.m_Nodes.empty());
  Options none;
  // Default options extend no type and must give as many nodes as a null pointer does.
  EXPECT_EQ(t.Run(&none).m_Nodes.size(), initial.m_Nodes.size());

  // Ridge ends only: every path node lies on a climb from an upper ridge end.
  Options ridges;
  ridges.m_TypesToExtend = {0};
  ridges.m_UseLengthFilter = true;
  ridges.m_LengthValue = 0.0;
  std::string text;
  const Graph extended = t.Run(&ridges, 0, &text);
  EXPECT_GT(PathNodes(extended), 0u);
  EXPECT_NE(text.find("KVXPolyMeshRidgeValleyGraphOperatorImpl::FilterExtension : nb extension after filters = "),
            std::string::npos);
  for (const auto& node : extended.m_Nodes)
    for (const auto& w : node->m_ArcElems) {
      auto e = w.lock();
      // Nodes hold their elements weakly, so an expired entry would mean an element was dropped
      // from the graph while a node still listed it.
      ASSERT_TRUE(e);
      // One element can carry several types, so each key of the map is checked. Valley bars stay
      // in the graph even though only type 0 is extended, which is why type 1 is accepted too.
      for (const auto& [type, n] : e->m_Types) EXPECT_TRUE(type == 0 || type == 1 || type == 4) << type;
    }

  // A covering threshold no path reaches refuses them all: the graph of the bars alone.
  Options covered = ridges;
  // Both types are extended, so the covering filter has to refuse the paths of ridge and valley
  // ends alike.
  covered.m_TypesToExtend = {0, 1};
  covered.m_UseCoveringFilter = true;
  covered.m_CoveringValue = 1e9;
  const Graph refused = t.Run(&covered);
  EXPECT_EQ(PathNodes(refused), 0u);
  // Refused paths must leave nothing behind, neither path nodes nor extra nodes of another origin.
  EXPECT_EQ(refused.m_Nodes.size(), initial.m_Nodes.size());

  // Extensions only: nodes made from path points.
  Options only = ridges;
  only.m_TypesToExtend = {0, 1};
  // The bars themselves are left out of the graph, so no node may keep a mesh vertex id: each one
  // has origin 1 and id -1.
  only.m_ExtensionsOnly = true;
  const Graph paths = t.Run(&only);
  ASSERT_FALSE(paths.m_Nodes.empty());
  for (const auto& node : paths.m_Nodes) {
    EXPECT_EQ(node->m_Origin, 1);
    EXPECT_EQ(node->m_VertexId, -1);
  }
}

TEST(KVXPolyMeshRidgeValleyGraphOperator, EmptyPathsAreRefusedByTheLengthFilter) {
  auto mesh = Grid();
  GivenBars bars({{V(1, 1), V(2, 1)}, {V(2, 1), V(3, 1)}}, {});
  // The flow reports success with no elements, so the extension exists as a candidate but has
  // length 0.
  GivenFlow flow({});
  Options o;
  o.m_TypesToExtend = {0};
  o.m_UseLengthFilter = true;
  auto op = KVXPolyMeshRidgeValleyGraphOperator::CreateInstanceNew(bars, *mesh, KVXGetDefaultTolerance());
  op->SetFlowOperator(&flow);
  kvxtest::CaptureOutput out;
  EXPECT_EQ(op->Run(&o), 0);
  // The chain has two ends but only one candidate: the climb starts at the upper end V(3, 1), not
  // at V(1, 1).
  EXPECT_NE(out.Text().find("KVXPolyMeshRidgeValleyGraphOperatorImpl::FilterExtension : nb extension before filters = 1\n"),
            std::string::npos);
  EXPECT_NE(out.Text().find(" : nb extension after filters = 0\n"), std::string::npos);
  EXPECT_EQ(PathNodes(op->GetGraph()), 0u);
  // Refusing the only extension leaves the single arc of the chain as it was.
  EXPECT_EQ(op->GetGraph().m_Arcs.size(), 1u);
}

TEST(KVXPolyMeshRidgeValleyGraphOperator, FailuresAreReturned) {
  // A ridge bar whose two vertices share one position: the final data fails.
  auto mesh = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 1}, {1, 0, 1}, {0, 1, 0}, {2, 1, 0}},
                                {{1, 2, 4}, {2, 3, 4}, {3, 5, 4}});
  GivenFlow flow({});
  Options o;
  o.m_TypesToExtend = {0};
  kvxtest::CaptureOutput out;
  {
    // Vertices 2 and 3 both lie at (1, 0, 1), so the second bar has length 0. The two bars share
    // no vertex, which gives 4 nodes and 2 arcs in the initial graph.
    GivenBars bars({{1, 4}, {2, 3}}, {});
    auto op = KVXPolyMeshRidgeValleyGraphOperator::CreateInstanceNew(bars, *mesh, KVXGetDefaultTolerance());
    op->SetFlowOperator(&flow);
    EXPECT_EQ(op->Run(&o), kFail);
    EXPECT_NE(
        out.Text().find("KVXPolyMeshRidgeValleyGraphOperatorImpl::ExtendGraph : confused points in same segment - 1!\n"),
        std::string::npos);
    // The record keeps the initial graph.
    EXPECT_EQ(op->GetGraph().m_Nodes.size(), 4u);
    EXPECT_EQ(op->GetGraph().m_Arcs.size(), 2u);
    // A new run after the failure starts from an empty record.
    EXPECT_EQ(op->Run(nullptr), 0);
    EXPECT_EQ(op->GetGraph().m_Nodes.size(), 4u);
    EXPECT_EQ(op->GetGraph().m_Arcs.size(), 2u);
  }
  {
    // Another bar made a node at that position: the final graph builder fails.
    GivenBars bars({{1, 2}, {2, 3}}, {});
    auto op = KVXPolyMeshRidgeValleyGraphOperator::CreateInstanceNew(bars, *mesh, KVXGetDefaultTolerance());
    op->SetFlowOperator(&flow);
    // The capture is shared with the block above and would otherwise still hold its messages.
    out.Clear();
    EXPECT_EQ(op->Run(&o), kFail);
    EXPECT_NE(out.Text().find("BuildInitialGraphExternal : same extremities !\n"), std::string::npos);
  }

  // A zero-length path element fails the extension.
  auto grid = Grid();
  KVXMathPoint p;
  grid->GetVertexPosition(V(3, 1), p);
  KVXPolyMeshDropPathOnTerrainOperator::PathElem_t zero;
  // Start and end are both the position of V(3, 1), the upper end of the chain, so the path begins
  // where an extension should but goes nowhere.
  zero.m_StartPoint = zero.m_EndPoint = p;
  GivenFlow zeroFlow({zero});
  GivenBars chain({{V(1, 1), V(2, 1)}, {V(2, 1), V(3, 1)}}, {});
  auto op2 = KVXPolyMeshRidgeValleyGraphOperator::CreateInstanceNew(chain, *grid, KVXGetDefaultTolerance());
  op2->SetFlowOperator(&zeroFlow);
  out.Clear();
  EXPECT_EQ(op2->Run(&o), kFail);
  EXPECT_NE(out.Text().find("KVXPolyMeshRidgeValleyGraphOperatorImpl::ExtendGraph: confused points in same segment - 3!\n"),
            std::string::npos);
  // As with the other failures, the graph still holds the one arc built from the bars before the
  // extension began.
  EXPECT_EQ(op2->GetGraph().m_Arcs.size(), 1u);
}

TEST(KVXPolyMeshRidgeValleyGraphOperator, CallbackStages) {
  Terrain t;
  auto op = KVXPolyMeshRidgeValleyGraphOperator::CreateInstanceNew(*t.bars, *t.mesh, KVXGetDefaultTolerance());
  RecordingCallback callback;
  op->SetCallback(&callback);
  Options o;
  o.m_TypesToExtend = {0, 1};
  kvxtest::CaptureOutput out;
  EXPECT_EQ(op->Run(&o), 0);
  const std::vector<std::string> expected = {
      "names KVXPolyMeshRidgeValleyGraphOperatorImpl 4",
      "stage KVXPolyMeshRidgeValleyGraphOperatorImpl FindExtendableExtremities",
      "stage KVXPolyMeshRidgeValleyGraphOperatorImpl ComputeExtensions",
      "stage KVXPolyMeshRidgeValleyGraphOperatorImpl FilterExtensions"};
  std::vector<std::string> graphEvents;
  for (const auto& e : callback.events)
    if (e.find("GraphOperatorImpl") != std::string::npos && e.rfind("progress", 0) != 0) graphEvents.push_back(e);
  EXPECT_EQ(graphEvents, expected);
  EXPECT_NE(std::find(callback.labels.begin(), callback.labels.end(), "Produce extensions"), callback.labels.end());
  // The range is checked on the fractions of all reporting operators, not only on those of the
  // graph operator.
  for (double f : callback.fractions) {
    EXPECT_GE(f, 0.0);
    EXPECT_LE(f, 1.0);
  }
}

TEST(KVXPolyMeshRidgeValleyGraphOperator, InterruptedRunKeepsTheInitialGraph) {
  Terrain t;
  auto op = KVXPolyMeshRidgeValleyGraphOperator::CreateInstanceNew(*t.bars, *t.mesh, KVXGetDefaultTolerance());
  // The argument 0 makes this callback interrupt the run, unlike the default one used in
  // CallbackStages.
  RecordingCallback callback(0);
  op->SetCallback(&callback);
  Options o;
  o.m_TypesToExtend = {0, 1};
  kvxtest::CaptureOutput out;
  // An interruption is not an error: Run still returns 0. A caller sees it only in the graph,
  // which holds the bars but no path nodes.
  EXPECT_EQ(op->Run(&o), 0);
  EXPECT_EQ(PathNodes(op->GetGraph()), 0u);
  EXPECT_FALSE(op->GetGraph().m_Nodes.empty());
}

}  // namespace
