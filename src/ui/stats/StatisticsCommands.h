// The tools menu's "集計ｸﾞﾗﾌ(&D)..." and "統計ﾚﾎﾟｰﾄ(&E)...": each dialog
// over the active document, its table sheet and its active field.
#pragma once

namespace qy {

class frmMain;

void mnuToolGraph(frmMain& form);
void mnuToolStats(frmMain& form);

}  // namespace qy
