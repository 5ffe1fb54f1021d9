// What the application owns for its windows and hands to the main frame, the
// views and the dialogs that need it: the program's options, the display
// flags, the one copy buffer and the dialogs' glyph pixmaps. Nothing of it is
// process-wide; every window (and every test) works on the context it is given.
#pragma once

#include "app/ProgramOptions.h"
#include "settings/TxList.h"
#include "ui/QtSurface.h"

namespace lmr::ui {

struct UiContext {
  // Read from the profile when the main frame starts and written back when it
  // ends. `options.hexView` is the hexadecimal display flag of every view,
  // list and dialog.
  app::ProgramOptions options;
  // The control-line display of the data view (on only for captures that
  // monitor the lines).
  bool controlLineDisplay = false;
  // The one copy buffer: the data view's copy fills it, and so does the
  // transmit page's "コピー"; the page's "ペースト" empties it into an entry.
  settings::TxCopyBuffer copyBuffer;
  // The cell glyphs the dialogs' cell lists and cell edits draw from.
  GlyphCache glyphs;
};

}  // namespace lmr::ui
