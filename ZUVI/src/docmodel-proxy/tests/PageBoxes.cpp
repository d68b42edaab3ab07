// docmodel-proxy-page-boxes FILE: opens FILE through the document table, as
// a client module reaches it, and prints one line per page with what
// ZUVI::Page answers: the device page box at zoom 1 and 72 dpi (its width and
// height), the rotation and the user unit. The first line is the open result.
#include <cstdio>
#include <string>

#include "TableDocument.h"
#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: docmodel-proxy-page-boxes FILE\n");
    return 2;
  }
  // The module's load bound the tables through the root provider.
  if (!g_DocmodelHFT) {
    std::fprintf(stderr, "the document table is not available\n");
    return 2;
  }
  return table_document::WithDocument("page-boxes", argv[1], [](_PDDocRec* doc) {
    int32_t count = 0;
    TABLE(PDDocGetNumPages)(doc, &count);
    for (int32_t k = 0; k < count; ++k) {
      _PDPageRec* raw = nullptr;
      const int32_t rc = TABLE(PDDocAcquirePage)(doc, k, &raw);
      if (rc != PDResultOK) {
        std::printf("page %d error %d\n", k + 1, rc);
        continue;
      }
      const ZUVI::Page page(raw, true);
      try {
        const SL::RectF box = page.GetDevSpacePageBox(1.0f, 0, 72.0f);
        std::printf("page %d %.4f %.4f %d %.4f\n", k + 1, box.Right() - box.Left(), box.Top() - box.Bottom(),
                    page.GetRotate(), page.GetUserUnitSize());
      } catch (const ServiceObjectException& e) {
        std::printf("page %d error %d %s\n", k + 1, e.GetCode(), e.GetFunction().c_str());
      }
    }
  });
}
