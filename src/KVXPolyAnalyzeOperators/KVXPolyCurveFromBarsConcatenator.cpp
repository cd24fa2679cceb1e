/*
 * Numbers points as vertices and joins the numbers into bars. A point is looked up by coordinates
 * in the set, which yields the address of the stored triple, and the map turns that address into
 * the vertex number. The factory is then built over the same bars and the position layer.
 */
#include "KVXPolyCurveFromBarsConcatenator.h"

#include <new>

KVXResult KVXPolyCurveFromBarsPositionLayer::Get(int iVertex, KVXMathPoint& oPosition) const {
  return _owner->GetPoints().Get(iVertex, oPosition);
}

KVXResult KVXPolyCurveFromBarsPositionLayer::Get(int iVertex, double& oX, double& oY, double& oZ) const {
  return _owner->GetPoints().Get(iVertex, oX, oY, oZ);
}

KVXPolyCurveFromBarsFactory::~KVXPolyCurveFromBarsFactory() = default;

KVXPolyCurveFromBarsConcatenator::KVXPolyCurveFromBarsConcatenator(const KVXCompareDoublePoints* iComparator,
                                                                   unsigned char iFlag)
    : _pointSet(iComparator), _layer(new (std::nothrow) KVXPolyCurveFromBarsPositionLayer(*this)), _flag(iFlag) {}

KVXPolyCurveFromBarsConcatenator::~KVXPolyCurveFromBarsConcatenator() { KVXPolyReleasePtr(_layer); }

int KVXPolyCurveFromBarsConcatenator::AddVertex(const KVXMathPoint& iPoint) {
  const double xyz[3] = {iPoint.GetX(), iPoint.GetY(), iPoint.GetZ()};
  try {
    if (const double* held = _pointSet.Find(xyz)) {
      const int* v = _vertexOf.Locate(held);
      return v ? *v : 0;
    }
    const int v = _points.Add(iPoint);
    if (!v) return 0;
    // The set and the map are both keyed on this address in the point store, not on the local xyz,
    // so stored coordinates must not move afterwards.
    const double* stored = _points.GetCoordinates(v);
    // The map first: a point filed in the set must always find its number.
    _vertexOf.Set(stored, v);
    _pointSet.Insert(stored);
    return v;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

KVXResult KVXPolyCurveFromBarsConcatenator::AddBar(const KVXMathPoint& iA, const KVXMathPoint& iB) {
  const int a = AddVertex(iA), b = AddVertex(iB);
  if (!a || !b) return KVX_E_FAIL;
  // The comparator may merge two distinct points into one vertex, which leaves no bar to add.
  if (a == b) return KVX_S_FALSE;
  int bar = 0;
  return _bars.AddBar(a, b, bar);
}

KVXResult KVXPolyCurveFromBarsConcatenator::AddBar(int iA, int iB) {
  if (!iA || !iB) return KVX_E_FAIL;
  int bar = 0;
  return _bars.AddBar(iA, iB, bar);
}

KVXResult KVXPolyCurveFromBarsConcatenator::GetCurveFactory(KVXPolyBarsToPolyCurveFactory*& oFactory) const {
  oFactory = nullptr;
  // The constructor allocates the layer without throwing, so a failure there first shows here.
  if (!_layer) return KVX_E_OUTOFMEMORY;
  oFactory = new (std::nothrow) KVXPolyCurveFromBarsFactory(_bars, _layer, nullptr, _flag);
  return oFactory ? KVX_S_OK : KVX_E_OUTOFMEMORY;
}
