// The stored-file dialog.
#include "link/ui/CMoniterReceive.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "link/ui/CSaveDig.h"

namespace lmr::ui {

namespace {

// The work's view: status texts are handed to the window thread, the
// overwrite question is asked there while the worker waits. The widgets are
// looked at only on the window thread, and nothing happens once the dialog
// has gone.
class PostedView final : public link::StoredFilesView {
 public:
  // The dialog and label are held as QPointer, which turns null once the widget is destroyed, so
  // tasks that run after closing do nothing.
  PostedView(CMoniterReceive* dialog, QLabel* status, link::WindowThread& window)
      : dialog_(dialog), status_(status), window_(window) {}
  void SetStatus(const std::string& text) override {
    // The text is copied into the task, and the label pointer is checked when the task runs, not
    // when the worker calls.
    window_.Post([status = status_, t = QString::fromStdString(text)] {
      if (status) status->setText(t);
    });
  }
  void SetReceiveEnabled(bool) override {
    // The dialog enables "受信" itself when the work is done.
  }
  link::OverwriteAnswer AskOverwrite(const std::string& name) override {
    link::OverwriteAnswer answer = link::OverwriteAnswer::Cancel;
    // Call runs the question on the window thread while the worker waits for it, which is why
    // answer can be captured by reference.
    window_.Call([&] {
      // If the dialog has gone, the answer stays Cancel.
      if (CMoniterReceive* d = dialog_.data()) answer = d->askOverwrite(name);
    });
    return answer;
  }

 private:
  QPointer<CMoniterReceive> dialog_;
  QPointer<QLabel> status_;
  link::WindowThread& window_;
};

}  // namespace

// files is declared after view and progress because it is built from both, and members are
// initialised in declaration order.
struct CMoniterReceive::Session {
  Session(link::CAnalyzerLink& link, link::WindowThread& window, CMoniterReceive* dialog,
          QLabel* status, QProgressBar* progressBar)
      : view(dialog, status, window), progress(progressBar), files(link, view, progress) {}
  PostedView view;
  WindowProgress progress;
  link::CStoredFiles files;
};

CMoniterReceive::CMoniterReceive(link::CAnalyzerLink& link, link::LinkWorker& worker,
                                 QWidget* parent)
    : QDialog(parent), link_(link), worker_(worker) {
  setWindowTitle("データ受信");
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setHeaderLabels({"ファイル名", "作成日時", "サイズ", "番号"});
  const int widths[] = {100, 120, 75, 75};
  for (int c = 0; c < 4; ++c) list_->setColumnWidth(c, widths[c]);
  list_->headerItem()->setTextAlignment(0, Qt::AlignCenter);
  list_->headerItem()->setTextAlignment(1, Qt::AlignCenter);
  list_->setMinimumSize(400, 240);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  status_ = new QLabel("データを選択してください", this);
  receive_ = new QPushButton("受信", this);
  cancel_ = new QPushButton("キャンセル", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(status_, 1);
  buttons->addWidget(receive_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("アナライザー内データ", this));
  layout->addWidget(list_);
  layout->addWidget(progress_);
  layout->addLayout(buttons);
  // The session is made after status_ and progress_ exist, since its view and progress point at
  // them.
  session_ = std::make_shared<Session>(link, worker.Window(), this, status_, progress_);
  chooseFolder = [this] {
    // The chooser is parented to the dialog's parent when there is one, and otherwise to the
    // dialog.
    return QFileDialog::getExistingDirectory(parentWidget() ? parentWidget() : this,
                                             "保存先フォルダーを選択してください");
  };
  askOverwrite = [this](const std::string& name) {
    CSaveDig question(name, this);
    question.exec();
    return question.Answer();
  };
  // Monitoring goes on once the dialog is closed; remote mode entered for
  // the dialog alone is left.
  connect(this, &QDialog::finished, this, [this] {
    // The job holds the session and the link but not the dialog, so it still runs if the dialog is
    // destroyed before the worker reaches it, and it needs no done step.
    worker_.Submit({.name = "保存ファイル受信",
                    .work =
                        [&link = link_, session = session_] {
                          session->files.End();
                          link.transferFlag = 0;
                        },
                    .done = nullptr});
  });
  connect(receive_, &QPushButton::clicked, this, [this] { Receive(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

// The destructor only requests a cancel; each job holds its own share of the session, which lives
// until the last of them ends.
CMoniterReceive::~CMoniterReceive() { session_->files.RequestCancel(); }

void CMoniterReceive::Run(std::function<int(link::CStoredFiles&)> work,
                          std::function<void(int)> after) {
  busy_ = true;
  receive_->setEnabled(false);
  // The result is shared between the work on the worker and done on the window thread.
  auto result = std::make_shared<int>(0);
  QPointer<CMoniterReceive> self(this);
  worker_.Submit({.name = "保存ファイル受信",
                  .work = [session = session_, work, result] { *result = work(session->files); },
                  .done = [self, session = session_, result, after] {
                    // ForgetCancel runs before the dialog check, so it happens even when the
                    // dialog has gone.
                    session->files.ForgetCancel();
                    // A dialog destroyed while the work ran gets no buttons re-enabled and no
                    // after call.
                    if (!self) return;
                    self->busy_ = false;
                    self->receive_->setEnabled(true);
                    after(*result);
                  }});
}

void CMoniterReceive::Begin(std::function<void(int)> listed) {
  list_->clear();
  Run(
      [&link = link_](link::CStoredFiles& files) -> int {
        // The flag is raised on the worker before the listing starts, and the job that the
        // finished signal submits lowers it again.
        link.transferFlag = 1;
        if (!files.Begin()) return 0;
        return files.LastListing();
      },
      [this, listed](int result) {
        FillList();
        if (listed) listed(result);
        // A result of 0 means no connection: the list is filled and listed is told first, then the
        // dialog closes without going through the override.
        if (result == 0) QDialog::reject();
      });
}

void CMoniterReceive::FillList() {
  list_->clear();
  // Rows are added in the session's order, so row i of the tree is entry i of the listing, which
  // Receive passes on as an index.
  for (const link::StoredFileRow& row : session_->files.List().rows()) {
    auto* item = new QTreeWidgetItem(
        QStringList{QString::fromStdString(row.name), QString::fromStdString(row.created),
                    QString::fromStdString(row.size), QString::fromStdString(row.number)});
    item->setTextAlignment(0, Qt::AlignCenter);
    item->setTextAlignment(1, Qt::AlignCenter);
    list_->addTopLevelItem(item);
  }
}

void CMoniterReceive::Receive(std::function<void(int)> received) {
  if (busy_) return;
  std::vector<std::size_t> selected;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->isSelected()) selected.push_back(static_cast<std::size_t>(i));
  const QString folder = chooseFolder();
  // If the folder choice is cancelled, nothing starts.
  if (folder.isEmpty()) return;
  const std::filesystem::path target = folder.toStdString();
  Run(
      [selected, target](link::CStoredFiles& files) {
        return files.ReceiveSelectedFiles(selected, target);
      },
      [received](int result) {
        if (received) received(result);
      });
}

void CMoniterReceive::reject() {
  if (busy_) {
    // While the instrument sends, "キャンセル" only asks the work to stop.
    session_->files.RequestCancel();
    return;
  }
  // QDialog::reject emits finished, which submits the job that ends the session and clears the
  // transfer flag.
  QDialog::reject();
}

}  // namespace lmr::ui
