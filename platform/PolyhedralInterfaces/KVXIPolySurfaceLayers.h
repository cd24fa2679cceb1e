#pragma once
// Per-vertex layers of a surface: positions, normals, texture coordinates,
// tangents and binormals, each as a const (read) and a writable interface.
// Layers are reference-counted (the getter hands one reference to the caller)
// and read or write the surface's own storage. A write through a position layer
// tells the surface's observers ReactToMoveVertex. Get and Set return a
// negative code for an index that is not a vertex of the surface.
#include "KVXMathPoint.h"
#include "KVXMathVector.h"
#include "KVXPolyRefCounted.h"
#include "KVXResult.h"

class KVXIPolySurfaceVertexPositionConstLayer : public KVXPolyRefCounted {
 public:
  virtual KVXResult Get(int iVertex, KVXMathPoint& oPosition) const = 0;
  KVXResult Get(int iVertex, double oXYZ[3]) const {
    KVXMathPoint p;
    const KVXResult r = Get(iVertex, p);
    if (r >= 0) p.GetCoord(oXYZ);
    return r;
  }

 protected:
  ~KVXIPolySurfaceVertexPositionConstLayer() override = default;
};

// The name some operators use for the position const layer.
using KVXIPolyVertexPositionConstLayer = KVXIPolySurfaceVertexPositionConstLayer;

class KVXIPolySurfaceVertexPositionLayer : public KVXIPolySurfaceVertexPositionConstLayer {
 public:
  virtual KVXResult Set(int iVertex, double iX, double iY, double iZ) = 0;
  KVXResult Set(int iVertex, const KVXMathPoint& iPosition) {
    return Set(iVertex, iPosition.GetX(), iPosition.GetY(), iPosition.GetZ());
  }

 protected:
  ~KVXIPolySurfaceVertexPositionLayer() override = default;
};

// A vector per vertex (normals, tangents, binormals).
class KVXIPolySurfaceVertexVectorConstLayer : public KVXPolyRefCounted {
 public:
  virtual KVXResult Get(int iVertex, KVXMathVector& oVector) const = 0;
  // Whether the layer can hold iVector as it is: 0 when it can, another code
  // when it cannot (a layer of unit vectors refuses the zero vector). The
  // default holds every vector.
  virtual KVXResult CheckVector(const KVXMathVector& /*iVector*/) const { return KVX_S_OK; }

 protected:
  ~KVXIPolySurfaceVertexVectorConstLayer() override = default;
};

class KVXIPolySurfaceVertexVectorLayer : public KVXIPolySurfaceVertexVectorConstLayer {
 public:
  virtual KVXResult Set(int iVertex, double iX, double iY, double iZ) = 0;
  KVXResult Set(int iVertex, const KVXMathVector& iVector) {
    return Set(iVertex, iVector.GetX(), iVector.GetY(), iVector.GetZ());
  }

 protected:
  ~KVXIPolySurfaceVertexVectorLayer() override = default;
};

using KVXIPolySurfaceVertexNormalConstLayer = KVXIPolySurfaceVertexVectorConstLayer;
using KVXIPolySurfaceVertexNormalLayer = KVXIPolySurfaceVertexVectorLayer;
using KVXIPolySurfaceVertexTangentConstLayer = KVXIPolySurfaceVertexVectorConstLayer;
using KVXIPolySurfaceVertexTangentLayer = KVXIPolySurfaceVertexVectorLayer;
using KVXIPolySurfaceVertexBinormalConstLayer = KVXIPolySurfaceVertexVectorConstLayer;
using KVXIPolySurfaceVertexBinormalLayer = KVXIPolySurfaceVertexVectorLayer;

