// The overwrite question ("保存") asked for a stored file whose capture file
// already exists: overwrite, skip, or cancel this one, optionally for all
// later files too.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <string>

#include "link/StoredFiles.h"

namespace lmr::ui {

class CSaveDig : public QDialog {
  Q_OBJECT
 public:
  CSaveDig(const std::string& name, QWidget* parent = nullptr);
  link::OverwriteAnswer Answer() const { return answer_; }
  QCheckBox* SameForAll() const { return same_; }
  // Presses a button as the user would.
  void Press(link::OverwriteAnswer button);

 private:
  QCheckBox* same_ = nullptr;
  link::OverwriteAnswer answer_ = link::OverwriteAnswer::Cancel;
};

}  // namespace lmr::ui
