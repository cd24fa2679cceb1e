/*
 * Gives every notification of a surface observer a default that ignores its arguments and returns
 * KVX_S_OK, so a derived observer only has to override the edits it follows.
 */
#include "KVXIPolySurfaceObserver.h"

// Since a default exists for each notification, a derived method whose signature differs still
// compiles unless marked override, and this one keeps answering.
KVXResult KVXIPolySurfaceObserver::ReactToAddVertex(int) { return KVX_S_OK; }
KVXResult KVXIPolySurfaceObserver::PrepareToRemoveVertex(int) { return KVX_S_OK; }
KVXResult KVXIPolySurfaceObserver::ReactToMoveVertex(int) { return KVX_S_OK; }
KVXResult KVXIPolySurfaceObserver::PrepareToMergeVertices(int, int) { return KVX_S_OK; }
KVXResult KVXIPolySurfaceObserver::ReactToMergeVertices(int, int) { return KVX_S_OK; }
KVXResult KVXIPolySurfaceObserver::ReactToAddTriangle(int, int, int, int) { return KVX_S_OK; }
KVXResult KVXIPolySurfaceObserver::PrepareToRemoveTriangle(int) { return KVX_S_OK; }
KVXResult KVXIPolySurfaceObserver::ReactToUpdateTriangle(int, int, int, int) { return KVX_S_OK; }
KVXResult KVXIPolySurfaceObserver::ReactToSplitTriangle(int, int, int) { return KVX_S_OK; }
KVXResult KVXIPolySurfaceObserver::ReactToSplitBar(int, int, int) { return KVX_S_OK; }
KVXResult KVXIPolySurfaceObserver::ReactToFlipBar(int, int, int, int) { return KVX_S_OK; }
KVXResult KVXIPolySurfaceObserver::ReactToReverseTriangle(int) { return KVX_S_OK; }
// An observer that stores indices needs its own version: if vertices 1 and 3 become 1 and 2, this
// default leaves a stored 3 unchanged.
KVXResult KVXIPolySurfaceObserver::ReactToCompact(const KVXRawCollint&, const KVXRawCollint&) { return KVX_S_OK; }
