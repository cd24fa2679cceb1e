/*
 * Turns the text or bytes of a mesh file into a mesh, and a mesh back into text. A read loads the
 * whole file, and a parser then walks it as string views, so the bytes must outlive the parse. The
 * parsers start from a fresh report, check the numbers and indices they read, and hand vertices
 * and polygons to one Assembler, directly or through a position-merging layer. The Assembler cuts
 * the polygons into triangles, and its Make step fills the counts and builds the mesh. A parse
 * stops at the first error, leaving a reason in the report and returning null.
 */
#include "KVXTestMeshIO.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <unordered_map>
#include <vector>

#ifndef KVX_TEST_DATA_DIR
// A relative path, so without the macro the files are found only when the tests run from the
// directory that holds "tests".
#define KVX_TEST_DATA_DIR "tests/data"
#endif

namespace kvxtest {

namespace {

// Returns a null mesh so that a parser can fail in one statement. Only the error text is set; the
// report's counts stay as they are.
MeshPtr Fail(ReadReport* oReport, const std::string& iWhy) {
  if (oReport) oReport->error = iWhy;
  return nullptr;
}

// Written out instead of calling std::isspace, which depends on the locale and is undefined for
// negative char values.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Splits one line into whitespace-separated tokens (views into the text).
void SplitLine(std::string_view iLine, std::vector<std::string_view>& oTokens) {
  // Clearing keeps the capacity, so a caller that reuses one vector for many lines rarely
  // allocates.
  oTokens.clear();
  std::size_t i = 0;
  while (i < iLine.size()) {
    while (i < iLine.size() && IsSpace(iLine[i])) ++i;
    const std::size_t start = i;
    while (i < iLine.size() && !IsSpace(iLine[i])) ++i;
    // Trailing blanks leave start at the end of the line; the test keeps that from becoming an
    // empty token.
    if (i > start) oTokens.push_back(iLine.substr(start, i - start));
  }
}

// Accepts a token only if the whole of it is one finite number. from_chars takes no leading plus,
// so that is dropped first; the end check refuses "1.5x", and isfinite refuses "inf" and "nan",
// which from_chars would take. oValue may have been written even when the result is false.
bool ParseDouble(std::string_view iToken, double& oValue) {
  if (!iToken.empty() && iToken.front() == '+') iToken.remove_prefix(1);
  if (iToken.empty()) return false;
  const auto [end, ec] = std::from_chars(iToken.data(), iToken.data() + iToken.size(), oValue);
  return ec == std::errc() && end == iToken.data() + iToken.size() && std::isfinite(oValue);
}

// Whole-token test as in ParseDouble: "3.0" is refused because parsing stops at the dot, and a
// number too large for long long comes back as an error code.
bool ParseLong(std::string_view iToken, long long& oValue) {
  if (!iToken.empty() && iToken.front() == '+') iToken.remove_prefix(1);
  if (iToken.empty()) return false;
  const auto [end, ec] = std::from_chars(iToken.data(), iToken.data() + iToken.size(), oValue);
  return ec == std::errc() && end == iToken.data() + iToken.size();
}

// Walks a text line by line, leaving out what follows a comment character.
class LineReader {
 public:
  // Keeps a view, not a copy; the text must outlive the reader and the tokens it gives out.
  LineReader(std::string_view iText, char iComment) : _text(iText), _comment(iComment) {}
  // The next line with at least one token; false at the end of the text.
  bool Next(std::vector<std::string_view>& oTokens) {
    while (_pos < _text.size()) {
      std::size_t end = _text.find('\n', _pos);
      if (end == std::string_view::npos) end = _text.size();
      std::string_view line = _text.substr(_pos, end - _pos);
      // Steps over the newline. On a last line without one this lands past the end, which also
      // stops the loop.
      _pos = end + 1;
      // Blank and comment lines count too, so error messages give the line number an editor shows.
      ++_line;
      // The comment is cut before splitting, so a line holding only a comment yields no token and
      // is passed over.
      const std::size_t hash = line.find(_comment);
      if (hash != std::string_view::npos) line = line.substr(0, hash);
      SplitLine(line, oTokens);
      if (!oTokens.empty()) return true;
    }
    return false;
  }
  int LineNumber() const { return _line; }

