/*
 * Implements scoped replacements of the diagnostic stream and the fatal-error handler, and a
 * progress bar that records its calls. Each guard keeps what it displaced and puts it back when
 * destroyed, so nested guards must end in reverse order of creation.
 */
#include "KVXTestDiagnostics.h"

#include "KVXGMQOutput.h"

namespace kvxtest {

CaptureOutput::CaptureOutput() {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  // The captured text is read back by tests: use the precision the code under
  // test would have found on the stream it replaces.
  _text.precision(out.Stream().precision());
  _previous = out.SetStream(&_text);
}

CaptureOutput::~CaptureOutput() {
  _text.flush();
  KVXGMQOutput::GetOut().SetStream(_previous);
}

std::string CaptureOutput::Text() const { return _text.str(); }

void CaptureOutput::Clear() {
  _text.str(std::string());
  // Replacing the string leaves the stream's error flags as they were; clear resets those.
  _text.clear();
}

ThrowOnFatalError::ThrowOnFatalError() {
  _previous = KVXSetFatalErrorHandler([](const char* iText, const char* iFile, int iLine) {
    // A std::string cannot be built from a null pointer, hence the empty fallbacks.
    throw FatalErrorException(iText ? iText : "", iFile ? iFile : "", iLine);
  });
}

ThrowOnFatalError::~ThrowOnFatalError() { KVXSetFatalErrorHandler(std::move(_previous)); }

CountFatalErrors::CountFatalErrors() {
  _previous = KVXSetFatalErrorHandler(
      [this](const char* iText, const char*, int) { _texts.emplace_back(iText ? iText : ""); });
}

CountFatalErrors::~CountFatalErrors() { KVXSetFatalErrorHandler(std::move(_previous)); }

CountingProgressBar* CountingProgressBar::New(int iAnswerFalseAfter, bool* ioDestroyed) {
  return new CountingProgressBar(iAnswerFalseAfter, ioDestroyed);
}

CountingProgressBar::~CountingProgressBar() {
  if (_destroyed) *_destroyed = true;
}

bool CountingProgressBar::SetPercent(double iPercent) {
  KVXGMQProgressBar::SetPercent(iPercent);
  _percents.push_back(iPercent);
  // This call is already counted: with a limit of 2, calls 1 and 2 answer true and call 3 false.
  return _answerFalseAfter < 0 || Calls() <= _answerFalseAfter;
}

bool CountingProgressBar::IsMonotonic() const {
  double previous = 0.0;
  for (double p : _percents) {
    // The negated test also rejects NaN, and starting from 0 rejects a negative first value.
    if (!(p >= previous && p <= 100.0)) return false;
    previous = p;
  }
  return true;
}

}  // namespace kvxtest
