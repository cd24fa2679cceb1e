/*
 * Checks the skinning file holder by filling it, writing its skeleton, weights and animation to
 * text files, reading them back and comparing both the file text and the values held. Hand-written
 * files in tables of cases fix what the three readers accept, which message they print and what
 * the holder contains after a refusal. Most tests start from one sample of three joints, four
 * vertices and two frames, so expected texts and numbers depend on it. Console output is captured
 * around the calls, because the messages are part of the checked behaviour. The last test damages
 * valid files to exercise the readers on unexpected input.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "KVXPolyFileSkinning.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestScratchDir.h"

namespace {

using kvxtest::CaptureOutput;

// The files of this program's tests lie in its own scratch folder (in the
// shared temporary folder if it could not be made).
std::string TempPath(const std::string& iName) {
  // The static local is built on the first call and shared by later ones, so the tests of this
  // program use one folder until it exits. In the shared temporary folder the prefix keeps names
  // such as "case.w" apart from other programs' files.
  static const kvxtest::ScratchDir dir("kvx_skinning");
  return dir.Ok() ? dir.File(iName) : ::testing::TempDir() + "kvx_skinning_" + iName;
}

void WriteText(const std::string& iPath, const std::string& iText) {
  // Binary mode keeps line ends as given, so the "\r\n" cases reach the reader unchanged on any
  // platform. Opening also truncates, which lets the loops below reuse one file name for each
  // case.
  std::ofstream f(iPath, std::ios::binary);
  f << iText;
}

std::string ReadText(const std::string& iPath) {
  // Read in binary too, so that the comparisons with literal texts see the exact bytes written.
  std::ifstream f(iPath, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A holder with three joints in a chain, weights on four vertices and a
// two-frame animation of the three joints.
KVXPolyFileSkinning Sample() {
  KVXPolyFileSkinning h;
  KVXListValKVXMathPoint positions;
  positions.Append(KVXMathPoint(0, 0, 0));
  positions.Append(KVXMathPoint(1, 0, 0));
  positions.Append(KVXMathPoint(2, 0.5, 0));
  // Parents are zero-based joint numbers with -1 for a root, so joint 2 at (2, 0.5, 0) hangs from
  // joint 1, which hangs from joint 0.
  EXPECT_EQ(h.PutSkeleton(positions, KVXRawCollint{-1, 0, 1}), 0);
  // Four vertices are announced but only 0 and 2 get weights. Vertices 1 and 3 therefore stay at
  // count 0, which the writer and the reader must carry as well.
  EXPECT_EQ(h.PutWeightsInfo(4, 3), 0);
  // Joint 2 is the largest id used. The reader derives its bone count from that, 2 + 1 = 3, so the
  // count given to PutWeightsInfo survives the round trip only as long as some vertex uses joint
  // 2.
  const short b0[2] = {0, 2};
  const float w0[2] = {0.25f, 0.75f};
  const short b2[1] = {1};
  const float w2[1] = {1.0f};
  EXPECT_EQ(h.PutWeights(0, 2, b0, w0), 0);
  EXPECT_EQ(h.PutWeights(2, 1, b2, w2), 0);
  EXPECT_EQ(h.PutAnimationInfo(2, 3), 0);
  for (int f = 0; f < 2; ++f)
    for (int j = 0; j < 3; ++j) {
      // Each record gets its own translation and angle, so swapped frame and joint indices show
      // up: frame 0, joint 1 has translation (1, 0, 1) and angle 11, while frame 1, joint 0 has
      // (0, 1, 1) and angle 20. AnimationRoundTripAndJointTransformations rebuilds the same
      // formula, so both must change together.
      const KVXMathTransformation t = KVXMathTransformation(KVXMathVector(j, f, 1)) *
                                      KVXMathTransformation(KVXMathLine(KVXMathPoint(), KVXMathVector(0, 1, 1)),
                                                            10.0 * (f + 1) + j);
      EXPECT_EQ(h.PutTrsfJointAnimation(f, j, t), 0);
    }
  return h;
}

TEST(KVXPolyFileSkinning, OneJointSkeletonLine) {
  KVXPolyFileSkinning h;
  KVXListValKVXMathPoint positions;
  positions.Append(KVXMathPoint(1, 2, 3));
  // A single root is the smallest skeleton, which lets the whole file be compared with one literal
  // line.
  ASSERT_EQ(h.PutSkeleton(positions, KVXRawCollint{-1}), 0);
  const std::string path = TempPath("one.skl");
  // The capture has to exist before the call whose message it checks.
  CaptureOutput out;
  ASSERT_EQ(h.WriteSkeleton(path.c_str()), 0);
  EXPECT_EQ(out.Text(), "ouverture fichier : " + path + " reussie !\n");
  // The line is the joint number, its position with six decimals and its parent, with a blank
  // before the line end. Spacing is compared as well, so any change of format fails here.
  EXPECT_EQ(ReadText(path), "0  1.000000  2.000000  3.000000  -1 \n");
  std::remove(path.c_str());
}

TEST(KVXPolyFileSkinning, SkeletonRoundTripAppends) {
  const KVXPolyFileSkinning h = Sample();
  const std::string path = TempPath("chain.skl");
  CaptureOutput out;
  ASSERT_EQ(h.WriteSkeleton(path.c_str()), 0);
  KVXPolyFileSkinning back;
  // The holder starts empty, so this first read yields exactly the three joints of the file.
  ASSERT_EQ(back.ReadSkeleton(path.c_str()), 0);
  KVXListValKVXMathPoint p;
  KVXRawCollint parents;
  ASSERT_EQ(back.GetSkeleton(p, parents), 0);
  ASSERT_EQ(p.Size(), 3);
  // The point list counts from 1, so p[3] is joint 2 of the zero-based parents.
  EXPECT_EQ(p[3], KVXMathPoint(2, 0.5, 0));
  EXPECT_EQ(parents, (KVXRawCollint{-1, 0, 1}));
  // The reader appends to the joints held (and says the numbers do not follow on).
  out.Clear();
  ASSERT_EQ(back.ReadSkeleton(path.c_str()), 0);
  back.GetSkeleton(p, parents);
  // Three joints held plus three read make 6. The file numbers its joints from 0 again although
  // three are already there, which is what triggers the message searched for below.
  EXPECT_EQ(p.Size(), 6);
  EXPECT_NE(out.Text().find("Numeros non consecutif \n"), std::string::npos);
  std::remove(path.c_str());
}

TEST(KVXPolyFileSkinning, SkeletonReaderChecksParentsAndValues) {
  // Each case gives the file text, whether the read succeeds, the number of joints held afterwards
  // and the exact output, where an empty message means that nothing may be printed.
  struct Case {
    const char* name;
    const char* text;
    bool ok;
    int joints;
    const char* message;
  };
  // A parent not yet read causes the message in two cases with different ends. In the first, joint
  // 0 names joint 1, which follows, so the read succeeds; in the other, joint 1 names joint 5,
  // which never comes, so it fails. A negative joint number ends the reading without an error and
  // leaves the lines after it unread.
  const Case cases[] = {
      {"forward parent is kept", "0 0 0 0 1\n1 1 0 0 -1\n", true, 2, " Previous non charge...\n"},
      {"CRLF lines", "0 0 0 0 -1\r\n1 1 0 0 0\r\n", true, 2, ""},
      {"empty file", "", true, 0, ""},
      {"reading stops at a negative index", "0 0 0 0 -1\n-1 1 1 1 0\n1 1 0 0 0\n", true, 1, ""},
      {"parent naming no joint", "0 0 0 0 -1\n1 1 0 0 5\n", false, 0, " Previous non charge...\n"},
      {"NaN position", "0 nan 0 0 -1\n", false, 0, ""},
      {"infinite position", "0 0 inf 0 -1\n", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("case.skl");
    WriteText(path, c.text);
    KVXPolyFileSkinning h;
    CaptureOutput out;
    // Only success or failure is compared, not the particular error code.
    EXPECT_EQ(h.ReadSkeleton(path.c_str()) == 0, c.ok);
    EXPECT_EQ(out.Text(), c.message);
    KVXListValKVXMathPoint p;
    KVXRawCollint parents;
    h.GetSkeleton(p, parents);
    // A failed read leaves no joints, not even those from good lines: "parent naming no joint" has
    // two well-formed lines and still expects 0.
    EXPECT_EQ(p.Size(), c.joints);
    EXPECT_EQ(h.HasSkeleton(), c.joints > 0);
    std::remove(path.c_str());
  }
}

TEST(KVXPolyFileSkinning, WeightsRoundTrip) {
  const KVXPolyFileSkinning h = Sample();
  const std::string path = TempPath("w.txt");
  ASSERT_EQ(h.WriteWeights(path.c_str()), 0);
  // After the vertex count and the mode, each vertex writes its count, then a line of ids and a
  // line of weights. Vertices 1 and 3 have no weights and write just "0", without the two lines.
  EXPECT_EQ(ReadText(path), "4   \nCOMPRESSED \n2 \n0 2\n0.250000 0.750000 \n0 \n1 \n1\n1.000000 \n0 \n");
  KVXPolyFileSkinning back;
  ASSERT_EQ(back.ReadWeights(path.c_str()), 0);
  int vertices = 0, bones = 0;
  back.GetWeightsInfo(vertices, bones);
  EXPECT_EQ(vertices, 4);
  EXPECT_EQ(bones, 3);  // one more than the largest id
  for (int v = 0; v < 4; ++v) {
    SCOPED_TRACE(v);
    short c1, c2;
    const short *b1, *b2;
    const float *w1, *w2;
    ASSERT_EQ(h.GetWeights(v, c1, b1, w1), 0);
    ASSERT_EQ(back.GetWeights(v, c2, b2, w2), 0);
    // The counts must agree before the loop, since c1 bounds the access to both pairs of arrays.
    ASSERT_EQ(c1, c2);
    for (int k = 0; k < c1; ++k) {
      EXPECT_EQ(b1[k], b2[k]);
      EXPECT_FLOAT_EQ(w1[k], w2[k]);
    }
  }
  std::remove(path.c_str());
}

TEST(KVXPolyFileSkinning, WeightsReaderCases) {
  // These two words straddle the length limit for a word. With 63 characters it is read and
  // reported as an unknown mode, while with 64 the read fails without a message.
  const std::string longWord(64, 'W');
  const std::string word63(63, 'W');
  struct Case {
    std::string name, text;
    bool ok;
    int vertices, bones;
    std::string message;
  };
  // A FULL row has one number more than the bone count, and the last is ignored. In the first case
  // 0.5 becomes id 1, 0.001 is dropped, 0.0011 becomes id 3 and 9 is skipped; ids run from 1, so 3
  // columns give 4 bones. A file ending between vertices is accepted and the remaining vertices
  // have no weights, but one ending inside a row or record is refused. Counts and ids are held as
  // short, hence the limit of 32767.
  const std::vector<Case> cases = {
      {"FULL keeps weights above 0.001 and ignores the last number",
       "2\nFULL\n3\n0.5 0.001 0.0011 9\n0 0 0 0\n", true, 2, 4, ""},
      {"FULL file ending early", "3 FULL 1\n0.5 0\n", true, 3, 2, ""},
      {"COMPRESSED file ending early", "3\r\nCOMPRESSED\r\n1\r\n4\r\n0.5\r\n", true, 3, 5, ""},
      {"no ids at all", "2 COMPRESSED 0 0", true, 2, 1, ""},
      {"unknown mode", "2\nPACKED\n", false, 0, 1, " Read Weights mode : PACKEDNot Implemented!\n"},
      {"63-character word is a word", "2 " + word63 + "\n", false, 0, 1,
       " Read Weights mode : " + word63 + "Not Implemented!\n"},
      {"64-character word", "2 " + longWord + "\n", false, 0, 0, ""},
      {"vertex count 0", "0 COMPRESSED", false, 0, 0, ""},
      {"negative vertex count", "-4 COMPRESSED", false, 0, 0, ""},
      {"vertex count beyond the file", "1000000000 COMPRESSED 0", false, 0, 0, ""},
      {"count above 32767", "1 COMPRESSED 40000 1 1", false, 0, 0, ""},
      {"negative count", "1 COMPRESSED -1", false, 0, 0, ""},
      {"id above 32767", "1 COMPRESSED 1 40000 1.0", false, 0, 0, ""},
      {"negative id", "1 COMPRESSED 1 -1 1.0", false, 0, 0, ""},
      {"NaN weight", "1 COMPRESSED 1 0 nan", false, 0, 0, ""},
      {"record cut short", "1 COMPRESSED 2 0 1 0.5", false, 0, 0, ""},
      {"garbage count", "1 COMPRESSED x", false, 0, 0, ""},
      {"FULL bone count above 32767", "1 FULL 40000 0", false, 0, 0, ""},
      {"FULL row cut short", "1 FULL 3 0.5 0.5", false, 0, 0, ""},
      {"empty file", "", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("case.w");
    WriteText(path, c.text);
    KVXPolyFileSkinning h;
    CaptureOutput out;
    EXPECT_EQ(h.ReadWeights(path.c_str()) == 0, c.ok);
    EXPECT_EQ(out.Text(), c.message);
    // Starting from -1, which no case expects, shows that GetWeightsInfo sets the vertex count
    // after a failed read too.
    int vertices = -1, bones = -1;
    h.GetWeightsInfo(vertices, bones);
    EXPECT_EQ(vertices, c.vertices);
    // After a failure the bone count is compared only if the case names one. The two unknown modes
    // expect 1 there; for the other failures it is left open.
    if (c.ok || c.bones) {
      EXPECT_EQ(bones, c.bones);
    }
    std::remove(path.c_str());
  }
  // The FULL case in detail.
  const std::string path = TempPath("full.w");
  WriteText(path, "2\nFULL\n3\n0.5 0.001 0.0011 9\n0 0 0 0\n");
  KVXPolyFileSkinning h;
  ASSERT_EQ(h.ReadWeights(path.c_str()), 0);
  short count;
  const short* ids;
  const float* weights;
  ASSERT_EQ(h.GetWeights(0, count, ids, weights), 0);
  // Asserted rather than expected, because the lines below index two entries.
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 3);
  EXPECT_FLOAT_EQ(weights[1], 0.0011f);
  ASSERT_EQ(h.GetWeights(1, count, ids, weights), 0);
  EXPECT_EQ(count, 0);
  // A vertex without weights gives a null array along with count 0, so callers must go by the
  // count before using the pointers.
  EXPECT_EQ(ids, nullptr);
  std::remove(path.c_str());
}

TEST(KVXPolyFileSkinning, AnimationRoundTripAndJointTransformations) {
  const KVXPolyFileSkinning h = Sample();
  const std::string path = TempPath("a.txt");
  ASSERT_EQ(h.WriteAnimation(path.c_str()), 0);
  const std::string text = ReadText(path);
  // Searching backwards from position 0 can match only at the start, so this compares the three
  // header lines and leaves the numbers after them open.
  EXPECT_EQ(text.rfind("Animation PRS\nNbFrame 2 \nNbJoin 3 \n", 0), 0u);
  KVXPolyFileSkinning back;
  ASSERT_EQ(back.ReadAnimation(path.c_str()), 0);
  int frames = 0, joints = 0;
  back.GetAnimationInfo(frames, joints);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(joints, 3);
  for (int f = 0; f < 2; ++f)
    for (int j = 0; j < 3; ++j) {
      KVXMathTransformation a, b;
      ASSERT_EQ(h.GetTrsfJointAnimation(f, j, a), 0);
      ASSERT_EQ(back.GetTrsfJointAnimation(f, j, b), 0);
      // The point lies off the rotation axis (0, 1, 1), so a wrong angle moves it as surely as a
      // wrong translation.
      const KVXMathPoint p(0.3, -0.2, 0.7);
      // The tolerance is wider than the 1e-6 used below, because these values have also passed
      // through decimal text.
      EXPECT_NEAR((a * p).DistanceTo(b * p), 0.0, 1e-5);
      // The record holds the transformation (to float precision).
      const KVXMathTransformation t = KVXMathTransformation(KVXMathVector(j, f, 1)) *
                                      KVXMathTransformation(KVXMathLine(KVXMathPoint(), KVXMathVector(0, 1, 1)),
                                                            10.0 * (f + 1) + j);
      EXPECT_NEAR((a * p).DistanceTo(t * p), 0.0, 1e-6);
    }
  KVXMathTransformation t;
  // Valid frames are 0 and 1 and valid joints 0 to 2, so these calls try the first index past each
  // end and one below zero.
  EXPECT_LT(back.GetTrsfJointAnimation(2, 0, t), 0);
  EXPECT_LT(back.GetTrsfJointAnimation(0, 3, t), 0);
  EXPECT_LT(back.GetTrsfJointAnimation(-1, 0, t), 0);
  std::remove(path.c_str());
}

TEST(KVXPolyFileSkinning, AnimationReaderCases) {
  // One frame of one joint needs 1 x 1 x 7 = 7 values, the number the messages below speak of.
  const std::string head = "Animation PRS\nNbFrame 1 \nNbJoin 1 \n";
  struct Case {
    std::string name, text;
    bool ok;
    std::string message;
  };
  // Surplus values bring a message but still succeed, whereas missing ones fail. The expected
  // number is computed in more than 32 bits: 65536 x 65536 x 7 = 30064771072, which must be
  // printed in full and refused against the 3 values present.
  const std::vector<Case> cases = {
      {"exact", head + "1 2 3 0 0 0 1\n", true, ""},
      {"values to spare", head + "1 2 3 0 0 0 1 5\n", true,
       " Warning Animation Data no Consistent  ERROR Animation Data LEAK 8 values reads 7 waited!\n"},
      {"values missing", head + "1 2 3 0 0 0\n", false, " ERROR Animation Data LEAK 6 values reads 7 waited!\n"},
      {"frames x joints beyond an int", "Animation PRS NbFrame 65536 NbJoin 65536 1 2 3", false,
       " ERROR Animation Data LEAK 3 values reads 30064771072 waited!\n"},
      {"other kind", "Animation XYZ\n", false, " Animation XYZNot implemented!\n"},
      {"not an animation", "Skeleton PRS\n", false, ""},
      {"64-character word", "Animation " + std::string(64, 'P') + "\n", false, ""},
      {"negative frames", "Animation PRS NbFrame -1 NbJoin 1", false, ""},
      {"missing NbJoin", "Animation PRS NbFrame 1 Joints 1", false, ""},
      {"NaN value", head + "1 2 nan 0 0 0 1\n", false, ""},
      {"garbage value", head + "1 2 x 0 0 0 1\n", false, ""},
      {"empty file", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("case.a");
    WriteText(path, c.text);
    // The holder already has two frames, so the checks below can tell a replaced animation (1
    // frame) and a cleared one (0 frames) from an old one left in place (2 frames).
    KVXPolyFileSkinning h = Sample();
    CaptureOutput out;
    EXPECT_EQ(h.ReadAnimation(path.c_str()) == 0, c.ok);
    EXPECT_EQ(out.Text(), c.message);
    int frames = -1, joints = -1;
    h.GetAnimationInfo(frames, joints);
    EXPECT_EQ(frames, c.ok ? 1 : 0);
    KVXMathTransformation t;
    EXPECT_EQ(h.GetTrsfJointAnimation(0, 0, t) == 0, c.ok);
    std::remove(path.c_str());
  }
}

TEST(KVXPolyFileSkinning, BoneTransformationMovesBothJoints) {
  // Parent at the origin, child at (1, 0, 0); in the pose the parent stays and
  // the child moves to (0, 1, 0).
  KVXPolyFileSkinning h;
  KVXListValKVXMathPoint positions;
  positions.Append(KVXMathPoint(0, 0, 0));
  positions.Append(KVXMathPoint(1, 0, 0));
  h.PutSkeleton(positions, KVXRawCollint{-1, 0});
  // Joint 0 is given no record of its own, so the pose of the parent is whatever PutAnimationInfo
  // sets up. The check that the origin stays put depends on it.
  h.PutAnimationInfo(1, 2);
  // The translation is the joint's position in the pose, not an offset from rest: (0, 1, 0) places
  // the child there, although it rests at (1, 0, 0).
  h.PutTrsfJointAnimation(0, 1, KVXMathTransformation(KVXMathVector(0, 1, 0)));
  KVXMathTransformation bone;
  // Bone 0 is the one ending at joint 1; in general bone b ends at joint b + 1 and starts at that
  // joint's parent.
  ASSERT_EQ(h.GetTrsfBoneAnimation(0, 0, bone), 0);
  EXPECT_NEAR((bone * KVXMathPoint(1, 0, 0)).DistanceTo(KVXMathPoint(0, 1, 0)), 0.0, 1e-12);
  EXPECT_NEAR((bone * KVXMathPoint(0, 0, 0)).DistanceTo(KVXMathPoint(0, 0, 0)), 0.0, 1e-12);

  // Joints translated to their rest positions: the bone does not move.
  h.PutTrsfJointAnimation(0, 1, KVXMathTransformation(KVXMathVector(1, 0, 0)));
  ASSERT_EQ(h.GetTrsfBoneAnimation(0, 0, bone), 0);
  EXPECT_NEAR((bone * KVXMathPoint(0.5, 0.5, 0.5)).DistanceTo(KVXMathPoint(0.5, 0.5, 0.5)), 0.0, 1e-12);
  // A stored quaternion with a negative w is the same rotation.
  const float flipped[7] = {1, 0, 0, -0.0f, -0.0f, -0.0f, -1.0f};
  h.PutJointAnimation(0, 1, flipped);
  ASSERT_EQ(h.GetTrsfBoneAnimation(0, 0, bone), 0);
  EXPECT_TRUE(bone.GetMatrix().IsIdentity());
}

TEST(KVXPolyFileSkinning, BoneTransformationRefusals) {
  struct Case {
    const char* name;
    int frames, joints;
    std::vector<int> parents;
    int frame, bone;
  };
  // With bone b ending at joint b + 1, each row breaks one condition. Bone 1 needs joint 2, but an
  // animation of 2 joints ends at joint 1; bone 2 needs joint 3, which a skeleton of 3 joints
  // lacks; and in the fourth row joint 1 has parent 2, which has a rest position but no animation
  // record.
  const std::vector<Case> cases = {
      {"child joint is a root", 1, 3, {-1, -1, 0}, 0, 0},
      {"bone past the animation", 1, 2, {-1, 0, 1}, 0, 1},
      {"bone past the skeleton", 1, 4, {-1, 0, 1}, 0, 2},
      {"parent past the animation joints", 1, 2, {-1, 2, 0}, 0, 0},
      {"frame out of range", 1, 3, {-1, 0, 1}, 1, 0},
      {"negative bone", 1, 3, {-1, 0, 1}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyFileSkinning h;
    KVXListValKVXMathPoint positions;
    KVXRawCollint parents;
    for (int p : c.parents) {
      // The size of parents is read before the append below, so it is the index of the current
      // joint and spaces the joints one unit apart along x.
      positions.Append(KVXMathPoint(parents.Size(), 0, 0));
      parents.Append(p);
    }
    h.PutSkeleton(positions, parents);
    h.PutAnimationInfo(c.frames, c.joints);
    KVXMathTransformation t;
    EXPECT_EQ(h.GetTrsfBoneAnimation(c.frame, c.bone, t), KVX_E_FAIL);
  }
  // The reverse situation: an animation is present but there is no skeleton to supply parents and
  // rest positions.
  KVXPolyFileSkinning empty;
  empty.PutAnimationInfo(1, 3);
  KVXMathTransformation t;
  EXPECT_EQ(empty.GetTrsfBoneAnimation(0, 0, t), KVX_E_FAIL);
}

TEST(KVXPolyFileSkinning, WritersRefuseBadNamesAndUnwritablePaths) {
  const KVXPolyFileSkinning h = Sample();
  const std::string unwritable = "/nonexistent-dir/file.txt";
  // The explicit length keeps the zero character inside the string; built from the literal alone
  // it would end after "a".
  const std::string withZero("a\0b", 3);
  for (const std::string& name : {std::string(), unwritable, withZero}) {
    SCOPED_TRACE(name);
    CaptureOutput out;
    EXPECT_EQ(h.WriteSkeleton(KVXUnicodeString(name)), KVX_E_FAIL);
    EXPECT_EQ(h.WriteWeights(KVXUnicodeString(name)), KVX_E_FAIL);
    EXPECT_EQ(h.WriteAnimation(KVXUnicodeString(name)), KVX_E_FAIL);
    // A filled holder is used so that the HasSkeleton check below means something: a read that
    // cannot even open its file still drops the skeleton held before.
    KVXPolyFileSkinning r = Sample();
    EXPECT_EQ(r.ReadSkeleton(KVXUnicodeString(name)), KVX_E_FAIL);
    EXPECT_EQ(r.ReadWeights(KVXUnicodeString(name)), KVX_E_FAIL);
    EXPECT_EQ(r.ReadAnimation(KVXUnicodeString(name)), KVX_E_FAIL);
    EXPECT_FALSE(r.HasSkeleton());
    if (name == unwritable) {
      // The capture spans six calls, so the messages are searched for instead of comparing the
      // whole text. The readers and writers do not share one wording, hence two searches.
      EXPECT_NE(out.Text().find("pb. ouverture fichier : " + unwritable + "\n"), std::string::npos);
      EXPECT_NE(out.Text().find("Unable to open file: " + unwritable + "\n"), std::string::npos);
    }
  }
  KVXPolyFileSkinning none;
  CaptureOutput out;
  // The path can be written, so the refusal comes from the missing weights alone, as the message
  // confirms.
  EXPECT_EQ(none.WriteWeights(TempPath("none.w").c_str()), KVX_E_FAIL);
  EXPECT_EQ(out.Text(), " ERREUR Pas de Poid a ecrire!\n");
}

TEST(KVXPolyFileSkinning, PutAndGetChecks) {
  KVXPolyFileSkinning h;
  KVXListValKVXMathPoint positions;
  positions.Append(KVXMathPoint());
  // One position against two parents: the lists must have equal length, and a refused call leaves
  // no skeleton behind.
  EXPECT_EQ(h.PutSkeleton(positions, KVXRawCollint{-1, 0}), KVX_E_FAIL);
  EXPECT_FALSE(h.HasSkeleton());
  short count = 5;
  // These non-null addresses are never dereferenced. They only show that a failing GetWeights
  // resets its outputs instead of leaving them as they were.
  const short* ids = reinterpret_cast<const short*>(8);
  const float* weights = reinterpret_cast<const float*>(8);
  EXPECT_EQ(h.GetWeights(0, count, ids, weights), KVX_E_FAIL);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(h.PutWeightsInfo(-1, 2), KVX_E_FAIL);
  ASSERT_EQ(h.PutWeightsInfo(2, 2), 0);
  const short b[1] = {1};
  const float w[1] = {1.0f};
  // With two vertices the valid indices are 0 and 1, so 2 is the first one outside. The next two
  // calls use a valid vertex and fail for a count of 0 and a missing id array.
  EXPECT_EQ(h.PutWeights(2, 1, b, w), KVX_E_FAIL);
  EXPECT_EQ(h.PutWeights(0, 0, b, w), KVX_E_FAIL);
  EXPECT_EQ(h.PutWeights(0, 1, nullptr, w), KVX_E_FAIL);
  EXPECT_EQ(h.PutAnimationInfo(-1, 2), KVX_E_FAIL);
  // Each number is fine alone, but 0x10000 x 0x10000 is 2^32, more than a 32-bit int can hold.
  EXPECT_EQ(h.PutAnimationInfo(0x10000, 0x10000), KVX_E_FAIL);
  int frames = -1, joints = -1;
  h.GetAnimationInfo(frames, joints);
  EXPECT_EQ(frames, 0);
  const float record[7] = {0, 0, 0, 0, 0, 0, 1};
  // The refused calls above left no frames, so even frame 0, joint 0 does not exist for this
  // well-formed record.
  EXPECT_EQ(h.PutJointAnimation(0, 0, record), KVX_E_FAIL);
}

TEST(KVXPolyFileSkinning, CopiesOwnTheirArrays) {
  KVXPolyFileSkinning a = Sample();
  KVXPolyFileSkinning b(a);
  KVXPolyFileSkinning c;
  // Assignment is checked next to copy construction because each has to duplicate the arrays by
  // itself.
  c = a;
  short ca, cb, cc;
  const short *ia, *ib, *ic;
  const float *wa, *wb, *wc;
  a.GetWeights(0, ca, ia, wa);
  b.GetWeights(0, cb, ib, wb);
  c.GetWeights(0, cc, ic, wc);
  EXPECT_EQ(ca, cb);
  EXPECT_EQ(ca, cc);
  EXPECT_NE(ia, ib);
  EXPECT_NE(ia, ic);
  EXPECT_EQ(ib[1], 2);
  // Giving the source a new, smaller weight table would disturb the copy if the two shared
  // storage. The copy's arrays are fetched again afterwards and must still hold 0.75.
  a.PutWeightsInfo(1, 1);
  b.GetWeights(0, cb, ib, wb);
  EXPECT_FLOAT_EQ(wb[1], 0.75f);
  EXPECT_TRUE(c.HasSkeleton());
}

// Every truncation and a few thousand changed bytes of valid files: each read
// either succeeds or fails cleanly (the sanitizers watch the rest).
TEST(KVXPolyFileSkinning, MutatedFilesAreReadSafely) {
  const KVXPolyFileSkinning h = Sample();
  const std::string path = TempPath("m.txt");
  // Keeps the messages of the many failing reads out of the test output; they are not examined.
  CaptureOutput quiet;
  using Reader = KVXResult (KVXPolyFileSkinning::*)(const KVXUnicodeString&);
  using Writer = KVXResult (KVXPolyFileSkinning::*)(const KVXUnicodeString&) const;
  // Pairing each writer with its reader lets one loop treat the three formats alike, each starting
  // from a text its own writer produced.
  const std::pair<Writer, Reader> kinds[] = {
      {&KVXPolyFileSkinning::WriteSkeleton, &KVXPolyFileSkinning::ReadSkeleton},
      {&KVXPolyFileSkinning::WriteWeights, &KVXPolyFileSkinning::ReadWeights},
      {&KVXPolyFileSkinning::WriteAnimation, &KVXPolyFileSkinning::ReadAnimation},
  };
  // The fixed seed gives the same sequence in each run, so a failing change can be reproduced.
  std::mt19937 rng(2024);
  // Drawing from the characters of the formats produces damage that still looks like numbers and
  // keywords, and so gets further into the readers than arbitrary bytes tend to.
  const char alphabet[] = "0123456789 .-+e\nnaifCOMPRESSEDFULLAnimationPRSNbFrameNbJoin";
  for (const auto& kind : kinds) {
    ASSERT_EQ((h.*kind.first)(path.c_str()), 0);
    const std::string text = ReadText(path);
    ASSERT_FALSE(text.empty());
    // Both ends are included: n = 0 gives an empty file and n = size the undamaged one.
    for (std::size_t n = 0; n <= text.size(); ++n) {
      WriteText(path, text.substr(0, n));
      KVXPolyFileSkinning r;
      (r.*kind.second)(path.c_str());
    }
    for (int trial = 0; trial < 300; ++trial) {
      std::string t = text;
      // The trial number picks the amount and kind of damage. Trial 0 changes one arbitrary byte,
      // trial 1 two characters from the alphabet, trial 2 three bytes and trial 3 four characters,
      // then it repeats. The size less one leaves out the alphabet's closing zero.
      for (int k = 0; k < 1 + trial % 4; ++k)
        t[rng() % t.size()] = trial % 2 ? alphabet[rng() % (sizeof alphabet - 1)] : static_cast<char>(rng());
      WriteText(path, t);
      KVXPolyFileSkinning r;
      if ((r.*kind.second)(path.c_str()) == 0) {
        // What was read is usable.
        KVXMathTransformation tr;
        r.GetTrsfBoneAnimation(0, 0, tr);
        int v = 0, b = 0;
        r.GetWeightsInfo(v, b);
        for (int i = 0; i < v; ++i) {
          short c;
          const short* ids;
          const float* ws;
          r.GetWeights(i, c, ids, ws);
          // Code that uses ids as indices relies on each being below the bone count, so this must
          // hold for any file accepted, however damaged.
          for (int k = 0; k < c; ++k) EXPECT_LT(ids[k], b);
        }
      }
    }
  }
  std::remove(path.c_str());
}

}  // namespace
