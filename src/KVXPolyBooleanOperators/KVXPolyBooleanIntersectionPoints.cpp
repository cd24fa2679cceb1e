/*
 * Numbers intersection points so that a point reached from several triangles or bars is stored
 * once. FillKey reduces a point to the vertex, bar or triangle it lies on in each of two inputs,
 * and a hash table leads from that key to a 1-based position in the point list.
 * AddIntersectionPoint and GetIndex both search with such a key, so they agree on what counts as
 * the same point. The second input is a mesh or a bar set, depending on the constructor.
 */
#include "KVXPolyBooleanIntersectionPoints.h"

#include <algorithm>
#include <new>

#include "KVXPolyBooleanUtils.h"

// Hash of a key: per element, the triangle slot shifted past every vertex
// pair sum (t + 2 x maximum vertex index) when it is set, else the pair's sum.
unsigned int KVXPolyBooleanIntersectionPointsHash(const void* iKey) {
  const auto* key = static_cast<const KVXPolyBooleanIntersectionPoints::Key*>(iKey);
  // The callback receives nothing but the key, which is why each key carries its owner: the vertex
  // maxima are read through it.
  const int maxVertex[2] = {key->owner->_maxVertex0, key->owner->_maxVertex1};
  unsigned int h = 0;
  for (int e = 0; e < 2; ++e) {
    const int* f = key->fields[e];
    // With a maximum vertex index of 100, the pair (3, 7) adds 10 and triangle 5 adds 205, above
    // the largest pair sum of 200. Pairs such as (3, 7) and (4, 6) still collide and are told
    // apart by CompareKeys.
    h += f[2] != 0 ? static_cast<unsigned int>(f[2]) + 2u * static_cast<unsigned int>(maxVertex[e])
                   : static_cast<unsigned int>(f[0]) + static_cast<unsigned int>(f[1]);
  }
  return h;
}

namespace {

// Tells only equal (0) from different (1) and gives no order. The index is left out of the
// comparison, so a probe whose index is still 0 matches the stored key.
int CompareKeys(const void* iFirst, const void* iSecond) {
  const auto* a = static_cast<const KVXPolyBooleanIntersectionPoints::Key*>(iFirst);
  const auto* b = static_cast<const KVXPolyBooleanIntersectionPoints::Key*>(iSecond);
  for (int e = 0; e < 2; ++e)
    for (int k = 0; k < 3; ++k)
      if (a->fields[e][k] != b->fields[e][k]) return 1;
  return 0;
}

int TableSize(const KVXIPolyMesh* iMesh) {
  return iMesh == nullptr ? 0 : iMesh->GetMaxTriangleIndex() + 2 * iMesh->GetMaxVertexIndex();
}

// The hash set grows as points come; a large first size would only reserve
// buckets that most runs never fill.
constexpr int kInitialBuckets = 1024;

// Element fields on a triangle: a vertex (v, 0), a bar's ends ascending, or
// the triangle.
void FillTriangleFields(const KVXIPolyMesh* iMesh, const KVXPolyIntersectionPoint& iPoint, int iElement,
                        int oFields[3]) {
  oFields[0] = oFields[1] = oFields[2] = 0;
  if (iMesh == nullptr) return;
  const int t = iPoint.GetElement(iElement);
  const int local = iPoint.GetLocalIndex(iElement);
  const int kind = iPoint.GetKind(iElement);
  if (kind == KVXPolyIntersectionPoint::InInterior) {
    oFields[2] = t;
    return;
  }
  // An unusable local index leaves all three fields at 0, as does a triangle the mesh cannot
  // return.
  if (local < 0 || local > 2) return;
  int v[3];
  if (iMesh->GetTriangle(t, v) < 0) return;
  if (kind == KVXPolyIntersectionPoint::OnVertex) {
    oFields[0] = v[local];
  } else if (kind == KVXPolyIntersectionPoint::OnBar) {
    // Ascending order gives the triangles sharing a bar the same key, whichever way each one runs
    // it. Local index 2 wraps round: vertices {9, 4, 7} give the bar (7, 9).
    oFields[0] = std::min(v[local], v[(local + 1) % 3]);
    oFields[1] = std::max(v[local], v[(local + 1) % 3]);
  }
}

}  // namespace

KVXPolyBooleanIntersectionPoints::KVXPolyBooleanIntersectionPoints(const KVXIPolyMesh* iMesh0,
                                                                   const KVXIPolyMesh* iMesh1)
    : _mesh0(iMesh0), _mesh1(iMesh1) {
  _maxVertex0 = iMesh0 != nullptr ? iMesh0->GetMaxVertexIndex() : 0;
  _maxVertex1 = iMesh1 != nullptr ? iMesh1->GetMaxVertexIndex() : 0;
  if (iMesh0 == nullptr && iMesh1 == nullptr) return;
  MakeTable(std::max(TableSize(iMesh0), TableSize(iMesh1)));
}

