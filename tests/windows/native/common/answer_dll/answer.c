/* A library for the loadable-library tests: one exported function with a known answer. */
__declspec(dllexport) int vorlanAnswer(void) {
    return 42;
}
