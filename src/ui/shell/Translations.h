// Qt's own texts (the standard buttons, file dialogs, the context menus of
// its editors) in Japanese, as the rest of the program speaks, whatever the
// desktop's language.
#pragma once

class QCoreApplication;

namespace qy {

// Loads Qt's Japanese translations into the application; false when they are
// not installed (Qt's English texts remain).
bool installQtTranslations(QCoreApplication& app);

}  // namespace qy
