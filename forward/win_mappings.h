// Named shared-memory mappings of this Windows session, opened read-only.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>

#include "forward/follow.h"

namespace rv::forward {

class WinPage : public telemetry::PageView {
 public:
  WinPage(HANDLE mapping, const uint8_t* base, std::size_t size)
      : mapping_(mapping), base_(base), size_(size) {}
  ~WinPage() override;
  WinPage(const WinPage&) = delete;
  WinPage& operator=(const WinPage&) = delete;
  std::size_t Size() const override { return size_; }
  bool Read(std::size_t at, std::span<uint8_t> out) const override;

 private:
  HANDLE mapping_;
  const uint8_t* base_;
  std::size_t size_;
};

class WinMappings : public Mappings {
 public:
  const telemetry::PageView* Open(std::string_view name) override;
  void CloseAll() override { open_.clear(); }

 private:
  std::map<std::string, std::unique_ptr<WinPage>, std::less<>> open_;
};

// UTF-16 of an ASCII or UTF-8 name.
std::wstring Wide(std::string_view s);
// The text of a Windows or Winsock error code.
std::string ErrorText(unsigned long code);

}  // namespace rv::forward
