// Name trees (ISO 32000-1, 7.9.6) read into one sorted map and written back
// as a single node, and the catalog's Names dictionary.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "objects/PDFObject.h"

namespace Core {

class PDFFile;

class NameTree {
 public:
  using Map = std::map<std::wstring, std::shared_ptr<PDFObject>>;

  NameTree() = default;
  // Adds the pairs of the tree whose root is object. Unusable nodes, kids and
  // keys are skipped; a node met again (a Kids cycle) is not read twice.
  void Load(const PDFObject* object, PDFFile& file);
  std::shared_ptr<PDFObject> Find(const std::wstring& key) const;
  void Add(const std::wstring& key, std::shared_ptr<PDFObject> value);
  std::shared_ptr<PDFObject> Remove(const std::wstring& key);
  // Removes the first entry whose value is this very object.
  void Remove(const std::shared_ptr<PDFObject>& value);
  void Clear() { map_.clear(); }
  // A new reference the caller owns, or null when the map is empty.
  PDFObjectReference* Save(PDFFile& file) const;

  const Map& GetMap() const { return map_; }
  bool Empty() const { return map_.empty(); }

 private:
  Map map_;
};

class CPDF_Names {
 public:
  // The trees, in the order they are written.
  enum TreeIndex : int {
    Dests = 0,
    AP,
    JavaScript,
    Pages,
    Templates,
    IDS,
    URLS,
    EmbeddedFiles,
    AlternatePresentations,
    Renditions,
    TreeCount,
  };
  static const char* const kKeys[TreeCount];

  explicit CPDF_Names(PDFFile& file) : file_(file) {}
  // Keeps the root of each tree; a tree is read from the file at its first
  // use, from any thread: most runs never look at the named destinations,
  // the largest tree of a book.
  void Load(const PDFObjectDict& names);
  // The reference of a new Names dictionary, or null when there is nothing to
  // write. Entries of Names that are no name tree of ours are written back
  // unchanged.
  std::shared_ptr<PDFObjectReference> Save();
  bool IsLoadedFromFile() const { return loaded_; }

  NameTree& GetTree(TreeIndex index) { return Read(index); }
  const NameTree& GetTree(TreeIndex index) const { return Read(index); }
  NameTree& GetDests() { return Read(Dests); }
  NameTree& GetJavaScript() { return Read(JavaScript); }
  NameTree& GetEmbeddedFiles() { return Read(EmbeddedFiles); }

 private:
  NameTree& Read(TreeIndex index) const;

  mutable NameTree trees_[TreeCount];
  // The roots of the trees not yet read.
  mutable std::unique_ptr<PDFObject> roots_[TreeCount];
  mutable std::atomic<bool> read_[TreeCount] = {};
  mutable std::mutex readLock_;
  std::map<std::string, std::shared_ptr<PDFObject>> others_;
  bool loaded_ = false;
  PDFFile& file_;
};

}  // namespace Core
