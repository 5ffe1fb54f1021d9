// The "測定器設定" command.
#include "settings/ui/SettingsCommand.h"

#include <optional>

#include "link/CommandSet.h"

namespace lmr::ui {

namespace {
// Keeps the live polling idle while the dialog talks to the instrument.
class TransferScope {
public:
  explicit TransferScope(link::CAnalyzerLink& link) : link_(link), previous_(link.transferFlag) {
    link_.transferFlag = 1;
  }
  ~TransferScope() { link_.transferFlag = previous_; }
  TransferScope(const TransferScope&) = delete;
  TransferScope& operator=(const TransferScope&) = delete;

private:
  link::CAnalyzerLink& link_;
  uint8_t previous_;
};
}  // namespace

SettingsRemote LinkSettingsRemote(link::CAnalyzerLink& link) {
  SettingsRemote r;
  r.read = [&link](int32_t model, settings::MeasurementSettings& s, platform::Progress& progress) {
    TransferScope busy(link);
    return link.CommandsFor(model).ReadSettings(link::Owner::Window, model, s, &progress, true);
  };
  r.write = [&link](int32_t model, const settings::MeasurementSettings& s,
                    platform::Progress& progress) {
    TransferScope busy(link);
    return link.CommandsFor(model).WriteSettings(link::Owner::Window, model, s, &progress);
  };
  r.resetCounter = [&link](int32_t model, int index) {
    TransferScope busy(link);
    return link.CommandsFor(model).ResetCounter(link::Owner::Window, index);
  };
  return r;
}

bool RunInstrumentSettings(QWidget* parent, capture::CLumarestDoc& doc, link::CAnalyzerLink* link,
                           bool connected, platform::Prompter& prompter, bool hexView) {
  bool online = connected && link != nullptr;
  int32_t linkModel = online ? link::g_modelCode : doc.settings.model;
  SettingsRemote remote = link != nullptr ? LinkSettingsRemote(*link) : SettingsRemote{};
  std::optional<TransferScope> transfer;
  if (link != nullptr) transfer.emplace(*link);
  CQmParameterDlg dialog(doc.settings, online, linkModel, prompter, std::move(remote),
                         DataInputEditors(prompter), hexView, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  doc.settings = dialog.Settings();
  return true;
}

SettingsEditors DataInputEditors(platform::Prompter&) { return {}; }

}  // namespace lmr::ui
