// The library's only code; the test never calls it, so only the embedded
// resource can bring anything of this library into the executable.
int PlatformTestLibraryAnchor() { return 1; }