 private:
  std::string_view _text;
  char _comment;
  std::size_t _pos = 0;
  int _line = 0;
};

// Collects vertices and polygons, then makes the mesh: fan triangulation and
// the treatment of repeated corners are the same for every format.
class Assembler {
 public:
  Assembler(ReadReport* oReport, const ReadOptions& iOptions) : _report(oReport), _options(iOptions) {}

  // Sets capacity only; the real numbers may be smaller or larger.
  void Reserve(std::size_t iVertices, std::size_t iTriangles) {
    _positions.reserve(3 * iVertices);
    _triangles.reserve(3 * iTriangles);
  }
  int NbVertices() const { return static_cast<int>(_positions.size() / 3); }
  // Returns the new vertex's index from 1, which is simply the count after the push: with two
  // vertices stored, the third gets 3.
  int AddVertex(double iX, double iY, double iZ) {
    _positions.push_back(iX);
    _positions.push_back(iY);
    _positions.push_back(iZ);
    return NbVertices();
  }
  // Corners are vertex indices from 1 that the caller has checked.
  void AddPolygon(const std::vector<int>& iCorners) {
    // Checked before the loop below reads corner 0, which an empty polygon does not have.
    if (iCorners.size() < 3) {
      ++_skippedFaces;
      return;
    }
    // Corners a, b, c, d, e give (a, b, c), (a, c, d), (a, d, e). Repeats are judged per triangle,
    // not per polygon: 1 2 2 3 loses (1, 2, 2) but keeps (1, 2, 3).
    for (std::size_t k = 1; k + 1 < iCorners.size(); ++k) AddTriangle(iCorners[0], iCorners[k], iCorners[k + 1]);
  }
  // Call once, after the last polygon. The counts go into the report first, so they are there even
  // when the mesh is then refused.
  MeshPtr Make(int iFileVertices, int iFileFaces) {
    if (_report) {
      _report->nbFileVertices = iFileVertices;
      _report->nbFileFaces = iFileFaces;
      _report->nbSkippedTriangles = _skippedTriangles;
      _report->nbSkippedFaces = _skippedFaces;
    }
    // MakeMesh casts both counts to int, so larger ones must be turned away here.
    if (_positions.size() / 3 > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        _triangles.size() / 3 > static_cast<std::size_t>(std::numeric_limits<int>::max()))
      return Fail(_report, "too many elements");
    MeshPtr mesh = MakeMesh(_positions, _triangles);
    if (!mesh) return Fail(_report, "the mesh refused the triangles");
    if (_report) _report->error.clear();
    return mesh;
  }

 private:
  void AddTriangle(int iA, int iB, int iC) {
    if (iA == iB || iB == iC || iC == iA) {
      if (!_options.keepCollapsedTriangles) {
        ++_skippedTriangles;
        return;
      }
      // The first corner keeps its index and later repeats get copies. For 5, 5, 5 the second
      // corner becomes a copy, then the third still equals the first and gets another. For 4, 5, 5
      // only the third is copied.
      if (iB == iA) iB = CopyVertex(iB);
      if (iC == iA || iC == iB) iC = CopyVertex(iC);
    }
    _triangles.push_back(iA);
    _triangles.push_back(iB);
    _triangles.push_back(iC);
  }
  // The coordinates are passed by value, so _positions may reallocate while the copy is appended.
  // A PositionMerger is not told of the copy: later corners at this place still get the original
  // vertex.
  int CopyVertex(int iVertex) {
    const std::size_t i = 3 * static_cast<std::size_t>(iVertex - 1);
    return AddVertex(_positions[i], _positions[i + 1], _positions[i + 2]);
  }

