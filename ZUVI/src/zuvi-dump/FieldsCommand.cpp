/*
 * Dumps a document's form fields as JSON or, when there is something to set or reset, changes them
 * and saves the result under the output name. Parse settles which of the two runs, since an output
 * name and a change must come together. Both paths first load the document and each page's
 * annotations, which ties the widgets to their fields. Dump then walks the field tree into one
 * string, while the changing path resets, commits the values in turn and saves. Failures travel as
 * exceptions to the end of ZuviDumpFields, which turns them into a message and exit code 1.
 */
#include "FieldsCommand.h"

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "document/DocumentSave.h"
#include "document/Page.h"
#include "file/PDFFile.h"
#include "forms/AcroForm.h"
#include "forms/FieldKinds.h"
#include "forms/FormField.h"
#include "forms/SignatureFormField.h"
#include "fonts/faces/FontFamily.h"
#include "forms/WidgetAnnotation.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

#include "CoreStartup.h"
#include "JsonText.h"
#include "PasswordDocument.h"

namespace {

using namespace Core;

// Thrown for conditions the command detects itself. It does not derive from std::exception and so
// needs its own catch clause.
struct Failure {
  std::string message;
};

struct Arguments {
  std::string password;
  std::string in;
  std::string out;
  // Names with their values in command-line order, which is also the order they are committed in.
  std::vector<std::pair<std::string, std::string>> sets;
  std::string font;
  bool incremental = false;
  bool reset = false;
};

bool Parse(int argc, const char* const* argv, Arguments& a) {
  std::vector<std::string> files;
  // Read before the loop, so that --password overrides the environment.
  if (const char* env = std::getenv("ZUVI_PASSWORD")) a.password = env;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that lacks its value, such as a final --out, matches none of the value branches
    // and is rejected by the test for a leading dash. A lone dash counts as a file name.
    if (arg == "--password" && i + 1 < argc) {
      a.password = argv[++i];
    } else if (arg == "--set" && i + 1 < argc) {
      const std::string assignment = argv[++i];
      // The first equals sign splits, so a=b=c sets a to "b=c" and a= sets it to the empty text,
      // while =x has no name and is refused.
      const size_t equals = assignment.find('=');
      if (equals == std::string::npos || equals == 0) return false;
      a.sets.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
    } else if (arg == "--out" && i + 1 < argc) {
      a.out = argv[++i];
    } else if (arg == "--font" && i + 1 < argc) {
      a.font = argv[++i];
    } else if (arg == "--reset") {
      a.reset = true;
    } else if (arg == "--incremental") {
      a.incremental = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return false;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 1) return false;
  a.in = files[0];
  // Setting needs a destination, and a destination needs something set.
  const bool changes = !a.sets.empty() || a.reset;
  // So --set without --out is refused, and so is --out alone. A font needs a value to go with it,
  // which rules out --font with only --reset.
  return changes == !a.out.empty() && (!a.incremental || !a.out.empty()) && (a.font.empty() || !a.sets.empty());
}

std::string Json(const std::wstring& text) { return JsonString(text); }

// Bytes as JSON, each byte one character, so that Latin-1 bytes survive.
std::string JsonBytes(const std::string& bytes) {
  std::wstring wide;
  // Going through unsigned char keeps the byte 0xE9 at 233; a signed char would turn it into a
  // negative number first.
  for (unsigned char c : bytes) wide.push_back(wchar_t(c));
  return Json(wide);
}

// Gives the object number alone, without the generation, or a bare null for a missing reference.
std::string Ref(const PDFObjectReference* r) { return r ? std::to_string(r->GetNumber()) : "null"; }

// The names carry their own quotation marks, so that an unknown kind can be a real JSON null and
// not a string.
const char* KindName(unsigned type) {
  switch (type) {
    case FormField::Button: return "\"Btn\"";
    case FormField::Text: return "\"Tx\"";
    case FormField::Choice: return "\"Ch\"";
    case FormField::Signature: return "\"Sig\"";
    default: return "null";
  }
}

// Whether the field's own dictionary holds the key.
bool Holds(const FormField& field, const char* key) {
  // Looks at this dictionary alone and not at the parents, so a value held by a parent is not
  // repeated for its kids. A field without a loaded dictionary holds nothing.
  const PDFObjectDict* dict = field.GetLoadedDictionary();
  return dict && dict->Find(key);
}

std::string FieldJson(FormField& field) {
  std::string out = "{\"object\":" + Ref(field.PeekReference());
  out += ",\"parent\":" + Ref(field.GetParent() ? field.GetParent()->PeekReference() : nullptr);
  out += ",\"name\":" + Json(field.GetName()) + ",\"full_name\":" + Json(field.GetFullName());
  if (Holds(field, "TU")) out += ",\"TU\":" + Json(field.GetUIName());
  if (Holds(field, "TM")) out += ",\"TM\":" + Json(field.GetSubmitName());
  out += std::string(",\"type\":") + KindName(field.GetType());
  out += ",\"flags\":" + std::to_string(field.GetFlags());
  if (!field.GetDefaultAppearance().empty()) out += ",\"DA\":" + JsonBytes(field.GetDefaultAppearance());
  if (auto* button = dynamic_cast<ButtonFormField*>(&field)) {
    // A button's value is a name and goes out byte by byte, while text and choice values are wide
    // text already.
    if (Holds(field, "V")) out += ",\"value\":" + JsonBytes(button->GetValueName());
    if (Holds(field, "DV")) out += ",\"default\":" + JsonBytes(button->GetDefaultValueName());
  } else if (auto* text = dynamic_cast<TextFormField*>(&field)) {
    if (Holds(field, "V")) out += ",\"value\":" + Json(text->GetValue());
    if (Holds(field, "DV")) out += ",\"default\":" + Json(text->GetDefaultValue());
    if (Holds(field, "Q")) out += ",\"Q\":" + std::to_string(int(text->GetQuadding()));
    if (Holds(field, "MaxLen")) out += ",\"MaxLen\":" + std::to_string(text->GetMaxLen());
  } else if (auto* choice = dynamic_cast<ChoiceFormField*>(&field)) {
    if (Holds(field, "V")) out += ",\"value\":" + Json(choice->GetValue());
    if (Holds(field, "DV")) out += ",\"default\":" + Json(choice->GetDefaultValue());
    if (Holds(field, "Q")) out += ",\"Q\":" + std::to_string(int(choice->GetQuadding()));
    out += ",\"options\":[";
    for (unsigned long i = 0; i < choice->GetOptionsCount(); ++i) {
      const auto option = choice->GetOption(i);
      // Each option is a pair with the export value first, for example ["r","Red"].
      out += std::string(i ? "," : "") + "[" + Json(option.exportValue) + "," + Json(option.value) + "]";
    }
    out += "]";
  } else if (auto* signature = dynamic_cast<SignatureFormField*>(&field)) {
    int revision = 0, total = 0;
    const bool known = signature->GetRevision(revision, total);
    out += ",\"signature\":{\"integrity\":" + std::to_string(signature->GetValidity());
    out += ",\"empty\":" + std::string(signature->Empty() ? "true" : "false");
    out += ",\"changed\":" + std::string(signature->IsDocumentChanged() ? "true" : "false");
    // A revision that cannot be told is written as null and not as a number; the total is written
    // either way.
    out += ",\"revision\":" + (known ? std::to_string(revision) : std::string("null"));
    out += ",\"revisions\":" + std::to_string(total);
    out += ",\"CN\":" + Json(signature->GetSignerName()) + "}";
  }
  out += ",\"widgets\":[";
  bool first = true;
  for (const auto& widget : field.GetWidgets()) {
    // Widgets without a reference of their own are passed over, so the comma depends on first and
    // not on the position: if the first of three is skipped, the list still reads [12,15].
    if (!widget || !widget->GetSelfRef()) continue;
    out += (first ? "" : ",") + Ref(widget->GetSelfRef());
    first = false;
  }
  return out + "]}";
}

// Writes a field before its kids into one flat list, where the parent numbers let a reader rebuild
// the tree. first is shared by the whole walk, so only the very first field goes without a comma.
void Walk(FormField& field, std::string& out, bool& first) {
  out += std::string(first ? "\n" : ",\n") + FieldJson(field);
  first = false;
  for (const auto& child : field.GetKids()) Walk(*child, out, first);
}

int Dump(Document& document, std::ostream& out) {
  const auto form = document.GetAcroForm();
  std::string json = "{\"form\":";
  // A document without a form is a valid result, with an empty list and exit code 0.
  if (!form) {
    json += "null,\"fields\":[]}";
    out << json << "\n";
    return 0;
  }
  json += "{\"NeedAppearances\":" + std::string(form->GetNeedAppearances() ? "true" : "false");
  json += ",\"SigFlags\":" + std::to_string(form->GetSigFlags());
  json += ",\"DA\":" + JsonBytes(form->GetDefaultAppearance());
  json += ",\"Q\":" + std::to_string(form->GetQuadding());
  const PDFObjectDict* dict = form->GetDictionary();
  json += ",\"XFA\":" + std::string(dict && dict->Find("XFA") ? "true" : "false");
  json += ",\"DR_fonts\":[";
  if (const PDFObjectDict* dr = form->GetDefaultResources()) {
    const PDFObject* fonts = dr->Find("Font");
    // The Font entry may be an indirect reference, so it is resolved first. Its type is tested
    // before the static_cast, which checks nothing itself.
    const PDFObject* direct = fonts ? fonts->GetDirectObj(document.GetPDFFile()) : nullptr;
    if (direct && direct->GetType() == PDF_Obj_Dict) {
      bool first = true;
      for (const auto& [name, value] : static_cast<const PDFObjectDict*>(direct)->Entries()) {
        json += (first ? "" : ",") + JsonBytes(name);
        first = false;
      }
    }
  }
  json += "]},\"fields\":[";
  bool first = true;
  for (auto field = form->FirstField(); field; field = form->NextField(field)) Walk(*field, json, first);
  json += "]}";
  // Written in one piece at the end, so an exception during the walk leaves no half JSON on out.
  out << json << "\n";
  return 0;
}

}  // namespace

