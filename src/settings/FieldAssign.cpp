// Field assignments through the pages' rules.
#include "settings/FieldAssign.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <vector>

#include "settings/LineSelect.h"

namespace lmr::settings {

namespace {

// The page showed its message through the prompter.
constexpr const char* kRejected = "\x01";

// One path element: a name and, for "name[n]", the index n; -1 means no index.
struct Step {
  std::string name;
  int index = -1;
};

// Splits a dotted path with optional brackets, e.g. "triggers[2].lineConditions[5]" into
// {triggers,2} and {lineConditions,5}. An empty name, a missing ']', an index that is not all
// digits such as "a[]" or "a[x]", or anything but '.' after ']' rejects the whole path; an empty
// path yields nullopt too.
std::optional<std::vector<Step>> ParsePath(const std::string& path) {
  std::vector<Step> steps;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find_first_of(".[", i);
    Step step{path.substr(i, end == std::string::npos ? std::string::npos : end - i)};
    if (step.name.empty()) return std::nullopt;
    i = end == std::string::npos ? path.size() : end;
    if (i < path.size() && path[i] == '[') {
      size_t close = path.find(']', i);
      if (close == std::string::npos) return std::nullopt;
      int n = 0;
      auto [p, ec] = std::from_chars(path.data() + i + 1, path.data() + close, n);
      if (ec != std::errc() || p != path.data() + close) return std::nullopt;
      step.index = n;
      i = close + 1;
    }
    if (i < path.size()) {
      if (path[i] != '.') return std::nullopt;
      ++i;
    }
    steps.push_back(step);
  }
  if (steps.empty()) return std::nullopt;
  return steps;
}

// After trimming, accepts an optional '-' and then decimal digits or a 0x/0X prefix with hex
// digits: "-0x1F" gives -31. The prefix counts only when at least one character follows it; empty
// text, a lone "-" or trailing characters give nullopt.
std::optional<int64_t> ParseValue(const std::string& text) {
  std::string t = Trimmed(text);
  bool negative = !t.empty() && t[0] == '-';
  size_t at = negative ? 1 : 0;
  int base = 10;
  if (t.size() > at + 2 && t[at] == '0' && (t[at + 1] == 'x' || t[at + 1] == 'X')) {
    base = 16;
    at += 2;
  }
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data() + at, t.data() + t.size(), v, base);
  if (at >= t.size() || ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return negative ? -v : v;
}

// Applies one value to the page models and reports by string: empty on success, a message to show,
// or kRejected when a page form already prompted.
class Assigner {
public:
  Assigner(SettingsPages& pages, std::string path, int64_t value, platform::Prompter& prompter)
      : p_(pages), path_(std::move(path)), v_(value), prompter_(prompter) {}

  std::string Run(const std::vector<Step>& steps);

private:
  // The message lists the codes the field accepts, separated by commas.
  std::string NotChoice(const Choices& items) const {
    std::string list;
    for (const auto& c : items) list += (list.empty() ? "" : ", ") + std::to_string(c.code);
    return fmt::format("{} に {} は選べません（選べる値: {}）。", path_, v_, list);
  }
  // On a match the index becomes the code's position in the list; on failure the index is
  // untouched.
  std::string Choose(const Choices& items, int& index) const {
    int found = FindCode(items, static_cast<int32_t>(v_));
    if (found < 0) return NotChoice(items);
    index = found;
    return "";
  }
  // Only 0 and on are accepted; on is 0xFF for enable flags and -1 for the timer and counter
  // flags.
  std::string Flag(bool& target, int64_t on) const {
    if (v_ != 0 && v_ != on) return NotChoice({{"", 0}, {"", static_cast<int32_t>(on)}});
    target = v_ == on;
    return "";
  }
  // A bit field whose bits outside `editable` no page touches.
  std::string Bits(uint32_t current, uint32_t editable) const {
    // Accepts only values 0..0xFFFF that agree with current outside editable. Example: current
    // 0x1008 with editable 0x0FFF rejects 0x0107, whose bit 12 differs, but accepts 0x1107.
    if (v_ < 0 || v_ > 0xFFFF || ((static_cast<uint32_t>(v_) ^ current) & ~editable) != 0)
      return fmt::format("{} のビット 0x{:04X} 以外はどのページも編集しません。", path_, editable);
    return "";
  }
  std::string Unedited() const { return fmt::format("{} はどのページも編集しません。", path_); }
  std::string Top(const Step& s, const std::vector<Step>& rest);
  std::string Trigger(TriggerSetting& t, const std::vector<Step>& rest);
  std::string NoLogicPage() const {
    return fmt::format("{} にはロジアナのページがありません。", ModelName(p_.settings.model));
  }

