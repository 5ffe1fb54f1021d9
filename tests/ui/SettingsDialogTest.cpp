// The measurement settings dialog through its widgets: validation on OK and
// Enter, Cancel after "初期化" and "ファイル読出", a saved file against
// `lumarest-cli settings set`, remote read and write with the simulated
// instrument, the trigger dialogs, and the transmit pane's "GT".
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "SimD2xx.h"
#include "Suites.h"
#include "UiFixture.h"
#include "app/ui/DataInputEditors.h"
#include "link/CommandSet.h"
#include "search/ui/CDataInputDig.h"
#include "settings/SettingsFile.h"
#include "settings/ui/CDockTxView.h"
#include "settings/ui/CQmParameterDlg.h"
#include "settings/ui/CVkTxListCtrl.h"
#include "settings/ui/PageWidgets.h"
#include "settings/ui/SettingsCommand.h"
#include "support/Process.h"
#include "ui/ProgressStatusBar.h"
#include "view/ui/CLumarestView.h"
#include "view/ui/CVkStatusBar.h"

namespace lmr::ui::test {

namespace {

// Reads the whole file in binary mode into one string, so two files can be compared byte for byte;
// a file that cannot be opened yields an empty string, because the iterator over a failed stream
// already equals the end iterator.
std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A record reset to the given model's defaults, with its line table (built with argument 0) and
// line availability built on top of them; the dialogs in this suite start from this record.
settings::MeasurementSettings Defaults(int32_t model) {
  settings::MeasurementSettings s;
  s.ResetToDefaults(model);
  s.BuildLineTable(0);
  s.BuildLineAvailability();
  return s;
}

// setCurrentIndex alone does not emit activated, so the signal is emitted by hand to run the
// handlers a user's choice would run. findText matches exactly and case-sensitively by default.
// When the text is missing, QVERIFY2 returns from this helper only and records the failure, naming
// the text.
void SelectText(QComboBox* box, const QString& text) {
  int i = box->findText(text);
  QVERIFY2(i >= 0, qPrintable(text));
  box->setCurrentIndex(i);
  box->activated(i);
}

// True only when some label in the dialog's status bar holds exactly `text`, so a longer label
// that merely contains it does not count.
bool StatusShows(const CQmParameterDlg& dialog, const QString& text) {
  const auto labels = dialog.StatusBar()->findChildren<QLabel*>();
  return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == text; });
}

// Connects the simulated instrument and keeps the live polling idle, as the
// window's command does while the dialog is open.
bool ConnectQuietly(FrameFixture& f) {
  // A failed connect returns false before anything is sent to the worker.
  if (!f.Run(app::Cmd::kConnect)) return false;
  // The flag is set on the link worker, the thread that uses the link, rather than here; the wait
  // that follows lets the queued work run before the caller goes on.
  f.frame->Worker()->Submit({.work = [&f] { f.link->transferFlag = 1; }});
  return f.WaitForLink();
}

// The dialog on a QM-22A record, reaching the instrument through the frame's
// link worker; its opening read starts at once.
std::unique_ptr<CQmParameterDlg> OnlineDialog(FrameFixture& f, platform::Prompter& prompter) {
  // An online dialog: with a remote built from the fixture's link and worker, its remote buttons
  // can be used, while the offline dialogs below find "remoteRead" disabled. Held by pointer so
  // that the test owns it across its event-loop waits.
  return std::make_unique<CQmParameterDlg>(Defaults(settings::kModel22A), true, 220, prompter,
                                           LinkSettingsRemote(*f.link, *f.frame->Worker()),
                                           SettingsEditors{}, SettingsShared{f.context.copyBuffer});
}

}  // namespace

