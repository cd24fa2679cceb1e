#pragma once
// Undirected graph of int vertices and edges, both numbered from 1 and never
// reused (a removed vertex or edge leaves a gap). At most one edge joins two
// vertices; no loops.
#include <vector>

#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyGraph {
 public:
  KVXPolyGraph() = default;
  KVXPolyGraph(const KVXPolyGraph&) = delete;
  KVXPolyGraph& operator=(const KVXPolyGraph&) = delete;

  // Makes a vertex; oId receives its number.
  KVXResult AddVertex(int& oId);
  // Removes a live vertex and its edges. KVX_E_FAIL for a vertex that is not live.
  KVXResult RemoveVertex(int iVertex);
  bool IsVertex(int iVertex) const;
  // Joins two distinct live vertices; KVX_S_FALSE when they were joined already.
  KVXResult AddEdge(int iVertex1, int iVertex2);
  // Removes a live edge. KVX_E_FAIL for an edge that is not live.
  KVXResult RemoveEdge(int iEdge);
  // The live edges at a vertex, replacing the list's content. KVX_E_FAIL for a vertex that is not live.
  KVXResult GetVertexEdgeNeighborhood(int iVertex, KVXRawCollint& oEdges) const;
  // The vertices joined to a vertex, replacing the list's content. KVX_E_FAIL for a vertex that is not live.
  KVXResult GetVertexVertexNeighborhood(int iVertex, KVXRawCollint& oVertices) const;
  int GetNbVertices() const { return static_cast<int>(_vertices.size()); }

 private:
  struct Vertex {
    std::vector<int> edges;
    bool alive = true;
  };
  struct Edge {
    int v1, v2;
    bool alive;
  };
  int Opposite(int iEdge, int iVertex) const;

  std::vector<Vertex> _vertices;
  std::vector<Edge> _edges;
};
