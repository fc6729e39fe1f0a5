/*
 * Opens named file mappings read-only and hands each out as a page view that copies bytes on
 * request. WinMappings caches views by name, so the same name yields the same view until CloseAll
 * empties the map. Each WinPage's destructor then unmaps its view and closes its handle. Wide and
 * ErrorText convert names and error codes between Windows text forms.
 */
#include "forward/win_mappings.h"

#include <cstring>

namespace rv::forward {

WinPage::~WinPage() {
  UnmapViewOfFile(base_);
  CloseHandle(mapping_);
}

bool WinPage::Read(std::size_t at, std::span<uint8_t> out) const {
  // The second test is written as a subtraction that cannot wrap once at <= size_: size 4096, at
  // 4090 and 8 bytes fails because 8 > 6.
  if (at > size_ || out.size() > size_ - at) return false;
  // The game writes while this copies; the readers check its counters.
  std::memcpy(out.data(), base_ + at, out.size());
  return true;
}

const telemetry::PageView* WinMappings::Open(std::string_view name) {
  // A repeated name returns the cached view and opens no second handle.
  if (auto it = open_.find(name); it != open_.end()) return it->second.get();
  const std::wstring w = Wide(name);
  HANDLE h = OpenFileMappingW(FILE_MAP_READ, FALSE, w.c_str());
  if (!h) return nullptr;
  void* view = MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0);
  if (!view) {
    CloseHandle(h);
    return nullptr;
  }
  // The view's size is the mapping's, rounded up to whole pages.
  MEMORY_BASIC_INFORMATION info{};
  // If VirtualQuery fails the size is 0, so every Read of a nonempty span fails.
  const std::size_t size = VirtualQuery(view, &info, sizeof info) ? info.RegionSize : 0;
  auto page = std::make_unique<WinPage>(h, static_cast<const uint8_t*>(view), size);
  const telemetry::PageView* p = page.get();
  open_.emplace(std::string(name), std::move(page));
  return p;
}

std::wstring Wide(std::string_view s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string ErrorText(unsigned long code) {
  char buf[512] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, buf, sizeof buf, nullptr);
  std::string s(buf, n);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  // FormatMessageA returns 0 when it knows no text, which leaves the number alone.
  if (s.empty()) s = "error " + std::to_string(code);
  return s;
}

}  // namespace rv::forward
