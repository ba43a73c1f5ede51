// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QLabel>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/widgets/caption_sink.h"
#include "platform/widgets/rgb.h"
#include "platform/widgets/layout_units.h"

// The look is read once, by Label's constructor, which turns it into alignment and palette;
// changing a LabelLook afterwards does not alter the label. What can change later is the caption
// and the double-click callback.
struct LabelLook {
  bool centred = false;
  std::optional<Rgb> foreColour;  // default text colour when empty
  std::optional<Rgb> backColour;  // transparent background when empty
};

class Label : public QLabel, public CaptionSink {
 public:
  Label(QWidget* parent, std::string_view name, int index, std::string_view caption, const TwipRect& r,
        const LabelLook& look = {});

  void setCaption(std::string_view caption) override;
  std::string caption() const { return text().toStdString(); }

  // May stay empty: the double-click then goes only to QLabel.
  std::function<void()> onDblClick;

  int index() const { return index_; }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;
 private:
  int index_;
};
