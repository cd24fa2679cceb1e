// Run of the voxel hull: the sweep into the "_OUTPUT" records, then the choice
// of the components to deliver and their copy into the caller's output.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXGMQnull.h"
#include "KVXIPolyFastMesh.h"
#include "KVXIPolyMesh.h"
#include "KVXMathBox.h"
#include "KVXMathDebug.h"
#include "KVXPolyMeshImpl.h"
#include "KVXProgressCallback.h"
#include "KVXTolerance.h"
#include "KVXVCHOutputPolygon.h"
#include "internal/KVXPolyVoxelConvexHullImp.h"
#include "internal/KVXVCHOutputHullTree.h"
#include "internal/KVXVCHRecordIO.h"

namespace {

// One output record as read back.
struct Record {
  // Set when the tag is positive; a negative tag marks a triangle record.
  bool vertex;
  // The id as written, before connected ids are merged; go through componentOf or
  // GetRepresentative to learn which component it belongs to.
  int component;
  int vertexNumber;  // vertex records, counted from 0
  float xyz[3];
  // For triangle records, the vertexNumber of each corner, counted over the whole stream and not
  // per component; it stays zero in vertex records.
  std::int32_t v[3];
};

// Passes over the output records. A tag of 0 is reported and skipped (the
// stream is then damaged); a component id out of range is reported and ends
// the pass as failed.
class RecordReader {
 public:
  // iNbIds is an exclusive upper bound on the ids accepted, and the stream must outlive the
  // reader.
  RecordReader(std::istream& ioIn, int iNbIds) : _in(ioIn), _nbIds(iNbIds) {}

  // Calls iVisit on each good record in stream order and may be repeated, since it rewinds first.
  // A true result does not mean an undamaged stream: a zero tag or a cut-off last record still
  // returns true, so callers must also ask IsDamaged.
  template <class F>
  bool Pass(F&& iVisit) {
    // The previous pass ran into the end of the stream, and seekg does nothing while the fail bit
    // is set.
    _in.clear();
    _in.seekg(0);
    KVXGMQOutput& out = KVXGMQOutput::GetOut();
    int position = 0, vertexNumber = 0;
    unsigned char bytes[16];
    for (;;) {
      _in.read(reinterpret_cast<char*>(bytes), 16);
      const std::streamsize got = _in.gcount();
      if (got == 0) break;
      // Bytes left over at the end mean a cut-off record; the records before it have already been
      // visited.
      if (got != 16) {
        out << "KVXPolyVoxelConvexHullImp::Run  compteurRecord =  " << position << "\n";
        _damaged = true;
        break;
      }
      std::uint32_t fields[4];
      // The fields are put together low byte first, whatever the byte order of the host: bytes 5,
      // 0, 0, 0 give 5.
      for (int i = 0; i < 4; ++i)
        fields[i] = static_cast<std::uint32_t>(bytes[4 * i]) | (static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8) |
                    (static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16) |
                    (static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24);
      const auto tag = static_cast<std::int32_t>(fields[0]);
      const std::uint32_t* raw = fields + 1;
      Record r{};
      // Counted before the checks below, so their messages number records from 1.
      ++position;
      if (tag == 0) {
        out << "KVXPolyVoxelConvexHullImp::Run  compteurRecord =  " << position << "\n";
        _damaged = true;
        continue;
      }
      // The sign gives the kind and the magnitude less 2 gives the id: tag 5 is a vertex of id 3,
      // tag -5 a triangle of id 3. Tags 1 and -1 both yield id -1, which the range check refuses.
      r.vertex = tag > 0;
      // In 64 bits: the most negative tag has no 32-bit opposite.
      const std::int64_t component = r.vertex ? std::int64_t{tag} - 2 : -std::int64_t{tag} - 2;
      if (component < 0 || component >= _nbIds) {
        out << "KVXPolyVoxelConvexHullImp::Run  CC  =  " << component << ", compteurRecord =  " << position << "\n";
        _damaged = true;
        return false;
      }
      r.component = static_cast<int>(component);
      if (r.vertex) {
        // Vertex records alone advance the number, so it matches the corner numbers in triangle
        // records and is the same in every pass.
        r.vertexNumber = vertexNumber++;
        // The three fields hold the bit patterns of floats, so they are copied and not converted.
        std::memcpy(r.xyz, raw, sizeof r.xyz);
      } else {
        r.vertexNumber = -1;
        for (int k = 0; k < 3; ++k) r.v[k] = static_cast<std::int32_t>(raw[k]);
      }
      iVisit(r);
    }
    _in.clear();
    return true;
  }
  // Stays set across passes: damage met in the first pass still shows after the second.
  bool IsDamaged() const { return _damaged; }