  // May be null; it is tested before each use.
  ReadReport* _report;
  ReadOptions _options;
  // Flat x, y, z triples; vertex k starts at 3 (k - 1).
  std::vector<double> _positions;
  std::vector<int> _triangles;
  int _skippedTriangles = 0;
  int _skippedFaces = 0;
};

// A reservation no larger than what the text can hold, so that a lying count
// cannot make the reader allocate without bound.
std::size_t Bounded(long long iCount, std::size_t iTextSize) {
  // An item takes at least one character and a separator, hence half the text size. A 100-byte
  // text claiming a billion vertices reserves 51, and a negative count reserves none.
  return static_cast<std::size_t>(std::min<long long>(std::max<long long>(iCount, 0),
                                                      static_cast<long long>(iTextSize / 2 + 1)));
}

// Names the line that the last successful Next stopped on, so it must be called before reading
// further.
std::string AtLine(const LineReader& iReader, const std::string& iWhat) {
  return "line " + std::to_string(iReader.LineNumber()) + ": " + iWhat;
}

// Merges STL corners that sit at exactly the same position (+0 and -0 alike).
class PositionMerger {
 public:
  explicit PositionMerger(Assembler& ioAssembler, std::size_t iExpected) : _assembler(ioAssembler) {
    _index.reserve(iExpected);
  }
  // One lookup both finds and inserts. The 0 is a placeholder, replaced at once by the index the
  // assembler returns for a new position.
  int Vertex(double iX, double iY, double iZ) {
    const Key key{Bits(iX), Bits(iY), Bits(iZ)};
    auto [it, added] = _index.try_emplace(key, 0);
    if (added) it->second = _assembler.AddVertex(iX, iY, iZ);
    return it->second;
  }

 private:
  // Compares bit patterns. For finite values that agrees with comparing numbers once Bits has
  // folded the two zeros; the parsers refuse non-finite coordinates before they get here.
  struct Key {
    std::uint64_t x, y, z;
    bool operator==(const Key&) const = default;
  };
  // Affects speed only; equality of keys decides what is merged.
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      std::uint64_t h = k.x * 0x9E3779B97F4A7C15ULL;
      h ^= (k.y + 0x7F4A7C159E3779B9ULL) * 0xC2B2AE3D27D4EB4FULL;
      h ^= (k.z + 0x165667B19E3779F9ULL) * 0x94D049BB133111EBULL;
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };
  // -0.0 == 0.0 holds, so both zeros come out with the bits of +0.0.
  static std::uint64_t Bits(double iValue) { return std::bit_cast<std::uint64_t>(iValue == 0.0 ? 0.0 : iValue); }

  Assembler& _assembler;
  std::unordered_map<Key, int, KeyHash> _index;
};

// The mesh vertex of each vertex of an OFF or OBJ file.
class FileVertices {
 public:
  // _merge must stay declared before _merger: members are initialised in declaration order, and
  // the merger's size is chosen from _merge.
  FileVertices(Assembler& ioAssembler, const ReadOptions& iOptions, std::size_t iExpected)
      : _assembler(ioAssembler), _merge(iOptions.mergeCoincidentVertices), _merger(ioAssembler, _merge ? iExpected : 0) {
    _meshIndex.reserve(iExpected);
  }
  void Add(double iX, double iY, double iZ) {
    // Positions A, B, A map to mesh vertices 1, 2, 1 when merging and to 1, 2, 3 otherwise.
    _meshIndex.push_back(_merge ? _merger.Vertex(iX, iY, iZ) : _assembler.AddVertex(iX, iY, iZ));
  }
  // iFileIndex from 1, checked by the caller.
  int MeshIndex(int iFileIndex) const { return _meshIndex[static_cast<std::size_t>(iFileIndex - 1)]; }

