// Runs fuzz targets without libFuzzer: over each target's seeds, every
// truncation of them, a fixed set of random mutations, and the inputs kept
// because they once broke a reader, so that every build checks the readers
// against damaged files.
//   fuzz_replay TARGET [DIR...]           replay the seeds and the files in DIR
//   fuzz_replay --write-seeds TARGET DIR  write the seeds as a fuzz corpus
//   fuzz_replay --list                    name every target
#include "FuzzTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

using namespace qy::fuzz;

namespace {

void run(const Target& t, const QByteArray& b) {
  t.run(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
}

int usage() {
  std::fputs("usage: fuzz_replay TARGET [DIR...] | --write-seeds TARGET DIR | --list\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const QByteArray first = argv[1];
  if (first == "--list") {
    for (const Target& t : targets()) std::printf("%s\n", t.name);
    return 0;
  }
  const bool writeSeeds = first == "--write-seeds";
  if (writeSeeds && argc != 4) return usage();
  const Target* target = findTarget(QString::fromLocal8Bit(argv[writeSeeds ? 2 : 1]));
  if (!target) return usage();
  std::unique_ptr<QCoreApplication> app;
  if (target->gui) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }

  std::vector<QByteArray> seeds = target->seeds();
  if (writeSeeds) {
    const QDir dir(QString::fromLocal8Bit(argv[3]));
    QDir().mkpath(dir.path());
    for (size_t i = 0; i < seeds.size(); ++i) {
      QFile f(dir.filePath(QStringLiteral("seed%1").arg(i)));
      if (!f.open(QIODevice::WriteOnly) || f.write(seeds[i]) != seeds[i].size()) return 1;
    }
    return 0;
  }

  size_t runs = 0;
  // Inputs kept because they broke the reader once: each as it is.
  for (int a = 2; a < argc; ++a) {
    const QDir dir(QString::fromLocal8Bit(argv[a]));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
      QFile f(dir.filePath(name));
      if (!f.open(QIODevice::ReadOnly)) continue;
      run(*target, f.readAll());
      ++runs;
    }
  }
  // The seeds, cut short and mutated: about 3,000 runs for the target
  // whatever the number of its seeds.
  std::mt19937 rng(20261212);
  const size_t perSeed = std::max<size_t>(50, 3000 / std::max<size_t>(1, seeds.size()));
  for (const QByteArray& seed : seeds) {
    run(*target, seed);
    ++runs;
    const qsizetype step = std::max<qsizetype>(1, seed.size() / qsizetype(perSeed / 4));
    for (qsizetype n = 0; n < seed.size(); n += step, ++runs) run(*target, seed.left(n));
    for (size_t m = 0; m < perSeed; ++m, ++runs) {
      QByteArray b = seed;
      const int edits = 1 + int(rng() % 4);
      for (int e = 0; e < edits && !b.isEmpty(); ++e) {
        const qsizetype at = qsizetype(rng() % quint32(b.size()));
        switch (rng() % 3) {
          case 0: b[at] = char(rng()); break;                      // flip a byte
          case 1: b.insert(at, char(rng())); break;                // insert one
          default: b.remove(at, 1 + qsizetype(rng() % 8)); break;  // cut a few
        }
      }
      run(*target, b);
    }
  }
  std::printf("%s: %zu damaged inputs read without a failure\n", target->name, runs);
  return 0;
}
