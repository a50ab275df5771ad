// COM on the calling thread, as a single-threaded apartment, for as long as
// the object lives: the shell (ShellExecuteExW, its handlers and the shell
// automation) and the wizard's thread need it. A thread that has COM
// already, of either kind, keeps it.
#pragma once

namespace platform {

class ComApartment {
 public:
  ComApartment();
  ~ComApartment();  // undoes only its own initialisation, on its own thread
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  unsigned long thread_;
  bool initialised_;
};

}  // namespace platform
