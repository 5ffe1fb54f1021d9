// The model selection's rules: which button a model code selects, which model
// a button gives, and when the user must confirm the change.
#pragma once

#include <cstdint>

namespace lmr::app {

// 0 for QM-10A, 1 for QM-12A, 2 for QM-32A, −1 for any other code (QM-22A has
// no button).
int SelectionForModel(int32_t model);
// The model of a button; any other selection keeps `current`.
int32_t ModelForSelection(int selection, int32_t current);

inline constexpr const char* kMsgModelChange =
    "機種変更にて測定器設定が初期化されます。\nまた変更後、本プログラムの再起動が必要となります。\n"
    "変更しますか？";

}  // namespace lmr::app
