/* Linked into every program of the sanitized build: dlclose does nothing, so
 * that the GL driver and the libraries it loads stay mapped until the leak
 * check at exit. Unloaded, their leaked blocks show only "<unknown module>"
 * frames, which no suppression can name; loaded, the suppressions in
 * lsan.supp match them by library, and a leak with a frame of our own code
 * still fails the run. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
