/*
 * Keeps an undirected graph in two arrays, vertices and edges, where number i sits at index i - 1.
 * A live edge is recorded in the lists of both its ends, so a neighbourhood is read from one
 * vertex's list alone. Removal unhooks the edges and clears a flag but leaves the slot in place,
 * which keeps the other numbers valid.
 */
#include "KVXPolyGraph.h"

KVXResult KVXPolyGraph::AddVertex(int& oId) {
  _vertices.emplace_back();
  oId = static_cast<int>(_vertices.size());
  return KVX_S_OK;
}

bool KVXPolyGraph::IsVertex(int iVertex) const {
  return iVertex >= 1 && iVertex <= static_cast<int>(_vertices.size()) && _vertices[iVertex - 1].alive;
}

int KVXPolyGraph::Opposite(int iEdge, int iVertex) const {
  const Edge& e = _edges[iEdge - 1];
  return e.v1 == iVertex ? e.v2 : e.v1;
}

// The loop ends because RemoveEdge takes the edge out of this vertex's own list, so back() is a
// different edge each turn.
KVXResult KVXPolyGraph::RemoveVertex(int iVertex) {
  if (!IsVertex(iVertex)) return KVX_E_FAIL;
  while (!_vertices[iVertex - 1].edges.empty()) RemoveEdge(_vertices[iVertex - 1].edges.back());
  _vertices[iVertex - 1].alive = false;
  return KVX_S_OK;
}

KVXResult KVXPolyGraph::AddEdge(int iVertex1, int iVertex2) {
  if (!IsVertex(iVertex1) || !IsVertex(iVertex2) || iVertex1 == iVertex2) return KVX_E_FAIL;
  // Scanning one end is enough, since an edge stands in both lists.
  for (int e : _vertices[iVertex1 - 1].edges)
    if (Opposite(e, iVertex1) == iVertex2) return KVX_S_FALSE;
  _edges.push_back({iVertex1, iVertex2, true});
  const int id = static_cast<int>(_edges.size());
  _vertices[iVertex1 - 1].edges.push_back(id);
  _vertices[iVertex2 - 1].edges.push_back(id);
  return KVX_S_OK;
}

KVXResult KVXPolyGraph::RemoveEdge(int iEdge) {
  if (iEdge < 1 || iEdge > static_cast<int>(_edges.size()) || !_edges[iEdge - 1].alive) return KVX_E_FAIL;
  Edge& e = _edges[iEdge - 1];
  for (int v : {e.v1, e.v2}) {
    auto& list = _vertices[v - 1].edges;
    for (std::size_t k = 0; k < list.size(); ++k)
      if (list[k] == iEdge) {
        // The last entry fills the gap, so removal can reorder the neighbourhood: {4, 6, 9}
        // without 4 becomes {9, 6}.
        list[k] = list.back();
        list.pop_back();
        break;
      }
  }
  e.alive = false;
  return KVX_S_OK;
}

KVXResult KVXPolyGraph::GetVertexEdgeNeighborhood(int iVertex, KVXRawCollint& oEdges) const {
  if (!IsVertex(iVertex)) return KVX_E_FAIL;
  oEdges.Size(0);
  for (int e : _vertices[iVertex - 1].edges) oEdges.Append(e);
  return KVX_S_OK;
}

KVXResult KVXPolyGraph::GetVertexVertexNeighborhood(int iVertex, KVXRawCollint& oVertices) const {
  if (!IsVertex(iVertex)) return KVX_E_FAIL;
  oVertices.Size(0);
  for (int e : _vertices[iVertex - 1].edges) oVertices.Append(Opposite(e, iVertex));
  return KVX_S_OK;
}
