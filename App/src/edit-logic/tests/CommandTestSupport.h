// The edit module's text commands against the real document model and the
// real command stack: a fixture opened through the document manager, the
// page reports it raises, and a content-write table that records the calls
// the commands make.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ZUVI/CharIterator.h"
#include "ZUVI/Page.h"
#include "bl/BLDocument.h"
#include "bl/TextCommands.h"
#include "service-common/so_event.h"
#include "service-common/task.h"

#include "ServiceFailure.h"

namespace elt {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

std::string Fixture(const std::string& name);
// A file in the test's folder of the objects, numbered from 1, the first
// the catalogue; its path.
std::string WritePdf(const std::string& name, const std::vector<std::string>& objects);
// A stream object of the dictionary entries and data; its length added.
std::string Stream(const std::string& dictionary, const std::string& data);
// A file of `count` pages, each showing "Page N" (N from 0), in the test's
// folder; its path.
std::string ManyPages(int count);
// Runs a program with the arguments; its exit status (-1 when it could not
// run or ended by a signal) and its output.
int Run(const std::vector<std::string>& argv, std::string* out);

// One page report: the page and its rectangles.
struct Report {
  unsigned page;
  std::vector<SLRectF> rects;
};

// A document opened through the document manager for one test, closed
// without saving at the end.
class OpenedDocument {
 public:
  explicit OpenedDocument(const std::string& path);
  ~OpenedDocument();
  OpenedDocument(const OpenedDocument&) = delete;
  OpenedDocument& operator=(const OpenedDocument&) = delete;

  BLDocument* get() const { return document_.get(); }
  BLDocument* operator->() const { return document_.get(); }
  const Ptr<BLDocument>& ptr() const { return document_; }
  _PDDocRec* pd() const;

  // Character n of a page (its character count: the page's end).
  ZUVI::CharIterator At(unsigned page, int n) const;
  // The text of a page as the characters walk it.
  std::wstring Text(unsigned page) const;
  ZUVI::Page Page(unsigned page) const;
  bool PageModified(unsigned page) const;
  int TextBlocks(unsigned page) const;
  SLRectF BlockBox(unsigned page, int block) const;
  unsigned UndoCount() const;

  // Runs a command by name; the holder it hands back, if any.
  Ptr<ResultHolder> Do(const char* name, void* record);
  // The reports raised since the last call.
  std::vector<Report> TakeReports();

 private:
  Ptr<BLDocument> document_;
  SOEvent::Subscriptions subscriptions_;
  std::vector<Report> reports_;
};

using orlo_test::Failure;
using orlo_test::FailureOf;

// While it lives the module's content-write table is a copy whose text-block
// setters and text-command slots log their names before calling the model.
class RecordingWriteTable {
 public:
  RecordingWriteTable();
  ~RecordingWriteTable();
  RecordingWriteTable(const RecordingWriteTable&) = delete;
  RecordingWriteTable& operator=(const RecordingWriteTable&) = delete;
  std::vector<std::string> Take();
  int Count(const std::string& name) const;
};

// A text block's stored placement; all zero when the page has no such block.
struct Placement {
  SLPointF position{};
  float width = 0, height = 0, angle = 0;
  bool reflected = false;
};
Placement PlacementOf(OpenedDocument& doc, unsigned page, int index);

// Saves a copy of the document to the test folder under the name; the path.
// The save must succeed and qpdf --check pass.
std::string SaveCopy(OpenedDocument& doc, const std::string& name);

BLFontContext FontOf(const ZUVI::CharIterator& at);
bool SameRect(const SLRectF& a, const SLRectF& b);
bool IsZero(const SLRectF& r);
// Whether outer holds inner.
bool Covers(const SLRectF& outer, const SLRectF& inner);

}  // namespace elt
