// The library the plug-in of storage_named_symbol.cpp built with DEFINES_NAMED needs: it calls a
// function named as the system's text for storage running out that only that plug-in defines, so it
// loads only with the plug-in.
extern "C" int named_as_storage() __asm__("\"Cannot allocate memory\"");

extern "C" [[gnu::visibility("default")]] int calls_named_as_storage()
{
    return named_as_storage() + 1;
}
