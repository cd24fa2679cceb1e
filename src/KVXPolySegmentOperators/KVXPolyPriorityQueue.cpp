/*
 * Two array-based binary min-heaps whose entries can be found again by identity, so a key can be
 * changed or an entry removed without a search. Slots 1 to _size form the live heap, in which no
 * key is smaller than its parent's; a position table leads from an item, or from an item and front
 * pair, back to its slot. Adding claims the slot after the last, registers the position and sifts
 * the entry into place, and each swap on the way updates the table. Removing swaps the entry with
 * the last one and shrinks _size.
 */
#include "KVXPolyPriorityQueue.h"

#include <new>

#include "KVXTolerance.h"

// The two heaps share one sift algorithm; a stale table entry (an entry that
// was removed, whose slot may since hold another entry) is recognised by the
// slot's content, so removing or updating it never touches another entry.

namespace {

// Three-way comparison of the keys at heap positions i and j (1-based);
// a position outside the slot array compares equal to everything.
template <class Slots>
int CompareSlotKeys(const Slots& iSlots, int i, int j) {
  const int n = iSlots.Count();
  if (i < 1 || j < 1 || i > n || j > n) return 0;
  const double a = iSlots[i].key, b = iSlots[j].key;
  // Keys must not be NaN: both tests would be false, so such a key would count as equal to its
  // neighbours and the heap order would be lost.
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Moves the entry at iPosition up while it is smaller than its parent.
template <class Compare, class Swap>
KVXResult SiftUp(int iPosition, Compare iCompare, Swap iSwap) {
  int i = iPosition;
  // The parent of position i is i / 2, so an entry placed at 5 is compared with 2 and then with 1.
  // An equal key ends the climb.
  while (i >= 2 && iCompare(i, i / 2) < 0) {
    if (KVXFailed(iSwap(i, i / 2))) return KVX_E_FAIL;
    i /= 2;
  }
  return KVX_S_OK;
}

// Moves the entry at iPosition down while a child of it is smaller; on equal
// keys the left child is preferred and the entry stays above both.
template <class Compare, class Swap>
KVXResult SiftDown(int iPosition, int iSize, Compare iCompare, Swap iSwap) {
  int i = iPosition;
  while (i >= 1 && i <= iSize && 2 * i <= iSize) {
    // Picks the smallest of the entry and its children. With key 7 at position 1 and keys 4 and 3
    // below it, best becomes 2 and then 3, so key 3 rises and stays in order with its sibling 4.
    // The right child is read only if 2 * i < iSize; beyond iSize a slot may still hold a removed
    // entry.
    int best = iCompare(2 * i, i) < 0 ? 2 * i : i;
    if (2 * i < iSize && iCompare(2 * i + 1, best) < 0) best = 2 * i + 1;
    if (best == i) break;
    if (KVXFailed(iSwap(i, best))) return KVX_E_FAIL;
    i = best;
  }
  return KVX_S_OK;
}

}  // namespace

KVXPolyPriorityQueue::~KVXPolyPriorityQueue() { RemoveAll(); }

// Claims the position after the last live entry; the caller fills it. Slots left behind by
// removals are reused: after three additions and one removal, _size goes from 2 back to 3 without
// an append.
KVXResult KVXPolyPriorityQueue::AddItem(int& oPosition) {
  ++_size;
  while (_slots.Count() < _size) {
    if (!_slots.Append(Slot{0, KVXMathInfinite})) {
      --_size;
      return KVX_E_OUTOFMEMORY;
    }
  }
  oPosition = _size;
  return KVX_S_OK;
}

KVXResult KVXPolyPriorityQueue::Add(int iItem, double iKey) {
  if (iItem < 1) return KVX_E_FAIL;
  int position = 0;
  const KVXResult rc = AddItem(position);
  if (KVXFailed(rc)) return rc;
  // Must precede UpdateItem, whose swaps rewrite the position as the entry moves; set afterwards,
  // it would replace the final position with the starting one. The table holds one position per
  // item, so the key of a queued item is changed through Update, not by a second Add.
  _positions.Set(iItem, position);
  UpdateItem(position, iItem, iKey);
  return KVX_S_OK;
}

int KVXPolyPriorityQueue::LivePosition(int iItem) const {
  const int p = _positions.Get(iItem);
  // The test against _size matters as much as the content. Removing one of three entries parks it
  // in slot 3 with _size 2; that slot still names the item, and only the size shows that it has
  // left the heap.
  if (p < 1 || p > _size || p > _slots.Count() || _slots[p].item != iItem) return 0;
  return p;
}

KVXResult KVXPolyPriorityQueue::Update(int iItem, double iKey) {
  const int p = LivePosition(iItem);
  if (!p) return KVX_E_FAIL;
  return UpdateItem(p, iItem, iKey);
}

KVXResult KVXPolyPriorityQueue::Remove(int iItem) {
  // An item with no recorded position is an error, while one whose position is stale gives 0, so a
  // repeated removal does not fail.
  if (_positions.Get(iItem) < 1) return KVX_E_FAIL;
  const int p = LivePosition(iItem);
  if (!p) return KVX_S_OK;
  return RemoveItem(p);
}

KVXResult KVXPolyPriorityQueue::RemoveItem(int iPosition) {
  if (iPosition < 1 || iPosition > _size || iPosition > _slots.Count()) return KVX_E_FAIL;
  if (iPosition != _size) SwapItems(iPosition, _size);
  --_size;
  if (iPosition <= _size) {
    // The entry moved into the gap comes from another branch and may have to go either way. In the
    // heap 1, 10, 2, 11, 12, 3, 4, removing position 4 puts key 4 below key 10, so it must rise.
    // At most one of the two sifts moves something.
    UpdateItemParent(iPosition);
    UpdateItemChildren(iPosition);
  }
  return KVX_S_OK;
}

KVXResult KVXPolyPriorityQueue::RemoveAll() {
  _slots.RemoveAll();
  _positions.RemoveAll();
  _size = 0;
  return KVX_S_OK;
}

// Only reads the root. A loop that consumes entries must also remove it, or it gets the same one
// again. On an empty queue the outputs stay unchanged.
KVXResult KVXPolyPriorityQueue::GetMin(int& oItem, double& oKey) const {
  if (_size < 1) return KVX_E_FAIL;
  oItem = _slots[1].item;
  oKey = _slots[1].key;
  return KVX_S_OK;
}

int KVXPolyPriorityQueue::GetItemIndex(int iPosition) const {
  if (iPosition < 1 || iPosition > _slots.Count()) return 0;
  return _slots[iPosition].item;
}

int KVXPolyPriorityQueue::CompareItems(int i, int j) const {
  return CompareSlotKeys(_slots, i, j);
}

KVXResult KVXPolyPriorityQueue::SwapItems(int i, int j) {
  const int n = _slots.Count();
  if (i < 1 || j < 1 || i > n || j > n) return KVX_E_FAIL;
  Slot& a = _slots[i];
  Slot& b = _slots[j];
  if (!a.item || !b.item) return KVX_E_FAIL;
  const Slot t = a;
  a = b;
  b = t;
  // The references name slots, not entries: after the exchange a.item is the item that came from
  // j, so its new position is i.
  _positions.Set(a.item, i);
  _positions.Set(b.item, j);
  return KVX_S_OK;
}

KVXResult KVXPolyPriorityQueue::UpdateItem(int iPosition, int iItem, double iKey) {
  if (iPosition < 1 || iPosition > _slots.Count() || iPosition > _size) return KVX_E_FAIL;
  // The new key may be lower or higher than the old one, hence both sifts. If the entry rises,
  // iPosition then holds its former parent, which is not larger than anything below, so the
  // downward sift stops at once.
  _slots[iPosition] = Slot{iItem, iKey};
  const KVXResult rc = UpdateItemParent(iPosition);
  if (KVXFailed(rc)) return rc;
  return UpdateItemChildren(iPosition);
}

KVXResult KVXPolyPriorityQueue::UpdateItemParent(int iPosition) {
  return SiftUp(
      iPosition, [this](int i, int j) { return CompareItems(i, j); }, [this](int i, int j) { return SwapItems(i, j); });
}

KVXResult KVXPolyPriorityQueue::UpdateItemChildren(int iPosition) {
  return SiftDown(
      iPosition, _size, [this](int i, int j) { return CompareItems(i, j); },
      [this](int i, int j) { return SwapItems(i, j); });
}

// ---------------------------------------------------------------------------

KVXPolyPriorityQueue2::~KVXPolyPriorityQueue2() { RemoveAll(); }

KVXResult KVXPolyPriorityQueue2::AddItem(int& oPosition) {
  ++_size;
  while (_slots.Count() < _size) {
    if (!_slots.Append(Slot{0, 0, KVXMathInfinite})) {
      --_size;
      return KVX_E_OUTOFMEMORY;
    }
  }
  oPosition = _size;
  return KVX_S_OK;
}

// Takes an item and a front and returns a heap position, unlike the method of the same name in the
// other queue. The recorded position may be stale, which LivePosition checks.
int KVXPolyPriorityQueue2::GetItemIndex(int iItem, int iFront) const {
  if (iItem < 1 || iItem > _positions.Count()) return 0;
  const Positions& e = _positions[iItem];
  if (e.front != 0 && e.front == iFront) return e.position;
  if (!e.more) return 0;
  const int* p = e.more->Locate(iFront);
  return p ? *p : 0;
}

KVXResult KVXPolyPriorityQueue2::SetItemIndex(int iItem, int iFront, int iPosition) {
  if (iItem < 1) return KVX_E_FAIL;
  while (_positions.Count() < iItem)
    if (!_positions.Append(Positions{0, 0, nullptr})) return KVX_E_OUTOFMEMORY;
  Positions& e = _positions[iItem];
  // The first front of an item is kept in the record itself and further ones go to a table. For
  // item 7 with fronts 2 and 5, records are appended up to 7, front 2 is stored inline and front 5
  // in the table. Removing a pair does not free the inline place, so a front is found where it was
  // first put.
  if (e.front == 0 || e.front == iFront) {
    e.front = iFront;
    e.position = iPosition;
    return KVX_S_OK;
  }
  if (!e.more) {
    _itemsWithTable.push_back(iItem);  // first: a table is never made untracked
    e.more = new (std::nothrow) FrontTable(2);
    if (!e.more) return KVX_E_OUTOFMEMORY;
  }
  e.more->Set(iFront, iPosition);
  return KVX_S_OK;
}

int KVXPolyPriorityQueue2::LivePosition(int iItem, int iFront) const {
  const int p = GetItemIndex(iItem, iFront);
  // Both parts of the pair are compared, because the slot may now hold the same item under another
  // front.
  if (p < 1 || p > _size || p > _slots.Count() || _slots[p].item != iItem || _slots[p].front != iFront) return 0;
  return p;
}

KVXResult KVXPolyPriorityQueue2::Add(int iItem, int iFront, double iKey) {
  // A pair with front 0 could never be swapped, which would leave the heap unordered.
  if (iItem < 1 || iFront < 1) return KVX_E_FAIL;
  int position = 0;
  KVXResult rc = AddItem(position);
  if (KVXFailed(rc)) return rc;
  rc = SetItemIndex(iItem, iFront, position);
  if (KVXFailed(rc)) {
    // The claimed slot has not been written yet, so lowering the size is enough to give it back.
    --_size;
    return rc;
  }
  UpdateItem(position, iItem, iFront, iKey);
  return KVX_S_OK;
}

KVXResult KVXPolyPriorityQueue2::Update(int iItem, int iFront, double iKey) {
  const int p = LivePosition(iItem, iFront);
  if (!p) return KVX_E_FAIL;
  return UpdateItem(p, iItem, iFront, iKey);
}

KVXResult KVXPolyPriorityQueue2::Remove(int iItem, int iFront) {
  if (!GetItemIndex(iItem, iFront)) return KVX_E_FAIL;
  const int p = LivePosition(iItem, iFront);
  if (!p) return KVX_S_OK;
  return RemoveItem(p);
}

KVXResult KVXPolyPriorityQueue2::RemoveItem(int iPosition) {
  if (iPosition < 1 || iPosition > _size || iPosition > _slots.Count()) return KVX_E_FAIL;
  if (iPosition != _size) SwapItems(iPosition, _size);
  --_size;
  if (iPosition <= _size) {
    UpdateItemParent(iPosition);
    UpdateItemChildren(iPosition);
  }
  return KVX_S_OK;
}

KVXResult KVXPolyPriorityQueue2::RemoveAll() {
  // The tables are reached through _positions, so they must be deleted before that array is
  // cleared. The list of items spares a scan of all records.
  for (int item : _itemsWithTable) delete _positions[item].more;
  _itemsWithTable.clear();
  _positions.RemoveAll();
  _slots.RemoveAll();
  _size = 0;
  return KVX_S_OK;
}

KVXResult KVXPolyPriorityQueue2::GetMin(int& oItem, int& oFront, double& oKey) const {
  if (_size < 1) return KVX_E_FAIL;
  oItem = _slots[1].item;
  oFront = _slots[1].front;
  oKey = _slots[1].key;
  return KVX_S_OK;
}

KVXResult KVXPolyPriorityQueue2::GetItemIndices(int iPosition, int& oItem, int& oFront) const {
  // An invalid position also returns 0 and leaves both outputs untouched, so the caller must
  // preset them to recognise this case.
  if (iPosition < 1 || iPosition > _slots.Count()) return KVX_S_OK;
  oItem = _slots[iPosition].item;
  oFront = _slots[iPosition].front;
  return KVX_S_OK;
}

int KVXPolyPriorityQueue2::CompareItems(int i, int j) const {
  return CompareSlotKeys(_slots, i, j);
}

KVXResult KVXPolyPriorityQueue2::SwapItems(int i, int j) {
  const int n = _slots.Count();
  if (i < 1 || j < 1 || i > n || j > n) return KVX_E_FAIL;
  Slot& a = _slots[i];
  Slot& b = _slots[j];
  if (!a.item || !b.item || !a.front || !b.front) return KVX_E_FAIL;
  const Slot t = a;
  a = b;
  b = t;
  // Pairs queued through Add already have a place in the record or its table, so these calls
  // overwrite a position and need no new table.
  SetItemIndex(a.item, a.front, i);
  SetItemIndex(b.item, b.front, j);
  return KVX_S_OK;
}

KVXResult KVXPolyPriorityQueue2::UpdateItem(int iPosition, int iItem, int iFront, double iKey) {
  if (iPosition < 1 || iPosition > _slots.Count() || iPosition > _size) return KVX_E_FAIL;
  // The position table is not written here: the pair must already be registered at iPosition, as
  // Add does, since only swaps update it afterwards.
  _slots[iPosition] = Slot{iItem, iFront, iKey};
  const KVXResult rc = UpdateItemParent(iPosition);
  if (KVXFailed(rc)) return rc;
  return UpdateItemChildren(iPosition);
}

KVXResult KVXPolyPriorityQueue2::UpdateItemParent(int iPosition) {
  return SiftUp(
      iPosition, [this](int i, int j) { return CompareItems(i, j); }, [this](int i, int j) { return SwapItems(i, j); });
}

KVXResult KVXPolyPriorityQueue2::UpdateItemChildren(int iPosition) {
  // Passing _size, not the slot count, keeps removed entries behind the heap from being drawn back
  // in.
  return SiftDown(
      iPosition, _size, [this](int i, int j) { return CompareItems(i, j); },
      [this](int i, int j) { return SwapItems(i, j); });
}
