/*
 * Creates meshes as KVXPolyMeshImpl objects and releases them through KVXPolyReleasePtr.
 */
#include "KVXPolyMeshFactory.h"

#include "KVXPolyMeshImpl.h"

KVXIPolyMesh* KVXPolyMeshFactory::NewMesh() { return KVXPolyMeshImpl::New(); }

void KVXPolyMeshFactory::ReleaseMesh(KVXIPolyMesh*& ioMesh) { KVXPolyReleasePtr(ioMesh); }
