/*
 * Walks a mesh from seed faces outward, growing rings of faces around vertices and asking the
 * subclass only for what the rings cannot tell. Conquer picks the active vertex with the fewest
 * free slots, creates a face for each free slot and passes it to LinkFace and CompleteFace, which
 * derive its other vertices from neighbouring faces where possible. Vertices found on the way join
 * the active list, which has a Fenwick tree for positions and a heap for picking. Both follow the
 * free-slot counts and arrival numbers stored in the vertices, so ring changes during the walk
 * must be followed by Touch.
 */
#include "KVXPolyMeshConquest.h"

namespace {
// The remainder takes the sign of the dividend, so -1 % 3 is -1 and becomes 2, the last slot.
// iSize must not be 0.
inline int Mod(int iValue, int iSize) {
  const int r = iValue % iSize;
  return r < 0 ? r + iSize : r;
}
}  // namespace

KVXPolyMeshConquestVertex* KVXPolyMeshConquestFace::Get(int iSlot) const { return _slots[Mod(iSlot, 3)]; }

void KVXPolyMeshConquestFace::Set(KVXPolyMeshConquestVertex* iVertex, int iSlot) { _slots[Mod(iSlot, 3)] = iVertex; }

int KVXPolyMeshConquestFace::IndexOf(const KVXPolyMeshConquestVertex* iVertex) const {
  for (int i = 0; i < 3; ++i)
    if (_slots[i] == iVertex) return i;
  return -1;
}

bool KVXPolyMeshConquestFace::IsComplete() {
  if (!_complete && _slots[0] && _slots[1] && _slots[2]) _complete = 1;
  return _complete != 0;
}

int KVXPolyMeshConquestFace::SetComplete() {
  _complete = 1;
  return 1;
}

KVXPolyMeshConquestVertex::KVXPolyMeshConquestVertex(int iValence)
    : _size(iValence > 0 ? iValence : 0), _slots(static_cast<std::size_t>(_size), nullptr), _free(_size) {}

int KVXPolyMeshConquestVertex::Slot(int iSlot) const { return Mod(iSlot, _size); }

KVXPolyMeshConquestFace* KVXPolyMeshConquestVertex::Get(int iSlot) const {
  return _size ? _slots[static_cast<std::size_t>(Slot(iSlot))] : nullptr;
}

void KVXPolyMeshConquestVertex::Set(KVXPolyMeshConquestFace* iFace, int iSlot) {
  if (!_size) return;
  KVXPolyMeshConquestFace*& slot = _slots[static_cast<std::size_t>(Slot(iSlot))];
  // Filling an empty slot subtracts one, emptying a filled one adds one, and replacing a face by
  // another changes nothing.
  _free += static_cast<int>(iFace == nullptr) - static_cast<int>(slot == nullptr);
  slot = iFace;
}

int KVXPolyMeshConquestVertex::IndexOf(const KVXPolyMeshConquestFace* iFace) const {
  for (int i = 0; i < _size; ++i)
    if (_slots[static_cast<std::size_t>(i)] == iFace) return i;
  return -1;
}

int KVXPolyMeshConquestVertex::GetFirstFreeSlot() const {
  // Spares the scan when no slot, or only slot 0, is empty. Since 0 also means none, slot 0 is not
  // reported as free.
  if (_free == 0 || (_free == 1 && !_slots.empty() && !_slots[0])) return 0;
  for (int i = 1; i < _size; ++i)
    if (!_slots[static_cast<std::size_t>(i)]) return i;
  return 0;
}

bool KVXPolyMeshConquestVertex::IsComplete() {
  if (!_complete && _free == 0) _complete = 1;
  return _complete != 0;
}

