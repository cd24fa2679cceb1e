/*
 * Joins the ridge and valley bars of a terrain mesh into a graph of vertices, arcs and loops, and
 * can lengthen its free ends along steepest paths. RunImpl turns the bars into nodes and elements,
 * which BuildInitialGraphExternal chains into arcs. With options, ExtendGraph finds the free ends,
 * computes and filters a path for each, and BuildFinalGraph rebuilds the graph from bars and kept
 * paths. The steps share _graph, _positions, _extremities and _extensions, so their order matters:
 * the filters read the first graph's _positions, which BuildFinalGraph then clears. An interrupted
 * run returns 0 without marking results.
 */
#include "KVXPolyMeshRidgeValleyGraphOperator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "KVXIPolyMesh.h"
#include "KVXPolyMeshDropPathOnTerrainOperator.h"
#include "KVXPolyMeshRidgeValleyOperator.h"
#include "KVXPolyMeshWatershedCallback.h"
#include "KVXTaskParallel.h"
#include "internal/KVXPolyMeshDropPathOnTerrainOperatorImpl.h"
#include "internal/KVXPolyMeshWatershedUtil.h"

namespace {

using Graph = KVXPolyMeshRidgeValleyGraph;
using NodePtr = std::shared_ptr<Graph::Node_t>;
using ElemPtr = std::shared_ptr<Graph::ArcElem_t>;
using VertexPtr = std::shared_ptr<Graph::Vertex_t>;
using ArcPtr = std::shared_ptr<Graph::Arc_t>;
using Path = KVXPolyMeshDropPathOnTerrainOperator::Path_t;
using Edge = KVXPolyMeshRidgeValleyOperator::Edge_t;
using Clock = std::chrono::steady_clock;

constexpr const char* kClass = "KVXPolyMeshRidgeValleyGraphOperatorImpl";
constexpr const char* kRunImpl = "KVXPolyMeshRidgeValleyGraphOperatorImpl::RunImpl";
constexpr const char* kBuilder = "BuildInitialGraphExternal";
constexpr const char* kWalk = "BuildInitialGraphExternal::NextArcElem";
constexpr const char* kExtend = "KVXPolyMeshRidgeValleyGraphOperatorImpl::ExtendGraph";
constexpr const char* kFind = "KVXPolyMeshRidgeValleyGraphOperatorImpl::FindExtendableExtremities";
constexpr const char* kFilter = "KVXPolyMeshRidgeValleyGraphOperatorImpl::FilterExtension";

using Key = std::array<double, 3>;
// Positions are compared by exact coordinates, without tolerance: points that differ in the last
// bit are two nodes, and a path joins the graph only where its point equals a node's position
// exactly.
Key KeyOf(const KVXMathPoint& iP) { return {iP.GetX(), iP.GetY(), iP.GetZ()}; }
using PositionMap = std::map<Key, NodePtr>;

void Line(const char* iWhere, const char* iText) { kvxwatershed::WriteLine(iWhere, iText); }

template <class T>
void LineValue(const char* iWhere, const char* iText, T iValue) {
  std::ostringstream s;
  s << iText << iValue;
  kvxwatershed::WriteLine(iWhere, s.str().c_str());
}

double Seconds(Clock::time_point iStart) { return std::chrono::duration<double>(Clock::now() - iStart).count(); }

// The types set in this code are 0 for a ridge bar, 1 for a valley bar, 3 for a descending
// extension and 4 for a climbing one, so 3 goes with the valleys and 4 with the ridges. The -1
// that DominantType gives for an empty map also counts as valley.
bool IsValleyLike(int iType) { return !(iType == 0 || iType == 4 || iType == 5); }

// The map runs in rising type order and only a strictly larger count replaces the best, so a tie
// goes to the smaller type: {0:2, 1:2} gives 0, {0:2, 1:3} gives 1.
int DominantType(const std::map<int, std::uint64_t>& iTypes) {
  int best = -1;
  std::uint64_t count = 0;
  for (const auto& [type, n] : iTypes)
    if (best < 0 || n > count) {
      best = type;
      count = n;
    }
  return best;
}

bool Interrupted(KVXPolyMeshWatershedCallback* iCallback) { return iCallback && iCallback->IsInterrupted(); }

// Builds graph vertices, arcs and loops from the nodes and elements, appending
// to the record.
KVXResult BuildInitialGraphExternal(const std::set<NodePtr>& iNodes, const std::vector<ElemPtr>& iElems,
                                    PositionMap& ioPositions, Graph& ioGraph, KVXPolyMeshWatershedCallback* iCallback) {
  // Phase 1: nodes.
  for (const NodePtr& node : iNodes) {
    ioPositions[KeyOf(node->m_Position)] = node;
    ioGraph.m_Nodes.push_back(node);
    if (Interrupted(iCallback)) return KVX_S_OK;
  }
  // Phase 2: elements around nodes (per node its elements, by address).
  std::unordered_set<const Graph::Node_t*> known;
  known.reserve(iNodes.size());
  for (const NodePtr& node : iNodes) known.insert(node.get());
  std::unordered_map<const Graph::Node_t*, std::vector<ElemPtr>> around;
  around.reserve(iNodes.size());
  for (const ElemPtr& e : iElems) {
    // The ends are weak pointers, so the caller has to keep the nodes alive during the build. An
    // expired end, or one outside iNodes, fails the whole build.
    NodePtr a = e->m_Ends[0].lock(), b = e->m_Ends[1].lock();
    if (!a || !b) return KVX_E_FAIL;
    if (!known.count(a.get()) || !known.count(b.get())) {
      kvxwatershed::WriteLine(kBuilder, "can not find vertices");
      return KVX_E_FAIL;
    }
    a->m_ArcElems.push_back(e);
    b->m_ArcElems.push_back(e);
    if (a == b) {
      Line(kBuilder, " : same extremities !");
      return KVX_E_FAIL;
    }
    around[a.get()].push_back(e);
    around[b.get()].push_back(e);
    if (Interrupted(iCallback)) return KVX_S_OK;
  }
  for (auto& [node, elems] : around) {
    // Sorted by address for the binary search of the walk, and made unique so that an element
    // listed twice does not pass for two neighbours and hide a free end.
    std::sort(elems.begin(), elems.end());
    elems.erase(std::unique(elems.begin(), elems.end()), elems.end());
  }
  // Phase 3: graph vertices, for the nodes that have elements.
  std::unordered_set<const Graph::Node_t*> vertexNodes;
  std::map<Key, VertexPtr> vertexPositions;
  for (const NodePtr& node : iNodes) {
    auto found = around.find(node.get());
    if (found == around.end()) continue;
    const std::vector<ElemPtr>& elems = found->second;
    if (elems.empty()) {
      Line(kBuilder, " : no arc elem around this vertex !");
      return KVX_E_FAIL;
    }
    if (elems.front()->m_Types.empty()) {
      Line(kBuilder, " : arc elem has no type !");
      return KVX_E_FAIL;
    }
    // A node with exactly two elements whose type maps are equal, counts included, lies inside an
    // arc. Any other node with elements becomes a graph vertex: a free end, a junction, or a
    // change of type such as {1:1} meeting {1:1, 3:1}.
    if (elems.size() == 2) {
      if (elems[1]->m_Types.empty()) {
        Line(kBuilder, " : arc elem has no type !");
        return KVX_E_FAIL;
      }
      if (elems[0]->m_Types == elems[1]->m_Types) continue;
    }
    auto vertex = std::make_shared<Graph::Vertex_t>();
    vertex->m_Node = node;
    node->m_GraphVertex = vertex.get();
    vertexNodes.insert(node.get());
    vertexPositions.emplace(KeyOf(node->m_Position), vertex);
    ioGraph.m_Vertices.push_back(vertex);
    if (Interrupted(iCallback)) return KVX_S_OK;
  }
  // The element after iFrom at an inner node.
  auto next = [&around](const Graph::Node_t* iNode, const ElemPtr& iFrom) -> ElemPtr {
    auto it = around.find(iNode);
    if (it == around.end()) throw std::runtime_error("can not retrieve vertex");
    const std::vector<ElemPtr>& elems = it->second;
    if (elems.size() != 2) Line(kWalk, " : bad size ");
    if (!std::binary_search(elems.begin(), elems.end(), iFrom)) Line(kWalk, " : can not find iold");
    auto first = elems.begin();
    // The way on is the element that is not iFrom. The first one is taken for iFrom when it has
    // the same two ends in the same order, and the second is then returned.
    if ((*first)->m_Ends[0].lock() == iFrom->m_Ends[0].lock() && (*first)->m_Ends[1].lock() == iFrom->m_Ends[1].lock())
      ++first;
    return first == elems.end() ? nullptr : *first;
  };
  auto add = [](Graph::Arc_t& ioArc, const ElemPtr& iElem) {
    for (const auto& [type, n] : iElem->m_Types) ioArc.m_Types[type] += n;
  };
  // Phase 4: arcs and loops, seeded by the elements not yet taken, in list order.
  std::unordered_set<const Graph::ArcElem_t*> taken;
  taken.reserve(iElems.size());
  for (const ElemPtr& seed : iElems) {
    if (!taken.insert(seed.get()).second) continue;
    auto arc = std::make_shared<Graph::Arc_t>();
    seed->m_Arc = arc;
    arc->m_ArcElems.push_back(seed);
    add(*arc, seed);
    NodePtr front = seed->m_Ends[0].lock(), back = seed->m_Ends[1].lock();
    bool closed = false;
    // Walks from the seed's first end, then from its second, so pushing to the front and then to
    // the back keeps the elements in order along the arc. If 2-3 is the seed of the chain 1-2,
    // 2-3, 3-4, side 0 puts 1-2 in front and side 1 puts 3-4 behind.
    for (int side = 0; side < 2 && !closed; ++side) {
      NodePtr& at = side == 0 ? front : back;
      ElemPtr from = seed;
      while (at && !vertexNodes.count(at.get())) {
        ElemPtr e = next(at.get(), from);
        if (!e) break;
        // Coming back to the seed means a ring without a graph vertex. The second side is then not
        // walked, as the ring's elements are already taken.
        if (e == seed) {
          closed = true;
          break;
        }
        if (!taken.insert(e.get()).second) break;
        e->m_Arc = arc;
        if (side == 0)
          arc->m_ArcElems.push_front(e);
        else
          arc->m_ArcElems.push_back(e);
        add(*arc, e);
        NodePtr e0 = e->m_Ends[0].lock();
        at = e0 == at ? e->m_Ends[1].lock() : e0;
        from = e;
      }
    }
    auto f = front ? vertexPositions.find(KeyOf(front->m_Position)) : vertexPositions.end();
    auto b = back ? vertexPositions.find(KeyOf(back->m_Position)) : vertexPositions.end();
    // An arc that returns to its own start vertex is listed twice there, so that vertex does not
    // look like a free end to FindExtendableExtremities. A chain without a graph vertex at both
    // ends goes to the loops, with m_Start and m_End left unset.
    if (!closed && f != vertexPositions.end() && b != vertexPositions.end()) {
      arc->m_Start = f->second;
      arc->m_End = b->second;
      f->second->m_Arcs.push_back(arc);
      b->second->m_Arcs.push_back(arc);
      ioGraph.m_Arcs.push_back(arc);
    } else {
      ioGraph.m_Loops.push_back(arc);
    }
    if (Interrupted(iCallback)) return KVX_S_OK;
  }
  return KVX_S_OK;
}

struct Extension_t {
  Path path;
  // 3 for a path going down from a valley end, 4 for one climbing from a ridge end; 0 goes with
  // the empty path of a computation that failed or was interrupted.
  int type = 0;
};

// Decides whether an extension is kept. The positions are the operator's own map, held by
// reference, so a filter has to be used before BuildFinalGraph clears that map.
class ExtensionFilter {
 public:
  ExtensionFilter(const PositionMap& iPositions, double iThreshold) : _positions(iPositions), _threshold(iThreshold) {}
  virtual ~ExtensionFilter() = default;
  virtual bool Accept(const Extension_t& iExtension) const = 0;

