/*
 * Stores for each vertex a short list of (index, normal) entries, searched linearly because few
 * are expected. Set is what lengthens the outer array; readers treat a vertex past its end like
 * one with an empty list. Removing a vertex empties its slot without shifting the others, and
 * Renumber moves whole lists to their new slots.
 */
#include "KVXPolySurfaceVertexNNormalsLayer.h"

#include <algorithm>
#include <new>

KVXPolySurfaceVertexNNormalsLayer* KVXPolySurfaceVertexNNormalsLayer::New() {
  return new (std::nothrow) KVXPolySurfaceVertexNNormalsLayer();
}

const std::vector<KVXPolySurfaceVertexNNormalsLayer::Entry>* KVXPolySurfaceVertexNNormalsLayer::Find(
    int iVertex) const {
  // Null covers both a vertex below 1 and one past the end; callers that must tell them apart test
  // for below 1 themselves.
  if (iVertex < 1 || static_cast<std::size_t>(iVertex) > _normals.size()) return nullptr;
  return &_normals[static_cast<std::size_t>(iVertex - 1)];
}

KVXResult KVXPolySurfaceVertexNNormalsLayer::Get(int iVertex, int iIndex, KVXMathVector& oNormal) const {
  if (iVertex < 1) return KVX_E_INVALIDARG;
  if (const std::vector<Entry>* entries = Find(iVertex))
    for (const Entry& e : *entries)
      if (e.index == iIndex) {
        oNormal.SetCoord(e.xyz[0], e.xyz[1], e.xyz[2]);
        return KVX_S_OK;
      }
  // oNormal is left untouched on failure.
  return KVX_E_FAIL;
}

KVXResult KVXPolySurfaceVertexNNormalsLayer::Set(int iVertex, int iIndex, const KVXMathVector& iNormal) {
  if (iVertex < 1) return KVX_E_INVALIDARG;
  try {
    if (static_cast<std::size_t>(iVertex) > _normals.size()) _normals.resize(static_cast<std::size_t>(iVertex));
    std::vector<Entry>& entries = _normals[static_cast<std::size_t>(iVertex - 1)];
    // An existing index is overwritten in place, so each index occurs at most once per vertex and
    // keeps its rank in GetIndices.
    for (Entry& e : entries)
      if (e.index == iIndex) {
        e.xyz[0] = iNormal.GetX(), e.xyz[1] = iNormal.GetY(), e.xyz[2] = iNormal.GetZ();
        return KVX_S_OK;
      }
    entries.push_back(Entry{iIndex, {iNormal.GetX(), iNormal.GetY(), iNormal.GetZ()}});
  } catch (...) {
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexNNormalsLayer::Unset(int iVertex, int iIndex) {
  if (iVertex < 1) return KVX_E_INVALIDARG;
  if (static_cast<std::size_t>(iVertex) > _normals.size()) return KVX_S_FALSE;
  std::vector<Entry>& entries = _normals[static_cast<std::size_t>(iVertex - 1)];
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].index == iIndex) {
      // Keep the order of first setting for GetIndices.
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
      return KVX_S_OK;
    }
  return KVX_S_FALSE;
}

KVXResult KVXPolySurfaceVertexNNormalsLayer::GetIndices(int iVertex, KVXRawCollint& oIndices) const {
  // Emptied before the check, so the caller never sees old indices, even after KVX_E_INVALIDARG.
  oIndices.RemoveAll();
  if (iVertex < 1) return KVX_E_INVALIDARG;
  if (const std::vector<Entry>* entries = Find(iVertex))
    for (const Entry& e : *entries) oIndices.Append(e.index);
  return KVX_S_OK;
}

int KVXPolySurfaceVertexNNormalsLayer::GetNbNormals(int iVertex) const {
  const std::vector<Entry>* entries = Find(iVertex);
  return entries ? static_cast<int>(entries->size()) : 0;
}

void KVXPolySurfaceVertexNNormalsLayer::RemoveVertex(int iVertex) {
  if (iVertex < 1 || static_cast<std::size_t>(iVertex) > _normals.size()) return;
  // Swapping with an empty temporary frees the list's memory, which clear() need not do; the slot
  // stays because position encodes the vertex number.
  std::vector<Entry>().swap(_normals[static_cast<std::size_t>(iVertex - 1)]);
}

// Builds a second array and swaps it in, so a move cannot overwrite a list still waiting to be
// moved. With the map 1 to 0, 2 to 1, 3 to 2, the lists of vertices 2 and 3 end at positions 0 and
// 1 and that of vertex 1 is dropped. Vertices beyond the end of the map are dropped too. If two
// old vertices with normals share a new number, the higher old one's list is kept.
void KVXPolySurfaceVertexNNormalsLayer::Renumber(const KVXRawCollint& iVertexMap) {
  std::vector<std::vector<Entry>> renumbered;
  const std::size_t n = std::min(_normals.size(), static_cast<std::size_t>(iVertexMap.Size()));
  for (std::size_t i = 0; i < n; ++i) {
    const int to = iVertexMap[static_cast<int>(i) + 1];
    if (to < 1 || _normals[i].empty()) continue;
    if (static_cast<std::size_t>(to) > renumbered.size()) renumbered.resize(static_cast<std::size_t>(to));
    renumbered[static_cast<std::size_t>(to - 1)].swap(_normals[i]);
  }
  _normals.swap(renumbered);
}

void KVXPolySurfaceVertexNNormalsLayer::Clear() { std::vector<std::vector<Entry>>().swap(_normals); }
