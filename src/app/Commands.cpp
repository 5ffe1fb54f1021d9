// Menu texts and enable rules of the main window's commands.
#include "app/Commands.h"

#include "settings/MeasurementSettings.h"

namespace lmr::app {

// Each enumerator of Cmd has its own case, so the final return is reached only by a value cast
// into Cmd from an int that matches no enumerator.
std::optional<CommandText> TextOf(Cmd cmd) {
  switch (cmd) {
    // The instrument's program writes this one without a tab; the shortcut is
    // shown in the shortcut column like all others.
    case Cmd::kNew:
      return CommandText{"新規作成(&N)", "Ctrl+N"};
    case Cmd::kOpen:
      return CommandText{"開く(&O)...", "Ctrl+O"};
    case Cmd::kSave:
      return CommandText{"上書き保存(&S)", "Ctrl+S"};
    case Cmd::kSaveAs:
      return CommandText{"名前を付けて保存(&A)...", ""};
    case Cmd::kPrintSetup:
      return CommandText{"プリンターの設定(&R)...", ""};
    case Cmd::kPrint:
      return CommandText{"印刷(&P)...", "Ctrl+P"};
    case Cmd::kPrintPreview:
      return CommandText{"印刷プレビュー(&V)", ""};
    case Cmd::kRecentFile:
      return CommandText{"最近使ったファイル", ""};
    case Cmd::kCopy:
      return CommandText{"コピー(&C)", "Ctrl+C"};
    case Cmd::kAbout:
      return CommandText{"バージョン情報(&A)...", ""};
    case Cmd::kExit:
      return CommandText{"アプリケーションの終了(&X)", ""};
    case Cmd::kExport:
      return CommandText{"ファイル出力", ""};
    // The three search commands carry their shortcut inside the label, padded with full-width
    // spaces, and leave the shortcut field empty, so the shortcut column shows nothing for them.
    case Cmd::kSearch:
      return CommandText{"検索　　　 Ctrl+F1", ""};
    case Cmd::kFindNext:
      return CommandText{"次を検索　F3", ""};
    case Cmd::kFindPrevious:
      return CommandText{"前を検索　Shift+F3", ""};
    case Cmd::kHexView:
      return CommandText{"16進表示88", ""};
    case Cmd::kControlLines:
      return CommandText{"制御ライン表示", ""};
    case Cmd::kLineStyleLine:
      return CommandText{"線型　ライン表示", ""};
    case Cmd::kLineStyleFilled:
      return CommandText{"塗込型　ライン表示", ""};
    case Cmd::kInstrumentSettings:
      return CommandText{"測定器設定", ""};
    case Cmd::kFirmware:
      return CommandText{"ファームウェア更新", ""};
    case Cmd::kConnect:
      return CommandText{"接続", ""};
    case Cmd::kDisconnect:
      return CommandText{"切断", ""};
    case Cmd::kStart:
      return CommandText{"開始", ""};
    case Cmd::kStop:
      return CommandText{"停止", ""};
    case Cmd::kStoredFiles:
      return CommandText{"保存ファイル受信", ""};
    case Cmd::kOnlineData:
      return CommandText{"オンラインデータ受信", ""};
    case Cmd::kEnvironment:
      return CommandText{"環境設定", ""};
    case Cmd::kDevicePane:
      return CommandText{"タイマー・カウンタ表示", ""};
    case Cmd::kModelSelect:
      return CommandText{"機種選択", ""};
    case Cmd::kLogicView:
      return CommandText{"ロジアナ表示", ""};
    case Cmd::kScreenCapture:
      return CommandText{"画面キャプチャ", ""};
    // The two toggles have no menu item, so they give no text at all rather than an empty label.
    case Cmd::kToggleRs:
    case Cmd::kToggleEr:
      return std::nullopt;
  }
  return std::nullopt;
}

// Commands without a case fall to the default and return an empty string, so a command added to
// Cmd shows no hint until it gets a case here.
std::string HintOf(Cmd cmd) {
  switch (cmd) {
    case Cmd::kNew:
      return "新しいキャプチャを作成します";
    case Cmd::kOpen:
      return "キャプチャファイルを開きます";
    case Cmd::kSave:
      return "キャプチャをファイルに保存します";
    case Cmd::kSaveAs:
      return "キャプチャを名前を付けて保存します";
    case Cmd::kExit:
      return "アプリケーションを終了します";
    case Cmd::kCopy:
      return "選択したデータを送信リストへコピーします";
    case Cmd::kHexView:
      return "データを16進で表示します";
    case Cmd::kControlLines:
      return "制御ラインを表示します";
    case Cmd::kLineStyleLine:
      return "制御ラインを線で表示します";
    case Cmd::kLineStyleFilled:
      return "制御ラインを塗りつぶして表示します";
    case Cmd::kDevicePane:
      return "タイマー・カウンタ ビューの表示を切り替えます";
    case Cmd::kConnect:
      return "アナライザーに接続します";
    case Cmd::kDisconnect:
      return "アナライザーとの接続を切断します";
    case Cmd::kStart:
      return "測定を開始します";
    case Cmd::kStop:
      return "測定を停止します";
    case Cmd::kModelSelect:
      return "機種を選択します";
    case Cmd::kEnvironment:
      return "環境設定を変更します";
    case Cmd::kAbout:
      return "バージョン情報を表示します";
    default:
      return {};
  }
}

// Disconnected gives "レディ" whatever the run flag and record count hold; connected with 1234
// records gives "接続中  1234 レコード", and "測定中" replaces the first word while measuring.
std::string IdleMessage(const FrameState& s) {
  if (!s.connected) return "レディ";
  return std::string(s.measuring ? "測定中" : "接続中") + "  " + std::to_string(s.recordCount) +
         " レコード";
}

// All five conditions must hold: laEnabled must be exactly 0xFF, so 1 or any other non-zero value
// still refuses, and the model checked is the one stored in the capture, not the one currently
// selected.
bool LogicViewAllowed(const FrameState& s) {
  return s.holdsData && !s.measuring && s.captureHasLogic && s.laEnabled == 0xFF &&
         s.captureModel == settings::kModel32A;
}

// Two stages: while the link is busy every command listed in the first switch is off; the rest
// (stop, copy, print setup, about, exit and the display toggles) fall through to the ordinary
// rules, so stop stays usable during a run.
bool CommandEnabled(Cmd cmd, const FrameState& s) {
  // Data held and no run in progress, the shared rule of printing, export and search.
  const bool dataIdle = s.holdsData && !s.measuring;
  if (s.linkBusy) {
    switch (cmd) {
      case Cmd::kNew:
      case Cmd::kOpen:
      case Cmd::kRecentFile:
      case Cmd::kSave:
      case Cmd::kSaveAs:
      case Cmd::kConnect:
      case Cmd::kDisconnect:
      case Cmd::kStart:
      case Cmd::kModelSelect:
      // A connect running on the link worker reads the library chosen there.
      case Cmd::kEnvironment:
      case Cmd::kInstrumentSettings:
      case Cmd::kOnlineData:
      case Cmd::kStoredFiles:
      case Cmd::kScreenCapture:
      case Cmd::kFirmware:
      case Cmd::kToggleRs:
      case Cmd::kToggleEr:
      // These read the capture on a thread of their own, which the job or the
      // start or stop could replace underneath them.
      case Cmd::kSearch:
      case Cmd::kFindNext:
      case Cmd::kFindPrevious:
      case Cmd::kExport:
      case Cmd::kPrint:
      case Cmd::kPrintPreview:
      case Cmd::kLogicView:
        return false;
      // Not refused while busy: the ordinary rule below decides.
      default:
        break;
    }
  }
  // This switch also names every enumerator, so the trailing false is only for values outside the
  // enum.
  switch (cmd) {
    case Cmd::kNew:
    case Cmd::kPrintSetup:
    case Cmd::kInstrumentSettings:
    case Cmd::kEnvironment:
      return !s.measuring;
    // These are refused while in remote mode, whether or not a run is in progress.
    case Cmd::kOpen:
    case Cmd::kRecentFile:
    case Cmd::kConnect:
    case Cmd::kFirmware:
    case Cmd::kModelSelect:
      return !s.connected;
    // Saving needs at least one record; holdsData is not consulted, so zero records disable both
    // saves even when the data flag is set.
    case Cmd::kSave:
    case Cmd::kSaveAs:
      return !s.measuring && s.recordCount > 0;
    case Cmd::kPrint:
    case Cmd::kPrintPreview:
    case Cmd::kExport:
    case Cmd::kSearch:
    case Cmd::kFindNext:
    case Cmd::kFindPrevious:
      return dataIdle;
    // The capture's lineCorrelation must be exactly 1; 0 or any other value disables the
    // control-line display.
    case Cmd::kControlLines:
      return s.holdsData && s.lineCorrelation == 1;
    case Cmd::kDevicePane:
      return s.holdsData;
    case Cmd::kLogicView:
      return LogicViewAllowed(s);
    case Cmd::kDisconnect:
      return s.connected;
    case Cmd::kStart:
      return s.connected && !s.measuring;
    case Cmd::kStop:
      return s.connected && s.measuring;
    case Cmd::kCopy:
      return s.holdsData && s.hasSelection;
    // True here applies only once the busy check above has passed, so online data, stored files,
    // screen capture and the two toggles are still refused while the link is busy.
    case Cmd::kExit:
    case Cmd::kHexView:
    case Cmd::kLineStyleLine:
    case Cmd::kLineStyleFilled:
    case Cmd::kOnlineData:
    case Cmd::kStoredFiles:
    case Cmd::kScreenCapture:
    case Cmd::kAbout:
    case Cmd::kToggleRs:
    case Cmd::kToggleEr:
      return true;
  }
  return false;
}

// Commands not listed return false and run without waiting for the count.
bool JoinsRowCount(Cmd cmd) {
  switch (cmd) {
    case Cmd::kSave:
    case Cmd::kSaveAs:
    case Cmd::kPrint:
    case Cmd::kPrintPreview:
    case Cmd::kCopy:
    case Cmd::kHexView:
    case Cmd::kInstrumentSettings:
      return true;
    default:
      return false;
  }
}

// lineDrawStyle 0 checks the line style and 1 the filled style; any other value checks neither,
// and commands without a check state report false.
bool CommandChecked(Cmd cmd, const FrameState& s) {
  switch (cmd) {
    case Cmd::kHexView:
      return s.hexView;
    case Cmd::kControlLines:
      return s.controlLineDisplay;
    case Cmd::kLineStyleLine:
      return s.lineDrawStyle == 0;
    case Cmd::kLineStyleFilled:
      return s.lineDrawStyle == 1;
    case Cmd::kDevicePane:
      return s.devicePaneVisible;
    case Cmd::kLogicView:
      return s.logicViewShown;
    default:
      return false;
  }
}

}  // namespace lmr::app
