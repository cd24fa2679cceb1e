/*
 * Keeps the parameters of one geometric shape at a time in slots that the kinds share. A setter
 * fills the slots its kind needs and writes the kind; the other slots keep what an earlier setter
 * left there. The kind therefore tells which slots are current, and a getter tests it before
 * writing its outputs, so a refused call leaves the caller's variables as they were. Arguments are
 * stored unchecked. A fillet's spine lies outside this scheme, in two lists and a flag.
 */
#include "KVXPolyGeometricForm.h"

#include <utility>

namespace {

// Put, AsPoint and AsVector convert between the math types and the form's plain double[3] slots. A
// slot does not record whether a point or a vector filled it, so a getter must use the conversion
// that matches its setter.
void Put(double oDst[3], const KVXMathPoint& iP) {
  for (int k = 0; k < 3; ++k) oDst[k] = iP[k];
}
void Put(double oDst[3], const KVXMathVector& iV) {
  for (int k = 0; k < 3; ++k) oDst[k] = iV[k];
}
KVXMathPoint AsPoint(const double iSrc[3]) { return KVXMathPoint(iSrc[0], iSrc[1], iSrc[2]); }
KVXMathVector AsVector(const double iSrc[3]) { return KVXMathVector(iSrc[0], iSrc[1], iSrc[2]); }

}  // namespace

