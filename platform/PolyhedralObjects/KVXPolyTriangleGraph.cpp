#include "KVXPolyTriangleGraph.h"

#include "KVXIPolySurfaceIterators.h"
#include "KVXResult.h"

KVXPolyTriangleGraph::KVXPolyTriangleGraph(int iSizeHint) {
  if (iSizeHint > 0) _triangles.reserve(static_cast<std::size_t>(iSizeHint));
}

long KVXPolyTriangleGraph::BuildFromMesh(const KVXIPolyMesh& iMesh, KVXMapOfIntToInt& ioTable) {
  _triangles.clear();
  KVXIPolyMeshTriangleIterator* it = iMesh.GetTriangleIterator();
  if (!it) return KVX_E_POINTER;
  std::vector<std::array<int, 3>> neighbours;
  neighbours.reserve(static_cast<std::size_t>(iMesh.GetNbTriangles()));
  // Mesh triangle numbers are dense: a plain array resolves the links faster
  // than the caller's table.
  const int maxTriangle = iMesh.GetMaxTriangleIndex();
  std::vector<int> indexOf(static_cast<std::size_t>(maxTriangle > 0 ? maxTriangle + 1 : 1), -1);
  long result = KVX_S_OK;
  for (it->Begin(); !it->End(); ++*it) {
    const int t = it->Get();
    int v[3];
    int n[3];
    result = iMesh.GetTriangleAndNeighbors(t, v, n);
    if (result < 0) break;
    ioTable.Set(t, static_cast<int>(_triangles.size()));
    if (t > 0 && t <= maxTriangle) indexOf[static_cast<std::size_t>(t)] = static_cast<int>(_triangles.size());
    Triangle record;
    for (int k = 0; k < 3; ++k) record.vertices[static_cast<std::size_t>(k)] = static_cast<unsigned int>(v[k]);
    _triangles.push_back(record);
    // A bar of three or more triangles is no link: the erosion sees a border.
    for (int k = 0; k < 3; ++k)
      if (n[k] && iMesh.GetNbTrianglesAroundBar(v[k], v[(k + 1) % 3]) != 2) n[k] = 0;
    // Mesh side k is the bar from vertex k to k+1: opposite vertex k+2.
    neighbours.push_back({n[1], n[2], n[0]});
  }
  it->Release();
  if (result < 0) {
    _triangles.clear();
    return result;
  }
  for (std::size_t i = 0; i < _triangles.size(); ++i)
    for (std::size_t k = 0; k < 3; ++k) {
      const int n = neighbours[i][k];
      if (n > 0 && n <= maxTriangle && indexOf[static_cast<std::size_t>(n)] >= 0)
        _triangles[i].links[k] = indexOf[static_cast<std::size_t>(n)];
    }
  // A linked bar has exactly two triangles, each the other's neighbour: links
  // are mutual, so a removal can cut every link to the removed triangle.
  return KVX_S_OK;
}

bool KVXPolyTriangleGraph::IsTriangleValid(uint64_t iTriangle) const {
  return iTriangle < _triangles.size() && _triangles[iTriangle].valid;
}

bool KVXPolyTriangleGraph::GetTriangleVertices(uint64_t iTriangle, unsigned int oVertices[3]) const {
  if (iTriangle >= _triangles.size()) return false;
  for (std::size_t k = 0; k < 3; ++k) oVertices[k] = _triangles[iTriangle].vertices[k];
  return true;
}

bool KVXPolyTriangleGraph::GetTriangleLinks(uint64_t iTriangle, int64_t oLinks[3]) const {
  if (iTriangle >= _triangles.size()) return false;
  for (std::size_t k = 0; k < 3; ++k) oLinks[k] = _triangles[iTriangle].links[k];
  return true;
}

bool KVXPolyTriangleGraph::RemoveTriangle(uint64_t iTriangle) {
  if (!IsTriangleValid(iTriangle)) return false;
  Triangle& t = _triangles[iTriangle];
  t.valid = false;
  for (int64_t& link : t.links) {
    if (link < 0) continue;
    for (int64_t& back : _triangles[static_cast<std::size_t>(link)].links)
      if (back == static_cast<int64_t>(iTriangle)) back = -1;
    link = -1;
  }
  return true;
}
