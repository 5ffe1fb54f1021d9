// The message pane.
#include "decode/ui/CMessagePane.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSaveFile>
#include <QVBoxLayout>
#include <chrono>

#include "decode/Decoder.h"
#include "decode/MessageFilter.h"
#include "decode/MessageText.h"
#include "ui/QtText.h"

namespace lmr::ui {

namespace {

// How often the pane takes what the worker found and reads live records.
constexpr int kTickMs = 50;
// Live records read on the window thread per tick: well under a
// millisecond of decoding.
constexpr int64_t kLiveBudget = int64_t{1} << 18;
// The filter's share of a tick on the window thread.
constexpr std::chrono::milliseconds kFilterBudget{10};

}  // namespace

CMessagePane::CMessagePane(const capture::CaptureInfo& info, QWidget* parent)
    : QDockWidget("メッセージ", parent), info_(info) {
  setObjectName("MessagePane");
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);

  auto* filterRow = new QHBoxLayout;
  filterEdit_ = new QLineEdit(body);
  filterEdit_->setObjectName("MessageFilter");
  filterEdit_->setPlaceholderText("絞り込み: 文字列  addr=17  fn=3  dir=sd  bad");
  filterEdit_->setClearButtonEnabled(true);
  badOnly_ = new QCheckBox("不良のみ", body);
  badOnly_->setObjectName("MessageBadOnly");
  filterRow->addWidget(filterEdit_, 1);
  filterRow->addWidget(badOnly_);
  layout->addLayout(filterRow);

  model_ = new MessageTableModel(info_, this);
  table_ = new QTableView(body);
  table_->setObjectName("MessageTable");
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->setAlternatingRowColors(false);
  table_->verticalHeader()->hide();
  // Fixed row heights: a table of millions of rows is laid out without
  // asking every row for its size.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
  QHeaderView* columns = table_->horizontalHeader();
  columns->setHighlightSections(false);
  const int widths[MessageTableModel::kColumnCount] = {56, 170, 40, 56, 300, 220, 110};
  for (int c = 0; c < MessageTableModel::kColumnCount; ++c) table_->setColumnWidth(c, widths[c]);
  columns->setStretchLastSection(true);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(table_, 1);

  auto* stateRow = new QHBoxLayout;
  state_ = new QLabel(body);
  state_->setObjectName("MessageState");
  progress_ = new QProgressBar(body);
  progress_->setObjectName("MessageProgress");
  progress_->setRange(0, 1000);
  progress_->setMaximumHeight(16);
  progress_->setTextVisible(false);
  cancel_ = new QPushButton("キャンセル", body);
  cancel_->setObjectName("MessageCancel");
  stateRow->addWidget(state_, 1);
  stateRow->addWidget(progress_, 1);
  stateRow->addWidget(cancel_);
  layout->addLayout(stateRow);
  setWidget(body);

  chooseCsvFile = [this] {
    QFileDialog dialog(this, "CSV 形式で保存", "messages.csv", "CSV ファイル (*.csv)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("csv");
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  showMessage = [this](const QString& text) { QMessageBox::warning(this, "確認", text); };

  tick_.setInterval(kTickMs);
  connect(&tick_, &QTimer::timeout, this, &CMessagePane::Tick);
  connect(cancel_, &QPushButton::clicked, this, &CMessagePane::Cancel);
  connect(filterEdit_, &QLineEdit::textChanged, this, &CMessagePane::ApplyFilter);
  connect(badOnly_, &QCheckBox::toggled, this, &CMessagePane::ApplyFilter);
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { OnCurrentRowChanged(current); });
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* save = menu.addAction("CSV 形式で保存(&S)...");
    save->setEnabled(model_->rowCount() > 0);
    connect(save, &QAction::triggered, this, &CMessagePane::SaveCsvAs);
    menu.exec(table_->viewport()->mapToGlobal(at));
  });
  // The capture is decoded once the pane is first shown, not before.
  connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    if (visible && stale_) Restart();
  });
  ShowState();
}

CMessagePane::~CMessagePane() {
  // The worker reads the capture: it ends before the pane goes.
  job_.reset();
}

bool CMessagePane::Busy() const {
  return job_ != nullptr || !filterDone_ || !liveDone_ || (stale_ && Wanted());
}

void CMessagePane::ReleaseRecords() {
  // While measuring the pane reads the new records on this thread itself.
  if (model_->Live() && Measuring()) return;
  job_.reset();
  stale_ = true;
}

void CMessagePane::CaptureChanged() {
  // A measurement that began or ended: the live table gives way to a decode
  // of the whole capture, whose frame marks are all in place now.
  if (model_->Live() != Measuring()) stale_ = true;
  if (stale_ && Wanted()) Restart();
}

void CMessagePane::Restart() {
  job_.reset();
  stale_ = false;
  cancelled_ = false;
  const std::optional<decode::DecodeSettings> settings = decode::SettingsOf(info_);
  model_->Reset(settings);
  liveDone_ = true;
  if (settings && Measuring()) {
    model_->StartLive();
    liveDone_ = false;
  } else if (settings && !info_.Empty()) {
    job_ = std::make_unique<decode::MessageJob>(info_, *settings);
    job_->Start();
  }
  filterDone_ = model_->Filter().Empty();
  tick_.start();
  ShowState();
}

void CMessagePane::Cancel() {
  if (!job_) return;
  job_->Stop();
  std::vector<decode::Message> rest;
  job_->Take(rest);
  model_->Append(rest);
  job_.reset();
  cancelled_ = true;
  ShowState();
}

