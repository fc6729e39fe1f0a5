// The status log's places on the console: the status box, the debug
// window's data log and the error window.
#pragma once

#include <string>

#include "core/status_log.h"

namespace rv {

class Station;

class StatusWindows final : public StatusDisplay {
 public:
  explicit StatusWindows(Station& st) : st_(st) {}
  void ShowStatusText(const std::string& text) override;
  std::string DataLogText() override;
  void SetDataLogText(const std::string& text) override;
  void MarkDataLogRepeat() override;
  void ShowError(const std::string& text, bool fatal) override;
  void ShowBlockingError(const std::string& text) override;
  bool CloseError() override;
  void Exit() override;

 private:
  Station& st_;
};

}  // namespace rv
