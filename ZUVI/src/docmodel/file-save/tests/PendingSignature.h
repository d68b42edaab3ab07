// A file with one signature field waiting to be signed, and a signer made for
// the test, shared by the signing tests and the document's save tests.
#pragma once

#include <memory>
#include <string>

#include "TestSupport.h"
#include "file/PDFObjectStream.h"
#include "util/Geometry.h"

namespace savetest {

// A key and a self-signed certificate made with the openssl tool, as a
// PKCS#12 file in dir with the password "secret"; false when the tool fails.
inline bool MakeTestSigner(const TempDir& dir, const std::string& p12) {
  return RunTool("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Orlo Test Signer' -keyout " +
                 Quote(dir / "key.pem") + " -out " + Quote(dir / "cert.pem")).status == 0 &&
         RunTool("openssl pkcs12 -export -inkey " + Quote(dir / "key.pem") + " -in " + Quote(dir / "cert.pem") +
                 " -out " + Quote(p12) + " -passout pass:secret").status == 0;
}

// Adds to a file laid out as simple.pdf (catalog 1, page 3) a signature
// dictionary holding the two placeholders, its widget on the page and the
// form listing it. The placeholders record where the writer puts them.
inline void AddPendingSignature(Core::PDFFile& file, Core::PDFObjectHexSignature& contents,
                                Core::PDFObjectArraySignature& byteRange) {
  using namespace Core;
  // Written as '[' and exactly 62 bytes up to and including ']'.
  for (long long v : {99999999999999LL, 99999999999999LL, 999999999999999LL, 999999999999999LL})
    byteRange.Add(PDFObjectInt(v));
  PDFObjectDict sig;
  sig.Put("Type", PDFObjectName("Sig"));
  sig.Put("Filter", PDFObjectName("Adobe.PPKLite"));
  sig.Put("SubFilter", PDFObjectName("adbe.pkcs7.detached"));
  sig.Put("M", PDFObjectLiteral("D:20261219000000Z"));
  sig.Put("Contents", contents);
  sig.Put("ByteRange", byteRange);
  auto sigRef = file.AddIndirectObject(sig.Clone());
  PDFObjectDict widget;
  widget.Put("Type", PDFObjectName("Annot"));
  widget.Put("Subtype", PDFObjectName("Widget"));
  widget.Put("FT", PDFObjectName("Sig"));
  widget.Put("T", PDFObjectLiteral("Signature1"));
  widget.Put("V", *sigRef);
  widget.Put("F", PDFObjectInt(132));
  widget.Put("P", PDFObjectReference(3, 0));
  widget.Put("Rect", PDFObjectArray(Math::Rectangle()));
  auto widgetRef = file.AddIndirectObject(widget.Clone());
  std::unique_ptr<PDFObject> page(file.GetObjByID(3)->Clone());
  auto* annots = new PDFObjectArray();
  annots->Add(*widgetRef);
  static_cast<PDFObjectDict*>(page.get())->Put_Opt("Annots", annots);
  file.ChangeIndirectObject(3, page.release());
  std::unique_ptr<PDFObject> catalog(file.GetObjByID(1)->Clone());
  auto* form = new PDFObjectDict();
  auto* fields = new PDFObjectArray();
  fields->Add(*widgetRef);
  form->Put_Opt("Fields", fields);
  form->Put("SigFlags", PDFObjectInt(3));
  static_cast<PDFObjectDict*>(catalog.get())->Put_Opt("AcroForm", form);
  file.ChangeIndirectObject(1, catalog.release());
}

}  // namespace savetest
