// The message pane through the main window: its rows and CSV against
// `lumarest-cli frames`, a chosen row selecting its records in the data view
// and a selection in the view choosing the row, the filter, cancelling and
// decoding again on a new capture, and live messages while measuring.
#include <QFile>
#include <QLabel>
#include <QTest>

#include "Suites.h"
#include "UiFixture.h"
#include "capture/CaptureGenerator.h"
#include "decode/Decoder.h"
#include "decode/ui/CMessagePane.h"
#include "support/Process.h"
#include "view/Rows.h"
#include "view/ui/CLumarestView.h"

namespace lmr::ui::test {

using app::Cmd;

namespace {

// The fields of one CSV line (RFC 4180 quoting, no line ends inside).
QStringList CsvFields(const QString& line) {
  QStringList fields;
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.append(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.append(field);
  return fields;
}

QString ReadAll(const QString& file) {
  QFile in(file);
  return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

// `lumarest-cli frames --csv FILE [--filter EXPR]`.
QString CliCsv(const std::filesystem::path& file, const std::string& filter = {}) {
  std::vector<std::string> args = {"frames", "--csv", file.string()};
  if (!filter.empty()) args.insert(args.end(), {"--filter", filter});
  const lmr::test::ProcessResult r = lmr::test::RunProcess(LMR_CLI_PATH, args);
  return r.code == 0 ? QString::fromStdString(r.out) : QString("exit %1: ").arg(r.code) +
                                                           QString::fromStdString(r.err);
}

std::filesystem::path Generated(FrameFixture& f, int32_t protocol, int64_t records,
                                const std::string& name = "capture.VKD") {
  capture::GeneratorOptions o;
  o.protocol = protocol;
  o.records = records;
  o.seed = 11;
  return WriteCapture(f.temp.path(), name, o);
}

// Opens the file, shows the pane and waits until the capture is decoded.
CMessagePane* OpenWithPane(FrameFixture& f, const std::filesystem::path& file) {
  if (!f.frame->OpenFile(QString::fromStdString(file.string()))) return nullptr;
  CMessagePane* pane = f.frame->MessagePane();
  pane->show();
  if (!QTest::qWaitFor([pane] { return !pane->Busy(); }, 60000)) return nullptr;
  return pane;
}

// Whether every byte (data or error record) of the message is drawn
// highlighted under `range`.
bool BytesLit(const capture::CaptureInfo& info, const view::HighlightRange& range,
              const decode::Message& m) {
  int bytes = 0;
  for (int32_t i = m.first;; i = capture::NextIndex(i)) {
    const uint32_t kind = capture::Kind(info, i);
    if (kind >= capture::kKindSdData && kind <= capture::kKindRdError) {
      ++bytes;
      if (!view::Highlighted(info, range, i, kind)) return false;
    }
    if (i == m.last) break;
  }
  return bytes > 0;
}

// The pane's rows saved as CSV.
QString PaneCsv(FrameFixture& f, CMessagePane* pane) {
  const QString out = QString::fromStdString((f.temp / "pane.csv").string());
  return pane->SaveCsv(out) ? ReadAll(out) : QString("not saved");
}

}  // namespace

class MessagePaneTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:

  // What the table shows, cell by cell, and what it saves are what the
  // command line prints for the same capture.
  void rowsEqualTheCommandLine_data() {
    QTest::addColumn<int>("protocol");
    QTest::newRow("MODBUS RTU") << int(settings::kModbus);
    QTest::newRow("I2C") << int(settings::kI2c);
    QTest::newRow("SPI") << int(settings::kSpi);
    QTest::newRow("ASYNC") << int(settings::kAsync);
  }
  void rowsEqualTheCommandLine() {
    QFETCH(int, protocol);
    FrameFixture f;
    const auto file = Generated(f, protocol, 4000);
    CMessagePane* pane = OpenWithPane(f, file);
    QVERIFY(pane != nullptr);
    const QString cli = CliCsv(file);
    QVERIFY2(cli.startsWith("number,"), qPrintable(cli.left(200)));
    QCOMPARE(PaneCsv(f, pane), cli);

    QStringList lines = cli.split("\r\n", Qt::SkipEmptyParts);
    lines.removeFirst();
    MessageTableModel* model = pane->Model();
    QVERIFY(model->HasTimes());
    QCOMPARE(model->rowCount(), int(lines.size()));
    QVERIFY(lines.size() > 20);
    // CSV: number, first, last, time, direction, address, summary, data, status, response.
    const int csvOf[MessageTableModel::kColumnCount] = {0, 3, 4, 5, 6, 7, 8};
    for (int r = 0; r < model->rowCount(); ++r) {
      const QStringList fields = CsvFields(lines[r]);
      for (int c = 0; c < MessageTableModel::kColumnCount; ++c)
        QCOMPARE(model->data(model->index(r, c)).toString(), fields[csvOf[c]]);
      const bool bad = fields[8] != "正常";
      QCOMPARE(model->data(model->index(r, 0), Qt::BackgroundRole).isValid(), bad);
    }
  }

  // A chosen row highlights its message's records in the data view and
  // brings them on screen; a selection made in the view chooses the row of
  // the message that holds it.
  void rowAndDataViewSelectEachOther() {
    FrameFixture f;
    f.doc.settings.displayMode = view::kContinuousMode;
    const auto file = Generated(f, settings::kModbus, 20000);
    CMessagePane* pane = OpenWithPane(f, file);
    QVERIFY(pane != nullptr);
    CLumarestView* view = f.frame->View();
    const capture::CaptureInfo& info = f.doc.captureInfo;
    MessageTableModel* model = pane->Model();
    const int row = model->rowCount() - 3;
    QVERIFY(row > 100);
    const decode::Message m = model->MessageAt(row);

    pane->Table()->selectRow(row);
    const view::HighlightRange shown = view->Core().Highlight();
    QCOMPARE(shown.startIndex, m.first);
    QCOMPARE(shown.endIndex, m.last);
    QVERIFY(BytesLit(info, shown, m));
    // Far below the first screen, and now on it.
    QTRY_VERIFY(view::OffsetOf(info, view->Core().topIndex()) <= view::OffsetOf(info, m.first) &&
                view::OffsetOf(info, m.last) <=
                    view::OffsetOf(info, view->Core().lastVisibleIndex()));
    QCOMPARE(pane->Table()->currentIndex().row(), row);

    // A click on a data cell of another message on the screen.
    const auto& l = view->Core().layout();
    const auto& map = view->Core().cellMap();
    int cell = -1;
    for (int c = 0; c < l.visibleCells && cell < 0; ++c) {
      const view::CellMapEntry& e = map[static_cast<size_t>(c)];
      if ((e.kind == 16 || e.kind == 32) &&
          view::OffsetOf(info, e.index) < view::OffsetOf(info, m.first) - 40)
        cell = c;
    }
    QVERIFY(cell >= 0);
    const int32_t record = map[static_cast<size_t>(cell)].index;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellCentre(l, cell));
    QCOMPARE(view->Core().selection().startIndex, record);
    const int chosen = pane->Table()->currentIndex().row();
    QVERIFY(chosen >= 0 && chosen < row);
    const decode::Message holder = model->MessageAt(chosen);
    QVERIFY(view::OffsetOf(info, holder.first) <= view::OffsetOf(info, record));
    QVERIFY(view::OffsetOf(info, record) <= view::OffsetOf(info, holder.last));
    // The view's own selection stays as the user made it.
    QCOMPARE(view->Core().selection().startIndex, record);
  }