// Texture coordinates, with the tangent and binormal frame that goes with them
// when the surface has one: HasTangents / HasBinormals tell whether the frame
// is held; GetTangent / GetBinormal fail with a negative code for a vertex
// without one (and, by default, always). A layer may hold a third coordinate w
// per vertex (0 until written; by default none is held: GetUVW answers w = 0
// and SetUVW refuses a w other than 0) and the product of the uniform scale
// factors applied to its coordinates (SetScale, 1 until set).
class KVXIPolySurfaceVertexTextureCoordinateConstLayer : public KVXPolyRefCounted {
 public:
  virtual KVXResult Get(int iVertex, double& oU, double& oV) const = 0;
  KVXResult GetUV(int iVertex, double& oU, double& oV) const { return Get(iVertex, oU, oV); }
  virtual KVXResult GetUVW(int iVertex, double& oU, double& oV, double& oW) const {
    oW = 0.0;
    return Get(iVertex, oU, oV);
  }
  virtual double GetScale() const { return 1.0; }
  KVXResult GetTangent(int iVertex, double& oX, double& oY, double& oZ) const {
    return GetFrameXYZ(&KVXIPolySurfaceVertexTextureCoordinateConstLayer::GetTangent, iVertex, oX, oY, oZ);
  }
  KVXResult GetBinormal(int iVertex, double& oX, double& oY, double& oZ) const {
    return GetFrameXYZ(&KVXIPolySurfaceVertexTextureCoordinateConstLayer::GetBinormal, iVertex, oX, oY, oZ);
  }
  virtual bool HasTangents() const { return false; }
  virtual bool HasBinormals() const { return false; }
  virtual KVXResult GetTangent(int /*iVertex*/, KVXMathVector& /*oTangent*/) const { return KVX_E_FAIL; }
  virtual KVXResult GetBinormal(int /*iVertex*/, KVXMathVector& /*oBinormal*/) const { return KVX_E_FAIL; }
  // Whether the surface's texture coordinates mean anything: a layer that is
  // not in use holds placeholders and is to be treated as absent. The layers
  // of this platform are in use as long as they exist.
  virtual bool IsInUse() const { return true; }

 protected:
  ~KVXIPolySurfaceVertexTextureCoordinateConstLayer() override = default;

 private:
  using FrameGetter = KVXResult (KVXIPolySurfaceVertexTextureCoordinateConstLayer::*)(int, KVXMathVector&) const;
  KVXResult GetFrameXYZ(FrameGetter iGet, int iVertex, double& oX, double& oY, double& oZ) const {
    KVXMathVector d;
    const KVXResult r = (this->*iGet)(iVertex, d);
    if (r >= 0) {
      oX = d.GetX();
      oY = d.GetY();
      oZ = d.GetZ();
    }
    return r;
  }
};

class KVXIPolySurfaceVertexTextureCoordinateLayer : public KVXIPolySurfaceVertexTextureCoordinateConstLayer {
 public:
  virtual KVXResult Set(int iVertex, double iU, double iV) = 0;
  virtual KVXResult SetTangent(int /*iVertex*/, const KVXMathVector& /*iTangent*/) { return KVX_E_FAIL; }
  virtual KVXResult SetBinormal(int /*iVertex*/, const KVXMathVector& /*iBinormal*/) { return KVX_E_FAIL; }
  KVXResult SetUV(int iVertex, double iU, double iV) { return Set(iVertex, iU, iV); }
  virtual KVXResult SetUVW(int iVertex, double iU, double iV, double iW) {
    return iW == 0.0 ? Set(iVertex, iU, iV) : KVX_E_FAIL;
  }
  virtual KVXResult SetScale(double /*iScale*/) { return KVX_E_FAIL; }
  KVXResult SetTangent(int iVertex, double iX, double iY, double iZ) {
    return SetTangent(iVertex, KVXMathVector(iX, iY, iZ));
  }
  KVXResult SetBinormal(int iVertex, double iX, double iY, double iZ) {
    return SetBinormal(iVertex, KVXMathVector(iX, iY, iZ));
  }

 protected:
  ~KVXIPolySurfaceVertexTextureCoordinateLayer() override = default;
};

// The names the texture tools use for the texture-coordinate layers.
using KVXIPolySurfaceVertexTextureCoordConstLayer = KVXIPolySurfaceVertexTextureCoordinateConstLayer;
using KVXIPolySurfaceVertexTextureCoordLayer = KVXIPolySurfaceVertexTextureCoordinateLayer;
