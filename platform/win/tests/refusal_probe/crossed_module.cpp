// The module the refusal probe loads (refusal-probe load): one export whose frame an exception thrown
// below it crosses. It is linked to stay loaded once loaded (-z nodelete), as the viewer keeps the
// plug-in, so that a load of it that runs short of storage after the loader kept it leaves it mapped.
namespace {

volatile int calls_returned = 0;

}  // namespace

// Calls `call`, keeping its own frame on the stack meanwhile (the count after the call is no tail
// call), so that what `call` throws unwinds through this module's code.
extern "C" [[gnu::visibility("default")]] void probe_call_through(void (*call)())
{
    call();
    calls_returned = calls_returned + 1;
}
