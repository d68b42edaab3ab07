// Opening a document starts the font catalogue, whose fontconfig patterns
// outlive the program (the font source keeps them); everything else must be
// freed.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