 protected:
  const PositionMap& _positions;
  double _threshold;
};

class LengthFilter : public ExtensionFilter {
 public:
  using ExtensionFilter::ExtensionFilter;
  // Lengths are not negative, so the sum cannot shrink and the loop may stop at the first excess:
  // with a threshold of 1, elements of 0.6 and 0.5 are enough. An empty path is refused whatever
  // the threshold.
  bool Accept(const Extension_t& iExtension) const override {
    double sum = 0.0;
    for (const auto& e : iExtension.path) {
      sum += (e.m_EndPoint - e.m_StartPoint).Norm();
      if (sum > _threshold) return true;
    }
    return false;
  }
};

class CoveringFilter : public ExtensionFilter {
 public:
  using ExtensionFilter::ExtensionFilter;
  // Counts the full length of each element with at least one end exactly on a node of the first
  // graph. With a threshold of 1, a touching element of 0.8, a free one of 2 and a touching one of
  // 0.4 give 1.2, and the path is kept.
  bool Accept(const Extension_t& iExtension) const override {
    double sum = 0.0;
    for (const auto& e : iExtension.path)
      if (_positions.count(KeyOf(e.m_StartPoint)) || _positions.count(KeyOf(e.m_EndPoint)))
        sum += (e.m_EndPoint - e.m_StartPoint).Norm();
    return sum > _threshold;
  }
};

class KVXPolyMeshRidgeValleyGraphOperatorImpl : public KVXPolyMeshRidgeValleyGraphOperator {
 public:
  KVXPolyMeshRidgeValleyGraphOperatorImpl(const KVXPolyMeshRidgeValleyOperator& iRidgeValley,
                                          const KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance)
      : _ridgeValley(iRidgeValley), _mesh(iMesh), _tolerance(iTolerance) {}
  ~KVXPolyMeshRidgeValleyGraphOperatorImpl() override {
    // _ownsFlow starts true while _flow is still null, which delete accepts.
    if (_ownsFlow) delete _flow;
  }

