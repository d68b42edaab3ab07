// Pages turned into form XObjects (icons) and form XObjects into pages.
//
// Form XObjects are kept as their stream until the form layer reads their
// content into elements: an icon is built as that stream, and a page made
// from a form takes the form's decoded content as its pass-through content.
#include <algorithm>
#include <memory>

#include "content/GraphicsParams.h"
#include "content/Images.h"
#include "document/ContentEncoding.h"
#include "document/Document.h"
#include "document/SequenceLocks.h"
#include "file/PDFObjectStream.h"
#include "resources/Image.h"
#include "io/OutputBuffer.h"
#include "resources/PageRepository.h"
#include "resources/XObject.h"
#include "util/Exception.h"

namespace Core {

namespace {

// The decoded content of a page's Contents: an array's streams joined by a
// newline, so that tokens never fuse across them. Nothing for anything else.
ByteString DecodedContents(const PDFObject* contents, PDFFile& file) {
  ByteString bytes;
  const PDFObject* direct = contents ? contents->GetDirectObj(file) : nullptr;
  if (!direct) return bytes;
  auto append = [&](const PDFObject* value) {
    auto* stream = value ? const_cast<PDFObject*>(value)->GetDirect<PDFObjectStream>(file) : nullptr;
    if (!stream) return;
    if (!bytes.empty()) bytes.push_back('\n');
    const ByteString part = stream->GetData(file);
    bytes.insert(bytes.end(), part.begin(), part.end());
  };
  if (direct->GetType() == PDF_Obj_Array) {
    const auto* array = static_cast<const PDFObjectArray*>(direct);
    for (size_t i = 0; i < array->Count(); ++i)
      if (array->Get(i) && array->Get(i)->GetType() == PDF_Obj_Reference) append(array->Get(i));
  } else if (direct->GetType() == PDF_Obj_Stream) {
    append(direct);
  }
  return bytes;
}

// A stream holding the bytes, Flate-compressed when that works.
std::unique_ptr<PDFObjectStream> ContentStream(const ByteString& bytes) {
  ByteString encoded;
  int type = 0;
  if (!EncodeContent(bytes, encoded, type)) return std::make_unique<PDFObjectStream>(bytes);
  char* data = new char[encoded.size() ? encoded.size() : 1];
  std::copy(encoded.begin(), encoded.end(), data);
  return std::make_unique<PDFObjectStream>(data, int(encoded.size()), ECompression_Type(type));
}

// A transparency group, isolated, without colour space.
PDFObjectDict* IsolatedGroup() {
  auto* group = new PDFObjectDict();
  group->Put("S", PDFObjectName("Transparency"));
  group->Put("I", PDFObjectBool(true));
  return group;
}

}  // namespace

std::shared_ptr<XObjectForm> Document::ImportIcon(Document& source, int index) {
  std::shared_ptr<Page> page;
  {
    CriticalSection::Locker lock(source.pagesLock_);
    if (index < 0 || index >= source.pages_.GetCount()) return nullptr;
    page = source.pages_.GetPage_DontLoad(index);
  }
  const PDFPage* entry = page ? page->GetPDFPage() : nullptr;
  if (!entry) return nullptr;
  PDFFile& from = source.GetPDFFile();
  const PDFObject* object = from.GetObjByRef(entry->GetReference());
  const auto* dict = object ? object->GetDirect<PDFObjectDict>(from) : nullptr;
  if (!dict) return nullptr;

  auto stream = ContentStream(DecodedContents(dict->Find("Contents"), from));
  PDFObjectDict* d = stream->GetDict();
  d->Put("Type", PDFObjectName("XObject"));
  d->Put("Subtype", PDFObjectName("Form"));
  // The page's effective values, inherited ones too: an icon of a page that
  // takes its box, resources or rotation from its parents shows the page.
  const Math::Rectangle box = entry->GetMediaBox();
  d->Put_Opt("BBox", new PDFObjectArray(box));
  if (const auto resources = entry->GetResources()) {
    const PDFObject* direct = resources->GetDirectObj(from);
    if (direct && direct->GetType() == PDF_Obj_Dict) {
      PDFFile::CopyMap map;
      d->Put_Opt("Resources", file_.CopyExtObject(from, direct, map));
    }
  }
  // The form shows the page as it is displayed: turned by its rotation
  // about its box.
  Math::Matrix matrix;
  matrix.Rotate(float(entry->GetRotate()), box, true);
  if (!matrix.IsIdentity()) d->Put_Opt("Matrix", new PDFObjectArray(matrix));
  d->Put_Opt("Group", IsolatedGroup());

  auto form = std::make_shared<XObjectForm>();
  form->Load(stream.get(), *repository_, nullptr);
  return form;
}

std::shared_ptr<XObjectForm> Document::ImportIcon(const std::shared_ptr<Image>& image) {
  if (!image || !repository_ || image->GetWidth() <= 0 || image->GetHeight() <= 0 || !image->GetData())
    return nullptr;
  // The image XObject, written from the samples as they are (the image
  // layer's writer replaces this with its choice of encoding).
  const ByteString samples(image->GetData(), image->GetData() + image->GetDataSize());
  auto imageStream = ContentStream(samples);
  PDFObjectDict* d = imageStream->GetDict();
  d->Put("Type", PDFObjectName("XObject"));
  d->Put("Subtype", PDFObjectName("Image"));
  d->Put("Width", PDFObjectInt(image->GetWidth()));
  d->Put("Height", PDFObjectInt(image->GetHeight()));
  d->Put("BitsPerComponent", PDFObjectInt(image->GetBitsPerComponent()));
  if (image->IsImageMask()) {
    d->Put("ImageMask", PDFObjectBool(true));
  } else {
    const auto& space = image->GetImageColorSpace();
    PDFObject* saved = space ? space->Save(*repository_, nullptr) : nullptr;
    if (!saved) return nullptr;
    d->Put_Opt("ColorSpace", saved);
  }
  if (!image->GetDecode().empty()) {
    auto* decode = new PDFObjectArray();
    for (const Range& r : image->GetDecode()) {
      decode->Add_Opt(new PDFObjectReal(r.min));
      decode->Add_Opt(new PDFObjectReal(r.max));
    }
    d->Put_Opt("Decode", decode);
  }
  if (image->GetInterpolate()) d->Put("Interpolate", PDFObjectBool(true));
  const auto imageReference = file_.AddIndirectObject(imageStream.release());
  auto xobject = std::make_shared<XObjectImage>();
  xobject->Load(imageReference.get(), *repository_, nullptr);

  // The form draws it once over its box: q w 0 0 h 0 0 cm /Im0 Do Q.
  const float width = float(image->GetWidth()), height = float(image->GetHeight());
  auto resources = std::make_shared<PageRepository>(*repository_);
  const std::string name = resources->InsertResource(xobject);
  GraphicsParams params;
  params.ctm.Scale(100 * width, 100 * height, true);
  PageElementSequence sequence;
  sequence.m_Elements.push_back(std::make_shared<RasterImage>(name, xobject, params));
  auto formStream = ContentStream(SavePageContent(sequence, resources, file_));
  PDFObjectDict* f = formStream->GetDict();
  f->Put("Type", PDFObjectName("XObject"));
  f->Put("Subtype", PDFObjectName("Form"));
  f->Put_Opt("BBox", new PDFObjectArray(Math::Rectangle(0.0f, height, width, 0.0f)));
  if (PDFObjectDict* names = resources->Save(nullptr)) f->Put_Opt("Resources", names);
  f->Put_Opt("Group", IsolatedGroup());
  auto form = std::make_shared<XObjectForm>();
  form->Load(formStream.get(), *repository_, nullptr);
  return form;
}

bool Document::ImportPage(Document* source, const std::shared_ptr<XObjectForm>& form, int index) {
  if (!source || !form || !repository_) return false;
  std::shared_ptr<XObjectForm> ours = form;
  if (source != this) {
    if (!source->repository_) return false;
    std::unique_ptr<PDFObject> saved(form->Save(*source->repository_, nullptr));
    const PDFObjectReference* written = ReferenceOf(saved.get());
    if (!written) return false;
    PDFFile::CopyMap map;
    const auto copy = file_.CopyExtRef(source->GetPDFFile(), *written, map);
    ours = std::make_shared<XObjectForm>();
    ours->Load(copy.get(), *repository_, nullptr);
  } else if (!ours->GetReference()) {
    // A form made in memory is read back from what it writes.
    std::unique_ptr<PDFObject> saved(ours->Save(*repository_, nullptr));
  }
  if (!ours->GetReference()) return false;
  PDFObject* object = file_.GetObjByRef(*ours->GetReference());
  auto* stream = object ? object->GetDirect<PDFObjectStream>(file_) : nullptr;
  if (!stream) return false;
  const PDFObjectDict* dict = stream->GetDict();
  ByteString content = stream->GetData(file_);
  Math::Matrix matrix;
  try {
    if (const auto* m = dict->FindDirectP<PDFObjectArray>(file_, "Matrix"); m && m->Count() == 6)
      matrix = m->AsMatrix(file_);
  } catch (const std::exception&) {
    matrix = Math::Matrix();
  }
  const PDFObjectDict* resources = dict->FindDirectP<PDFObjectDict>(file_, "Resources");

  const auto page = CreatePage(index, ours->GetBound());
  if (!page) return false;
  // The page's box is the form's bounds, matrix applied: the content keeps
  // that matrix, or a turned form would lie partly off the page.
  if (!matrix.IsIdentity()) {
    ByteString wrapped;
    CMemory_Output_Buffer out;
    out.Save("q ");
    for (float v : {matrix.A(), matrix.B(), matrix.C(), matrix.D(), matrix.E(), matrix.F()}) {
      out.SaveReal(v);
      out.Save(' ');
    }
    out.Save("cm\n");
    const std::string head = out.String();
    wrapped.assign(head.begin(), head.end());
    wrapped.insert(wrapped.end(), content.begin(), content.end());
    const char tail[] = "\nQ";
    wrapped.insert(wrapped.end(), tail, tail + 2);
    content = std::move(wrapped);
  }
  if (resources) {
    // Pass-through content can't tell which resources it uses: the page
    // takes the form's dictionary, and its repository looks names up there.
    page->GetPDFPage()->SetResources(std::shared_ptr<PDFObject>(resources->Clone()));
    auto formResources = std::make_shared<PageRepository>(*repository_);
    formResources->Load(*resources);
    page->GetRepository()->Inherit(formResources, false);
  }
  {
    SequenceWriteLock lock(*page);
    if (const auto& sequence = lock.GetSequence()) {
      sequence->m_Elements.clear();
      sequence->m_Elements.push_back(std::make_shared<PageContentBytes>(std::move(content)));
    }
  }
  page->SetChanged(true);
  return true;
}

}  // namespace Core
