/*
 * Holds the borrowed mesh pointer for analysis operators; Run fails unless a derived class
 * overrides it.
 */
#include "KVXPolyAnalyzeOper.h"

KVXPolyAnalyzeOper::KVXPolyAnalyzeOper() : _mesh(nullptr) {}
KVXPolyAnalyzeOper::KVXPolyAnalyzeOper(const KVXIPolyMesh* iMesh) : _mesh(iMesh) {}
KVXPolyAnalyzeOper::KVXPolyAnalyzeOper(const KVXIPolyMesh& iMesh) : _mesh(&iMesh) {}
KVXPolyAnalyzeOper::~KVXPolyAnalyzeOper() = default;

KVXResult KVXPolyAnalyzeOper::Run() { return KVX_E_FAIL; }