KVXPolyMeshConquestVertex* KVXPolyMeshConquestBase::GetActiveVertex(int iPos) const {
  if (iPos < 1 || iPos > _activeCount) return nullptr;
  // Descend the Fenwick tree to the iPos-th active arrival.
  const int n = static_cast<int>(_fenwick.size()) - 1;
  int step = 1;
  while (step * 2 <= n) step *= 2;
  // Each step skips a block of arrivals that holds fewer active ones than are still wanted. With
  // four arrivals of which the second was removed, nodes 1 to 4 hold 1, 1, 1, 3; for position 2
  // the walk rejects node 4, skips node 2 and rejects node 3, ending at index 2, the third
  // arrival.
  int at = 0, rest = iPos;
  for (; step > 0; step /= 2) {
    if (at + step <= n && _fenwick[static_cast<std::size_t>(at + step)] < rest) {
      at += step;
      rest -= _fenwick[static_cast<std::size_t>(at)];
    }
  }
  return _arrivals[static_cast<std::size_t>(at)];
}

int KVXPolyMeshConquestBase::GetActivePosition(const KVXPolyMeshConquestVertex* iVertex) const {
  if (!iVertex || iVertex->_activeSeq < 0) return 0;
  int sum = 0;
  for (int i = iVertex->_activeSeq + 1; i > 0; i -= i & -i) sum += _fenwick[static_cast<std::size_t>(i)];
  return sum;
}

void KVXPolyMeshConquestBase::ClearActiveList() {
  // This writes to the vertices still listed, so they must be alive when the list is cleared.
  for (KVXPolyMeshConquestVertex* v : _arrivals)
    if (v) {
      v->_activeSeq = -1;
      v->_heapPos = -1;
    }
  _arrivals.clear();
  _fenwick.assign(1, 0);
  _activeCount = 0;
  _heap.clear();
}

void KVXPolyMeshConquestBase::AppendActive(KVXPolyMeshConquestVertex* iVertex) {
  if (_fenwick.empty()) _fenwick.assign(1, 0);
  const int seq = static_cast<int>(_arrivals.size());
  _arrivals.push_back(iVertex);
  // Grow the tree by one slot: node i covers arrivals (i - lowbit(i), i].
  const int i = seq + 1;
  int covered = 0;
  // For i = 4 this adds nodes 3 and 2, which cover arrivals 3 and 1 to 2; the new arrival makes up
  // the rest of the node.
  for (int j = i - 1; j > i - (i & -i); j -= j & -j) covered += _fenwick[static_cast<std::size_t>(j)];
  _fenwick.push_back(covered + 1);
  // Fenwick node i sums its own arrival and the nodes below it, all known now.
  iVertex->_activeSeq = seq;
  ++_activeCount;
  // Touch ignores a vertex without an arrival number, so it must come after the number is set.
  Touch(iVertex);
}

void KVXPolyMeshConquestBase::RemoveActive(KVXPolyMeshConquestVertex* iVertex) {
  if (!iVertex || iVertex->_activeSeq < 0) return;
  const int n = static_cast<int>(_fenwick.size()) - 1;
  for (int i = iVertex->_activeSeq + 1; i <= n; i += i & -i) --_fenwick[static_cast<std::size_t>(i)];
  // The entry is emptied, not erased, because the arrival numbers of the later vertices index this
  // array.
  _arrivals[static_cast<std::size_t>(iVertex->_activeSeq)] = nullptr;
  iVertex->_activeSeq = -1;
  HeapRemove(iVertex);
  --_activeCount;
}

bool KVXPolyMeshConquestBase::Before(const KVXPolyMeshConquestVertex* iA, const KVXPolyMeshConquestVertex* iB) {
  // Arrival numbers are unique, so no two vertices tie and the pick does not depend on how the
  // heap happens to be laid out.
  return iA->_heapFree != iB->_heapFree ? iA->_heapFree < iB->_heapFree : iA->_activeSeq < iB->_activeSeq;
}

void KVXPolyMeshConquestBase::HeapPlace(std::size_t iPos, KVXPolyMeshConquestVertex* iVertex) {
  _heap[iPos] = iVertex;
  iVertex->_heapPos = static_cast<int>(iPos);
}

