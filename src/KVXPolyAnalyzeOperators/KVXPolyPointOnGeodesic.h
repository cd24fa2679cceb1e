#pragma once
// A point of a geodesic under construction: it lies either on a vertex of the
// mesh or on a bar (two vertices), at a stored position.
//
// Every point takes a serial number from one process-wide counter that starts
// at 0 when the library is loaded and is never reset. The counter is not
// synchronised: geodesics must be built on one thread at a time.
#include "KVXMathPoint.h"

class KVXPolyPointOnGeodesic {
 public:
  // A bar point with both indices -1, at iPosition (the origin when null). Takes
  // the counter's value as serial number and advances the counter by one.
  explicit KVXPolyPointOnGeodesic(const KVXMathPoint* iPosition = nullptr)
      : _Position(iPosition ? *iPosition : KVXMathPoint()), _SerialNumber(_NextSerialNumber++) {}
  virtual ~KVXPolyPointOnGeodesic() = default;
  // A copy keeps the source's serial number (it stands for the same point).
  KVXPolyPointOnGeodesic(const KVXPolyPointOnGeodesic&) = default;
  KVXPolyPointOnGeodesic& operator=(const KVXPolyPointOnGeodesic&) = default;

  const KVXMathPoint* GetPosition() const { return &_Position; }
  // Ignored when iPosition is null.
  void SetPosition(const KVXMathPoint* iPosition) {
    if (iPosition) _Position = *iPosition;
  }

  // Makes this a vertex point on iVertex (second index -1).
  void SetVertex(int iVertex) {
    _Flags = 1;
    _FirstIndex = iVertex;
    _SecondIndex = -1;
  }
  // Makes this a bar point on the bar (iVertexA, iVertexB).
  void SetEdge(int iVertexA, int iVertexB) {
    _Flags = 0;
    _FirstIndex = iVertexA;
    _SecondIndex = iVertexB;
  }
  // True with the vertex for a vertex point; false with -1 for a bar point.
  bool GetVertex(int& oVertex) const {
    oVertex = IsOnVertex() ? _FirstIndex : -1;
    return IsOnVertex();
  }
  // True with both ends for a bar point; false with -1, -1 for a vertex point.
  bool GetEdge(int& oVertexA, int& oVertexB) const {
    oVertexA = IsOnEdge() ? _FirstIndex : -1;
    oVertexB = IsOnEdge() ? _SecondIndex : -1;
    return IsOnEdge();
  }
  bool IsOnVertex() const { return (_Flags & 1) != 0; }
  bool IsOnEdge() const { return !IsOnVertex(); }

  // True for a vertex point on iVertex and for a bar point with iVertex as an end.
  bool TouchesVertex(int iVertex) const {
    return _FirstIndex == iVertex || (IsOnEdge() && _SecondIndex == iVertex);
  }
  int GetSerialNumber() const { return _SerialNumber; }
  // The serial number the next point will take.
  static int GetNextSerialNumber() { return _NextSerialNumber; }

 private:
  KVXMathPoint _Position;
  int _FirstIndex = -1;
  int _SecondIndex = -1;
  unsigned char _Flags = 0;
  int _SerialNumber;

  static int _NextSerialNumber;
};