  SettingsPages& p_;
  std::string path_;
  int64_t v_;
  platform::Prompter& prompter_;
};

// ParsePath never returns an empty list, so steps[0] exists; the remaining steps serve nested
// names.
std::string Assigner::Run(const std::vector<Step>& steps) {
  std::vector<Step> rest(steps.begin() + 1, steps.end());
  return Top(steps[0], rest);
}

std::string Assigner::Top(const Step& s, const std::vector<Step>& rest) {
  ComPage& c = p_.com;
  ViewPage& view = p_.view;
  const std::string& n = s.name;
  auto bad = [this] { return fmt::format("{} という項目はありません。", path_); };
  // plain means no index and no further steps, as most fields require.
  bool plain = s.index < 0 && rest.empty();

  if (plain && n == "protocol") {
    int found = FindCode(p_.protocol.items, static_cast<int32_t>(v_));
    if (found < 0) return NotChoice(p_.protocol.items);
    // The protocol is applied through ChangeProtocol with the found item index rather than a plain
    // Choose; ComPage's speeds and parities depend on the protocol.
    p_.ChangeProtocol(found, prompter_);
    return "";
  }
  if (plain && n == "lineInterface") {
    int found = FindCode(c.interfaceItems, static_cast<int32_t>(v_));
    int32_t proto = p_.protocol.Selected();
    // Under SPI and I2C only the TTL interface is accepted; an unknown code gets the choice list
    // first.
    if (found < 0 || ((proto == kSpi || proto == kI2c) && v_ != kTtl))
      return found < 0 ? NotChoice(c.interfaceItems)
                       : fmt::format("{} では {} は TTL だけです。", ProtocolName(proto), path_);
    p_.ChangeInterface(found);
    return "";
  }
  if (plain && n == "operatingMode") return Choose(c.modeItems, c.mode);
  if (plain && n == "ttlLevel") return Choose(c.ttlItems, c.ttlLevel);
  if (plain && n == "simulationRole") return Choose(c.simulationRoleItems, c.simulationRole);
  if (plain && n == "outputType") return Choose(c.outputTypeItems, c.outputType);
  // baudRate is never refused here: a listed rate selects its entry, any other turns arbitrary on,
  // and the text is left for ComPage::Validate to judge when the page is collected.
  if (plain && n == "baudRate") {
    int found = FindCode(c.speedItems, static_cast<int32_t>(v_));
    c.arbitrary = found < 0;
    if (found >= 0) c.speed = found;
    c.arbitrarySpeed = v_ < 0 ? "-" + std::to_string(-v_) : std::to_string(v_);
    return "";
  }
  if (plain && n == "charFormat") {
    // Under MODBUS the parity bits 6–8 are outside the editable mask, since the parity then lives
    // in modbusOptions.
    std::string e = Bits(p_.settings.charFormat, c.Protocol() == kModbus ? 0x0E3F : 0x0FFF);
    if (!e.empty()) return e;
    auto f = static_cast<uint16_t>(v_);
    int64_t keep = v_;
    std::string err;
    // Each part sets v_ to one field's code so Choose matches it and names it in its message;
    // after the first failure later parts are skipped, fields already chosen stay changed, and v_
    // is restored before returning.
    auto part = [&](const Choices& items, unsigned code, int& index) {
      if (!err.empty()) return;
      v_ = code;
      err = Choose(items, index);
    };
    part(c.dataBitItems, DataBitsOf(f), c.dataBits);
    part(c.stopBitItems, StopBitsOf(f), c.stopBits);
    if (c.Protocol() != kModbus) part(c.parityItems, ParityOf(f), c.parity);
    part(c.connectionItems, ConnectionOf(f), c.connection);
    part(c.polarityItems, PolarityOf(f), c.polarity);
    v_ = keep;
    if (!err.empty()) return fmt::format("charFormat=0x{:04X}: {}", f, err);
    return "";
  }
  if (plain && n == "lineOptions") {
    std::string e = Bits(p_.settings.lineOptions, 0x003F);
    if (!e.empty()) return e;
    int64_t keep = v_;
    std::string err;
    // Three 2-bit codes: 0x15 gives send output 1 and both terminations 1.
    v_ = keep & 3;
    err = Choose(c.sendOutputItems, c.sendOutput);
    v_ = (keep >> 2) & 3;
    if (err.empty()) err = Choose(c.terminationItems, c.sdTermination);
    v_ = (keep >> 4) & 3;
    if (err.empty()) err = Choose(c.terminationItems, c.rdTermination);
    v_ = keep;
    return err;
  }
  if (plain && n == "spiOptions") {
    std::string e = Bits(p_.settings.spiOptions, 0x001E);
    if (!e.empty()) return e;
    // Bits 1–4 are 0 or 1 and become the indexes directly, as in ComPage::Load.
    c.cpol = (v_ >> 1) & 1;
    c.cpha = (v_ >> 2) & 1;
    c.selectLevel = (v_ >> 3) & 1;
    c.bitOrder = (v_ >> 4) & 1;
    return "";
  }
  if (plain && n == "i2cOptions") {
    std::string e = Bits(p_.settings.i2cOptions, 0x0006);
    if (!e.empty()) return e;
    int64_t keep = v_;
    // Bits 1–2 hold the address-length code.
    v_ = (keep >> 1) & 3;
    e = Choose(c.addressLengthItems, c.addressLength);
    v_ = keep;
    return e;
  }
  if (plain && n == "modbusOptions") {
    bool modbus = c.Protocol() == kModbus;
    // Outside MODBUS only the kind bits 0–1 are editable and the parity is not touched.
    std::string e = Bits(p_.settings.modbusOptions, modbus ? 0x001F : 0x0003);
    if (!e.empty()) return e;
    int64_t keep = v_;
    v_ = keep & 3;
    e = Choose(c.modbusKindItems, c.modbusKind);
    v_ = (keep >> 2) & 7;
    if (e.empty() && modbus) e = Choose(c.parityItems, c.parity);
    v_ = keep;
    return e;
  }
  if (plain && n == "i2cAddress") {
    if (c.Protocol() != kI2c) return fmt::format("{} は I2C のときだけ編集できます。", path_);
    // The address is kept as hex text, e.g. 80 as "50"; a negative value becomes "-1" for the
    // page's validation to judge.
    c.address = v_ < 0 ? "-1" : fmt::format("{:X}", v_);
    return "";
  }
  if (plain && n == "displayMode") return Choose(view.displayModeItems, view.displayMode);
  if (plain && n == "idleDisplay") return Choose(view.idleItems, view.idle);
  if (plain && n == "idleDisplayKind") return Choose(view.idleKindItems, view.idleKind);
  if (plain && n == "timeStampDisplay") {
    // Codes 0..5 are split by SplitTimeStamp into the view page's date and time choices.
    if (v_ < 0 || v_ > 5) return NotChoice({{"", 0}, {"", 1}, {"", 2}, {"", 3}, {"", 4}, {"", 5}});
    SplitTimeStamp(static_cast<int32_t>(v_), view.date, view.time);
    return "";
  }
  if (plain && n == "lineCorrelation") return Choose(view.yesNoItems, view.lineCorrelation);
  if (plain && n == "lineDrawStyle") return Choose(view.drawStyleItems, view.drawStyle);
  if (plain && n == "keyMode") return Choose(view.keyModeItems, view.keyMode);
  if (plain && n == "charSize") return Choose(view.charSizeItems, view.charSize);
  if (plain && n == "signalNameStyle") return Choose(view.nameStyleItems, view.nameStyle);
  if (plain && n == "touchBuzzer") return Choose(view.yesNoItems, view.touchBuzzer);
  if (plain && n == "backlightDim") return Choose(view.dimItems, view.dim);
  if (plain && n == "backlightOff") {
    view.backlightOff = v_ < 0 ? "-1" : std::to_string(v_);
    return "";
  }
  if (plain && n == "frameGapTime") {
    // The gap time is validated at once through a FrameForm loaded from the settings, so an
    // out-of-range value prompts and returns kRejected before the view is changed.
    FrameForm frame;
    frame.Load(p_.settings);
    frame.gapTime = v_ < 0 ? "-1" : std::to_string(v_);
    if (!frame.Validate(prompter_)) return kRejected;
    view.frameGapTime = static_cast<int32_t>(v_);
    return "";
  }
  // frameCodes[0..3] take present (0 or 1) and code (0..255); spare is never edited.
  if (n == "frameCodes" && s.index >= 0 && s.index < 4 && rest.size() == 1) {
    FrameCode& f = view.frameCodes[static_cast<size_t>(s.index)];
    if (rest[0].name == "present" && rest[0].index < 0) {
      if (v_ != 0 && v_ != 1) return NotChoice({{"", 0}, {"", 1}});
      f.present = static_cast<uint8_t>(v_);
      return "";
    }
    if (rest[0].name == "code" && rest[0].index < 0) {
      if (v_ < 0 || v_ > 255) return fmt::format("{} は 0..255 です。", path_);
      f.code = static_cast<uint8_t>(v_);
      return "";
    }
    if (rest[0].name == "spare") return Unedited();
    return bad();
  }
  if (plain && n == "displayLines") {
    LineSelectForm form;
    form.Load(p_.settings.model, p_.settings.lineInterface, p_.settings.protocol,
              p_.settings.lineTable, view.displayLines);
    // Only values up to 0xFFFFFF pass, the SD and RD slots must keep their codes, and each changed
    // slot must be enabled in the line selection and set to 0 or 1; unchanged slots are skipped,
    // and the form computes the stored value.
    auto want = static_cast<uint32_t>(v_);
    if (v_ < 0 || v_ > 0xFFFFFF ||
        SlotCode(want, kSlotSd) != SlotCode(view.displayLines, kSlotSd) ||
        SlotCode(want, kSlotRd) != SlotCode(view.displayLines, kSlotRd))
      return fmt::format("{}: SD と RD の表示はライン選択で変えられません。", path_);
    for (int slot = kSlotRs; slot < kLineCount; ++slot) {
      uint32_t code = SlotCode(want, slot);
      if (code == SlotCode(view.displayLines, slot)) continue;
      if (!form.enabled[slot] || code > 1)
        return fmt::format("{}: ライン選択ではライン {} を {} にできません。", path_,
                           form.names[slot], code);
      form.checked[slot] = code == 1;
    }
    view.displayLines = form.Result();
    return "";
  }
  // On models without a logic page every name beginning with "la" is refused before the la
  // branches and the known-name list.
  if (n.starts_with("la") && !p_.HasLogicPage()) return NoLogicPage();
  LogicPage& la = p_.logic;
  if (plain && n == "laEnabled") return Flag(la.enabled, 0xFF);
  if (plain && n == "laSampleRate") return Choose(la.rateItems, la.rate);
  if (plain && n == "laRange") return Choose(la.rangeItems, la.range);
  if (plain && n == "laTriggerSource") return Choose(la.sourceItems, la.source);
  if (plain && n == "laTriggerCount") {
    la.triggerCount = v_ < 0 ? "-1" : std::to_string(v_);
    return "";
  }
  // Indexes from kLineCount up are reported as unedited; the name without an index falls through
  // to the known-name list.
  if (n == "laLineConditions" && rest.empty() && s.index >= 0) {
    if (s.index >= kLineCount) return Unedited();
    return Choose(la.lineItems, la.lines[static_cast<size_t>(s.index)]);
  }
  // Timer set values are stored as text and checked only when the timer page validates; a negative
  // value becomes "-1".
  if (n == "timers" && s.index >= 0 && s.index < kTimerCount && rest.size() == 1 &&
      rest[0].index < 0) {
    auto k = static_cast<size_t>(s.index);
    const std::string& f = rest[0].name;
    if (f == "setValue") {
      p_.timer.setValues[k] = v_ < 0 ? "-1" : std::to_string(v_);
      return "";
    }
    if (f == "unit") return Choose(TimerPage::UnitItems(), p_.timer.units[k]);
    if (f == "autoStart") return Flag(p_.timer.autoStart[k], -1);
    return Unedited();
  }
  if (n == "counters" && s.index >= 0 && s.index < kCounterCount && rest.size() == 1 &&
      rest[0].index < 0) {
    auto k = static_cast<size_t>(s.index);
    const std::string& f = rest[0].name;
    if (f == "setValue") {
      p_.counter.setValues[k] = v_ < 0 ? "-1" : std::to_string(v_);
      return "";
    }
    if (f == "resetAtStart") return Flag(p_.counter.resetAtStart[k], -1);
    return Unedited();
  }
  // A trigger path with an index in range and at least one more step goes to Trigger.
  if (n == "triggers" && s.index >= 0 && s.index < kTriggerCount && !rest.empty())
    return Trigger(p_.triggers[static_cast<size_t>(s.index)], rest);
  // Known names no branch above took, including malformed or out-of-range uses of indexed names
  // such as "timers[9].setValue", get the unedited message; any other name is unknown.
  static const char* kKnown[] = {"model",       "variant",       "laSpare",     "lineTable",
                                 "lineAvailability", "backlightLevel", "colorCodes", "txEntries",
                                 "txCells",     "timers",        "counters",    "triggers",
                                 "laLineConditions", "frameCodes"};
  for (const char* k : kKnown)
    if (n == k) return Unedited();
  return bad();
}

std::string Assigner::Trigger(TriggerSetting& t, const std::vector<Step>& rest) {
  const std::string& f = rest[0].name;
  bool plain = rest.size() == 1 && rest[0].index < 0;
  // Form texts show some stored values with an offset: number(1) turns stored 0 into "1", and a
  // result below 0 becomes "-1".
  auto number = [this](int64_t offset) {
    int64_t shown = v_ + offset;
    return shown < 0 ? std::string("-1") : std::to_string(shown);
  };
  if (plain && f == "enabled") {
    bool on = false;
    std::string e = Flag(on, 0xFF);
    if (e.empty()) t.enabled = on ? 0xFF : 0;
    return e;
  }
  // The code is checked against ConditionItems, then a form loaded from the trigger selects it and
  // Apply stores it or prompts.
  if (plain && f == "condition") {
    if (FindCode(ConditionItems(), static_cast<int32_t>(v_)) < 0) return NotChoice(ConditionItems());
    ConditionForm form;
    form.Load(t);
    form.Select(static_cast<int>(v_), t);
    return form.Apply(t, prompter_) ? "" : kRejected;
  }
  if (plain && f == "conditionValue") {
    // Only conditions 3 to 5 have a value; 3 shows it as stored, 4 and 5 one higher.
    if (t.condition < 3 || t.condition > 5) return Unedited();
    ConditionForm form;
    form.Load(t);
    form.value = number(t.condition == 3 ? 0 : 1);
    return form.Apply(t, prompter_) ? "" : kRejected;
  }
  if (plain && f == "errorMask") {
    // Bit 2 stays fixed; since the field is 8 bits wide, Bits also refuses any value above 0xFF.
    std::string e = Bits(t.errorMask, 0xFB);
    if (e.empty()) t.errorMask = static_cast<uint8_t>(v_);
    return e;
  }
  if (plain && f == "matchLines") {
    std::string e = Bits(t.matchLines, 0x03);
    if (e.empty()) t.matchLines = static_cast<uint8_t>(v_);
    return e;
  }
  // Line indexes from the model's triggerLineConditions up are unedited; models with level
  // conditions allow codes 0..4 written through SetLineCondition, others 0..3 stored one byte per
  // line.
  if (f == "lineConditions" && rest.size() == 1 && rest[0].index >= 0) {
    const ModelTraits& traits = TraitsOf(p_.settings.model);
    int line = rest[0].index;
    if (line >= traits.triggerLineConditions) return Unedited();
    int64_t top = traits.triggerLevelConditions ? 4 : 3;
    if (v_ < 0 || v_ > top) return fmt::format("{} は 0..{} です。", path_, top);
    if (traits.triggerLevelConditions)
      SetLineCondition(t.lineConditions, line, static_cast<uint8_t>(v_));
    else
      t.lineConditions[static_cast<size_t>(line)] = static_cast<uint8_t>(v_);
    return "";
  }
  if (plain && f == "action") {
    // The action is checked against the model's list, then selected on a fresh form and applied
    // with the form's own checks.
    Choices items = ActionItems(p_.settings.model);
    if (FindCode(items, static_cast<int32_t>(v_)) < 0) return NotChoice(items);
    ActionForm form;
    form.Select(static_cast<int>(v_), t);
    return form.Apply(t, prompter_) ? "" : kRejected;
  }
  if (plain && (f == "actionValue1" || f == "actionValue2" || f == "actionValue3" ||
                f == "txNumber")) {
    ActionForm form;
    form.Load(t);
    int a = t.action;
    // Which form text a value lands in depends on the trigger's current action; actions 6–9 keep
    // values the form shows one higher.
    bool numbered = a == 6 || a == 7 || a == 8 || a == 9;
    if (f == "actionValue1" && (a == 2 || a == 3 || a == 5))
      form.text1 = number(0);
    else if (f == "actionValue1" && a == 4)
      form.text2 = number(0);
    else if (f == "actionValue1" && numbered)
      form.text1 = number(1);
    else if (f == "actionValue2" && a == 5)
      form.text2 = number(0);
    else if (f == "actionValue2" && numbered) {
      // The second value of actions 6 and 9 is a choice 0..2, that of 7 and 8 a choice 0..1.
      int top = (a == 6 || a == 9) ? 2 : 1;
      if (v_ < 0 || v_ > top) return fmt::format("{} は 0..{} です。", path_, top);
      form.choice = static_cast<int>(v_);
    } else if (f == "actionValue3" && a == 9)
      form.text2 = number(0);
    else if (f == "txNumber" && a == 4)
      form.text1 = number(1);
    else
      return fmt::format("{} は動作 \"{}\" では使われません。", path_,
                         a <= 9 ? ActionItems(kModel12A)[static_cast<size_t>(a)].text
                                : std::to_string(a));
    return form.Apply(t, prompter_) ? "" : kRejected;
  }
  // History fields go through a HistoryForm loaded from the trigger, so Apply checks them together
  // with the unchanged ones.
  if (plain && (f == "historyEnabled" || f == "historyExtra" || f == "historyNumber")) {
    HistoryForm form;
    form.Load(t);
    if (f == "historyEnabled") {
      std::string e = Flag(form.enabled, 0xFF);
      if (!e.empty()) return e;
    } else if (f == "historyExtra") {
      if (v_ < 0 || v_ > 2) return NotChoice({{"", 0}, {"", 1}, {"", 2}});
      form.extra = static_cast<int>(v_);
    } else {
      // The history number exists only while history is on and the extra save is 1 or 2.
      if (!form.enabled || (form.extra != 1 && form.extra != 2))
        return fmt::format("{} は履歴が有効で拡張保存がタイマーかカウンタのときだけ編集できます。",
                           path_);
      form.number = number(1);
    }
    return form.Apply(t, prompter_) ? "" : kRejected;
  }
  return Unedited();
}

}  // namespace

AssignResult AssignField(SettingsPages& pages, const std::string& path, const std::string& value,
                         platform::Prompter& prompter) {
  // An unparsable path reads as an unknown item and a non-numeric value gets its own message, both
  // before any page is touched.
  auto steps = ParsePath(path);
  if (!steps) return {false, fmt::format("{} という項目はありません。", path)};
  auto v = ParseValue(value);
  if (!v) return {false, fmt::format("{}={}: 値が数値ではありません。", path, value)};
  std::string why = Assigner(pages, path, *v, prompter).Run(*steps);
  // kRejected means the page already showed its message, so an empty text is returned with the
  // failure.
  if (why == kRejected) return {false, ""};
  return {why.empty(), why};
}

}  // namespace lmr::settings
