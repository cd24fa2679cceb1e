#pragma once
// Assigns an object to itself through a second name, as code that copies
// between two references to one object does (a plain `x = x` is refused by
// clang's self-assignment warning).
namespace kvxtest {

template <class T>
void AssignToItself(T& ioObject) {
  T& alias = ioObject;
  ioObject = alias;
}

}  // namespace kvxtest
