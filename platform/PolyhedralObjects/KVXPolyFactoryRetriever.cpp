/*
 * Keeps one process-wide factory pointer that holds its own reference. While none is installed,
 * each request creates a fresh default factory.
 */
#include "KVXPolyFactoryRetriever.h"

#include <new>

#include "KVXPolyMeshImpl.h"

namespace {
KVXPolyFactory* gInstalled = nullptr;
}  // namespace

KVXIPolyMesh* KVXPolyFactory::NewMesh(int iNbVertices) {
  return KVXPolyMeshImpl::New(iNbVertices > 0 ? iNbVertices : 0, 0, 0);
}

KVXPolyFactory* KVXPolyFactoryRetriever::GetPolyFactory() {
  if (gInstalled) {
    gInstalled->AddRef();
    return gInstalled;
  }
  return new (std::nothrow) KVXPolyFactory();
}

void KVXPolyFactoryRetriever::SetPolyFactory(KVXPolyFactory* iFactory) {
  // Taking the new reference first keeps the factory alive when it is already the installed one.
  if (iFactory) iFactory->AddRef();
  KVXPolyReleasePtr(gInstalled);
  gInstalled = iFactory;
}
