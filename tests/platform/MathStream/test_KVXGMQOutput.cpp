/*
 * Checks the text written for each supported kind of value, and how the output's precision and
 * target stream are changed and put back. GetOut gives access to one shared output, so a
 * CaptureOutput object can redirect what is written through it and collect the text until it goes
 * out of scope. Because that state is shared, the tests restore the precision or stream they
 * change directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "KVXGMQOutput.h"
#include "KVXMathPoint.h"
#include "KVXRawCollint.h"
#include "KVXTestDiagnostics.h"

namespace {

TEST(KVXGMQOutput, EachKindOfValueIsWrittenAsText) {
  struct Case {
    const char* expected;
    std::function<void(KVXGMQOutput&)> write;
  } cases[] = {
      {"abc", [](KVXGMQOutput& o) { o << "abc"; }},
      {"(null)", [](KVXGMQOutput& o) { o << static_cast<const char*>(nullptr); }},
      {"text", [](KVXGMQOutput& o) { o << std::string("text"); }},
      {"x", [](KVXGMQOutput& o) { o << 'x'; }},
      {"-5 7", [](KVXGMQOutput& o) { o << -5 << " " << 7u; }},
      {"-9000000000 18000000000", [](KVXGMQOutput& o) { o << -9000000000L << " " << 18000000000UL; }},
      {"0.1 -2.5 1e+30", [](KVXGMQOutput& o) { o << 0.1 << " " << -2.5 << " " << 1e30; }},
      {"()", [](KVXGMQOutput& o) { o << KVXRawCollint(); }},
      {"(4)", [](KVXGMQOutput& o) { o << KVXRawCollint{4}; }},
      {"(1, -2, 3)", [](KVXGMQOutput& o) { o << KVXRawCollint{1, -2, 3}; }},
      {"(1, 2.5, -3)", [](KVXGMQOutput& o) { o << KVXMathPoint(1, 2.5, -3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    kvxtest::CaptureOutput capture;
    c.write(KVXGMQOutput::GetOut());
    EXPECT_EQ(capture.Text(), c.expected);
  }
  // The text of a pointer depends on the standard library, so the expected string comes from an
  // ostringstream instead of a literal.
  kvxtest::CaptureOutput capture;
  int local = 0;
  KVXGMQOutput::GetOut() << static_cast<const void*>(&local);
  std::ostringstream expected;
  expected << static_cast<const void*>(&local);
  EXPECT_EQ(capture.Text(), expected.str());
}

TEST(KVXGMQOutput, PrecisionIsTheStreamsAndReturnsThePreviousValue) {
  kvxtest::CaptureOutput capture;
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  const std::streamsize initial = out.precision();
  EXPECT_EQ(out.precision(3), initial);
  // Precision counts significant digits, not decimals, and applies to the coordinates of a point
  // too: at 3, 3.14159265 gives 3.14 and 1.23456 gives 1.23.
  out << 3.14159265 << " " << KVXMathPoint(1.23456, 0, 0);
  EXPECT_EQ(out.precision(17), 3);
  out << " " << 0.1;
  EXPECT_EQ(capture.Text(), "3.14 (1.23, 0, 0) 0.10000000000000001");
  out.precision(initial);
}

TEST(KVXGMQOutput, CapturesNestAndRestoreTheirTargets) {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  std::ostream* const original = &out.Stream();
  {
    kvxtest::CaptureOutput outer;
    out << "a";
    out.precision(10);
    {
      kvxtest::CaptureOutput inner;
      EXPECT_EQ(out.precision(), 10) << "a capture starts with the precision it replaces";
      out << "b" << 1.0 / 3.0;
    }
    out << "c";
    // The "b" and the number went to the inner capture only; when it ended, writing resumed in the
    // outer one.
    EXPECT_EQ(outer.Text(), "ac");
    outer.Clear();
    out << "d";
    EXPECT_EQ(outer.Text(), "d");
  }
  EXPECT_EQ(&out.Stream(), original);
  std::ostringstream mine;
  // SetStream returns the stream it replaces, which is what lets a caller put it back later.
  EXPECT_EQ(out.SetStream(&mine), original);
  out << "e";
  out.flush();
  EXPECT_EQ(out.SetStream(nullptr), &mine) << "null restores standard output";
  EXPECT_EQ(&out.Stream(), &std::cout);
  EXPECT_EQ(mine.str(), "e");
  // The null above left the output on std::cout, which need not be the stream found on entry.
  out.SetStream(original);
}

}  // namespace
