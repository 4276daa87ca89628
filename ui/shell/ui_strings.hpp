/*
 * Holds the interface texts as compile-time data and finds one in two steps: `ui_strings` picks a
 * language's table, then the table's `operator[]` turns a `UiText` value into an array index. Both
 * tables are filled by position, so an enumerator's number and its rows in the English and
 * Japanese tables have to agree, and the compiler does not check that they do. Nothing is
 * allocated or changed at run time; the views handed out point into string literals and stay valid
 * for the whole program.
 */
#pragma once
// The interface texts in English and Japanese: one table per language,
// looked up by `UiText`. The enumerators keep the entry numbers of the text
// table; numbers without a text (41 to 50) are empty.
#include <array>
#include <cstddef>
#include <string_view>

#include "base/types.hpp"

namespace talvo {

// To add a text, take the next number, append a row to both tables and raise `kUiStringCount`.
// Once the count is raised, a row inserted in the middle of a table shifts the later texts of that
// language without a compile error.
enum class UiText : u8 {
  // The spaces at both ends of a label such as this one belong to the text. They count when
  // `panel_button_width` measures it, so trimming them narrows the button.
  TabLibrary = 0,
  TabViewport = 1,
  // Repeats the words of `TabViewport` with a bullet after them, in both tables, so a rewording of
  // entry 1 has to be made here too.
  TabViewportUnread = 2,
  TabSettings = 3,
  // Entries 4, 9 and 19 read the same in each language. ImGui derives a button's id from its
  // label, so two of them passed to `panel_button` or `auth_button` in one window need an
  // `IdGuard` around them to stay distinct.
  SignIn = 4,
  FullscreenTip = 5,
  // The palette names and their order are typed into the text, so a change to the cycle has to be
  // repeated in both tables.
  PaletteTip = 6,
  // Each table names its own language first. The English row also contains Japanese characters, so
  // the font needs those glyphs even while the interface is in English.
  LanguageTip = 7,
  AuthTitle = 8,
  AuthTabSignIn = 9,
  AuthTabCreate = 10,
  AuthTabRecover = 11,
  AuthAliasOrZvid = 12,
  AuthAlias = 13,
  // Display text only: changing the 3 to 20 range here alters what the user reads, not what is
  // accepted.
  AuthAliasRule = 14,
  AuthPassword = 15,
  AuthConfirmPassword = 16,
  AuthNewPassword = 17,
  AuthRecoveryKey = 18,
  // The submit labels are separate entries from the tab labels 9 to 11. In English only the
  // recovery pair differs, " RECOVER " against " RECOVER ACCOUNT ", so either set can be reworded
  // without touching the other.
  AuthSubmitSignIn = 19,
  AuthSubmitCreate = 20,
  AuthSubmitRecover = 21,
  AuthOffline = 22,
  AuthClose = 23,
  KeyNoticeCreated = 24,
  KeyNoticeRecovered = 25,
  KeyCopy = 26,
  // The Japanese row names the .TXT extension and the English one does not, so a change of file
  // type touches the Japanese text.
  KeySaveFile = 27,
  KeyAcknowledgement = 28,
  KeyContinue = 29,
  LibraryTitles = 30,
  UnannouncedTitle = 31,
  RailClientCheck = 32,
  RailUpdatingClient = 33,
  RailReadyToPlay = 34,
  RailUpdateReady = 35,
  RailDownloading = 36,
  RailChecking = 37,
  RailInSession = 38,
  RailStandby = 39,
  RailOffline = 40,
  // Numbering resumes here after the gap, and the ten empty rows keep the tables in step with it.
  // Without them, index 51 would read the text now at row 61, and entries 134 to 143 would come
  // out empty.
  RescanLocalFiles = 51,
  DeckTagline = 52,
  BuildIntegrityTitle = 53,
  LocalParityAwaiting = 54,
  // Reads the same as `PatcherChannelStandby`, and both are in English in both tables, so one
  // change of wording means four rows.
  ChannelStandbyTitle = 55,
  HallParityTitle = 56,
  ServerValidation = 57,
  // The 2 MB slice size and the algorithm names are fixed words in both rows, not values filled in
  // from the patcher.
  VerificationNote = 58,
  PatchConsole = 59,
  PatcherLogTitle = 60,
  PatcherCheckingVersion = 61,
  PatcherSessionActive = 62,
  PatcherScanning = 63,
  PatcherChannelStandby = 64,
  PatcherInitializing = 65,
  PatcherFetchingManifest = 66,
  DeckCheckingClient = 67,
  DeckUpdatingClient = 68,
  DeckScanning = 69,
  DeckGameRunning = 70,
  DeckPlay = 71,
  DeckInstall = 72,
  DeckRetry = 73,
  IdentityTitle = 74,
  ZvidLabel = 75,
  Reveal = 76,
  Hide = 77,
  Copy = 78,
  AliasLabel = 79,
  PrivacyModeLabel = 80,
  // In both languages the three privacy texts start with the mode's English name; only the
  // explanation in parentheses is translated.
  PrivacyPublic = 81,
  PrivacyAnonymous = 82,
  PrivacyGhost = 83,
  // The limit of 280 is typed here and in `BioEditableTitle`, in both languages, so a new limit
  // means editing four rows.
  BioLabel = 84,
  SaveBio = 85,
  SignOut = 86,
  Unauthenticated = 87,
  AudioTitle = 88,
  AudioLabel = 89,
  AudioOn = 90,
  AudioMuted = 91,
  MasterVolume = 92,
  AmbientVolume = 93,
  CombatVolume = 94,
  DistributionTitle = 95,
  LanguageLabel = 96,
  ChatHistoryLimit = 97,
  RelayLabel = 98,
  ManifestUrlLabel = 99,
  CdnSourceLabel = 100,
  InstallDirLabel = 101,
  RescanApply = 102,
  ResetDefaultPaths = 103,
  ClientNodeTitle = 104,
  // There are four glide labels, while `GlideTip` describes a cycle of three states: OFF, CRUISE
  // at 50% and FULL at 100%. ON is not a step of that cycle.
  GlideOn = 105,
  GlideCruise = 106,
  GlideFull = 107,
  GlideOff = 108,
  GlideTip = 109,
  InventoryButton = 110,
  // Key letters are part of the texts here and in the prompts and hints below. Moving a command to
  // another key means searching both tables: K, for example, appears in entries 111, 112 and 113.
  InventoryTip = 111,
  SkillsButton = 112,
  KeysHint = 113,
  CharacterTitle = 114,
  // Ends at the separator with no space after it, so anything appended has to bring its own.
  InspectTitle = 115,
  InventoryTab = 116,
  SkillsTab = 117,
  BioTab = 118,
  EquipmentTitle = 119,
  GeneralBagsTitle = 120,
  BioEditableTitle = 121,
  // The 5.5 m range is written here and in `InspectTooFar`, in both languages. The rows have to
  // change together or the two messages will disagree.
  BioVisibilityNote = 122,
  BioPublicTitle = 123,
  PrivateRedacted = 124,
  InspectTooFar = 125,
  InspectPlaquePrompt = 126,
  HallPlaquesTitle = 127,
  BoardAlphaTest = 128,
  BoardVidavTournament = 129,
  Board1000Mob = 130,
  Board3000Mob = 131,
  NoDefeatsYet = 132,
  HallSyncHint = 133,
  FishingPrompt = 134,
  BitePrompt = 135,
  AutoAttackOn = 136,
  PilotSkiffPrompt = 137,
  SkiffHelmPrompt = 138,
  HpLabel = 139,
  SrcLabel = 140,
  // In both tables this is the text of `SrcAttuned` with a suffix, although `OxyLabel` sits
  // between them in the numbering.
  SrcAttunedOasis = 141,
  OxyLabel = 142,
  // The highest number in use; `kUiStringCount` has to stay one above it.
  SrcAttuned = 143,
};

// One more than the highest entry number, not the number of names: 134 named entries and 10 empty
// rows make 144. A table with more rows does not compile, but a shorter one does, and its missing
// tail reads as empty text.
inline constexpr std::size_t kUiStringCount = 144;

// Holds views rather than strings. A copy duplicates 144 views, so pass the table by reference.
struct UiStrings {
  std::array<std::string_view, kUiStringCount> texts;
  // No bounds check: an enumerator is within range because the largest, 143, is below the array
  // size. A value cast from an arbitrary number could reach 255 and read past the end.
  constexpr std::string_view operator[](UiText entry) const { return texts[static_cast<std::size_t>(entry)]; }
};

// The outer braces open the struct and the inner ones its array. ImGui reads text as UTF-8, so
// this header has to be compiled with UTF-8 literals or characters such as × and • will display
// wrongly.
inline constexpr UiStrings kUiStringsEn = {{
    " LIBRARY ",  // 0
    " VIEWPORT ",  // 1
    " VIEWPORT • ",  // 2
    " SETTINGS ",  // 3
    " SIGN IN ",  // 4
    "Blackout Fullscreen (F11)",  // 5
    "Cycle palette: TACTICAL -> PURE RED -> ELECTRIC -> OASIS",  // 6
    "Switch Language: English / 日本語",  // 7
    "TALVO AUTH",  // 8
    " SIGN IN ",  // 9
    " CREATE ACCOUNT ",  // 10
    " RECOVER ",  // 11
    "ALIAS OR ZVID",  // 12
    "ALIAS",  // 13
    "3-20 chars a-z, A-Z, 0-9, _",  // 14
    "PASSWORD",  // 15
    "CONFIRM PASSWORD",  // 16
    "NEW PASSWORD",  // 17
    "RECOVERY KEY",  // 18
    " SIGN IN ",  // 19
    " CREATE ACCOUNT ",  // 20
    " RECOVER ACCOUNT ",  // 21
    " OFFLINE SANDBOX ",  // 22
    " × ",  // 23
    "ACCOUNT CREATED // SAVE RECOVERY KEY",  // 24
    "ACCOUNT RECOVERED // SAVE NEW ROTATED RECOVERY KEY",  // 25
    " COPY ",  // 26
    " SAVE KEY FILE ",  // 27
    "I have saved my ZVID and single-use RECOVERY KEY offline.",  // 28
    " CONTINUE ",  // 29
    "LIBRARY // TITLES",  // 30
    "+ UNANNOUNCED TITLE",  // 31
    "CLIENT CHECK...",  // 32
    "UPDATING CLIENT",  // 33
    "READY TO PLAY",  // 34
    "UPDATE READY",  // 35
    "DOWNLOADING...",  // 36
    "CHECKING...",  // 37
    "IN SESSION",  // 38
    "STANDBY",  // 39
    "OFFLINE / ERR",  // 40
    "",  // 41
    "",  // 42
    "",  // 43
    "",  // 44
    "",  // 45
    "",  // 46
    "",  // 47
    "",  // 48
    "",  // 49
    "",  // 50
    " RE-SCAN LOCAL FILES ",  // 51
    "ORLEM CORPORATION // COMPETITIVE ARPG // DETERMINISTIC REPLAY ARCHITECTURE",  // 52
    "BUILD INTEGRITY // BLAKE3 TELEMETRY",  // 53
    "LOCAL PARITY: AWAITING SIGNED MANIFEST SCAN",  // 54
    "CHANNEL STANDBY // ALPHA MANIFEST NOT PUBLISHED",  // 55
    "HALL OF MORROWGALE // LEADERBOARD PARITY",  // 56
    "SERVER VALIDATION: ACTIVE (GCP CLOUD RUN)",  // 57
    "Client binary and 2 MB zstd slices are verified via Ed25519 + BLAKE3 prior to arena deployment.",  // 58
    " >_ PATCH CONSOLE ",  // 59
    "PATCHER // BLAKE3 & SELF-UPDATE DIAGNOSTIC LOG",  // 60
    "CHECKING TALVO CLIENT VERSION...",  // 61
    "MORROWGALE SESSION ACTIVE...",  // 62
    "SCANNING LOCAL FILES...",  // 63
    "CHANNEL STANDBY // ALPHA MANIFEST NOT PUBLISHED",  // 64
    "INITIALIZING...",  // 65
    "FETCHING SIGNED MANIFEST FROM ORLEM CDN...",  // 66
    "CHECKING CLIENT...",  // 67
    "UPDATING CLIENT...",  // 68
    "SCANNING...",  // 69
    "GAME RUNNING",  // 70
    "PLAY MORROWGALE",  // 71
    "INSTALL / UPDATE GAME",  // 72
    "RETRY / VERIFY",  // 73
    "IDENTITY & PRIVACY",  // 74
    "ZVID",  // 75
    " REVEAL ",  // 76
    " HIDE ",  // 77
    " COPY ",  // 78
    "ALIAS",  // 79
    "PRIVACY MODE",  // 80
    "PUBLIC (Visible in /who & Hall of Morrowgale)",  // 81
    "ANONYMOUS (Hidden from /who directory · /anon)",  // 82
    "GHOST (Redacts ALIAS as GHOST-XXXX in Viewport & Hall of Morrowgale)",  // 83
    "BIO (MAX 280)",  // 84
    " SAVE BIO ",  // 85
    " SIGN OUT ",  // 86
    "UNAUTHENTICATED // OFFLINE SANDBOX MODE",  // 87
    "AUDIO // 3D PROCEDURAL DSP",  // 88
    "AUDIO",  // 89
    " AUDIO: ON ",  // 90
    " MUTED ",  // 91
    "MASTER VOLUME",  // 92
    "AMBIENT & SKIFF VOLUME",  // 93
    "COMBAT SFX VOLUME",  // 94
    "SETTINGS // DISTRIBUTION & LOCAL STORAGE",  // 95
    "LANGUAGE",  // 96
    "CHAT HISTORY LIMIT",  // 97
    "TALVO RELAY",  // 98
    "MANIFEST URL",  // 99
    "CDN SOURCE",  // 100
    "INSTALL DIR",  // 101
    " RE-SCAN & APPLY ",  // 102
    " RESET DEFAULT PATHS ",  // 103
    "CLIENT NODE & CRYPTOGRAPHIC ROOT",  // 104
    " GLIDE: ON ",  // 105
    " GLIDE: CRUISE ",  // 106
    " GLIDE: FULL ",  // 107
    " GLIDE: OFF ",  // 108
    "Cycle 3-state GLIDE Auto-Run (G): OFF -> CRUISE (50%) -> FULL (100%)",  // 109
    " INV (I) ",  // 110
    "Toggle Character Inventory (I) or Skills (K)",  // 111
    " SKILLS (K) ",  // 112
    "WASD+SPC // Q:ATK C:CON K:SKL X:SIT",  // 113
    "CHARACTER // INVENTORY & SKILLS",  // 114
    "INSPECT //",  // 115
    " INVENTORY ",  // 116
    " SKILLS ",  // 117
    " BIO ",  // 118
    "EQUIPMENT // PAPERDOLL",  // 119
    "GENERAL // 8 BAG SLOTS",  // 120
    "OPERATOR BIO // EDITABLE RECORD (MAX 280 CHARS)",  // 121
    "Visible to nearby operators (<= 5.5m) via Right-Click or /inspect.",  // 122
    "OPERATOR BIO // PUBLIC RECORD",  // 123
    "PRIVATE BAGS & VITALS REDACTED",  // 124
    "Target is too far away to inspect (move within 5.5m).",  // 125
    "E / CLICK · INSPECT PLAQUE",  // 126
    "HALL OF MORROWGALE // VERIFIED PLAQUES",  // 127
    " ALPHA TEST ",  // 128
    " VIDAV TOURNAMENT ",  // 129
    " 1000 MOB ",  // 130
    " 3000 MOB ",  // 131
    "NO VERIFIED DEFEATS RECORDED YET",  // 132
    "LIVE HALL OF MORROWGALE SYNC // CLICK OPERATOR TO /TELL // ESC CLOSE",  // 133
    "FISHING...  F · REEL IN",  // 134
    "BITE ON LINE — PRESS F TO REEL IN",  // 135
    "AUTO-ATK (Q): ON",  // 136
    "JUMP / E · PILOT DESERT SKIFF",  // 137
    "SKIFF HELM // SPACE / E · DISMOUNT",  // 138
    "HP // HEALTH",  // 139
    "SRC // SOURCE",  // 140
    "SRC // ATTUNED · OASIS HARMONIC",  // 141
    "OXY // OXYGEN & RESPIRATION",  // 142
    "SRC // ATTUNED",  // 143
}};

// There is no fallback to English: a row left empty here shows as empty. Rows that stay in
// English, such as 39, 74 and 132, repeat the English text in full.
inline constexpr UiStrings kUiStringsJa = {{
    " ライブラリ ",  // 0
    " ビューポート ",  // 1
    " ビューポート • ",  // 2
    " 設定 ",  // 3
    " サインイン ",  // 4
    "ブラックアウト全画面表示 (F11)",  // 5
    "カラーモード切替: タクティカル -> ピュアレッド -> エレクトリック -> オアシス",  // 6
    "表示言語を切替: 日本語 / English",  // 7
    "TALVO AUTH",  // 8
    " サインイン ",  // 9
    " アカウント作成 ",  // 10
    " 復旧 ",  // 11
    "エイリアス または ZVID",  // 12
    "エイリアス",  // 13
    "3〜20文字 半角英数字・_",  // 14
    "パスワード",  // 15
    "パスワード確認",  // 16
    "新しいパスワード",  // 17
    "リカバリーキー",  // 18
    " サインイン ",  // 19
    " アカウント作成 ",  // 20
    " アカウント復旧 ",  // 21
    " オフラインモード ",  // 22
    " × ",  // 23
    "アカウント作成完了 // リカバリーキーの保管",  // 24
    "アカウント復旧完了 // 新しいリカバリーキーの保管",  // 25
    " コピー ",  // 26
    " キー保存 (.TXT) ",  // 27
    "ZVID と単一使用リカバリーキーを安全なオフライン環境に保存しました。",  // 28
    " 続行 ",  // 29
    "ライブラリ // タイトル一覧",  // 30
    "+ 未発表タイトル",  // 31
    "クライアント確認中...",  // 32
    "クライアント更新中",  // 33
    "起動可能",  // 34
    "アップデートあり",  // 35
    "ダウンロード中...",  // 36
    "ファイル検証中...",  // 37
    "ゲーム起動中",  // 38
    "STANDBY",  // 39
    "オフライン / エラー",  // 40
    "",  // 41
    "",  // 42
    "",  // 43
    "",  // 44
    "",  // 45
    "",  // 46
    "",  // 47
    "",  // 48
    "",  // 49
    "",  // 50
    " ファイル再検証 ",  // 51
    "ORLEM CORPORATION // 競技型アリーナARPG // 決定論的リプレイ検証アーキテクチャ",  // 52
    "ビルド整合性 // BLAKE3 テレメトリ",  // 53
    "ローカル整合性: 署名済みマニフェスト検証待機中",  // 54
    "CHANNEL STANDBY // ALPHA MANIFEST NOT PUBLISHED",  // 55
    "HALL OF MORROWGALE // ランキング整合性",  // 56
    "サーバー検証: 有効 (GCP CLOUD RUN)",  // 57
    "アリーナ出撃前にEd25519署名および2MB zstdチャンクのBLAKE3ハッシュを検証します。",  // 58
    " >_ パッチログ ",  // 59
    "パッチャー // BLAKE3・自動更新診断ログ",  // 60
    "TALVO クライアントのバージョンを確認中...",  // 61
    "MORROWGALE セッション実行中...",  // 62
    "ローカルファイルを検証中...",  // 63
    "CHANNEL STANDBY // ALPHA MANIFEST NOT PUBLISHED",  // 64
    "初期化中...",  // 65
    "ORLEM CDN から署名済みマニフェストを取得中...",  // 66
    "確認中...",  // 67
    "クライアント更新中...",  // 68
    "検証中...",  // 69
    "ゲーム起動中",  // 70
    "ゲーム起動",  // 71
    "インストール・更新",  // 72
    "再試行・検証",  // 73
    "IDENTITY & PRIVACY",  // 74
    "ZVID",  // 75
    " 表示 ",  // 76
    " 隠す ",  // 77
    " コピー ",  // 78
    "エイリアス",  // 79
    "公開範囲",  // 80
    "PUBLIC (公開: /who および Hall of Morrowgale に表示)",  // 81
    "ANONYMOUS (匿名: /who 一覧から非表示 · /anon)",  // 82
    "GHOST (秘匿: ビューポートと石碑でエイリアスを GHOST-XXXX 表示)",  // 83
    "BIO / 経歴 (最大280文字)",  // 84
    " BIO保存 ",  // 85
    " サインアウト ",  // 86
    "未認証 // OFFLINE SANDBOX モード",  // 87
    "オーディオ // 3DプロシージャルDSP",  // 88
    "音声出力",  // 89
    " AUDIO: ON ",  // 90
    " MUTED ",  // 91
    "マスター音量",  // 92
    "環境音・スキフ音量",  // 93
    "戦闘効果音音量",  // 94
    "設定 // 配信サーバー・ローカル保存先",  // 95
    "表示言語",  // 96
    "チャット履歴上限",  // 97
    "TALVO リレー",  // 98
    "マニフェストURL",  // 99
    "CDN取得元",  // 100
    "インストール先",  // 101
    " 再検証して適用 ",  // 102
    " 既定パスに戻す ",  // 103
    "クライアントノード・Ed25519公開鍵ルート",  // 104
    " 自動前進: ON ",  // 105
    " 自動前進: 巡航 ",  // 106
    " 自動前進: 全速 ",  // 107
    " 自動前進: OFF ",  // 108
    "自動前進モード切替 (G): OFF -> 巡航(50%) -> 全速(100%)",  // 109
    " 所持品 (I) ",  // 110
    "所持品(I) / スキル(K)ウィンドウを開閉",  // 111
    " スキル (K) ",  // 112
    "WASD+SPC // Q:攻撃 C:調査 K:スキル X:座る",  // 113
    "キャラクター // 所持品・スキル",  // 114
    "調査 //",  // 115
    " インベントリ ",  // 116
    " スキル ",  // 117
    " 経歴 ",  // 118
    "装備スロット // ペーパードール",  // 119
    "所持品 // 汎用バッグ (8枠)",  // 120
    "オペレーター経歴 // 自由記述 (最大280文字)",  // 121
    "近距離(5.5m以内)の他オペレーターから右クリックまたは /inspect で閲覧されます。",  // 122
    "オペレーター経歴 // 公開プロフィール",  // 123
    "所持バッグ・詳細能力値は非公開",  // 124
    "対象が遠すぎます (5.5m以内に接近してください)。",  // 125
    "E / クリック · 石碑を確認",  // 126
    "HALL OF MORROWGALE // 公式戦績石碑",  // 127
    " ALPHA TEST ",  // 128
    " VIDAV大会 ",  // 129
    " 1000 MOB ",  // 130
    " 3000 MOB ",  // 131
    "NO VERIFIED DEFEATS RECORDED YET",  // 132
    "リアルタイム戦績同期 // 名前クリックで /tell 入力 // ESC 閉じる",  // 133
    "ウキを監視中...  F · 引き上げる",  // 134
    "アタリあり — Fキーで釣り上げる",  // 135
    "自動攻撃 (Q): ON",  // 136
    "ジャンプ / E · スキフに搭乗",  // 137
    "スキフ操縦中 // SPACE / E · 降りる",  // 138
    "HP // 体力",  // 139
    "SRC // ソース",  // 140
    "SRC // ソース同調 · 水辺の共鳴",  // 141
    "OXY // 酸素・呼吸",  // 142
    "SRC // ソース同調",  // 143
}};

// Returns a reference to a constant table, so the call costs next to nothing. A caller that keeps
// the reference across a language switch goes on showing the old language.
inline const UiStrings& ui_strings(bool japanese) { return japanese ? kUiStringsJa : kUiStringsEn; }

}  // namespace talvo
