/* A library made only to carry the string table of messages.rc; it is loaded as a data file. */
int msimessagesMarker(void) { return 0; }
