// The text files of KVXPolyFileSkinning.
#include <cctype>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "KVXGMQOutput.h"
#include "KVXPolyFileSkinning.h"
#include "internal/KVXPolyCLocale.h"

namespace {

// Counts and bone ids are parsed as int but stored as short, so the readers refuse anything above
// this limit before they cast.
constexpr int kMaxShort = 32767;

// The file name as UTF-8 characters: false when empty or when it holds a zero
// byte (it would name another file).
bool FileName(const KVXUnicodeString& iName, std::string& oName) {
  oName = iName.ConvertToUTF8();
  return !oName.empty() && oName.find('\0') == std::string::npos;
}

// Owns one stdio stream, so that every early return in the readers and writers closes it. The
// destructor ignores the result of fclose; a writer has to call Close to learn whether its
// buffered data reached the file.
class File {
 public:
  // The open may fail. Callers test Get() first, because Size and Close use the stream without
  // checking it.
  File(const std::string& iName, const char* iMode) : _f(std::fopen(iName.c_str(), iMode)) {}
  ~File() {
    if (_f) std::fclose(_f);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  std::FILE* Get() const { return _f; }
  // Size in bytes (0 when it cannot be had); the position is kept.
  long Size() const {
    // The readers ask for the size after they have already parsed a header, so the position is put
    // back before returning. A result of 0 makes their size limits as strict as possible: no
    // vertex count passes and nothing is reserved.
    const long here = std::ftell(_f);
    if (here < 0 || std::fseek(_f, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(_f);
    std::fseek(_f, here, SEEK_SET);
    return size < 0 ? 0 : size;
  }
  // Closes the file: false when what was written could not be flushed.
  bool Close() {
    const bool ok = std::fclose(_f) == 0;
    // A stream may not be used after fclose, even a failed one. Clearing the pointer keeps the
    // destructor from closing it a second time.
    _f = nullptr;
    return ok;
  }

 private:
  std::FILE* _f;
};

enum class Word { kRead, kEnd, kTooLong };

// One blank-separated word of at most 63 characters.
Word ReadWord(std::FILE* iFile, char (&oWord)[64]) {
  // The width of 63 leaves room for the terminating zero. Looking at the next character tells a
  // complete word from a cut one: a word of 70 characters stops at 63 with the 64th still waiting,
  // which is not a blank, so the result is kTooLong.
  if (std::fscanf(iFile, "%63s", oWord) != 1) return Word::kEnd;
  const int next = std::fgetc(iFile);
  if (next == EOF) return Word::kRead;
  std::ungetc(next, iFile);
  return std::isspace(next) ? Word::kRead : Word::kTooLong;
}

// kEnd means that the input ended before a number started; kBad means that something else stands
// there, such as letters. The weights reader accepts a file that ends early at some places, so the
// two must stay apart.
enum class Number { kRead, kEnd, kBad };

Number ReadInt(std::FILE* iFile, int& oValue) {
  const int r = std::fscanf(iFile, "%d", &oValue);
  return r == 1 ? Number::kRead : (r == EOF ? Number::kEnd : Number::kBad);
}
Number ReadFloat(std::FILE* iFile, float& oValue) {
  const int r = std::fscanf(iFile, "%f", &oValue);
  // The %f conversion also accepts "nan" and "inf", which are refused here so that no such value
  // gets into the weights or the animation.
  if (r == 1) return std::isfinite(oValue) ? Number::kRead : Number::kBad;
  return r == EOF ? Number::kEnd : Number::kBad;
}

#if defined(__GNUC__)
// Lets the compiler check the arguments against the format: parameter 2 is the format and the
// variable arguments start at 3.
bool Put(std::FILE* iFile, const char* iFormat, ...) __attribute__((format(printf, 2, 3)));
#endif
// Formats one line and writes it: false when it does not fit or cannot be written.
bool Put(std::FILE* iFile, const char* iFormat, ...) {
  // vsnprintf returns the length the whole text would need, so a result of 256 or more means a cut
  // line, and nothing is written. Seven floats near 3.4e38 take 46 characters each, 322 in all, so
  // such an animation line makes the write fail.
  char line[256];
  va_list args;
  va_start(args, iFormat);
  const int n = std::vsnprintf(line, sizeof line, iFormat, args);
  va_end(args);
  return n >= 0 && static_cast<std::size_t>(n) < sizeof line && std::fputs(line, iFile) >= 0;
}

void CannotOpen(const std::string& iName) { KVXGMQOutput::GetOut() << "pb. ouverture fichier : " << iName << "\n"; }

// The workers return 0 for success and 1, 2, 33 or 666 for different failures. Callers of the
// public methods see only success or KVX_E_FAIL.
KVXResult Public(int iWorkerCode) { return iWorkerCode == 0 ? KVX_S_OK : KVX_E_FAIL; }

}  // namespace

// Skeleton ------------------------------------------------------------------

int KVXPolyFileSkinning::Write_Skeleton(const KVXUnicodeString& iFileName) const {
  std::string name;
  if (!FileName(iFileName, name)) return 2;
  // The loop below reads both lists with one index, so their sizes must agree. This is tested
  // before the open because mode "wb" empties an existing file.
  if (_jointPositions.Size() != _jointParents.Size()) return 1;
  const KVXPolyCLocale cLocale;
  File file(name, "wb");
  if (!file.Get()) {
    CannotOpen(name);
    return 666;
  }
  KVXGMQOutput::GetOut() << "ouverture fichier : " << name << " reussie !" << "\n";
  for (int i = 0; i < _jointPositions.Size(); ++i) {
    // Joints are numbered from 0 in the file but the lists are indexed from 1: the line of joint 0
    // comes from element 1.
    const KVXMathPoint& p = _jointPositions[i + 1];
    // Coordinates are rounded to float before printing, so 16777217 is written as 16777216.000000.
    if (!Put(file.Get(), "%d  %f  %f  %f  %d \n", i, static_cast<double>(static_cast<float>(p.GetX())),
             static_cast<double>(static_cast<float>(p.GetY())), static_cast<double>(static_cast<float>(p.GetZ())),
             _jointParents[i + 1]))
      return 666;
  }
  // Output is buffered, so a full disk may show up only when the file is closed; success is not
  // reported before that.
  return file.Close() ? 0 : 666;
}

int KVXPolyFileSkinning::Read_Skeleton(const KVXUnicodeString& iFileName) {
  std::string name;
  if (!FileName(iFileName, name)) return 2;
  const KVXPolyCLocale cLocale;
  File file(name, "r");
  if (!file.Get()) {
    CannotOpen(name);
    return 666;
  }
  int index, parent;
  float x, y, z;
  // Reading stops without error at the first line that does not give five numbers, or at a
  // negative index. Trailing text is therefore ignored.
  while (std::fscanf(file.Get(), "%d %f %f %f %d", &index, &x, &y, &z, &parent) == 5 && index >= 0) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return 1;
    // The number of joints held is also the index expected next. With 3 joints held, the line
    // should have index 3 and a parent of at most 2; anything else is only reported. The joint is
    // stored by its order in the file, not by its index.
    const int nbRead = _jointPositions.Size();
    if (parent >= nbRead) KVXGMQOutput::GetOut() << " Previous non charge..." << "\n";
    if (index != nbRead) KVXGMQOutput::GetOut() << "Numeros non consecutif " << "\n";
    _jointParents.Append(parent);
    _jointPositions.Append(KVXMathPoint(x, y, z));
  }
  // A parent read before its joint is allowed; one that names no joint at all is not.
  const int nb = _jointPositions.Size();
  // With 4 joints the highest valid parent is 3. Negative parents pass this test and are kept as
  // read.
  for (int i = 1; i <= _jointParents.Size(); ++i)
    if (_jointParents[i] >= nb) return 1;
  return 0;
}

// Weights -------------------------------------------------------------------

int KVXPolyFileSkinning::Write_Weights(const KVXUnicodeString& iFileName) const {
  // Tested before the open, so that an existing file is not emptied when there is nothing to
  // write.
  if (_counts.empty()) {
    KVXGMQOutput::GetOut() << " ERREUR Pas de Poid a ecrire!" << "\n";
    return 1;
  }
  std::string name;
  if (!FileName(iFileName, name)) return 33;
  const KVXPolyCLocale cLocale;
  File file(name, "wb");
  if (!file.Get()) {
    CannotOpen(name);
    return 666;
  }
  std::FILE* f = file.Get();
  if (!Put(f, "%d   \n", _nbVertices) || !Put(f, "COMPRESSED \n")) return 666;
  for (std::size_t v = 0; v < _counts.size(); ++v) {
    const bool hasArrays = _bones[v] && _weights[v];
    // A vertex without arrays or with no positive count becomes a lone 0, which Read_Weights
    // skips. Bones 1 and 4 with weights 0.25 and 0.75 give three lines: the count 2, then "1 4",
    // then "0.250000 0.750000".
    const int n = hasArrays && _counts[v] > 0 ? _counts[v] : 0;
    if (!Put(f, "%d \n", n)) return 666;
    for (int k = 0; k < n; ++k)
      if (!Put(f, k + 1 < n ? "%d " : "%d\n", static_cast<int>(_bones[v][k]))) return 666;
    for (int k = 0; k < n; ++k)
      if (!Put(f, k + 1 < n ? "%f " : "%f \n", static_cast<double>(_weights[v][k]))) return 666;
  }
  return file.Close() ? 0 : 666;
}

// Reads the vertex count, a mode word and then the data in the layout of that mode. A failure
// halfway leaves the vertices stored so far; ReadWeights clears them.
int KVXPolyFileSkinning::Read_Weights(const KVXUnicodeString& iFileName) {
  std::string name;
  if (!FileName(iFileName, name)) return 2;
  const KVXPolyCLocale cLocale;
  File file(name, "r");
  if (!file.Get()) {
    KVXGMQOutput::GetOut() << "Unable to open file: " << name << "\n";
    return 666;
  }
  std::FILE* f = file.Get();
  int nbVertices = 0;
  if (ReadInt(f, nbVertices) != Number::kRead || nbVertices <= 0) return 1;
  // Every vertex takes at least two characters of the file: a larger count is not a weights file.
  if (nbVertices > file.Size() / 2) return 1;
  if (PutWeightsInfo(nbVertices, 0) < 0) return 666;
  char mode[64];
  const Word word = ReadWord(f, mode);
  if (word == Word::kTooLong) return 1;
  // ReadWord leaves the buffer unfilled when the file ends, so it is made a valid string before
  // strcmp and the message read it.
  if (word == Word::kEnd) mode[0] = '\0';
  int largest = 0;
  if (std::strcmp(mode, "COMPRESSED") == 0) {
    std::unique_ptr<short[]> bones;
    std::unique_ptr<float[]> weights;
    for (int v = 0; v < nbVertices; ++v) {
      int count = 0;
      const Number got = ReadInt(f, count);
      // A file may end where a vertex count is due: the remaining vertices simply get no weights.
      // Ending among the ids or weights of a vertex is an error.
      if (got == Number::kEnd) break;
      if (got == Number::kBad || count < 0 || count > kMaxShort) return 1;
      if (count == 0) continue;
      bones.reset(new (std::nothrow) short[static_cast<std::size_t>(count)]);
      weights.reset(new (std::nothrow) float[static_cast<std::size_t>(count)]);
      if (!bones || !weights) return 666;
      // All ids of a vertex come before its weights, hence two loops over the same count.
      for (int k = 0; k < count; ++k) {
        int id = 0;
        if (ReadInt(f, id) != Number::kRead || id < 0 || id > kMaxShort) return 1;
        bones[k] = static_cast<short>(id);
        if (id > largest) largest = id;
      }
      for (int k = 0; k < count; ++k)
        if (ReadFloat(f, weights[k]) != Number::kRead) return 1;
      PutWeights(v, static_cast<short>(count), bones.get(), weights.get());
    }
  } else if (std::strcmp(mode, "FULL") == 0) {
    int nbBones = 0;
    if (ReadInt(f, nbBones) != Number::kRead || nbBones < 0 || nbBones > kMaxShort) return 1;
    std::unique_ptr<short[]> bones(new (std::nothrow) short[static_cast<std::size_t>(nbBones) + 1]);
    std::unique_ptr<float[]> weights(new (std::nothrow) float[static_cast<std::size_t>(nbBones) + 1]);
    if (!bones || !weights) return 666;
    bool ended = false;
    // With 3 bones each vertex takes 4 numbers: "0.5 0 0.5 9" keeps bones 1 and 3 with weight 0.5
    // each and ignores the 9.
    for (int v = 0; v < nbVertices && !ended; ++v) {
      int kept = 0;
      // B + 1 numbers per vertex: the weights of bones 1 to B, then one that is not used.
      for (int k = 1; k <= nbBones + 1; ++k) {
        float value = 0.0f;
        const Number got = ReadFloat(f, value);
        // The end of the file is accepted only at the first number of a vertex; a row cut in the
        // middle is refused.
        if (got == Number::kEnd && k == 1) {
          ended = true;
          break;
        }
        if (got != Number::kRead) return 1;
        // Weights of 0.001 or less, negative ones included, are dropped, and the kept ones are not
        // rescaled to make up for them.
        if (k <= nbBones && value > 0.001f) {
          bones[kept] = static_cast<short>(k);
          weights[kept] = value;
          ++kept;
          if (k > largest) largest = k;
        }
      }
      if (kept > 0) PutWeights(v, static_cast<short>(kept), bones.get(), weights.get());
    }
  } else {
    KVXGMQOutput::GetOut() << " Read Weights mode : " << mode << "Not Implemented!" << "\n";
    _nbBones = 1;
    return 33;
  }
  // Ids count from 0, so a highest id of 5 gives 6 bones, even if some ids in between are never
  // used.
  _nbBones = largest + 1;
  return 0;
}

// Animation -----------------------------------------------------------------

int KVXPolyFileSkinning::Write_Animation(const KVXUnicodeString& iFileName) const {
  // Only records of seven values have a text form here. The test comes before the open, so a
  // refused call leaves an existing file alone.
  if (_valuesPerRecord != 7) {
    KVXGMQOutput::GetOut() << "Error Write_Animation Case not implemented " << "\n";
    return 33;
  }
  std::string name;
  if (!FileName(iFileName, name)) return 2;
  const KVXPolyCLocale cLocale;
  File file(name, "wb");
  if (!file.Get()) {
    CannotOpen(name);
    return 666;
  }
  std::FILE* f = file.Get();
  if (!Put(f, "Animation PRS\n") || !Put(f, "NbFrame %d \n", _nbFrames) || !Put(f, "NbJoin %d \n", _nbJoints))
    return 666;
  const float* v = _animation.Data();
  // Only whole records are written: 16 values give two lines and the last two values are left out.
  for (int r = 0; r + 7 <= _animation.Size(); r += 7)
    if (!Put(f, "%f %f %f %f %f %f %f \n", static_cast<double>(v[r]), static_cast<double>(v[r + 1]),
             static_cast<double>(v[r + 2]), static_cast<double>(v[r + 3]), static_cast<double>(v[r + 4]),
             static_cast<double>(v[r + 5]), static_cast<double>(v[r + 6])))
      return 666;
  return file.Close() ? 0 : 666;
}

int KVXPolyFileSkinning::Read_Animation(const KVXUnicodeString& iFileName) {
  std::string name;
  if (!FileName(iFileName, name)) return 2;
  const KVXPolyCLocale cLocale;
  File file(name, "r");
  if (!file.Get()) {
    CannotOpen(name);
    return 666;
  }
  std::FILE* f = file.Get();
  char word[64];
  if (ReadWord(f, word) != Word::kRead || std::strcmp(word, "Animation") != 0) return 1;
  const Word mode = ReadWord(f, word);
  if (mode == Word::kTooLong) return 1;
  if (mode == Word::kEnd || std::strcmp(word, "PRS") != 0) {
    KVXGMQOutput::GetOut() << " Animation " << (mode == Word::kEnd ? "" : word) << "Not implemented!" << "\n";
    return 33;
  }
  // Set as soon as the mode is known, while the frame and joint counts wait until the number of
  // values has been checked.
  _valuesPerRecord = 7;
  int frames = 0, joints = 0;
  if (ReadWord(f, word) != Word::kRead || std::strcmp(word, "NbFrame") != 0) return 1;
  if (ReadInt(f, frames) != Number::kRead || frames < 0) return 1;
  if (ReadWord(f, word) != Word::kRead || std::strcmp(word, "NbJoin") != 0) return 1;
  if (ReadInt(f, joints) != Number::kRead || joints < 0) return 1;
  // In 64 bits: a product of two ints may not fit in one.
  const long long expected = 7LL * frames * joints;
  // Every value takes at least two characters: never reserve more than the file can hold.
  const long long room = file.Size() / 2;
  try {
    // Takes the smaller of the two limits. A header of 10 frames and 20 joints expects 1400
    // values, but a file of 600 bytes reserves only 300 and then fails on the count below.
    _animation.Reserve(static_cast<int>(expected < room ? expected : room));
    float value = 0.0f;
    Number got;
    while ((got = ReadFloat(f, value)) == Number::kRead) {
      // The size is an int and this is its largest value, so one more Append could not be counted.
      if (_animation.Size() == 0x7FFFFFFF) return 1;
      _animation.Append(value);
    }
    if (got == Number::kBad) return 1;
  } catch (const std::bad_alloc&) {
    return 666;
  }
  const long long count = _animation.Size();
  // Too few values is an error; too many is only a warning, and the extra ones stay in the list.
  // With 2 frames and 3 joints 42 values are expected: 41 fail, 43 pass.
  if (count < expected) {
    KVXGMQOutput::GetOut() << " ERROR Animation Data LEAK " << count << " values reads " << expected << " waited!"
                           << "\n";
    return 1;
  }
  if (count > expected)
    KVXGMQOutput::GetOut() << " Warning Animation Data no Consistent " << " ERROR Animation Data LEAK " << count
                           << " values reads " << expected << " waited!" << "\n";
  _nbFrames = frames;
  _nbJoints = joints;
  return 0;
}

// Public readers and writers -------------------------------------------------

KVXResult KVXPolyFileSkinning::ReadSkeleton(const KVXUnicodeString& iFileName) {
  // Starts as a failure, so that when the catch below swallows a bad_alloc the lists are still
  // emptied and the caller gets KVX_E_FAIL.
  int r = 666;
  try {
    r = Read_Skeleton(iFileName);
  } catch (const std::bad_alloc&) {
  }
  if (r != 0) {
    // Both lists are emptied together because the other methods count on equal sizes.
    _jointPositions.RemoveAll();
    _jointParents.RemoveAll();
  }
  return Public(r);
}

KVXResult KVXPolyFileSkinning::ReadWeights(const KVXUnicodeString& iFileName) {
  FreeWeights();
  int r = 666;
  try {
    r = Read_Weights(iFileName);
  } catch (const std::bad_alloc&) {
  }
  if (r != 0) FreeWeights();
  return Public(r);
}

KVXResult KVXPolyFileSkinning::ReadAnimation(const KVXUnicodeString& iFileName) {
  EmptyAnimation();
  int r = 666;
  try {
    r = Read_Animation(iFileName);
  } catch (const std::bad_alloc&) {
  }
  if (r != 0) {
    EmptyAnimation();
    // Read_Animation sets the frame count only on success, so a value from an earlier load has to
    // be cleared here.
    _nbFrames = 0;
  }
  return Public(r);
}

KVXResult KVXPolyFileSkinning::WriteSkeleton(const KVXUnicodeString& iFileName) const {
  return Public(Write_Skeleton(iFileName));
}
KVXResult KVXPolyFileSkinning::WriteWeights(const KVXUnicodeString& iFileName) const {
  return Public(Write_Weights(iFileName));
}
KVXResult KVXPolyFileSkinning::WriteAnimation(const KVXUnicodeString& iFileName) const {
  return Public(Write_Animation(iFileName));
}
