#pragma once
// Polyline curves over numbered vertices whose positions a curve vertex
// position layer gives, and that layer's interface.
#include "KVXIPolySurfaceIterators.h"
#include "KVXMathPoint.h"
#include "KVXPolyRefCounted.h"
#include "KVXResult.h"

// Positions of the vertices a curve refers to. A negative result means the
// number is no vertex of the layer.
class KVXIPolyCurveVertexPositionConstLayer : public KVXPolyRefCounted {
 public:
  virtual KVXResult Get(int iVertex, KVXMathPoint& oPosition) const = 0;
  virtual KVXResult Get(int iVertex, double& oX, double& oY, double& oZ) const = 0;

 protected:
  ~KVXIPolyCurveVertexPositionConstLayer() override = default;
};

// A curve vertex position layer that can also be written.
class KVXIPolyCurveVertexPositionLayer : public KVXIPolyCurveVertexPositionConstLayer {
 public:
  virtual KVXResult Set(int iVertex, const KVXMathPoint& iPosition) = 0;

 protected:
  ~KVXIPolyCurveVertexPositionLayer() override = default;
};

// The vertices of a curve in curve order: Get gives the vertex number at the
// current position (a closed curve that repeats its first vertex gives it
// twice). Use: for (it->Begin(); !it->End(); ++*it) use(it->Get());
class KVXIPolyCurveVertexIterator : public KVXIPolySurfaceIndexIterator {
 protected:
  ~KVXIPolyCurveVertexIterator() override = default;
};

// A polyline: a list of vertex numbers (1-based positions), open or closed.
// A closed curve joins its last vertex back to its first; whether the first
// vertex is also repeated at the end is the maker's choice (see
// KVXPolyBarsToPolyCurveFactory).
class KVXIPolyCurve : public KVXPolyRefCounted {
 public:
  virtual int GetNbVertices() const = 0;
  // The vertex at a position of the curve; 0 outside 1..GetNbVertices().
  virtual int GetVertex(int iPosition) const = 0;
  // Position of the vertex at a position of the curve, through the layer;
  // KVX_E_INVALIDARG outside the curve or without a layer.
  virtual KVXResult GetPoint(int iPosition, KVXMathPoint& oPoint) const = 0;
  virtual KVXResult AppendVertex(int iVertex) = 0;
  virtual bool IsClosed() const = 0;
  virtual void SetClosed(bool iClosed) = 0;
  // The layer the curve reads positions through (no reference given), or null.
  virtual const KVXIPolyCurveVertexPositionConstLayer* GetVertexPositionLayer() const = 0;

  // Position of the vertex at a position of the curve (1..GetNbVertices());
  // the same answer as GetPoint.
  virtual KVXResult GetVertexPosition(int iPosition, KVXMathPoint& oPoint) const { return GetPoint(iPosition, oPoint); }
  // Moves the vertex at a position of the curve, through the curve's layer
  // when it is a writable one (KVXIPolyCurveVertexPositionLayer); the layer's
  // code. KVX_E_INVALIDARG outside the curve, without a layer, or when the
  // layer is read-only. Every curve position on that vertex moves with it.
  virtual KVXResult SetVertexPosition(int iPosition, const KVXMathPoint& iPoint) = 0;
  // An iterator over the curve's vertices in curve order (one reference to
  // the caller); null when it cannot be made. The curve must not change
  // while it is in use.
  virtual KVXIPolyCurveVertexIterator* GetVertexIterator() const = 0;

 protected:
  ~KVXIPolyCurve() override = default;
};
