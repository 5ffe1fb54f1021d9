// The line-selection dialog's rules.
#include "settings/LineSelect.h"

#include <initializer_list>

#include "settings/LogicPage.h"

namespace lmr::settings {

namespace {
// Removes only trailing spaces and keeps leading ones, so an all-space name such as "   " becomes
// an empty string.
std::string Stripped(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}
}  // namespace

// Every slot starts disabled. A QM-10A leaves after the note is cleared, so its dialog offers no
// boxes and shows no note. SD and RD are never enabled for any protocol, which matches Result
// leaving their codes alone.
void LineSelectForm::Load(int32_t model, int32_t lineInterface, int32_t protocol,
                          const std::array<LineName, kLineCount>& lineTable,
                          uint32_t displayLines) {
  original = displayLines;
  for (int slot = 0; slot < kLineCount; ++slot) {
    checked[slot] = SlotCode(displayLines, slot) == 1;
    enabled[slot] = false;
    names[slot] = lineTable[LineTableIndexOfSlot(slot)].name;
  }
  auto enable = [this](std::initializer_list<int> slots) {
    for (int s : slots) enabled[s] = true;
  };
  const std::initializer_list<int> ex{kSlotEx1, kSlotEx2, kSlotEx3, kSlotEx4};
  note.clear();
  if (model == kModel10A) return;
  if (protocol == kSpi) {
    enable({kSlotRs, kSlotCs});
    enable(ex);
    note = "SDO,SDIは有効固定、SS,SCKはロジアナ画面のみ";
  } else if (protocol == kI2c) {
    enable({kSlotCs});
    enable(ex);
    note = "SDAは有効固定、SCLはロジアナ画面のみ";
  } else {
    // Any interface other than RS-232C and TTL, such as RS-422, gets only the four EX slots.
    if (lineInterface == kRs232c)
      enable({kSlotRs, kSlotEr, kSlotCs, kSlotDr, kSlotCd, kSlotCi});
    else if (lineInterface == kTtl)
      enable({kSlotRs, kSlotCs});
    enable(ex);
    note = Stripped(names[kSlotSd]) + "、" + Stripped(names[kSlotRd]) + "は有効固定";
  }
}

// Starts from the loaded field, so SD, RD and all bits beyond the slots come back unchanged. An
// unchecked slot is written as 0 whatever its code was: RS loaded as 2 and left unchecked returns
// as 0.
uint32_t LineSelectForm::Result() const {
  uint32_t field = original;
  for (int slot = kSlotRs; slot < kLineCount; ++slot)
    field = WithSlotCode(field, slot, checked[slot] ? 1u : 0u);
  return field;
}

}  // namespace lmr::settings
