// The program's icon and tool-bar pictures, drawn in code.
#pragma once

#include <QIcon>

namespace lmr::ui {

enum class ToolGlyph {
  kNew,
  kOpen,
  kSave,
  kCopy,
  kHex,
  kLines,
  kConnect,
  kDisconnect,
  kStart,
  kStop,
  kAbout
};

QIcon ToolIcon(ToolGlyph glyph);
QIcon AppIcon();

}  // namespace lmr::ui
