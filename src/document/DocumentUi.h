// DocumentUi: what opening, importing and saving a document ask of the
// person in front of it: numbered messages and status texts, the progress of
// a long import with its cancel button, the choice of a table and a
// server's password. The
// windows implement it; quillory-cli and the tests answer it themselves.
#pragma once

#include "engine/server/ServerAddress.h"
#include "model/Value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qy {

class DocumentUi {
 public:
  virtual ~DocumentUi() = default;
  virtual int ShowMessage(int number, const Value& argument) = 0;
  virtual void ShowStatus(int number, const Value& argument) = 0;
  // The progress window's bar and the line for the item worked on.
  virtual void setProgress(int percent, const QString& nowOn) = 0;
  // Whether the user pressed the progress window's cancel button.
  virtual bool progressCancelled() = 0;
  // The table chosen from several; nothing when the user cancels.
  virtual std::optional<QString> chooseTable(const QStringList& tables) = 0;
  // The password of a server's user (ServerLogin.h); `refused`: the last
  // one was refused. Nothing when the user cancels, or where nobody can be
  // asked.
  virtual std::optional<QString> askServerPassword(const ServerAddress& address, bool refused) {
    Q_UNUSED(address);
    Q_UNUSED(refused);
    return std::nullopt;
  }
};

}  // namespace qy