  KVXResult Run(const RunOptions* iOptions) override {
    if (_callback)
      _callback->SetComputeStageNames(kClass, KVXPolyMeshWatershedStageRegistry::GetComputeStageNames(kClass));
    return RunImpl(iOptions);
  }
  KVXResult GetReserved() const override { return KVX_S_OK; }
  KVXPolyMeshRidgeValleyGraph GetGraph() const override { return _graph; }
  void SetFlowOperator(KVXPolyMeshDropPathOnTerrainOperator* iOperator) override {
    // Drops the operator made by an earlier Run before taking the new one. ExtendGraph does not
    // initialise a given operator, so its Init must already have been done; after a null, the next
    // extension makes its own again.
    if (_ownsFlow) delete _flow;
    _flow = iOperator;
    _ownsFlow = false;
  }
  void SetCallback(KVXPolyMeshWatershedCallback* iCallback) override { _callback = iCallback; }

 private:
  // One free end of the graph and the slot of one parallel task: FindExtendableExtremities fills
  // vertex and type, the task fills path and pathType.
  struct Extremity_t {
    std::weak_ptr<Graph::Vertex_t> vertex;
    int type = 0;
    Path path;
    int pathType = 0;
  };

  KVXResult RunImpl(const RunOptions* iOptions);
  KVXResult ExtendGraph(const RunOptions* iOptions);
  KVXResult FindExtendableExtremities(const RunOptions* iOptions);
  KVXResult FilterExtension(const RunOptions* iOptions);
  KVXResult BuildFinalGraph(const RunOptions& iOptions, Clock::time_point& ioClock);
  void GetEdges(std::vector<std::vector<Edge>>& oRidges, std::vector<std::vector<Edge>>& oValleys) const {
    const auto all = [](const Edge&) { return true; };
    _ridgeValley.GetRidges(oRidges, all);
    _ridgeValley.GetValleys(oValleys, all);
  }

