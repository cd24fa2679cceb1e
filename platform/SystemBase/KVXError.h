#pragma once
// The platform's error frame, as C++ exceptions.
//
// KVXError is the base of the error family: a message, the name of the class
// that raised it and the source location of the raise. KVXInternalError marks
// a failed internal check. KVXXHContext::Raise fills the location and throws;
// a frame is a try block that catches `const KVXError&` (errors of other
// families pass through it).
#include <exception>
#include <string>

class KVXError : public std::exception {
 public:
  KVXError(std::string iMessage, std::string iClassName)
      : _message(std::move(iMessage)), _className(std::move(iClassName)) {}
  ~KVXError() override = default;

  const char* what() const noexcept override { return _message.c_str(); }
  const std::string& GetMessage() const { return _message; }
  const std::string& GetClassName() const { return _className; }
  const char* GetFile() const { return _file; }
  int GetLine() const { return _line; }
  void SetLocation(const char* iFile, int iLine) {
    _file = iFile ? iFile : "";
    _line = iLine;
  }

 private:
  std::string _message;
  std::string _className;
  const char* _file = "";
  int _line = 0;
};

class KVXInternalError : public KVXError {
 public:
  using KVXError::KVXError;
  ~KVXInternalError() override = default;
};

class KVXXHContext {
 public:
  // Throws a copy of iError (of its own type) carrying the source location.
  template <class E>
  [[noreturn]] static void Raise(E iError, const char* iFile, int iLine) {
    iError.SetLocation(iFile, iLine);
    throw iError;
  }
};