 private:
  std::istream& _in;
  int _nbIds;
  bool _damaged = false;
};

// Holds what a run delivers until the run has succeeded, so that a failed run
// leaves the caller's output untouched.
class BufferedOutput : public KVXVCHOutputPolygon {
 public:
  // Returns the index within this buffer, counted from 0; Flush later turns it into the target's
  // own number.
  int AddVertex(const float iXYZ[3], int) override {
    _xyz.insert(_xyz.end(), iXYZ, iXYZ + 3);
    return static_cast<int>(_xyz.size() / 3) - 1;
  }
  void AddTriangle(const int iVertices[3], int) override {
    _triangles.insert(_triangles.end(), iVertices, iVertices + 3);
  }
  // Vertices go first, because the target picks their numbers and the triangles must be rewritten
  // with them. If the target answers 7, 8, 9 for buffered vertices 0, 1, 2, triangle (0, 2, 1) is
  // passed on as (7, 9, 8).
  void Flush(KVXVCHOutputPolygon* ioTarget) const {
    std::vector<int> index(_xyz.size() / 3);
    for (std::size_t v = 0; v < index.size(); ++v) index[v] = ioTarget->AddVertex(&_xyz[3 * v], -1);
    for (std::size_t t = 0; t + 2 < _triangles.size(); t += 3) {
      const int ids[3] = {index[static_cast<std::size_t>(_triangles[t])],
                          index[static_cast<std::size_t>(_triangles[t + 1])],
                          index[static_cast<std::size_t>(_triangles[t + 2])]};
      ioTarget->AddTriangle(ids, -1);
    }
  }

 private:
  std::vector<float> _xyz;
  std::vector<int> _triangles;
};

KVXMathPoint ToPoint(const float iXYZ[3]) { return {iXYZ[0], iXYZ[1], iXYZ[2]}; }

// An empty box counts as volume 0 and its diagonal is not asked for.
double BoxVolume(const KVXMathBox& iBox) {
  if (iBox.IsEmpty()) return 0.0;
  const KVXMathVector d = iBox.GetDiagonal();
  return d.GetX() * d.GetY() * d.GetZ();
}

}  // namespace

// What the steps of one run share. The vectors are parallel and indexed by component, except
// componentOf, which is indexed by id.
struct KVXPolyVoxelConvexHullImp::RunData {
  std::vector<int> reps;         // representative of each component
  std::vector<int> componentOf;  // per id: the index of its component
  // Number of ids merged into each component; it stands for size when the largest component is
  // sought.
  std::vector<int> idCount;
  std::vector<int> vertexCount;
  std::vector<KVXMathBox> boxes;
  int largest = 0;  // index of the component with the most ids
  std::string streamName;
};

