#pragma once
// A combo box that tells its owner just before the list drops down, so the
// list can be built from the drive at that moment.

#include <QComboBox>
#include <functional>

class TDropDownComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> BeforeDropDown;
  void showPopup() override {
    if (BeforeDropDown) BeforeDropDown();
    QComboBox::showPopup();
  }
};
