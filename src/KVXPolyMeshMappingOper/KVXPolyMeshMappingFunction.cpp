/*
 * Forwards the mapping operations to an implementation object that the constructors allocate and
 * the destructor deletes. The allocation does not throw, so a failed one leaves a null pointer,
 * and each operation tests that pointer before it forwards. On the null path the operations that
 * return a result give KVX_E_FAIL; counts, locations and distortion are also set to failure
 * values, while a point output keeps what the caller had in it.
 */
#include "KVXPolyMeshMappingFunction.h"

#include <new>

#include "internal/KVXPolyMeshMappingFunctionImp.h"

// std::nothrow covers only the storage of the implementation object. When that storage is refused,
// the implementation's constructor does not run and the pointer is null; an exception thrown
// inside that constructor would still reach the caller.
KVXPolyMeshMappingFunction::KVXPolyMeshMappingFunction(KVXIPolyMesh* iMesh0, KVXIPolyMesh* iMesh1,
                                                       KVXSoftwareConfiguration* iConfiguration)
    : _imp(new (std::nothrow) KVXPolyMeshMappingFunctionImp(iMesh0, iMesh1, iConfiguration)) {}

// When the allocation fails nothing is read, so ioStream stays at its position.
KVXPolyMeshMappingFunction::KVXPolyMeshMappingFunction(KVXSoftwareConfiguration* iConfiguration, KVXMathStream& ioStream)
    : _imp(new (std::nothrow) KVXPolyMeshMappingFunctionImp(iConfiguration, ioStream)) {}

// The delete needs the complete implementation type, which the header only declares, so the
// destructor must stay in this source file. Deleting null does nothing.
KVXPolyMeshMappingFunction::~KVXPolyMeshMappingFunction() { delete _imp; }

KVXResult KVXPolyMeshMappingFunction::Eval(const KVXMathPoint& iPoint, KVXMathPoint& oPoint) const {
  return _imp ? _imp->Eval(iPoint, oPoint) : KVX_E_FAIL;
}
KVXResult KVXPolyMeshMappingFunction::Eval(const KVXMathPoint& iPoint, int& oCount, KVXMathPoint*& oPoints) const {
  if (!_imp) {
    // A zero count keeps a caller that loops without testing the result away from the array;
    // oPoints is not changed here.
    oCount = 0;
    return KVX_E_FAIL;
  }
  return _imp->Eval(iPoint, oCount, oPoints);
}
KVXResult KVXPolyMeshMappingFunction::Eval(int iTriangle, double iW0, double iW1, double iW2, KVXMathPoint& oPoint) const {
  return _imp ? _imp->Eval(iTriangle, iW0, iW1, iW2, oPoint) : KVX_E_FAIL;
}
KVXResult KVXPolyMeshMappingFunction::EvalInverse(const KVXMathPoint& iPoint, KVXMathPoint& oPoint) const {
  return _imp ? _imp->EvalInverse(iPoint, oPoint) : KVX_E_FAIL;
}
KVXResult KVXPolyMeshMappingFunction::EvalInverse(int iTriangle, double iW0, double iW1, double iW2,
                                                  KVXMathPoint& oPoint) const {
  return _imp ? _imp->EvalInverse(iTriangle, iW0, iW1, iW2, oPoint) : KVX_E_FAIL;
}
KVXResult KVXPolyMeshMappingFunction::EvalParam(const KVXMathPoint& iPoint, int& oTriangle, double& oW0, double& oW1,
                                                double& oW2) const {
  if (!_imp) {
    // These match the values documented for a point that was not found: -1 is no triangle index,
    // and a negative weight cannot belong to a point inside a triangle.
    oTriangle = -1;
    oW0 = oW1 = oW2 = -1.0;
    return KVX_E_FAIL;
  }
  return _imp->EvalParam(iPoint, oTriangle, oW0, oW1, oW2);
}
KVXResult KVXPolyMeshMappingFunction::EvalInverseParam(const KVXMathPoint& iPoint, int& oTriangle, double& oW0,
                                                       double& oW1, double& oW2) const {
  if (!_imp) {
    oTriangle = -1;
    oW0 = oW1 = oW2 = -1.0;
    return KVX_E_FAIL;
  }
  return _imp->EvalInverseParam(iPoint, oTriangle, oW0, oW1, oW2);
}
KVXResult KVXPolyMeshMappingFunction::EvalDistortion(int iTriangle, double iW0, double iW1, double iW2,
                                                     double& oDistortion) const {
  if (!_imp) {
    // A ratio of lengths is not negative, so -100.0 cannot be mistaken for a real distortion.
    oDistortion = -100.0;
    return KVX_E_FAIL;
  }
  return _imp->EvalDistortion(iTriangle, iW0, iW1, iW2, oDistortion);
}
KVXResult KVXPolyMeshMappingFunction::Lock() { return _imp ? _imp->Lock() : KVX_E_FAIL; }
KVXResult KVXPolyMeshMappingFunction::UnLock() { return _imp ? _imp->UnLock() : KVX_E_FAIL; }
void KVXPolyMeshMappingFunction::Stream(KVXMathStream& ioStream) const {
  // Without an implementation nothing is written, and the void return gives the caller no sign of
  // it.
  if (_imp) _imp->Stream(ioStream);
}
KVXIPolyMesh* KVXPolyMeshMappingFunction::GetMesh0() const { return _imp ? _imp->GetMesh0() : nullptr; }
KVXIPolyMesh* KVXPolyMeshMappingFunction::GetMesh1() const { return _imp ? _imp->GetMesh1() : nullptr; }
KVXSoftwareConfiguration* KVXPolyMeshMappingFunction::GetSoftwareConfiguration() const {
  return _imp ? _imp->GetSoftwareConfiguration() : nullptr;
}
