/* A library without the archive library's exports. */
int TallowfenPlainLibrary(void) { return 1; }