// Tells whether iB lies in iA and is clearly smaller on at least one side. Boxes equal within the
// tolerance give false both ways, so two boxes never hold each other. An empty iA holds nothing,
// and an empty iB lies in every box that is not empty.
bool KVXPolyVoxelConvexHullImp::IsBoxInside(const KVXMathBox& iA, const KVXMathBox& iB) {
  static const double kRelative = KVXGetDefaultTolerance().EpsilonForRelativeTest();
  if (iA.IsEmpty()) return false;
  if (iB.IsEmpty()) return true;
  double a[6], b[6];
  iA.GetLimits(a[0], a[1], a[2], a[3], a[4], a[5]);
  iB.GetLimits(b[0], b[1], b[2], b[3], b[4], b[5]);
  double extent = 0.0;
  // The tolerance grows with the longest side of either box, so the answer does not depend on the
  // scale of the model.
  for (int k = 0; k < 3; ++k) extent = std::max({extent, a[2 * k + 1] - a[2 * k], b[2 * k + 1] - b[2 * k]});
  const double tol = kRelative * extent;
  // Each side of iB may stick out of iA by less than the tolerance.
  for (int k = 0; k < 3; ++k)
    if (!(b[2 * k] > a[2 * k] - tol && b[2 * k + 1] < a[2 * k + 1] + tol)) return false;
  // At least one side must lie deeper than the tolerance: for iA from 0 to 10 and iB from 0 to 9
  // on one axis, the upper side decides as long as the tolerance is below 1.
  for (int k = 0; k < 3; ++k)
    if (b[2 * k] > a[2 * k] + tol || b[2 * k + 1] < a[2 * k + 1] - tol) return true;
  return false;
}

// Copies one component to iOutput in two passes: its vertices, noting the number each one gets,
// then its triangles with corners renumbered. iNbVertices serves just to reserve memory. On 0 the
// output may already hold part of the component, so callers pass an output they can throw away.
int KVXPolyVoxelConvexHullImp::TranslateComponent(int iNbVertices, int iRepresentative, std::istream& ioStream,
                                                  KVXVCHOutputPolygon* iOutput) {
  std::vector<std::pair<int, int>> table;
  try {
    table.reserve(static_cast<std::size_t>(std::max(iNbVertices, 0)));
  } catch (const std::bad_alloc&) {
    KVXGMQOutput::GetOut() << "KVXPolyVoxelConvexHullImp::Run  pb d'alloc tableau  IndexTranslation"
                           << "\n";
    return 0;
  }
  RecordReader reader(ioStream, _nbCCId);
  bool ok = reader.Pass([&](const Record& r) {
    if (!r.vertex || GetRepresentative(r.component) != iRepresentative) return;
    // Pairs the vertex number in the stream with the number the output gave it.
    table.emplace_back(r.vertexNumber, iOutput->AddVertex(r.xyz, -1));
  });
  // The binary search below needs the table ordered by stream number.
  std::sort(table.begin(), table.end());
  const auto find = [&](int iNumber) {
    // The second half of the key is the smallest int, so the search lands on the entry for iNumber
    // whatever output number it carries.
    const auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(iNumber, -0x7FFFFFFF - 1));
    return it != table.end() && it->first == iNumber ? it->second : -1;
  };
  bool lost = false;
  ok = ok && reader.Pass([&](const Record& r) {
    if (r.vertex || GetRepresentative(r.component) != iRepresentative) return;
    const int ids[3] = {find(r.v[0]), find(r.v[1]), find(r.v[2])};
    // A corner without an entry is no vertex of this component. The pass runs on, but the whole
    // translation then reports failure.
    if (ids[0] < 0 || ids[1] < 0 || ids[2] < 0) {
      KVXGMQOutput::GetOut() << "KVXPolyVoxelConvexHullImp::Run  pb au Pb. au translate  index "
                             << StreamName("_OUTPUT") << "\n";
      lost = true;
      return;
    }
    iOutput->AddTriangle(ids, -1);
  });
  return ok && !lost && !reader.IsDamaged() ? 1 : 0;
}

