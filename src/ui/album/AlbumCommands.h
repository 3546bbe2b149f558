// The album commands of a document window's menus.
#pragma once

namespace qy {

class frmMain;

// "ｱﾙﾊﾞﾑ 一覧表示(&T)...": the album table over the frame, on the active
// field when it shows pictures, at the record the navigation bar shows.
// Nothing without a current record.
void mnuToolAlbumTable(frmMain& form);

}  // namespace qy
