/*
 * Forwards text and numbers to a std::ostream that it points to but does not own, and registers
 * itself as the writer of fatal errors. The diagnostic and status streams are separate objects, so
 * redirecting one leaves the other where it was.
 */
#include "KVXGMQOutput.h"

#include <iostream>

#include "KVXFatalError.h"
#include "KVXMathPoint.h"
#include "KVXRawCollint.h"

namespace {
// Adds no line end of its own; the flush keeps the text from waiting in a buffer if the process
// stops next.
void WriteFatalErrorLine(const std::string& iLine) {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  out << iLine;
  out.flush();
}
// The fatal-error call of the system base writes through this stream from the
// moment the platform is loaded.
[[maybe_unused]] const KVXFatalErrorWriter gPreviousFatalErrorWriter = KVXSetFatalErrorWriter(&WriteFatalErrorLine);
}  // namespace

KVXGMQOutput::KVXGMQOutput() : _stream(&std::cout) {}

// Built on first call, so a fatal error raised while other globals are still being set up finds a
// ready stream.
KVXGMQOutput& KVXGMQOutput::GetOut() {
  static KVXGMQOutput out;
  return out;
}

KVXGMQOutput& KVXGMQOutput::GetStatus() {
  static KVXGMQOutput status;
  return status;
}

// The new target must outlive its use here. Passing the returned pointer back later restores the
// earlier target.
std::ostream* KVXGMQOutput::SetStream(std::ostream* iStream) {
  std::ostream* previous = _stream;
  _stream = iStream ? iStream : &std::cout;
  return previous;
}

KVXGMQOutput& KVXGMQOutput::operator<<(const char* iText) {
  *_stream << (iText ? iText : "(null)");
  return *this;
}
KVXGMQOutput& KVXGMQOutput::operator<<(const std::string& iText) { *_stream << iText; return *this; }
KVXGMQOutput& KVXGMQOutput::operator<<(char iChar) { *_stream << iChar; return *this; }
KVXGMQOutput& KVXGMQOutput::operator<<(int iValue) { *_stream << iValue; return *this; }
KVXGMQOutput& KVXGMQOutput::operator<<(unsigned int iValue) { *_stream << iValue; return *this; }
KVXGMQOutput& KVXGMQOutput::operator<<(long iValue) { *_stream << iValue; return *this; }
KVXGMQOutput& KVXGMQOutput::operator<<(unsigned long iValue) { *_stream << iValue; return *this; }
KVXGMQOutput& KVXGMQOutput::operator<<(long long iValue) { *_stream << iValue; return *this; }
KVXGMQOutput& KVXGMQOutput::operator<<(unsigned long long iValue) { *_stream << iValue; return *this; }
KVXGMQOutput& KVXGMQOutput::operator<<(double iValue) { *_stream << iValue; return *this; }
KVXGMQOutput& KVXGMQOutput::operator<<(const void* iPointer) { *_stream << iPointer; return *this; }

// The setting lives in the target, so it is shared with whatever else writes there and does not
// follow a redirection.
std::streamsize KVXGMQOutput::precision(std::streamsize iDigits) { return _stream->precision(iDigits); }
std::streamsize KVXGMQOutput::precision() const { return _stream->precision(); }
void KVXGMQOutput::flush() { _stream->flush(); }

// The list is indexed from 1. An empty list prints as (), and 4, 7, 9 as (4, 7, 9).
KVXGMQOutput& operator<<(KVXGMQOutput& ioOut, const KVXRawCollint& iList) {
  ioOut << "(";
  for (int i = 1; i <= iList.Size(); ++i) {
    if (i > 1) ioOut << ", ";
    ioOut << iList[i];
  }
  return ioOut << ")";
}

KVXGMQOutput& operator<<(KVXGMQOutput& ioOut, const KVXMathPoint& iPoint) {
  return ioOut << "(" << iPoint.GetX() << ", " << iPoint.GetY() << ", " << iPoint.GetZ() << ")";
}
