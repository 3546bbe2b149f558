// Errors of file access as the original program's runtime numbered and
// described them. Message 54 shows them as the description followed by the
// number.
#pragma once

#include "model/Value.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qy {

struct FileError {
  int number;
  const char16_t* text;
};
inline constexpr FileError kOutOfMemory{7, u"メモリが不足しています。"};
inline constexpr FileError kBadFileName{52, u"ファイル名または番号が不正です。"};
inline constexpr FileError kFileNotFound{53, u"ファイルが見つかりません。"};
inline constexpr FileError kDiskFull{61, u"ディスクの空き容量が不足しています。"};
inline constexpr FileError kDeviceNotReady{71, u"デバイスの準備ができていません。"};
inline constexpr FileError kAccess{75, u"パス/ファイル アクセス エラーです。"};
inline constexpr FileError kPathNotFound{76, u"パスが見つかりません。"};

inline QString errorText(const FileError& e) { return QString::fromUtf16(e.text); }

// Message 54's argument: the description followed directly by the number.
Value describedError(const QString& description, int number);
inline Value describedError(const FileError& e) { return describedError(errorText(e), e.number); }

// Why a file cannot be opened for reading.
FileError openError(const QString& path);

// Why a folder scan cannot enter and list `folder`; none when it can.
std::optional<FileError> folderError(const QString& folder);

// Writes the bytes as the whole file, through a file beside it that then
// takes its place (replaceFile): a failed write leaves the old file as it
// was, and a shorter content leaves no tail of the old one. The error, if
// any.
std::optional<FileError> writeWholeFile(const QString& path, const QByteArray& bytes);

}  // namespace qy
