#pragma once
// Observer of a triangle mesh's edits: the surface observer's notifications,
// told by a KVXIPolyMesh (see KVXIPolySurfaceObserver for when each comes).
#include "KVXIPolySurfaceObserver.h"

class KVXIPolyMeshObserver : public KVXIPolySurfaceObserver {
 protected:
  ~KVXIPolyMeshObserver() override = default;
};
