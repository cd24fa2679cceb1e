#pragma once
// Parameters of the segmentation into patches of nearly constant normal.
class KVXPolyMeshSegmentParameters {
 public:
  virtual ~KVXPolyMeshSegmentParameters() = default;

  // Stored for hosts; the run does not read them.
  int SharpEdges = 1;
  int UpdateSeed = 1;
  int FarthestNewSeed = 1;
  int MaxNbPatchs = 20;
  int OldAlgo = 0;
  // Largest squared normal deviation (n . N - 1)^2 of a vertex that a front
  // still accepts; 0 accepts only parallel surface, 4 everything.
  double MaxFitting = 0.3;
  // Cost per unit length of a front step when a front propagates without fitting.
  double DefaultFitting = 0.1;
};
