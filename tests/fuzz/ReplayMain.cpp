// Runs the layout fuzz target without libFuzzer: over sample layout files of
// every version, every truncation of them, and a fixed set of random
// mutations, so that each build checks the reader against damaged files.
//   layout_fuzz_replay [DIR...]           replay the samples and the files in DIR
//   layout_fuzz_replay --write-seeds DIR  write the samples as a fuzz corpus
#include "model/LayoutFile.h"
#include "support/SampleDocument.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

using namespace qy;

namespace {

void run(const QByteArray& b) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
}

std::vector<QByteArray> samples() {
  MemorySheetTabs tabs;
  DocumentModel doc(tabs);
  test::fillSampleDocument(doc);
  std::vector<QByteArray> out;
  for (const char* version : {"102", "101", "100", "000", "999"}) out.push_back(SerializeLayout(doc.store(), version));
  MemorySheetTabs tabs2;
  DocumentModel empty(tabs2);
  out.push_back(SerializeLayout(empty.store()));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<QByteArray> inputs = samples();
  if (argc == 3 && QByteArray(argv[1]) == "--write-seeds") {
    QDir().mkpath(QString::fromLocal8Bit(argv[2]));
    for (size_t i = 0; i < inputs.size(); ++i) {
      QFile f(QDir(QString::fromLocal8Bit(argv[2])).filePath(QStringLiteral("sample%1.qyp").arg(i)));
      if (!f.open(QIODevice::WriteOnly) || f.write(inputs[i]) != inputs[i].size()) return 1;
    }
    return 0;
  }
  for (int a = 1; a < argc; ++a) {
    const QDir dir(QString::fromLocal8Bit(argv[a]));
    for (const QString& name : dir.entryList(QDir::Files)) {
      QFile f(dir.filePath(name));
      if (f.open(QIODevice::ReadOnly)) inputs.push_back(f.readAll());
    }
  }
  std::mt19937 rng(20261212);
  size_t runs = 0;
  for (const QByteArray& input : inputs) {
    run(input);
    for (qsizetype n = 0; n < input.size(); n += std::max<qsizetype>(1, input.size() / 2000), ++runs)
      run(input.left(n));
    for (int m = 0; m < 3000; ++m, ++runs) {
      QByteArray b = input;
      const int edits = 1 + int(rng() % 4);
      for (int e = 0; e < edits && !b.isEmpty(); ++e) {
        const qsizetype at = qsizetype(rng() % quint32(b.size()));
        switch (rng() % 3) {
          case 0: b[at] = char(rng()); break;                        // flip a byte
          case 1: b.insert(at, char(rng())); break;                  // insert one
          default: b.remove(at, 1 + qsizetype(rng() % 8)); break;    // cut a few
        }
      }
      run(b);
    }
  }
  std::printf("%zu damaged layouts read without a crash\n", runs);
  return 0;
}