  // An I2C read has its address on the SD side and its bytes on the RD
  // side: choosing a read or a write lights all its bytes.
  void i2cRowsLightTheirBytes() {
    FrameFixture f;
    CMessagePane* pane = OpenWithPane(f, Generated(f, settings::kI2c, 4000));
    QVERIFY(pane != nullptr);
    MessageTableModel* model = pane->Model();
    int reads = 0, writes = 0;
    for (int row = 0; row < model->rowCount() && (reads < 3 || writes < 3); ++row) {
      const decode::Message m = model->MessageAt(row);
      int& seen = (m.function & decode::kI2cRead) ? reads : writes;
      if (seen >= 3) continue;
      ++seen;
      pane->Table()->selectRow(row);
      QVERIFY2(BytesLit(f.doc.captureInfo, f.frame->View()->Core().Highlight(), m),
               qPrintable(QString("row %1").arg(row)));
    }
    QCOMPARE(reads, 3);
    QCOMPARE(writes, 3);
  }

  // The filter line and "不良のみ" narrow the rows to what `frames --filter`
  // prints; an unreadable filter says why and changes nothing.
  void filterNarrowsTheRows_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("badOnly");
    QTest::addColumn<QString>("cli");
    QTest::newRow("address") << "addr=7" << false << "addr=7";
    QTest::newRow("function and direction") << "fn=3 dir=rd" << false << "fn=3 dir=rd";
    QTest::newRow("bad only") << "" << true << "bad";
    QTest::newRow("text and bad only") << "Holding" << true << "text=Holding bad";
    QTest::newRow("text, no hit") << "no such text" << false << "no such text";
  }
  void filterNarrowsTheRows() {
    QFETCH(QString, line);
    QFETCH(bool, badOnly);
    QFETCH(QString, cli);
    FrameFixture f;
    const auto file = Generated(f, settings::kModbus, 6000);
    CMessagePane* pane = OpenWithPane(f, file);
    QVERIFY(pane != nullptr);
    const int all = pane->Model()->rowCount();
    QTest::keyClicks(pane->FilterEdit(), line);
    pane->BadOnly()->setChecked(badOnly);
    QTRY_VERIFY(!pane->Busy());
    const QString expected = CliCsv(file, cli.toStdString());
    QCOMPARE(PaneCsv(f, pane), expected);
    QVERIFY(pane->Model()->rowCount() < all);
    QVERIFY(pane->StateLabel()->text().contains(QString("/ %1 件").arg(all)));

    // Cleared, every row is back.
    pane->FilterEdit()->clear();
    pane->BadOnly()->setChecked(false);
    QTRY_VERIFY(!pane->Busy());
    QCOMPARE(pane->Model()->rowCount(), all);
  }

