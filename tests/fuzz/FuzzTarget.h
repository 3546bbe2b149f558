// Fuzz targets: every reader of files from outside, each given any bytes.
// A target runs one input through its reader and checks what the reader
// promises (a clean error, or a sound table or value); anything else aborts.
//
// Each target is built twice: as a libFuzzer program of its own (FuzzMain.cpp,
// the target chosen by QY_FUZZ_TARGET at compile time; scripts/fuzz), and
// into fuzz_replay (ReplayMain.cpp), which every build runs as a test over
// the target's seeds, their truncations, fixed random mutations and every
// input that once broke the reader (tests/data/<target>-crashes).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qy::fuzz {

struct Target {
  const char* name;
  // Runs one input; returns 0 (libFuzzer's convention).
  int (*run)(const uint8_t* data, size_t size);
  // Sample inputs to start from: small files of the format, made here or
  // taken from the shared corpus.
  std::vector<QByteArray> (*seeds)();
  // The target draws pictures (it needs the GUI application object).
  bool gui = false;
};

// Targets register themselves from their own files.
struct Registration {
  explicit Registration(const Target& t);
};
const std::vector<Target>& targets();
const Target* findTarget(const QString& name);

// Aborts with a message: a reader broke its promise.
[[noreturn]] void fail(const char* what, const QString& detail = {});

// A file in a private folder made once per process, holding `bytes` under
// `name` (the folder is emptied before): the path.
QString writeInput(const QString& name, const QByteArray& bytes);
QString inputFolder();

// The files of a folder of the shared corpus that are at most `maxBytes`
// long (nothing when the corpus is not there), followed by `more`.
std::vector<QByteArray> corpusFiles(const char* folder, const char* suffix = nullptr, qint64 maxBytes = 64 * 1024,
                                    std::vector<QByteArray> more = {});

// The input as bytes.
inline QByteArrayView inputView(const uint8_t* data, size_t size) {
  return QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Reads every table of a foreign source through its driver, both as a
// query reads it and as an import does, and checks the columns (at most 255;
// valid and distinct names where they come from headings) and the rows. A
// driver may refuse the source with one of the errors of a damaged file; any
// other error aborts.
void readForeignSource(const QString& connect, bool namesFromHeadings = true);

}  // namespace qy::fuzz

#define QY_FUZZ_CONCAT2(a, b) a##b
#define QY_FUZZ_CONCAT(a, b) QY_FUZZ_CONCAT2(a, b)
// Registers a target: QY_FUZZ_REGISTER({"name", run, seeds});
#define QY_FUZZ_REGISTER(...) \
  static const ::qy::fuzz::Registration QY_FUZZ_CONCAT(qyFuzzRegistration, __LINE__)(::qy::fuzz::Target __VA_ARGS__)