int ZuviDumpFields(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  Arguments a;
  if (!Parse(argc, argv, a)) {
    err << "usage: zuvi-dump fields [--password PW] FILE\n"
           "       zuvi-dump fields [--password PW] [--reset] [--set NAME=VALUE ...] [--font FAMILY] --out OUT\n"
           "                        [--incremental] FILE\n";
    return 2;
  }
  try {
    // Appearances drawn for the values set need the core's fonts.
    std::unique_ptr<CoreStartup> startup;
    // Declared before the document and therefore destroyed after it. A plain dump goes without it.
    if (!a.sets.empty() || a.reset) startup = std::make_unique<CoreStartup>();
    PasswordDocument document(Utf8ToWideChar(a.password));
    if (!document.Load(MultiByteToWideCharWrapper(a.in), FileInfoCtx{}, nullptr))
      throw Failure{"the password is not correct"};
    // Each page's annotations bind their widgets to the fields.
    std::vector<std::shared_ptr<Page>> pages;
    // Keeping the pages in the vector holds them alive through the dump, the commits and the save.
    // A page that cannot be had is skipped.
    for (int i = 0; i < document.GetPageCount(); ++i)
      if (auto page = document.GetPage(i)) {
        page->GetAnnotations();
        pages.push_back(std::move(page));
      }
    // Has to come after the page loop, or the widgets would be listed before they are bound.
    if (a.sets.empty() && !a.reset) return Dump(document, out);
    const auto form = document.GetAcroForm();
    if (!form) throw Failure{"the document has no form"};
    // Runs before the values are set; the other way round, the reset would undo them.
    if (a.reset) form->Reset({}, false);
    // The installed family every widget of a field set is given.
    std::shared_ptr<FontResource> font;
    if (!a.font.empty()) {
      font = document.GetRepository()->GetSystemFont({Utf8ToWideChar(a.font), FontFamilyHandle::kTrueType},
                                                     FontFamily::kRegular, true);
      if (!font) throw Failure{"no installed font of the family " + a.font};
    }
    // Committed with no widget typed into, so that every widget follows.
    for (const auto& [name, value] : a.sets) {
      const auto field = form->FindField(Utf8ToWideChar(name));
      // An unknown name ends the run before the save, so values already committed in memory do not
      // reach the output file.
      if (!field) throw Failure{"no field is named " + name};
      // The widgets get the font before the commit, so that it is in place when the value's
      // appearance is drawn.
      if (font)
        for (const auto& widget : field->GetWidgets())
          if (widget) widget->SetFont(font);
      // A button takes the state name as the bytes given, the other kinds take the value converted
      // from UTF-8.
      if (auto* button = dynamic_cast<ButtonFormField*>(field.get()))
        button->CommitState(value, nullptr);
      else
        field->Commit(Utf8ToWideChar(value), nullptr);
    }
    const int result = document.Save(MultiByteToWideCharWrapper(a.out), a.incremental, nullptr, FileInfoCtx{});
    if (result != kSaveOK) throw Failure{a.out + ": the save failed with " + std::to_string(result)};
    out << a.out << ": written\n";
    return 0;
  } catch (const Failure& f) {
    err << "zuvi-dump fields: " << f.message << "\n";
  } catch (const Exception& e) {
    err << "zuvi-dump fields: " << e.GetMessage() << " (code " << e.GetCode() << ")\n";
  } catch (const std::exception& e) {
    err << "zuvi-dump fields: " << e.what() << "\n";
  }
  // Reached only from the catch clauses, since the try block either returns or throws.
  return 1;
}
