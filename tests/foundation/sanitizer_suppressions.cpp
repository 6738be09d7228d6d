// Fontconfig keeps its caches until the process ends and Qt never frees them,
// so the leak checker would blame every widget test for them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
