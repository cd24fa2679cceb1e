#pragma once
// Texture charts: one surface (one face of a body) whose vertex texture
// coordinates are written by a projection and then translated, scaled, rotated
// or mirrored while charts are packed side by side. The coordinates live in
// the surface's texture-coordinate layer; a platform mesh without one gets a
// layer named "DEFAULT_TC_SET" when it is charted.
//
// KVXPolySurfaceVertexTextureChartBBox also follows the extent of its (u, v)
// coordinates without a second pass: additions widen the box, translations and
// scalings move it exactly, a mirror recomputes it. A rotation widens it with
// the rotated coordinates without clearing it first, so the box then holds
// both the old and the new extent.
//
// Results are KVXResult codes: KVX_E_POINTER (0x80004003) for a chart without
// surface, KVX_E_FAIL (0x80004005) when the layer or the vertex iteration
// cannot be had.
#include "KVXIPolySurface.h"
#include "KVXMathVector.h"
#include "KVXPolyRefCounted.h"
#include "KVXResult.h"

class KVXPolySurfaceVertexTextureChart : public KVXPolyRefCounted {
 public:
  // Kinds of chart, for IsInstanceOf.
  enum TypeChartID { TypeChart = 0, TypeChartBBox = 1, TypeChartBox = 2 };

  KVXPolySurfaceVertexTextureChart();
  // Calls SetSurface(iSurface).
  explicit KVXPolySurfaceVertexTextureChart(KVXIPolySurface* iSurface);
  KVXPolySurfaceVertexTextureChart(const KVXPolySurfaceVertexTextureChart&) = delete;
  KVXPolySurfaceVertexTextureChart& operator=(const KVXPolySurfaceVertexTextureChart&) = delete;

  // Gives the chart its surface, once: KVX_E_FAIL when it has one (kept),
  // KVX_E_INVALIDARG for null; otherwise takes a reference, gives a platform
  // mesh without texture coordinates a "DEFAULT_TC_SET" layer, and returns the
  // code of getting the surface's vertex iterator.
  KVXResult SetSurface(KVXIPolySurface* iSurface);
  KVXIPolySurface* GetSurface() const { return _surface; }

  void SetIndex(int iIndex) { _index = iIndex; }
  int GetIndex() const { return _index; }
  // Product of the uniform scale factors applied so far (ScaleTexture mode 0).
  double GetScale() const { return _scale; }

  KVXResult GetUVCoord(int iVertex, double& oU, double& oV) const;
  KVXResult GetXYZCoord(int iVertex, double& oX, double& oY, double& oZ) const;

  // Walk over the surface's vertices: InitVertexIterator gives the first one
  // (0 and KVX_S_FALSE when there is none); GetNextVertexIndex advances and is
  // false at the end.
  KVXResult InitVertexIterator(int& oVertex) const;
  bool GetNextVertexIndex(int& oVertex) const;

  // Writes (u, v) for the vertex, and the u and v directions as its tangent
  // and binormal when the layer holds them; then ReactToAddTextureCoordinate.
  KVXResult AddTextureCoordinate(int iVertex, double iU, double iV, const KVXMathVector& iUDir,
                                 const KVXMathVector& iVDir);

  // Edits of every vertex's coordinates.
  KVXResult TranslateTexture(double iDu, double iDv);
  // Mode 0 scales u, v and w (and the chart's scale), 1 u only, 2 v only,
  // 3 w only; another mode writes nothing.
  KVXResult ScaleTexture(double iFactor, unsigned int iMode);
  // Rotation by iAngle radians about the origin of the (u, v) plane.
  KVXResult RotateTexture(double iAngle);

  // Hooks told of the edits; the plain chart does nothing with them.
  virtual KVXResult ReactToAddTextureCoordinate(int iVertex, double iU, double iV, const KVXMathVector& iUDir,
                                                const KVXMathVector& iVDir);
  virtual KVXResult ReactToTranslateTexture(double iDu, double iDv);
  virtual KVXResult ReactToScaleTexture(double iFactor, unsigned int iMode);
  virtual KVXResult PrepareForPacking();
  virtual KVXResult UpdateAfterPacking();
  virtual bool IsInstanceOf(int iType) const { return iType == TypeChart; }
  virtual KVXResult GetBBox(double& oUMin, double& oUMax, double& oVMin, double& oVMax) const;

