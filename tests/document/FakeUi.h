// A DocumentUi that records what it was asked and answers as told.
#pragma once

#include "document/DocumentUi.h"
#include "engine/Database.h"

#include <QFile>

#include <vector>

namespace qy::test {

struct FakeUi : DocumentUi {
  std::vector<std::pair<int, Value>> messages;
  std::vector<int> statuses;
  QStringList offeredTables;
  std::optional<QString> tableAnswer;
  int cancelAfterProgress = -1;  // cancel once this many progress steps were shown
  int progressSteps = 0;
  QString lastNowOn;

  int ShowMessage(int number, const Value& argument) override {
    messages.emplace_back(number, argument);
    return 1;
  }
  void ShowStatus(int number, const Value&) override { statuses.push_back(number); }
  void setProgress(int, const QString& nowOn) override {
    ++progressSteps;
    lastNowOn = nowOn;
  }
  bool progressCancelled() override { return cancelAfterProgress >= 0 && progressSteps >= cancelAfterProgress; }
  std::optional<QString> chooseTable(const QStringList& tables) override {
    offeredTables = tables;
    return tableAnswer;
  }
  int lastMessage() const { return messages.empty() ? 0 : messages.back().first; }
};

// Closes a working copy a test opened and removes its file.
inline void discardWorkingCopy(std::shared_ptr<Database>& db) {
  if (!db) return;
  const QString copy = db->path();
  db->close();
  db.reset();
  QFile::remove(copy);
}

}  // namespace qy::test
