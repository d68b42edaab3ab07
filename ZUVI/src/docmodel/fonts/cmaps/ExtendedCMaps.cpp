// The predefined CMaps of the extended language pack: chiefly the CJK
// encodings and their character collections. A missing file of one of these
// names is reported to the document.
#include <string>
#include <unordered_set>

#include "fonts/cmaps/FontCMap.h"

namespace Core {

// FontCMap::LoadPredefined asks this only after it found no regular file of the name, and only
// when it has a document to tell. The answer decides whether the document's missing-map signal is
// raised; the load fails either way, so a name left out here makes the failure silent but changes
// no mapping. Identity-H and Identity-V are not listed because LoadNamed answers them without a
// file, whereas Identity-UTF16-H and Identity-UTF16-V are listed and do need one.
bool IsExtendedCMap(const std::string& name) {
  // Built once, at the first call, under the language's guard for local statics, and only read
  // afterwards, so threads loading fonts at the same time need no lock here. Entries are whole
  // names, not patterns: "H" and "V" stand for the maps called just that, and a horizontal map
  // does not bring in a vertical one, as 83pv-RKSJ-H shows. A name that IsSafeCMapName refuses
  // never gets this far, so listing one would have no effect.
  static const std::unordered_set<std::string> names = {
      "78-EUC-H", "78-EUC-V", "78-H", "78-RKSJ-H", "78-RKSJ-V", "78-V", "78ms-RKSJ-H", "78ms-RKSJ-V",
      "83pv-RKSJ-H", "90ms-RKSJ-H", "90ms-RKSJ-UCS2", "90ms-RKSJ-V", "90msp-RKSJ-H", "90msp-RKSJ-V",
      "90pv-RKSJ-H", "90pv-RKSJ-UCS2", "90pv-RKSJ-UCS2C", "90pv-RKSJ-V", "Add-H", "Add-RKSJ-H", "Add-RKSJ-V",
      "Add-V", "Adobe-CNS1-0", "Adobe-CNS1-1", "Adobe-CNS1-2", "Adobe-CNS1-3", "Adobe-CNS1-4", "Adobe-CNS1-5",
      "Adobe-CNS1-B5pc", "Adobe-CNS1-ETenms-B5", "Adobe-CNS1-H-CID", "Adobe-CNS1-H-Host", "Adobe-CNS1-H-Mac",
      "Adobe-CNS1-UCS2", "Adobe-GB1-0", "Adobe-GB1-1", "Adobe-GB1-2", "Adobe-GB1-3", "Adobe-GB1-4",
      "Adobe-GB1-5", "Adobe-GB1-GBK-EUC", "Adobe-GB1-GBpc-EUC", "Adobe-GB1-H-CID", "Adobe-GB1-H-Host",
      "Adobe-GB1-H-Mac", "Adobe-GB1-UCS2", "Adobe-Japan1-0", "Adobe-Japan1-1", "Adobe-Japan1-2",
      "Adobe-Japan1-3", "Adobe-Japan1-4", "Adobe-Japan1-5", "Adobe-Japan1-6", "Adobe-Japan1-90ms-RKSJ",
      "Adobe-Japan1-90pv-RKSJ", "Adobe-Japan1-H-CID", "Adobe-Japan1-H-Host", "Adobe-Japan1-H-Mac",
      "Adobe-Japan1-PS-H", "Adobe-Japan1-PS-V", "Adobe-Japan1-UCS2", "Adobe-Japan2-0", "Adobe-Korea1-0",
      "Adobe-Korea1-1", "Adobe-Korea1-2", "Adobe-Korea1-H-CID", "Adobe-Korea1-H-Host", "Adobe-Korea1-H-Mac",
      "Adobe-Korea1-KSCms-UHC", "Adobe-Korea1-KSCpc-EUC", "Adobe-Korea1-UCS2", "B5-H", "B5-V", "B5pc-H",
      "B5pc-UCS2", "B5pc-UCS2C", "B5pc-V", "CNS-EUC-H", "CNS-EUC-V", "CNS01-RKSJ-H", "CNS02-RKSJ-H",
      "CNS03-RKSJ-H", "CNS04-RKSJ-H", "CNS05-RKSJ-H", "CNS06-RKSJ-H", "CNS07-RKSJ-H", "CNS1-H", "CNS1-V",
      "CNS15-RKSJ-H", "CNS2-H", "CNS2-V", "ETen-B5-H", "ETen-B5-UCS2", "ETen-B5-V", "ETenms-B5-H",
      "ETenms-B5-V", "ETHK-B5-H", "ETHK-B5-V", "EUC-H", "EUC-V", "Ext-H", "Ext-RKSJ-H", "Ext-RKSJ-V", "Ext-V",
      "GB-EUC-H", "GB-EUC-V", "GB-H", "GB-RKSJ-H", "GB-V", "GBK-EUC-H", "GBK-EUC-UCS2", "GBK-EUC-V",
      "GBK2K-H", "GBK2K-V", "GBKp-EUC-H", "GBKp-EUC-V", "GBpc-EUC-H", "GBpc-EUC-UCS2", "GBpc-EUC-UCS2C",
      "GBpc-EUC-V", "GBT-EUC-H", "GBT-EUC-V", "GBT-H", "GBT-RKSJ-H", "GBT-V", "GBTpc-EUC-H", "GBTpc-EUC-V",
      "H", "Hankaku", "Hiragana", "HK-RKSJ-H", "HKdla-B5-H", "HKdla-B5-V", "HKdlb-B5-H", "HKdlb-B5-V",
      "HKgccs-B5-H", "HKgccs-B5-V", "HKm314-B5-H", "HKm314-B5-V", "HKm471-B5-H", "HKm471-B5-V", "HKscs-B5-H",
      "HKscs-B5-V", "Hojo-EUC-H", "Hojo-EUC-V", "Hojo-H", "Hojo-RKSJ-H", "Hojo-V", "Identity-UTF16-H",
      "Identity-UTF16-V", "Katakana", "KSC-EUC-H", "KSC-EUC-V", "KSC-H", "KSC-Johab-H", "KSC-Johab-V",
      "KSC-RKSJ-H", "KSC-V", "KSC2-RKSJ-H", "KSCms-UHC-H", "KSCms-UHC-HW-H", "KSCms-UHC-HW-V",
      "KSCms-UHC-UCS2", "KSCms-UHC-V", "KSCpc-EUC-H", "KSCpc-EUC-UCS2", "KSCpc-EUC-UCS2C", "KSCpc-EUC-V",
      "NWP-H", "NWP-V", "RKSJ-H", "RKSJ-V", "Roman", "TCVN-RKSJ-H", "UCS2-90ms-RKSJ", "UCS2-90pv-RKSJ",
      "UCS2-B5pc", "UCS2-ETen-B5", "UCS2-GBK-EUC", "UCS2-GBpc-EUC", "UCS2-KSCms-UHC", "UCS2-KSCpc-EUC",
      "UniCNS-UCS2-H", "UniCNS-UCS2-V", "UniCNS-UTF16-H", "UniCNS-UTF16-V", "UniCNS-UTF32-H",
      "UniCNS-UTF32-V", "UniCNS-UTF8-H", "UniCNS-UTF8-V", "UniGB-UCS2-H", "UniGB-UCS2-V", "UniGB-UTF16-H",
      "UniGB-UTF16-V", "UniGB-UTF32-H", "UniGB-UTF32-V", "UniGB-UTF8-H", "UniGB-UTF8-V", "UniHojo-UCS2-H",
      "UniHojo-UCS2-V", "UniHojo-UTF16-H", "UniHojo-UTF16-V", "UniHojo-UTF32-H", "UniHojo-UTF32-V",
      "UniHojo-UTF8-H", "UniHojo-UTF8-V", "UniJIS-UCS2-H", "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V",
      "UniJIS-UCS2-V", "UniJIS-UTF16-H", "UniJIS-UTF16-V", "UniJIS-UTF32-H", "UniJIS-UTF32-V",
      "UniJIS-UTF8-H", "UniJIS-UTF8-V", "UniJIS2004-UTF16-H", "UniJIS2004-UTF16-V", "UniJIS2004-UTF32-H",
      "UniJIS2004-UTF32-V", "UniJIS2004-UTF8-H", "UniJIS2004-UTF8-V", "UniJISPro-UCS2-HW-V",
      "UniJISPro-UCS2-V", "UniJISPro-UTF8-V", "UniJISX0213-UTF32-H", "UniJISX0213-UTF32-V",
      "UniJISX02132004-UTF32-H", "UniJISX02132004-UTF32-V", "UniKS-UCS2-H", "UniKS-UCS2-V", "UniKS-UTF16-H",
      "UniKS-UTF16-V", "UniKS-UTF32-H", "UniKS-UTF32-V", "UniKS-UTF8-H", "UniKS-UTF8-V", "V", "WP-Symbol"};
  // The match is exact and case-sensitive: Adobe-Japan1-6 is found, while Adobe-Japan1-7 and
  // adobe-japan1-6 are not. An empty name gives false as well.
  return names.count(name) != 0;
}

}  // namespace Core
