// The document model started once per program, small PDF files written on
// the fly, and a command whose do and undo run the caller's hooks.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Document.h"
#include "Gate.h"
#include "ServiceFailure.h"
#include "commands-manager/CommandsManager.h"
#include "support-proxy/atom_of.h"

namespace mlt {

using model_logic::Ptr;

// The folder the tests write into; the document model is started on first use.
const std::string& WorkFolder();
bool LibraryStarted();

// A PDF with `pages` empty pages (612 x 792) and an Info title, or the
// given Info dictionary.
std::string PlainPdf(int pages = 1, const std::string& info = "<< /Title (Fixture) >>");
// A file of these objects, numbered from 1, with the catalogue as object 1
// and the Info dictionary as object 3.
std::string PdfOfObjects(const std::vector<std::string>& objects);
// Writes `text` to WorkFolder()/name and gives the full path.
std::string WriteFile(const std::string& name, const std::string& text);

BLDocumentOpenCtx Ctx(const std::string& path, const std::string& title = "");
Ptr<BLDocument> Open(const std::string& path, PDPasswordProc proc = nullptr, void* data = nullptr);

// Runs a program with an argument vector; gives its exit status and output.
// The word after `label` in `text`, blanks skipped; empty when absent.
std::string TokenAfter(const std::string& text, const std::string& label);

int RunTool(const std::vector<std::string>& argv, std::string* out = nullptr);

using orlo_test::Failure;
using orlo_test::FailureOf;

// The code a client call raised, 0 when it raised nothing: the client
// proxies raise every code but 0, 1 and 10.
template <class F>
int Code(F&& f) {
  try {
    f();
  } catch (const ServiceObjectException& e) {
    return e.GetCode();
  }
  return 0;
}

// A command registered once per program: its do and undo call the hooks
// given in its parameters (null: nothing).
struct HookParams {
  std::function<void()> onDo;
  std::function<void()> onUndo;
};
uint32_t HookCommand();

// The other modules' tests name atoms through this too.
inline uint32_t Atom(const char* name) { return SL::AtomOf(name); }

using Gate = orlo_test::Gate;

}  // namespace mlt
