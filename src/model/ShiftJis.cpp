#include "model/ShiftJis.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <memory>
#include <vector>

namespace qy {
namespace {

struct ConverterDeleter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterDeleter>;

// One strict converter (stops at anything it cannot map exactly) and one
// lenient one per thread; opening a converter is far dearer than resetting it.
UConverter* converter(bool strict) {
  thread_local ConverterPtr strictConv, lenientConv;
  ConverterPtr& slot = strict ? strictConv : lenientConv;
  if (!slot) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open("windows-932", &err);
    if (U_FAILURE(err)) return nullptr;
    ucnv_setFallback(c, false);
    if (strict) {
      ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    } else {
      ucnv_setSubstChars(c, "?", 1, &err);
      ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
    }
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
    slot.reset(c);
  }
  ucnv_reset(slot.get());
  return slot.get();
}

bool isAscii(QStringView text) {
  for (QChar c : text)
    if (c.unicode() >= 0x80) return false;
  return true;
}

std::optional<QByteArray> encode(QStringView text, bool strict) {
  if (isAscii(text)) return QByteArray(text.toLatin1());
  UConverter* c = converter(strict);
  if (!c) return std::nullopt;
  QByteArray out(text.size() * 2 + 8, Qt::Uninitialized);
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(c, out.data(), int32_t(out.size()),
                                    reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &err);
  if (U_FAILURE(err)) return std::nullopt;
  out.truncate(n);
  return out;
}

}  // namespace

std::optional<QByteArray> encodeShiftJis(QStringView text) {
  auto bytes = encode(text, true);
  // Several code points share a code in 932; keep only what comes back as is.
  if (bytes && !isAscii(text) && decodeShiftJis(*bytes) != text) return std::nullopt;
  return bytes;
}

QByteArray encodeShiftJisLossy(QStringView text) { return encode(text, false).value_or(QByteArray()); }

QString decodeShiftJis(QByteArrayView bytes) {
  bool ascii = true;
  for (char b : bytes)
    if (quint8(b) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return QString::fromLatin1(bytes.data(), bytes.size());
  UConverter* c = converter(false);
  if (!c) return QString::fromLatin1(bytes.data(), bytes.size());
  QString out(bytes.size() + 1, Qt::Uninitialized);
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), bytes.data(),
                                  int32_t(bytes.size()), &err);
  if (U_FAILURE(err)) return QString();
  out.truncate(n);
  return out;
}

QString decodeCodePage(QByteArrayView bytes, const char* icuName) {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr conv(ucnv_open(icuName, &err));
  if (U_FAILURE(err)) return QString::fromLatin1(bytes.data(), bytes.size());
  // One byte never makes more than two UTF-16 units.
  QString out(bytes.size() * 2 + 1, Qt::Uninitialized);
  const int32_t n = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), bytes.data(),
                                  int32_t(bytes.size()), &err);
  if (U_FAILURE(err)) return QString::fromLatin1(bytes.data(), bytes.size());
  out.truncate(n);
  return out;
}

namespace {
// The bytes each character of the Basic Multilingual Plane takes alone in
// CP932 (its "?" when CP932 lacks it), from one conversion of them all: the
// offsets ICU gives tell which character wrote which bytes. Surrogates are
// counted as two (a pair makes one "?").
const std::array<quint8, 0x10000>& shiftJisWidths() {
  static const std::array<quint8, 0x10000> widths = [] {
    std::array<quint8, 0x10000> w;
    w.fill(2);
    std::vector<UChar> all;
    for (char32_t c = 0; c < 0x10000; ++c)
      if (c < 0xD800 || c > 0xDFFF) all.push_back(UChar(c));
    UConverter* conv = converter(false);
    if (!conv) return w;
    std::vector<char> bytes(all.size() * 4);
    std::vector<int32_t> offsets(bytes.size());
    char* target = bytes.data();
    const UChar* source = all.data();
    UErrorCode err = U_ZERO_ERROR;
    ucnv_fromUnicode(conv, &target, bytes.data() + bytes.size(), &source, all.data() + all.size(), offsets.data(),
                     true, &err);
    if (U_FAILURE(err) || source != all.data() + all.size()) return w;
    std::vector<quint8> counted(all.size(), 0);
    for (ptrdiff_t i = 0; i < target - bytes.data(); ++i)
      if (offsets[size_t(i)] >= 0 && size_t(offsets[size_t(i)]) < counted.size()) ++counted[size_t(offsets[size_t(i)])];
    // A character that wrote nothing of its own (part of a pair) keeps two.
    for (size_t i = 0; i < all.size(); ++i)
      if (counted[i] == 1 || counted[i] == 2) w[all[i]] = counted[i];
    return w;
  }();
  return widths;
}
}  // namespace

qsizetype shiftJisLengthAtMost(QStringView text) {
  const auto& widths = shiftJisWidths();
  qsizetype n = 0;
  for (QChar c : text) n += widths[c.unicode()];
  return n;
}

qsizetype shiftJisLength(QStringView text) {
  if (isAscii(text)) return text.size();
  return encodeShiftJisLossy(text).size();
}

}  // namespace qy
