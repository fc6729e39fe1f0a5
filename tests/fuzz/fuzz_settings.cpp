// The settings files: the profile reader on its own (reading back what it
// writes must give the same text), then a station starting up on the input
// as its ZK2Control.ini or its Presets.ini (first byte), through its whole
// start-up read, and saving a preset into it.
#include <cstdlib>

#include "fuzz_station.h"
#include "settings/profile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text = rv::fuzz::Text(data + 1, size - 1);

  rv::profile::ProfileText parsed(text);
  std::string value;
  parsed.Get("Main", "pNum", &value);
  parsed.Set("Main", "pName1", "Fuzz");
  const std::string once = parsed.Serialize();
  if (rv::profile::ProfileText(once).Serialize() != once) std::abort();

  rv::test::Rig rig;
  rig.dir.Write((data[0] & 1) != 0 ? "Presets.ini" : "ZK2Control.ini", text);
  rig.Load();
  rig.st->presets.SavePreset("Fuzz");
  return 0;
}
