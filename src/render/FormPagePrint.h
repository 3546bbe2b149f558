// FormPagePrint: the form sheet on paper. Page n shows record n alone: the
// form's fields in layout order, placed by the form's flow layout within the
// printable area, each with its title and the record's value drawn as the
// field shows it. Nothing needs a window: the control sizes come from the
// field table, so quillory-cli prints forms too.
#pragma once

#include "model/Value.h"
#include "render/MetafileCashs.h"
#include "render/PagePrint.h"

class QPainter;

namespace qy {

class FieldTable;
class PropertyStore;

// The records a page shows: their data fields' values by name. A value that
// cannot be read throws EngineError.
struct FormRecords : PageRecords {
  std::function<Value(qint64 index, const QString& dataName)> value;
};
// The records of a record set, which must outlive the result.
FormRecords recordsetFormRecords(Recordset& rs);

enum class FormPageMode {
  Preview = 1,        // the page on a picture of the whole paper, through the cache
  PreviewAfresh = 2,  // the same, the record's page dropped from the cache first
  Print = 3,          // the page on the printer from the printable area's corner, no cache
  EmptyCache = 6,
};

struct FormPageRequest {
  FormPageMode mode = FormPageMode::Print;
  qint64 page = 1;
  // The preview's cache; the program's form-page cache when not given.
  MetafileCashs* cache = nullptr;
};

// Draws the page on the painter's device; false when there is no such
// record (nothing is drawn then, not even the preview's paper). Hyperlinks
// are drawn in `anchorColour` (a stored colour).
bool FormPagePrint(const FormPageRequest& request, const PropertyStore& store, const FieldTable& fields,
                   const FormRecords& records, quint32 anchorColour, const PaperGeometry& paper, QPainter& painter);

// The form-page cache the preview modes keep, keyed by bookmark, when the
// request names none.
MetafileCashs& formPageCache();

}  // namespace qy
