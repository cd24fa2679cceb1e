#pragma once
// The planar arrangement shared by the polygon operators: the listed bars of
// a polygon made into a plane graph (coincident vertices merged, bars split
// where a vertex lies on them or where two cross, duplicates merged or
// cancelled), then its faces. Every decision is an exact sign or an exact
// comparison of coordinates; crossings are snapped with the arithmetic.
#include <cstdint>
#include <utility>
#include <vector>

#include "KVXHTable_K_D.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyPolygon2D.h"

namespace KVXPolyArrangement2D {

// Key of the half-edge from vertex number a to vertex number b.
inline std::uint64_t HalfEdgeKey(int iA, int iB) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(iA)) << 32) | static_cast<std::uint32_t>(iB);
}
struct KeyHash {
  std::size_t operator()(std::uint64_t k) const {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return static_cast<std::size_t>(k);
  }
};
// Working arrays are kept per thread between calls (the many small polygons
// of a retriangulation then allocate them once) up to this many entries.
constexpr int KeptScratch = 1 << 14;

// Face on the left of each half-edge: listed by BuildFaces, looked up by the
// operators' GetFace by a scan for a small polygon, otherwise through a table
// made at the first question (a section that never asks does not pay for it).
class FaceMap {
 public:
  void RemoveAll() {
    _list.clear();
    _table.RemoveAll();
    _made = false;
  }
  void Reserve(int iSize) { _list.reserve(static_cast<std::size_t>(iSize)); }
  void Set(std::uint64_t iKey, KVXPolyFace2D* iFace) {
    _list.emplace_back(iKey, iFace);
    _made = false;
  }
  KVXPolyFace2D* const* Locate(std::uint64_t iKey) const {
    if (_list.size() <= 64) {  // a small polygon: a scan costs less than a table
      for (const auto& entry : _list)
        if (entry.first == iKey) return &entry.second;
      return nullptr;
    }
    if (!_made) {
      _table.RemoveAll();
      _table.Reserve(static_cast<int>(_list.size()));
      for (const auto& [key, face] : _list) _table.Set(key, face);
      _made = true;
    }
    return _table.Locate(iKey);
  }

 private:
  std::vector<std::pair<std::uint64_t, KVXPolyFace2D*>> _list;
  mutable KVXHTable_K_D<std::uint64_t, KVXPolyFace2D*, KeyHash> _table;
  mutable bool _made = false;
};

// Resolves the listed bars of the polygon into a plane graph: coincident
// vertices merged, bars through a vertex split there, crossing bars split at
// their crossing snapped to the grid (a new vertex, or the vertex already at
// that place), then bars joining the same two vertices reduced: with
// iCancelOpposite, opposite bars cancel in pairs and the rest merge into one;
// without it, all merge into the first. Observers are told of every edit.
// 0; KVX_E_FAIL when the crossings do not settle within a fixed number of
// rounds (snapping keeps making new ones); KVX_E_OUTOFMEMORY.
long Resolve(KVXPolyPolygon2D& ioPolygon, const KVXPolyExactArithmetic& iArithmetic, bool iCancelOpposite);

// Replaces the polygon's faces by those of the plane graph of its listed
// bars (which must be resolved): one face per bounded region, its outer loop
// counter-clockwise and the outer boundaries of the drawings inside it as
// holes (clockwise), and, when there is a bar, the unbounded face, a hole
// face holding the outer boundaries of the drawings in no region. oFaces
// receives the face on the left of every half-edge. 0; KVX_E_OUTOFMEMORY.
long BuildFaces(KVXPolyPolygon2D& ioPolygon, const KVXPolyExactArithmetic& iArithmetic, FaceMap& oFaces);

}  // namespace KVXPolyArrangement2D
