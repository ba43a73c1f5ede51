// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QIcon>
#include <QImage>
#include <QWidget>
#include <string_view>

#include "platform/widgets/units.h"

// A bitmap stretched to fill its rectangle, whatever their proportions.
class Picture : public QWidget {
 public:
  Picture(QWidget* parent, std::string_view name, const QString& resource, const TwipRect& r);
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QImage image_;
};

// The program's icon, which every dialog carries like the main window.
QIcon dialogIcon();

// The desktop's default window colour, behind the dialogs and their opaque labels.
Rgb defaultWindowColour();
