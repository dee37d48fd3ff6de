// The one source of a precompiled header's host target (cmake/Precompiled.cmake): the
// target exists to build the header; this program is never run.
int main()
{
    return 0;
}