  const KVXPolyMeshRidgeValleyOperator& _ridgeValley;
  const KVXIPolyMesh& _mesh;
  Graph _graph;
  PositionMap _positions;
  // Paths grouped by the node they start from. The keys serve for grouping only: BuildFinalGraph
  // drops the first graph's nodes, so they must not be followed afterwards.
  std::map<const Graph::Node_t*, std::vector<Extension_t>> _extensions;
  std::vector<Extremity_t> _extremities;
  KVXPolyMeshDropPathOnTerrainOperator* _flow = nullptr;
  bool _ownsFlow = true;
  const KVXTolerance& _tolerance;
  KVXPolyMeshWatershedCallback* _callback = nullptr;
  bool _hasResults = false;
  bool _started = false;
};

KVXResult KVXPolyMeshRidgeValleyGraphOperatorImpl::RunImpl(const RunOptions* iOptions) {
  if (_hasResults) {
    Line(kRunImpl, " : has already results, skip");
    return KVX_S_OK;
  }
  if (_started) {
    // A failed or interrupted run left part of a graph: start again from nothing.
    _graph = Graph();
    _positions.clear();
    _extensions.clear();
    _extremities.clear();
  }
  _started = true;
  std::vector<std::vector<Edge>> ridges, valleys;
  GetEdges(ridges, valleys);
  Line(kRunImpl, " : Start filling RV initial data");
  Clock::time_point clock = Clock::now();
  std::map<std::pair<int, int>, int> edges;
  bool doublon = false;
  // Ridges go in first and emplace keeps the first entry, so a bar found in both lists stays a
  // ridge here, and only the first repeat writes the line. BuildFinalGraph counts both types
  // instead and gives such a bar {0:1, 1:1}.
  for (int type = 0; type < 2; ++type)
    for (const auto& list : type == 0 ? ridges : valleys)
      for (const Edge& e : list)
        if (!edges.emplace(std::make_pair(e.m_V1, e.m_V2), type).second && !doublon) {
          Line(kRunImpl, " : doublon !");
          doublon = true;
        }
  std::map<int, NodePtr> byId;
  std::set<NodePtr> nodes;
  std::vector<ElemPtr> elems;
  elems.reserve(edges.size());
  auto nodeOf = [this, &byId, &nodes](int iId) {
    NodePtr& node = byId[iId];
    if (!node) {
      node = std::make_shared<Graph::Node_t>();
      node->m_VertexId = iId;
    }
    nodes.insert(node);
    _mesh.GetVertexPosition(iId, node->m_Position);
    return node;
  };
  // The map order makes the elements, and so the seeds of the arcs, follow the vertex ids and not
  // the order of the lists.
  for (const auto& [bar, type] : edges) {
    auto elem = std::make_shared<Graph::ArcElem_t>();
    elem->m_Ends[0] = nodeOf(bar.first);
    elem->m_Ends[1] = nodeOf(bar.second);
    elem->m_Types[type] += 1;
    elems.push_back(elem);
  }
  LineValue(kRunImpl, " : End filling RV initial data = ", Seconds(clock));
  Line(kRunImpl, " : Start Build Initial Graph");
  clock = Clock::now();
  const KVXResult built = BuildInitialGraphExternal(nodes, elems, _positions, _graph, nullptr);
  // Asked before the build's result is looked at, so an interruption returns 0 even if the build
  // failed; _hasResults stays false and the next Run starts over.
  if (Interrupted(_callback)) return KVX_S_OK;
  LineValue(kRunImpl, " : End Build Initial Graph = ", Seconds(clock));
  if (built < 0) return built;
  if (iOptions) {
    const KVXResult extended = ExtendGraph(iOptions);
    if (extended < 0) return extended;
  }
  // ExtendGraph returns 0 when interrupted too, so the callback is asked once more before the
  // results count as complete.
  _hasResults = !Interrupted(_callback);
  return KVX_S_OK;
}

KVXResult KVXPolyMeshRidgeValleyGraphOperatorImpl::ExtendGraph(const RunOptions* iOptions) {
  if (!iOptions || iOptions->m_TypesToExtend.empty() || Interrupted(_callback)) return KVX_S_OK;
  Line(kExtend, " : Start FindExtendableExtremities");
  Clock::time_point clock = Clock::now();
  KVXResult rc = FindExtendableExtremities(iOptions);
  if (rc < 0) {
    Line(kExtend, " : error in FindExtendableExtremities!");
    return rc;
  }
  LineValue(kExtend, " : End FindExtendableExtremities = ", Seconds(clock));

  Line(kExtend, " : Start Init Flow ope");
  clock = Clock::now();
  // An operator kept from an earlier Run or given by the caller is used as it is. The cast to the
  // implementation class relies on CreateInstance having made the object, which a caller's
  // operator need not satisfy, so it belongs inside this branch.
  if (!_flow) {
    _flow = KVXPolyMeshDropPathOnTerrainOperator::CreateInstance(_mesh, _tolerance);
    _ownsFlow = true;
    if (!_flow) return KVX_E_FAIL;
    _flow->ChangeSlopeTestStatus(false);
    if (_callback) _flow->SetCallback(_callback);
    rc = static_cast<KVXPolyMeshDropPathOnTerrainOperatorImpl*>(_flow)->InitInternal();
    if (rc < 0) {
      Line(kExtend, " : error in m_FlowOpe->Init ");
      return rc;
    }
  }
  LineValue(kExtend, " : End Init Flow ope = ", Seconds(clock));

  Line(kExtend, " : Start Compute extension");
  clock = Clock::now();
  if (_callback) _callback->SetComputeStage(kClass, "ComputeExtensions");
  std::atomic<std::uint32_t> done{0};
  const double total = static_cast<double>(_extremities.size());
  const KVXPolyMeshDropPathOnTerrainOperator& flow = *_flow;
  KVXPolyMeshWatershedCallback* callback = _callback;
  Extremity_t* extremities = _extremities.data();
  // Each task writes only to its own slot, and the vector is not resized meanwhile, so the slots
  // need no lock. The flow operator is shared, which its Run allows as long as each call has its
  // own path. A failing task does not stop the others.
  KVXTaskParallel::For(static_cast<std::int64_t>(_extremities.size()), [&](std::int64_t k) {
    Extremity_t& x = extremities[k];
    if (Interrupted(callback)) return;
    VertexPtr vertex = x.vertex.lock();
    NodePtr node = vertex ? vertex->m_Node.lock() : nullptr;
    if (!node) return;
    Path path;
    // A valley end (type 3) descends with direction 1, a ridge end (type 4) climbs with direction
    // 0. The local path reaches the slot only on success, so elements appended before a failure
    // are dropped.
    if (flow.Run(node->m_VertexId, x.type == 3 ? 1 : 0, path) < 0) return;
    if (Interrupted(callback)) return;
    x.path = std::move(path);
    x.pathType = x.type;
    if (callback) {
      const std::uint32_t before = done.fetch_add(1);
      callback->SetProgress(static_cast<double>(before) / total, "Produce extensions");
    }
  });
  // Done after the parallel loop because the map cannot take insertions from several tasks at
  // once. A failed slot enters with an empty path, which adds nothing to the final graph.
  for (Extremity_t& x : _extremities) {
    VertexPtr vertex = x.vertex.lock();
    NodePtr node = vertex ? vertex->m_Node.lock() : nullptr;
    _extensions[node.get()].push_back({std::move(x.path), x.pathType});
  }
  if (Interrupted(_callback)) return KVX_S_OK;
  LineValue(kExtend, " : End Compute extension = ", Seconds(clock));
  Line(kExtend, " : Start filter extension");
  clock = Clock::now();
  rc = FilterExtension(iOptions);
  if (rc < 0) {
    Line(kExtend, " : error in FilterExtension!");
    return rc;
  }
  LineValue(kExtend, " : End filter extension = ", Seconds(clock));
  return BuildFinalGraph(*iOptions, clock);
}

KVXResult KVXPolyMeshRidgeValleyGraphOperatorImpl::FindExtendableExtremities(const RunOptions* iOptions) {
  if (!iOptions) return KVX_S_OK;
  if (_callback) {
    _callback->SetComputeStage(kClass, "FindExtendableExtremities");
    if (_callback->IsInterrupted()) return KVX_S_OK;
  }
  int reports = 0;
  const double nbVertices = static_cast<double>(_graph.m_Vertices.size());
  for (const VertexPtr& v : _graph.m_Vertices) {
    // A single arc marks a free end. The arc may be stored in either direction, so its element at
    // this vertex can be the front or the back one.
    if (v->m_Arcs.size() != 1) continue;
    ArcPtr arc = v->m_Arcs.front().lock();
    if (!arc || arc->m_ArcElems.empty()) return KVX_E_FAIL;
    NodePtr node = v->m_Node.lock();
    auto touches = [&node](const ElemPtr& e) {
      return e->m_Ends[0].lock() == node || e->m_Ends[1].lock() == node;
    };
    ElemPtr elem;
    if (touches(arc->m_ArcElems.front()))
      elem = arc->m_ArcElems.front();
    else if (touches(arc->m_ArcElems.back()))
      elem = arc->m_ArcElems.back();
    else
      return KVX_E_FAIL;
    NodePtr e0 = elem->m_Ends[0].lock(), e1 = elem->m_Ends[1].lock();
    if (!e0 || !e1) return KVX_E_FAIL;
    if (e0 != node && e1 != node) {
      Line(kFind, " : bad first elem");
      return KVX_E_FAIL;
    }
    const NodePtr& other = e0 == node ? e1 : e0;
    // Only the last element decides, not the whole arc. A ridge is extended from a strictly higher
    // tip, a valley from a lower or level one: a ridge tip at 5 beside 3 gets type 4, a valley tip
    // at 3 beside 5 gets type 3, and a valley tip at 5 beside 3 gets nothing.
    const bool higher = node->m_Position.GetZ() > other->m_Position.GetZ();
    const int k = IsValleyLike(DominantType(arc->m_Types)) ? 1 : 0;
    if (!iOptions->m_TypesToExtend.count(k)) continue;
    int type = 0;
    if (higher && k == 0) type = 4;
    if (!higher && k == 1) type = 3;
    if (type != 0) _extremities.push_back({v, type, {}, 0});
    if (_callback) {
      _callback->SetProgress(reports++ / nbVertices, kFind);
      if (_callback->IsInterrupted()) return KVX_S_OK;
    }
  }
  if (_callback) _callback->SetNbExtensions(_extremities.size());
  return KVX_S_OK;
}

KVXResult KVXPolyMeshRidgeValleyGraphOperatorImpl::FilterExtension(const RunOptions* iOptions) {
  if (!iOptions || iOptions->m_TypesToExtend.empty()) return KVX_S_OK;
  if (_callback) _callback->SetComputeStage(kClass, "FilterExtensions");
  std::vector<std::unique_ptr<ExtensionFilter>> filters;
  if (iOptions->m_UseLengthFilter) filters.push_back(std::make_unique<LengthFilter>(_positions, iOptions->m_LengthValue));
  if (iOptions->m_UseCoveringFilter)
    filters.push_back(std::make_unique<CoveringFilter>(_positions, iOptions->m_CoveringValue));
  LineValue(kFilter, " : length val   = ", iOptions->m_LengthValue);
  LineValue(kFilter, " : covering val = ", iOptions->m_CoveringValue);
  LineValue(kFilter, " : nb extension before filters = ", _extensions.size());
  std::size_t i = 0;
  const double entries = static_cast<double>(_extensions.size());
  for (auto& [node, list] : _extensions) {
    std::vector<Extension_t> kept;
    for (Extension_t& x : list) {
      // An extension has to pass every filter switched on; with none, all are kept.
      bool accepted = true;
      for (const auto& f : filters)
        if (!f->Accept(x)) {
          accepted = false;
          break;
        }
      if (accepted) kept.push_back(std::move(x));
    }
    list = std::move(kept);
    if (_callback) {
      if (_callback->IsInterrupted()) return KVX_S_OK;
      // Stays in the first half of the range: four entries report 0, 0.125, 0.25 and 0.375.
      _callback->SetProgress(static_cast<double>(i) / (2.0 * entries), kFilter);
    }
    ++i;
  }
  if (_extensions.empty()) {
    if (_callback) _callback->SetProgress(1.0, kFilter);
    return KVX_S_OK;
  }
  for (auto it = _extensions.begin(); it != _extensions.end();)
    it = it->second.empty() ? _extensions.erase(it) : std::next(it);
  LineValue(kFilter, " : nb extension after filters = ", _extensions.size());
  return KVX_S_OK;
}

KVXResult KVXPolyMeshRidgeValleyGraphOperatorImpl::BuildFinalGraph(const RunOptions& iOptions,
                                                                    Clock::time_point& ioClock) {
  Line(kExtend, " : Start filling RV final data");
  ioClock = Clock::now();
  // The filters no longer need the first graph's positions. The map starts again empty so that
  // bars and paths share new nodes by position.
  _positions.clear();
  std::map<std::pair<Graph::Node_t*, Graph::Node_t*>, ElemPtr> pairs;
  auto elemOf = [&pairs](const NodePtr& iA, const NodePtr& iB) -> ElemPtr& {
    // The smaller address comes first, so a-b and b-a reach the same element and add their types
    // there instead of making two parallel elements.
    auto key = iA.get() < iB.get() ? std::make_pair(iA.get(), iB.get()) : std::make_pair(iB.get(), iA.get());
    ElemPtr& e = pairs[key];
    if (!e) {
      e = std::make_shared<Graph::ArcElem_t>();
      e->m_Ends[0] = iA;
      e->m_Ends[1] = iB;
    }
    return e;
  };
  std::vector<std::vector<Edge>> lists[2];
  // With m_ExtensionsOnly both lists stay empty and the graph is built from the paths alone.
  if (!iOptions.m_ExtensionsOnly) GetEdges(lists[0], lists[1]);
  for (int type = 0; type < 2; ++type) {
    for (const auto& list : lists[type])
      for (const Edge& e : list) {
        KVXMathPoint p[2];
        _mesh.GetVertexPosition(e.m_V1, p[0]);
        _mesh.GetVertexPosition(e.m_V2, p[1]);
        if (p[0] == p[1]) {
          Line(kExtend, type == 0 ? " : confused points in same segment - 1!" : " : confused points in same segment! - 2");
          continue;
        }
        const int ids[2] = {e.m_V1, e.m_V2};
        for (int k = 0; k < 2; ++k) {
          // Mesh vertices with the same coordinates share one node, which keeps the id of the
          // first one met.
          NodePtr& node = _positions[KeyOf(p[k])];
          if (!node) {
            node = std::make_shared<Graph::Node_t>();
            node->m_VertexId = ids[k];
            node->m_Position = p[k];
          }
        }
      }
    if (Interrupted(_callback)) return KVX_S_OK;
  }
  for (int type = 0; type < 2; ++type) {
    for (const auto& list : lists[type])
      for (const Edge& e : list) {
        KVXMathPoint p[2];
        _mesh.GetVertexPosition(e.m_V1, p[0]);
        _mesh.GetVertexPosition(e.m_V2, p[1]);
        auto a = _positions.find(KeyOf(p[0])), b = _positions.find(KeyOf(p[1]));
        if (a == _positions.end() || b == _positions.end()) return KVX_E_FAIL;
        elemOf(a->second, b->second)->m_Types[type] += 1;
      }
    if (Interrupted(_callback)) return KVX_S_OK;
  }
  auto pathNode = [this](const KVXMathPoint& iP) {
    // A path point on an existing node reuses it, which ties the extension to the graph. Any other
    // point, even one on a mesh vertex, gets a node with id -1 and origin 1.
    NodePtr& node = _positions[KeyOf(iP)];
    if (!node) {
      node = std::make_shared<Graph::Node_t>();
      node->m_VertexId = -1;
      node->m_Position = iP;
      node->m_Origin = 1;
    }
    return node;
  };
  for (const auto& [node, list] : _extensions) {
    for (const Extension_t& x : list)
      for (const auto& e : x.path) {
        // Both ends would be the same node, which the builder refuses, so the rebuild already
        // fails here.
        if (e.m_StartPoint == e.m_EndPoint) {
          Line(kExtend, ": confused points in same segment - 3!");
          return KVX_E_FAIL;
        }
        NodePtr a = pathNode(e.m_StartPoint);
        NodePtr b = pathNode(e.m_EndPoint);
        // Paths over the same element add up: two descents give {3:2}, and a descent along a
        // valley bar gives {1:1, 3:1}. Such a map differs from that of a plain neighbour, so the
        // builder ends the arc there.
        elemOf(a, b)->m_Types[x.type] += 1;
      }
    if (Interrupted(_callback)) return KVX_S_OK;
  }
  LineValue(kExtend, " : End filling RV final data = ", Seconds(ioClock));
  Line(kExtend, " : Start Build Final Graph");
  ioClock = Clock::now();
  std::set<NodePtr> nodes;
  for (const auto& [key, node] : _positions) nodes.insert(node);
  std::vector<ElemPtr> elems;
  elems.reserve(pairs.size());
  for (const auto& [key, e] : pairs) elems.push_back(e);
  // The builder appends, so the first graph has to be emptied. The new nodes are held by the set
  // and by _positions meanwhile, since the elements point to them only weakly.
  _graph.m_Arcs.clear();
  _graph.m_Vertices.clear();
  _graph.m_Nodes.clear();
  _graph.m_Loops.clear();
  const KVXResult built = BuildInitialGraphExternal(nodes, elems, _positions, _graph, nullptr);
  LineValue(kExtend, " : End Build Final Graph = ", Seconds(ioClock));
  return built;
}

}  // namespace

std::unique_ptr<KVXPolyMeshRidgeValleyGraphOperator> KVXPolyMeshRidgeValleyGraphOperator::CreateInstanceNew(
    const KVXPolyMeshRidgeValleyOperator& iRidgeValley, const KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance) {
  // The operator keeps references to all three arguments, so they must outlive it.
  return std::make_unique<KVXPolyMeshRidgeValleyGraphOperatorImpl>(iRidgeValley, iMesh, iTolerance);
}