void CMessagePane::Tick() {
  if (job_) {
    // The phase first: once it says the worker ended, everything it found
    // has been handed over.
    const decode::MessageJob::Phase phase = job_->phase();
    std::vector<decode::Message> batch;
    job_->Take(batch);
    model_->Append(batch);
    if (phase == decode::MessageJob::Phase::kDone) {
      model_->SetTimes(job_->TakeTimes());
      job_.reset();
    } else if (phase == decode::MessageJob::Phase::kStopped) {
      job_.reset();
    }
  }
  if (model_->Live()) liveDone_ = model_->FeedLive(kLiveBudget);
  filterDone_ = model_->CatchUpFilter(kFilterBudget);
  ShowState();
  // While measuring the pane keeps looking for new records.
  if (!Busy() && !model_->Live()) tick_.stop();
}

void CMessagePane::ApplyFilter() {
  decode::MessageFilter filter;
  const std::optional<std::string> error =
      decode::ParseFilter(filterEdit_->text().toStdString(), filter);
  filterError_ = error ? Q(*error) : QString();
  filterEdit_->setToolTip(filterError_);
  // An unreadable filter is shown in red and changes nothing yet.
  filterEdit_->setStyleSheet(error ? "QLineEdit { color: #C00000; }" : QString());
  if (error) {
    ShowState();
    return;
  }
  if (badOnly_->isChecked()) filter.badOnly = true;
  model_->SetFilter(filter);
  filterDone_ = model_->CatchUpFilter(kFilterBudget);
  if (!filterDone_) tick_.start();
  ShowState();
}

void CMessagePane::ShowState() {
  const bool working = job_ != nullptr;
  progress_->setVisible(working);
  cancel_->setVisible(working);
  QString text;
  const qint64 held = model_->MessageCount();
  const qint64 shown = model_->rowCount();
  const QString count = model_->Filter().Empty() ? QString("%1 件").arg(held)
                                                 : QString("%1 / %2 件").arg(shown).arg(held);
  if (!filterError_.isEmpty()) {
    text = "絞り込みの誤り: " + filterError_;
  } else if (!model_->Settings() && !stale_) {
    text = "SYNC のキャプチャはメッセージに分けられません";
  } else if (working) {
    const bool timing = job_->phase() == decode::MessageJob::Phase::kTiming;
    const int64_t total = job_->total();
    progress_->setValue(total > 0 ? static_cast<int>(job_->done() * 1000 / total) : 0);
    text = (timing ? "時刻を計算中… " : "デコード中… ") + count;
  } else if (model_->Live()) {
    text = "測定中 " + count;
  } else if (cancelled_) {
    text = "中止しました " + count;
  } else if (!filterDone_) {
    text = "絞り込み中… " + count;
  } else {
    text = count;
  }
  state_->setText(text);
}

void CMessagePane::OnCurrentRowChanged(const QModelIndex& current) {
  if (syncing_ || !current.isValid()) return;
  const decode::Message& m = model_->MessageAt(current.row());
  // An I2C transfer has its address on one side and a read's bytes on the
  // other: both light up.
  const bool i2c = model_->Settings() && model_->Settings()->protocol == decode::Protocol::kI2c;
  const int side = i2c ? decode::kDirBoth : m.Dir();
  syncing_ = true;
  Q_EMIT RecordsChosen(m.first, m.last, side);
  syncing_ = false;
}

void CMessagePane::ShowRecord(int32_t record) {
  if (syncing_) return;
  const int row = model_->RowOfRecord(record);
  if (row < 0) return;
  const QModelIndex at = model_->index(row, 0);
  if (table_->currentIndex().row() == row) return;
  syncing_ = true;
  table_->selectionModel()->setCurrentIndex(
      at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  table_->scrollTo(at);
  syncing_ = false;
}

void CMessagePane::SaveCsvAs() {
  const QString file = chooseCsvFile();
  if (!file.isEmpty()) SaveCsv(file);
}

bool CMessagePane::SaveCsv(const QString& file) {
  // Written beside the target and renamed over it once complete.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) {
    showMessage(QString("ファイル「%1」に書き込めませんでした。(%2)").arg(file, out.errorString()));
    return false;
  }
  const int rows = model_->rowCount();
  const uint64_t generation = model_->Generation();
  const int64_t firstNumber = rows > 0 ? model_->NumberAt(0) : 0;
  QProgressDialog progress("CSV ファイルに書き出しています…", "キャンセル", 0, rows, this);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(300);
  out.write(decode::CsvHeader());
  for (int r = 0; r < rows; ++r) {
    if ((r & 1023) == 0 && r > 0) {
      progress.setValue(r);
      QCoreApplication::processEvents();
      if (progress.wasCanceled()) {
        out.cancelWriting();
        return false;
      }
      // The table was decoded anew or lost its oldest rows meanwhile.
      if (model_->Generation() != generation || model_->rowCount() < rows ||
          model_->NumberAt(0) != firstNumber) {
        out.cancelWriting();
        showMessage("書き出し中にメッセージの一覧が変わったため中止しました。");
        return false;
      }
    }
    const std::string line = decode::CsvLine(model_->RowAt(r));
    out.write(line.data(), static_cast<qint64>(line.size()));
  }
  progress.setValue(rows);
  if (!out.commit()) {
    showMessage(QString("ファイル「%1」に書き込めませんでした。(%2)").arg(file, out.errorString()));
    return false;
  }
  return true;
}

}  // namespace lmr::ui
