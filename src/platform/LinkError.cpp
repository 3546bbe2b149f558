#include "platform/LinkError.h"

namespace qy {

LinkError linkFileNotFound() {
  return {53, QStringLiteral("ファイルが見つかりません。")};
}
LinkError linkNoAnswer() {
  return {282, QStringLiteral("DDE の開始要求に外部アプリケーションが応答しません。")};
}
LinkError linkRefused() {
  return {285, QStringLiteral("外部アプリケーションが DDE の方式または操作を実行しません。")};
}
LinkError linkTimedOut() {
  return {286, QStringLiteral("DDE の応答待ちでタイムアウトになりました。")};
}
LinkError linkEscaped() {
  return {287, QStringLiteral("DDE の処理中に Esc キーが押されました。")};
}
LinkError linkQuit() {
  return {291, QStringLiteral("外部アプリケーションが終了しました。")};
}
LinkError linkNoChannel() {
  return {293, QStringLiteral("DDE ﾁｬﾝﾈﾙが開いていません。")};
}

}  // namespace qy
