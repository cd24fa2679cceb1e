#pragma once
// For every vertex of a terrain mesh (z up), the directions in which water
// leaves it downhill and a climber leaves it uphill: along valley and ridge
// bars, and across the triangles around it whose steepest slope leads from
// the vertex into the triangle.
#include <vector>

#include "KVXResult.h"

class KVXIPolyMesh;
class KVXTolerance;

// Made by CreateInstance, deleted by the caller through this interface. The
// mesh and the tolerance must outlive the operator.
class KVXPolyMeshVertexGradientOperator {
 public:
  // One way out of a vertex: the direction, and kind 0 along the bar to vertex
  // id, or kind 1 across triangle id.
  struct Gradient_t {
    double x = 0.0, y = 0.0, z = 0.0;
    int kind = 0;
    int id = 0;
  };
  // The descent list (valley bars and descending triangles, from the highest z
  // of the direction down) and the ascent list (ridge bars and ascending
  // triangles, from the lowest z up); entries of equal z keep no defined order.
  struct VertexGradients_t {
    std::vector<Gradient_t> m_Descent;
    std::vector<Gradient_t> m_Ascent;
  };

  KVXPolyMeshVertexGradientOperator() = default;
  KVXPolyMeshVertexGradientOperator(const KVXPolyMeshVertexGradientOperator&) {}
  KVXPolyMeshVertexGradientOperator& operator=(const KVXPolyMeshVertexGradientOperator&) { return *this; }
  virtual ~KVXPolyMeshVertexGradientOperator() {}

  // Runs its own steepest slope, ridge and valley and ring operators, then
  // lists every vertex's ways. 0x80004005 when one of them fails, or when a
  // vertex's ring is not one fan (the line
  // "KVXPolyMeshVertexGradientOperatorImpl::Run : "); entries stored before
  // a failure stay. A second Run computes everything again. Exceptions of the
  // slope run leave Run.
  virtual KVXResult Run() = 0;
  // Copies of the vertex's two lists; both empty when it has none.
  virtual VertexGradients_t GetVertexGradients(int iVertex) const = 0;

  // A new operator over iMesh, or null.
  static KVXPolyMeshVertexGradientOperator* CreateInstance(const KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance);
};
