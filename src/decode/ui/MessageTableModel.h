// The rows of the message pane: the capture's decoded messages as a table
// model whose rows are described only when a view asks for them, from the
// message index and the capture's records. The index is filled by whoever
// decodes (a MessageJob's batches, or the live feed while measuring) on the
// window thread, which owns the capture.
#pragma once

#include <QAbstractTableModel>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "capture/CaptureStore.h"
#include "capture/TimeIndex.h"
#include "decode/Decoder.h"
#include "decode/MessageFilter.h"
#include "decode/MessageIndex.h"
#include "decode/MessageText.h"
#include "decode/MessageTime.h"

namespace lmr::ui {

class MessageTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { kNumber, kTime, kDirection, kAddress, kSummary, kData, kStatus, kColumnCount };

  explicit MessageTableModel(const capture::CaptureInfo& info, QObject* parent = nullptr);
  ~MessageTableModel() override;

  // Empties the table for the capture as it is now, decoded with `settings`
  // (nothing: the capture has no messages, SYNC). The filter stays.
  void Reset(std::optional<decode::DecodeSettings> settings);
  const std::optional<decode::DecodeSettings>& Settings() const { return settings_; }

  // Messages decoded in number order, following those already held.
  void Append(std::span<const decode::Message> messages);
  // The capture's time checkpoints: the time column is filled from now on.
  void SetTimes(std::unique_ptr<capture::TimeIndex> times);
  bool HasTimes() const { return clock_.has_value(); }

  // While measuring: decodes the records that arrived since the last call,
  // at most `budget` of them, on this (the capture's) thread, and drops the
  // messages whose records the ring has overwritten. True when every record
  // held has been read.
  void StartLive();
  bool FeedLive(int64_t budget);
  bool Live() const { return live_ != nullptr; }

  // The rows shown are the messages the filter lets through.
  void SetFilter(const decode::MessageFilter& filter);
  const decode::MessageFilter& Filter() const { return filter_; }
  // Looks at messages the filter has not seen yet for at most `budget`;
  // true when it has seen them all.
  bool CatchUpFilter(std::chrono::milliseconds budget);
  // Messages held, shown or not.
  int64_t MessageCount() const { return index_.Size() - base_; }

  // The message of a row and its texts.
  int64_t NumberAt(int row) const;
  const decode::Message& MessageAt(int row) const;
  decode::MessageRow RowAt(int row) const;
  // The row of the message that holds the record at ring index `record`
  // (the latest one that begins at or before it), or -1.
  int RowOfRecord(int32_t record) const;
  // Counts resets, so that a long walk over the rows notices one.
  uint64_t Generation() const { return generation_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  struct LiveFeed;
  int64_t OffsetOf(int32_t ring) const;
  const decode::MessageRow& Described(int64_t number) const;
  decode::MessageRow Describe(int64_t number) const;
  void DropOverwritten(int64_t firstHeld);

  const capture::CaptureInfo& info_;
  std::optional<decode::DecodeSettings> settings_;
  decode::MessageIndex index_;
  // Messages before this number are gone (overwritten while measuring).
  int64_t base_ = 0;
  decode::MessageFilter filter_;
  // With a filter: the numbers of the messages shown, and the next message
  // the filter has to look at.
  std::vector<int64_t> shown_;
  int64_t filterNext_ = 0;
  std::unique_ptr<capture::TimeIndex> times_;
  mutable std::optional<decode::MessageClock> clock_;
  mutable std::unordered_map<int64_t, decode::MessageRow> cache_;
  std::unique_ptr<LiveFeed> live_;
  uint64_t generation_ = 0;
};

}  // namespace lmr::ui
