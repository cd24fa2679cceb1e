#pragma once
// Packings arrange the charts of an atlas in the (u, v) plane so that their
// boxes do not overlap, with a margin around each, then scale everything into
// the unit square. Charts are moved only through their own operations.
//
// The chart list is a 1-based KVXRawCollPV of KVXPolySurfaceVertexTextureChart
// pointers. The margin ("space") is a percentage of the side of the square.
#include "KVXPolyRefCounted.h"
#include "KVXRawCollPV.h"
#include "KVXResult.h"

class KVXPolySurfaceVertexTexturePacking : public KVXPolyRefCounted {
 public:
  explicit KVXPolySurfaceVertexTexturePacking(double iSpace = 0.5) : _space(iSpace) {}
  double GetSpace() const { return _space; }

  // Arranges the charts and scales them into the unit square: a bisection on
  // the side of the square (relative to the square root of the charts' total
  // area) between 1 and 3, eight trials, the last trial's layout kept. 0 when
  // the last trial fitted, 1 when its square had to grow in height, a
  // negative code on failure.
  virtual KVXResult Pack(KVXRawCollPV& ioCharts) const;

 protected:
  ~KVXPolySurfaceVertexTexturePacking() override = default;
  // ScaleTexture(iFactor, 0) on every chart in order.
  virtual KVXResult ApplyScale(const KVXRawCollPV& iCharts, double iFactor) const;

 private:
  // One trial with a square of side sqrt(total area) x iScale.
  virtual KVXResult Pack(KVXRawCollPV& ioCharts, double iScale) const = 0;

  double _space;
};

// Shelf packing of bounding-box charts, tallest first, shelves alternately
// left to right and right to left. KVX_E_UNEXPECTED (0x8000FFFF) for a space
// outside [0, 50] or a chart that is not a bounding-box chart (the charts are
// then left unscaled), KVX_E_FAIL for an empty list.
class KVXPolySurfaceVertexTexturePackingBBox : public KVXPolySurfaceVertexTexturePacking {
 public:
  using KVXPolySurfaceVertexTexturePacking::KVXPolySurfaceVertexTexturePacking;
  KVXResult Pack(KVXRawCollPV& ioCharts) const override { return KVXPolySurfaceVertexTexturePacking::Pack(ioCharts); }

 protected:
  ~KVXPolySurfaceVertexTexturePackingBBox() override = default;

 private:
  KVXResult Pack(KVXRawCollPV& ioCharts, double iScale) const override;
};

// The six faces of a box: each face is followed on its row by its opposite
// face, mirrored in u; the third coordinate tells the two apart. KVX_E_FAIL
// unless there are exactly six box charts; KVX_E_UNEXPECTED (0x8000FFFF) when
// a face has no opposite face (the charts are scaled all the same).
class KVXPolySurfaceVertexTexturePackingBox : public KVXPolySurfaceVertexTexturePacking {
 public:
  using KVXPolySurfaceVertexTexturePacking::KVXPolySurfaceVertexTexturePacking;
  KVXResult Pack(KVXRawCollPV& ioCharts) const override;

 protected:
  ~KVXPolySurfaceVertexTexturePackingBox() override = default;

 private:
  // Not used by this packing: KVX_E_FAIL.
  KVXResult Pack(KVXRawCollPV& ioCharts, double iScale) const override;
};
