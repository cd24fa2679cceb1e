/*
 * Keeps the ends of the bars in a flat array indexed by bar number, and finds a vertex pair
 * through a hash table that holds only bar numbers and tags. Additions and look-ups sort the two
 * ends, hash them and probe; the probe reads the end array to confirm a match, so array and table
 * must change in step. AddBar gets all its room before its first change, rebuilding the table when
 * it would pass 70% full. Removal zeroes the ends but keeps the number taken.
 */
#include "KVXPolyBars.h"

#include <algorithm>
#include <new>

namespace {

// Keeps the probe sequences short (a few slots on average) while the index
// stays under twice the bar count in slots.
constexpr std::size_t kMaxLoadNum = 7;
// The load limit leaves empty slots in the table at all times, and the probe loops rely on meeting
// one to stop.
constexpr std::size_t kMaxLoadDen = 10;
constexpr std::size_t kMinSlots = 16;

// A full 64-bit mix (the splitmix64 finaliser): vertex indices of neighbouring
// bars differ in their low bits only, and both the slot (low bits) and the tag
// (high bits) must see every input bit.
inline std::uint64_t HashPair(int iLow, int iHigh) {
  // Callers pass the smaller index first, so that (7, 3) and (3, 7) give the same hash.
  std::uint64_t x = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(iLow)) << 32) |
                    static_cast<std::uint32_t>(iHigh);
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

inline std::uint32_t TagOf(std::uint64_t iHash) { return static_cast<std::uint32_t>(iHash >> 32); }

std::size_t SlotsFor(std::size_t iNbBars) {
  // Doubling from 16 keeps the size a power of two, which the position masks need. For 11 bars 16
  // slots do (112 >= 110); for 12 they do not (112 < 120), giving 32.
  std::size_t n = kMinSlots;
  while (n * kMaxLoadNum < iNbBars * kMaxLoadDen) n *= 2;
  return n;
}

// Geometric growth done up front, so that the pushes that follow cannot throw.
template <class T>
void Grow(std::vector<T>& ioVector, std::size_t iNeed) {
  if (iNeed > ioVector.capacity()) ioVector.reserve(std::max(iNeed, 2 * ioVector.capacity()));
}

}  // namespace

KVXPolyBars::KVXPolyBars() : _nbBars(0), _maxVertex(0) {}
KVXPolyBars::~KVXPolyBars() = default;
KVXPolyBars::KVXPolyBars(const KVXPolyBars&) = default;
KVXPolyBars& KVXPolyBars::operator=(const KVXPolyBars&) = default;
KVXPolyBars::KVXPolyBars(KVXPolyBars&& ioOther) noexcept
    : _ends(std::move(ioOther._ends)),
      _vertexCounts(std::move(ioOther._vertexCounts)),
      _slots(std::move(ioOther._slots)),
      _nbBars(ioOther._nbBars),
      _maxVertex(ioOther._maxVertex) {
  // The counts are plain integers that a move leaves in place; without this the source would
  // report bars its emptied arrays no longer hold.
  ioOther.RemoveAll();
}
KVXPolyBars& KVXPolyBars::operator=(KVXPolyBars&& ioOther) noexcept {
  if (this != &ioOther) {
    _ends = std::move(ioOther._ends);
    _vertexCounts = std::move(ioOther._vertexCounts);
    _slots = std::move(ioOther._slots);
    _nbBars = ioOther._nbBars;
    _maxVertex = ioOther._maxVertex;
    ioOther.RemoveAll();
  }
  return *this;
}

std::size_t KVXPolyBars::Probe(int iLow, int iHigh, std::uint64_t iHash) const {
  // The table must not be empty: with no slots the mask would wrap round to all ones. Callers test
  // for that first.
  const std::size_t mask = _slots.size() - 1;
  const std::uint32_t tag = TagOf(iHash);
  for (std::size_t pos = static_cast<std::size_t>(iHash) & mask;; pos = (pos + 1) & mask) {
    const Slot& slot = _slots[pos];
    if (slot.bar == 0) return pos;
    if (slot.tag == tag) {
      const std::size_t e = 2 * static_cast<std::size_t>(slot.bar - 1);
      const int a = _ends[e], b = _ends[e + 1];
      // Equal tags do not prove equal pairs, so the ends decide. They are stored in the direction
      // of addition, hence the test both ways round.
      if ((a == iLow && b == iHigh) || (a == iHigh && b == iLow)) return pos;
    }
  }
}

