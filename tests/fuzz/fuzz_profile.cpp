// The profile reader on its own: a settings file's text, then the reads and
// writes the settings procedures make on it. Besides not crashing: the text
// the reader writes reads back the same, a value set reads back (also from
// the written text), and a removed section is gone.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "settings/profile_file.h"

namespace {

// Sections and keys the station uses, and one spelt otherwise, so the
// fuzzer reaches the case-blind matches as well as the misses.
constexpr const char* kPlaces[][2] = {
    {"Main", "pNum"}, {"Main", "pName1"}, {"Cueing", "HeaveGain"}, {"MAIN", "PNAME1"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using rv::profile::ProfileText;
  const std::string text(reinterpret_cast<const char*>(data), size);

  ProfileText parsed(text);
  const std::string once = parsed.Serialize();
  if (ProfileText(once).Serialize() != once) std::abort();

  std::string value;
  for (const auto& place : kPlaces) parsed.Get(place[0], place[1], &value);

  parsed.Set("Main", "pName1", "Fuzz");
  parsed.Set("Cueing", "HeaveGain", "12");
  const std::string written = parsed.Serialize();
  const ProfileText reread(written);
  for (const ProfileText* p : {&std::as_const(parsed), &reread}) {
    if (!p->Get("MAIN", "pname1", &value) || value != "Fuzz") std::abort();
    if (!p->Get("Cueing", "HeaveGain", &value) || value != "12") std::abort();
  }

  ProfileText removed(written);
  if (!removed.RemoveSection("Main")) std::abort();
  if (removed.Get("Main", "pName1", &value) || removed.RemoveSection("main")) std::abort();
  if (!removed.Get("Cueing", "HeaveGain", &value) || value != "12") std::abort();
  return 0;
}
