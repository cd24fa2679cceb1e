#pragma once
// Catchment basins of a terrain mesh (z up): the regions whose water drains to
// one local minimum.
//
// The divides are the steepest-ascent paths (flows) leaving every saddle, one
// per rising wedge of its one-ring, up to a maximum or the border. They are
// traced on the operator's own copy of the mesh, joined where they run into
// each other, and inserted into the copy, which is re-triangulated along them;
// the triangles are then flooded from each minimum without crossing a bar that
// lies on a flow.
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "KVXResult.h"

class KVXIPolyMesh;
class KVXTolerance;

// Made by CreateInstance, deleted by the caller through this interface. The
// tolerance must outlive the operator; the input mesh is copied at creation
// and never touched afterwards.
class KVXPolyCatchmentBasinOperator {
 public:
  struct Basin_t;

  // One connected piece of the border between two basins.
  struct Boundary_t {
    std::vector<std::pair<int, int>> m_Bars;  // in chain order, each directed along the chain
    int m_First = -1;                         // first and last vertex of the chain, -1 when closed
    int m_Last = -1;
    int m_LowestVertex = -1;                  // -1 until computed
    Basin_t* m_Basin1 = nullptr;              // the basin of the smaller id
    Basin_t* m_Basin2 = nullptr;
  };

  struct Basin_t {
    int m_Id = -1;  // its minimum vertex, or the lowest vertex of a basin found without one
    std::vector<std::shared_ptr<Boundary_t>> m_Boundaries;
    std::set<int> m_Triangles;
  };

  // Triangle ids refer to the result mesh (GetResultMesh).
  struct Result_t {
    std::map<int, std::unique_ptr<Basin_t>> m_Basins;
    std::map<int, int> m_TriangleToBasin;
  };

  KVXPolyCatchmentBasinOperator() = default;
  KVXPolyCatchmentBasinOperator(const KVXPolyCatchmentBasinOperator&) = delete;
  KVXPolyCatchmentBasinOperator& operator=(const KVXPolyCatchmentBasinOperator&) = delete;
  virtual ~KVXPolyCatchmentBasinOperator() {}

  // Cuts the copy into basins and fills oResult (passed in empty). 0 on
  // success; 0x80070057 for a vertex position that is not finite; otherwise
  // 0x80004005 (or a sub-operator's code) with a line on the diagnostic stream.
  // An operator serves one Run: a second one returns 0x80004005 and leaves
  // oResult unchanged. Nothing is rolled back after a failure: the copy may be
  // partly re-triangulated and oResult partly filled. std::runtime_error
  // ("error in GetTriangle", "error in GetBar ") leaves Run on a bar with more
  // than two triangles.
  virtual KVXResult Run(Result_t& oResult) = 0;
  // The copy (re-triangulated after a successful Run) with one reference for
  // the caller, who releases it; null when the copy failed.
  virtual KVXIPolyMesh* GetResultMesh() = 0;

  // A new operator over a copy of iMesh, or null.
  static KVXPolyCatchmentBasinOperator* CreateInstance(const KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance);
};