void KVXPolyMeshConquestBase::HeapSiftUp(std::size_t iPos) {
  KVXPolyMeshConquestVertex* v = _heap[iPos];
  while (iPos > 0) {
    const std::size_t parent = (iPos - 1) / 2;
    if (!Before(v, _heap[parent])) break;
    HeapPlace(iPos, _heap[parent]);
    iPos = parent;
  }
  HeapPlace(iPos, v);
}

void KVXPolyMeshConquestBase::HeapSiftDown(std::size_t iPos) {
  KVXPolyMeshConquestVertex* v = _heap[iPos];
  const std::size_t n = _heap.size();
  for (;;) {
    std::size_t child = 2 * iPos + 1;
    if (child >= n) break;
    if (child + 1 < n && Before(_heap[child + 1], _heap[child])) ++child;
    if (!Before(_heap[child], v)) break;
    HeapPlace(iPos, _heap[child]);
    iPos = child;
  }
  HeapPlace(iPos, v);
}

void KVXPolyMeshConquestBase::HeapRemove(KVXPolyMeshConquestVertex* iVertex) {
  if (iVertex->_heapPos < 0) return;
  const std::size_t pos = static_cast<std::size_t>(iVertex->_heapPos);
  iVertex->_heapPos = -1;
  KVXPolyMeshConquestVertex* last = _heap.back();
  _heap.pop_back();
  if (last == iVertex) return;
  HeapPlace(pos, last);
  // The last vertex may come from another branch and belong above or below the gap, so both
  // directions are tried. The second call reads the stored place because the first may have moved
  // it.
  HeapSiftUp(pos);
  HeapSiftDown(static_cast<std::size_t>(last->_heapPos));
}

void KVXPolyMeshConquestBase::Touch(KVXPolyMeshConquestVertex* iVertex) {
  if (!iVertex || iVertex->_activeSeq < 0) return;
  const int free = iVertex->GetNbFreeSlots();
  // A vertex with no free slot, or with 1000 or more, is never picked.
  if (free < 1 || free >= 1000) {
    // The vertex leaves the heap only. If its ring was filled through its neighbours before it was
    // picked, it stays in the active list and still counts in positions.
    HeapRemove(iVertex);
    return;
  }
  if (iVertex->_heapPos >= 0) {
    if (free == iVertex->_heapFree) return;
    // The heap compares this stored copy, not the live count, so a ring change cannot upset its
    // order before the sifts below restore it.
    iVertex->_heapFree = free;
    HeapSiftUp(static_cast<std::size_t>(iVertex->_heapPos));
    HeapSiftDown(static_cast<std::size_t>(iVertex->_heapPos));
    return;
  }
  iVertex->_heapFree = free;
  _heap.push_back(iVertex);
  HeapSiftUp(_heap.size() - 1);
}

KVXPolyMeshConquestVertex* KVXPolyMeshConquestBase::Pick() { return _heap.empty() ? nullptr : _heap.front(); }

void KVXPolyMeshConquestBase::LinkFace(KVXPolyMeshConquestFace* iFace, int iFaceSlot, KVXPolyMeshConquestVertex* iVertex,
                                       int iRingSlot) {
  if (!iFace || !iVertex) return;
  const int i = Mod(iFaceSlot, 3);
  const int size = iVertex->GetSize();
  const int s = size ? Mod(iRingSlot, size) : 0;
  iVertex->Set(iFace, s);
  Touch(iVertex);
  KVXPolyMeshConquestFace* prev = iVertex->Get(s - 1);
  KVXPolyMeshConquestFace* next = iVertex->Get(s + 1);
  // Faces on both sides of a bar run along it in opposite directions, so the shared vertex comes
  // just before iVertex in prev and just after it in next. For a face (V, A, B), a prev of (A, V,
  // C) gives A for slot 1 and a next of (V, B, D) gives B for slot 2. Slots already filled are
  // kept.
  if (prev && !iFace->Get(i + 1)) iFace->Set(prev->Get(prev->IndexOf(iVertex) - 1), i + 1);
  if (next && !iFace->Get(i - 1)) iFace->Set(next->Get(next->IndexOf(iVertex) + 1), i - 1);
}

