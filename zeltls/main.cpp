/*
 * Prepares the standard streams, runs the server on stdin and stdout, and passes its exit code
 * through FinishConsoleRun to the system.
 */
#include <cstdio>

#include "platform.hpp"
#include "text_output.hpp"
#include "zeltls.hpp"

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[])
#else
int main(int argc, char* argv[])
#endif
{
    zelt::SetBinaryStandardOutput();
    zelt::SetBinaryStandardInput();
    zelt::TextOutput out;
    out.file = stdout;
    const int exitCode = zelt::RunZeltls(zelt::ProgramArguments(argc, argv), stdin, stdout, out);
    return zelt::FinishConsoleRun(out, exitCode, "zeltls");
}
