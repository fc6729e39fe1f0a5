// The servo code: the program the station writes into the controller.
#pragma once

#include <string>

namespace rv {

class Station;

class ServoCode {
 public:
  explicit ServoCode(Station& st) : st_(st) {}
  // The 107 lines, each followed by a carriage return.
  std::string Text() const;
  void DoCode();
  void CodeClear();

 private:
  Station& st_;
};

}  // namespace rv