// Takes the first empty slot from the home position on, without looking for the pair: the caller
// must know that the bar is new and that there is room.
void KVXPolyBars::InsertIntoIndex(int iBar, std::uint64_t iHash) {
  const std::size_t mask = _slots.size() - 1;
  std::size_t pos = static_cast<std::size_t>(iHash) & mask;
  while (_slots[pos].bar != 0) pos = (pos + 1) & mask;
  _slots[pos] = Slot{TagOf(iHash), iBar};
}

// Backward-shift deletion: every later slot of the cluster whose home lies
// cyclically outside (hole, slot] moves into the hole, which keeps every probe
// sequence unbroken.
void KVXPolyBars::EraseFromIndex(std::size_t iSlot) {
  const std::size_t mask = _slots.size() - 1;
  std::size_t hole = iSlot;
  for (std::size_t j = (hole + 1) & mask; _slots[j].bar != 0; j = (j + 1) & mask) {
    const std::size_t e = 2 * static_cast<std::size_t>(_slots[j].bar - 1);
    const std::size_t home = static_cast<std::size_t>(HashPair(std::min(_ends[e], _ends[e + 1]), std::max(_ends[e], _ends[e + 1]))) & mask;
    // The second form serves a cluster that wraps past the end of the table. With 16 slots, hole
    // 14 and j 1, an entry with home 15 stays, since its probe starts after the hole; one with
    // home 14 moves, or the emptied slot would end its probe too early.
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    _slots[hole] = _slots[j];
    hole = j;
  }
  _slots[hole] = Slot{0, 0};
}

// Inserting bars in the order of their numbers writes all over a table larger
// than the caches. Large tables are filled part by part instead: the bars are
// first grouped by the top bits of their home slot, so that the inserts of one
// group stay within a window of a few thousand slots. Linear probing gives the
// same table whatever the insertion order.
void KVXPolyBars::RebuildIndex(std::size_t iNbBars) {
  // Built aside, so that a failed allocation leaves the old index in use. The size covers the bars
  // held even when fewer are asked for.
  std::vector<Slot> slots(SlotsFor(std::max(iNbBars, static_cast<std::size_t>(_nbBars))), Slot{0, 0});
  const std::size_t mask = slots.size() - 1;
  const int max = GetMaxBarIndex();
  int bits = 0;
  while ((std::size_t{1} << bits) < slots.size()) ++bits;
  constexpr int kWindowBits = 12;
  if (_nbBars < (1 << 16) || bits <= kWindowBits) {
    _slots.swap(slots);
    for (int bar = 1; bar <= max; ++bar) {
      const std::size_t e = 2 * static_cast<std::size_t>(bar - 1);
      const int a = _ends[e], b = _ends[e + 1];
      // A zero end marks a removed bar, which gets no slot.
      if (a) InsertIntoIndex(bar, HashPair(std::min(a, b), std::max(a, b)));
    }
    return;
  }
  struct Pending {
    std::uint32_t home;
    std::uint32_t tag;
    int bar;
  };
  const int partShift = kWindowBits;
  const std::size_t nbParts = std::size_t{1} << (bits - kWindowBits);
  // Counting sort: the count of part p goes into starts[p + 1], so that the running sum turns
  // starts[p] into the first position of part p. Home 5000, for instance, falls in part 1 (5000 >>
  // 12).
  std::vector<std::size_t> starts(nbParts + 1, 0);
  std::vector<Pending> pending(static_cast<std::size_t>(_nbBars));
  for (int bar = 1; bar <= max; ++bar) {
    const std::size_t e = 2 * static_cast<std::size_t>(bar - 1);
    const int a = _ends[e], b = _ends[e + 1];
    if (a) ++starts[((static_cast<std::size_t>(HashPair(std::min(a, b), std::max(a, b))) & mask) >> partShift) + 1];
  }
  for (std::size_t p = 1; p <= nbParts; ++p) starts[p] += starts[p - 1];
  for (int bar = 1; bar <= max; ++bar) {
    const std::size_t e = 2 * static_cast<std::size_t>(bar - 1);
    const int a = _ends[e], b = _ends[e + 1];
    if (!a) continue;
    const std::uint64_t h = HashPair(std::min(a, b), std::max(a, b));
    const std::uint32_t home = static_cast<std::uint32_t>(static_cast<std::size_t>(h) & mask);
    pending[starts[home >> partShift]++] = Pending{home, TagOf(h), bar};
  }
  // The swap waits until every allocation of this path has succeeded.
  _slots.swap(slots);
  for (const Pending& p : pending) {
    std::size_t pos = p.home;
    while (_slots[pos].bar != 0) pos = (pos + 1) & mask;
    _slots[pos] = Slot{p.tag, p.bar};
  }
}

