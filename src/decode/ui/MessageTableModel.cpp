// The message table's model.
#include "decode/ui/MessageTableModel.h"

#include <QColor>
#include <QElapsedTimer>
#include <algorithm>

#include "view/Surface.h"
#include "ui/QtText.h"

namespace lmr::ui {

namespace {

using decode::Message;

// Rows described and kept for the views that ask for them again.
constexpr size_t kCachedRows = 4096;

}  // namespace

// The decoder that follows a running measurement, and how far it has read.
struct MessageTableModel::LiveFeed {
  std::unique_ptr<decode::Decoder> decoder;
  int32_t next = 0;  // ring index of the next record to read
  int64_t read = 0;  // records read since the feed began
  std::vector<Message> batch;
  // Records before `next`, counted back from it (1 for the record just
  // before); a full lap for `next` itself.
  int64_t Back(int32_t ring) const {
    const int64_t d = (static_cast<int64_t>(next) - ring + capture::kCaptureCapacity) %
                      capture::kCaptureCapacity;
    return d == 0 ? capture::kCaptureCapacity : d;
  }
};

MessageTableModel::MessageTableModel(const capture::CaptureInfo& info, QObject* parent)
    : QAbstractTableModel(parent), info_(info) {}

MessageTableModel::~MessageTableModel() = default;

void MessageTableModel::Reset(std::optional<decode::DecodeSettings> settings) {
  beginResetModel();
  settings_ = settings;
  index_.Clear();
  base_ = 0;
  shown_.clear();
  filterNext_ = 0;
  clock_.reset();
  times_.reset();
  cache_.clear();
  live_.reset();
  ++generation_;
  endResetModel();
}

void MessageTableModel::Append(std::span<const Message> messages) {
  if (messages.empty()) return;
  if (!filter_.Empty()) {
    // The filter's catch-up decides which of them become rows.
    index_.Append(messages);
    return;
  }
  const int first = rowCount();
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(messages.size()) - 1);
  index_.Append(messages);
  endInsertRows();
}

void MessageTableModel::SetTimes(std::unique_ptr<capture::TimeIndex> times) {
  if (!times) return;
  times_ = std::move(times);
  clock_.emplace(info_, *times_);
  cache_.clear();
  if (rowCount() > 0) Q_EMIT dataChanged(index(0, kTime), index(rowCount() - 1, kTime));
}

void MessageTableModel::StartLive() {
  if (!settings_) return;
  live_ = std::make_unique<LiveFeed>();
  live_->decoder = decode::MakeDecoder(*settings_);
  live_->next = info_.first;
}

bool MessageTableModel::FeedLive(int64_t budget) {
  if (!live_ || info_.Empty()) return true;
  LiveFeed& f = *live_;
  const int64_t held = capture::RecordCount(info_, info_.first, info_.last);
  const int64_t unread =
      (static_cast<int64_t>(capture::NextIndex(info_.last)) - f.next + capture::kCaptureCapacity) %
      capture::kCaptureCapacity;
  // The ring overwrites its oldest records once full: their messages go.
  DropOverwritten(f.read + unread - held);
  if (unread > held) {
    // More arrived than the ring holds since the last look: read on from
    // the oldest record still there.
    f.read += unread - held;
    f.next = info_.first;
  }
  const int64_t n = std::min(std::min(unread, held), budget);
  if (n <= 0) return true;
  f.decoder->Feed(info_, f.next, n, f.batch);
  f.next = static_cast<int32_t>((f.next + n) % capture::kCaptureCapacity);
  f.read += n;
  Append(f.batch);
  f.batch.clear();
  return n == std::min(unread, held);
}

void MessageTableModel::DropOverwritten(int64_t firstHeld) {
  if (firstHeld <= 0) return;
  // A message's first record, counted from the start of the feed.
  auto start = [&](int64_t number) { return live_->read - live_->Back(index_[number].first); };
  int64_t gone = base_;
  while (gone < index_.Size() && start(gone) < firstHeld) ++gone;
  if (gone == base_) return;
  cache_.clear();
  if (filter_.Empty()) {
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(gone - base_) - 1);
    base_ = gone;
    endRemoveRows();
    return;
  }
  const auto keep = std::lower_bound(shown_.begin(), shown_.end(), gone);
  if (keep != shown_.begin()) {
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(keep - shown_.begin()) - 1);
    shown_.erase(shown_.begin(), keep);
    endRemoveRows();
  }
  base_ = gone;
  filterNext_ = std::max(filterNext_, base_);
}

void MessageTableModel::SetFilter(const decode::MessageFilter& filter) {
  beginResetModel();
  filter_ = filter;
  shown_.clear();
  filterNext_ = base_;
  endResetModel();
}