KVXPolyMeshConquestVertex* KVXPolyMeshConquestBase::ConquerFaceSlot(KVXPolyMeshConquestFace* iFace, int iSlot) {
  KVXPolyMeshConquestVertex* v = CreateVertex(iFace, iSlot);
  if (v) {
    if (iFace) iFace->Set(v, iSlot);
    // Slot 0 is filled before the vertex becomes active, so its first heap key already leaves that
    // slot out.
    v->Set(iFace, 0);
    AppendActive(v);
    return v;
  }
  v = GetExistingVertex(iFace, iSlot);
  const int s = GetVertexSlot(iFace, v);
  if (iFace) iFace->Set(v, iSlot);
  LinkFace(iFace, iSlot, v, s);
  return v;
}

// Expects slot 0 of the face to be set and linked at iRingSlot of that vertex's ring.
void KVXPolyMeshConquestBase::CompleteFace(KVXPolyMeshConquestFace* iFace, int iRingSlot) {
  if (!iFace) return;
  // Forward: around the slot-0 vertex and on, through the faces already there.
  KVXPolyMeshConquestVertex* prev = iFace->Get(0);
  int j = 1;
  KVXPolyMeshConquestVertex* cur = iFace->Get(1);
  int t = iRingSlot;
  while (prev && cur) {
    KVXPolyMeshConquestFace* g = prev->Get(t - 1);
    if (!g) break;
    const int size = cur->GetSize();
    // Seen from cur, the new face lies one slot before g. If g is in slot 0 of a ring of 5, the
    // face goes into slot 4.
    t = size ? Mod(cur->IndexOf(g) - 1, size) : 0;
    LinkFace(iFace, j, cur, t);
    prev = cur;
    ++j;
    if (j == 3) return;
    cur = iFace->Get(j);
  }
  // Backward.
  prev = iFace->Get(0);
  int k = 2;
  cur = iFace->Get(2);
  t = iRingSlot;
  while (prev && cur) {
    KVXPolyMeshConquestFace* g = prev->Get(t + 1);
    if (!g) break;
    const int size = cur->GetSize();
    t = size ? Mod(cur->IndexOf(g) + 1, size) : 0;
    LinkFace(iFace, k, cur, t);
    --k;
    prev = cur;
    // Both passes together have linked every slot, for example slot 1 forward and slot 2 backward.
    if (k < j) return;
    cur = iFace->Get(k);
  }
  // No neighbour across a bar places these vertices, so the subclass must supply them: slots 1 and
  // 2 when neither pass got anywhere.
  for (int m = j; m <= k; ++m) ConquerFaceSlot(iFace, m);
}

int KVXPolyMeshConquestBase::Conquer() {
  for (;;) {
    if (_done) return 1;
    // The walk comes back here when no vertex can be picked, so each further seed can start on a
    // part not reached before.
    KVXPolyMeshConquestFace* seed = CreateSeedFace();
    if (!seed) return _done;
    for (int i = 0; i < seed->GetSize(); ++i) ConquerFaceSlot(seed, i);
    for (;;) {
      // The first vertex of the active list with the fewest free slots, from
      // 1 to 999: a vertex with 1000 or more is never picked.
      KVXPolyMeshConquestVertex* picked = Pick();
      if (!picked) break;
      for (int s = picked->GetFirstFreeSlot(); s != 0; s = picked->GetFirstFreeSlot()) {
        KVXPolyMeshConquestFace* g = CreateFace(picked, s);
        if (!g) {
          _done = 1;
          return 1;
        }
        // CompleteFace starts from slot 0, so the picked vertex must stand there, and LinkFace
        // must have put the face into its ring first.
        g->Set(picked, 0);
        LinkFace(g, 0, picked, s);
        CompleteFace(g, s);
      }
      RemoveActive(picked);
    }
  }
}