KVXResult KVXPolyBars::AddBar(int iVertexA, int iVertexB, int& oBar) {
  oBar = 0;
  if (iVertexA < 1 || iVertexB < 1 || iVertexA == iVertexB) return KVX_E_INVALIDARG;
  const int low = std::min(iVertexA, iVertexB), high = std::max(iVertexA, iVertexB);
  const std::uint64_t hash = HashPair(low, high);
  if (!_slots.empty()) {
    const std::size_t pos = Probe(low, high, hash);
    if (_slots[pos].bar != 0) {
      oBar = _slots[pos].bar;
      return KVX_S_FALSE;
    }
  }
  // One more bar would take its number past the range of int.
  if (GetMaxBarIndex() == 0x7fffffff) return KVX_E_OUTOFMEMORY;
  // Every allocation happens before the first change, so a failure leaves the
  // set as it was (at most with more room).
  try {
    const std::size_t need = static_cast<std::size_t>(_nbBars) + 1;
    // The test matches SlotsFor: the 12th bar in 16 slots (120 > 112) triggers a rebuild to 32.
    if (_slots.empty() || need * kMaxLoadDen > _slots.size() * kMaxLoadNum) RebuildIndex(need);
    Grow(_ends, _ends.size() + 2);
    // The counts are indexed by vertex, so their memory follows the largest vertex index, not the
    // number of bars.
    if (static_cast<std::size_t>(high) >= _vertexCounts.size()) {
      Grow(_vertexCounts, static_cast<std::size_t>(high) + 1);
      _vertexCounts.resize(static_cast<std::size_t>(high) + 1, 0);
    }
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  _ends.push_back(iVertexA);
  _ends.push_back(iVertexB);
  ++_vertexCounts[static_cast<std::size_t>(iVertexA)];
  ++_vertexCounts[static_cast<std::size_t>(iVertexB)];
  ++_nbBars;
  _maxVertex = std::max(_maxVertex, high);
  oBar = GetMaxBarIndex();
  // Probes afresh instead of using the position found above, which a rebuild may have made stale.
  InsertIntoIndex(oBar, hash);
  return KVX_S_OK;
}

// Checks neither the indices nor duplicates, and lets std::bad_alloc through to the caller.
// FindBar does not see the bar until the index is rebuilt.
void KVXPolyBars::AppendUnindexed(int iVertexA, int iVertexB) {
  const int high = std::max(iVertexA, iVertexB);
  if (static_cast<std::size_t>(high) >= _vertexCounts.size()) {
    Grow(_vertexCounts, static_cast<std::size_t>(high) + 1);
    _vertexCounts.resize(static_cast<std::size_t>(high) + 1, 0);
  }
  Grow(_ends, _ends.size() + 2);
  _ends.push_back(iVertexA);
  _ends.push_back(iVertexB);
  ++_vertexCounts[static_cast<std::size_t>(iVertexA)];
  ++_vertexCounts[static_cast<std::size_t>(iVertexB)];
  ++_nbBars;
  _maxVertex = std::max(_maxVertex, high);
}

void KVXPolyBars::RollBackTo(int iMaxBar, int iMaxVertex) {
  // Numbers already removed are refused by RemoveBar, which is harmless here. RemoveBar also
  // lowers the vertex counts, so only the end array and the largest vertex remain to be restored.
  for (int bar = GetMaxBarIndex(); bar > iMaxBar; --bar) (void)RemoveBar(bar);
  // Cutting the array makes the dropped numbers available again: rolling back from 8 bars to 5
  // leaves 10 entries, and the next bar is number 6.
  _ends.resize(2 * static_cast<std::size_t>(std::max(iMaxBar, 0)));
  _maxVertex = iMaxVertex;
}

int KVXPolyBars::FindBar(int iVertexA, int iVertexB) const {
  if (_slots.empty() || iVertexA < 1 || iVertexB < 1 || iVertexA == iVertexB) return 0;
  const int low = std::min(iVertexA, iVertexB), high = std::max(iVertexA, iVertexB);
  // A probe that finds nothing stops on an empty slot, whose bar number 0 is the answer for no
  // bar.
  return _slots[Probe(low, high, HashPair(low, high))].bar;
}

bool KVXPolyBars::IsBar(int iBar) const {
  // Vertex indices start at 1, so a zero end can only mean a removed bar.
  return iBar > 0 && iBar <= GetMaxBarIndex() && _ends[2 * static_cast<std::size_t>(iBar - 1)] != 0;
}

KVXResult KVXPolyBars::GetBar(int iBar, int& oVertexA, int& oVertexB) const {
  if (!IsBar(iBar)) {
    oVertexA = oVertexB = 0;
    return KVX_E_INVALIDARG;
  }
  const std::size_t e = 2 * static_cast<std::size_t>(iBar - 1);
  oVertexA = _ends[e];
  oVertexB = _ends[e + 1];
  return KVX_S_OK;
}

KVXResult KVXPolyBars::RemoveBar(int iBar) {
  if (!IsBar(iBar)) return KVX_E_INVALIDARG;
  const std::size_t e = 2 * static_cast<std::size_t>(iBar - 1);
  const int a = _ends[e], b = _ends[e + 1];
  const int low = std::min(a, b), high = std::max(a, b);
  // Must come before the ends are zeroed: the probe recognises the bar by them.
  EraseFromIndex(Probe(low, high, HashPair(low, high)));
  --_vertexCounts[static_cast<std::size_t>(a)];
  --_vertexCounts[static_cast<std::size_t>(b)];
  // The entries stay in the array, so that numbers are not reused: after bar 2 of 3 is removed,
  // the next bar is still number 4.
  _ends[e] = _ends[e + 1] = 0;
  --_nbBars;
  return KVX_S_OK;
}

void KVXPolyBars::RemoveAll() {
  _ends.clear();
  _vertexCounts.clear();
  // An empty table is a valid state: FindBar answers 0 and the next AddBar builds a new one.
  _slots.clear();
  _nbBars = 0;
  _maxVertex = 0;
}

void KVXPolyBars::ReserveStorage(int iNbBars, int iMaxVertex) {
  if (iNbBars > 0) _ends.reserve(2 * static_cast<std::size_t>(iNbBars));
  // One more than the largest index, because position 0 is unused.
  if (iMaxVertex > 0) _vertexCounts.reserve(static_cast<std::size_t>(iMaxVertex) + 1);
}

KVXResult KVXPolyBars::Reserve(int iNbBars, int iMaxVertex) {
  try {
    ReserveStorage(iNbBars, iMaxVertex);
    // The index is only ever enlarged here. For 100 bars, 128 slots fall short (896 < 1000), so
    // 256 are needed.
    if (iNbBars > 0 && SlotsFor(static_cast<std::size_t>(iNbBars)) > _slots.size())
      RebuildIndex(static_cast<std::size_t>(iNbBars));
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}