bool MessageTableModel::CatchUpFilter(std::chrono::milliseconds budget) {
  if (filter_.Empty() || !settings_) return true;
  QElapsedTimer clock;
  clock.start();
  std::vector<int64_t> found;
  int64_t n = filterNext_;
  for (; n < index_.Size(); ++n) {
    if ((n & 255) == 0 && clock.elapsed() >= budget.count()) break;
    const Message& m = index_[n];
    std::optional<decode::MessageRow> row;
    // The text is looked for in the address, summary and data, which need
    // no time.
    if (filter_.NeedsRow()) row = decode::DescribeMessage(info_, *settings_, m, n);
    if (filter_.Matches(m, settings_->protocol, row ? &*row : nullptr)) found.push_back(n);
  }
  filterNext_ = n;
  if (!found.empty()) {
    const int first = static_cast<int>(shown_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(found.size()) - 1);
    shown_.insert(shown_.end(), found.begin(), found.end());
    endInsertRows();
  }
  return filterNext_ == index_.Size();
}

int64_t MessageTableModel::NumberAt(int row) const {
  return filter_.Empty() ? base_ + row : shown_[static_cast<size_t>(row)];
}

const Message& MessageTableModel::MessageAt(int row) const { return index_[NumberAt(row)]; }

decode::MessageRow MessageTableModel::RowAt(int row) const { return Described(NumberAt(row)); }

decode::MessageRow MessageTableModel::Describe(int64_t number) const {
  const Message& m = index_[number];
  decode::MessageTime time;
  if (clock_) {
    const Message* request =
        m.partner >= base_ && m.partner < index_.Size() ? &index_[m.partner] : nullptr;
    time = clock_->Of(m, request);
  }
  return decode::DescribeMessage(info_, *settings_, m, number, time);
}

const decode::MessageRow& MessageTableModel::Described(int64_t number) const {
  auto it = cache_.find(number);
  if (it != cache_.end()) return it->second;
  if (cache_.size() >= kCachedRows) cache_.clear();
  return cache_.emplace(number, Describe(number)).first->second;
}

int64_t MessageTableModel::OffsetOf(int32_t ring) const {
  const int64_t d = static_cast<int64_t>(ring) - info_.first;
  return d < 0 ? d + capture::kCaptureCapacity : d;
}

int MessageTableModel::RowOfRecord(int32_t record) const {
  if (record < 0 || index_.Size() == base_ || info_.Empty()) return -1;
  const int64_t at = OffsetOf(record);
  // The messages begin in number order: the last one that begins at or
  // before the record, or one a little before it that reaches over it (the
  // other side's message may be open meanwhile).
  int64_t lo = base_, hi = index_.Size();
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (OffsetOf(index_[mid].first) <= at)
      lo = mid + 1;
    else
      hi = mid;
  }
  constexpr int64_t kLookBack = 64;
  for (int64_t n = lo - 1; n >= base_ && n >= lo - kLookBack; --n) {
    if (OffsetOf(index_[n].last) < at) continue;
    if (filter_.Empty()) return static_cast<int>(n - base_);
    const auto it = std::lower_bound(shown_.begin(), shown_.end(), n);
    if (it != shown_.end() && *it == n) return static_cast<int>(it - shown_.begin());
  }
  return -1;
}

int MessageTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !settings_) return 0;
  return static_cast<int>(filter_.Empty() ? index_.Size() - base_
                                          : static_cast<int64_t>(shown_.size()));
}

int MessageTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant MessageTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int64_t number = NumberAt(index.row());
  switch (role) {
    case Qt::DisplayRole: {
      const decode::MessageRow& r = Described(number);
      switch (index.column()) {
        case kNumber:
          return QString::number(r.number);
        case kTime:
          // Empty until the times have been worked out.
          return clock_ ? Q(r.time) : QString();
        case kDirection:
          return Q(r.direction);
        case kAddress:
          return Q(r.address);
        case kSummary:
          return Q(r.summary);
        case kData:
          return Q(r.data);
        case kStatus:
          return Q(r.status);
        default:
          return {};
      }
    }
    case Qt::ToolTipRole: {
      const decode::MessageRow& r = Described(number);
      if (index.column() == kTime && !r.responseTime.empty())
        return QString("応答時間 %1 s").arg(Q(r.responseTime));
      if (index.column() == kSummary) return Q(r.summary);
      if (index.column() == kData) return Q(r.data);
      return {};
    }
    case Qt::BackgroundRole:
      // Bad messages as the data view shows bad MODBUS frames.
      if (index_[number].Bad()) {
        constexpr view::Rgb c = view::colors::kModbusMarkBack;
        return QColor(c.r, c.g, c.b);
      }
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() == kNumber)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
      return {};
    default:
      return {};
  }
}

QVariant MessageTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[kColumnCount] = {"番号",      "時刻", "方向", "アドレス",
                                                    "機能・内容", "データ", "状態"};
  return section >= 0 && section < kColumnCount ? QString(kTitles[section]) : QVariant();
}

}  // namespace lmr::ui
