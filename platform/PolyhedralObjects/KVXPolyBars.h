#pragma once
// A set of bars: unordered pairs of vertex indices, each numbered from 1 and
// stored with the direction it was added in. Used on its own (wires, bars
// recorded along curves) or next to a mesh whose vertex indices it shares; the
// set never reads a mesh.
//
// At most one bar joins two vertices: adding (b, a) when (a, b) is held finds
// the held bar. Numbers are never reused: removing a bar leaves a gap, and
// GetMaxBarIndex() bounds every number handed out. The set counts, per vertex,
// the bars that end there.
//
// Cost: AddBar, FindBar and RemoveBar take constant expected time (a hash on
// the unordered pair); GetBar and the per-vertex count are array reads. About
// 8 bytes per bar plus 4 to 8 of index, and 4 per vertex.
#include <cstdint>
#include <vector>

#include "KVXResult.h"

class KVXPolyBarsExtractor;

class KVXPolyBars {
 public:
  KVXPolyBars();
  ~KVXPolyBars();
  KVXPolyBars(const KVXPolyBars&);
  KVXPolyBars& operator=(const KVXPolyBars&);
  KVXPolyBars(KVXPolyBars&&) noexcept;
  KVXPolyBars& operator=(KVXPolyBars&&) noexcept;

  // Adds the bar from iVertexA to iVertexB.
  //  - KVX_S_OK: a new bar, its number in oBar;
  //  - KVX_S_FALSE: a bar already joins the two vertices (either direction):
  //    nothing added, its number in oBar;
  //  - KVX_E_INVALIDARG: a vertex index below 1, or both ends equal (oBar 0);
  //  - KVX_E_OUTOFMEMORY: no room (oBar 0); the set is unchanged.
  KVXResult AddBar(int iVertexA, int iVertexB, int& oBar);
  KVXResult AddBar(int iVertexA, int iVertexB) {
    int bar = 0;
    return AddBar(iVertexA, iVertexB, bar);
  }

  // Number of the bar joining the two vertices in either direction; 0 when none.
  int FindBar(int iVertexA, int iVertexB) const;

  // Ends of a bar in the direction it was added. KVX_E_INVALIDARG (ends 0) when
  // iBar is not a bar of the set.
  KVXResult GetBar(int iBar, int& oVertexA, int& oVertexB) const;

  // Removes a bar; KVX_E_INVALIDARG when iBar is not a bar of the set.
  KVXResult RemoveBar(int iBar);

  // True when iBar is the number of a bar held now.
  bool IsBar(int iBar) const;
  int GetNbBars() const { return _nbBars; }
  // Largest bar number handed out since the set was made or emptied.
  int GetMaxBarIndex() const { return static_cast<int>(_ends.size() / 2); }
  // Largest vertex index any bar has used since the set was made or emptied
  // (removals do not lower it).
  int GetMaxVertexIndex() const { return _maxVertex; }
  // Number of bars held that end at iVertex (0 for any index the set never saw).
  int GetNbBarsAtVertex(int iVertex) const {
    return iVertex > 0 && iVertex < static_cast<int>(_vertexCounts.size()) ? _vertexCounts[static_cast<std::size_t>(iVertex)] : 0;
  }

  // Forgets every bar; numbering starts again from 1.
  void RemoveAll();
  // Room for iNbBars bars and vertex indices up to iMaxVertex, so that adding
  // that many does not reallocate. KVX_E_OUTOFMEMORY when the room cannot be had.
  KVXResult Reserve(int iNbBars, int iMaxVertex);

 private:
  friend class KVXPolyBarsExtractor;

  // Index slot: the bar number (0 for an empty slot) and 32 bits of its hash,
  // so that a probe rarely has to read the bar's ends.
  struct Slot {
    std::uint32_t tag;
    int bar;
  };

  // Appends a bar known to be new, without touching the index; the caller
  // rebuilds the index once it has appended all of them.
  void AppendUnindexed(int iVertexA, int iVertexB);
  // Room for the bars and the vertex counts, not for the index; may throw.
  void ReserveStorage(int iNbBars, int iMaxVertex);
  // Drops every bar numbered above iMaxBar (indexed ones only) and restores the
  // largest vertex index: undoes a run of additions.
  void RollBackTo(int iMaxBar, int iMaxVertex);
  // Rebuilds the index with room for at least iNbBars bars.
  void RebuildIndex(std::size_t iNbBars);
  // Position of the slot holding the pair, or of the empty slot where the probe
  // for it ends.
  std::size_t Probe(int iLow, int iHigh, std::uint64_t iHash) const;
  void InsertIntoIndex(int iBar, std::uint64_t iHash);
  void EraseFromIndex(std::size_t iSlot);

  // Ends of bar b at 2 (b - 1) and 2 (b - 1) + 1; 0, 0 once removed.
  std::vector<int> _ends;
  // Indexed by vertex; position 0 unused. Sized past _maxVertex.
  std::vector<int> _vertexCounts;
  // Open addressing with linear probing over a power-of-two table; removals
  // shift the following slots back, so there are no tombstones.
  std::vector<Slot> _slots;
  int _nbBars;
  int _maxVertex;
};

// Walks the bars of a set in increasing number, skipping removed numbers.
// Bars added during the walk are met when their number comes; the set must not
// be destroyed while the iterator is in use.
//   for (it.Begin(); !it.End(); ++it) use(it.Get());
class KVXPolyBarsBarIterator {
 public:
  explicit KVXPolyBarsBarIterator(const KVXPolyBars& iBars) : _bars(&iBars), _bar(0) { Begin(); }

  // Moves to the first bar (or to the end when the set holds none).
  void Begin() {
    _bar = 0;
    Advance();
  }
  bool End() const { return _bar > _bars->GetMaxBarIndex(); }
  // The current bar's number (undefined past the end).
  int Get() const { return _bar; }
  KVXPolyBarsBarIterator& operator++() {
    Advance();
    return *this;
  }

 private:
  void Advance() {
    const int max = _bars->GetMaxBarIndex();
    do {
      ++_bar;
    } while (_bar <= max && !_bars->IsBar(_bar));
  }
  const KVXPolyBars* _bars;
  int _bar;
};
