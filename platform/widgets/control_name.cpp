// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/control_name.h"

// A negative index adds nothing: "ms" stays "ms" with -1 and becomes "ms(0)" with 0.
QString controlName(std::string_view name, int index) {
  QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  if (index >= 0) n += QStringLiteral("(%1)").arg(index);
  return n;
}