// Fills one mesh per component with one pass for vertices and one for triangles, then hands the
// meshes to _selector. It takes over the stream: whatever the result, it closes it, sets the
// caller's pointer to null and deletes the records.
int KVXPolyVoxelConvexHullImp::BuildHullMeshes(RunData& ioData, std::istream*& ioStream) {
  const std::size_t n = ioData.reps.size();
  std::vector<KVXPolyMeshImpl*> meshes(n, nullptr);
  std::vector<std::vector<std::pair<int, int>>> tables(n);
  bool ok = true;
  // Stops at the first mesh that cannot be made; the entries after it stay null and are passed
  // over at the end.
  for (std::size_t c = 0; c < n && ok; ++c) ok = (meshes[c] = KVXPolyMeshImpl::New()) != nullptr;
  RecordReader reader(*ioStream, _nbCCId);
  if (ok)
    ok = reader.Pass([&](const Record& r) {
      if (!r.vertex) return;
      const std::size_t c = static_cast<std::size_t>(ioData.componentOf[static_cast<std::size_t>(r.component)]);
      int v = -1;
      meshes[c]->AddVertex(ToPoint(r.xyz), v);
      // Each component has its own table from stream number to mesh vertex.
      tables[c].emplace_back(r.vertexNumber, v);
    });
  for (auto& t : tables) std::sort(t.begin(), t.end());
  if (ok)
    ok = reader.Pass([&](const Record& r) {
      if (r.vertex) return;
      const std::size_t c = static_cast<std::size_t>(ioData.componentOf[static_cast<std::size_t>(r.component)]);
      int ids[3];
      for (int k = 0; k < 3; ++k) {
        const auto it = std::lower_bound(tables[c].begin(), tables[c].end(), std::make_pair(r.v[k], -0x7FFFFFFF - 1));
        if (it == tables[c].end() || it->first != r.v[k]) return;
        ids[k] = it->second;
      }
      int t = -1;
      meshes[c]->AddTriangle(ids[0], ids[1], ids[2], t);
    });
  ok = ok && !reader.IsDamaged();
  for (std::size_t c = 0; c < n; ++c) {
    if (!meshes[c]) continue;
    // The selector receives meshes only if both passes went well; the reference held here is
    // dropped either way.
    if (ok && _selector) _selector->AddHull(meshes[c]);
    meshes[c]->Release();
  }
  _streams.Close(ioStream);
  ioStream = nullptr;
  if (_streams.Delete(ioData.streamName.c_str()) != 0)
    KVXGMQOutput::GetOut() << "KVXPolyVoxelConvexHullImp::Run  pb au delete de " << ioData.streamName << "\n";
  return ok ? 1 : 0;
}

// Returns the position in iCandidates, counted from 1, of the one hull that remains when contained
// hulls are struck out. 0 means undecided: no candidates, a mesh that could not be built, or
// several hulls of which none holds the others.
int KVXPolyVoxelConvexHullImp::FindOutermostHull(const std::vector<int>& iCandidates, RunData& ioData,
                                                 std::istream& ioStream) {
  const int n = static_cast<int>(iCandidates.size());
  if (n == 0) return 0;
  // A lone candidate wins without any mesh being built.
  if (n == 1) return 1;
  KVXGMQOutput::GetOut() << "KVXPolyVoxelConvexHullImp::FindOutermostHull : Nb Hulls = " << n << "\n";
  std::vector<KVXPolyMeshImpl*> meshes(static_cast<std::size_t>(n), nullptr);
  std::vector<std::unique_ptr<KVXIPolyFastMesh>> fast(static_cast<std::size_t>(n));
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    const int c = iCandidates[static_cast<std::size_t>(i)];
    meshes[static_cast<std::size_t>(i)] = KVXPolyMeshImpl::New();
    if (!meshes[static_cast<std::size_t>(i)]) {
      ok = false;
      break;
    }
    {
      KVXVCHMeshOutputPolygon output(meshes[static_cast<std::size_t>(i)]);
      ok = TranslateComponent(ioData.vertexCount[static_cast<std::size_t>(c)], ioData.reps[static_cast<std::size_t>(c)],
                              ioStream, &output) == 1;
    }
    if (ok) {
      fast[static_cast<std::size_t>(i)].reset(
          KVXIPolyFastMesh::New(*meshes[static_cast<std::size_t>(i)], KVXIPolyFastMesh::UseVoxelTree, -1.0));
      ok = fast[static_cast<std::size_t>(i)] != nullptr;
    }
  }
  int result = 0;
  if (ok) {
    // Holds the candidates not found inside another one so far. Each new p is either dropped, or
    // added after those it contains are taken out.
    std::vector<int> outer;
    for (int p = 0; p < n; ++p) {
      bool inside = false;
      std::vector<int> removed;
      for (int q : outer) {
        const auto r =
            KVXIPolyFastMesh::FindContainment(*fast[static_cast<std::size_t>(p)], *fast[static_cast<std::size_t>(q)]);
        if (r == KVXIPolyFastMesh::Mesh1InsideMesh2) {
          inside = true;
          // The hulls gathered in removed stay in the list here, since p itself is dropped.
          break;
        }
        if (r == KVXIPolyFastMesh::Mesh2InsideMesh1) removed.push_back(q);
      }
      if (inside) continue;
      outer.erase(std::remove_if(outer.begin(), outer.end(),
                                 [&](int q) { return std::find(removed.begin(), removed.end(), q) != removed.end(); }),
                  outer.end());
      outer.push_back(p);
    }
    // With three candidates where the second contains the other two, outer ends as {1} and the
    // result is 2. Two separate hulls leave two entries and give 0.
    if (outer.size() == 1) result = outer.front() + 1;
  }
  // The fast meshes were built on the meshes released next, so they go first.
  fast.clear();
  for (KVXPolyMeshImpl* m : meshes)
    if (m) m->Release();
  return result;
}

