#pragma once
// Voxel convex hull: inside every voxel of a grid over a box, the convex hull
// of the part of the input surface in that voxel, glued across voxel faces into
// connected components. With one voxel it is the convex hull of all input
// vertices.
//
// Use: New -> InitVoxelGrid once -> AddTriangle / AddPolygon / AddPolyBody any
// number of times -> Run or ComputeHullSelector once -> delete. Results are 1
// for success, 0 for failure. One thread at a time.
//
// Triangles are not kept in memory: each is snapped to a 16-bit grid over the
// box and appended as an 18-byte record to the scratch stream named after the
// hull followed by "_IF" (and later "_OUTPUT" and the tree's streams).
// New(name): every scratch stream is a file whose path is the name followed by
// a suffix; the name says where the host wants its scratch files (relative
// names resolve against the current directory). Files are created readable by
// their owner only. Two hulls of one name share their files, so concurrent
// hulls need names of their own. New(null): the streams are kept in memory.
#include "KVXPolyVoxelConvexHullObserver.h"

class KVXIPolyMesh;
class KVXMathTransformation;
class KVXPolyBody;
class KVXPolyTessellatedPolygon;
class KVXProgressCallback;
class KVXSoftwareConfiguration;
class KVXVCHOutputPolygon;
class KVXVCHullSelector;

class KVXPolyVoxelConvexHull {
 public:
  // Longest name accepted by New: the name followed by the longest suffix
  // ("_OUTPUT") stays within 256 characters with its terminating zero.
  static constexpr int kMaxNameLength = 248;

  // A new hull (the caller deletes it). iName null keeps the scratch streams in
  // memory; otherwise it must be 1 to kMaxNameLength characters long. Null when
  // the name is refused or the hull cannot be allocated.
  static KVXPolyVoxelConvexHull* New(const char* iName);
  static KVXPolyVoxelConvexHull* New(const char* iName, KVXSoftwareConfiguration* iConfiguration);
  // An empty hull selector telling iObserver (may be null) of its selections;
  // the caller releases it. Null when it cannot be allocated.
  static KVXVCHullSelector* NewHullSelector(KVXPolyVoxelConvexHullObserver* iObserver);

  KVXPolyVoxelConvexHull() = default;
  KVXPolyVoxelConvexHull(const KVXPolyVoxelConvexHull& iOther);
  KVXPolyVoxelConvexHull& operator=(const KVXPolyVoxelConvexHull&) = delete;
  virtual ~KVXPolyVoxelConvexHull();

  void SetObserver(KVXPolyVoxelConvexHullObserver* iObserver) { _observer = iObserver; }
  KVXPolyVoxelConvexHullObserver* GetObserver() const { return _observer; }
  // Takes a reference on the callback (and releases the previous one).
  void SetProgressCallback(KVXProgressCallback* iCallback);
  KVXProgressCallback* GetProgressCallback() const { return _progress; }

  // The box and the number of voxels per axis. A degenerate or non-finite box,
  // or counts the grid cannot hold (below 1, above 65535 per axis, or more than
  // an int of voxel columns), leave the hull without input: every later
  // triangle is rejected and Run fails.
  virtual void InitVoxelGrid(double iXMin, double iXMax, double iYMin, double iYMax, double iZMin, double iZMax,
                             int iNx, int iNy, int iNz) = 0;
  // x, y, z of the three vertices; 1 when written, 0 when rejected (a vertex
  // on or outside the box, or no input stream).
  virtual int AddTriangle(const float iCoords[9]) = 0;
  // The number of triangles of the polygon's tessellation written.
  virtual int AddPolygon(KVXPolyTessellatedPolygon* iPolygon) = 0;
  // The number of triangles of the body's face meshes written, each moved by
  // the transformation (null: untransformed).
  virtual int AddPolyBody(KVXPolyBody* iBody, KVXMathTransformation* iTransformation) = 0;
  // Multiple outer hulls: Run delivers every component that encloses a
  // positive volume instead of the one outer component.
  virtual void SetMultipleOuterHulls(bool iOn) = 0;
  virtual bool GetMultipleOuterHulls() const = 0;
  // Runs the hull and hands every component, as a mesh of its own, to a new
  // hull selector that the caller releases; null when it fails.
  virtual KVXVCHullSelector* ComputeHullSelector() = 0;
  // Sweeps the input and adds the chosen components to the output (a mesh:
  // its vertices and triangles, closed and counterclockwise seen from
  // outside; every component id given to an output polygon is -1). 1 on
  // success; 0 when there is no output, nothing was found, the sweep was
  // stopped by the progress callback, the scratch records cannot be read or
  // are damaged, or (multiple outer hulls) no component encloses a volume.
  // On 0 the output receives nothing.
  virtual int Run(KVXIPolyMesh* ioMesh) = 0;
  virtual int Run(KVXVCHOutputPolygon* ioOutput) = 0;

 protected:
  KVXPolyVoxelConvexHullObserver* _observer = nullptr;
  KVXProgressCallback* _progress = nullptr;
};
