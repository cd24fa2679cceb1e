#pragma once
// Polyline curves over numbered vertices whose positions a curve vertex
// position layer gives, and that layer's interface.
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

 protected:
  ~KVXIPolyCurve() override = default;
};
