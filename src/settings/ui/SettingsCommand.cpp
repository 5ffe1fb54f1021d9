// The "測定器設定" command.
#include "settings/ui/SettingsCommand.h"

#include <memory>
#include <string_view>
#include <vector>

#include "link/CommandSet.h"
#include "settings/TxList.h"

namespace lmr::ui {

namespace {
// Keeps the live polling idle while the dialog talks to the instrument (set
// and cleared on the link worker, where the polling reads it).
class TransferScope {
public:
  // Saves the flag and sets it to 1, then restores the saved value on destruction. A nested scope
  // therefore leaves the flag set until the outermost scope ends. Copying is deleted so the
  // restore runs once.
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

// The lambdas capture `link` and `worker` by reference, so both must outlive the returned
// SettingsRemote. Each remote command picks the command set for the given model and runs inside a
// TransferScope.
SettingsRemote LinkSettingsRemote(link::CAnalyzerLink& link, link::LinkWorker& worker) {
  SettingsRemote r;
  r.submit = [&worker](const std::string& name, std::function<void()> work,
                       std::function<void()> done) {
    worker.Submit({.name = name, .work = std::move(work), .done = std::move(done)});
  };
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
                           link::LinkWorker* worker, bool connected, platform::Prompter& prompter,
                           UiContext& context, const EditorsFor& editorsFor) {
  // The remote commands need both the link and its worker; online also needs a live connection.
  // Offline, the model comes from the document rather than the link.
  const bool reachable = link != nullptr && worker != nullptr;
  const bool online = connected && reachable;
  int32_t linkModel = online ? link->modelCode.load() : doc.settings.model;
  SettingsRemote remote = reachable ? LinkSettingsRemote(*link, *worker) : SettingsRemote{};
  // The live polling stays idle while the dialog is open.
  auto previous = std::make_shared<uint8_t>(0);
  if (reachable) {
    worker->Submit({.work = [link, previous] {
      *previous = link->transferFlag;
      link->transferFlag = 1;
    }});
  }
  app::ProgramOptions& options = context.options;
  SettingsShared shared{context.copyBuffer, options.hexView,
                        RemoteSync{options.qmSyncRx != 0, options.qmSyncTx != 0}};
  CQmParameterDlg dialog(doc.settings, online, linkModel, prompter, std::move(remote),
                         editorsFor(linkModel), shared, parent);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  if (reachable) worker->Submit({.work = [link, previous] { link->transferFlag = *previous; }});
  // The boxes as OK took them, even when the dialog was cancelled afterwards.
  options.qmSyncRx = dialog.Sync().read ? 1 : 0;
  options.qmSyncTx = dialog.Sync().write ? 1 : 0;
  if (!accepted) return false;
  // Only an accepted dialog replaces the document's settings; on cancel the document keeps its
  // own.
  doc.settings = dialog.Settings();
  return true;
}

namespace {
// Each character becomes one cell {1, byte}: "AT" gives {1,'A'},{1,'T'}.
std::vector<settings::DataCell> TextCells(std::string_view text) {
  std::vector<settings::DataCell> cells;
  for (char c : text) cells.push_back({1, static_cast<uint8_t>(c)});
  return cells;
}
}  // namespace

void StoreExampleMessages(settings::MeasurementSettings& s) {
  // Entries 0 to 3 here are the entries numbered 1 to 4.
  settings::StoreTxEntry(s, 0, 0, 0, TextCells("AT\r\n"));
  settings::StoreTxEntry(s, 1, 0, 0, TextCells("ATI3\r\n"));
  // 01 03 00 00 00 0A and its CRC-16 C5 CD, a break after it.
  const std::vector<settings::DataCell> request = {{1, 0x01}, {1, 0x03}, {5, 0x00},
                                                   {1, 0x00}, {6, 0x00}, {1, 0x0A},
                                                   {10, 0xC5}, {10, 0xCD}, {8, 0}};
  settings::StoreTxEntry(s, 2, 0, 5, request);
  std::vector<settings::DataCell> status = TextCells("STATUS?");
  status.push_back({8, 0});
  settings::StoreTxEntry(s, 3, 0, 0, status);
}

namespace {
// The live settings with the communication of the open capture.
settings::MeasurementSettings ShotSettings(const capture::CLumarestDoc& doc) {
  const auto& shown = doc.captureInfo.settings;
  settings::MeasurementSettings s = doc.settings;
  // Starts from the defaults of the capture's model, then applies the capture's protocol and
  // interface. Protocol defaults go in before the baud rate, character format and MODBUS options,
  // so those three keep the capture's values.
  s.ResetToDefaults(shown.model);
  s.protocol = shown.protocol;
  s.lineInterface = shown.lineInterface;
  s.ApplyProtocolDefaults(s.model, s.protocol, s.lineInterface);
  s.baudRate = shown.baudRate;
  s.charFormat = shown.charFormat;
  s.modbusOptions = shown.modbusOptions;
  // The line table and availability are rebuilt last, from the final protocol and interface.
  s.BuildLineTable(s.signalNameStyle);
  s.BuildLineAvailability();
  StoreExampleMessages(s);
  return s;
}
}  // namespace

// Always offline with no remote commands, and it shares only the copy buffer. `tab` is cast
// directly to CQmParameterDlg::Tab, so it must be one of that enum's values.
QDialog* NewSettingsShot(const capture::CLumarestDoc& doc, platform::Prompter& prompter, int tab,
                         UiContext& context, const EditorsFor& editorsFor, QWidget* parent) {
  const int32_t model = doc.settings.model;
  auto* dialog = new CQmParameterDlg(ShotSettings(doc), false, model, prompter, {},
                                     editorsFor(model), SettingsShared{context.copyBuffer}, parent);
  dialog->ShowTab(static_cast<CQmParameterDlg::Tab>(tab));
  return dialog;
}

QDialog* NewTriggerShot(const capture::CLumarestDoc& doc, platform::Prompter& prompter, int condition,
                        QWidget* parent) {
  settings::MeasurementSettings s = ShotSettings(doc);
  // Works on a copy of the first trigger. The form selects `condition` and applies it to that
  // copy, through the prompter, before the dialog is built from it.
  settings::TriggerSetting t = s.triggers[0];
  settings::ConditionForm form;
  form.Load(t);
  form.Select(condition, t);
  form.Apply(t, prompter);
  TriggerContext context;
  context.model = s.model;
  context.lineInterface = s.lineInterface;
  context.lineNames = settings::TriggerLineNames(s);
  return new CQmParaTriggerCond(t, context, prompter, parent);
}

}  // namespace lmr::ui
