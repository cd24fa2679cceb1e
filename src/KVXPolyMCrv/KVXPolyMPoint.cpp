/*
 * Stores a mesh location as a type tag with up to two indices, and compares, prints and projects
 * it together with a 3D position. The setters write the tag and both indices together, and the
 * getters check the tag first, so a caller can probe one type after another. KVXPolyMPoint leaves
 * the location part of equality and printing to its base and adds the position.
 */
#include "KVXPolyMPoint.h"

#include "KVXPolyDistanceEpsilon.h"
#include "KVXPolyProjectOntoCartesianPlane.h"

void KVXPolyMPointTopo::SetVertex(int iVertex) {
  _type = KVXPoly::eVertex;
  _first = iVertex;
  _second = 0;
}

void KVXPolyMPointTopo::SetBar(int iVertexA, int iVertexB) {
  _type = KVXPoly::eBar;
  _first = iVertexA;
  _second = iVertexB;
}

void KVXPolyMPointTopo::SetTriangle(int iTriangle) {
  _type = KVXPoly::eTriangle;
  _first = iTriangle;
  _second = 0;
}

KVXResult KVXPolyMPointTopo::GetVertex(int& oVertex) const {
  if (_type != KVXPoly::eVertex) return KVX_E_FAIL;
  oVertex = _first;
  return KVX_S_OK;
}

KVXResult KVXPolyMPointTopo::GetBar(int& oVertexA, int& oVertexB) const {
  if (_type != KVXPoly::eBar) return KVX_E_FAIL;
  oVertexA = _first;
  oVertexB = _second;
  return KVX_S_OK;
}

KVXResult KVXPolyMPointTopo::GetTriangle(int& oTriangle) const {
  if (_type != KVXPoly::eTriangle) return KVX_E_FAIL;
  oTriangle = _first;
  return KVX_S_OK;
}

bool KVXPolyMPointTopo::operator==(const KVXPolyMPointTopo& iOther) const {
  if (_type != iOther._type) return false;
  switch (_type) {
    case KVXPoly::eUndefined:
      return true;
    case KVXPoly::eVertex:
    case KVXPoly::eTriangle:
      return _first == iOther._first;
    // SetBar keeps the caller's order, so both orders are tried here: (3, 8) equals (8, 3).
    case KVXPoly::eBar:
      return (_first == iOther._first && _second == iOther._second) ||
             (_first == iOther._second && _second == iOther._first);
    default:
      return false;
  }
}

void KVXPolyMPointTopo::Print(KVXGMQOutput& ioOut) const {
  switch (_type) {
    case KVXPoly::eVertex:
      ioOut << "Vertex " << _first << " ";
      break;
    case KVXPoly::eBar:
      ioOut << "Bar (" << _first << ", " << _second << ") ";
      break;
    case KVXPoly::eTriangle:
      ioOut << "Triangle " << _first << " ";
      break;
    default:
      ioOut << "Undefined ";
      break;
  }
}

// The base operator is named explicitly, as a plain == would call this function again. The
// tolerance applies to the squared distance: on one vertex, points 0.0005 apart are equal
// (2.5e-7), points 0.002 apart are not (4e-6). Equality therefore does not chain through a middle
// point.
bool KVXPolyMPoint::operator==(const KVXPolyMPoint& iOther) const {
  return KVXPolyMPointTopo::operator==(iOther) &&
         _position.SquareDistanceTo(iOther._position) <= KVXPolyDistanceSquareEpsilon;
}

KVXResult KVXPolyMPoint::GetPosition2D(int iAxis, KVXMathPoint2D& oPosition) const {
  // Main axes only: the projection's swapped codes are not axes.
  if (iAxis < 0 || iAxis > 2) return KVX_E_INVALIDARG;
  return KVXPolyProjectOntoCartesianPlane(iAxis, _position, oPosition);
}

void KVXPolyMPoint::Print(KVXGMQOutput& ioOut) const {
  ioOut << "(" << _position.GetX() << ", " << _position.GetY() << ", " << _position.GetZ() << "); ";
  KVXPolyMPointTopo::Print(ioOut);
  ioOut << "\n";
}
