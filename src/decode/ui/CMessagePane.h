// The dockable pane "メッセージ": the capture's decoded messages (MODBUS
// frames, I2C and SPI transfers, ASYNC messages) as a table beside the data
// view, with a filter line, the decoding's progress and a cancel button, and
// a CSV file of the rows from its context menu.
//
// The capture belongs to the window thread. A whole capture is decoded on a
// worker (MessageJob) while nothing writes it: whoever is about to write or
// replace the records calls ReleaseRecords first, which stops the worker,
// and CaptureChanged afterwards, which decodes the capture again. While a
// measurement runs, the pane reads the new records itself on the window
// thread, a bounded slice per tick, so the window never waits for a worker.
#pragma once

#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <functional>
#include <memory>

#include "capture/CaptureStore.h"
#include "decode/Message.h"
#include "decode/MessageJob.h"
#include "decode/ui/MessageTableModel.h"

namespace lmr::ui {

class CMessagePane : public QDockWidget {
  Q_OBJECT
 public:
  explicit CMessagePane(const capture::CaptureInfo& info, QWidget* parent = nullptr);
  ~CMessagePane() override;

  // Whether a measurement runs (the live records are then read here).
  std::function<bool()> measuring;
  // The file a CSV save goes to; empty cancels. Tests replace it.
  std::function<QString()> chooseCsvFile;
  // Shows a message (a failed save); tests replace it.
  std::function<void(const QString& text)> showMessage;

  // Before the capture's records are written or replaced: a running decode
  // stops (its worker reads them), and the next CaptureChanged decodes the
  // capture anew. While measuring the live reading goes on.
  void ReleaseRecords();
  // After the capture was laid out afresh (opened, emptied, a measurement
  // begun or ended): decodes it again where it changed, once the pane is
  // shown.
  void CaptureChanged();
  // Ends the running decode; the rows found so far stay.
  void Cancel();

  // The data view's selection or search hit begins at ring index `record`:
  // the row of the message that holds it is selected and scrolled to.
  void ShowRecord(int32_t record);

  // Writes the rows shown as CSV (UTF-8, RFC 4180, the columns of
  // `lumarest-cli frames --csv`); false, with a message, when it failed or
  // was cancelled.
  bool SaveCsv(const QString& file);
  void SaveCsvAs();

  // A decode (worker or live) or the filter has work left.
  bool Busy() const;
  bool Decoding() const { return job_ != nullptr; }
  MessageTableModel* Model() const { return model_; }
  QTableView* Table() const { return table_; }
  QLineEdit* FilterEdit() const { return filterEdit_; }
  QCheckBox* BadOnly() const { return badOnly_; }
  QProgressBar* Progress() const { return progress_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* StateLabel() const { return state_; }

 Q_SIGNALS:
  // A row was chosen: the records of its message (ring indices), to be
  // selected in the data view on the side it was sent on (decode::Direction:
  // SD, RD or both).
  void RecordsChosen(int32_t first, int32_t last, int side);

 private:
  void Restart();
  void Tick();
  void ApplyFilter();
  void ShowState();
  void OnCurrentRowChanged(const QModelIndex& current);
  bool Measuring() const { return measuring && measuring(); }
  bool Wanted() const { return !isHidden(); }

  const capture::CaptureInfo& info_;
  MessageTableModel* model_;
  QTableView* table_;
  QLineEdit* filterEdit_;
  QCheckBox* badOnly_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  QLabel* state_;
  QTimer tick_;
  std::unique_ptr<decode::MessageJob> job_;
  // The table does not show the capture as it is: decode it again.
  bool stale_ = true;
  bool cancelled_ = false;
  bool filterDone_ = true;
  bool liveDone_ = true;
  bool syncing_ = false;
  QString filterError_;
};

}  // namespace lmr::ui
