/*
 * Loads a document page by page, marks each loaded page changed and saves the whole document under
 * a second path. ZuviDumpRewrite parses the arguments, then drives one PasswordDocument through
 * load, marking and save, all inside one try block. With --forms it also hands each page's element
 * tree to MarkFormsModified, which walks down into the forms drawn there. Marking has to come
 * before Save, since the changed flags are how the pages and forms are picked for writing anew.
 */
#include "RewriteCommand.h"

#include "CoreStartup.h"
#include "PasswordDocument.h"

#include <set>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/DocumentSave.h"
#include "content/Images.h"
#include "content/PageElement.h"
#include "document/Page.h"
#include "resources/XObject.h"
#include "file/SaveContext.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace {

// Passed to Document::Save so that the save is never cancelled and gets no optimisation settings:
// the false from GetOptSaveSettings leaves the structure it is given untouched.
class FullSaveContext : public ISaveContext {
 public:
  bool IsCancelled() override { return false; }
  bool GetOptSaveSettings(SOptSaveSettings*) override { return false; }
};

// Marks every form that the elements draw, and the forms those draw, as
// changed, so that the save writes each anew from its elements.
void MarkFormsModified(const Core::PageElementSequence& sequence, std::set<const Core::XObjectForm*>& seen) {
  for (const auto& element : sequence.m_Elements) {
    // A nested sequence is no form itself, so it is only walked through; forms inside it are found
    // by the recursion.
    if (auto* nested = dynamic_cast<const Core::PageElementSequence*>(element.get())) {
      MarkFormsModified(*nested, seen);
      continue;
    }
    auto* image = dynamic_cast<const Core::RasterImage*>(element.get());
    auto* form = image ? dynamic_cast<Core::XObjectForm*>(image->GetXObject().get()) : nullptr;
    // The insert fails for a form met before. That ends the recursion when a form draws itself,
    // directly or through others, and spares a second walk of a form drawn many times.
    if (!form || !seen.insert(form).second) continue;
    if (!form->GetSequence()) continue;  // kept as read
    form->SetModified(true);
    MarkFormsModified(*form->GetSequence(), seen);
  }
}

}  // namespace

int ZuviDumpRewrite(int argc, const char* const* argv, std::ostream& err) {
  std::string password;
  std::vector<std::string> files;
  bool bad = false, forms = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // A --password in last place has no value, fails this test and falls through to the '-' case,
    // which gives the usage text. A lone "-" counts as a file name.
    if (arg == "--password" && i + 1 < argc) password = argv[++i];
    else if (arg == "--forms") forms = true;
    else if (arg.size() > 1 && arg[0] == '-') bad = true;
    else files.push_back(arg);
  }
  if (bad || files.size() != 2) {
    err << "usage: zuvi-dump rewrite [--password PW] [--forms] IN OUT\n";
    return 2;
  }
  try {
    CoreStartup startup;
    PasswordDocument document(Utf8ToWideChar(password));
    if (!document.Load(MultiByteToWideCharWrapper(files[0]), Core::FileInfoCtx{}, nullptr)) {
      err << files[0] << ": the password is not correct\n";
      return 1;
    }
    const int pages = document.GetPageCount();
    int incomplete = 0;
    // Shared by all pages, so a form drawn on several of them is walked once.
    std::set<const Core::XObjectForm*> seenForms;
    for (int i = 0; i < pages; ++i) {
      std::shared_ptr<Core::Page> page = document.GetPage(i);
      if (!page) continue;
      page->Load();
      if (page->IsContentFailed()) {
        err << "incomplete page " << i + 1 << ": " << page->GetContentFailure() << "\n";
        ++incomplete;
      }
      page->SetChanged(true);
      if (forms) {
        if (auto sequence = page->LockSequence_Read()) MarkFormsModified(*sequence, seenForms);
        page->UnlockSequence_Read();
      }
    }
    FullSaveContext context;
    const int result = document.Save(MultiByteToWideCharWrapper(files[1]), false, &context, Core::FileInfoCtx{});
    err << files[1] << ": result " << result << ", pages " << pages << ", incomplete " << incomplete << "\n";
    // The result line above is printed for a failed save too; only the exit code tells the two
    // apart.
    return result == Core::kSaveOK ? 0 : 1;
  } catch (const Core::Exception& e) {
    err << "rewrite failed: " << e.GetMessage() << " (code " << e.GetCode() << ")\n";
  } catch (const std::exception& e) {
    err << "rewrite failed: " << e.what() << "\n";
  }
  return 1;
}