// Wraps RunOnOutput: a null output or exhausted memory becomes a 0 result, and progress is brought
// to its end in each case. The observer hears just the start from this overload; the mesh overload
// reports the result and the end.
int KVXPolyVoxelConvexHullImp::Run(KVXVCHOutputPolygon* ioOutput) {
  if (_progress) _progress->SetProgress(0, _progressTotal);
  if (_observer) _observer->ReactToRunStart();
  int result = 0;
  if (!ioOutput) {
    KVXGMQnull(__FILE__, __LINE__);
  } else {
    try {
      result = RunOnOutput(ioOutput);
    } catch (const std::bad_alloc&) {
      KVXGMQOutput::GetOut() << "KVXPolyVoxelConvexHullImp::Run : out of memory"
                             << "\n";
      result = 0;
    }
  }
  if (_progress) _progress->SetProgress(_progressTotal, _progressTotal);
  return result;
}

// Sweeps into the scratch records, sorts the ids into components, measures each component in one
// pass, then takes one of three ways: all hulls to the selector, every component with volume, or
// the single outer one. The caller's output is written to only at the very end of the last two.
int KVXPolyVoxelConvexHullImp::RunOnOutput(KVXVCHOutputPolygon* ioOutput) {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  out << "KVXPolyVoxelConvexHullImp::Run "
      << "\n";
  RunData data;
  data.streamName = StreamName("_OUTPUT");
  std::ostream* writer = _streams.OpenForWrite(data.streamName.c_str());
  if (!writer) {
    out << "KVXPolyVoxelConvexHullImp::Run : pb a l'open de OUTPUT file"
        << "\n";
    return 0;
  }
  bool stopped = false;
  int nbComponents = 0;
  {
    // The block ends the adapter's life before the writer's state is read and the writer closed.
    KVXVCHStreamOutputPolygon streamOutput(writer);
    nbComponents = Sweep(&streamOutput, stopped);
  }
  // Must be read before Close, after which the writer can no longer be asked.
  const bool written = writer->good();
  _streams.Close(writer);
  std::istream* in = nullptr;
  // Closes the reader if it is open and deletes the records. The returns below go through it,
  // except the one after BuildHullMeshes, which does this work itself.
  const auto finish = [&](int iResult) {
    if (in) _streams.Close(in);
    in = nullptr;
    if (_streams.Delete(data.streamName.c_str()) != 0)
      out << "KVXPolyVoxelConvexHullImp::Run  pb au delete de " << data.streamName << "\n";
    return iResult;
  };
  // A stopped sweep has not seen the whole input: its pieces are no hull.
  if (stopped) {
    out << "KVXPolyVoxelConvexHullImp::Run : sweep stopped by the progress callback"
        << "\n";
    return finish(0);
  }
  if (!written) {
    out << "KVXPolyVoxelConvexHullImp::Run : pb a l'ecriture de OUTPUT file"
        << "\n";
    return finish(0);
  }
  if (nbComponents <= 0) return finish(0);

  // BuildComponents leaves the representatives in descending order, so component 0 is the one with
  // the highest first id.
  data.reps = _firstIds;
  const std::size_t n = data.reps.size();
  out << "KVXPolyVoxelConvexHullImp::Run()    _nbFirstCCs = " << static_cast<int>(n) << "\n";
  out << "KVXPolyVoxelConvexHullImp::Run()    _NbCCId = " << _nbCCId << "\n";
  // Inverse of reps. With representatives {0, 0, 2} for ids 0 to 2, reps is {2, 0}, componentOf
  // becomes {1, 1, 0}, idCount {1, 2}, and the largest component is 1.
  std::vector<int> indexOfRep(static_cast<std::size_t>(_nbCCId), -1);
  for (std::size_t c = 0; c < n; ++c) indexOfRep[static_cast<std::size_t>(data.reps[c])] = static_cast<int>(c);
  data.componentOf.resize(static_cast<std::size_t>(_nbCCId));
  data.idCount.assign(n, 0);
  for (int id = 0; id < _nbCCId; ++id) {
    const int c = indexOfRep[static_cast<std::size_t>(_representative[static_cast<std::size_t>(id)])];
    data.componentOf[static_cast<std::size_t>(id)] = c;
    ++data.idCount[static_cast<std::size_t>(c)];
  }
  // The strict comparison keeps the lower index when two components have equally many ids.
  for (std::size_t c = 1; c < n; ++c)
    if (data.idCount[c] > data.idCount[static_cast<std::size_t>(data.largest)]) data.largest = static_cast<int>(c);

  in = _streams.OpenForRead(data.streamName.c_str());
  if (!in) {
    out << "KVXPolyVoxelConvexHullImp::Run : pb a l'open de OUTPUT file"
        << "\n";
    return finish(0);
  }
  RecordReader reader(*in, _nbCCId);
  data.vertexCount.assign(n, 0);
  data.boxes.assign(n, KVXMathBox());
  // Ends as one more than the highest vertex number, which is the size the position table needs.
  int nbVertexRecords = 0;
  if (!reader.Pass([&](const Record& r) {
        if (!r.vertex) return;
        const std::size_t c = static_cast<std::size_t>(data.componentOf[static_cast<std::size_t>(r.component)]);
        ++data.vertexCount[c];
        data.boxes[c].AddInside(ToPoint(r.xyz));
        ++nbVertexRecords;
      }) ||
      reader.IsDamaged())
    return finish(0);

  // No finish here: the stream has been closed and the records deleted by the time the call
  // returns.
  if (_allHulls) {
    const int built = BuildHullMeshes(data, in);
    return built;
  }

  BufferedOutput buffer;
  if (_multipleOuterHulls) {
    // Indexed by stream vertex number, so a triangle's corners can be looked up directly.
    std::vector<KVXMathPoint> positions(static_cast<std::size_t>(nbVertexRecords));
    bool ok = reader.Pass([&](const Record& r) {
      if (r.vertex) positions[static_cast<std::size_t>(r.vertexNumber)] = ToPoint(r.xyz);
    });
    std::vector<double> volume(n, 0.0);
    bool lost = false;
    ok = ok && reader.Pass([&](const Record& r) {
      if (r.vertex) return;
      // Vertex numbers are checked: a damaged record must not index outside
      // the positions.
      for (int k = 0; k < 3; ++k)
        if (r.v[k] < 0 || r.v[k] >= nbVertexRecords) {
          out << "KVXPolyVoxelConvexHullImp::Run  pb au Pb. au translate  index " << data.streamName << "\n";
          lost = true;
          return;
        }
      const std::size_t c = static_cast<std::size_t>(data.componentOf[static_cast<std::size_t>(r.component)]);
      const KVXMathPoint& p = positions[static_cast<std::size_t>(r.v[0])];
      const KVXMathPoint& q = positions[static_cast<std::size_t>(r.v[1])];
      const KVXMathPoint& s = positions[static_cast<std::size_t>(r.v[2])];
      // Each triangle forms a tetrahedron with the centre of its component's box. Over a closed
      // surface the signed volumes add up to the enclosed volume whichever apex is used.
      const KVXMathVector cp = data.boxes[c].GetCenter() - p;
      const KVXMathVector nrm = (q - p).Cross(s - p);
      // The dot product is negative where the normal points away from the centre, hence the -6.
      // With the centre at the origin and corners (1,0,0), (0,1,0), (0,0,1), the normal is
      // (1,1,1), the dot product -1 and the volume 1/6.
      volume[c] += (cp.GetX() * nrm.GetX() + cp.GetY() * nrm.GetY() + cp.GetZ() * nrm.GetZ()) / -6.0;
    });
    if (!ok || lost || reader.IsDamaged()) return finish(0);
    // Used in the messages alone; it does not affect which components are delivered.
    int current = data.reps[static_cast<std::size_t>(data.largest)];
    int delivered = 0;
    for (std::size_t c = 0; c < n; ++c) {
      // Written as a negation so that a volume that is not a number is passed over too, along with
      // flat and inward-facing components.
      if (!(volume[c] > 0.0)) continue;
      out << "KVXPolyVoxelConvexHullImp::Run : Id = " << current << "-> Id = " << data.reps[c] << "\n";
      if (current != data.reps[c]) {
        out << "KVXPolyVoxelConvexHullImp::Run : Largest CC Criterion..."
            << "\n";
        current = data.reps[c];
      }
      out << "KVXPolyVoxelConvexHullImp::Run : IndexPointOnTheRightCC =" << data.vertexCount[c] << "\n";
      // Every component goes into the same buffer, so a failure on a later one also discards the
      // earlier ones.
      if (TranslateComponent(data.vertexCount[c], data.reps[c], *in, &buffer) != 1) return finish(0);
      ++delivered;
    }
    // Nothing enclosing a volume is no hull.
    if (delivered == 0) {
      out << "KVXPolyVoxelConvexHullImp::Run : no component encloses a volume"
          << "\n";
      return finish(0);
    }
    buffer.Flush(ioOutput);
    return finish(1);
  }

  // One outer hull: drop the components whose box lies inside another's.
  std::vector<int> candidates;
  // No candidate's box lies inside the newcomer's or the other way round once a round is over. For
  // concentric boxes of width 10, 4 and 20, the first enters, the second is refused, and the third
  // replaces the first.
  for (std::size_t i = 0; i < n; ++i) {
    bool survives = true;
    std::vector<int> dropped;
    for (int c : candidates) {
      const KVXMathBox& bi = data.boxes[i];
      const KVXMathBox& bc = data.boxes[static_cast<std::size_t>(c)];
      const bool iHoldsC = IsBoxInside(bi, bc), cHoldsI = IsBoxInside(bc, bi);
      if (iHoldsC && !cHoldsI) dropped.push_back(c);
      if (cHoldsI && !iHoldsC) {
        survives = false;
        break;
      }
    }
    // Boxes marked for dropping stay when the newcomer itself is refused.
    if (!survives) continue;
    candidates.erase(
        std::remove_if(candidates.begin(), candidates.end(),
                       [&](int c) { return std::find(dropped.begin(), dropped.end(), c) != dropped.end(); }),
        candidates.end());
    candidates.push_back(static_cast<int>(i));
  }
  int chosen = data.largest;
  if (!candidates.empty()) {
    std::sort(candidates.begin(), candidates.end());
    chosen = candidates.front();
    // A debug switch that replaces the box filter's result with every component whose box has more
    // than a hundredth of the volume of the chosen one's: against 500, a box of 6 is taken and one
    // of 5 is not.
    if (KVXGMQDebugAvailable() && KVXMathDebug::_integerGetEnv("KVXVCHRobustHullClassificationRawTest") == 1) {
      const double ref = BoxVolume(data.boxes[static_cast<std::size_t>(chosen)]);
      out << "KVXVCHRobustHullClassificationRawTest MaxVolume=" << ref << "\n";
      candidates.clear();
      for (std::size_t i = 0; i < n; ++i) {
        const double v = BoxVolume(data.boxes[i]);
        out << "Boxes[" << static_cast<int>(i) << "].Volume()=" << v;
        if (v > ref / 100) {
          candidates.push_back(static_cast<int>(i));
          out << " (Selected)";
        }
        out << "\n";
      }
      out << static_cast<int>(candidates.size()) << " Box(es) selected"
          << "\n";
      // With nothing selected, the choice made before the switch stands.
      if (!candidates.empty()) chosen = candidates.front();
    }
    if (candidates.size() > 1) {
      // Boxes could not settle it, so the meshes themselves are compared.
      const int r = FindOutermostHull(candidates, data, *in);
      if (r == 0) {
        out << "KVXPolyVoxelConvexHullImp::Run : Max CC Criterion on " << static_cast<int>(candidates.size()) << " CCs"
            << "\n";
        // Undecided containment falls back on the number of ids. chosen is already the first
        // candidate, so the loop starts at the second, and a tie keeps the earlier one.
        for (std::size_t k = 1; k < candidates.size(); ++k)
          if (data.idCount[static_cast<std::size_t>(candidates[k])] > data.idCount[static_cast<std::size_t>(chosen)])
            chosen = candidates[k];
      } else {
        // The answer counts from 1.
        chosen = candidates[static_cast<std::size_t>(r - 1)];
      }
    }
  }
  const int largestRep = data.reps[static_cast<std::size_t>(data.largest)];
  out << "KVXPolyVoxelConvexHullImp::Run : Id = " << largestRep
      << "-> Id = " << data.reps[static_cast<std::size_t>(chosen)] << "\n";
  if (largestRep != data.reps[static_cast<std::size_t>(chosen)])
    out << "KVXPolyVoxelConvexHullImp::Run : Largest CC Criterion..."
        << "\n";
  out << "KVXPolyVoxelConvexHullImp::Run : IndexPointOnTheRightCC ="
      << data.vertexCount[static_cast<std::size_t>(chosen)] << "\n";
  if (TranslateComponent(data.vertexCount[static_cast<std::size_t>(chosen)],
                         data.reps[static_cast<std::size_t>(chosen)], *in, &buffer) != 1)
    return finish(0);
  // Reached only when the whole component has been copied, so the caller gets all of it or
  // nothing.
  buffer.Flush(ioOutput);
  return finish(1);
}

