// The test hosts mark their call into the plug-in as the audio thread's region for the guard
// library. Linked into the worst-case bench, that library would take a stack trace inside the timed
// call each time a wrapper takes its callback lock (the VST3 and version-2 wrappers do in every
// block), and the first trace through a freshly loaded module reads its unwind tables from cold
// pages: the bench would time the guard. The audio-thread tests check what the guard checks; here
// the region marks are empty.
extern "C"
{
void velmorGuardEnter() {}
void velmorGuardLeave() {}
}