KVXPolyBooleanIntersectionPoints::KVXPolyBooleanIntersectionPoints(const KVXIPolyMesh* iMesh, const KVXPolyBars* iBars)
    : _mesh0(iMesh), _bars(iBars) {
  _maxVertex0 = iMesh != nullptr ? iMesh->GetMaxVertexIndex() : 0;
  _maxVertex1 = iBars != nullptr ? iBars->GetMaxVertexIndex() : 0;
  if (iMesh == nullptr && iBars == nullptr) return;
  const int barsSize = iBars != nullptr ? iBars->GetNbBars() + 2 * iBars->GetMaxVertexIndex() : 0;
  MakeTable(std::max(TableSize(iMesh), barsSize));
}

KVXPolyBooleanIntersectionPoints::~KVXPolyBooleanIntersectionPoints() = default;

void KVXPolyBooleanIntersectionPoints::MakeTable(int iSize) {
  // No table is made for an empty input, and AddIntersectionPoint and GetIndex then answer 0.
  if (iSize < 1) return;
  _table = std::make_unique<KVXHashTable>(std::min(iSize, kInitialBuckets), &KVXPolyBooleanIntersectionPointsHash,
                                          &CompareKeys);
}

void KVXPolyBooleanIntersectionPoints::FillKey(const KVXPolyIntersectionPoint& iPoint, Key& oKey) const {
  oKey.owner = this;
  oKey.index = 0;
  FillTriangleFields(_mesh0, iPoint, 0, oKey.fields[0]);
  if (_bars == nullptr) {
    FillTriangleFields(_mesh1, iPoint, 1, oKey.fields[1]);
    return;
  }
  // A bar set uses the same layout as a mesh: a segment end becomes a vertex in the first field,
  // and a point inside the segment puts the bar number in the slot otherwise used for a triangle.
  int* f = oKey.fields[1];
  f[0] = f[1] = f[2] = 0;
  const int bar = iPoint.GetElement(1);
  if (iPoint.GetKind(1) == KVXPolyIntersectionPoint::AtSegmentEnd) {
    int a = 0, b = 0;
    _bars->GetBar(bar, a, b);
    f[0] = iPoint.GetLocalIndex(1) == 0 ? a : (iPoint.GetLocalIndex(1) == 1 ? b : 0);
  } else if (iPoint.GetKind(1) == KVXPolyIntersectionPoint::InSegment) {
    f[2] = bar;
  }
}

int KVXPolyBooleanIntersectionPoints::AddIntersectionPoint(const KVXPolyIntersectionPoint& iPoint) {
  if (!_table) return 0;
  Key probe;
  FillKey(iPoint, probe);
  // A point already known returns its first index, and the list keeps the point that was added
  // first.
  if (const void* found = _table->Locate(&probe)) return static_cast<const Key*>(found)->index;
  const int before = _points.Size();
  try {
    // The index is set before the key is stored and anticipates the position that the append below
    // gives the point.
    probe.index = before + 1;
    _keys.push_back(probe);
    if (_table->Insert(&_keys.back()) == 0) {
      _keys.pop_back();
      return 0;
    }
    _points.Append(iPoint);
  } catch (const std::bad_alloc&) {
    // Keep the list, the keys and the table in step.
    if (!_keys.empty() && _keys.back().index == before + 1) {
      _table->Remove(&_keys.back());
      _keys.pop_back();
    }
    return 0;
  }
  return before + 1;
}

int KVXPolyBooleanIntersectionPoints::GetIndex(const KVXPolyIntersectionPoint& iPoint) const {
  if (!_table) return 0;
  Key probe;
  FillKey(iPoint, probe);
  const void* found = _table->Locate(&probe);
  return found != nullptr ? static_cast<const Key*>(found)->index : 0;
}

const KVXIPolyMesh* KVXPolyBooleanIntersectionPoints::GetMesh(int iMesh) const {
  if (iMesh == 0) return _mesh0;
  if (iMesh == 1) return _mesh1;
  return nullptr;
}

void KVXPolyBooleanIntersectionPoints::Print(KVXGMQOutput& ioOut) const {
  ioOut << "INTERSECTION POINTS:" << "\n";
  ioOut << "Number of intersection points: " << _points.Size() << "\n";
  for (int i = 1; i <= _points.Size(); ++i) {
    ioOut << "IP " << i << ": ";
    KVXPolyBooleanUtils::PrintIntersectionPoint(ioOut, _points[i], _mesh0, _mesh1);
  }
  ioOut << "\n";
}
