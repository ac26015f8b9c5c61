/*
 * Turns the negative code a sound service step ended with into its message text. The sign is
 * flipped and the number goes into a header line; the body is then chosen by number, and several
 * numbers share one body.
 */
#include "sound/sound_errors.h"

#include <cstdio>

namespace quillo {

namespace {

// The body of each message, by the error's positive number; the number goes
// before it as "エラー番号：N".
const char* bodyOf(int number) {
  switch (number) {
    case 90001:
    case 90002:
      return "oggデコードエラーです。";
    case 3050:
      return "サウンドバッファをアンロックできませんでした。";
    case 3040:
      return "サウンドバッファをロックできませんでした。";
    case 3030:
      return "サウンドバッファに書き込みできませんでした。";
    case 3020:
    case 2020:
      return "oggファイルをシークできませんでした。";
    case 3010:
    case 2010:
      return "oggファイルを正しく開けませんでした。";
    case 1120:
      return "DirectSoundバッファ作成エラーです。";
    case 1090:
    case 1070:
      return "DirectSoundバッファが確保できませんでした。";
    case 1080:
    case 1060:
      return "DirectSoundバッファエラーです。";
    case 1050:
      return "oggファイルの詳細を取得できませんでした。";
    case 1040:
      return "シークできないoggファイルでした。";
    case 1030:
      return "oggファイルとして正しく認識できませんでした。";
    case 1020:
      return "ファイルが開けませんでした。";
    case 1010:
    case 430:
    case 410:
    case 330:
    case 310:
    case 1:
      return "サウンドバッファがありませんでした。";
    case 440:
    case 120:
    case 110:
      return "サウンド再生エラーです。";
    case 420:
    case 340:
    case 320:
      return "サウンド再生位置取得エラーです。";
    // Any number not listed, for instance 90003 from -90003, gets the general internal-error text.
    default:
      return "サウンド関係で内部エラーが発生しました。処理を停止します。\n\n"
             "このエラーが発生した場合、宜しければエラー番号と一緒に\n"
             "システム制作者までご報告いただけますと非常に助かります。";
  }
}

}  // namespace

std::string soundErrorMessage(int error) {
  const int number = -error;
  // The chained-Ogg case has its own text and no number header.
  if (number == 1045) return "複数曲連結OGGには対応していません。";
  char head[48];
  // For -3040 the header reads "エラー番号：3040" and a blank line, then the lock-failure body follows;
  // snprintf cuts the header rather than overrunning the 48 bytes.
  std::snprintf(head, sizeof head, "エラー番号：%d\n\n", number);
  return std::string(head) + bodyOf(number);
}

}  // namespace quillo
