// The protocol page and the communication page of the settings dialog.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <map>

#include "settings/CommunicationPages.h"

namespace lmr::ui {

class CTabQmParaProtocol : public QWidget {
  Q_OBJECT
 public:
  explicit CTabQmParaProtocol(QWidget* parent = nullptr);
  void Load(const settings::ProtocolPage& page);
  QComboBox* Combo() const { return protocol_; }
  // The user chose another protocol (its index).
  std::function<void(int)> onChange;

 private:
  QComboBox* protocol_;
};

class CTabQmParaCom : public QWidget {
  Q_OBJECT
 public:
  explicit CTabQmParaCom(QWidget* parent = nullptr);
  void Load(const settings::ComPage& page);
  // Copies the controls into the page model.
  void Sync(settings::ComPage& page) const;
  // The user chose another interface (its index).
  std::function<void(int)> onInterfaceChange;

  QComboBox* Combo(const char* name) const;
  QCheckBox* ArbitraryBox() const { return arbitrary_; }
  QLineEdit* ArbitraryEdit() const { return speedEdit_; }
  QLineEdit* AddressEdit() const { return address_; }
  QLabel* ActualSpeed() const { return actual_; }

 private:
  void UpdateArbitrary();
  void UpdateNote();

  std::map<std::string, QComboBox*> combos_;
  std::map<std::string, QWidget*> rows_;  // label and field of each combo
  QCheckBox* arbitrary_;
  QLineEdit* speedEdit_;
  QLineEdit* address_;
  QLabel* addressLabel_;
  QLabel* actual_;
  settings::ComPage shown_;
};

}  // namespace lmr::ui
