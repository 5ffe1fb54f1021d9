// The data-input dialog through its widgets, and searching from the window:
// Ctrl+F1 with the dialog, F3 and Shift+F3, compared with the search engine
// the command-line tool prints from.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

#include "Suites.h"
#include "UiFixture.h"
#include "search/FindRecord.h"
#include "search/ui/CDataInputDig.h"
#include "view/ui/CLumarestView.h"

namespace lmr::ui::test {

using app::Cmd;
using search::CellKind;
using search::EditCell;

namespace {

// Runs `act` on the data-input dialog once it is shown modally.
void WhenShown(std::function<void(CDataInputDig*)> act) {
  // A zero-delay shot runs once the event loop turns, which happens inside the modal dialog's own
  // loop. So WhenShown must be called before the command that opens the dialog. A failing QVERIFY
  // here returns only from this lambda.
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<CDataInputDig*>(QApplication::activeModalWidget());
    QVERIFY(dialog != nullptr);
    act(dialog);
  });
}

// Each byte becomes a character cell, in order.
std::vector<EditCell> Chars(std::string_view s) {
  std::vector<EditCell> cells;
  for (char c : s) cells.push_back(EditCell::Character(static_cast<uint8_t>(c)));
  return cells;
}

// The first record of `kind` from the start of the capture.
int32_t FirstOfKind(const capture::CaptureInfo& info, uint32_t kind, int32_t from) {
  // The scan runs from `from` through `last` inclusive and returns -1 when no record of that kind
  // follows.
  for (int32_t i = from; i <= info.last; ++i)
    if (capture::Kind(info, i) == kind) return i;
  return -1;
}

}  // namespace

class DataInputDialogTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void hexDigitsPairIntoOneCell() {
    lmr::test::ScriptedPrompter prompter;
    GlyphCache glyphs;
    CDataInputDig d(search::DataInput::ForSearch(search::SearchCriteria(), 120), prompter,
                    {glyphs});
    d.SelectTab(1);
    QCOMPARE(d.Tabs()->tabText(1), QString("１６進数"));
    d.HexButton(4)->click();
    // One hex digit alone stays a half-digit cell; the second digit completes it into one byte,
    // 0x41, which equals Chars("A").
    QCOMPARE(d.Data().edit.Cells(), (std::vector<EditCell>{{CellKind::kHalfDigit, 4}}));
    d.HexButton(1)->click();
    QCOMPARE(d.Data().edit.Cells(), Chars("A"));
    // Typed on the keyboard as well.
    d.Edit()->setFocus();
    // The typed "4g2" gives one more byte, 0x42, so "g" adds nothing.
    QTest::keyClicks(d.Edit(), "4g2");
    QCOMPARE(d.Data().edit.Cells(), Chars("AB"));
    // Tick refreshes the position pane, which then shows the caret after the two cells.
    d.Tick();
    QCOMPARE(d.PositionPane()->text(), QString("Pos 2"));
  }

  void selectionIsReplacedByTyping() {
    lmr::test::ScriptedPrompter prompter;
    GlyphCache glyphs;
    CDataInputDig d(search::DataInput::ForSearch(search::SearchCriteria(), 120), prompter,
                    {glyphs});
    QTest::keyClicks(d.Edit(), "ABCD");
    QTest::keyClick(d.Edit(), Qt::Key_Left);
    QTest::keyClick(d.Edit(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(d.Edit(), Qt::Key_Left, Qt::ShiftModifier);
    d.Tick();
    // With the caret after C, two Shift+Left presses select cells 1-2 (B and C).
    QCOMPARE(d.PositionPane()->text(), QString("Pos 1 - 2"));
    // Typing replaces the selection, and a character button then inserts at the caret that
    // follows.
    QTest::keyClicks(d.Edit(), "x");
    QCOMPARE(d.Data().edit.Cells(), Chars("AxD"));
    d.CharacterButton('Z')->click();
    QCOMPARE(d.Data().edit.Cells(), Chars("AxZD"));
  }

  void triggerPatternStopsAtSixteenCells() {
    lmr::test::ScriptedPrompter prompter;
    GlyphCache glyphs;
    CDataInputDig d(search::DataInput::ForTrigger({}, 0, {}, {}), prompter, {glyphs});
    QCOMPARE(d.Tabs()->count(), 3);
    QCOMPARE(d.DefaultButton()->text(), QString("OK"));
    // 20 button clicks plus 3 typed keys still leave 16 cells, and a mask click on tab 2 does not
    // add a seventeenth.
    for (int i = 0; i < 20; ++i) d.CharacterButton('a' + i)->click();
    QTest::keyClicks(d.Edit(), "xyz");
    QCOMPARE(d.Data().edit.Size(), 16);
    d.SelectTab(2);
    d.MaskButton(0)->click();
    QCOMPARE(d.Data().edit.Size(), 16);
  }

  void cancelLeavesMasksAndRangesAlone() {
    lmr::test::ScriptedPrompter prompter;
    GlyphCache glyphs;
    settings::TriggerSetting trigger;
    trigger.pattern[0] = {1, 'A'};
    const settings::TriggerSetting before = trigger;
    WhenShown([](CDataInputDig* d) {
      d->SelectTab(2);
      d->BitButton(0, 0)->click();
      QCOMPARE(d->BitButton(0, 0)->text(), QString("0"));
      // editBound stands in for the bound dialog, so the bound button takes "0" without waiting
      // for input.
      d->editBound = [](std::vector<EditCell>& cells) {
        cells = Chars("0");
        return true;
      };
      d->BoundButton(1, false)->click();
      d->AnyByteButton()->click();
      d->CancelButton()->click();
    });
    // Cancel makes EditPattern return false and leaves the trigger equal to `before`, even after
    // the bit, bound and any-byte clicks.
    QVERIFY(!CDataInputDig::EditPattern(trigger, prompter, {glyphs}, nullptr));
    QVERIFY(trigger == before);
    WhenShown([](CDataInputDig* d) {
      d->SelectTab(2);
      // After two clicks on the same bit button, mask 3 ends with mustBeOne 0x01.
      for (int k = 0; k < 2; ++k) d->BitButton(3, 7)->click();
      d->editBound = [](std::vector<EditCell>& cells) {
        cells = Chars("9");
        return true;
      };
      d->BoundButton(2, true)->click();
      d->DefaultButton()->click();
    });
    QVERIFY(CDataInputDig::EditPattern(trigger, prompter, {glyphs}, nullptr));
    QCOMPARE(trigger.masks[3].mustBeOne, uint8_t{0x01});
    QCOMPARE(trigger.ranges[2].highOn, uint8_t{1});
    QCOMPARE(trigger.ranges[2].high, uint8_t{'9'});
    // The pattern cell set before either dialog survives the OK.
    QCOMPARE(trigger.pattern[0], (settings::DataCell{1, 'A'}));
  }

  void crcPageInsertsAndKeepsTheDialogOpenOnBadPositions() {
    lmr::test::ScriptedPrompter prompter;
    GlyphCache glyphs;
    const std::vector<settings::DataCell> cells = {{1, 1}, {1, 3}, {1, 0}, {1, 0}, {1, 0}, {1, 10}};
    CDataInputDig d(search::DataInput::ForTransmit(cells, 6, 0, 5, 10, 120), prompter, {glyphs});
    QCOMPARE(d.Tabs()->count(), 4);
    d.SelectTab(3);
    d.Data().edit.SetCaret(6);
    // With the caret at the end (6), the check insertion adds two check cells, so the size goes
    // from 6 to 8.
    d.InsertCheckButton()->click();
    QCOMPARE(d.Data().edit.Size(), 8);
    QCOMPARE(d.Data().edit.Cells()[6], (EditCell{CellKind::kCheck, 0xC5}));
    QCOMPARE(d.Data().edit.Cells()[7], (EditCell{CellKind::kCheck, 0xCD}));
    // A start of 4 past an end of 3 makes OK show the out-of-range message instead of closing.
    // show() is needed so isVisible can prove the dialog stayed open.
    d.CheckEdit(false)->setText("4");
    d.CheckEdit(true)->setText("3");
    d.show();
    d.DefaultButton()->click();
    QVERIFY(d.isVisible());
    QCOMPARE(prompter.messages.back().text, std::string("終了位置が範囲外です(0～250)。"));
    QCOMPARE(prompter.messages.back().caption, std::string("確認"));
    d.close();
  }

  void errorOutputPageFollowsTheCaret() {
    lmr::test::ScriptedPrompter prompter;
    GlyphCache glyphs;
    const std::vector<settings::DataCell> cells = {{1, 'A'}, {5, 'B'}, {8, 0}};
    CDataInputDig d(search::DataInput::ForTransmit(cells, 3, 0, 0, 10, 120), prompter, {glyphs});
    d.SelectTab(2);
    d.Data().edit.SetCaret(1);
    d.Tick();
    // With the caret on the second cell, box 0 is checked and box 1 is not.
    QCOMPARE(d.OutputBox(0)->checkState(), Qt::Checked);
    QCOMPARE(d.OutputBox(1)->checkState(), Qt::Unchecked);
    d.Data().edit.SetCaret(0);
    d.OutputBox(1)->click();  // FE on the character under the caret
    // Box 1 turns the character under the caret into an FE-output cell and keeps its byte.
    QCOMPARE(d.Data().edit.Cells()[0], (EditCell{CellKind::kFeOutput, 'A'}));
    QCOMPARE(d.OutputBox(1)->checkState(), Qt::Checked);
    d.Data().edit.SetCaret(2);
    d.Tick();
    // With the caret at 2, box 0 shows a partial check.
    QCOMPARE(d.OutputBox(0)->checkState(), Qt::PartiallyChecked);
  }

  // The window: Ctrl+F1, a byte pattern, "検索", then F3 and Shift+F3; the
  // same for an error, an idle and a date/time search. Each hit is the one
  // the search engine (which `lumarest-cli search` prints) finds.
  void searchFromTheWindow() {
    FrameFixture f;
    capture::GeneratorOptions options;
    options.records = 30000;
    options.seed = 5;
    QVERIFY(f.frame->OpenFile(QString::fromStdString(
        WriteCapture(f.temp.path(), "search.VKD", options).string())));
    f.frame->show();
    // The window must be active for the Ctrl+F1 and F3 key clicks to reach it.
    QVERIFY(QTest::qWaitForWindowActive(f.frame.get()));
    const capture::CaptureInfo& info = f.doc.captureInfo;
    CLumarestView* view = f.frame->View();

    // The pattern: the first two SD data bytes of the capture.
    const int32_t first = FirstOfKind(info, 1, info.first);
    const int32_t second = FirstOfKind(info, 1, first + 1);
    // The data byte is the low byte of the record's upper half.
    const uint8_t b1 = capture::Hi(info, first) & 0xFF, b2 = capture::Hi(info, second) & 0xFF;
    search::SearchCriteria expected = view->Search().criteria;
    expected.patternLength = 2;
    expected.pattern[0] = {1, b1};
    expected.pattern[1] = {1, b2};
    // Starting from -1 the engine searches from the beginning, and the second search starts from
    // the first hit. These are the positions the window must reach.
    QVERIFY(search::FindRecord(expected, info, -1, search::kForward));
    const int hit1 = expected.hitStart;
    QVERIFY(search::FindRecord(expected, info, hit1, search::kForward));
    const int hit2 = expected.hitStart;

    WhenShown([&](CDataInputDig* d) {
      d->SelectTab(1);
      QTest::keyClicks(d->Edit(), QString::asprintf("%02X%02X", b1, b2));
      d->DefaultButton()->click();
    });
    // Ctrl+F1 opens the dialog that the WhenShown queued above fills in.
    QTest::keyClick(f.frame.get(), Qt::Key_F1, Qt::ControlModifier);
    QCOMPARE(view->Search().criteria.hitStart, hit1);
    QCOMPARE(view->Core().Highlight().startIndex, hit1);
    // The modal dialog took focus, so the frame is activated again before F3 is sent to it.
    f.frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.frame.get()));
    QTest::keyClick(f.frame.get(), Qt::Key_F3);
    QCOMPARE(view->Search().criteria.hitStart, hit2);
    QTest::keyClick(f.frame.get(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(view->Search().criteria.hitStart, hit1);
    QVERIFY(f.prompter.messages.empty());

    // An error, an idle gap of at least 1 ms and a stamp from 2000 on.
    struct Kind {
      int tab;
      std::function<void(CDataInputDig*)> fill;
      std::function<void(search::SearchCriteria&)> criterion;
    };
    // Each kind gives its tab index, how to fill the tab's widgets, and the criteria the engine is
    // expected to use. For example, 0.001 entered on the idle page becomes idleLow 10.
    const std::vector<Kind> kinds = {
        {3, [](CDataInputDig*) {}, [](search::SearchCriteria& c) { c.kind = search::kError; }},
        {4, [](CDataInputDig* d) { d->IdleEdit(false)->setText("0.001"); },
         [](search::SearchCriteria& c) {
           c.kind = search::kIdle;
           c.idleLow = 10;
         }},
        {5,
         [](CDataInputDig* d) {
           d->DateEdit(false)->setDate(QDate(2000, 1, 1));
           d->TimeEdit(false)->setTime(QTime(0, 0, 0));
           d->DateEdit(true)->setDate(QDate(2098, 12, 31));
         },
         [](search::SearchCriteria& c) {
           c.kind = search::kDateTime;
           c.dateLow = {2000, 1, 0, 1, 0, 0, 0, 0};
           c.timeLow = c.dateLow;
           c.dateHigh = {2098, 12, 0, 31, 0, 0, 0, 0};
         }},
    };
    for (const Kind& k : kinds) {
      search::SearchCriteria c = view->Search().criteria;
      k.criterion(c);
      // timeHigh is taken from the window's criteria, so the expected criteria differ only in the
      // fields this kind sets.
      c.timeHigh = view->Search().criteria.timeHigh;
      std::vector<int> hits;
      // The two expected hits are found forward from the window's search position, each from the
      // one before.
      int from = view->Search().searchPosition;
      for (int n = 0; n < 2; ++n) {
        QVERIFY(search::FindRecord(c, info, from, search::kForward));
        hits.push_back(c.hitStart);
        from = c.hitStart;
      }
      WhenShown([&](CDataInputDig* d) {
        // After a byte search the dialog reopens on the character tab, not on the hex tab it was
        // closed on.
        QCOMPARE(d->Tabs()->tabText(d->Tabs()->currentIndex()), QString("文字"));
        d->Tabs()->setCurrentIndex(k.tab);
        k.fill(d);
        d->DefaultButton()->click();
      });
      QVERIFY(f.frame->Run(Cmd::kSearch));
      QCOMPARE(view->Search().criteria.kind, c.kind);
      QCOMPARE(view->Search().criteria.hitStart, hits[0]);
      QVERIFY(f.frame->Run(Cmd::kFindNext));
      QCOMPARE(view->Search().criteria.hitStart, hits[1]);
      QVERIFY(f.frame->Run(Cmd::kFindPrevious));
      // A search backward from the second hit lands at or before it.
      QVERIFY(view->Search().criteria.hitStart <= hits[1]);
      QVERIFY(f.prompter.messages.empty());
      // The next dialog opens on this kind's tab; go back to the byte page.
      WhenShown([](CDataInputDig* d) {
        d->SelectTab(1);
        d->DefaultButton()->click();
      });
      // This search returns the criteria to a byte pattern, so the next kind starts from the same
      // state.
      QVERIFY(f.frame->Run(Cmd::kSearch));
    }
  }

  void messagesOfTheWindow() {
    FrameFixture f;
    capture::GeneratorOptions options;
    options.records = 2000;
    QVERIFY(f.frame->OpenFile(QString::fromStdString(
        WriteCapture(f.temp.path(), "small.VKD", options).string())));
    CLumarestView* view = f.frame->View();
    // With the idle kind set directly, the dialog opens on the idle page, where the pattern editor
    // is disabled.
    view->Search().criteria.kind = search::kIdle;
    // Opened on "アイドル"; "検索" with both bounds empty sets nothing.
    WhenShown([](CDataInputDig* d) {
      QCOMPARE(d->Tabs()->tabText(d->Tabs()->currentIndex()), QString("アイドル"));
      QVERIFY(!d->Edit()->isEnabled());
      d->DefaultButton()->click();
    });
    QVERIFY(f.frame->Run(Cmd::kSearch));
    // With both bounds empty, "検索" leaves isSet at 0 and shows an error message.
    QCOMPARE(view->Search().criteria.isSet, 0);
    QCOMPARE(f.prompter.messages.back().text, std::string("検索データが設定されていません"));
    QCOMPARE(f.prompter.messages.back().caption, std::string("Error"));
    // F3 with nothing set opens the dialog first; a pattern that is not there.
    WhenShown([](CDataInputDig* d) {
      d->SelectTab(1);
      QTest::keyClicks(d->Edit(), "FFFEFDFC");
      d->DefaultButton()->click();
    });
    // F3 with nothing set opens the dialog first. The pattern it gets is not found, so a message
    // appears and hitKind stays 0.
    QVERIFY(f.frame->Run(Cmd::kFindNext));
    QCOMPARE(f.prompter.messages.back().text, std::string("指定されたデータがありません"));
    QCOMPARE(view->Search().criteria.hitKind, 0);
    // Cancel leaves the criteria as they were.
    const search::SearchCriteria before = view->Search().criteria;
    WhenShown([](CDataInputDig* d) {
      QTest::keyClicks(d->Edit(), "41");
      d->CancelButton()->click();
    });
    // The message count is taken before the cancelled search, to show that cancelling adds no
    // message.
    const size_t shown = f.prompter.messages.size();
    QVERIFY(f.frame->Run(Cmd::kSearch));
    QCOMPARE(view->Search().criteria.patternLength, before.patternLength);
    QCOMPARE(f.prompter.messages.size(), shown);
  }

  void commandsTextsAndKeys() {
    FrameFixture f;
    // Each item text carries its shortcut after full-width spaces.
    QCOMPARE(f.frame->Action(Cmd::kSearch)->text(), QString("検索　　　 Ctrl+F1"));
    QCOMPARE(f.frame->Action(Cmd::kFindNext)->text(), QString("次を検索　F3"));
    QCOMPARE(f.frame->Action(Cmd::kFindPrevious)->text(), QString("前を検索　Shift+F3"));
    // Without data the commands are off.
    f.frame->UpdateCommandUi();
    QVERIFY(!f.frame->Action(Cmd::kSearch)->isEnabled());
    QVERIFY(!f.frame->Run(Cmd::kFindNext));
  }
};

namespace {
RegisterSuite<DataInputDialogTest> registered;
}

}  // namespace lmr::ui::test

#include "DataInputDialogTest.moc"
