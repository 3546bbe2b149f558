// Until the conversation with quillory-gv is in place: a viewer that cannot
// be started (message 27, as when the helper is missing), so that an album
// run stops as it would without the helper. The real conversation replaces
// this file.
#include "ui/album/ViewerConversation.h"

#include "model/FileErrors.h"
#include "ui/shell/MessageBoxes.h"

namespace qy {

namespace {

class NoViewer : public ViewerConversation {
 public:
  bool ViewerStart(const QString&) override {
    ShowMessage(27, describedError(QStringLiteral("quillory-gv を起動できません。"), 53));
    return false;
  }
  void ViewerSend(const QString&) override {}
  void ViewerClose() override { closeProgressWindows(); }
  QImage takeViewImage() override { return QImage(); }
};

ViewerConversation*& installed() {
  static ViewerConversation* c = nullptr;
  return c;
}

}  // namespace

ViewerConversation& viewerConversation() {
  static NoViewer none;
  return installed() ? *installed() : none;
}

void setViewerConversation(ViewerConversation* conversation) { installed() = conversation; }

}  // namespace qy
