// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

#include "dialogs/spectre_picture.h"

// The spectrum window's drawing: the grid and scales drawn once per size and axes, the
// traces over them at each new spectrum; it tells where the mouse pointer stands, in
// hertz and in the level unit shown.
class SpectrePlot : public QWidget {
  Q_OBJECT

 public:
  explicit SpectrePlot(QWidget* parent);
  void setPicture(const SpectrePicture& p);
  // A new spectrum on the same axes: only the spectrum's area is painted again.
  void setTraces(const SpectrumFrame* frame);
  const SpectrePicture& picture() const { return picture_; }

  struct Pointer {
    double frequency, level;
  };
  // Called as the pointer moves over the spectrum; nothing when it leaves it.
  std::function<void(std::optional<Pointer>)> onPointer;
  // After each painting.
  std::function<void()> onPainted;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  struct GridKey {
    QSize size;
    qreal ratio = 0;
    double lowest = 0, highest = 0, top = 0, zoom = 0;
    FrequencyScale scale{};
    LevelUnit unit{};
    friend bool operator==(const GridKey&, const GridKey&) = default;
  };
  GridKey gridKey() const;

  SpectrePicture picture_;
  QRect areaPixels() const;

  QImage grid_, gridArea_;
  GridKey gridFor_{};
  SpectreTraces traces_;
};
