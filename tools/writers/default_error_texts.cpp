#include "writers/default_error_texts.h"

#include "common/sjis.h"

namespace quillo {

namespace {

struct DefaultText {
  ErrorNumber number;
  const char* utf8;
};

// Each text says what went wrong in Japanese, then in English. The report's
// arguments appear once, in a "Name = value" block below both sentences (the
// texts the engine builds in name them inside the Japanese sentence, and their
// entries here keep that wording), so a conversion never waits for an argument
// that was used up by the other language. Numbers the engine has built-in texts
// for carry the same Japanese and the same conversions.
constexpr DefaultText defaultTexts[] = {
    {100000,
     "オープンソースライブラリの使用許諾表示です。\n"
     "Notices of the open-source libraries in use."},
    {100010, "メモリ不足です。\nOut of memory."},
    {100030,
     "対応していない種類のファイルです。\nThe file is not of a supported type.\n\n"
     "Command = %s\nFile = %s"},
    {100070, "ビットマップファイルではありません。\nThe file is not a bitmap file.\n\nFile = %s"},
    {100080,
     "ビットマップファイルの画素データの位置が不正です。\n"
     "The pixel data offset of the bitmap file is invalid."},
    {100090,
     "圧縮されたビットマップファイルには対応していません。\n"
     "Compressed bitmap files are not supported."},
    {100091,
     "画像の幅または高さが 8192 ピクセルを超えています。\n"
     "The image is wider or higher than 8192 pixels."},
    {100092,
     "上から下へ並んだビットマップファイルには対応していません。\n"
     "Top-down bitmap files are not supported."},
    {100200, "PNG ライブラリの準備に失敗しました。\nThe PNG library could not be set up."},
    {100210, "JPEG ファイルを展開できませんでした。\nThe JPEG file could not be decoded."},
    {100215, "GIF ファイルを展開できませんでした。\nThe GIF file could not be decoded."},
    {100220, "Photoshop ファイルには対応していません。\nPhotoshop files are not supported."},
    {100230, "グループが存在しません。\nThe group does not exist.\n\nGroup = %s"},
    {100240,
     "新しいオブジェクトの順番が指定されていません。\n"
     "No order key was given for the new object.\n\nCommand = %s"},
    {100242,
     "パスにスペースを含めることはできません。\nA path must not contain spaces.\n\n"
     "Path = %s"},
    {100243,
     "レイヤを切り抜くには幅と高さの両方を指定してください。\n"
     "Cropping a layer needs both a width and a height."},
    {100244,
     "レイヤを切り抜くにはファイルを指定してください。\n"
     "Cropping a layer needs a file."},
    {100260,
     "メニュー項目のテキストが指定されていません。\n"
     "No text was given for the new menu item.\n\nCommand = %s\nPath = %s"},
    {100310,
     "マスクレイヤのサイズが描画するレイヤと一致しません。\n"
     "The mask layer's size differs from the drawn layer's.\n\n"
     "Layer = %s (%d x %d)\nMask = %s (%d x %d)"},
    {101000,
     "引数の値が範囲外です。\nAn argument is out of range.\n\n"
     "Command = %s\nArgument = %s\nValue = %lld\nMinimum = %d\nMaximum = %d"},
    {101010,
     "引数の値が最小値より小さくなっています。\nAn argument is below its minimum.\n\n"
     "Command = %s\nArgument = %s\nValue = %lld\nMinimum = %d"},
    {101020,
     "引数の値が 24 ビットカラーでも -1 でもありません。\n"
     "An argument is neither a 24-bit colour nor -1.\n\n"
     "Command = %s\nArgument = %s\nValue = %lld"},
    {101030,
     "引数の値が 24 ビットカラーではありません。\nAn argument is not a 24-bit colour.\n\n"
     "Command = %s\nArgument = %s\nValue = %lld"},
    {101100, "変数の要素数が多すぎます。\nThe variable has too many elements.\n\nLimit = %d"},
    {101110, "変数の要素数が 0 以下です。\nThe variable has no elements."},
    {101140,
     "変数の型に合わない値は書き込めません。\n"
     "The value does not fit the type of the variable."},
    {101150,
     "このシステム変数には代入できません。\nThis system variable is read-only.\n\n"
     "Variable = %d"},
    {101210,
     "引数の値が最大値を超えています。\nAn argument is above its maximum.\n\n"
     "Command = %s\nArgument = %s\nValue = %lld\nMaximum = %d"},
    {101220,
     "引数の値が負の数です。\nAn argument is negative.\n\n"
     "Command = %s\nArgument = %s\nValue = %lld"},
    {101230,
     "レイヤが存在せず、作成に必要なファイルも指定されていません。\n"
     "The layer does not exist and nothing was given to create it from.\n\nLayer = %s"},
    {101240,
     "フォント番号がフォントの数を超えています。\n"
     "The font number is above the number of fonts.\n\nFont = %lld\nFonts = %d"},
    {101250,
     "指定されたレイヤまたはメニューが見つかりません。\n"
     "The layer or menu was not found.\n\nCommand = %s\nPath = %s"},
    {101280,
     "レイヤセットには画像ファイルや共有元のレイヤを指定できません。\n"
     "A layer set cannot take an image file or a layer to share."},
    {101281,
     "名前の入れ替えには範囲を指定できません。\n"
     "Swapping names takes no rectangle.\n\nSelector = %s"},
    {101282, "回転には範囲を指定できません。\nRotation takes no rectangle.\n\nSelector = %s"},
    {101283,
     "モザイクには範囲を指定できません。\nThe mosaic takes no rectangle.\n\n"
     "Selector = %s"},
    {101284,
     "ピクセルの入れ替えには範囲を指定できません。\n"
     "The pixel shuffle takes no rectangle.\n\nSelector = %s"},
    {101291,
     "出力先にレイヤセットは指定できません。\n"
     "An output layer must not be a layer set.\n\nPath = %s"},
    {101292,
     "グループにはサウンドファイルを読み込めません。\n"
     "A sound file cannot be loaded into a group.\n\nCommand = %s"},
    {101293,
     "タスクのパスがグループを指しています。\nThe task path names a group.\n\n"
     "Command = %s\nPath = %s"},
    {101295,
     "座標を調べるには X と Y の両方を指定してください。\n"
     "A point query needs both coordinates."},
    {101296,
     "この操作には出力先のレイヤが必要です。\nThis operation needs an output layer.\n\n"
     "Selector = %s"},
    {101297,
     "名前の入れ替えには相手のレイヤが必要です。\n"
     "Swapping names needs an output layer.\n\nSelector = %s"},
    {101298,
     "合成には合成先のレイヤが必要です。\nComposition needs an output layer.\n\n"
     "Selector = %s"},
    {101300,
     "対応するブロックが開かれていません。\n"
     "No matching block is open, or more levels were asked for than are open.\n\n"
     "Command = %s (%s)\nOpening command = %s"},
    {101310,
     "ウィンドウ 0 にはこの値を指定できません。\n"
     "This value cannot be used for window 0.\n\n"
     "Command = %s\nArgument = %s\nValue = %lld"},
    {101320,
     "新しいウィンドウにはタイトルを指定してください。\n"
     "A new window needs a title.\n\nCommand = %s"},
    {101330,
     "ウィンドウ 0 は非表示にできません。\nWindow 0 cannot be hidden.\n\n"
     "Command = %s\nArgument = %s\nValue = %lld"},
    {101400, "タスクが存在しません。\nThe task does not exist.\n\nCommand = %s\nTask = %s"},
    {101420,
     "SYSTEM タスクやメッセージウィンドウを持つタスクは終了できません。\n"
     "The SYSTEM task and the task that owns the message window cannot be ended.\n\n"
     "Command = %s"},
    {101450,
     "空の文字列の文字幅は調べられません。\n"
     "The character width of an empty string cannot be taken.\n\n"
     "Command = %s\nArgument = %s"},
    {101510,
     "ムービーのファイル名が空のため再生できませんでした。\n"
     "The movie could not be played: its file name is empty."},
    {101520, "ムービーを再生できませんでした。\nThe movie could not be played."},
    {101600,
     "入れ子が深すぎます。\nBlocks or calls are nested too deeply.\n\n"
     "Command = %s (%s)\nLimit = %d"},
    {102000, "メッセージのテキストが多すぎます。\nThe message text queue is full."},
    {102030,
     "表示する値のテキストが 1024 バイトを超えています。\n"
     "The value text is longer than 1024 bytes."},
    {102040, "フォントを作成できませんでした。\nThe font could not be created."},
    {102100,
     "セーブファイルを開けませんでした。\nThe save file could not be opened.\n\n"
     "File = %s"},
    {102110, "セーブデータのブロックが空です。\nThe save data block is empty."},
    {102120,
     "セーブデータの型が変数の型と一致しません。\n"
     "The saved values do not match the type of the variable.\n\nExpected type = %d"},
    {102130,
     "スクリプトがスクリプトリストにありません。\n"
     "The script is not in the script list.\n\nCommand = %s\nScript = %s"},
    {102140,
     "セーブファイルを開くことも作成することもできませんでした。\n"
     "The save file could not be opened or created.\n\n"
     "Command = %s\nFile = %s\nError = %d (%s)"},
    {102150,
     "セーブファイル名にフォルダは指定できません。\n"
     "A save file name must not name a folder."},
    {102160,
     "セーブファイル名が 32 バイトを超えています。\n"
     "The save file name is longer than 32 bytes."},
    {102170,
     "このブロックにはすでにデータがあります。\nThe block already holds data.\n\n"
     "Command = %s\nArgument = %s\nBlock = %d"},
    {104010, "[%s]ファイルを\n読み込めませんでした。\nThe file could not be read."},
    {104030,
     "メモリ不足のため[%s]ファイルを\n読み込めませんでした。\n"
     "The file could not be read for lack of memory."},
    {104060, "[%s]ファイルが\n存在しません。\nThe file does not exist."},
    {104100,
     "パックファイル中に破損ファイルが見つかりました。\n"
     "A damaged file was found in a pack file.\n\nPacFile = %s\nFile = %s"},
    {104110, "フォルダの数が多すぎます。\nThere are too many folders."},
    {104111, "フォルダの階層が深すぎます。\nThe folders are nested too deeply."},
    {104120,
     "パックファイル仕様が現在の仕様と一致しません。\n"
     "The pack file format does not match the current format.\n\n[%s]"},
    {104130,
     "パックファイルを同時に扱えるのは %d 個までです。\n"
     "Too many pack files are in use at once."},
    {104140,
     "パックファイル内に含まれるファイルが、合計 %d 個を超えました。\n"
     "The pack files hold too many files in total."},
    {104150,
     "パックファイル内のファイル\n[%s]が\n重複しています。\n"
     "The file is in the pack files more than once."},
    {105000,
     "コンパイル済みデータの形式が一致しません。\n"
     "The compiled data has a different format version."},
    {105210, "画面モードを変更できませんでした。\nThe display mode could not be changed."},
    {106010,
     "メモリ不足により\n[%s]ファイルを展開出来ませんでした。\n"
     "The file could not be expanded for lack of memory."},
    {107010, "配列の範囲外の要素が指定されました。\nAn index is out of range."},
    {108010, "変数が存在しません。\nThe variable does not exist.\n\nVariable = %d"},
    {108030, "セーブファイルではありません。\nThe file is not a save file."},
    {108040, "セーブファイルのバージョンが違います。\nThe save file has a different version."},
    {108050,
     "セーブデータが変数のデータではありません。\n"
     "The save data block does not hold variable data."},
    {108070, "セーブデータが大きすぎます。\nThe save data is too large."},
    {108080,
     "セーブデータの次元数が変数と一致しません。\n"
     "The saved dimension count does not match the variable."},
    {108090,
     "セーブデータの各次元の大きさが変数と一致しません。\n"
     "The saved dimension sizes do not match the variable."},
    {108100,
     "セーブデータがレイヤのデータではありません。\n"
     "The save data block does not hold layer data."},
    {108110, "レイヤのセーブデータが壊れています。\nThe layer save data is damaged."},
    {108120,
     "ループの終わりに対応するループの始まりがありません。\n"
     "A loop end has no open loop."},
    {108180, "ラベルが見つかりません。\nThe label was not found.\n\nLabel = %s"},
    {108200,
     "同じ種類の値の間では変換できません。\n"
     "Values of the same kind cannot be converted into each other."},
    {108210, "数値に変換できない文字列です。\nThe text is not a number.\n\nText = %s"},
    {108220, "文字列変数ではありません。\nThe variable is not a string variable."},
    {110010,
     "サウンドの協調レベルを設定できませんでした。\n"
     "The sound co-operative level could not be set."},
    {110200, "サウンドの要求が多すぎます。\nThe sound request queue is full."},
    {120010,
     "取り出す文字列の開始位置が文字列の範囲外です。\n"
     "The start of the substring is beyond the text."},
    {120020,
     "取り出す文字数が文字列の終わりを超えています。\n"
     "The substring runs past the end of the text."},
    {120110,
     "削除する範囲の開始位置が文字列の範囲外です。\n"
     "The start of the removed span is beyond the text."},
    {120120,
     "削除する範囲が文字列の終わりを超えています。\n"
     "The removed span runs past the end of the text."},
    {160010,
     "文字列と数値を混ぜて計算することはできません。\n"
     "A string cannot be mixed with a number, nor used as an index."},
    {900000, "[内部エラー]\n\nデータの形式が不正です。\n[Internal error] The data is malformed."},
    {900010,
     "[内部エラー]\n\nメッセージの制御コードが不正です。\n"
     "[Internal error] Unknown message text code."},
    {900020, "[内部エラー]\n\n名前が指定されていません。\n[Internal error] No name was given."},
    {900030,
     "[内部エラー]\n\nスクリプトのコードが不正です。\n"
     "[Internal error] The script code is malformed."},
    {900040,
     "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。\n"
     "[Internal error] The file could not be expanded: the buffer is too small."},
    {900050, "[内部エラー]\n\n未定義のコマンドです。\n[Internal error] Undefined command."},
    {900070,
     "[内部エラー]\n\n変数の番号が変数テーブルの範囲外です。\n"
     "[Internal error] A variable number is beyond the variable table."},
    {901000,
     "[内部エラー]\n\nタイトルが 128 バイトを超えています。\n"
     "[Internal error] The title is longer than 128 bytes."},
    {901020,
     "[内部エラー]\n\n設定の値が範囲外です。\n"
     "[Internal error] A configuration value is out of range."},
    {901030,
     "[内部エラー]\n\nスクリプトリストのスクリプト番号が範囲外です。\n"
     "[Internal error] A script number in the script list is out of range."},
    {901040,
     "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。\n"
     "[Internal error] The pack file could not be opened."},
};

}  // namespace

const std::vector<ErrorTextEntry>& defaultErrorTexts() {
  static const std::vector<ErrorTextEntry> texts = [] {
    std::vector<ErrorTextEntry> converted;
    converted.reserve(std::size(defaultTexts));
    for (const DefaultText& text : defaultTexts)
      converted.push_back({text.number, sjisFromUtf8(text.utf8)});
    return converted;
  }();
  return texts;
}

}  // namespace quillo