 private:
  Assembler& _assembler;
  bool _merge;
  PositionMerger _merger;
  std::vector<int> _meshIndex;
};

// Relies on the caller having matched the size to 84 + 50 iCount, so that each record lies inside
// iBytes.
MeshPtr ParseBinarySTL(std::string_view iBytes, std::uint32_t iCount, ReadReport* oReport,
                       const ReadOptions& iOptions) {
  Assembler assembler(oReport, iOptions);
  // A closed surface of sphere type with T triangles has T / 2 + 2 vertices, which makes this a
  // fair first guess. Other shapes just make the arrays grow.
  assembler.Reserve(iCount / 2 + 3, iCount);
  PositionMerger merger(assembler, iCount / 2 + 3);
  std::vector<int> corners(3);
  for (std::uint32_t t = 0; t < iCount; ++t) {
    // The first 84 bytes are the header and the count. The product is formed in size_t, as offsets
    // in a large file can exceed 32 bits.
    const char* record = iBytes.data() + 84 + 50 * static_cast<std::size_t>(t);
    for (int k = 0; k < 3; ++k) {
      float xyz[3];
      // Skips the 12 bytes of the normal. Records are 50 bytes apart, so the floats are often
      // misaligned and have to be copied out.
      std::memcpy(xyz, record + 12 + 12 * k, sizeof xyz);
      if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2]))
        return Fail(oReport, "triangle " + std::to_string(t + 1) + ": coordinate is not a finite number");
      corners[k] = merger.Vertex(xyz[0], xyz[1], xyz[2]);
    }
    assembler.AddPolygon(corners);
  }
  // Corners are counted before merging: a cube of 12 triangles reports 36 file vertices.
  return assembler.Make(static_cast<int>(3 * static_cast<long long>(iCount)), static_cast<int>(iCount));
}

// Reads a stream of words, so line breaks have no meaning. Only facet, vertex, endfacet and
// endsolid change the state; corners collect between facet and endfacet.
MeshPtr ParseAsciiSTL(std::string_view iText, ReadReport* oReport, const ReadOptions& iOptions) {
  Assembler assembler(oReport, iOptions);
  PositionMerger merger(assembler, 1024);
  std::vector<int> corners;
  int nbFacets = 0, nbCorners = 0;
  bool inFacet = false;
  std::size_t i = 0;
  // Returns an empty view only at the end of the text, which the main loop uses as its stop sign.
  auto next = [&]() -> std::string_view {
    while (i < iText.size() && IsSpace(iText[i])) ++i;
    const std::size_t start = i;
    while (i < iText.size() && !IsSpace(iText[i])) ++i;
    return iText.substr(start, i - start);
  };
  if (next() != "solid") return Fail(oReport, "no 'solid' keyword");
  for (std::string_view token = next(); !token.empty(); token = next()) {
    if (token == "facet") {
      if (inFacet) return Fail(oReport, "facet " + std::to_string(nbFacets + 1) + " opened twice");
      inFacet = true;
      corners.clear();
    } else if (token == "vertex") {
      if (!inFacet) return Fail(oReport, "vertex outside a facet");
      double xyz[3];
      // Takes the next three words. If the text ends here, the empty word fails to parse and the
      // facet is reported.
      for (double& c : xyz)
        if (!ParseDouble(next(), c)) return Fail(oReport, "facet " + std::to_string(nbFacets + 1) + ": bad vertex");
      corners.push_back(merger.Vertex(xyz[0], xyz[1], xyz[2]));
      ++nbCorners;
    } else if (token == "endfacet") {
      // More than three vertices are accepted; AddPolygon cuts them into a fan.
      if (!inFacet || corners.size() < 3)
        return Fail(oReport, "facet " + std::to_string(nbFacets + 1) + " without three vertices");
      inFacet = false;
      ++nbFacets;
      assembler.AddPolygon(corners);
    } else if (token == "endsolid") {
      // Text after the first endsolid is not read. The word may also be missing, as the loop ends
      // with the text too.
      break;
    }
    // Other words (normal, outer, loop, endloop, the solid's name, the normal's
    // numbers) carry nothing the mesh keeps.
  }
  if (inFacet) return Fail(oReport, "file ends inside facet " + std::to_string(nbFacets + 1));
  return assembler.Make(nbCorners, nbFacets);
}

