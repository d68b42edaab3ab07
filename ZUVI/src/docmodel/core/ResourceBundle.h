// The process-wide resource bundle of the font code (encodings, character
// maps and glyph lists under the resources directory). Until the font layer
// brings its tables, the bundle only records whether it is started.
#pragma once

class ResourceBundle {
 public:
  static void InitResourceBundle();
  static void DoneResourceBundle();
  static bool IsStarted();
};