// Adds the observer's closing calls to the run: output mesh, result, end, in that order and also
// for a null mesh. The start comes from the other overload, or from here when the mesh is null and
// that overload is not entered.
int KVXPolyVoxelConvexHullImp::Run(KVXIPolyMesh* ioMesh) {
  KVXVCHMeshOutputPolygon output(ioMesh);
  int result = 0;
  if (ioMesh) {
    result = Run(&output);
  } else {
    if (_observer) _observer->ReactToRunStart();
    KVXGMQnull(__FILE__, __LINE__);
  }
  if (_observer) {
    _observer->ReactToSetOutputMesh(ioMesh);
    _observer->ReactToRunResult(result);
    _observer->ReactToRunEnd();
  }
  return result;
}

// Runs the ordinary hull with _allHulls and _selector set, which makes RunOnOutput fill the
// selector through BuildHullMeshes instead of choosing components.
KVXVCHullSelector* KVXPolyVoxelConvexHullImp::ComputeHullSelector() {
  if (_observer) {
    _observer->ReactToComputeHullSelector();
    _observer->ReactToRunStart();
  }
  // The cast holds only as long as NewHullSelector creates this very node type.
  auto* selector = static_cast<KVXVCHOutputHullTreeNodeImp*>(NewHullSelector(_observer));
  if (!selector) return nullptr;
  _selector = selector;
  _allHulls = true;
  // Run refuses a null mesh, so it gets this one; it receives no geometry, because the all-hulls
  // way does not write to the output.
  KVXPolyMeshImpl* scratch = KVXPolyMeshImpl::New();
  const int result = scratch ? Run(scratch) : 0;
  if (scratch) scratch->Release();
  // Both members must be reset, or a later plain Run would go looking for a selector instead of
  // filling its output.
  _allHulls = false;
  _selector = nullptr;
  // A failed run gives no selector rather than an empty one.
  if (result != 1) {
    selector->Release();
    return nullptr;
  }
  return selector;
}
