#pragma once
// The graph of the ridge and valley bars of a terrain mesh: every end vertex of
// a marked bar is a node, every bar an arc element; nodes where a chain ends,
// branches or changes type are graph vertices, the chains between them arcs,
// and chains closed without a graph vertex loops. On request the dangling upper
// ends of ridge chains are extended uphill, and the lower ends of valley chains
// downhill, by drop paths (run in parallel), filtered by length and covering,
// and the graph is rebuilt with them.
//
// Element types: 0 ridge, 1 valley, 3 valley extension, 4 ridge extension
// (0, 4 and 5 are ridge-like, the others valley-like).
#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "KVXMathPoint.h"
#include "KVXResult.h"

class KVXIPolyMesh;
class KVXTolerance;
class KVXPolyMeshRidgeValleyOperator;
class KVXPolyMeshDropPathOnTerrainOperator;
class KVXPolyMeshWatershedCallback;

struct KVXPolyMeshRidgeValleyGraph {
  struct Vertex_t;
  struct ArcElem_t;
  struct Arc_t;

  struct Node_t {
    int m_VertexId = -1;  // -1 for a point of an extension path
    KVXMathPoint m_Position;
    int m_Origin = 0;  // 0 from a ridge or valley bar, 1 from an extension path
    Vertex_t* m_GraphVertex = nullptr;  // null for an inner node
    std::vector<std::weak_ptr<ArcElem_t>> m_ArcElems;
  };
  struct ArcElem_t {
    std::weak_ptr<Node_t> m_Ends[2];
    std::map<int, std::uint64_t> m_Types;  // type -> times given
    std::weak_ptr<Arc_t> m_Arc;
  };
  struct Vertex_t : std::enable_shared_from_this<Vertex_t> {
    std::vector<std::weak_ptr<Arc_t>> m_Arcs;  // an arc from here to here is listed twice
    std::weak_ptr<Node_t> m_Node;
  };
  struct Arc_t {
    std::list<std::shared_ptr<ArcElem_t>> m_ArcElems;  // from m_Start to m_End
    std::weak_ptr<Vertex_t> m_Start;                  // empty for a loop
    std::weak_ptr<Vertex_t> m_End;                    // empty for a loop
    std::map<int, std::uint64_t> m_Types;
  };

  std::vector<std::shared_ptr<Vertex_t>> m_Vertices;
  std::vector<std::shared_ptr<Arc_t>> m_Arcs;
  std::vector<std::shared_ptr<void>> m_Spare;  // never filled
  std::vector<std::shared_ptr<Arc_t>> m_Loops;
  std::vector<std::shared_ptr<Node_t>> m_Nodes;
};

// Made by CreateInstanceNew; the ridge and valley operator (already run on the
// mesh), the mesh and the tolerance must outlive it.
class KVXPolyMeshRidgeValleyGraphOperator {
 public:
  struct RunOptions {
    std::set<int> m_TypesToExtend;  // 0 ridge-like chains, 1 valley-like chains; empty: no extension
    bool m_UseCoveringFilter = false;
    double m_CoveringValue = 0.0;  // keep a path whose length along the graph's nodes exceeds it
    bool m_UseLengthFilter = false;
    double m_LengthValue = 0.0;  // keep a path longer than it
    bool m_ExtensionsOnly = false;  // the final graph holds the extensions alone
  };

  KVXPolyMeshRidgeValleyGraphOperator() = default;
  KVXPolyMeshRidgeValleyGraphOperator& operator=(const KVXPolyMeshRidgeValleyGraphOperator&) { return *this; }
  virtual ~KVXPolyMeshRidgeValleyGraphOperator() {}

  // Builds the graph, then with options (not null) extends it. Progress lines
  // with durations go to the diagnostic stream. Returns 0, or the first
  // failure of the graph builder or of the extension (0x80004005 mostly), the
  // record keeping what was built up to it. Once a run has succeeded, a
  // second Run writes "KVXPolyMeshRidgeValleyGraphOperatorImpl::RunImpl : has
  // already results, skip" and returns 0 with the record unchanged; after a
  // failed or interrupted run a new Run starts from an empty record.
  // Internal errors of the drop-path initialisation leave Run as exceptions.
  virtual KVXResult Run(const RunOptions* iOptions) = 0;
  virtual KVXResult GetReserved() const = 0;  // 0
  // A copy of the record sharing its records.
  virtual KVXPolyMeshRidgeValleyGraph GetGraph() const = 0;
  // A drop-path operator, ready to run (initialised), to use for the
  // extensions; the caller keeps it.
  virtual void SetFlowOperator(KVXPolyMeshDropPathOnTerrainOperator* iOperator) = 0;
  virtual void SetCallback(KVXPolyMeshWatershedCallback* iCallback) = 0;

  static std::unique_ptr<KVXPolyMeshRidgeValleyGraphOperator> CreateInstanceNew(
      const KVXPolyMeshRidgeValleyOperator& iRidgeValley, const KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance);
};
