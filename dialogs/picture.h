// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QIcon>
#include <QImage>
#include <QWidget>
#include <string_view>

#include "platform/widgets/layout_units.h"

// A bitmap stretched to fill its rectangle, whatever their proportions; a screen
// reader reads what it shows.
class Picture : public QWidget {
  Q_OBJECT

 public:
  Picture(QWidget* parent, std::string_view name, const QString& resource, const TwipRect& r,
          std::string_view shows);
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QImage image_;
};

// The program's icon, which every dialog carries like the main window.
QIcon dialogIcon();
