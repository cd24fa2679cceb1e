/*
 * Edits a planar graph of vertices, directed bars and faces, and tells registered observers about
 * bar splits, merges and removals and about vertex merges. New elements go to the end of a deque,
 * which leaves the addresses of earlier ones unchanged, and take their number from their place
 * there. Removing a bar or face sets a flag and lowers a counter, so the other numbers stay put
 * and the iterators skip flagged entries. Bar edits and vertex merges leave face loops as they
 * are, so a face made earlier keeps its old vertices.
 */
#include "KVXPolyPolygon2D.h"

#include <algorithm>
#include <new>

#include "KVXGMQOutput.h"
#include "KVXResult.h"

KVXPolyPolygon2D::KVXPolyPolygon2D() = default;
KVXPolyPolygon2D::~KVXPolyPolygon2D() = default;

long KVXPolyPolygon2D::AddVertex(const KVXMathPoint2D& iPoint, KVXPolyVertex2D*& oVertex) {
  oVertex = nullptr;
  try {
    // The count is read before the push, so the first vertex gets 1; GetVertex and Owns rely on
    // entry i - 1 holding number i.
    _vertices.push_back(KVXPolyVertex2D(iPoint, GetNbVertices() + 1));
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  oVertex = &_vertices.back();
  return KVX_S_OK;
}

long KVXPolyPolygon2D::AddFace(const KVXRawCollPV& iVertices, KVXPolyFace2D*& oFace) {
  oFace = nullptr;
  std::vector<KVXPolyVertex2D*> outer;
  try {
    outer.reserve(static_cast<std::size_t>(iVertices.Size()));
    for (void* p : iVertices) outer.push_back(static_cast<KVXPolyVertex2D*>(p));
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  if (outer.size() < 3) return KVX_E_INVALIDARG;
  return AddFace(outer, {}, false, oFace);
}

long KVXPolyPolygon2D::AddFace(const std::vector<KVXPolyVertex2D*>& iOuter,
                               const std::vector<std::vector<KVXPolyVertex2D*>>& iHoles, bool iIsHole,
                               KVXPolyFace2D*& oFace) {
  oFace = nullptr;
  auto valid = [&](const std::vector<KVXPolyVertex2D*>& iLoop, std::size_t iLeast) {
    if (iLoop.size() < iLeast) return false;
    for (const KVXPolyVertex2D* v : iLoop)
      if (!Owns(v)) return false;
    return true;
  };
  if (!iOuter.empty() && !valid(iOuter, 3)) return KVX_E_INVALIDARG;
  if (iOuter.empty() && iHoles.empty()) return KVX_E_INVALIDARG;
  for (const auto& hole : iHoles)
    if (!valid(hole, 2)) return KVX_E_INVALIDARG;
  try {
    _faces.emplace_back();
    KVXPolyFace2D& face = _faces.back();
    // The face is already in the deque while its loops are copied, so a failed copy takes it out
    // again before the counter has changed.
    try {
      face._vertices = iOuter;
      face._holes = iHoles;
    } catch (const std::bad_alloc&) {
      _faces.pop_back();
      return KVX_E_OUTOFMEMORY;
    }
    // Slots count from 0, unlike vertex and bar numbers: the first face gets slot 0.
    face._slot = GetFaceSlotCount() - 1;
    face._isHole = iIsHole;
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  ++_nbFaces;
  oFace = &_faces.back();
  return KVX_S_OK;
}

long KVXPolyPolygon2D::RemoveFace(KVXPolyFace2D* iFace) {
  // Comparing the address too refuses a face of another polygon that has the same slot.
  if (!iFace || iFace->_removed || GetFaceSlot(iFace->_slot) != iFace) return KVX_E_INVALIDARG;
  iFace->_removed = true;
  --_nbFaces;
  return KVX_S_OK;
}

void KVXPolyPolygon2D::RemoveAllFaces() {
  for (KVXPolyFace2D& f : _faces)
    if (!f._removed) {
      f._removed = true;
      --_nbFaces;
    }
}

KVXPolyFace2D* KVXPolyPolygon2D::GetFaceSlot(int i) const {
  if (i < 0 || i >= GetFaceSlotCount()) return nullptr;
  const KVXPolyFace2D* f = &_faces[static_cast<std::size_t>(i)];
  return f->_removed ? nullptr : const_cast<KVXPolyFace2D*>(f);
}

long KVXPolyPolygon2D::AddBar(KVXPolyVertex2D* iStart, KVXPolyVertex2D* iEnd, KVXPolyBar2D*& oBar, int iKind) {
  oBar = nullptr;
  if (!Owns(iStart) || !Owns(iEnd) || iStart == iEnd) return KVX_E_INVALIDARG;
  try {
    _bars.push_back(KVXPolyBar2D(iStart, iEnd, iKind, GetBarSlotCount() + 1));
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  ++_nbBars;
  oBar = &_bars.back();
  return KVX_S_OK;
}

long KVXPolyPolygon2D::RemoveBar(KVXPolyBar2D* iBar) {
  if (!Owns(iBar) || iBar->_removed) return KVX_E_INVALIDARG;
  // A hook must not register or unregister observers, because this loop walks the observer vector
  // itself.
  for (KVXPolyPolygonObserver2D* o : _observers) o->ReactToRemoveBar(iBar);
  iBar->_removed = true;
  --_nbBars;
  return KVX_S_OK;
}

long KVXPolyPolygon2D::SplitBar(KVXPolyBar2D* iBar, KVXPolyVertex2D* iVertex, double iParameter,
                                KVXPolyBar2D*& oFirst, KVXPolyBar2D*& oSecond) {
  oFirst = oSecond = nullptr;
  if (!Owns(iBar) || iBar->_removed || !Owns(iVertex) || iVertex == iBar->_start || iVertex == iBar->_end)
    return KVX_E_INVALIDARG;
  KVXPolyBar2D* first = nullptr;
  KVXPolyBar2D* second = nullptr;
  // Both pieces are appended before observers are told, so a failure leaves the old bar listed.
  // With 5 bar slots, splitting bar 2 makes bars 6 and 7.
  long rc = AddBar(iBar->_start, iVertex, first, iBar->_kind);
  if (rc < 0) return rc;
  rc = AddBar(iVertex, iBar->_end, second, iBar->_kind);
  if (rc < 0) {
    // The first piece is withdrawn without RemoveBar, since observers have not heard of it yet.
    first->_removed = true;
    --_nbBars;
    return rc;
  }
  for (KVXPolyPolygonObserver2D* o : _observers) o->ReactToSplitBar(iBar, iVertex, first, second, iParameter);
  iBar->_removed = true;
  --_nbBars;
  oFirst = first;
  oSecond = second;
  return KVX_S_OK;
}

long KVXPolyPolygon2D::MergeVertices(KVXPolyVertex2D* iKept, KVXPolyVertex2D* iRemoved) {
  if (!Owns(iKept) || !Owns(iRemoved) || iKept == iRemoved) return KVX_E_INVALIDARG;
  std::vector<int> kept;
  try {
    kept.resize(static_cast<std::size_t>(GetNbVertices()) + 1);
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  // Starts with each vertex staying itself: with 3 vertices, merging 3 into 1 gives {0, 1, 2, 1}.
  for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = static_cast<int>(i);
  kept[static_cast<std::size_t>(iRemoved->_index)] = iKept->_index;
  return MergeVertices(kept);
}

long KVXPolyPolygon2D::MergeVertices(const std::vector<int>& iKept) {
  const int n = GetNbVertices();
  if (static_cast<int>(iKept.size()) != n + 1) return KVX_E_INVALIDARG;
  for (int i = 1; i <= n; ++i) {
    const int k = iKept[static_cast<std::size_t>(i)];
    // A target must map to itself, so chains are refused, such as entry 3 = 2 with entry 2 = 1:
    // the bar ends below are looked up just once.
    if (k < 1 || k > n || iKept[static_cast<std::size_t>(k)] != k) return KVX_E_INVALIDARG;
  }
  for (int i = 1; i <= n; ++i) {
    const int k = iKept[static_cast<std::size_t>(i)];
    if (k != i)
      for (KVXPolyPolygonObserver2D* o : _observers) o->ReactToMergeVertices(GetVertex(k), GetVertex(i));
  }
  for (KVXPolyBar2D& b : _bars) {
    if (b._removed) continue;
    b._start = GetVertex(iKept[static_cast<std::size_t>(b._start->_index)]);
    b._end = GetVertex(iKept[static_cast<std::size_t>(b._end->_index)]);
    // RemoveBar only flags the bar, so the walk over the deque can go on; its hook sees the bar
    // with both ends already moved.
    if (b._start == b._end) RemoveBar(&b);
  }
  return KVX_S_OK;
}

long KVXPolyPolygon2D::MergeBars(KVXPolyBar2D* iKept, KVXPolyBar2D* iRemoved) {
  if (!Owns(iKept) || !Owns(iRemoved) || iKept == iRemoved || iKept->_removed || iRemoved->_removed)
    return KVX_E_INVALIDARG;
  // ReactToRemoveBar is not called here, so an observer must drop what it holds for iRemoved in
  // this hook. The ends of the two bars are not compared.
  for (KVXPolyPolygonObserver2D* o : _observers) o->ReactToMergeBars(iKept, iRemoved);
  iRemoved->_removed = true;
  --_nbBars;
  return KVX_S_OK;
}

long KVXPolyPolygon2D::RegisterObserver(KVXPolyPolygonObserver2D* iObserver) {
  if (!iObserver || std::find(_observers.begin(), _observers.end(), iObserver) != _observers.end())
    return KVX_E_INVALIDARG;
  try {
    _observers.push_back(iObserver);
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}

long KVXPolyPolygon2D::UnregisterObserver(KVXPolyPolygonObserver2D* iObserver) {
  auto it = std::find(_observers.begin(), _observers.end(), iObserver);
  if (!iObserver || it == _observers.end()) return KVX_E_INVALIDARG;
  _observers.erase(it);
  return KVX_S_OK;
}

void KVXPolyPolygon2D::Print(KVXGMQOutput& ioOut) const {
  ioOut << "Polygon2D: " << GetNbVertices() << " vertices, " << GetNbBars() << " bars, " << GetNbFaces()
        << " faces, orientation " << _orientation << "\n";
  for (const KVXPolyVertex2D& v : _vertices)
    ioOut << "Vertex " << v._index << ": (" << v._position.GetX() << ", " << v._position.GetY() << ")\n";
  for (const KVXPolyBar2D& b : _bars)
    if (!b._removed)
      ioOut << "Bar " << b._index << ": " << b._start->_index << " -> " << b._end->_index << " kind " << b._kind << "\n";
  auto printLoop = [&](const std::vector<KVXPolyVertex2D*>& iLoop) {
    for (const KVXPolyVertex2D* v : iLoop) ioOut << " " << v->_index;
    ioOut << "\n";
  };
  for (const KVXPolyFace2D& f : _faces) {
    if (f._removed) continue;
    ioOut << "Face " << f._slot << (f._isHole ? " (hole)" : "") << " attribute " << f._attribute << ":";
    printLoop(f._vertices);
    for (const auto& hole : f._holes) {
      ioOut << "  Hole:";
      printLoop(hole);
    }
  }
}

KVXPolyBar2D* KVXPolyBarIter2D::Next() {
  while (_position < _polygon->GetBarSlotCount()) {
    // Bar numbers start at 1, hence the increment before the lookup; with bar 2 of 3 removed, the
    // calls give 1, 3, null.
    KVXPolyBar2D* b = _polygon->GetBar(++_position);
    if (!b->IsRemoved()) return b;
  }
  return nullptr;
}

KVXPolyFace2D* KVXPolyFaceIter2D::Next() {
  while (_slot < _polygon->GetFaceSlotCount()) {
    // Slots start at 0, so the increment follows the lookup. A null here is a removed face, not
    // the end of the walk.
    KVXPolyFace2D* f = _polygon->GetFaceSlot(_slot++);
    if (f && !(_boundedOnly && f->IsHole())) return f;
  }
  return nullptr;
}
