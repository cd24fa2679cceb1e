#pragma once
// Test helpers around the platform's diagnostics: capture of the diagnostic
// stream, fatal errors turned into exceptions or counted, and a progress bar
// that records what it is told.
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "KVXFatalError.h"
#include "KVXGMQProgressBar.h"

namespace kvxtest {

// Points KVXGMQOutput::GetOut() at a string for the life of the object and
// restores the previous target (and its precision) afterwards. Captures nest.
class CaptureOutput {
 public:
  CaptureOutput();
  ~CaptureOutput();
  CaptureOutput(const CaptureOutput&) = delete;
  CaptureOutput& operator=(const CaptureOutput&) = delete;

  // Everything written since the capture began (or since the last Clear).
  std::string Text() const;
  void Clear();

 private:
  std::ostringstream _text;
  std::ostream* _previous;
};

// What a failed KVX_ASSERT (or any KVXFatalError call) throws while a
// ThrowOnFatalError is alive. what() is the fatal error's text, e.g.
// "AssertionFailed:iPos > 0 && iPos <= Size()".
class FatalErrorException : public std::runtime_error {
 public:
  FatalErrorException(const std::string& iText, const std::string& iFile, int iLine)
      : std::runtime_error(iText), _file(iFile), _line(iLine) {}
  const std::string& File() const { return _file; }
  int Line() const { return _line; }

 private:
  std::string _file;
  int _line;
};

// Installs a fatal-error handler that throws FatalErrorException; the previous
// handler comes back in the destructor. Only for code that lets exceptions
// through (the platform collections do; an operator's guarded Run does not).
class ThrowOnFatalError {
 public:
  ThrowOnFatalError();
  ~ThrowOnFatalError();
  ThrowOnFatalError(const ThrowOnFatalError&) = delete;
  ThrowOnFatalError& operator=(const ThrowOnFatalError&) = delete;

 private:
  KVXFatalErrorHandler _previous;
};

// Installs a fatal-error handler that records each text and returns, so the
// failing call goes on as it would in a host. The assertion lines written to
// the diagnostic stream are captured too, to keep test logs quiet. Restores
// the previous handler and stream in the destructor.
class CountFatalErrors {
 public:
  CountFatalErrors();
  ~CountFatalErrors();
  CountFatalErrors(const CountFatalErrors&) = delete;
  CountFatalErrors& operator=(const CountFatalErrors&) = delete;

  int Count() const { return static_cast<int>(_texts.size()); }
  // The texts in the order they came ("AssertionFailed:...").
  const std::vector<std::string>& Texts() const { return _texts; }
  // The last text, "" when none came.
  std::string Last() const { return _texts.empty() ? std::string() : _texts.back(); }
  // What the fatal errors wrote to the diagnostic stream.
  std::string Output() const { return _capture.Text(); }

 private:
  CaptureOutput _capture;
  std::vector<std::string> _texts;
  KVXFatalErrorHandler _previous;
};

// A host progress bar that records every percentage it is shown. With
// iAnswerFalseAfter = N >= 0, the first N calls answer true and every later
// call answers false (0 refuses the first call); a negative value always
// answers true. Reference-counted like every bar: make it with New, Release it.
class CountingProgressBar : public KVXGMQProgressBar {
 public:
  // ioDestroyed, when given, is set to true when the bar is deleted.
  static CountingProgressBar* New(int iAnswerFalseAfter = -1, bool* ioDestroyed = nullptr);

  bool SetPercent(double iPercent) override;

  int Calls() const { return static_cast<int>(_percents.size()); }
  const std::vector<double>& Percents() const { return _percents; }
  // The last percentage shown, -1 before the first call.
  double Last() const { return _percents.empty() ? -1.0 : _percents.back(); }
  // True when the percentages never decrease and stay within [0, 100].
  bool IsMonotonic() const;
  void SetAnswerFalseAfter(int iCalls) { _answerFalseAfter = iCalls; }

 protected:
  ~CountingProgressBar() override;

 private:
  CountingProgressBar(int iAnswerFalseAfter, bool* ioDestroyed)
      : _answerFalseAfter(iAnswerFalseAfter), _destroyed(ioDestroyed) {}
  std::vector<double> _percents;
  int _answerFalseAfter;
  bool* _destroyed;
};

}  // namespace kvxtest