  void unreadableFilterChangesNothing() {
    FrameFixture f;
    CMessagePane* pane = OpenWithPane(f, Generated(f, settings::kModbus, 3000));
    QVERIFY(pane != nullptr);
    const int all = pane->Model()->rowCount();
    pane->FilterEdit()->setText("addr=x");
    QCOMPARE(pane->Model()->rowCount(), all);
    QVERIFY(pane->StateLabel()->text().startsWith("絞り込みの誤り"));
    QVERIFY(!pane->FilterEdit()->toolTip().isEmpty());
  }

  // A cancelled decode keeps the rows it found and takes no more; a new
  // capture, opened while a decode runs, stops it and is decoded whole.
  void cancelAndDecodeAgainOnANewCapture() {
    FrameFixture f;
    const auto big = Generated(f, settings::kAsync, 3000000, "big.VKD");
    const auto small = Generated(f, settings::kModbus, 5000, "small.VKD");
    QVERIFY(f.frame->OpenFile(QString::fromStdString(big.string())));
    CMessagePane* pane = f.frame->MessagePane();
    pane->show();
    QTRY_VERIFY(pane->Decoding());
    QVERIFY(pane->CancelButton()->isVisible());
    QTest::mouseClick(pane->CancelButton(), Qt::LeftButton);
    QVERIFY(!pane->Decoding());
    QVERIFY(pane->StateLabel()->text().startsWith("中止しました"));
    const int kept = pane->Model()->rowCount();
    QTRY_VERIFY(!pane->Busy());
    QCOMPARE(pane->Model()->rowCount(), kept);
    // What was kept is the beginning of the whole list (the times may not
    // have been worked out).
    QStringList lines = CliCsv(big).split("\r\n", Qt::SkipEmptyParts);
    QVERIFY(kept < lines.size());
    for (int r = 0; r < kept; ++r) {
      const QStringList fields = CsvFields(lines[r + 1]);
      QCOMPARE(pane->Model()->data(pane->Model()->index(r, MessageTableModel::kNumber)).toString(),
               fields[0]);
      QCOMPARE(pane->Model()->data(pane->Model()->index(r, MessageTableModel::kData)).toString(),
               fields[7]);
    }

    // Decoding the big capture again, then a new capture replaces it midway.
    QVERIFY(f.frame->OpenFile(QString::fromStdString(big.string())));
    QTRY_VERIFY(pane->Decoding());
    QVERIFY(f.frame->OpenFile(QString::fromStdString(small.string())));
    QTRY_VERIFY(!pane->Busy());
    QCOMPARE(PaneCsv(f, pane), CliCsv(small));
  }

  // While measuring, messages appear as the records arrive, the window
  // thread reading them itself; once stopped, the whole capture is decoded.
  void liveMessagesWhileMeasuring() {
    FrameFixture f(true, "model=220;liveTotal=6000;live=300");
    CMessagePane* pane = f.frame->MessagePane();
    pane->show();
    f.frame->View()->StartTimer();
    QVERIFY(f.Run(Cmd::kConnect));
    QVERIFY(f.Run(Cmd::kStart));
    QVERIFY(QTest::qWaitFor([&] { return f.frame->Measuring(); }, 5000));
    QVERIFY(QTest::qWaitFor(
        [&] { return pane->Model()->Live() && pane->Model()->rowCount() > 0; }, 20000));
    QVERIFY(f.frame->Measuring());
    QVERIFY(pane->StateLabel()->text().startsWith("測定中"));
    QVERIFY(!pane->Decoding());
    QVERIFY(f.WaitForStop(30000));
    QTRY_VERIFY(!pane->Model()->Live() && !pane->Busy());
    const auto settings = decode::SettingsOf(f.doc.captureInfo);
    QVERIFY(settings.has_value());
    QCOMPARE(int64_t(pane->Model()->rowCount()),
             int64_t(decode::DecodeAll(f.doc.captureInfo, *settings).size()));
  }
};

RegisterSuite<MessagePaneTest> registered;

}  // namespace lmr::ui::test

#include "MessagePaneTest.moc"