 protected:
  ~KVXPolySurfaceVertexTextureChart() override;

  // The writable texture-coordinate layer (one reference for the caller), or null.
  KVXIPolySurfaceVertexTextureCoordLayer* GetLayer() const;
  // Checks the surface, layer and iteration shared by the edits; on success
  // oLayer holds one reference for the caller.
  KVXResult BeginEdit(KVXIPolySurfaceVertexTextureCoordLayer*& oLayer) const;

 private:
  KVXIPolySurface* _surface = nullptr;
  KVXIPolySurfaceVertexIterator* _vertexIterator = nullptr;
  double _scale = 1.0;
  int _index = 0;
};

class KVXPolySurfaceVertexTextureChartBBox : public KVXPolySurfaceVertexTextureChart {
 public:
  KVXPolySurfaceVertexTextureChartBBox() = default;
  explicit KVXPolySurfaceVertexTextureChartBBox(KVXIPolySurface* iSurface)
      : KVXPolySurfaceVertexTextureChart(iSurface) {}

  // iChart with one more reference when it is a bounding-box chart (or a box
  // chart), null otherwise.
  static KVXPolySurfaceVertexTextureChartBBox* Cast(KVXPolySurfaceVertexTextureChart* iChart);

  KVXResult ReactToAddTextureCoordinate(int iVertex, double iU, double iV, const KVXMathVector& iUDir,
                                        const KVXMathVector& iVDir) override;
  KVXResult ReactToTranslateTexture(double iDu, double iDv) override;
  KVXResult ReactToScaleTexture(double iFactor, unsigned int iMode) override;
  bool IsInstanceOf(int iType) const override { return iType == TypeChartBBox || iType == TypeChart; }
  // KVX_E_FAIL until a coordinate has been added.
  KVXResult GetBBox(double& oUMin, double& oUMax, double& oVMin, double& oVMax) const override;

  double GetBBWidth() const { return _uMax - _uMin; }
  double GetBBHeight() const { return _vMax - _vMin; }
  double GetBBArea() const { return GetBBWidth() * GetBBHeight(); }
  // Moves the chart so that its box's lower-left corner lies at (iU, iV).
  KVXResult SetBottomLeftCorner(double iU, double iV);

 protected:
  ~KVXPolySurfaceVertexTextureChartBBox() override = default;
  // Recomputes the box from the coordinates of every vertex (the valid mark
  // is left as it is).
  KVXResult UpdateBoundingBox();

 private:
  int _boxValid = 0;
  double _uMin = 0.0, _uMax = 0.0, _vMin = 0.0, _vMax = 0.0;
};

// A chart of one face of a box; it also writes a third coordinate per vertex.
class KVXPolySurfaceVertexTextureChartBox : public KVXPolySurfaceVertexTextureChartBBox {
 public:
  KVXPolySurfaceVertexTextureChartBox() = default;
  explicit KVXPolySurfaceVertexTextureChartBox(KVXIPolySurface* iSurface)
      : KVXPolySurfaceVertexTextureChartBBox(iSurface) {}

  // iChart with one more reference when it is a box chart, null otherwise.
  static KVXPolySurfaceVertexTextureChartBox* Cast(KVXPolySurfaceVertexTextureChart* iChart);

  bool IsInstanceOf(int iType) const override {
    return iType == TypeChartBox || iType == TypeChartBBox || iType == TypeChart;
  }
  KVXResult GetUVWCoord(int iVertex, double& oU, double& oV, double& oW) const;
  // Mirrors the chart in u (u becomes -u, tangents are negated), then
  // recomputes the box.
  KVXResult ReflexionU();
  // Writes iDelta as the third coordinate of every vertex.
  KVXResult SetDeltaU(double iDelta);

 protected:
  ~KVXPolySurfaceVertexTextureChartBox() override = default;
};
