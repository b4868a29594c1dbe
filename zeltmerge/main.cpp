/*
 * Hands the command line to RunZeltmerge and ends the process with what FinishConsoleRun returns
 * for its exit code.
 */
#include "platform.hpp"
#include "text_output.hpp"
#include "zeltmerge.hpp"

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[])
#else
int main(int argc, char* argv[])
#endif
{
    // Done before anything is written to the output.
    zelt::SetBinaryStandardOutput();
    zelt::TextOutput out;
    zelt::UseStandardOutput(out);
    int exitCode = zelt::RunZeltmerge(zelt::ProgramArguments(argc, argv), out);
    return zelt::FinishConsoleRun(out, exitCode, "zeltmerge", zelt::MergeTrouble);
}
