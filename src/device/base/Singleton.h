#pragma once

// Base of the classes that exist once per process (the logger detector). It only fixes the
// class identity and forbids copies; each class makes and hands out its one instance itself.
template <class T>
class Singleton {
 public:
  virtual ~Singleton() = default;
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

 protected:
  Singleton() = default;
};
