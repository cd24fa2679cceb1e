#pragma once
// KVXPolyMeshDistanceMin: the smallest distance between two triangle meshes,
// each optionally placed in space by a transformation, with a closest point on
// each. The minimum distance engine (KVXPolyBodyDistanceMinGeneric) with
// triangles as elements: each mesh becomes a data set holding its vertex
// positions transformed once and an octree over its triangles. The distance
// reported is squared.
//
// A set built alone (BuildDetachedDataSet) can be attached to any number of
// engines in turn, so one mesh is measured against many without rebuilding its
// octree. The meshes must not change while a set built on them is in use.
#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXMathTransformation.h"
#include "KVXPolyBodyDistanceMinGeneric.h"
#include "KVXTolerance.h"

class KVXPolyMeshDistanceMin : public KVXPolyBodyDistanceMinGeneric {
 public:
  // The tolerance's ConfusionDistance t is handed squared and cubed to the
  // triangle-triangle distance.
  explicit KVXPolyMeshDistanceMin(const KVXTolerance& iTolerance = KVXGetDefaultTolerance());
  KVXPolyMeshDistanceMin(const KVXPolyMeshDistanceMin&) = delete;
  KVXPolyMeshDistanceMin& operator=(const KVXPolyMeshDistanceMin&) = delete;
  ~KVXPolyMeshDistanceMin() override;

  // Builds both sets (either transformation may be null: the identity).
  // 0; KVX_E_FAIL when sets are attached already, for a null mesh, a mesh
  // without triangles or position layer; KVX_E_INVALIDARG when a transformed
  // position is not finite. Neither mesh is changed.
  virtual long Initialize(KVXIPolyMesh* iMesh1, KVXIPolyMesh* iMesh2, const KVXMathTransformation* iTransformation1,
                          const KVXMathTransformation* iTransformation2);
  // The engine's Initialize stays visible; the two-mesh form is the one to call
  // (or AttachDataSets).
  using KVXPolyBodyDistanceMinGeneric::Initialize;
  // A set of its own, initialised, with one reference for the caller, ready
  // for AttachDataSets; null for a null mesh. A failing Initialize is not
  // reported: the set then has no octree and a Run with it fails.
  static GenericDistanceMinOper_DataSet* BuildDetachedDataSet(KVXIPolyMesh* iMesh,
                                                              const KVXMathTransformation* iTransformation);

  // The squared minimum distance of the last Run (the large default before
  // any Run and after Reboot).
  double GetMinimalDistance() const;
  // 0 with the squared distance and a closest point on each mesh (in the
  // placed positions).
  long GetResults(double& oSquaredDistance, KVXMathPoint& oPoint1, KVXMathPoint& oPoint2) const;

  // The base's Reboot; the result's distance goes back to the large default.
  void Reboot() override;

  GenericDistanceMinOper_Distance* ElementToElementDistance(const GenericDistanceMinOper_Element& iFirst,
                                                            const GenericDistanceMinOper_Element& iSecond) const override;
  long UpdateDistanceIfNeeded(const GenericDistanceMinOper_Distance& iDistance) override;

 protected:
  double ElementToElementUpperBound(const GenericDistanceMinOper_Element& iFirst,
                                    const GenericDistanceMinOper_Element& iSecond) const override;

 private:
  struct Result {
    double distance;
    KVXMathPoint point1{0.0, 0.0, 0.0};
    KVXMathPoint point2{0.0, 0.0, 0.0};
  };
  Result _result;
};
