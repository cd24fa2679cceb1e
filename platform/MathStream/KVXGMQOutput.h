#pragma once
// The platform's diagnostic text stream. Writes to standard output unless it is
// pointed at another std::ostream; never to standard error.
#include <ostream>
#include <string>

class KVXRawCollint;
class KVXMathPoint;

class KVXGMQOutput {
 public:
  // The process-wide diagnostic stream.
  static KVXGMQOutput& GetOut();
  // The process-wide status stream: short reports (sizes, timings) for the
  // host's status line, apart from the diagnostics.
  static KVXGMQOutput& GetStatus();

  // Redirects the stream (null restores standard output). Returns the previous target.
  std::ostream* SetStream(std::ostream* iStream);
  std::ostream& Stream() const { return *_stream; }

  KVXGMQOutput& operator<<(const char* iText);
  KVXGMQOutput& operator<<(const std::string& iText);
  KVXGMQOutput& operator<<(char iChar);
  KVXGMQOutput& operator<<(int iValue);
  KVXGMQOutput& operator<<(unsigned int iValue);
  KVXGMQOutput& operator<<(long iValue);
  KVXGMQOutput& operator<<(unsigned long iValue);
  KVXGMQOutput& operator<<(long long iValue);
  KVXGMQOutput& operator<<(unsigned long long iValue);
  KVXGMQOutput& operator<<(double iValue);
  KVXGMQOutput& operator<<(const void* iPointer);

  // Number of significant digits of doubles; returns the previous value.
  std::streamsize precision(std::streamsize iDigits);
  std::streamsize precision() const;
  void flush();

 private:
  KVXGMQOutput();
  std::ostream* _stream;
};

KVXGMQOutput& operator<<(KVXGMQOutput& ioOut, const KVXRawCollint& iList);
KVXGMQOutput& operator<<(KVXGMQOutput& ioOut, const KVXMathPoint& iPoint);
