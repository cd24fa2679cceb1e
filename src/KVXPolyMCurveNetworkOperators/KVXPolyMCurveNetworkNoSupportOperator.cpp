/*
 * Forwards the public operator's calls to an implementation object that it owns, which does the
 * actual network work. The methods that need this object test the pointer first, so an operator
 * whose implementation could not be allocated still answers, with -666 or by doing nothing. Curves
 * go in through the Add methods, Run builds or updates the network, and the getters then read the
 * result. The edge and vertex getters copy lists out of the implementation, while
 * UnstreamPolyCurves is static and needs no operator.
 */
#include "KVXPolyMCurveNetworkNoSupportOperator.h"

#include <new>

#include "internal/KVXPolyMCurveNetworkNoSupportOperatorImpl.h"

// The nothrow form turns a failed allocation into a null _impl, the state that the other methods
// test for; an exception thrown by the implementation's constructor would still propagate.
KVXPolyMCurveNetworkNoSupportOperator::KVXPolyMCurveNetworkNoSupportOperator(double iTolerance)
    : _impl(new (std::nothrow) KVXPolyMCurveNetworkNoSupportOperatorImpl(iTolerance)) {}

KVXPolyMCurveNetworkNoSupportOperator::~KVXPolyMCurveNetworkNoSupportOperator() { delete _impl; }

KVXPolyMCurveNetworkNoSupportOperator* KVXPolyCreateMCurveNetworkNoSupportOperator(double iTolerance) {
  auto* op = new (std::nothrow) KVXPolyMCurveNetworkNoSupportOperator(iTolerance);
  // An operator without an implementation is released here, its count of 1 dropping to 0, so a
  // non-null result from this function has a usable implementation.
  if (op && !op->GetImpl()) {
    op->Release();
    return nullptr;
  }
  return op;
}

// Without an implementation *oHandle is not written, so the return code must be checked before the
// handle is used.
int KVXPolyMCurveNetworkNoSupportOperator::AddPolyCurve(KVXPolyMCurve& iCurve, unsigned int* oHandle) {
  return _impl ? _impl->AddPolyCurve(iCurve, oHandle) : -666;
}
int KVXPolyMCurveNetworkNoSupportOperator::AddPolyCurves(const KVXMathSetOfPoints* iCurves, int iCount,
                                                         unsigned int* oHandles) {
  return _impl ? _impl->AddPolyCurves(iCurves, iCount, oHandles) : -666;
}
// The count comes first here but second in AddPolyCurves, and the handles are read rather than
// written.
int KVXPolyMCurveNetworkNoSupportOperator::AddPolyCurvesWithHandles(int iCount, const KVXMathSetOfPoints* iCurves,
                                                                    const unsigned int* iHandles) {
  return _impl ? _impl->AddPolyCurvesWithHandles(iCount, iCurves, iHandles) : -666;
}
int KVXPolyMCurveNetworkNoSupportOperator::RemovePolyCurves(const unsigned int* iHandles, int iCount) {
  return _impl ? _impl->RemovePolyCurves(iHandles, iCount) : -666;
}
void KVXPolyMCurveNetworkNoSupportOperator::ChangeConfusionTolerance(double iTolerance, unsigned char) {
  if (_impl) _impl->ChangeConfusionTolerance(iTolerance);
}
// A -666 from here can mean a missing implementation or a failed step inside it; GetImpl() tells
// the two apart.
int KVXPolyMCurveNetworkNoSupportOperator::Run() { return _impl ? _impl->Run() : -666; }
// An empty network gives 0, so a negative result means that there is no implementation, not that
// there are no edges.
int KVXPolyMCurveNetworkNoSupportOperator::GetNbNetworkEdges() const {
  return _impl ? _impl->NetworkEdges().Size() : -666;
}
int KVXPolyMCurveNetworkNoSupportOperator::GetNbNetworkVertices() const {
  return _impl ? _impl->NetworkVertices().Size() : -666;
}
int KVXPolyMCurveNetworkNoSupportOperator::GetNetworkEdges(KVXListPtrKVXPolyMCNOEdge& oEdges) const {
  if (!_impl) return -666;
  // This copies pointers without taking references, so the caller's list does not keep an edge
  // alive once the network drops it. On the -666 path the list keeps its previous contents.
  oEdges = _impl->NetworkEdges();
  return oEdges.Size();
}
int KVXPolyMCurveNetworkNoSupportOperator::GetNetworkVertices(KVXListPtrKVXPolyMCNOPoint& oVertices) const {
  if (!_impl) return -666;
  oVertices = _impl->NetworkVertices();
  // This line is written on each successful call, whether or not SetVerbose was called.
  KVXGMQOutput::GetOut() << "NbNetworkVertices = " << oVertices.Size() << "\n";
  return oVertices.Size();
}
int KVXPolyMCurveNetworkNoSupportOperator::GetNetworkVerticesRemovedDuringLastRun(
    KVXListPtrKVXPolyMCNOPoint& oVertices) const {
  return _impl ? _impl->GetNetworkVerticesRemovedDuringLastRun(oVertices) : -666;
}
int KVXPolyMCurveNetworkNoSupportOperator::GetNetworkEdgesRemovedDuringLastRun(KVXListPtrKVXPolyMCNOEdge& oEdges) const {
  return _impl ? _impl->GetNetworkEdgesRemovedDuringLastRun(oEdges) : -666;
}
int KVXPolyMCurveNetworkNoSupportOperator::GetNetworkEdgesRemovedDuringLastRun(History& oHistory) const {
  return _impl ? _impl->GetNetworkEdgesRemovedDuringLastRun(oHistory) : -666;
}
void KVXPolyMCurveNetworkNoSupportOperator::GetInputMCurves(const KVXListPtrKVXPolyMCurve*& oCurves) const {
  // Without an implementation oCurves is not assigned, so the caller should set its pointer to
  // null beforehand.
  if (_impl) _impl->GetInputMCurves(oCurves);
}
void KVXPolyMCurveNetworkNoSupportOperator::Dump(KVXGMQOutput& ioOut) {
  if (_impl) _impl->Dump(ioOut);
}
void KVXPolyMCurveNetworkNoSupportOperator::SetVerbose() {
  if (_impl) _impl->SetVerbose();
}
void KVXPolyMCurveNetworkNoSupportOperator::SetDebugFactory(KVXPolyDebugFactoryItf* iFactory) {
  if (_impl) _impl->SetDebugFactory(iFactory);
}
void KVXPolyMCurveNetworkNoSupportOperator::SetCompareSameEdgesWithExtremityVertices() {
  if (_impl) _impl->SetCompareSameEdgesWithExtremityVertices();
}
int KVXPolyMCurveNetworkNoSupportOperator::StreamPolyCurves(KVXMathStream& ioStream) {
  return _impl ? _impl->StreamPolyCurves(ioStream) : -666;
}
// The results fit AddPolyCurvesWithHandles, but only when oHandles is non-null and oCount is at
// least 1, since that method refuses a null array or a zero count with 1. Curves read without
// handles go to AddPolyCurves instead.
int KVXPolyMCurveNetworkNoSupportOperator::UnstreamPolyCurves(KVXMathStream& ioStream, int& oCount,
                                                              KVXMathSetOfPoints*& oCurves, unsigned int*& oHandles,
                                                              unsigned char iWithFormatByte) {
  return KVXPolyMCurveNetworkNoSupportOperatorImpl::UnstreamPolyCurves(ioStream, oCount, oCurves, oHandles,
                                                                       iWithFormatByte);
}