std::string Lower(std::string iText) {
  // The lambda takes unsigned char because tolower is undefined for negative values other than
  // EOF.
  std::transform(iText.begin(), iText.end(), iText.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return iText;
}

bool ReadFile(const std::string& iPath, std::string& oBytes) {
  // Binary mode avoids newline translation, which would change the size that identifies a binary
  // STL.
  std::ifstream in(iPath, std::ios::binary);
  if (!in) return false;
  oBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

template <class Parser>
MeshPtr ReadWith(Parser iParser, const std::string& iPath, ReadReport* oReport, const ReadOptions& iOptions) {
  std::string bytes;
  if (!ReadFile(iPath, bytes)) return Fail(oReport, "cannot read " + iPath);
  // The bytes live until the parser returns, and the mesh is built from arrays of its own. All
  // three arguments are passed because default arguments are lost when a function is passed as a
  // value.
  return iParser(bytes, oReport, iOptions);
}

}  // namespace

std::string DataPath(const std::string& iName) { return std::string(KVX_TEST_DATA_DIR) + "/" + iName; }

MeshPtr ParseOFF(std::string_view iText, ReadReport* oReport, const ReadOptions& iOptions) {
  if (oReport) *oReport = ReadReport();
  LineReader reader(iText, '#');
  std::vector<std::string_view> tokens;
  if (!reader.Next(tokens)) return Fail(oReport, "empty file");
  // The keyword may carry prefixes (COFF, NOFF, STOFF, ...) and the counts.
  const std::string_view keyword = tokens[0];
  // Only the ending is tested; whatever the prefix adds after x, y, z on a vertex line is ignored.
  // A lower-case n in the prefix marks another dimension, whereas NOFF, with normals, passes.
  if (keyword.size() < 3 || keyword.substr(keyword.size() - 3) != "OFF") return Fail(oReport, "no OFF keyword");
  if (keyword.size() > 3 && keyword.find('n') != std::string_view::npos)
    return Fail(oReport, "OFF of another dimension is not read");
  // Position of the vertex count in tokens: 1 for "OFF 8 6 12" on one line, 0 when the counts have
  // a line of their own.
  std::size_t first = 1;
  if (tokens.size() > 1 && tokens[1] == "BINARY") return Fail(oReport, "binary OFF is not read");
  if (tokens.size() == 1) {
    if (!reader.Next(tokens)) return Fail(oReport, "no counts");
    first = 0;
  }
  long long nbV = 0, nbF = 0;
  // The edge count may be absent. Both counts must fit an int, which makes the later casts exact.
  if (tokens.size() < first + 2 || !ParseLong(tokens[first], nbV) || !ParseLong(tokens[first + 1], nbF) || nbV < 0 ||
      nbF < 0 || nbV > std::numeric_limits<int>::max() || nbF > std::numeric_limits<int>::max())
    return Fail(oReport, AtLine(reader, "bad counts"));

  Assembler assembler(oReport, iOptions);
  assembler.Reserve(Bounded(nbV, iText.size()), Bounded(nbF, iText.size()));
  FileVertices vertices(assembler, iOptions, Bounded(nbV, iText.size()));
  for (long long v = 0; v < nbV; ++v) {
    if (!reader.Next(tokens)) return Fail(oReport, "file ends after " + std::to_string(v) + " vertices");
    double xyz[3];
    if (tokens.size() < 3 || !ParseDouble(tokens[0], xyz[0]) || !ParseDouble(tokens[1], xyz[1]) ||
        !ParseDouble(tokens[2], xyz[2]))
      return Fail(oReport, AtLine(reader, "bad vertex"));
    vertices.Add(xyz[0], xyz[1], xyz[2]);
  }
  std::vector<int> corners;
  for (long long f = 0; f < nbF; ++f) {
    if (!reader.Next(tokens)) return Fail(oReport, "file ends after " + std::to_string(f) + " faces");
    long long n = 0;
    // Negative sizes are refused before the cast to unsigned. Extra tokens are allowed: "3 0 1 2
    // 255 0 0" uses the three indices and ignores the rest.
    if (!ParseLong(tokens[0], n) || n < 0 || static_cast<std::size_t>(n) + 1 > tokens.size())
      return Fail(oReport, AtLine(reader, "bad face size"));
    corners.clear();
    for (long long k = 1; k <= n; ++k) {
      long long index = 0;
      if (!ParseLong(tokens[static_cast<std::size_t>(k)], index) || index < 0 || index >= nbV)
        return Fail(oReport, AtLine(reader, "bad vertex index"));
      // OFF counts vertices from 0, MeshIndex from 1. The vertices are all read by now, so corner
      // copies made by the assembler come after them.
      corners.push_back(vertices.MeshIndex(static_cast<int>(index) + 1));
    }
    assembler.AddPolygon(corners);
  }
  return assembler.Make(static_cast<int>(nbV), static_cast<int>(nbF));
}

MeshPtr ParseOBJ(std::string_view iText, ReadReport* oReport, const ReadOptions& iOptions) {
  if (oReport) *oReport = ReadReport();
  LineReader reader(iText, '#');
  std::vector<std::string_view> tokens;
  Assembler assembler(oReport, iOptions);
  FileVertices vertices(assembler, iOptions, 1024);
  std::vector<std::vector<int>> faces;
  std::vector<int> corners;
  int nbV = 0;
  // Faces are kept until the end: a repeated corner of a polygon may get a new
  // vertex, which must come after every vertex of the file.
  while (reader.Next(tokens)) {
    if (tokens[0] == "v") {
      double xyz[3];
      if (tokens.size() < 4 || !ParseDouble(tokens[1], xyz[0]) || !ParseDouble(tokens[2], xyz[1]) ||
          !ParseDouble(tokens[3], xyz[2]))
        return Fail(oReport, AtLine(reader, "bad vertex"));
      vertices.Add(xyz[0], xyz[1], xyz[2]);
      ++nbV;
    } else if (tokens[0] == "f") {
      corners.clear();
      for (std::size_t k = 1; k < tokens.size(); ++k) {
        // "i", "i/t", "i//n" or "i/t/n": only the position index counts.
        std::string_view token = tokens[k];
        // Without a slash find gives npos and substr keeps the whole token; "7/2/5" becomes "7".
        token = token.substr(0, token.find('/'));
        long long index = 0;
        if (!ParseLong(token, index) || index == 0) return Fail(oReport, AtLine(reader, "bad vertex index"));
        // With 8 vertices read, -1 becomes 8 and -8 becomes 1, while -9 becomes 0 and is refused
        // below. A reference to a vertex that comes later in the file is refused as well.
        if (index < 0) index += nbV + 1;  // relative to the vertices read so far
        if (index < 1 || index > nbV) return Fail(oReport, AtLine(reader, "vertex index out of range"));
        corners.push_back(vertices.MeshIndex(static_cast<int>(index)));
      }
      // Faces with too few corners are kept here, so they count as file faces; AddPolygon then
      // counts them as skipped.
      faces.push_back(corners);
    }
    // vt, vn, g, o, s, usemtl, mtllib, l, p: nothing the mesh keeps.
  }
  for (const auto& face : faces) assembler.AddPolygon(face);
  return assembler.Make(nbV, static_cast<int>(faces.size()));
}

MeshPtr ParseSTL(std::string_view iBytes, ReadReport* oReport, const ReadOptions& iOptions) {
  if (oReport) *oReport = ReadReport();
  // 84 bytes is the shortest binary file, one with no triangles. The size test is done in 64 bits,
  // where 50 times a 32-bit count cannot wrap; a count of 2 needs exactly 184 bytes.
  if (iBytes.size() >= 84) {
    std::uint32_t count = 0;
    std::memcpy(&count, iBytes.data() + 80, sizeof count);
    // Binary headers may start with "solid" too: the size decides.
    if (84 + 50 * static_cast<std::uint64_t>(count) == iBytes.size())
      return ParseBinarySTL(iBytes, count, oReport, iOptions);
  }
  // Used only to look at the first word; the ASCII parser gets the whole text and skips the blanks
  // itself.
  std::size_t start = 0;
  while (start < iBytes.size() && IsSpace(iBytes[start])) ++start;
  if (iBytes.substr(start, 5) == "solid") return ParseAsciiSTL(iBytes, oReport, iOptions);
  return Fail(oReport, "neither ASCII STL nor a binary STL of matching size");
}

MeshPtr ReadOFF(const std::string& iPath, ReadReport* oReport, const ReadOptions& iOptions) {
  return ReadWith(ParseOFF, iPath, oReport, iOptions);
}
MeshPtr ReadOBJ(const std::string& iPath, ReadReport* oReport, const ReadOptions& iOptions) {
  return ReadWith(ParseOBJ, iPath, oReport, iOptions);
}
MeshPtr ReadSTL(const std::string& iPath, ReadReport* oReport, const ReadOptions& iOptions) {
  return ReadWith(ParseSTL, iPath, oReport, iOptions);
}

MeshPtr ReadMesh(const std::string& iPath, ReadReport* oReport, const ReadOptions& iOptions) {
  // Only what follows the last dot counts, so "part.v2.OBJ" is read as OBJ. Without a dot the
  // extension is empty and the file is refused.
  const std::size_t dot = iPath.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : Lower(iPath.substr(dot + 1));
  if (extension == "off") return ReadOFF(iPath, oReport, iOptions);
  if (extension == "obj") return ReadOBJ(iPath, oReport, iOptions);
  if (extension == "stl") return ReadSTL(iPath, oReport, iOptions);
  if (oReport) *oReport = ReadReport();
  return Fail(oReport, "unknown extension: " + iPath);
}

MeshPtr ReadDataMesh(const std::string& iName, ReadReport* oReport, const ReadOptions& iOptions) {
  return ReadMesh(DataPath(iName), oReport, iOptions);
}

std::string ToOFF(const KVXIPolyMesh& iMesh) {
  std::ostringstream out;
  out.precision(17);
  const int maxV = iMesh.GetMaxVertexIndex(), maxT = iMesh.GetMaxTriangleIndex();
  // Maps a vertex index to its OFF number from 0, with -1 for a dead one. If only 1 and 3 are
  // live, they become 0 and 1.
  std::vector<int> dense(static_cast<std::size_t>(std::max(maxV, 0)) + 1, -1);
  int nbV = 0, nbT = 0;
  for (int v = 1; v <= maxV; ++v)
    if (iMesh.IsVertex(v)) dense[static_cast<std::size_t>(v)] = nbV++;
  // Counted in a pass of its own because the header line comes before the triangles. The edge
  // count in that line is written as 0.
  for (int t = 1; t <= maxT; ++t)
    if (iMesh.IsTriangle(t)) ++nbT;
  out << "OFF\n" << nbV << ' ' << nbT << " 0\n";
  for (int v = 1; v <= maxV; ++v) {
    if (dense[static_cast<std::size_t>(v)] < 0) continue;
    KVXMathPoint p;
    iMesh.GetVertexPosition(v, p);
    out << p.GetX() << ' ' << p.GetY() << ' ' << p.GetZ() << '\n';
  }
  for (int t = 1; t <= maxT; ++t) {
    int c[3] = {0, 0, 0};
    if (!iMesh.IsTriangle(t) || KVXFailed(iMesh.GetTriangle(t, c))) continue;
    out << 3;
    for (int v : c) out << ' ' << (v >= 1 && v <= maxV ? dense[static_cast<std::size_t>(v)] : -1);
    out << '\n';
  }
  return out.str();
}

bool WriteOFF(const KVXIPolyMesh& iMesh, const std::string& iPath) {
  std::ofstream out(iPath, std::ios::binary);
  if (!out) return false;
  out << ToOFF(iMesh);
  return static_cast<bool>(out);
}

}  // namespace kvxtest
