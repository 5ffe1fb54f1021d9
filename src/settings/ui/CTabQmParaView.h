// The view page of the settings dialog, its frame dialog "フレーム詳細" and
// the line-selection dialog "ライン選択" it opens.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/Prompter.h"
#include "settings/LineSelect.h"
#include "settings/ViewPage.h"

namespace lmr::ui {

// Edits one cell (a frame code) in the data-input dialog; nothing when cancelled.
using CellEditor = std::function<std::optional<std::vector<settings::DataCell>>(
    QWidget* parent, const std::vector<settings::DataCell>& cells)>;

class CQmFrame : public QDialog {
  Q_OBJECT
 public:
  CQmFrame(const settings::FrameForm& form, platform::Prompter& prompter, CellEditor editCell,
           bool hexView, QWidget* parent = nullptr);
  const settings::FrameForm& Form() const { return form_; }
  QLineEdit* GapEdit() const { return gap_; }
  QPushButton* CodeButton(int i) const { return codes_[i]; }
  void accept() override;

 private:
  void ShowCodes();
  settings::FrameForm form_;
  platform::Prompter& prompter_;
  CellEditor editCell_;
  bool hexView_;
  QLineEdit* gap_;
  std::array<QPushButton*, 4> codes_{};
};

class CLineSelectForm : public QDialog {
  Q_OBJECT
 public:
  CLineSelectForm(const settings::LineSelectForm& form, QWidget* parent = nullptr);
  uint32_t Result() const;
  QCheckBox* Box(int slot) const { return boxes_[slot]; }
  QLabel* Note() const { return note_; }

 private:
  settings::LineSelectForm form_;
  std::array<QCheckBox*, settings::kLineCount> boxes_{};
  QLabel* note_;
};

class CTabQmParaView : public QWidget {
  Q_OBJECT
 public:
  CTabQmParaView(platform::Prompter& prompter, QWidget* parent = nullptr);
  // `s` gives the model, protocol, interface and line table the sub-dialogs need.
  void Load(const settings::ViewPage& page, const settings::MeasurementSettings& s);
  void Sync(settings::ViewPage& page) const;
  QComboBox* Combo(const char* name) const { return combos_.at(name); }
  QLineEdit* BacklightEdit() const { return backlight_; }
  void SetCellEditor(CellEditor editor) { editCell_ = std::move(editor); }
  void SetHexView(bool on) { hexView_ = on; }
  // The dialogs the page opens run through these (tests drive them).
  void OpenFrameDialog();
  void OpenLineSelect();

 private:
  platform::Prompter& prompter_;
  std::map<std::string, QComboBox*> combos_;
  QLineEdit* backlight_;
  settings::ViewPage page_;
  settings::MeasurementSettings const* record_ = nullptr;
  CellEditor editCell_;
  bool hexView_ = false;
};

}  // namespace lmr::ui
