#pragma once
// Tagged description of the geometric kind of a patch with the parameters of
// that kind. Each setter stores its arguments and sets the kind; each getter
// answers KVX_E_FAIL unless the form is of its kind, and otherwise copies the
// same members back out. What the members mean geometrically is up to the code
// that sets them; the segmentation produces curved planes (normal, deviation).
#include "KVXMathAxis.h"
#include "KVXMathPoint.h"
#include "KVXMathVector.h"
#include "KVXRawColldouble.h"
#include "KVXResult.h"

class KVXPolyGeometricForm {
 public:
  enum Kind {
    kUnset = 0,
    kLine = 1,
    kPlane = 2,
    kCircle = 3,
    kCylinder = 4,
    kCone = 5,
    kSphere = 6,
    kTorus = 7,
    kFillet = 8,
    kFreeSurf = 9,
    kBand = 10,
    kCurvedPlane = 11
  };

  KVXPolyGeometricForm() = default;
  KVXPolyGeometricForm(const KVXPolyGeometricForm&) = default;
  KVXPolyGeometricForm& operator=(const KVXPolyGeometricForm&) = default;
  virtual ~KVXPolyGeometricForm() = default;

  KVXResult SetLine(const KVXMathPoint& iP1, const KVXMathPoint& iP2);
  KVXResult GetLineParameters(KVXMathPoint& oP1, KVXMathPoint& oP2) const;
  KVXResult SetPlane(const KVXMathPoint& iPoint, const KVXMathVector& iNormal);
  KVXResult GetPlaneParameters(KVXMathPoint& oPoint, KVXMathVector& oNormal) const;
  KVXResult SetCircle(const KVXMathPoint& iCenter, const KVXMathVector& iNormal, double iRadius);
  KVXResult GetCircleParameters(KVXMathPoint& oCenter, KVXMathVector& oNormal, double& oRadius) const;
  KVXResult SetCylinder(const KVXMathPoint& iPoint, const KVXMathVector& iAxis, double iRadius);
  KVXResult GetCylinderParameters(KVXMathPoint& oPoint, KVXMathVector& oAxis, double& oRadius) const;
  KVXResult SetCone(const KVXMathPoint& iP1, const KVXMathPoint& iP2, const KVXMathVector& iAxis, double iV1,
                    double iV2);
  KVXResult GetConeParameters(KVXMathPoint& oP1, KVXMathPoint& oP2, KVXMathVector& oAxis, double& oV1,
                              double& oV2) const;
  KVXResult SetSphere(const KVXMathPoint& iCenter, double iRadius);
  KVXResult GetSphereParameters(KVXMathPoint& oCenter, double& oRadius) const;
  KVXResult SetTorus(const KVXMathPoint& iCenter, const KVXMathVector& iAxis, double iV1, double iV2);
  KVXResult SetTorus(const KVXMathAxis& iAxis, double iV1, double iV2, double iV3, double iV4);
  KVXResult GetTorusParameters(KVXMathPoint& oCenter, KVXMathVector& oAxis, double& oV1, double& oV2) const;
  KVXResult GetTorusParameters(KVXMathAxis& oAxis, double& oV1, double& oV2, double& oV3, double& oV4) const;
  KVXResult SetFillet(double iRadius);
  KVXResult GetFilletParameters(double& oRadius) const;
  // Replaces the two spine lists and the flag; the kind does not change.
  KVXResult SetFilletSpine(const KVXRawColldouble& iList1, const KVXRawColldouble& iList2, unsigned char iFlag);
  // Appends the spine lists to the given ones (not emptied first) and gives
  // the flag. KVX_E_FAIL unless the form is a fillet.
  KVXResult GetFilletSpineParameters(KVXRawColldouble& ioList1, KVXRawColldouble& ioList2,
                                     unsigned char& oFlag) const;
  KVXResult SetFreeSurf();
  KVXResult SetBand(const KVXMathPoint& iP1, const KVXMathPoint& iP2, const KVXMathVector& iD1,
                    const KVXMathVector& iD2, double iV1, double iV2);
  KVXResult GetBandParameters(KVXMathPoint& oP1, KVXMathPoint& oP2, KVXMathVector& oD1, KVXMathVector& oD2,
                              double& oV1, double& oV2) const;
  KVXResult SetCurvedPlane(const KVXMathVector& iNormal, double iDeviation);
  KVXResult GetCurvedPlaneParameters(KVXMathVector& oNormal, double& oDeviation) const;

  int GetType() const { return _type; }
  unsigned char IsLine() const { return _type == kLine; }
  unsigned char IsPlane() const { return _type == kPlane; }
  unsigned char IsCircle() const { return _type == kCircle; }
  unsigned char IsCylinder() const { return _type == kCylinder; }
  unsigned char IsCone() const { return _type == kCone; }
  unsigned char IsSphere() const { return _type == kSphere; }
  unsigned char IsTorus() const { return _type == kTorus; }
  unsigned char IsFillet() const { return _type == kFillet; }
  unsigned char IsFreeSurf() const { return _type == kFreeSurf; }
  unsigned char IsBand() const { return _type == kBand; }
  unsigned char IsCurvedPlane() const { return _type == kCurvedPlane; }

  KVXResult SetSeed(int iSeed) {
    _seed = iSeed;
    return KVX_S_OK;
  }
  KVXResult GetSeed(int& oSeed) const {
    oSeed = _seed;
    return KVX_S_OK;
  }

 private:
  double _direction1[3] = {0, 0, 0};
  double _direction2[3] = {0, 0, 0};
  double _point1[3] = {0, 0, 0};
  double _point2[3] = {0, 0, 0};
  double _value1 = 0.0;
  double _value2 = 0.0;
  int _type = kUnset;
  int _seed = 0;
  KVXRawColldouble _list1;
  KVXRawColldouble _list2;
  unsigned char _flag = 0;
  KVXMathAxis _axis;
  double _value3 = 0.0;
  double _value4 = 0.0;
};