// Each slot builds its own dialog or FrameFixture, so no state is shared between slots; the
// FrameFixture(true, "model=220") slots talk to the simulated bus device.
class SettingsDialogTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void okStaysOpenOnARejectedPage() {
    lmr::test::ScriptedPrompter prompter;
    settings::TxCopyBuffer copies;
    CQmParameterDlg dialog(Defaults(settings::kModel12A), false, 120, prompter, {}, {}, {copies});
    dialog.show();
    QCOMPARE(dialog.Tabs()->count(), 8);
    QCOMPARE(dialog.Tabs()->currentIndex(), int(CQmParameterDlg::kCom));
    // Offline with an empty remote, so remote reading cannot be started.
    QVERIFY(!dialog.Button("remoteRead")->isEnabled());
    // One above the 99999999 that is accepted at the end, so the timer's range is pinned from both
    // sides.
    dialog.TimerTab()->SetEdit(1)->setText("100000000");
    dialog.Button("ok")->click();
    QVERIFY(dialog.isVisible());
    // No accept ran, so result() keeps its starting value 0.
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(prompter.Texts(), std::vector<std::string>{"タイマー設定値が範囲外です。"});
    // Enter on the page checks it again without closing.
    dialog.ShowTab(CQmParameterDlg::kTimer);
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    // One message from the OK and one from the Enter: each check prompts again with the same text.
    QCOMPARE(prompter.messages.size(), size_t{2});
    dialog.TimerTab()->SetEdit(1)->setText("99999999");
    dialog.Button("ok")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // After the second OK, the value reaches the record as typed.
    QCOMPARE(dialog.Settings().timers[1].setValue, 99999999);
  }

  void qm10aHasNoLogicPageAndShowsTheActualSpeed() {
    lmr::test::ScriptedPrompter prompter;
    settings::TxCopyBuffer copies;
    CQmParameterDlg dialog(Defaults(settings::kModel10A), false, 100, prompter, {}, {}, {copies});
    // One page fewer than the eight of the QM-12A dialog in the previous test.
    QCOMPARE(dialog.Tabs()->count(), 7);
    dialog.ComTab()->ArbitraryBox()->setChecked(true);
    dialog.ComTab()->ArbitraryEdit()->setText("123456");
    // setText does not emit textEdited, so it is emitted by hand to update the actual-speed label
    // the way typing would.
    dialog.ComTab()->ArbitraryEdit()->textEdited("123456");
    // The error is worked out against 123400, the value stored below, not against the typed
    // 123456: (122880 − 123400) / 123400 = −520 / 123400 = −0.421%.
    QCOMPARE(dialog.ComTab()->ActualSpeed()->text(),
             QString("実際の通信速度：122880　誤差： -0.421%"));
    dialog.accept();
    QCOMPARE(dialog.Settings().baudRate, 123400);
  }

  void spiOnQm22aSwitchesTheComPage() {
    lmr::test::ScriptedPrompter prompter;
    settings::TxCopyBuffer copies;
    CQmParameterDlg dialog(Defaults(settings::kModel22A), false, 220, prompter, {}, {}, {copies});
    // Shown first, because isVisible on the com page's combos is false while the dialog is hidden.
    dialog.show();
    SelectText(dialog.ProtocolTab()->Combo(), "SPI");
    // Choosing SPI switches the interface to TTL and the speed to 100000, shows the clock-polarity
    // combo and hides parity.
    QCOMPARE(dialog.ComTab()->Combo("interface")->currentText(), QString("TTL"));
    QCOMPARE(dialog.ComTab()->Combo("speed")->currentText(), QString("100000"));
    QVERIFY(dialog.ComTab()->Combo("cpol")->isVisible());
    QVERIFY(!dialog.ComTab()->Combo("parity")->isVisible());
    dialog.accept();
    QCOMPARE(dialog.Settings().protocol, int32_t(settings::kSpi));
    QCOMPARE(dialog.Settings().lineInterface, int32_t(settings::kTtl));
  }

  void cancelLeavesTheDocumentUntouched() {
    FrameFixture f;
    f.doc.settings.baudRate = 19200;
    f.doc.settings.timers[2].setValue = 77;
    // Copied before the dialog runs, so the final comparison sees the document exactly as it was
    // set above.
    auto before = std::make_unique<settings::MeasurementSettings>(f.doc.settings);
    std::filesystem::path other = f.temp / "other.vks";
    settings::MeasurementSettings file = Defaults(settings::kModel12A);
    file.baudRate = 4800;
    // The file holds speed 4800, so the load below visibly changes the dialog's copy.
    QVERIFY(settings::SaveSettingsFile(file, other, f.prompter));
    bool ran = false;
    WhenShown<CQmParameterDlg>([&](CQmParameterDlg* d) {
      // Scripted before Initialize, whose confirmation is the first message checked at the end, so
      // that question is answered Ok.
      f.prompter.answers = {platform::Answer::Ok};
      d->Initialize();
      // The 77 set on the document has become 0 in the dialog's copy only.
      QCOMPARE(d->Settings().timers[2].setValue, 0);
      // The hook stands in for the file picker.
      d->chooseOpenFile = [&] { return QString::fromStdString(other.string()); };
      d->LoadFromFile();
      QCOMPARE(d->Settings().baudRate, 4800);
      ran = true;
      d->reject();
    });
    QVERIFY(f.frame->Run(app::Cmd::kInstrumentSettings));
    // Proves that the callback ran; otherwise its checks would never have been made.
    QVERIFY(ran);
    // Neither the reset nor the loaded speed reached the document after reject.
    QVERIFY(f.doc.settings == *before);
    QCOMPARE(f.prompter.messages.front().text,
             std::string("全設定を削除し、初期化します。\nよろしいですか？"));
  }

  void okReplacesTheDocumentsSettings() {
    FrameFixture f;
    WhenShown<CQmParameterDlg>([&](CQmParameterDlg* d) {
      d->CounterTab()->SetEdit(0)->setText("12");
      d->Button("ok")->click();
    });
    QVERIFY(f.frame->Run(app::Cmd::kInstrumentSettings));
    // The value typed on the counter page replaces the document's value once OK closes the dialog.
    QCOMPARE(f.doc.settings.counters[0].setValue, 12);
  }

  void savedFileEqualsSettingsSet() {
    lmr::test::TempDir temp;
    settings::MeasurementSettings start = Defaults(settings::kModel10A);
    std::filesystem::path in = temp / "in.vks";
    lmr::test::ScriptedPrompter prompter;
    QVERIFY(settings::SaveSettingsFile(start, in, prompter));
    settings::TxCopyBuffer copies;
    // The dialog starts from the same record that was saved to in.vks, so both sides begin alike.
    CQmParameterDlg dialog(start, false, 100, prompter, {}, {}, {copies});
    dialog.ComTab()->ArbitraryBox()->setChecked(true);
    dialog.ComTab()->ArbitraryEdit()->setText("123456");
    dialog.TimerTab()->SetEdit(0)->setText("100");
    dialog.ViewTab()->BacklightEdit()->setText("30");
    std::filesystem::path saved = temp / "dialog.vks";
    // The hook stands in for the save picker; SaveToFile writes to this path.
    dialog.chooseSaveFile = [&] { return QString::fromStdString(saved.string()); };
    dialog.SaveToFile();
    std::filesystem::path cli = temp / "cli.vks";
    // The command-line tool applies the same three edits to in.vks and writes cli.vks; the speed
    // is given as the same typed 123456.
    auto r = lmr::test::RunProcess(LMR_CLI_PATH, {"settings", "set", in.string(), cli.string(),
                                                  "baudRate=123456", "timers[0].setValue=100",
                                                  "backlightOff=30"});
    QCOMPARE(r.code, 0);
    // The tool must exit with 0, and the two files must match byte for byte.
    QVERIFY(FileBytes(saved) == FileBytes(cli));
  }

  void triggerDialogsStoreTheirKindOnly() {
    lmr::test::ScriptedPrompter prompter;
    settings::TxCopyBuffer copies;
    CQmParameterDlg dialog(Defaults(settings::kModel32A), false, 320, prompter, {}, {}, {copies});
    CTabQmParaTriger* page = dialog.TriggerTab();
    // The default texts of the first trigger row's condition, action and history buttons.
    QCOMPARE(page->ConditionButton(0)->text(), QString("エラー発生"));
    QCOMPARE(page->ActionButton(0)->text(), QString("ブザー"));
    QCOMPARE(page->HistoryButton(0)->text(), QString("□無効"));
    QString minusRange;
    // The hook replaces running the trigger dialog: it fills the action dialog and accepts it.
    page->runDialog = [&](QDialog& d) {
      auto* a = qobject_cast<CQmParaTriggerAction*>(&d);
      // Any other dialog is refused, so an unexpected one leaves the page unchanged.
      if (a == nullptr) return int(QDialog::Rejected);
      SelectText(a->Kind(), "保存");
      minusRange = a->Edit(5, 0)->text();
      a->Edit(5, 1)->setText("25");
      a->accept();
      // After accept the result is Accepted, which is the value the page gets back from the hook.
      return d.result();
    };
    page->ActionButton(2)->click();
    // The minus field opens with its padded zero, and that text carries over into the button's
    // text below.
    QCOMPARE(minusRange, QString("   0"));
    QCOMPARE(page->ActionButton(2)->text(), QString("保存：－   0 ：＋  25"));
    QString dtrAfter;
    page->runDialog = [&](QDialog& d) {
      auto* c = qobject_cast<CQmParaTriggerCond*>(&d);
      if (c == nullptr) return int(QDialog::Rejected);
      SelectText(c->Kind(), "制御ライン変化");
      SelectText(c->LineCombo(1), " ↓");
      SelectText(c->LineCombo(2), " ↑");
      dtrAfter = c->LineCombo(1)->currentText();
      c->accept();
      return d.result();
    };
    page->ConditionButton(2)->click();
    QCOMPARE(dtrAfter, QString(" ＊"));
    page->EnabledBox(2)->setChecked(true);
    dialog.accept();
    const auto& t = dialog.Settings().triggers[2];
    // The enable box is stored as 0xFF, not as 1.
    QCOMPARE(int(t.enabled), 0xFF);
    QCOMPARE(int(t.condition), 2);
    QCOMPARE(int(t.lineConditions[2]), 3);
    QCOMPARE(int(t.lineConditions[1]), 0);
    QCOMPARE(int(t.action), 5);
    QCOMPARE(int(t.actionValue2), 25);
  }

  // "リモート読出" and "リモート書込" run on the link worker: the commands wait
  // meanwhile, and the record read back through the link is the dialog's.
  void remoteReadChangeWriteRoundTrip() {
    // The fixture's simulated instrument reports model 220, which is checked against the link
    // below.
    FrameFixture f(true, "model=220");
    QVERIFY(ConnectQuietly(f));
    QCOMPARE(f.link->modelCode, 220);
    link::LinkWorker& worker = *f.frame->Worker();
    std::atomic<int> exchanges{0};
    std::atomic<int> offWorker{0};
    SettingsRemote remote = LinkSettingsRemote(*f.link, worker);
    // Counts every remote exchange, and separately those that do not run on the link worker's
    // thread.
    auto count = [&] {
      ++exchanges;
      if (std::this_thread::get_id() != worker.ThreadId()) ++offWorker;
    };
    // The init-captures keep the original read and write, so each wrapper counts and then forwards
    // to them.
    remote.read = [count, read = remote.read](int32_t m, settings::MeasurementSettings& s,
                                              platform::Progress& p) {
      count();
      return read(m, s, p);
    };
    remote.write = [count, write = remote.write](int32_t m, const settings::MeasurementSettings& s,
                                                 platform::Progress& p) {
      count();
      return write(m, s, p);
    };
    lmr::test::ScriptedPrompter prompter;
    settings::TxCopyBuffer copies;
    CQmParameterDlg dialog(Defaults(settings::kModel22A), true, 220, prompter, std::move(remote),
                           {}, {copies});
    dialog.show();
    // The opening read.
    QVERIFY(dialog.RemoteBusy());
    // During the opening read each of the six buttons is disabled, so no second exchange can
    // start.
    for (const char* name : {"ok", "cancel", "remoteRead", "remoteWrite", "load", "initialize"})
      QVERIFY2(!dialog.Button(name)->isEnabled(), name);
    QTRY_VERIFY(!dialog.RemoteBusy());
    QVERIFY(StatusShows(dialog, "読込完了"));
    QVERIFY(dialog.Button("remoteRead")->isEnabled());
    // The read's progress label ("書込中", its percentage) has gone with it.
    QProgressBar* bar = dialog.StatusBar()->Progress();
    // The progress bar is reset to 0 with its text hidden once the read is over.
    QTRY_VERIFY(!bar->isTextVisible() && bar->value() == 0);

    // The second exchange: a read started by the user.
    dialog.Button("remoteRead")->click();
    QVERIFY(dialog.RemoteBusy());
    QTRY_VERIFY(!dialog.RemoteBusy());
    dialog.ComTab()->ArbitraryBox()->setChecked(true);
    dialog.ComTab()->ArbitraryEdit()->setText("12345");
    // Edited through the dialog's pages, so the write sends these values.
    settings::TriggerSetting& t = dialog.Pages().triggers[4];
    t.enabled = 0xFF;
    t.condition = 3;
    t.conditionValue = 500;
    std::vector<settings::DataCell> cells{{1, 'H'}, {1, 'i'}, {8, 0}};
    // The instrument keeps no CRC range, so the entry has none.
    settings::StoreTxEntry(dialog.Pages().tx.entries, *dialog.Pages().tx.pool, 3, 0, 0, cells);
    // The third and last exchange.
    dialog.Button("remoteWrite")->click();
    QVERIFY(dialog.RemoteBusy());
    QVERIFY(!dialog.Button("ok")->isEnabled());
    QTRY_VERIFY(!dialog.RemoteBusy());
    QVERIFY(StatusShows(dialog, "書込完了"));
    QTRY_VERIFY(!bar->isTextVisible() && bar->value() == 0);
    QVERIFY(prompter.messages.empty());
    QVERIFY(f.prompter.messages.empty());
    // Opening read, user read and write: three, none of them off the worker.
    QCOMPARE(exchanges.load(), 3);
    QCOMPARE(offWorker.load(), 0);

    // Shared pointers keep the buffers alive for the queued work, which reads back through the
    // link independently of the dialog.
    auto back = std::make_shared<settings::MeasurementSettings>(Defaults(settings::kModel22A));
    auto read = std::make_shared<bool>(false);
    worker.Submit({.work = [&f, back, read] {
      *read = f.link->CommandsFor(220).ReadSettings(link::Owner::None, 220, *back, nullptr, false);
    }});
    QVERIFY(f.WaitForLink());
    QVERIFY(*read);
    // The typed 12345 comes back as 12340, just as 123456 became 123400 on the QM-10A: both keep
    // the first four digits.
    QCOMPARE(back->baudRate, 12340);
    QCOMPARE(back->triggers[4].conditionValue, 500);
    QCOMPARE(back->txEntries[3].count, int16_t(3));
    settings::MeasurementSettings mine = dialog.Settings();
    // The backlight level is left out of the comparison by copying the instrument's value over the
    // dialog's.
    mine.backlightLevel = back->backlightLevel;
    QVERIFY(*back == mine);
  }

  // A read that breaks off after some blocks leaves the record and the pages
  // as they were; the user reads the link's message.
  void aReadFailingMidwayKeepsTheBlocksRead() {
    FrameFixture f(true, "model=220");
    QVERIFY(ConnectQuietly(f));
    lmr::test::ScriptedPrompter prompter;
    auto shown = OnlineDialog(f, prompter);
    CQmParameterDlg& dialog = *shown;
    dialog.show();
    QTRY_VERIFY(!dialog.RemoteBusy());
    // Snapshot of the record after the opening read, to prove below that the failed read still
    // changed it.
    const auto before = std::make_unique<settings::MeasurementSettings>(dialog.Settings());
    QVERIFY(!dialog.ComTab()->ArbitraryBox()->isChecked());

    // The instrument now holds other settings, in its first block too.
    auto other = std::make_shared<settings::MeasurementSettings>(Defaults(settings::kModel22A));
    other->baudRate = 12340;
    other->triggers[4].conditionValue = 500;
    auto wrote = std::make_shared<bool>(false);
    // Written on the link worker, so the instrument's record differs from the dialog's, starting
    // with the speed in the first block.
    f.frame->Worker()->Submit({.work = [&f, other, wrote] {
      *wrote = f.link->CommandsFor(220).WriteSettings(link::Owner::None, 220, *other, nullptr);
    }});
    QVERIFY(f.WaitForLink());
    QVERIFY(*wrote);

    // Cleared so that CountOf counts only the commands of the read below.
    sim::BusDevice().ClearReceived();
    // A 100 ms lag keeps the read slow enough to switch the device while it is still reading.
    sim::BusDevice().Reconfigure([](sim::SimConfig& c) { c.lagMs = 100; });
    dialog.Button("remoteRead")->click();
    // Three SRE commands seen means the read is past its first blocks when the failures begin.
    QTRY_VERIFY(sim::BusDevice().CountOf("SRE") >= 3);
    sim::BusDevice().Reconfigure([](sim::SimConfig& c) {
      c.lagMs = 0;
      // A count this large makes every further answer fail, retries included.
      c.nak.count = 1000;
    });
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.RemoteBusy(), 20000);
    // Back to normal answers once the read has given up.
    sim::BusDevice().Reconfigure([](sim::SimConfig& c) { c.nak.count = 0; });

    // The first block (the speed) arrived before the failure and is kept;
    // the pages were reloaded from it.
    QCOMPARE(f.prompter.Texts(), std::vector<std::string>{link::kMsgCommFailed});
    // The speed from the first block read replaces the old one, and the com page shows it as an
    // arbitrary speed.
    QCOMPARE(dialog.Settings().baudRate, 12340);
    QVERIFY(dialog.ComTab()->ArbitraryBox()->isChecked());
    QVERIFY(!(dialog.Settings() == *before));
    // No completion message, and OK is usable again after the failure.
    QVERIFY(!StatusShows(dialog, "読込完了"));
    QVERIFY(dialog.Button("ok")->isEnabled());
  }

  // While the instrument answers slowly the window thread keeps turning and
  // the progress in pane 2 moves.
  void aLaggingReadKeepsTheWindowTurning() {
    FrameFixture f(true, "model=220");
    QVERIFY(ConnectQuietly(f));
    // Each answer lags 300 ms, so the opening read lasts long enough to watch.
    sim::BusDevice().Reconfigure([](sim::SimConfig& c) { c.lagMs = 300; });
    lmr::test::ScriptedPrompter prompter;
    auto shown = OnlineDialog(f, prompter);
    CQmParameterDlg& dialog = *shown;
    dialog.show();
    int turns = 0;
    QTimer timer;
    // The timer only fires while the window thread's event loop turns, so each tick during the
    // read proves the thread is not blocked.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (dialog.RemoteBusy()) ++turns;
    });
    timer.start(20);
    // 25 ticks at 20 ms is at least half a second of turning while busy.
    QTRY_VERIFY_WITH_TIMEOUT(turns >= 25, 10000);
    // The progress bar moves during the read rather than jumping at its end.
    QTRY_VERIFY(dialog.StatusBar()->Progress()->value() >= 10);
    QVERIFY(dialog.RemoteBusy());
    sim::BusDevice().Reconfigure([](sim::SimConfig& c) { c.lagMs = 0; });
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.RemoteBusy(), 20000);
    QVERIFY(StatusShows(dialog, "読込完了"));
  }

  // "ﾘｾｯﾄ" runs on the worker too and shows what the instrument reports.
  void counterResetShowsTheInstrumentsValue() {
    FrameFixture f(true, "model=220");
    QVERIFY(ConnectQuietly(f));
    lmr::test::ScriptedPrompter prompter;
    auto shown = OnlineDialog(f, prompter);
    CQmParameterDlg& dialog = *shown;
    QTRY_VERIFY(!dialog.RemoteBusy());
    sim::BusDevice().ClearReceived();
    // Set directly on the device because the link is idle after the opening read.
    sim::BusDevice().counterResetValues[2] = 7;  // the link is idle
    dialog.ResetCounter(2);
    QVERIFY(dialog.RemoteBusy());
    QTRY_VERIFY(!dialog.RemoteBusy());
    // Exactly one SWC command reaches the device.
    QCOMPARE(sim::BusDevice().CountOf("SWC"), 1);
    QCOMPARE(dialog.Settings().counters[2].currentValue, 7);
    // The instrument's 7 lands both in the record and in the counter page's text.
    QCOMPARE(dialog.Pages().counter.current[2], settings::CurrentValueText(7));
  }

  void transmitPaneSendsTheSelectedEntry() {
    FrameFixture f(true, "model=220");
    QVERIFY(f.Run(app::Cmd::kConnect));
    // Emptied so that entry 11 is the only entry in the pane.
    f.doc.settings.txEntries = {};
    std::vector<settings::DataCell> cells{{1, 'A'}};
    settings::StoreTxEntry(f.doc.settings, 11, 0, 0, cells);
    CDockTxView* pane = f.frame->TxPane();
    pane->RefreshTxView(f.doc.settings, false);
    // The refresh shows the stored cells in row 11's text column.
    QVERIFY(!pane->List()->item(11, 1)->text().isEmpty());
    // Selecting the row is what makes the link worker send "GT"; no button is pressed.
    pane->List()->selectRow(11);
    // The count is read under the simulator's lock, which orders the entry
    // the link worker's "GT" set before the read that follows.
    QTRY_VERIFY(sim::BusDevice().CountOf("GT") >= 1);
    QCOMPARE(sim::BusDevice().selectedEntry, 11);
    // The pane clears its selection once the entry has been sent.
    QTRY_COMPARE(pane->List()->SelectedRow(), -1);
  }

  // OK on an unchanged dialog over an opened frame-mode capture whose records
  // hold idle and stamp items (the live settings show neither): the capture
  // keeps its idle and time columns and the same rows.
  void okKeepsWhatDescribesTheRecordsOfAnOpenedCapture() {
    FrameFixture f;
    capture::GeneratorOptions gen;
    gen.records = 3000;
    f.doc.settings.displayMode = 1;
    QVERIFY(f.frame->OpenFile(
        QString::fromStdString(WriteCapture(f.temp.path(), "idle.VKD", gen).string())));
    // The document's own settings show no idle column, unlike the capture's recorded settings
    // checked below.
    QCOMPARE(f.doc.settings.idleDisplay, 0);
    CLumarestView* view = f.frame->View();
    const auto counted = [view] { return !view->Core().RowCountPending(); };
    // Waits for the row count so that totalRows and the layout are final before they are recorded.
    QVERIFY(QTest::qWaitFor(counted, 60000));
    const auto recorded =
        std::make_unique<settings::MeasurementSettings>(f.doc.captureInfo.settings);
    QVERIFY(recorded->idleDisplay != 0 && recorded->timeStampDisplay != 0);
    const view::ViewLayout before = view->Core().layout();
    const int64_t rows = view->Core().totalRows();
    // The idle column lies left of the data column.
    QVERIFY(before.dataX > before.idleX);

    WhenShown<CQmParameterDlg>([](CQmParameterDlg* d) { d->Button("ok")->click(); });
    QVERIFY(f.frame->Run(app::Cmd::kInstrumentSettings));
    // The OK may lay the view out again and count again, so the wait is repeated before comparing.
    QVERIFY(QTest::qWaitFor(counted, 60000));

    // The capture's recorded settings, the data column's position, the cells per row and the row
    // count are unchanged.
    QVERIFY(f.doc.captureInfo.settings == *recorded);
    QCOMPARE(view->Core().layout().dataX, before.dataX);
    QCOMPARE(view->Core().layout().cellsPerRow, before.cellsPerRow);
    QCOMPARE(view->Core().totalRows(), rows);
  }

  // The check-code kind chosen on the data-input dialog's CRC page is the
  // kind that page opens with next time, in this run and, from the profile,
  // in the next.
  void transmitEditorOpensWithTheSavedCheckKind() {
    FrameFixture f;
    StoreExampleMessages(f.doc.settings);
    // Opens entry 2 (a message with a CRC) in the data-input dialog from the
    // transmit page; notes the kind its CRC page shows and picks `pick`.
    const auto editEntry = [&f](const QString& pick) {
      // A shared pointer, so that the nested callbacks, which capture by value, write to the
      // string this lambda returns.
      auto shown = std::make_shared<QString>();
      WhenShown<CQmParameterDlg>([shown, pick](CQmParameterDlg* d) {
        d->ShowTab(CQmParameterDlg::kTx);
        d->TxTab()->List()->selectRow(2);
        // Registered before the edit button is clicked, so it is ready when the data-input dialog
        // opens.
        WhenShown<CDataInputDig>([shown, pick](CDataInputDig* input) {
          input->SelectTab(3);
          *shown = input->CheckKindBox()->currentText();
          SelectText(input->CheckKindBox(), pick);
          input->DefaultButton()->click();
        });
        d->TxTab()->findChild<QPushButton*>("edit")->click();
        // OK closes the settings dialog after the data-input dialog has ended.
        d->Button("ok")->click();
      });
      // Returns once the settings dialog has closed, by which time `shown` is filled.
      f.frame->Run(app::Cmd::kInstrumentSettings);
      return *shown;
    };
    // Each call returns the kind its CRC page opened with; here the first opens with CRC-16, and
    // each later one opens with the kind picked in the call before.
    QCOMPARE(editEntry("LRC-偶数"), QString("CRC-16"));
    QCOMPARE(editEntry("LRC-偶数"), QString("LRC-偶数"));
    QCOMPARE(editEntry("CRC-16"), QString("LRC-偶数"));
    QCOMPARE(editEntry("LRC-偶数"), QString("CRC-16"));
    // Kept in the profile when the window closes, and read back by the next.
    f.frame.reset();
    // The last pick, LRC-偶数, is stored as 12.
    QCOMPARE(f.store.ints["CrcType"], int64_t{12});
    // A new frame on the same store reads the kind back, so the next edit opens with LRC-偶数.
    f.frame = std::make_unique<CMainFrame>(f.prompter, f.store, f.doc, nullptr, f.context);
    f.frame->show();
    QCOMPARE(editEntry("CRC-16"), QString("LRC-偶数"));
  }

  // After an edit ("編集", "ペースト", "消去" on a row clicked far into the
  // wide text column) the row is in view from its first column: its number
  // and the start of its text.
  void editedTransmitRowIsShownFromItsStart() {
    lmr::test::ScriptedPrompter prompter;
    SettingsEditors editors;
    // The editor stands in for the data-input dialog: it fills 120 cells, which makes the text
    // column much wider than the page.
    editors.transmit = [](QWidget*, settings::TxCopyBuffer& entry) {
      entry.count = 120;
      for (int i = 0; i < entry.count; ++i)
        entry.cells[static_cast<size_t>(i)] = {1, static_cast<uint8_t>('A' + i % 26)};
      return true;
    };
    settings::TxCopyBuffer copies;
    CQmParameterDlg dialog(Defaults(settings::kModel22A), false, 220, prompter, {},
                           std::move(editors), {copies});
    dialog.resize(700, 600);
    dialog.show();
    dialog.ShowTab(CQmParameterDlg::kTx);
    CVkTxListCtrl* list = dialog.TxTab()->List();
    // Waits until the dialog is exposed so that geometry and scroll ranges are real.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // True when row `row`'s number cell lies wholly inside the viewport.
    const auto numberInView = [list](int row) {
      return list->viewport()->rect().contains(list->visualRect(list->model()->index(row, 0)));
    };
    // The text column reaches far past the page.
    QTRY_VERIFY(list->isVisible() && list->horizontalScrollBar()->maximum() > 0);
    const int row = 40;
    for (const char* action : {"edit", "paste", "erase"}) {
      // The row's text far to the right, as a user scrolls to read it, and
      // clicked there.
      list->scrollTo(list->model()->index(row, 1));
      list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
      const QRect text = list->visualRect(list->model()->index(row, 1));
      // Clicked 20 pixels from the viewport's right edge, on the row's text.
      const QPoint at(list->viewport()->width() - 20, text.center().y());
      // Before each action the row's number is out of view.
      QVERIFY(!numberInView(row));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      QCOMPARE(list->SelectedRow(), row);
      dialog.TxTab()->findChild<QPushButton*>(action)->click();
      // After "edit", the row's text begins with the text of the editor's first cell, 'A'.
      if (QString(action) == "edit")
        QVERIFY(list->item(row, 1)->text().startsWith(
            QString::fromStdString(CellsText(std::vector<settings::DataCell>{{1, 'A'}}, false))));
      // Lets queued scrolling run before the check.
      QCoreApplication::processEvents();
      QVERIFY2(numberInView(row), action);
      // The horizontal scroll is back at 0, so the row is shown from its first column.
      QCOMPARE(list->horizontalScrollBar()->value(), 0);
    }
  }

  // The pages' edit buttons open the data-input dialog in its modes and take
  // its cells only when it ends with its default button.
  void pageEditorsUseTheDataInputDialog() {
    lmr::test::ScriptedPrompter prompter;
    GlyphCache glyphs;
    int checkKind = search::kCheckCrc16;
    // checkKind is passed in as a variable, starting at the CRC-16 kind.
    SettingsEditors editors = DataInputEditors(prompter, 120, {glyphs}, checkKind);
    QVERIFY(editors.transmit && editors.pattern && editors.cell);

    settings::TxCopyBuffer entry;
    entry.count = 1;
    entry.cells[0] = {1, 'A'};
    // A zero-delay timer fires inside the modal dialog's own event loop, because editors.transmit
    // blocks until the dialog ends; the dialog is found as the active modal widget.
    QTimer::singleShot(0, [] {
      auto* dialog = qobject_cast<CDataInputDig*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      dialog->SelectTab(0);
      dialog->CharacterButton('B')->click();
      dialog->DefaultButton()->click();
    });
    QVERIFY(editors.transmit(nullptr, entry));
    // 'B' is added to the one cell already there, and the default button hands both back.
    QCOMPARE(entry.count, 2);
    // 'A' may be the first or the second cell, so either position is accepted.
    QVERIFY((entry.cells[0] == settings::DataCell{1, 'A'}) || (entry.cells[1] == settings::DataCell{1, 'A'}));

    settings::TxCopyBuffer untouched = entry;
    QTimer::singleShot(0, [] {
      auto* dialog = qobject_cast<CDataInputDig*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      dialog->SelectTab(0);
      dialog->CharacterButton('C')->click();
      dialog->CancelButton()->click();
    });
    // Cancel makes the editor return false and leaves the entry's count as it was, although 'C'
    // was clicked.
    QVERIFY(!editors.transmit(nullptr, entry));
    QCOMPARE(entry.count, untouched.count);

    QTimer::singleShot(0, [] {
      auto* dialog = qobject_cast<CDataInputDig*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      dialog->SelectTab(0);
      dialog->CharacterButton('Z')->click();
      dialog->DefaultButton()->click();
    });
    // The cell editor, started with no cells, returns the single cell chosen, with 'Z' as its
    // operand.
    std::optional<std::vector<settings::DataCell>> frameCode = editors.cell(nullptr, {});
    QVERIFY(frameCode.has_value());
    QCOMPARE(static_cast<int>(frameCode->size()), 1);
    QCOMPARE(static_cast<int>(frameCode->front().operand), static_cast<int>('Z'));
  }
};

// The suite is registered when this object is constructed at startup.
static RegisterSuite<SettingsDialogTest> registerSettingsDialogTest;

}  // namespace lmr::ui::test

#include "SettingsDialogTest.moc"
