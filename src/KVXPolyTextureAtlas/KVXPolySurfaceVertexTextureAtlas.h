#pragma once
// Texture atlas of a body: every vertex of every face gets (u, v) texture
// coordinates in the unit square, one chart per face. Each face surface is
// flattened by a projection, the charts are arranged without overlap by a
// packing and scaled into [0, 1] x [0, 1]. The coordinates, with the u
// direction as tangent and the v direction as binormal, are written into each
// surface's texture-coordinate layer.
//
// Codes only: KVX_E_FAIL (0x80004005) for missing methods, charts or
// projection failures, KVX_E_POINTER for a chart without surface, and the
// packing's own codes. A failure part-way leaves the faces handled so far
// with their coordinates.
#include "KVXIPolySurface.h"
#include "KVXMathVector.h"
#include "KVXPolyRefCounted.h"
#include "KVXPolySurfaceVertexTextureChart.h"
#include "KVXPolySurfaceVertexTexturePacking.h"
#include "KVXRawCollPV.h"
#include "KVXResult.h"

class KVXPolyBody;

// Flattens the surface of one chart.
class KVXPolySurfaceVertexTextureProjection : public KVXPolyRefCounted {
 public:
  KVXPolySurfaceVertexTextureProjection() = default;
  KVXPolySurfaceVertexTextureProjection(const KVXPolySurfaceVertexTextureProjection&) = delete;
  KVXPolySurfaceVertexTextureProjection& operator=(const KVXPolySurfaceVertexTextureProjection&) = delete;

  // Writes the coordinates of every vertex of the chart's surface.
  virtual KVXResult ProjectSurface() const;
  // Holds iChart (with a reference) in place of the previous one and
  // initialises the projection for it; KVX_E_FAIL for null or when
  // Initialize fails.
  virtual KVXResult SetChart(KVXPolySurfaceVertexTextureChart* iChart);
  // Coordinates of one vertex; the directions are written when given.
  virtual KVXResult ProjectSurfaceVertex(int iVertex, double* oU, double* oV, KVXMathVector* oUDir,
                                         KVXMathVector* oVDir) const = 0;
  virtual KVXResult Initialize() = 0;

 protected:
  ~KVXPolySurfaceVertexTextureProjection() override;
  KVXPolySurfaceVertexTextureChart* GetChart() const { return _chart; }
  bool IsInitialized() const { return _initialized; }
  void SetInitialized() { _initialized = true; }

 private:
  bool _initialized = false;
  KVXPolySurfaceVertexTextureChart* _chart = nullptr;
};

// Projection onto the plane perpendicular to the surface's average normal,
// u and v along a basis of that plane whose u direction lies in the xy plane.
class KVXPolySurfaceVertexTextureProjectionPlane : public KVXPolySurfaceVertexTextureProjection {
 public:
  KVXPolySurfaceVertexTextureProjectionPlane() = default;
  KVXResult ProjectSurfaceVertex(int iVertex, double* oU, double* oV, KVXMathVector* oUDir,
                                 KVXMathVector* oVDir) const override;
  KVXResult Initialize() override;
  const KVXMathVector& GetPlaneNormal() const { return _normal; }
  const KVXMathVector& GetPlaneUdir() const { return _uDir; }
  const KVXMathVector& GetPlaneVdir() const { return _vDir; }

 protected:
  ~KVXPolySurfaceVertexTextureProjectionPlane() override = default;

 private:
  KVXMathVector _normal, _uDir, _vDir;
};

class KVXPolySurfaceVertexTextureUtils {
 public:
  // Unit sum of the triangle normals of a mesh surface weighted by area (zero
  // when they cancel); KVX_E_FAIL for null, a surface that is not a mesh, or
  // a mesh without triangle iteration or positions.
  static KVXResult ComputeAverageNormal(const KVXIPolySurface* iSurface, KVXMathVector& oNormal);
  // A basis (u, v) of the plane perpendicular to iNormal with u in the xy
  // plane; for a normal nearly along z, u = (+-1, 0, 0) and v = (0, 1, 0).
  static void GenerateBasis_xOyPlane(const KVXMathVector& iNormal, KVXMathVector& oU, KVXMathVector& oV);
};

class KVXPolySurfaceVertexTextureAtlas {
 public:
  KVXPolySurfaceVertexTextureAtlas() = default;
  // Takes a reference on each method that is not null.
  KVXPolySurfaceVertexTextureAtlas(KVXPolySurfaceVertexTexturePacking* iPacking,
                                   KVXPolySurfaceVertexTextureProjection* iProjection);
  KVXPolySurfaceVertexTextureAtlas(const KVXPolySurfaceVertexTextureAtlas&) = delete;
  KVXPolySurfaceVertexTextureAtlas& operator=(const KVXPolySurfaceVertexTextureAtlas&) = delete;
  virtual ~KVXPolySurfaceVertexTextureAtlas();

  // A new chart (one reference for the caller) on iSurface.
  virtual KVXPolySurfaceVertexTextureChart* CreateChart(KVXIPolySurface* iSurface) const = 0;

  // Each method is set once: KVX_E_FAIL when one is set already (kept) or
  // for null; otherwise a reference is taken and 0 returned.
  KVXResult SetPackingMethod(KVXPolySurfaceVertexTexturePacking* iPacking);
  KVXResult SetProjectionMethod(KVXPolySurfaceVertexTextureProjection* iProjection);

  // Charts, projects and packs every face of iBody; the charts replace those
  // of a previous call and stay in the atlas.
  KVXResult GenerateAtlas(KVXPolyBody* iBody);

 private:
  void ReleaseCharts();

  KVXPolySurfaceVertexTexturePacking* _packing = nullptr;
  KVXPolySurfaceVertexTextureProjection* _projection = nullptr;
  KVXRawCollPV _charts;
};

// Charts with a bounding box, for the shelf packing.
class KVXPolySurfaceVertexTextureAtlasBBox : public KVXPolySurfaceVertexTextureAtlas {
 public:
  using KVXPolySurfaceVertexTextureAtlas::KVXPolySurfaceVertexTextureAtlas;
  KVXPolySurfaceVertexTextureChart* CreateChart(KVXIPolySurface* iSurface) const override;
};

// Charts of the six faces of a box, for the box packing.
class KVXPolySurfaceVertexTextureAtlasBox : public KVXPolySurfaceVertexTextureAtlas {
 public:
  using KVXPolySurfaceVertexTextureAtlas::KVXPolySurfaceVertexTextureAtlas;
  KVXPolySurfaceVertexTextureChart* CreateChart(KVXIPolySurface* iSurface) const override;
};
