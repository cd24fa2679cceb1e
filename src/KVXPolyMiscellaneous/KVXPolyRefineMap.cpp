/*
 * Keeps, for each refined triangle, the list of triangles that now cover it, and leads from a
 * child back to its refined triangle. UpdateTriangle asks FindParent whether the triangle already
 * sits in a list, then either splices the new pieces into that list or appends a new entry. Three
 * members must agree: _maps holds the entries, _mapIndex the 0-based position of each one in
 * _maps, and _parents the way back. Copying and merging replay recorded entries through
 * UpdateTriangle.
 */
#include "KVXPolyRefineMap.h"

#include "KVXFatalError.h"
#include "KVXGMQOutput.h"

namespace {
constexpr int kSizeHint = 1000;
}

KVXPolyRefineMap::KVXPolyRefineMap() : _mapIndex(kSizeHint), _parents(kSizeHint) {}

KVXPolyRefineMap::KVXPolyRefineMap(const KVXPolyRefineMap& iOther) : KVXPolyRefineMap() { Update(iOther); }

KVXPolyRefineMap& KVXPolyRefineMap::operator=(const KVXPolyRefineMap& iOther) {
  // Without this test Clear would empty the source before Update reads it.
  if (this == &iOther) return *this;
  Clear();
  Update(iOther);
  return *this;
}

KVXPolyRefineMap::~KVXPolyRefineMap() = default;

// The pointer goes into _maps, so a later push_back or Clear can invalidate it.
KVXPolyRefineMap::TriangleMap* KVXPolyRefineMap::FindTriangle(int iTriangle) {
  int position = 0;
  return _mapIndex.Locate(iTriangle, position) ? &_maps[static_cast<std::size_t>(position)] : nullptr;
}

const KVXPolyRefineMap::TriangleMap* KVXPolyRefineMap::FindTriangle(int iTriangle) const {
  int position = 0;
  return _mapIndex.Locate(iTriangle, position) ? &_maps[static_cast<std::size_t>(position)] : nullptr;
}

int KVXPolyRefineMap::FindParent(int iChild) const {
  int parent = 0;
  if (_parents.Locate(iChild, parent)) return parent;
  // A refined triangle split into pieces one of which kept its number lists
  // itself and has no parent entry: it is its own origin.
  const TriangleMap* own = FindTriangle(iChild);
  return own && own->children.Locate(iChild) ? iChild : 0;
}

void KVXPolyRefineMap::AddParent(int iChild, int iParent) {
  if (iChild == iParent) return;
  _parents.Insert(iChild, iParent);
}

bool KVXPolyRefineMap::RemoveParent(int iChild) { return _parents.Remove(iChild); }

void KVXPolyRefineMap::UpdateTriangle(int iTriangle, const KVXRawCollint& iChildren) {
  const int parent = FindParent(iTriangle);
  if (parent) {
    // parent equals iTriangle when the triangle kept its number in an earlier split: the list
    // changed is then its own, and there is no parent entry to remove.
    TriangleMap* map = FindTriangle(parent);
    if (!KVX_ASSERT(map)) return;
    const int pos = map->children.Locate(iTriangle);
    if (!KVX_ASSERT(pos > 0)) return;
    const KVXRawCollint& children = iChildren;
    // The pieces take the exact place of the split triangle: with p -> (7, 8, 9), splitting 8 into
    // (8, 12) gives pos 2 and the list (7, 8, 12, 9), of size 3 - 1 + 2 = 4.
    KVXRawCollint rebuilt;
    rebuilt.Reserve(map->children.Size() - 1 + children.Size());
    for (int i = 1; i < pos; ++i) rebuilt.Append(map->children[i]);
    rebuilt.Append(children);
    for (int i = pos + 1; i <= map->children.Size(); ++i) rebuilt.Append(map->children[i]);
    map->children = std::move(rebuilt);
    for (int c : children) AddParent(c, parent);
    // A piece that kept the triangle's number is still a child of parent: its
    // parent entry must stay.
    if (parent != iTriangle && !children.Locate(iTriangle)) {
      const bool removed = RemoveParent(iTriangle);
      KVX_ASSERT_TEXT(removed, "removeOk");
    }
    return;
  }
  // A refined triangle that is no longer in its own list was already replaced, so a second report
  // of it is dropped.
  if (FindTriangle(iTriangle)) return;
  // The size before push_back is the position the new entry will get, so the index is filled
  // first.
  if (!_mapIndex.Insert(iTriangle, static_cast<int>(_maps.size()))) return;
  _maps.push_back(TriangleMap{iTriangle, iChildren});
  for (int c : iChildren) AddParent(c, iTriangle);
}

void KVXPolyRefineMap::UpdateTriangle(int iTriangle, int iChild) {
  KVXRawCollint children;
  if (iChild != 0) children.Append(iChild);
  UpdateTriangle(iTriangle, children);
}

void KVXPolyRefineMap::Update(const KVXPolyRefineMap& iOther) {
  // Replaying a map into itself would rewrite lists while they are read: t -> (t, b) would become
  // (t, b, b).
  if (&iOther == this) return;
  for (const TriangleMap& map : iOther._maps) UpdateTriangle(map.triangle, map.children);
}

bool KVXPolyRefineMap::GetChildren(int iTriangle, KVXRawCollint& oChildren) const {
  const TriangleMap* map = FindTriangle(iTriangle);
  if (!map) return false;
  oChildren = map->children;
  return true;
}

void KVXPolyRefineMap::GetRefinedTriangles(KVXRawCollint& oTriangles) const {
  oTriangles.RemoveAll();
  oTriangles.Reserve(static_cast<int>(_maps.size()));
  for (const TriangleMap& map : _maps) oTriangles.Append(map.triangle);
}

void KVXPolyRefineMap::GetNewTriangles(KVXRawCollint& oTriangles) const {
  oTriangles.RemoveAll();
  for (const TriangleMap& map : _maps) oTriangles.Append(map.children);
}

void KVXPolyRefineMap::GetTriangles(KVXRawCollint& oRefined, KVXListOfInt*& oChildren) const {
  GetRefinedTriangles(oRefined);
  oChildren = nullptr;
  if (_maps.empty()) return;
  oChildren = new KVXListOfInt[_maps.size()];
  // oChildren counts from 0 and oRefined from 1, so oChildren[i] belongs to oRefined[i + 1].
  for (std::size_t i = 0; i < _maps.size(); ++i) oChildren[i] = KVXListOfInt(_maps[i].children);
}

// The three are emptied together: a position left in _mapIndex would point into an empty _maps.
void KVXPolyRefineMap::Clear() {
  _maps.clear();
  _mapIndex.RemoveAll();
  _parents.RemoveAll();
}

void KVXPolyRefineMap::Print(KVXGMQOutput& ioOut) const {
  ioOut << "***** maps *****\n";
  for (const TriangleMap& map : _maps) {
    ioOut << map.triangle << "\t";
    for (int c : map.children) ioOut << c << " ";
    ioOut << "\n";
  }
  ioOut << "***** parents *****\n";
  for (const auto& entry : _parents) ioOut << entry.first << "\t" << entry.second << "\n";
}
