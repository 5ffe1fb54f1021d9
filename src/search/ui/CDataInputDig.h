// The data-input dialog "文字入力": the cell edit over a tab control whose
// pages pick characters, hexadecimal digits and special cells and, per mode,
// edit the search kinds (errors, idle, date/time) or the transmit message's
// error outputs and CRC/LRC cells. It works on copies (a DataInput); the
// caller takes the results only when it ends with its default button.
//
//   EditSearch  (mode 0) the data view's search criteria
//   EditCells   (mode 1) a transmit message; (mode 3) a single cell
//   EditPattern (mode 2) a trigger pattern with its masks and ranges
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimeEdit>
#include <QTimer>
#include <array>
#include <vector>

#include "platform/Prompter.h"
#include "search/DataInput.h"
#include "search/ui/CVkEdit.h"

namespace lmr::ui {

class CDataInputDig : public QDialog {
  Q_OBJECT
 public:
  // The dialog draws its cells as `look` says.
  CDataInputDig(search::DataInput data, platform::Prompter& prompter, CellLook look,
                QWidget* parent = nullptr);

  // Mode 0: edits `criteria` (everything but its hit); true when the dialog
  // ended with "検索" (then the criteria hold its results).
  static bool EditSearch(search::SearchCriteria& criteria, int32_t model,
                         platform::Prompter& prompter, CellLook look, QWidget* parent);
  // Mode 1: a transmit message of `count` cells with its check-cell range
  // and the check-code kind its CRC page opens with; on OK they hold the
  // results (the caller keeps the kind as the program's default).
  struct TransmitCells {
    int count = 0;
    std::array<settings::DataCell, settings::kTxEntryMaxCells> cells{};
    int crcStart = 0;
    int crcEnd = 0;
    int crcKind = search::kCheckCrc16;
  };
  static bool EditCells(TransmitCells& entry, int32_t model, platform::Prompter& prompter,
                        CellLook look, QWidget* parent);
  // Mode 3: one cell (`cell` with `present` false for none).
  static bool EditSingleCell(settings::DataCell& cell, bool& present, platform::Prompter& prompter,
                             CellLook look, QWidget* parent);
  // Mode 2: a trigger pattern of up to 16 cells with its masks and ranges.
  static bool EditPattern(settings::TriggerSetting& trigger, platform::Prompter& prompter,
                          CellLook look, QWidget* parent);

  // The model, with the results once the dialog ended with its default button.
  const search::DataInput& Data() const { return data_; }
  search::DataInput& Data() { return data_; }

  CVkEdit* Edit() const { return edit_; }
  QTabBar* Tabs() const { return tabs_; }
  QPushButton* DefaultButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* PositionPane() const { return position_; }
  // Page widgets (null where the mode has no such page).
  QPushButton* CharacterButton(int byte) const { return characters_.at(byte); }
  QPushButton* HexButton(int digit) const { return hexDigits_.at(digit); }
  QPushButton* AnyByteButton() const { return anyByte_; }
  QPushButton* MaskButton(int n) const { return maskButtons_.at(n); }
  QPushButton* RangeButton(int n) const { return rangeButtons_.at(n); }
  QPushButton* BitButton(int mask, int bit) const { return bits_.at(mask * 8 + bit); }
  QPushButton* BoundButton(int range, bool high) const {
    return (high ? highButtons_ : lowButtons_).at(range);
  }
  QCheckBox* ErrorKindBox(int code) const { return errorKinds_.at(code); }
  QLineEdit* IdleEdit(bool high) const { return high ? idleHigh_ : idleLow_; }
  QDateEdit* DateEdit(bool high) const { return high ? dateHigh_ : dateLow_; }
  QTimeEdit* TimeEdit(bool high) const { return high ? timeHigh_ : timeLow_; }
  QCheckBox* OutputBox(int which) const { return outputs_.at(which); }  // 0 PE, 1 FE, 2 PF
  QPushButton* BreakButton() const { return break_; }
  QComboBox* CheckKindBox() const { return checkKind_; }
  QLineEdit* CheckEdit(bool end) const { return end ? checkEnd_ : checkStart_; }
  QPushButton* InsertCheckButton() const { return insertCheck_; }
  QPushButton* RecalculateButton() const { return recalculate_; }

  // Opens the single-cell dialog for a range bound (tests replace it).
  std::function<bool(std::vector<search::EditCell>& cells)> editBound;

  // Shows tab `index` as a click on it does.
  void SelectTab(int index);
  // The 100 ms tick: the position pane and the error-output boxes.
  void Tick();

 public Q_SLOTS:
  void OnDefault();

 private:
  QWidget* CharacterPage();
  QWidget* HexPage();
  QWidget* SpecialPage();
  QWidget* ErrorSearchPage();
  QWidget* IdlePage();
  QWidget* DateTimePage();
  QWidget* ErrorOutputPage();
  QWidget* CheckCodePage();
  void Pick(bool accepted);
  void UpdateSpecialPage();
  void EditBound(int range, bool high);
  // The pages' controls into the model before Accept, and back.
  void CollectPages();
  std::optional<search::CheckRange> CheckRangeOrMessage();

  search::DataInput data_;
  platform::Prompter& prompter_;
  CellLook look_;
  CVkEdit* edit_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* position_ = nullptr;
  QTimer timer_;
  std::vector<QPushButton*> characters_;
  std::vector<QPushButton*> hexDigits_;
  QPushButton* anyByte_ = nullptr;
  std::vector<QPushButton*> maskButtons_;
  std::vector<QPushButton*> rangeButtons_;
  std::vector<QPushButton*> bits_;
  std::vector<QPushButton*> lowButtons_;
  std::vector<QPushButton*> highButtons_;
  std::vector<QCheckBox*> errorKinds_;
  QLineEdit* idleLow_ = nullptr;
  QLineEdit* idleHigh_ = nullptr;
  QDateEdit* dateLow_ = nullptr;
  QDateEdit* dateHigh_ = nullptr;
  QTimeEdit* timeLow_ = nullptr;
  QTimeEdit* timeHigh_ = nullptr;
  std::vector<QCheckBox*> outputs_;
  QPushButton* break_ = nullptr;
  QComboBox* checkKind_ = nullptr;
  QLineEdit* checkStart_ = nullptr;
  QLineEdit* checkEnd_ = nullptr;
  QPushButton* insertCheck_ = nullptr;
  QPushButton* recalculate_ = nullptr;
};

}  // namespace lmr::ui
