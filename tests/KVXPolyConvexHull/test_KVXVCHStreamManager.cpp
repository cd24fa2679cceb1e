/*
 * Checks that named streams written through the manager read back unchanged, in files (mode 0) and
 * in memory (mode 1), then checks two output polygon classes, one writing to a stream and one
 * filling a mesh. The parameterized fixture runs the same steps in both modes, with Name giving
 * either a path in a scratch folder or a plain key. The manager hands out raw stream pointers that
 * go back to it through Close, and names are released with Delete or Unlink. The polygon tests add
 * vertices first, because triangles refer to the indices AddVertex returned.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "KVXMathPoint.h"
#include "KVXPolyMeshImpl.h"
#include "KVXTestRefPtr.h"
#include "KVXVCHOutputPolygon.h"
#include "KVXTestScratchDir.h"
#include "KVXVCHStreamManager.h"

namespace {

// Copies from the current position to the end. For an empty stream the insertion sets the fail bit
// of the local stream, and the result is still an empty string.
std::string ReadAll(std::istream& ioIn) {
  std::ostringstream all;
  all << ioIn.rdbuf();
  return all.str();
}

// The length is given because the payload contains zero bytes, at which a plain C string would
// stop. It also has bytes above 0x7F, so text conversion or sign trouble would show.
const std::string kPayload("\x01\x00\xFFrecord\x00\x7F", 11);

class KVXVCHStreamManagerModes : public ::testing::TestWithParam<int> {
 protected:
  // The scratch folder is made in both modes, but memory names do not point into it.
  std::string Name(const char* iSuffix) const {
    return GetParam() ? std::string("InMemory") + iSuffix : _dir.File(iSuffix);
  }
  kvxtest::ScratchDir _dir{"kvxvch"};
};

TEST_P(KVXVCHStreamManagerModes, WrittenBytesReadBackAndLength) {
  ASSERT_TRUE(_dir.Ok());
  KVXVCHStreamManager manager(GetParam());
  const std::string name = Name("_IF");
  std::ostream* out = manager.OpenForWrite(name.c_str());
  ASSERT_NE(out, nullptr);
  out->write(kPayload.data(), static_cast<std::streamsize>(kPayload.size()));
  manager.Close(out);

  std::istream* in = manager.OpenForRead(name.c_str());
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadAll(*in), kPayload);
  manager.Close(in);

  // Read again from the start after a full read, then ask the length.
  in = manager.OpenForRead(name.c_str());
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadAll(*in), kPayload);
  manager.Close(in);
  in = manager.OpenForReadAtEnd(name.c_str());
  ASSERT_NE(in, nullptr);
  // The stream is opened at its end, so the position is the length, 11 here.
  EXPECT_EQ(static_cast<std::size_t>(in->tellg()), kPayload.size());
  manager.Close(in);
  EXPECT_EQ(manager.Delete(name.c_str()), 0);
}

TEST_P(KVXVCHStreamManagerModes, UnknownNameAndDeletingTwice) {
  ASSERT_TRUE(_dir.Ok());
  KVXVCHStreamManager manager(GetParam());
  EXPECT_EQ(manager.OpenForRead(Name("_never").c_str()), nullptr);
  EXPECT_EQ(manager.OpenForReadAtEnd(Name("_never").c_str()), nullptr);

  const std::string name = Name("_OUTPUT");
  // Opening and closing without writing is enough to make the name exist, so the Delete that
  // follows has something to remove.
  manager.Close(manager.OpenForWrite(name.c_str()));
  EXPECT_EQ(manager.Delete(name.c_str()), 0);
  EXPECT_EQ(manager.OpenForRead(name.c_str()), nullptr);
  // The modes differ on a name that is already gone: memory reports success, whereas the file
  // version passes on an error.
  if (GetParam())
    EXPECT_EQ(manager.Unlink(name.c_str()), 0);
  else
    EXPECT_NE(manager.Unlink(name.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, KVXVCHStreamManagerModes, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& iInfo) { return iInfo.param ? "Memory" : "File"; });

// Opening a name for writing twice in memory adds a second stream and does not replace the first.
// Neither is closed before the read, so written bytes are visible at once. Lookup and Delete both
// take the oldest match, which is why "two" appears after one deletion.
TEST(KVXVCHStreamManager, MemoryLookupFindsFirstOfTwoSameNames) {
  KVXVCHStreamManager manager(1);
  std::ostream* first = manager.OpenForWrite("InMemory_IF");
  std::ostream* second = manager.OpenForWrite("InMemory_IF");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  *first << "one";
  *second << "two";
  std::istream* in = manager.OpenForRead("InMemory_IF");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadAll(*in), "one");
  EXPECT_EQ(manager.OpenForRead("inmemory_IF"), nullptr);  // names are case-sensitive
  EXPECT_EQ(manager.Delete("InMemory_IF"), 0);
  in = manager.OpenForRead("InMemory_IF");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadAll(*in), "two");
}

TEST(KVXVCHStreamManager, FilesAreOwnerOnlyAndTruncated) {
  kvxtest::ScratchDir dir("kvxvch");
  ASSERT_TRUE(dir.Ok());
  KVXVCHStreamManager manager(0);
  const std::string name = dir.File("hull_IF");
  std::ostream* out = manager.OpenForWrite(name.c_str());
  ASSERT_NE(out, nullptr);
  *out << "a long first content";
  manager.Close(out);
  ::chmod(name.c_str(), 0644);
  // The file exists with mode 0644 at this point. A creation mode applies only to new files, so
  // reopening has to restore 0600 explicitly or by recreating the file.
  out = manager.OpenForWrite(name.c_str());
  ASSERT_NE(out, nullptr);
  *out << "short";
  manager.Close(out);

  struct stat info {};
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::istream* in = manager.OpenForRead(name.c_str());
  ASSERT_NE(in, nullptr);
  // Without truncation the tail of the longer text would survive and this would read "shortg first
  // content".
  EXPECT_EQ(ReadAll(*in), "short");
  manager.Close(in);
}

TEST(KVXVCHStreamManager, FolderThatDoesNotExistGivesNullAndWritesNothing) {
  kvxtest::ScratchDir dir("kvxvch");
  ASSERT_TRUE(dir.Ok());
  KVXVCHStreamManager manager(0);
  const std::string name = dir.File("missing/hull_IF");
  EXPECT_EQ(manager.OpenForWrite(name.c_str()), nullptr);
  // The manager does not create parent folders on the way to a failed open.
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
  EXPECT_EQ(manager.OpenForWrite(nullptr), nullptr);
  EXPECT_EQ(manager.OpenForRead(nullptr), nullptr);
  // A bare nullptr would be ambiguous between the two Close overloads, hence the casts.
  manager.Close(static_cast<std::ostream*>(nullptr));
  manager.Close(static_cast<std::istream*>(nullptr));
}

// Reads four bytes, lowest first, independently of the host. Going through unsigned char keeps
// bytes such as 0xFE from being sign-extended and spoiling the OR: FE FF FF FF gives -2. There is
// no bounds check, so callers assert the size first.
std::int32_t Int32At(const std::string& iBytes, std::size_t iAt) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(iBytes[iAt + k])); };
  return static_cast<std::int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
}

// memcpy reinterprets the bits without breaking the aliasing rules.
float FloatAt(const std::string& iBytes, std::size_t iAt) {
  const std::int32_t bits = Int32At(iBytes, iAt);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// Vertices and triangles are both 16-byte records: a 4-byte tag, then three floats or three vertex
// indices. The tag tells them apart by sign. A vertex carries its component id plus 2, so ids 0
// and 5 give 2 and 7, and the triangle of component 0 carries -2.
TEST(KVXVCHStreamOutputPolygon, RecordsNumbersAndTags) {
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  KVXVCHStreamOutputPolygon output(&stream);
  const float p[3] = {1.5f, -2.0f, 3.25f};
  int v[3];
  for (int k = 0; k < 3; ++k) v[k] = output.AddVertex(p, 0);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 1);  // the same point twice gives two records
  EXPECT_EQ(v[2], 2);
  output.AddTriangle(v, 0);
  // The triangle written just before does not use up an index, because numbering counts vertices
  // only.
  EXPECT_EQ(output.AddVertex(p, 5), 3);

  // Skipped: negative component id, a negative vertex index.
  EXPECT_EQ(output.AddVertex(p, -1), -1);
  const int bad[3] = {0, -1, 2};
  output.AddTriangle(bad, 0);
  output.AddTriangle(v, -1);
  EXPECT_EQ(output.GetNbVertices(), 4);

  const std::string bytes = stream.str();
  // Four vertices and one triangle make 80 bytes, which also proves that the three skipped calls
  // wrote nothing.
  ASSERT_EQ(bytes.size(), 5u * 16u);
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Int32At(bytes, 16 * r), 2);
    EXPECT_EQ(FloatAt(bytes, 16 * r + 4), 1.5f);
    EXPECT_EQ(FloatAt(bytes, 16 * r + 8), -2.0f);
    EXPECT_EQ(FloatAt(bytes, 16 * r + 12), 3.25f);
  }
  EXPECT_EQ(Int32At(bytes, 48), -2);
  EXPECT_EQ(Int32At(bytes, 52), 0);
  EXPECT_EQ(Int32At(bytes, 56), 1);
  EXPECT_EQ(Int32At(bytes, 60), 2);
  EXPECT_EQ(Int32At(bytes, 64), 7);
  // Little-endian byte order of the tag of the first record.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
}

TEST(KVXVCHMeshOutputPolygon, AddsToMeshAndHoldsReference) {
  kvxtest::RefPtr<KVXPolyMeshImpl> mesh(KVXPolyMeshImpl::New());
  ASSERT_TRUE(mesh);
  const unsigned long before = mesh->GetRefCount();
  {
    KVXVCHMeshOutputPolygon output(mesh.get());
    // The polygon takes its own reference and gives it back when the block ends, so the mesh stays
    // alive while it is being filled.
    EXPECT_EQ(mesh->GetRefCount(), before + 1);
    const float pts[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    int v[3];
    for (int k = 0; k < 3; ++k) v[k] = output.AddVertex(pts[k], 7);
    output.AddTriangle(v, 7);
    EXPECT_EQ(mesh->GetNbVertices(), 3);
    EXPECT_EQ(mesh->GetNbTriangles(), 1);
    KVXMathPoint position;
    // The index returned by AddVertex is the mesh's own, so it can be passed straight back to the
    // mesh.
    ASSERT_EQ(mesh->GetVertexPosition(v[1], position), KVX_S_OK);
    EXPECT_EQ(position.GetX(), 1.0);
  }
  EXPECT_EQ(mesh->GetRefCount(), before);
  // A null mesh is accepted, and adding a vertex then reports failure with a negative index.
  KVXVCHMeshOutputPolygon none(nullptr);
  const float p[3] = {0, 0, 0};
  EXPECT_LT(none.AddVertex(p, 0), 0);
}

}  // namespace
