#pragma once
// Corrective (blend) shapes attached to one surface.
//
// A shape set is a list of shapes; each names some vertices of the surface and
// gives a target position (and optionally a target normal) for each of them.
// With a weight per shape, the set blends the surface's vertex positions and
// normals towards the targets: shape by shape in index order, a vertex moves to
// w * target + (1 - w) * its current blend, w being the shape's weight clamped
// to 1; shapes of weight 0 or below (or NaN) are left out. Later shapes blend
// from the result of earlier ones.
//
// The set is reference-counted (count 1 at creation, the last Release deletes
// it). Its operations answer private codes: 0 done, 1 refused (already bound,
// no weights, a missing layer, a surface of another vertex count, an index out
// of range), 666 a required surface or array missing. Blended arrays are
// indexed by the vertex's rank in the base surface's vertex iterator.
#include "KVXIPolySurface.h"
#include "KVXMathPoint.h"
#include "KVXMathStream.h"
#include "KVXMathVector.h"
#include "KVXPolyRefCounted.h"
#include "KVXRawColldouble.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyCorrectiveShape : public KVXPolyRefCounted {
 public:
  // Binds the base surface (one reference taken) and reads its positions and
  // normals: 666 for a null surface, 1 when a surface is already bound.
  virtual int SetBaseSurface(KVXIPolySurface* iSurface) = 0;
  // Moves the set onto iSurface, a surface with the same vertex ids as the
  // base (typically a deformed or moved copy): every target keeps its offset
  // from its vertex, scaled by the ratio of the two surfaces' boxes over the
  // shapes' vertices and re-anchored at the vertex's position on iSurface.
  // 666 when a surface or the shapes are missing; 1 when a position layer is
  // missing or iSurface has another vertex count than the base (nothing
  // changes on failure); 0 once bound to iSurface.
  virtual int ChangeBaseSurface(KVXIPolySurface* iSurface) = 0;
  // Weight of shape iShape (1-based). 1 when the set has no shapes or iShape is
  // outside 1..GetNbShapes().
  virtual int SetWeight(int iShape, double iWeight) = 0;
  virtual int ResetWeights() = 0;
  virtual int GetNbShapes() const = 0;
  // 0.0 for an index outside 1..GetNbShapes().
  virtual double GetWeight(int iShape) const = 0;
  // The blended positions (evaluated first when the weights changed), one per
  // vertex rank; null before a surface is bound.
  virtual const KVXMathPoint* GetPositions() = 0;
  // The blended normals, null when the base surface has no normal layer.
  virtual const KVXMathVector* GetNormals() = 0;
  // Writes the set to the stream; KVX_E_FAIL (nothing written) when the shapes
  // are missing or a target list does not hold exactly 3 doubles per vertex.
  virtual KVXResult Stream(KVXMathStream& ioStream) const = 0;
  // The name given at creation, or null.
  virtual const char* GetName() const = 0;
  virtual short GetTag() const = 0;
  // Number of entries of the arrays GetPositions and GetNormals point to (the
  // base surface's vertex count when it was bound; 0 before).
  virtual int GetNbPositions() const = 0;

 protected:
  ~KVXPolyCorrectiveShape() override = default;
};

// A linear shape set of iCount shapes (one reference for the caller). Each
// array holds iCount lists (the vertex ids of each shape; their targets, 3
// doubles x, y, z per vertex; optionally their normal targets likewise) and is
// copied; a null array stays absent. Weights start at 0. A non-empty iName is
// copied. Null when a target list holds fewer than 3 doubles per vertex of its
// shape, or when memory runs out. No surface is bound yet.
KVXPolyCorrectiveShape* KVXCreateKVXPolyCorrectiveShapeLinear(int iCount, const KVXRawCollint* iVertexLists,
                                                            const KVXRawColldouble* iTargets,
                                                            const KVXRawColldouble* iNormalTargets, short iTag,
                                                            const char* iName);

// Reads a shape set written by Stream (one reference for the caller). Null,
// with a diagnostic line, when the stream holds another type, is truncated, or
// holds counts that do not fit in what is left of it.
KVXPolyCorrectiveShape* KVXUnstreamPolyCorrectiveShape(KVXMathStream& ioStream);