KVXResult KVXPolyGeometricForm::SetLine(const KVXMathPoint& iP1, const KVXMathPoint& iP2) {
  Put(_point1, iP1);
  Put(_point2, iP2);
  _type = kLine;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::GetLineParameters(KVXMathPoint& oP1, KVXMathPoint& oP2) const {
  if (_type != kLine) return KVX_E_FAIL;
  oP1 = AsPoint(_point1);
  oP2 = AsPoint(_point2);
  return KVX_S_OK;
}

// The normal keeps the length it is given: (0, 0, 2) comes back as (0, 0, 2), not as a unit
// vector.
KVXResult KVXPolyGeometricForm::SetPlane(const KVXMathPoint& iPoint, const KVXMathVector& iNormal) {
  Put(_point1, iPoint);
  Put(_direction1, iNormal);
  _type = kPlane;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::GetPlaneParameters(KVXMathPoint& oPoint, KVXMathVector& oNormal) const {
  if (_type != kPlane) return KVX_E_FAIL;
  oPoint = AsPoint(_point1);
  oNormal = AsVector(_direction1);
  return KVX_S_OK;
}

// Uses the same three slots as the cylinder. SetCylinder with radius 5 and then SetCircle with
// radius 2 leaves 2 in _value1, and GetCylinderParameters now fails instead of returning the
// circle's numbers.
KVXResult KVXPolyGeometricForm::SetCircle(const KVXMathPoint& iCenter, const KVXMathVector& iNormal, double iRadius) {
  Put(_point1, iCenter);
  Put(_direction1, iNormal);
  _value1 = iRadius;
  _type = kCircle;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::GetCircleParameters(KVXMathPoint& oCenter, KVXMathVector& oNormal,
                                                    double& oRadius) const {
  if (_type != kCircle) return KVX_E_FAIL;
  oCenter = AsPoint(_point1);
  oNormal = AsVector(_direction1);
  oRadius = _value1;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::SetCylinder(const KVXMathPoint& iPoint, const KVXMathVector& iAxis, double iRadius) {
  Put(_point1, iPoint);
  Put(_direction1, iAxis);
  _value1 = iRadius;
  _type = kCylinder;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::GetCylinderParameters(KVXMathPoint& oPoint, KVXMathVector& oAxis,
                                                      double& oRadius) const {
  if (_type != kCylinder) return KVX_E_FAIL;
  oPoint = AsPoint(_point1);
  oAxis = AsVector(_direction1);
  oRadius = _value1;
  return KVX_S_OK;
}

// Points and values come back in the positions they were passed in. Nothing here orders or
// interprets them, so the code that sets a cone and the code that reads it must agree on which is
// which.
KVXResult KVXPolyGeometricForm::SetCone(const KVXMathPoint& iP1, const KVXMathPoint& iP2, const KVXMathVector& iAxis,
                                        double iV1, double iV2) {
  Put(_point1, iP1);
  Put(_point2, iP2);
  Put(_direction1, iAxis);
  _value1 = iV1;
  _value2 = iV2;
  _type = kCone;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::GetConeParameters(KVXMathPoint& oP1, KVXMathPoint& oP2, KVXMathVector& oAxis,
                                                  double& oV1, double& oV2) const {
  if (_type != kCone) return KVX_E_FAIL;
  oP1 = AsPoint(_point1);
  oP2 = AsPoint(_point2);
  oAxis = AsVector(_direction1);
  oV1 = _value1;
  oV2 = _value2;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::SetSphere(const KVXMathPoint& iCenter, double iRadius) {
  Put(_point1, iCenter);
  _value1 = iRadius;
  _type = kSphere;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::GetSphereParameters(KVXMathPoint& oCenter, double& oRadius) const {
  if (_type != kSphere) return KVX_E_FAIL;
  oCenter = AsPoint(_point1);
  oRadius = _value1;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::SetTorus(const KVXMathPoint& iCenter, const KVXMathVector& iAxis, double iV1,
                                         double iV2) {
  Put(_point1, iCenter);
  Put(_direction1, iAxis);
  _value1 = iV1;
  _value2 = iV2;
  _type = kTorus;
  return KVX_S_OK;
}

// Sets the same kind as the other overload but writes _axis where that one writes _point1 and
// _direction1. The kind cannot tell the two apart, so a torus must be read with the getter whose
// parameters match the setter used; only _value1 and _value2 are common to both.
KVXResult KVXPolyGeometricForm::SetTorus(const KVXMathAxis& iAxis, double iV1, double iV2, double iV3, double iV4) {
  _axis = iAxis;
  _value1 = iV1;
  _value2 = iV2;
  _value3 = iV3;
  _value4 = iV4;
  _type = kTorus;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::GetTorusParameters(KVXMathPoint& oCenter, KVXMathVector& oAxis, double& oV1,
                                                   double& oV2) const {
  if (_type != kTorus) return KVX_E_FAIL;
  oCenter = AsPoint(_point1);
  oAxis = AsVector(_direction1);
  oV1 = _value1;
  oV2 = _value2;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::GetTorusParameters(KVXMathAxis& oAxis, double& oV1, double& oV2, double& oV3,
                                                   double& oV4) const {
  if (_type != kTorus) return KVX_E_FAIL;
  oAxis = _axis;
  oV1 = _value1;
  oV2 = _value2;
  oV3 = _value3;
  oV4 = _value4;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::SetFillet(double iRadius) {
  _value1 = iRadius;
  _type = kFillet;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::GetFilletParameters(double& oRadius) const {
  if (_type != kFillet) return KVX_E_FAIL;
  oRadius = _value1;
  return KVX_S_OK;
}

// The spine may be given before or after SetFillet, but it can be read only while the form is a
// fillet. No other setter clears it: a fillet turned into a plane and back with SetFillet still
// has its old spine.
KVXResult KVXPolyGeometricForm::SetFilletSpine(const KVXRawColldouble& iList1, const KVXRawColldouble& iList2,
                                               unsigned char iFlag) {
  // Copies first: either argument may be one of this form's own lists.
  KVXRawColldouble l1 = iList1, l2 = iList2;
  _list1 = std::move(l1);
  _list2 = std::move(l2);
  _flag = iFlag;
  return KVX_S_OK;
}

// With 3 entries already in ioList1 and 4 in _list1, ioList1 ends up with 7. A caller that reuses
// its lists must empty them between forms; oFlag is simply overwritten.
KVXResult KVXPolyGeometricForm::GetFilletSpineParameters(KVXRawColldouble& ioList1, KVXRawColldouble& ioList2,
                                                         unsigned char& oFlag) const {
  if (_type != kFillet) return KVX_E_FAIL;
  ioList1.Append(_list1);
  ioList2.Append(_list2);
  oFlag = _flag;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::SetFreeSurf() {
  _type = kFreeSurf;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::SetBand(const KVXMathPoint& iP1, const KVXMathPoint& iP2, const KVXMathVector& iD1,
                                        const KVXMathVector& iD2, double iV1, double iV2) {
  Put(_point1, iP1);
  Put(_point2, iP2);
  Put(_direction1, iD1);
  Put(_direction2, iD2);
  _value1 = iV1;
  _value2 = iV2;
  _type = kBand;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::GetBandParameters(KVXMathPoint& oP1, KVXMathPoint& oP2, KVXMathVector& oD1,
                                                  KVXMathVector& oD2, double& oV1, double& oV2) const {
  if (_type != kBand) return KVX_E_FAIL;
  oP1 = AsPoint(_point1);
  oP2 = AsPoint(_point2);
  oD1 = AsVector(_direction1);
  oD2 = AsVector(_direction2);
  oV1 = _value1;
  oV2 = _value2;
  return KVX_S_OK;
}

// No point is stored for this kind, and _point1 keeps its former content. _value1 holds the
// deviation here, the slot that is a radius for circles, cylinders, spheres and fillets.
KVXResult KVXPolyGeometricForm::SetCurvedPlane(const KVXMathVector& iNormal, double iDeviation) {
  Put(_direction1, iNormal);
  _value1 = iDeviation;
  _type = kCurvedPlane;
  return KVX_S_OK;
}

KVXResult KVXPolyGeometricForm::GetCurvedPlaneParameters(KVXMathVector& oNormal, double& oDeviation) const {
  if (_type != kCurvedPlane) return KVX_E_FAIL;
  oNormal = AsVector(_direction1);
  oDeviation = _value1;
  return KVX_S_OK;
}
